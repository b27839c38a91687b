#pragma once
// The program profile of tests that link no program: Pelorin's names and window-position form,
// without its menus or window details.

#include "programprofile.h"

inline ProgramProfile sharedTestProfile() {
    ProgramProfile profile;
    profile.programName = QStringLiteral("Pelorin");
    profile.programBuild = QStringLiteral("280211_1720");
    profile.productKey = QStringLiteral("pelorin_osx");
    profile.windowPosition = WindowPositionForm::FiveValues;
    return profile;
}
