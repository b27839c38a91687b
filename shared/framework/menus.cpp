/*
 * Keeps one set of top-level menus and one name-to-action table for the whole program, and routes
 * each chosen item by its name. A triggered action calls dispatch, which runs the handler that the
 * front window registered under that name, and uses the framework's own Quit and Edit commands
 * when there is no handler or the handler answers false. Handler registration, focus changes and
 * window destruction keep the per-window handler table and the enabled states current. Menus are
 * built with AppendMenu and AppendItem and then shown in each window through installOn.
 */
#include "framework/menus.h"

#include "framework/application.h"
#include "framework/errors.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace framework {
namespace {

// The items that still work without a window handler: dispatch falls back to them, and
// updateEnabled skips them, so their enabled state does not depend on handlers.
const QStringList& frameworkItems()
{
    static const QStringList names{
        QStringLiteral("FileQuit"),  QStringLiteral("EditUndo"),  QStringLiteral("EditCut"),
        QStringLiteral("EditCopy"),  QStringLiteral("EditPaste"), QStringLiteral("EditClear"),
        QStringLiteral("EditSelectAll")};
    return names;
}

// The three text widget types share these method names. EditClear and any unknown name do nothing
// here, because clearing needs a read-only check first.
template <typename Edit> void editCommand(Edit* edit, const QString& name)
{
    if (name == u"EditUndo")
        edit->undo();
    else if (name == u"EditCut")
        edit->cut();
    else if (name == u"EditCopy")
        edit->copy();
    else if (name == u"EditPaste")
        edit->paste();
    else if (name == u"EditSelectAll")
        edit->selectAll();
}

} // namespace

MenuBar::MenuBar()
{
    // Enabled states follow whichever window comes to the front. The lambda ignores the focus
    // arguments and reads the active window again.
    QObject::connect(qApp, &QApplication::focusChanged, this, [this] { updateEnabled(); });
}

// The menus are created without a parent, so the model deletes them itself.
MenuBar::~MenuBar() { qDeleteAll(m_menus); }

QMenu* MenuBar::AppendMenu(const QString& name, const QString& text)
{
    auto* menu = new QMenu(text);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    m_menus.append(menu);
    // The menu's own action also goes into the item table, so item() finds menus by name. A
    // repeated name replaces the earlier entry.
    m_items.insert(name, menu->menuAction());
    return menu;
}

QMenu* MenuBar::Child(const QString& name) const
{
    for (QMenu* menu : m_menus)
        if (menu->objectName() == name)
            return menu;
    return nullptr;
}

QAction* MenuBar::AppendItem(QMenu* menu, const QString& name, const QString& text,
                             const QKeySequence& shortcut, MenuItemKind kind)
{
    if (!menu)
        throwNilObject("no menu for the item");
    QAction* action = nullptr;
    // A separator gets no triggered connection, but it is still stored under its name.
    if (text == u"-") {
        action = menu->addSeparator();
    } else {
        action = menu->addAction(text);
        action->setShortcut(shortcut);
        if (kind == MenuItemKind::Preferences)
            action->setMenuRole(QAction::PreferencesRole);
        else if (kind == MenuItemKind::Quit)
            action->setMenuRole(QAction::QuitRole);
        else
            action->setMenuRole(QAction::NoRole);
        // The name is captured by value and dispatched with no window, so whichever window is
        // active when the item is chosen decides the handler.
        QObject::connect(action, &QAction::triggered, this, [this, name] { dispatch(name); });
    }
    action->setObjectName(name);
    m_items.insert(name, action);
    return action;
}

QAction* MenuBar::item(const QString& name) const { return m_items.value(name); }

// Each call makes a new bar, but every bar holds the same QMenu objects, so an item added later
// shows in all of them.
QMenuBar* MenuBar::installOn(QMainWindow* window)
{
    auto* bar = new QMenuBar(window);
    for (QMenu* menu : m_menus)
        bar->addMenu(menu);
    window->setMenuBar(bar);
    return bar;
}

void MenuBar::AddMenuHandler(QWidget* window, const QString& itemName, Handler handler)
{
    // The destroyed connection is made only for a window with no entry yet, so each window has one
    // connection, which drops all its handlers.
    if (!m_handlers.contains(window))
        QObject::connect(window, &QObject::destroyed, this,
                         [this, window] { m_handlers.remove(window); });
    // A second handler for the same window and name replaces the first. The refresh is for the
    // active window, which need not be this one.
    m_handlers[window].insert(itemName, std::move(handler));
    updateEnabled();
}

bool MenuBar::hasHandler(QWidget* window, const QString& itemName) const
{
    const auto it = m_handlers.constFind(window);
    return it != m_handlers.cend() && it->contains(itemName);
}

void MenuBar::dispatch(const QString& name, QWidget* window)
{
    if (!window)
        window = QApplication::activeWindow();
    if (window) {
        const auto it = m_handlers.constFind(window->window());
        if (it != m_handlers.cend()) {
            const auto handler = it->constFind(name);
            if (handler != it->cend()) {
                // A copy runs: the handler may register handlers or close its window. One that
                // answers false leaves the item to the framework.
                const Handler run = *handler;
                if (run())
                    return;
            }
        }
    }
    // Reached with no window, no handler, or a handler that answered false. A name outside the
    // framework's list then does nothing.
    if (frameworkItems().contains(name))
        runFrameworkItem(name);
}

void MenuBar::runFrameworkItem(const QString& name)
{
    if (name == u"FileQuit") {
        QuitByMenu();
        return;
    }
    // Edit commands act on the application's focused widget, not on the window the item was
    // dispatched for.
    QWidget* focus = QApplication::focusWidget();
    // Delete must not change a read-only field; the other commands check that themselves.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (name != u"EditClear")
            editCommand(line, name);
        else if (!line->isReadOnly())
            line->del();
    } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        if (name != u"EditClear")
            editCommand(text, name);
        else if (!text->isReadOnly())
            text->textCursor().removeSelectedText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        if (name != u"EditClear")
            editCommand(plain, name);
        else if (!plain->isReadOnly())
            plain->textCursor().removeSelectedText();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(focus)) {
        if (name == u"EditSelectAll")
            view->selectAll();
    }
}

void MenuBar::updateEnabled(QWidget* window)
{
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return;
    window = window->window();
    // An item is enabled exactly when the front window has a handler for it. With no active
    // window, nothing changes.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        QAction* action = it.value();
        if (action->isSeparator() || action->menu() || frameworkItems().contains(it.key()))
            continue;
        action->setEnabled(hasHandler(window, it.key()));
    }
}

void QuitByMenu()
{
    // Each window's close handler runs; a main window's close ends the program itself. When a
    // close handler failed (its window stays open), Quit still ends the program.
    const int quitsBefore = quitCalls();
    QApplication::closeAllWindows();
    // An unchanged count means that no window's close ended the program, so Quit(0) is called
    // here.
    if (quitCalls() == quitsBefore)
        Quit(0);
}

} // namespace framework
