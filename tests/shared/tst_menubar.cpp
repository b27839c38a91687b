/*
 * Tests the menu bar singleton that every main window installs. It is built once with three menus,
 * and each item is found by object name through item(). Windows register handlers per item name
 * with AddMenuHandler, and a trigger goes only to the handler of the active window. Items with no
 * handler in the front window are disabled, apart from Quit and the Edit items, which act on the
 * focused field. A handler that returns false hands its item back to that default action. The
 * singleton outlives every window, so cleanup deletes all top-level main windows after each test.
 */
#include "framework/controls.h"
#include "kestrineapplication.h"
#include "menubar1.h"
#include "minimalmainwindow.h"
#include "programinfo.h"
#include "programprofile.h"
#include "testenvironment.h"
#include "testprofile.h"
#include "testwindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

namespace {

// One expected menu entry. A text of "-" marks a separator, which has no text or shortcut to
// check. An empty shortcut string parses to an empty QKeySequence, which then matches an item with
// no shortcut.
struct Row {
    const char* name;
    const char* text;
    const char* shortcut;
};

// A window that registers one handler of its own and counts its calls.
class HandlerWindow : public QMainWindow {
public:
    // The line edit gives the Edit items a focused target. The handler answers true, so the item
    // counts as handled and nothing else runs for it. calls counts only the triggers that reached
    // this window.
    explicit HandlerWindow(const QString& item)
    {
        MenuBar1::instance().installOn(this);
        setCentralWidget(field = new QLineEdit(this));
        // The handler is registered for this window alone. dispatchByNameToTheActiveWindow shows
        // it runs only while this window is in front, even when another window registers the same
        // name.
        MenuBar1::instance().AddMenuHandler(this, item, [this] {
            ++calls;
            return true;
        });
    }
    QLineEdit* field;
    int calls = 0;
};

// A main window whose close handler is the shared one (transition, position save, quit).
class ClosingWindow : public MinimalMainWindow {
public:
    ClosingWindow() : MinimalMainWindow(QSize(200, 100)) {}
};

} // namespace

class TestMenuBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Resets the shared test environment before each test, so no state carries over between tests.
    void init() { m_env.reset(); }
    void cleanup();
    void builtOnceAndShared();
    void structure();
    void dispatchByNameToTheActiveWindow();
    void itemsWithoutAHandlerAreDisabledInFront();
    void editItemsActOnTheFocusedField();
    void aHandlerThatAnswersFalseLeavesTheItemToTheFramework();
    void aHandlerMayDeleteItsOwnWindow();
    void quitClosesTheWindowsThroughTheirCloseHandlers();

private:
    TestEnvironment m_env;
};

void TestMenuBar::cleanup()
{
    // The windows are held as QPointers before any is deleted. If deleting one window also
    // destroys another, its QPointer turns null, and deleting a null pointer does nothing.
    QList<QPointer<QWidget>> windows;
    for (QMainWindow* window : topLevelWindows<QMainWindow>())
        windows << window;
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

void TestMenuBar::builtOnceAndShared()
{
    MenuBar1& first = MenuBar1::instance();
    QCOMPARE(&MenuBar1::instance(), &first);
    // Three menus: File, Edit and Help, as structure() checks in detail.
    QCOMPARE(first.menus().size(), 3); // not built again
    HandlerWindow a(QStringLiteral("HelpAbout"));
    HandlerWindow b(QStringLiteral("HelpAbout"));
    // Both windows show the same menus, not copies.
    QCOMPARE(a.menuBar()->actions().at(0)->menu(), b.menuBar()->actions().at(0)->menu());
}

void TestMenuBar::structure()
{
    const MenuBar1& bar = MenuBar1::instance();
    QStringList menuTexts;
    for (QMenu* menu : bar.menus())
        menuTexts << menu->objectName() + u'=' + menu->title();
    // Object name and title are joined with '=', so both are checked in one comparison. '&' marks
    // a mnemonic and is part of the title text.
    QCOMPARE(menuTexts, (QStringList{QStringLiteral("FileMenu=&File"), QStringLiteral("EditMenu=&Edit"),
                                     QStringLiteral("HelpMenu=Help")}));
    // Separators carry their own object names and can be found through item() like any other
    // entry.
    const std::vector<std::vector<Row>> items{
        {{"FileCheckforUpdates", "Check for Updates ...", ""},
         {"UntitledSeparator0", "-", ""},
         {"FileEditSettings", "Preferences", ""},
         {"UntitledSeparator", "-", ""},
         {"FileQuit", "&Quit", "Ctrl+Q"}},
        {{"EditUndo", "&Undo", "Ctrl+Z"},
         {"UntitledMenu1", "-", ""},
         {"EditCut", "Cu&t", "Ctrl+X"},
         {"EditCopy", "&Copy", "Ctrl+C"},
         {"EditPaste", "&Paste", "Ctrl+V"},
         {"EditClear", "&Delete", ""},
         {"UntitledMenu0", "-", ""},
         {"EditSelectAll", "Select &All", "Ctrl+A"}},
        {{"HelpAbout", "About", ""}}};
    for (size_t m = 0; m < items.size(); ++m) {
        const auto actions = bar.menus().at(qsizetype(m))->actions();
        // Sizes are compared first, so the at() calls below stay in range.
        QCOMPARE(size_t(actions.size()), items[m].size());
        for (size_t i = 0; i < items[m].size(); ++i) {
            const Row& row = items[m][i];
            QAction* action = actions.at(qsizetype(i));
            QCOMPARE(action->objectName(), QString::fromLatin1(row.name));
            // item() must return the very QAction that sits in the menu, not a separate one with
            // the same name.
            QCOMPARE(bar.item(QString::fromLatin1(row.name)), action);
            if (QByteArray(row.text) == "-") {
                QVERIFY(action->isSeparator());
                continue;
            }
            QCOMPARE(action->text(), QString::fromLatin1(row.text));
            QCOMPARE(action->shortcut(), QKeySequence(QString::fromLatin1(row.shortcut)));
        }
    }
    // These roles let Qt move Preferences and Quit into the application menu on macOS.
    QCOMPARE(bar.item(QStringLiteral("FileEditSettings"))->menuRole(), QAction::PreferencesRole);
    QCOMPARE(bar.item(QStringLiteral("FileQuit"))->menuRole(), QAction::QuitRole);
}

// a is in front for one trigger. Once b is activated, the next two triggers go to b only. The
// result is a = 1 and b = 2, with both handlers registered under the same name.
void TestMenuBar::dispatchByNameToTheActiveWindow()
{
    HandlerWindow a(QStringLiteral("HelpAbout"));
    HandlerWindow b(QStringLiteral("HelpAbout"));
    QAction* about = MenuBar1::instance().item(QStringLiteral("HelpAbout"));
    a.show();
    QVERIFY(activate(&a));
    about->trigger();
    b.show();
    QVERIFY(activate(&b));
    about->trigger();
    about->trigger();
    QCOMPARE(a.calls, 1);
    QCOMPARE(b.calls, 2);
}

// main registers only FileEditSettings, so with main in front HelpAbout is disabled. With settings
// in front, FileEditSettings is disabled because that window has no handler for it. Quit and Paste
// stay enabled through their default actions. Triggering FileEditSettings anyway must not reach
// main's handler.
void TestMenuBar::itemsWithoutAHandlerAreDisabledInFront()
{
    HandlerWindow main(QStringLiteral("FileEditSettings"));
    QMainWindow settings; // registers no handler, as the Settings window
    MenuBar1::instance().installOn(&settings);
    MenuBar1& bar = MenuBar1::instance();
    main.show();
    QVERIFY(activate(&main));
    QVERIFY(bar.item(QStringLiteral("FileEditSettings"))->isEnabled());
    QVERIFY(!bar.item(QStringLiteral("HelpAbout"))->isEnabled());
    settings.show();
    QVERIFY(activate(&settings));
    QVERIFY(!bar.item(QStringLiteral("FileEditSettings"))->isEnabled());
    QVERIFY(bar.item(QStringLiteral("FileQuit"))->isEnabled());
    QVERIFY(bar.item(QStringLiteral("EditPaste"))->isEnabled());
    bar.item(QStringLiteral("FileEditSettings"))->trigger();
    QCOMPARE(main.calls, 0);
}

void TestMenuBar::editItemsActOnTheFocusedField()
{
    HandlerWindow window(QStringLiteral("HelpAbout"));
    window.show();
    QVERIFY(activate(&window));
    window.field->setFocus();
    // Trace: "hello" is typed. SelectAll selects it, Copy puts it on the clipboard and Delete
    // empties the field. Two Pastes give "hellohello", and one Undo removes only the last paste.
    // SelectAll then Cut empties the field and leaves "hello" on the clipboard.
    QTest::keyClicks(window.field, QStringLiteral("hello"));
    MenuBar1& bar = MenuBar1::instance();
    // The item is looked up by name on each call, so a name not in the structure table would give
    // a null action.
    const auto run = [&bar](const char* name) { bar.item(QString::fromLatin1(name))->trigger(); };
    run("EditSelectAll");
    QCOMPARE(window.field->selectedText(), QStringLiteral("hello"));
    run("EditCopy");
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
    run("EditClear");
    QCOMPARE(window.field->text(), QString());
    run("EditPaste");
    run("EditPaste");
    QCOMPARE(window.field->text(), QStringLiteral("hellohello"));
    run("EditUndo");
    QCOMPARE(window.field->text(), QStringLiteral("hello"));
    run("EditSelectAll");
    run("EditCut");
    QCOMPARE(window.field->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hello"));
}

void TestMenuBar::aHandlerThatAnswersFalseLeavesTheItemToTheFramework()
{
    HandlerWindow window(QStringLiteral("HelpAbout"));
    int asked = 0;
    // A second handler on the same window, for an Edit item, that declines the item.
    MenuBar1::instance().AddMenuHandler(&window, QStringLiteral("EditSelectAll"), [&asked] {
        ++asked;
        return false;
    });
    window.show();
    QVERIFY(activate(&window));
    window.field->setFocus();
    QTest::keyClicks(window.field, QStringLiteral("hello"));
    MenuBar1::instance().item(QStringLiteral("EditSelectAll"))->trigger();
    // The handler was asked exactly once. The text still ends up selected, so the default
    // select-all ran after the handler answered false.
    QCOMPARE(asked, 1);
    QCOMPARE(window.field->selectedText(), QStringLiteral("hello"));
}

void TestMenuBar::aHandlerMayDeleteItsOwnWindow()
{
    // QPointer lets the test see the deletion with isNull(), and it keeps cleanup from deleting
    // the window a second time.
    QPointer<QMainWindow> window = new QMainWindow;
    MenuBar1::instance().installOn(window);
    int calls = 0;
    // The handler's own state (what it captured) must outlive its window's handlers.
    const QString farewell = QStringLiteral("closing ") + QString::number(42);
    QString said;
    MenuBar1::instance().AddMenuHandler(window, QStringLiteral("HelpAbout"),
                                        [&calls, &said, farewell, window] {
                                            ++calls;
                                            // After this delete the window's handlers are gone.
                                            // The next line still reads farewell from the lambda's
                                            // own copy, so the handler now running must stay alive
                                            // until it returns.
                                            delete window.data();
                                            said = farewell;
                                            return true;
                                        });
    window->show();
    QVERIFY(activate(window));
    MenuBar1::instance().item(QStringLiteral("HelpAbout"))->trigger();
    QCOMPARE(calls, 1);
    QVERIFY(window.isNull());
    QCOMPARE(said, QStringLiteral("closing 42"));
}

void TestMenuBar::quitClosesTheWindowsThroughTheirCloseHandlers()
{
    // SetConstants forms the settings file names from the profile. Without those names a save
    // throws, as emptyFileNamesWriteNothing shows, so the close handler would have nowhere to
    // store the position.
    setProgramProfile(sharedTestProfile());
    mProgramInfo::SetConstants();
    auto* window = new ClosingWindow;
    window->show();
    QVERIFY(activate(window));
    MenuBar1::instance().item(QStringLiteral("FileQuit"))->trigger();
    // Quit reaches the program's quit exactly once, after it has closed the window through its
    // close handler.
    QCOMPARE(m_env.quitCount(), 1);
    QVERIFY(!window->isVisible());
    // The close handler saved the window position before quitting.
    QVERIFY(QFile::exists(m_env.settingsFile(QStringLiteral("Pelorin_Screen.r10"))));
}

KESTRINE_TEST_MAIN(TestMenuBar, KestrineApplication, sharedTestProfile())
#include "tst_menubar.moc"
