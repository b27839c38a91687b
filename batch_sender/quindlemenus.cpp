/*
 * Builds Quindle's menu bar: two untitled standard menus, the Import menu with its TAB and CSV
 * items, then Help. It also gives by-name lookups of the Import items on the settings window.
 */
#include "quindlemenus.h"

#include "menubar1.h"
#include "settingswindow.h"

#include <QMenu>

namespace quindlemenus {

void BuildImportMenu(MenuBar1& bar) {
    // These item names are the keys that wMain::AddMenuHandlers and the accessors look up, so
    // renaming one here unbinds its handler.
    QMenu* menu = bar.AppendMenu(QStringLiteral("ImportMenu"), QStringLiteral("Import"));
    bar.AppendItem(menu, QStringLiteral("ImportImportfromTABDelimited"),
                   QStringLiteral("Import from TAB Delimited"));
    bar.AppendItem(menu, QStringLiteral("ImportImportfromCSV"), QStringLiteral("Import from CSV"));
}

void Build(MenuBar1& bar) {
    bar.Untitled0();
    bar.Untitled1();
    BuildImportMenu(bar);
    bar.Untitled2(); // Help
}

} // namespace quindlemenus

QAction* ImportMenu(const wGeneralSettings& window) {
    return window.menuItem(QStringLiteral("ImportMenu"));
}

QAction* ImportImportfromCSV(const wGeneralSettings& window) {
    return window.menuItem(QStringLiteral("ImportImportfromCSV"));
}

QAction* ImportImportfromTABDelimited(const wGeneralSettings& window) {
    return window.menuItem(QStringLiteral("ImportImportfromTABDelimited"));
}
