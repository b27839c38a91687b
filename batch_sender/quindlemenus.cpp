#include "quindlemenus.h"

#include "framework/errors.h"
#include "menubar1.h"
#include "settingswindow.h"

#include <QMenu>

namespace quindlemenus {
namespace {

// The Import menu is looked up on the bar again for each item, as the other builders do.
void appendImportItem(MenuBar1& bar, const QString& name, const QString& text) {
    QMenu* menu = bar.Child(QStringLiteral("ImportMenu"));
    if (!menu)
        framework::throwNilObject("no Import menu");
    bar.AppendItem(menu, name, text, QKeySequence(), framework::MenuItemKind::Plain);
}

} // namespace

void BuildImportMenu(MenuBar1& bar) {
    bar.AppendMenu(QStringLiteral("ImportMenu"), QStringLiteral("Import"));
    appendImportItem(bar, QStringLiteral("ImportImportfromTABDelimited"),
                     QStringLiteral("Import from TAB Delimited"));
    appendImportItem(bar, QStringLiteral("ImportImportfromCSV"), QStringLiteral("Import from CSV"));
}

void Build(MenuBar1& bar) {
    bar.Untitled0();
    bar.Untitled1();
    BuildImportMenu(bar);
    bar.Untitled2(); // Help
}

} // namespace quindlemenus

namespace {

QAction* settingsItem(const wGeneralSettings& window, const QString& name) {
    if (!window.menuWidget())
        framework::throwNilObject("the window has no menu bar");
    return window.menuItem(name);
}

} // namespace

QAction* ImportMenu(const wGeneralSettings& window) {
    return settingsItem(window, QStringLiteral("ImportMenu"));
}

QAction* ImportImportfromCSV(const wGeneralSettings& window) {
    return settingsItem(window, QStringLiteral("ImportImportfromCSV"));
}

QAction* ImportImportfromTABDelimited(const wGeneralSettings& window) {
    return settingsItem(window, QStringLiteral("ImportImportfromTABDelimited"));
}
