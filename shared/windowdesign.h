#pragma once
// Helpers that the windows share to apply their fixed design data: the two standard fonts, the
// look of labels, push buttons and text fields, and the focus order by tab index.

#include <QFont>
#include <QRect>

#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace windowdesign {

// "System": the platform's standard UI font at its default size.
QFont systemFont();
// "SmallSystem": the standard UI font, 2 points smaller.
QFont smallSystemFont();

// A one-line, non-selectable, opaque label with black text, left aligned.
void applyLabelLook(QLabel* label);
// A plain push button that is neither the default nor the cancel button.
void applyPushButtonLook(QPushButton* button);

// Black text on white; disabled text stays black unless blackWhenDisabled is false.
void applyFieldColours(QWidget* field, bool blackWhenDisabled = true);
// A message area's colours: those of a field, and a selection that shows only while the area
// has the focus.
void applyMessageAreaColours(QWidget* area, bool blackWhenDisabled = true);

// Places a control at its designed rectangle within its parent and names it.
void place(QWidget* control, const char* name, const QRect& designRect);

struct TabStop {
    int tabIndex = 0;
    QWidget* control = nullptr;
};
// Orders keyboard focus by tab index; equal indexes keep their creation order. Each control
// also carries its index in the "TabIndex" property.
void applyTabOrder(std::vector<TabStop> stops);

} // namespace windowdesign
