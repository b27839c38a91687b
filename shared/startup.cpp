/*
 * Runs the start-up steps in order; the settings file names must exist before either settings file
 * loads.
 */
#include "startup.h"

#include "codebasestd.h"
#include "programinfo.h"
#include "settingsfiles.h"

namespace mStartup {

void Initialise()
{
    mCodebaseStd::SetPlatformVariable();
    mCodebaseStd::GetNetworkInformation();
    mProgramInfo::SetConstants();
    mScreenSettings::LoadPrefs();
    mGeneralSettings::LoadPrefs();
}

} // namespace mStartup
