/*
 * Builds the single menu bar on the first call to instance(). It uses the profile's buildMenus if
 * one is set, else File, Edit and Help in that order. Each item is appended to a menu found on the
 * bar by its object name, so a menu must be appended before its items. The item names given here
 * are the ones MenuItemAccessors looks up.
 */
#include "menubar1.h"

#include "programprofile.h"

#include <QMenu>

using framework::MenuItemKind;

namespace {

// Appends an item to the named menu, looked up again on the bar as the menu builders do.
void appendTo(framework::MenuBar& bar, const char* menu, const char* name, const QString& text,
              const char* shortcut = nullptr, MenuItemKind kind = MenuItemKind::Plain)
{
    // Child finds the menu by its object name, so AppendMenu must already have added that menu.
    QMenu* parent = bar.Child(QString::fromLatin1(menu));
    bar.AppendItem(parent, QString::fromLatin1(name), text,
                   shortcut ? QKeySequence(QString::fromLatin1(shortcut)) : QKeySequence(), kind);
}

} // namespace

MenuBar1::MenuBar1() = default;

MenuBar1& MenuBar1::instance()
{
    // The bar is created once, under static-local initialisation, and is never deleted.
    static MenuBar1* bar = [] {
        auto* created = new MenuBar1;
        const auto& build = programProfile().buildMenus;
        // A profile builder replaces the standard build entirely; it does not add to it.
        if (build)
            build(*created);
        else
            buildStandard(*created);
        return created;
    }();
    return *bar;
}

void MenuBar1::buildStandard(MenuBar1& bar)
{
    bar.Untitled0();
    bar.Untitled1();
    bar.Untitled2();
}

void MenuBar1::Untitled0()
{
    // The first argument is the object name used for lookups; the second is the visible title with
    // its & mnemonic.
    AppendMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    appendTo(*this, "FileMenu", "FileCheckforUpdates", QStringLiteral("Check for Updates ..."));
    appendTo(*this, "FileMenu", "UntitledSeparator0", QStringLiteral("-"));
    appendTo(*this, "FileMenu", "FileEditSettings", QStringLiteral("Preferences"), nullptr,
             MenuItemKind::Preferences);
    appendTo(*this, "FileMenu", "UntitledSeparator", QStringLiteral("-"));
    appendTo(*this, "FileMenu", "FileQuit", QStringLiteral("&Quit"), "Ctrl+Q", MenuItemKind::Quit);
}

void MenuBar1::Untitled1()
{
    AppendMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    appendTo(*this, "EditMenu", "EditUndo", QStringLiteral("&Undo"), "Ctrl+Z");
    appendTo(*this, "EditMenu", "UntitledMenu1", QStringLiteral("-"));
    appendTo(*this, "EditMenu", "EditCut", QStringLiteral("Cu&t"), "Ctrl+X");
    appendTo(*this, "EditMenu", "EditCopy", QStringLiteral("&Copy"), "Ctrl+C");
    appendTo(*this, "EditMenu", "EditPaste", QStringLiteral("&Paste"), "Ctrl+V");
    appendTo(*this, "EditMenu", "EditClear", QStringLiteral("&Delete"));
    appendTo(*this, "EditMenu", "UntitledMenu0", QStringLiteral("-"));
    appendTo(*this, "EditMenu", "EditSelectAll", QStringLiteral("Select &All"), "Ctrl+A");
}

void MenuBar1::Untitled2()
{
    // Unlike File and Edit, the Help title has no & mnemonic.
    AppendMenu(QStringLiteral("HelpMenu"), QStringLiteral("Help"));
    appendTo(*this, "HelpMenu", "HelpAbout", QStringLiteral("About"));
}
