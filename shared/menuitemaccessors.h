#pragma once
// The menu-item accessors that every window showing the menu bar carries: each finds its item
// by name in the window's bar.

#include "framework/errors.h"
#include "menubar1.h"

#include <QAction>
#include <QString>

template <class Window> class MenuItemAccessors {
public:
    // An item or menu of the window's bar, at any depth; a window without a bar is the
    // nil-object error.
    QAction* menuItem(const QString& name) const
    {
        if (!static_cast<const Window*>(this)->menuWidget())
            framework::throwNilObject("the window has no menu bar");
        return MenuBar1::instance().item(name);
    }

    QAction* HelpMenu() const { return menuItem(QStringLiteral("HelpMenu")); }
    QAction* HelpAbout() const { return menuItem(QStringLiteral("HelpAbout")); }
    QAction* EditMenu() const { return menuItem(QStringLiteral("EditMenu")); }
    QAction* EditSelectAll() const { return menuItem(QStringLiteral("EditSelectAll")); }
    QAction* UntitledMenu0() const { return menuItem(QStringLiteral("UntitledMenu0")); }
    QAction* EditClear() const { return menuItem(QStringLiteral("EditClear")); }
    QAction* EditPaste() const { return menuItem(QStringLiteral("EditPaste")); }
    QAction* EditCopy() const { return menuItem(QStringLiteral("EditCopy")); }
    QAction* EditCut() const { return menuItem(QStringLiteral("EditCut")); }
    QAction* UntitledMenu1() const { return menuItem(QStringLiteral("UntitledMenu1")); }
    QAction* EditUndo() const { return menuItem(QStringLiteral("EditUndo")); }
    QAction* FileMenu() const { return menuItem(QStringLiteral("FileMenu")); }
    QAction* FileQuit() const { return menuItem(QStringLiteral("FileQuit")); }
    QAction* UntitledSeparator() const { return menuItem(QStringLiteral("UntitledSeparator")); }
    QAction* FileEditSettings() const { return menuItem(QStringLiteral("FileEditSettings")); }
    QAction* UntitledSeparator0() const { return menuItem(QStringLiteral("UntitledSeparator0")); }
    QAction* FileCheckforUpdates() const { return menuItem(QStringLiteral("FileCheckforUpdates")); }
};
