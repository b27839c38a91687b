#pragma once
// What differs between the two programs, handed to the shared code once at start.

#include <QString>

#include <array>

#include <functional>

class MenuBar1;

enum class WindowPositionForm {
    // Five values (with pWinTrans); the main window applies them itself, with lower bounds.
    FiveValues,
    // Four values, applied to the main window by the loader itself, without bounds.
    FourValuesApplied,
};

struct ProgramProfile {
    QString programName;  // "Pelorin", "Quindle"
    QString programBuild; // "280211_1720"
    QString productKey;   // name on the update server: "pelorin_osx"
    WindowPositionForm windowPosition = WindowPositionForm::FiveValues;
    // Builds the menus of the one menu bar (File, Edit, [Import,] Help).
    std::function<void(MenuBar1&)> buildMenus;
    // Settings window: the relay folder can be typed into, and where Select stands.
    bool settingsPathReadOnly = false;
    int settingsSelectTop = 86;
    // About window: extra distance from the top, and the tab order of its controls
    // (sttProgramName, sttVersion, Separator1, btnClose, sttCopyright, sttCompany, sttSupport,
    // sttProgramSubName).
    int aboutTopOffset = 0;
    std::array<int, 8> aboutTabIndexes{0, 1, 2, 3, 4, 5, 6, 7};
};

void setProgramProfile(const ProgramProfile& profile);
const ProgramProfile& programProfile();
