#pragma once
// The program's one menu model. Its menus are shared by the menu bars of all windows that show
// one; a chosen item runs the handler that the active window registered under the item's name.
// Items without such a handler are the framework's own: Quit closes the windows and ends the
// program (also when a window's close handler failed), the Edit items act on the focused text
// widget. Items that only a window's handler can serve are disabled while a window without that
// handler is in front.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QWidget;

namespace framework {

enum class MenuItemKind { Plain, Preferences, Quit };

class MenuBar : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<bool()>;

    ~MenuBar() override;

    // Appends a top-level menu and returns it.
    QMenu* AppendMenu(const QString& name, const QString& text);
    // Looks a top-level menu up by name (null when there is none).
    QMenu* Child(const QString& name) const;
    // Appends an item to menu; a text of "-" makes a separator. A missing menu (null) is the
    // nil-object error.
    QAction* AppendItem(QMenu* menu, const QString& name, const QString& text,
                        const QKeySequence& shortcut = {},
                        MenuItemKind kind = MenuItemKind::Plain);

    const QList<QMenu*>& menus() const { return m_menus; }
    // Any item (or menu) by name, at any depth; null when none.
    QAction* item(const QString& name) const;

    // Gives window a menu bar that shows this model's menus.
    QMenuBar* installOn(QMainWindow* window);

    // Registers handler under an item name for window (once per window and name). A handler
    // answers true when it dealt with the item; false leaves it to the framework, as for a
    // window without a handler.
    void AddMenuHandler(QWidget* window, const QString& itemName, Handler handler);
    bool hasHandler(QWidget* window, const QString& itemName) const;

    // Runs item name as if chosen while window is in front (the active window by default).
    void dispatch(const QString& name, QWidget* window = nullptr);
    // Re-evaluates which items are enabled for the window in front.
    void updateEnabled(QWidget* window = nullptr);

protected:
    MenuBar();

private:
    void runFrameworkItem(const QString& name);
    QList<QMenu*> m_menus;
    QHash<QString, QAction*> m_items;
    QHash<QWidget*, QHash<QString, Handler>> m_handlers;
};

// Closes every window as the user would (so their close handlers run) and ends the program with
// code 0, also when a close handler failed and left its window open.
void QuitByMenu();

} // namespace framework
