#pragma once
// What Quindle's menu bar adds to the standard one: the Import menu between Edit and Help; and
// the Settings window's accessors for the Import items.

class MenuBar1;
class QAction;
class wGeneralSettings;

namespace quindlemenus {

// The Import menu: "Import from TAB Delimited", then "Import from CSV", no shortcuts.
void BuildImportMenu(MenuBar1& bar);
// The whole bar: File, Edit, Import, Help.
void Build(MenuBar1& bar);

} // namespace quindlemenus

// Items of a Settings window's own menu bar; a window without one is the nil-object error.
QAction* ImportMenu(const wGeneralSettings& window);
QAction* ImportImportfromCSV(const wGeneralSettings& window);
QAction* ImportImportfromTABDelimited(const wGeneralSettings& window);
