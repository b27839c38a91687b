#pragma once
// The program profile of tests that link no program: Pelorin's names (or the names given) and
// the five-value window-position form, without a program's menus or window details.

#include "programprofile.h"

inline ProgramProfile sharedTestProfile(const QString& programName = QStringLiteral("Pelorin"),
                                        const QString& programBuild = QStringLiteral("280211_1720"),
                                        const QString& productKey = QStringLiteral("pelorin_osx")) {
    ProgramProfile profile;
    profile.programName = programName;
    profile.programBuild = programBuild;
    profile.productKey = productKey;
    profile.windowPosition = WindowPositionForm::FiveValues;
    return profile;
}
