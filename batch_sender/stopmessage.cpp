#include "stopmessage.h"

#include "framework/dialogs.h"

namespace mCodebaseStd {

// Shows a modal message dialog with Icon set to 1, a fixed "CANNOT CONTINUE:" heading and the
// caller's text as its explanation.
void DisplayStopMessage(const QString& text) {
    framework::MessageDialog dialog;
    dialog.Icon = 1;
    dialog.Message = QStringLiteral("CANNOT CONTINUE:");
    dialog.Explanation = text;
    dialog.ShowModal();
}

} // namespace mCodebaseStd
