/*
 * Forms the screen and preferences settings file names by adding fixed suffixes to the program
 * name.
 */
#include "programinfo.h"

namespace mProgramInfo {

void SetConstants()
{
    pScreenSettingsFileName = pProgramName + QStringLiteral("_Screen.r10");
    pGeneralSettingsFileName = pProgramName + QStringLiteral("_Preferences.r10");
}

} // namespace mProgramInfo
