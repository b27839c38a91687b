/*
 * Builds the profile that makes the shared application code Quindle's: its name, build, product
 * key, window placement, menu builder and settings and About window layout. prepareQuindle
 * installs this profile and then the file types.
 */
#include "quindle.h"

#include "filetypes.h"
#include "quindlemenus.h"

ProgramProfile quindleProfile() {
    ProgramProfile profile;
    profile.programName = QStringLiteral("Quindle");
    profile.programBuild = QStringLiteral("280211_1810");
    profile.productKey = QStringLiteral("quindle_osx");
    profile.windowPosition = WindowPositionForm::FourValuesApplied;
    profile.buildMenus = &quindlemenus::Build;
    profile.settingsPathReadOnly = true;
    profile.settingsSelectTop = 87;
    profile.aboutTopOffset = 5;
    profile.aboutTabIndexes = {5, 8, 10, 12, 9, 10, 9, 16};
    return profile;
}

void prepareQuindle() {
    setProgramProfile(quindleProfile());
    FileTypes1::Initialize();
}
