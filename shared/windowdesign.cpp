/*
 * Implements the shared design helpers by setting fonts, palettes and widget properties directly
 * on each control. The colour helpers build on each other: applyMessageAreaColours first applies
 * the field colours and then changes only the inactive selection. applyTabOrder sorts its own copy
 * of the stops and chains only the controls that can take the focus.
 */
#include "windowdesign.h"

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

namespace windowdesign {

QFont systemFont() { return QApplication::font(); }

QFont smallSystemFont()
{
    QFont font = systemFont();
    // The font keeps whichever unit it uses, points or pixels, and never drops below 1. Example: 9
    // pt becomes 7 pt, and 2 pt becomes 1 pt.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, font.pointSizeF() - 2.0));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() - 2));
    return font;
}

void applyLabelLook(QLabel* label)
{
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Opaque: the label fills its own window-colour background behind the text.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x00));
    label->setPalette(palette);
}

void applyFieldColours(QWidget* field, bool blackWhenDisabled)
{
    QPalette palette = field->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
        // With blackWhenDisabled false, the Disabled text colour is left as the palette had it.
        if (group != QPalette::Disabled || blackWhenDisabled)
            palette.setColor(group, QPalette::Text, QColor(0x00, 0x00, 0x00));
    }
    field->setPalette(palette);
}

void applyMessageAreaColours(QWidget* area, bool blackWhenDisabled)
{
    applyFieldColours(area, blackWhenDisabled);
    QPalette palette = area->palette();
    // When the area lacks the focus, the selection is drawn white with black text on a white base,
    // so it cannot be seen.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0x00, 0x00, 0x00));
    area->setPalette(palette);
}

void applyPushButtonLook(QPushButton* button)
{
    button->setAutoDefault(false);
    button->setDefault(false);
}

void place(QWidget* control, const char* name, const QRect& designRect)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(designRect);
}

void applyTabOrder(std::vector<TabStop> stops)
{
    std::stable_sort(stops.begin(), stops.end(),
                     [](const TabStop& a, const TabStop& b) { return a.tabIndex < b.tabIndex; });
    QWidget* previous = nullptr;
    for (const TabStop& stop : stops) {
        stop.control->setProperty("TabIndex", stop.tabIndex);
        // Controls that never take the focus (labels, the separator) have no place in the chain.
        if (stop.control->focusPolicy() == Qt::NoFocus)
            continue;
        // Each focusable control follows the previous focusable one, and the first has no
        // predecessor; a skipped control still keeps its TabIndex property.
        if (previous)
            QWidget::setTabOrder(previous, stop.control);
        previous = stop.control;
    }
}

} // namespace windowdesign
