#pragma once
#include <QString>

namespace mCodebaseStd {

// The stop box: "CANNOT CONTINUE:" with text as its explanation, the warning box's icon and
// its one default button.
void DisplayStopMessage(const QString& text);

} // namespace mCodebaseStd
