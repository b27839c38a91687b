/*
 * Fills the profile that makes the shared code Pelorin: name, build, product key, five-value
 * window position, a writable settings path and dialog layout values.
 */
#include "pelorin.h"

ProgramProfile pelorinProfile()
{
    ProgramProfile profile;
    profile.programName = QStringLiteral("Pelorin");
    profile.programBuild = QStringLiteral("280211_1720");
    profile.productKey = QStringLiteral("pelorin_osx");
    profile.windowPosition = WindowPositionForm::FiveValues;
    profile.settingsPathReadOnly = false;
    profile.settingsSelectTop = 86;
    profile.aboutTopOffset = 0;
    profile.aboutTabIndexes = {0, 1, 2, 3, 4, 5, 6, 7};
    return profile;
}
