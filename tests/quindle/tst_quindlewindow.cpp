// Quindle's main window: its design and live layout, start-up and activation, the four-value
// window position, the menu bar with its Import menu, and the file types.

#include "codebasestd.h"
#include "filetypes.h"
#include "framework/controls.h"
#include "framework/files.h"
#include "framework/menus.h"
#include "mainwindowaccess.h"
#include "menubar1.h"
#include "quindlefixture.h"
#include "quindlemenus.h"
#include "settingsfiles.h"
#include "updatecheckrecorder.h"

#include <QAction>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>

#include <limits>

using namespace quindletest;
namespace DialogRecorder = framework::DialogRecorder;
using framework::ShownDialog;
using framework::TextArea;

namespace {

// Drops one trailing newline before splitting, so a file ending in "\n" gives no empty last entry:
// "a\nb\n" gives {"a", "b"}. An empty file gives a list holding one empty string.
QStringList fileLines(const QString& path) {
    QString text = readText(path);
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// Stands in for the main window where the window-position file is read and written.
struct RecordingWindow : MainWindowAccess {
    // Each setter appends "SetX value" in the order it is called, so a test can check both the
    // values applied and the order they were applied in.
    QStringList calls;
    // The getters read this rectangle, and the setters never change it. A saver test sets it to
    // choose what gets written, and it keeps its value however many setters run.
    QRect geometry{1, 2, 463, 475};
    int Height() const override { return geometry.height(); }
    int Width() const override { return geometry.width(); }
    int Left() const override { return geometry.left(); }
    int Top() const override { return geometry.top(); }
    // Records the call only. The window-system side of applying a size is left out, so loader
    // tests see the raw values.
    void SetHeight(int value) override { calls << QStringLiteral("SetHeight %1").arg(value); }
    void SetWidth(int value) override { calls << QStringLiteral("SetWidth %1").arg(value); }
    void SetLeft(int value) override { calls << QStringLiteral("SetLeft %1").arg(value); }
    void SetTop(int value) override { calls << QStringLiteral("SetTop %1").arg(value); }
};

} // namespace

// Qt Test runs each private slot as a test. init and cleanup run around every test function and
// every data row, so no state carries over from one test to the next.
class TestQuindleWindow : public QObject {
    Q_OBJECT

private:
    // Writes the signature "Sig", the relay folder as a URL and the update flag. The default
    // "FALSE" keeps start-up from checking for updates unless a test passes another value.
    void writeSettings(const QString& update = QStringLiteral("FALSE")) {
        writeGeneralSettings(m_env, QStringLiteral("Sig"), folderUrl(m_relay.path()), update);
    }

    // Path of the window-position file inside the test settings folder. Tests read it back with
    // fileLines or check whether it exists.
    QString screenFile() const { return m_env.settingsFile(QStringLiteral("Quindle_Screen.r10")); }

    // Provides the settings folder and files and counts quit requests. It is reset before each
    // test.
    TestEnvironment m_env;
    // Serves as the relay folder. It lives as long as the test object, so its path stays valid in
    // every test.
    QTemporaryDir m_relay;
    // Records each update check, including which window it was for, the product key and whether it
    // asks with messages.
    UpdateCheckRecorder m_updates;

private Q_SLOTS:
    // Clears the recorded checks as well as the environment, so counts such as
    // m_updates.checks.size() start from zero in each row.
    void init() {
        m_env.reset();
        m_updates.checks.clear();
    }

    // Clears recorded dialogs so that a test counting shown() sees only its own messages.
    void cleanup() {
        closeEverything();
        DialogRecorder::clear();
    }

    // The designed size equals the minimum size, 463 x 475, and the maximum is 32000 in both
    // directions.
    void windowDesign() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quindle"));
        QCOMPARE(window->objectName(), QStringLiteral("wMain"));
        QCOMPARE(window->Width(), 463);
        QCOMPARE(window->Height(), 475);
        QCOMPARE(window->MinWidth(), 463);
        QCOMPARE(window->MinHeight(), 475);
        QCOMPARE(window->MaxWidth(), 32000);
        QCOMPARE(window->MaxHeight(), 32000);
        QVERIFY(window->Resizeable());
        QVERIFY(window->menuWidget());
        // The instance accessor returns the window just opened, so code reaching it through
        // wMain::instance() works on the same object.
        QCOMPARE(wMain::instance(), window);
    }

    // The font column is coded: "System" is the application font, "SmallSystem" is the same family
    // at a smaller size, and "Verdana N [italic]" gives the family, point size and slant. An empty
    // string matches no branch, so Canvas1's font goes unchecked.
    void controlsAtTheirPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("tabIndex");
        QTest::addColumn<bool>("visible");

        // x 482 lies outside the designed width of 463, and the field is also hidden.
        QTest::newRow("edtNumber")
            << "edtNumber" << QRect(482, 0, 50, 23) << "SmallSystem" << 7 << false;
        QTest::newRow("edtMessage")
            << "edtMessage" << QRect(22, 65, 421, 115) << "System" << 0 << true;
        QTest::newRow("lblFrom") << "lblFrom" << QRect(22, 211, 407, 20) << "Verdana 12" << 8
                                 << true;
        QTest::newRow("lblRelayPath")
            << "lblRelayPath" << QRect(22, 239, 407, 28) << "Verdana 9 italic" << 9 << true;
        QTest::newRow("lblNumChars")
            << "lblNumChars" << QRect(250, 183, 179, 20) << "Verdana 10" << 10 << true;
        QTest::newRow("Listbox1") << "Listbox1" << QRect(22, 287, 421, 138) << "System" << 5
                                  << true;
        QTest::newRow("lblCount") << "lblCount" << QRect(349, 435, 80, 20) << "SmallSystem" << 16
                                  << true;
        QTest::newRow("btnSend") << "btnSend" << QRect(363, 14, 80, 20) << "System" << 6 << true;
        QTest::newRow("Canvas1") << "Canvas1" << QRect(12, 1, 182, 58) << "" << 21 << true;
        QTest::newRow("lbInfo") << "lbInfo" << QRect(22, 435, 315, 20) << "SmallSystem" << 22
                                << true;
    }

    void controlsAtTheirPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(QString, font);
        QFETCH(int, tabIndex);
        QFETCH(bool, visible);
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        // Only a direct child of the content widget matches, so a control nested in another widget
        // would fail here.
        auto* control = window->content()->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        QVERIFY(control);
        QCOMPARE(control->geometry(), rect);
        QCOMPARE(control->property("TabIndex").toInt(), tabIndex);
        QCOMPARE(control->isVisible(), visible);
        const QFont standard = QApplication::font();
        if (font == u"System") {
            QCOMPARE(control->font().family(), standard.family());
            QCOMPARE(control->font().pointSizeF(), standard.pointSizeF());
        } else if (font == u"SmallSystem") {
            QCOMPARE(control->font().family(), standard.family());
            QVERIFY(control->font().pointSizeF() < standard.pointSizeF());
        } else if (font.startsWith(u"Verdana")) {
            QCOMPARE(control->font().family(), QStringLiteral("Verdana"));
            // section(' ', 1, 1) takes the second word: "Verdana 9 italic" gives 9.
            QCOMPARE(control->font().pointSize(), font.section(u' ', 1, 1).toInt());
            QCOMPARE(control->font().italic(), font.endsWith(u"italic"));
        }
    }

    void controlDetails() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        QCOMPARE(window->btnSend()->text(), QStringLiteral("Send"));
        QVERIFY(!window->btnSend()->isDefault());
        QVERIFY(!window->btnSend()->autoDefault());
        // The message is limited to 1000 characters, with a vertical scroll bar always shown and
        // no horizontal one.
        QCOMPARE(window->edtMessage()->limitText(), 1000);
        QCOMPARE(window->edtMessage()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(window->edtMessage()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(window->lblNumChars()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(window->lblCount()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QVERIFY(window->lblRelayPath()->wordWrap());
        QCOMPARE(window->lblFrom()->textFormat(), Qt::PlainText);
        QCOMPARE(window->lblFrom()->text(), QStringLiteral("Sig"));
        // The From part depends on the signature length. "Sig" counts 12 here, and "Me" counts 11
        // in the first-start test, so each signature character adds one. The total is the message
        // count plus that part.
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 0 + (From) 12 = 12"));
        QCOMPARE(window->lbInfo()->text(), QString());
        QCOMPARE(window->lblCount()->text(), QString());

        // The logo from the resources folder, drawn at the top left.
        const QImage logo(framework::ResourcesFolder()->path() +
                          QStringLiteral("/lib_kxlogo_vantar_tp175.png"));
        // Checking the image first makes a missing resource fail here, rather than as a confusing
        // image mismatch below.
        QVERIFY(!logo.isNull());
        QCOMPARE(window->Canvas1()->Backdrop(), logo);
        QCOMPARE(lib_kxlogo_vantar_tp175(), logo);
        QCOMPARE(window->Canvas1()->focusPolicy(), Qt::NoFocus);
    }

    // The hidden field gives back exactly what the batch send puts into it.
    void hiddenNumberField_data() {
        QTest::addColumn<QString>("number");
        QTest::newRow("international") << QStringLiteral("+44 7700 900123");
        QTest::newRow("letters and signs") << QStringLiteral("&abc-(0)");
        // This row is 31 characters long. The test expects setText to give it back whole, so
        // neither the limit of 20 nor the mask applies to text set in code.
        QTest::newRow("longer than its limit of 20")
            << QStringLiteral("0123456789012345678901234567890");
        QTest::newRow("empty") << QString();
    }

    void hiddenNumberField() {
        QFETCH(QString, number);
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        HiddenTextField* field = window->edtNumber();
        QVERIFY(!field->isVisible());
        QVERIFY(!field->isEnabled());
        QCOMPARE(field->focusPolicy(), Qt::NoFocus);
        QCOMPARE(field->Mask(), QStringLiteral("&9999999999999999999"));
        QCOMPARE(field->LimitText(), 20);
        field->setText(number);
        QCOMPARE(field->text(), number);
        // Out of sight even in a window wide enough to show it.
        window->resize(900, window->height());
        QTRY_COMPARE(window->Width(), 900);
        QVERIFY(!field->isVisible());
    }

    void tabOrderAndNoDefaultButton() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        window->edtMessage()->setFocus();
        // Focus arrives asynchronously, so QTRY waits before the first Tab is sent.
        QTRY_COMPARE(QApplication::focusWidget(), window->edtMessage());
        // Tab cycles edtMessage, Listbox1, btnSend and back to edtMessage. The labels, the
        // disabled hidden field and Canvas1, which has NoFocus, are all skipped.
        QTest::keyClick(window->edtMessage(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->Listbox1());
        QTest::keyClick(window->Listbox1(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->btnSend());
        QTest::keyClick(window->btnSend(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window->edtMessage());

        // Return in the list does not press Send.
        window->Listbox1()->setFocus();
        // Return and keypad Enter are separate keys, so both are tried. No recorded dialog means
        // neither key reached Send.
        QTest::keyClick(window->Listbox1(), Qt::Key_Return);
        QTest::keyClick(window->Listbox1(), Qt::Key_Enter);
        QCOMPARE(DialogRecorder::shown().size(), size_t(0));
    }

    void recipientListDesign() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        Listbox* list = window->Listbox1();
        QCOMPARE(list->ColumnCount(), 2);
        QCOMPARE(list->ListCount(), 0);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(list->showGrid());
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QVERIFY(list->horizontalHeader()->isVisible());
        QVERIFY(!list->verticalHeader()->isVisible());
        QCOMPARE(list->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(list->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(list->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Three rows of 24 pixels fit in the 138-pixel list without a scroll bar. Twenty more make
        // 23 rows, 552 pixels, which needs one.
        for (int i = 0; i < 3; ++i)
            list->AddRow(QStringLiteral("row %1").arg(i));
        QCOMPARE(list->rowHeight(0), 24);
        QCOMPARE(list->rowHeight(2), 24);
        QVERIFY(!list->verticalScrollBar()->isVisible());
        for (int i = 0; i < 20; ++i)
            list->AddRow(QStringLiteral("more %1").arg(i));
        // Scroll bar visibility follows layout, which runs later, hence QTRY.
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
    }

    // Each grown rect is the designed rect plus 237 in x or width and 125 in y or height,
    // depending on its anchors. For example, Listbox1 goes from 421 x 138 to 658 x 263, lblCount
    // moves from (349, 435) to (586, 560), and lbInfo widens from 315 to 552 and drops to y 560.
    void liveLayout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("grown");
        // At 700 x 600: 237 wider, 125 taller than designed.
        QTest::newRow("edtNumber stays") << "edtNumber" << QRect(482, 0, 50, 23);
        QTest::newRow("edtMessage widens") << "edtMessage" << QRect(22, 65, 658, 115);
        QTest::newRow("lblFrom stays") << "lblFrom" << QRect(22, 211, 407, 20);
        QTest::newRow("lblRelayPath stays") << "lblRelayPath" << QRect(22, 239, 407, 28);
        QTest::newRow("lblNumChars moves right") << "lblNumChars" << QRect(487, 183, 179, 20);
        QTest::newRow("Listbox1 grows") << "Listbox1" << QRect(22, 287, 658, 263);
        QTest::newRow("lblCount moves right and down") << "lblCount" << QRect(586, 560, 80, 20);
        QTest::newRow("btnSend moves right") << "btnSend" << QRect(600, 14, 80, 20);
        QTest::newRow("Canvas1 stays") << "Canvas1" << QRect(12, 1, 182, 58);
        QTest::newRow("lbInfo widens and moves down") << "lbInfo" << QRect(22, 560, 552, 20);
    }

    void liveLayout() {
        QFETCH(QString, name);
        QFETCH(QRect, grown);
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        auto* control = window->content()->findChild<QWidget*>(name);
        QVERIFY(control);
        // Captured before any resize so that the return to the design size can be compared against
        // it.
        const QRect designed = control->geometry();
        window->SetWidth(700);
        window->SetHeight(600);
        QTRY_COMPARE(window->content()->size(), QSize(700, 600));
        QCOMPARE(control->geometry(), grown);
        // Back to the design size, and no smaller.
        window->SetWidth(200);
        window->SetHeight(100);
        QTRY_COMPARE(window->content()->size(), QSize(463, 475));
        QCOMPARE(control->geometry(), designed);
    }

    // With no settings written, start-up keeps the design size, leaves the position values at 0
    // and checks for no updates. It opens one Settings window, but the list headings are still
    // set.
    void firstStartWithoutSettingsFiles() {
        wMain* window = openMainWindow();
        QVERIFY(window);
        QCOMPARE(window->Width(), 463);
        QCOMPARE(window->Height(), 475);
        QCOMPARE(mScreenSettings::pWinHeight, 0);
        QCOMPARE(mScreenSettings::pWinLeft, 0);
        QVERIFY(m_updates.checks.isEmpty());
        QCOMPARE(topLevelWindows<wGeneralSettings>().size(), 1);
        QCOMPARE(window->Listbox1()->Heading(0), QStringLiteral("Name"));
        QCOMPARE(window->Listbox1()->Heading(1), QStringLiteral("Number"));
        // Until settings exist the labels stay empty and Send is disabled.
        QVERIFY(activate(window));
        QCOMPARE(window->lblFrom()->text(), QString());
        QCOMPARE(window->lblRelayPath()->text(), QString());
        QVERIFY(!window->btnSend()->isEnabled());

        // Once the settings are saved, the next activation shows them and enables Send.
        const QString relay = folderUrl(m_relay.path());
        // Saving the preferences alone changes nothing on screen. The main window picks them up on
        // its next activation, after the Settings window has been activated and closed.
        mGeneralSettings::SavePrefs(QStringLiteral("Me"), relay, QStringLiteral("FALSE"));
        wGeneralSettings* settings = topLevelWindows<wGeneralSettings>().constFirst();
        QVERIFY(activate(settings));
        settings->close();
        QVERIFY(activate(window));
        QCOMPARE(window->lblFrom()->text(), QStringLiteral("Me"));
        QCOMPARE(window->lblRelayPath()->text(), relay);
        QVERIFY(window->btnSend()->isEnabled());
        // The two-letter signature "Me" gives a From count of 11.
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 0 + (From) 11 = 11"));
    }

    // The Settings window that opens by itself has the keyboard, though the main window is
    // shown after it: keys typed at once, with no click first, go into its signature field.
    void theFirstStartsSettingsWindowHasTheKeyboard() {
        // No settings are written, so start-up takes the first-start path and opens the Settings
        // window. value(0) gives nullptr when no such window exists, which the QVERIFY below
        // catches.
        wMain* window = wMain::instance();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        wGeneralSettings* settings = topLevelWindows<wGeneralSettings>().value(0);
        QVERIFY(settings);
        QVERIFY(typedAtOnceInto(settings, "Sig"));
        QCOMPARE(settings->edtSignature()->Text(), QStringLiteral("Sig"));
    }

    void emptyRelayValueLoadsAsSlash() {
        // An empty relay value still counts as settings being present: no Settings window opens,
        // the path shows as "/" and Send is enabled.
        writeGeneralSettings(m_env, QStringLiteral("Sig"), QString());
        wMain* window = openMainWindow();
        QVERIFY(window);
        QVERIFY(topLevelWindows<wGeneralSettings>().isEmpty());
        QCOMPARE(window->lblRelayPath()->text(), QStringLiteral("/"));
        QVERIFY(window->btnSend()->isEnabled());
    }

    // A start-up that fails (here: no network interface) ends the Open event at its first step:
    // the last-resort message, and no count, update check, Settings window, list heading or
    // window position follows. The program runs on with its window open.
    void aFailedStartEndsOpenAtOnce() {
        // These values would change the window if screen settings were loaded. The checks below
        // find pWinHeight at 0 and the design size, which shows the load never ran.
        writeScreenSettings(m_env, screenLines(600, 700, 300, 200));
        // Each later step would show: the failure comes before the settings are loaded, so
        // these stay as set, and the relay folder stays empty.
        mGeneralSettings::pUpdateAtStartup = QStringLiteral("TRUE");
        // An empty candidate list means no network interface is available, and that causes the
        // start-up failure.
        mCodebaseStd::setInterfaceSourceForTests(
            [] { return std::vector<mCodebaseStd::InterfaceCandidate>{}; });
        // Queued before the window is created, so the last-resort message box gets its answer when
        // Open shows it.
        DialogRecorder::queueAnswer(framework::MessageDialog::Result::Action);
        wMain* window = wMain::instance();
        TestEnvironment::installFixedNetwork();

        QCOMPARE(DialogRecorder::shown().size(), size_t(1));
        QCOMPARE(lastShown()->kind, ShownDialog::Kind::MsgBox);
        QCOMPARE(lastShown()->message,
                 QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
        // "Chars:" with nothing after it shows that the count was never computed.
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars:"));
        QVERIFY(m_updates.checks.isEmpty());
        QVERIFY(topLevelWindows<wGeneralSettings>().isEmpty());
        QCOMPARE(window->Listbox1()->Heading(0), QString());
        QCOMPARE(window->Listbox1()->Heading(1), QString());
        QCOMPARE(mScreenSettings::pWinHeight, 0);
        QCOMPARE(window->Width(), 463);
        QCOMPARE(window->Height(), 475);
        QVERIFY(window->isVisible());
    }

    // Typing, deleting and pasting each count again at once.
    void theCountFollowsTyping() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        TextArea* message = window->edtMessage();
        message->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), message);
        QTest::keyClicks(message, QStringLiteral("Hi"));
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 2 + (From) 12 = 14"));
        QTest::keyClick(message, Qt::Key_Backspace);
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 1 + (From) 12 = 13"));
        // The emoji is one character, so the paste adds three characters, not the four UTF-16
        // units the string holds: "H" plus three gives 4, and with 12 for From the total is 16.
        QApplication::clipboard()->setText(QStringLiteral("\U0001F600 x"));
        message->paste();
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 4 + (From) 12 = 16"));
        // 144 more characters bring the total to exactly 160, which still shows in black.
        QTest::keyClicks(message, QString(144, u'a'));
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 148 + (From) 12 = 160"));
        QCOMPARE(window->lblNumChars()->palette().color(QPalette::WindowText), QColor(Qt::black));
        // One character past 160 turns the count red, so 160 is the last total that stays black.
        QTest::keyClick(message, 'b');
        QCOMPARE(window->lblNumChars()->text(), QStringLiteral("Chars: 149 + (From) 12 = 161"));
        QCOMPARE(window->lblNumChars()->palette().color(QPalette::WindowText),
                 QColor(0xFF, 0x00, 0x00));
    }

    // Only the exact text "TRUE" starts a check at start-up. The lower-case row shows the
    // comparison is case-sensitive.
    void updateCheckAtStart_data() {
        QTest::addColumn<QString>("update");
        QTest::addColumn<bool>("checked");
        QTest::newRow("TRUE") << QStringLiteral("TRUE") << true;
        QTest::newRow("FALSE") << QStringLiteral("FALSE") << false;
        QTest::newRow("true in small letters") << QStringLiteral("true") << false;
    }

    void updateCheckAtStart() {
        QFETCH(QString, update);
        QFETCH(bool, checked);
        writeSettings(update);
        wMain* window = openMainWindow();
        QVERIFY(window);
        // The count starts at zero because init cleared it, so it shows only the start-up check.
        QCOMPARE(m_updates.checks.size(), checked ? 1 : 0);
        if (checked) {
            // The start-up check goes to this window under the product key "quindle_osx" and runs
            // quietly, without messages.
            QCOMPARE(m_updates.checks.constFirst().window, window);
            QCOMPARE(m_updates.checks.constFirst().productKey, QStringLiteral("quindle_osx"));
            QCOMPARE(m_updates.checks.constFirst().interactive, false);
        }
        // The menu item asks with messages.
        window->FileCheckforUpdates()->trigger();
        // constLast is used because the list holds either zero or one start-up check before this
        // one.
        QCOMPARE(m_updates.checks.constLast().interactive, true);
    }

    // The loader hands the four values to the main window as read, in file order.
    void loaderAppliesFourValuesAsRead_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("calls");
        // screenLines takes height, width, left and top, the same order as the calls below.
        QTest::newRow("negative position")
            << screenLines(550, 700, -50, -40)
            << QStringList{"SetHeight 550", "SetWidth 700", "SetLeft -50", "SetTop -40"};
        QTest::newRow("below the minimum size")
            << screenLines(200, 300, 10, 20)
            << QStringList{"SetHeight 200", "SetWidth 300", "SetLeft 10", "SetTop 20"};
        QTest::newRow("fifth line ignored")
            << (screenLines(500, 480, 5, 6) << QStringLiteral("<pWinTrans>7</pWinTrans>"))
            << QStringList{"SetHeight 500", "SetWidth 480", "SetLeft 5", "SetTop 6"};
        // The third line has no tags and reads as 0, while the lines around it still apply as
        // written.
        QTest::newRow("line without tags")
            << QStringList{QStringLiteral("<pWinHeight>500</pWinHeight>"),
                           QStringLiteral("<pWinWidth>480</pWinWidth>"), QStringLiteral("junk"),
                           QStringLiteral("<pWinTop>6</pWinTop>")}
            << QStringList{"SetHeight 500", "SetWidth 480", "SetLeft 0", "SetTop 6"};
        // An empty file still leads to four calls, all with 0. This differs from a missing file,
        // which leads to no calls at all.
        QTest::newRow("empty file")
            << QStringList() << QStringList{"SetHeight 0", "SetWidth 0", "SetLeft 0", "SetTop 0"};
        // The window itself keeps what it cannot show within bounds.
        QTest::newRow("damaged values")
            << screenLines(2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1)
            << QStringList{"SetHeight 2147483647", "SetWidth -2147483648", "SetLeft 2147483647",
                           "SetTop -2147483648"};
    }

    void loaderAppliesFourValuesAsRead() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, calls);
        writeScreenSettings(m_env, lines);
        RecordingWindow window;
        setCurrentMainWindow(&window);
        mProgramInfo::SetConstants();
        mScreenSettings::LoadPrefs();
        setCurrentMainWindow(nullptr);
        QCOMPARE(window.calls, calls);
        // The fifth line carries the value 7, yet pWinTrans stays 0, so the loader reads only four
        // lines.
        QCOMPARE(mScreenSettings::pWinTrans, 0);
    }

    // Without a file the loader makes no calls and leaves the values at 0.
    void loaderWithoutFileAppliesNothing() {
        RecordingWindow window;
        setCurrentMainWindow(&window);
        mProgramInfo::SetConstants();
        mScreenSettings::LoadPrefs();
        setCurrentMainWindow(nullptr);
        QCOMPARE(window.calls, QStringList());
        QCOMPARE(mScreenSettings::pWinHeight, 0);
    }

    void saverWritesFourLines() {
        RecordingWindow window;
        // QRect takes left, top, width and height, so the file should hold 480, 470, -12 and -7 in
        // its height, width, left, top order.
        window.geometry = {-12, -7, 470, 480};
        setCurrentMainWindow(&window);
        mProgramInfo::SetConstants();
        // The earlier file has a fifth line. The saver rewrites the whole file with its four lines
        // instead of merging.
        writeScreenSettings(m_env, screenLines(1, 2, 3, 4) << QStringLiteral("extra"));
        mScreenSettings::SavePrefs();
        setCurrentMainWindow(nullptr);
        QCOMPARE(fileLines(screenFile()),
                 (QStringList{QStringLiteral("<pWinHeight>480</pWinHeight>"),
                              QStringLiteral("<pWinWidth>470</pWinWidth>"),
                              QStringLiteral("<pWinLeft>-12</pWinLeft>"),
                              QStringLiteral("<pWinTop>-7</pWinTop>")}));
        // The saver also updates the stored values it has just written.
        QCOMPARE(mScreenSettings::pWinLeft, -12);
    }

    // On the real window, as far as the window system takes the values.
    void windowPositionAppliedAtOpen_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QRect>("applied"); // left, top, width, height
        // The data takes height, width, left, top, while the rect takes left, top, width, height:
        // (520, 600, 30, 40) becomes QRect(30, 40, 600, 520).
        QTest::newRow("larger, on screen")
            << screenLines(520, 600, 30, 40) << QRect(30, 40, 600, 520);
        // The window system keeps the window at its minimum size.
        QTest::newRow("below the minimum size")
            << screenLines(200, 300, 10, 20) << QRect(10, 20, 463, 475);
        QTest::newRow("fifth line ignored")
            << (screenLines(500, 480, 5, 6) << QStringLiteral("<pWinTrans>7</pWinTrans>"))
            << QRect(5, 6, 480, 500);
        // Damaged values: what no window system can show is clamped, and nothing overflows.
        // No size beyond the desktop (nor below the designed minimum).
        constexpr int Edge = MainWindowBase::ShowableExtent;
        constexpr int Largest = std::numeric_limits<int32_t>::max();
        constexpr int Smallest = std::numeric_limits<int32_t>::min();
        // The largest allowed size is the virtual desktop, widened to at least the design size so
        // it never falls below the minimum.
        const QSize desktop =
            QGuiApplication::primaryScreen()->virtualSize().expandedTo(wMain::DesignSize);
        QTest::newRow("largest values") << screenLines(Largest, Largest, Largest, Largest)
                                        << QRect(QPoint(Edge, Edge), desktop);
        // The smallest values give a position at the negative edge and a size held at the minimum
        // of 463 x 475.
        QTest::newRow("smallest values")
            << screenLines(Smallest, Smallest, Smallest, Smallest) << QRect(-Edge, -Edge, 463, 475);
        // The left of Edge + 1 clamps to Edge and the top of -Edge - 1 clamps to -Edge. The width
        // of 470 is kept, and the height of Edge + 1 clamps to the desktop height.
        QTest::newRow("just beyond the edge") << screenLines(Edge + 1, 470, Edge + 1, -Edge - 1)
                                              << QRect(Edge, -Edge, 470, desktop.height());
    }

    void windowPositionAppliedAtOpen() {
        QFETCH(QStringList, lines);
        QFETCH(QRect, applied);
        writeSettings();
        writeScreenSettings(m_env, lines);
        wMain* window = openMainWindow();
        QVERIFY(window);
        QTRY_COMPARE(window->Width(), applied.width());
        QCOMPARE(window->Height(), applied.height());
        // Left of and above the screen the offscreen window system keeps the window's frame
        // margin on its own side (see negativePositionIsNotClamped); elsewhere exactly.
        const int margin = window->geometry().left() - window->frameGeometry().left();
        const auto near = [margin](int actual, int expected) {
            return actual == expected || (expected < 0 && actual - expected <= margin);
        };
        QTRY_VERIFY2(near(window->Left(), applied.left()),
                     qPrintable(QString::number(window->Left())));
        QTRY_VERIFY2(near(window->Top(), applied.top()),
                     qPrintable(QString::number(window->Top())));
    }

    void negativePositionIsNotClamped() {
        writeSettings();
        writeScreenSettings(m_env, screenLines(550, 700, -50, -40));
        wMain* window = openMainWindow();
        QVERIFY(window);
        // The stored values keep the file's negative numbers, so nothing is clamped while loading.
        QCOMPARE(mScreenSettings::pWinLeft, -50);
        QCOMPARE(mScreenSettings::pWinTop, -40);
        QTRY_COMPARE(window->Width(), 700);
        QCOMPARE(window->Height(), 550);
        // The offscreen window system keeps a frame margin of its own on screen; the program
        // itself does not clamp to 0.
        QVERIFY(window->Left() < 0);
        QVERIFY(window->Top() < 0);
    }

    void positionSavedAtCloseAndRestored() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        // No position file exists until the window closes, so the file checked below can only come
        // from closing.
        QVERIFY(!QFile::exists(screenFile()));
        window->SetWidth(612);
        window->SetHeight(533);
        window->SetLeft(31);
        window->SetTop(42);
        QTRY_COMPARE(window->Width(), 612);
        QTRY_COMPARE(window->Height(), 533);
        const int quits = m_env.quitCount();
        window->close();
        // Closing the main window asks once to quit.
        QCOMPARE(m_env.quitCount(), quits + 1);
        QCOMPARE(fileLines(screenFile()),
                 (QStringList{QStringLiteral("<pWinHeight>533</pWinHeight>"),
                              QStringLiteral("<pWinWidth>612</pWinWidth>"),
                              QStringLiteral("<pWinLeft>31</pWinLeft>"),
                              QStringLiteral("<pWinTop>42</pWinTop>")}));

        // A new run reads the file back.
        const QByteArray saved = readBytes(screenFile());
        closeEverything();
        m_env.reset();
        writeSettings();
        QVERIFY(writeBytes(screenFile(), saved));
        window = openMainWindow();
        QVERIFY(window);
        // The whole rect is compared with QTRY because the window system applies position and size
        // asynchronously.
        QTRY_COMPARE(QRect(window->Left(), window->Top(), window->Width(), window->Height()),
                     QRect(31, 42, 612, 533));
    }

    // The close box leaves the window open after a failed save; Quit ends the program all the
    // same, after the close handler has run (and failed) once more.
    void quitEndsTheProgramAfterAFailedClose() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        // The settings folder lies under a regular file: no file can be made there.
        QTemporaryDir blocked;
        const QString blocker = blocked.filePath(QStringLiteral("file"));
        QVERIFY(writeBytes(blocker, {}));
        // Any save under this path fails, so both the close box and Quit reach the failure
        // message.
        framework::setSettingsFolderForTests(blocker + QStringLiteral("/Kestrine"));
        // Each of the two failure messages needs its own answer queued before it appears, or the
        // modal box would wait.
        DialogRecorder::queueAnswer(framework::MessageDialog::Result::Action);
        // close() returns false: the close was refused, so the window stays visible and no quit is
        // requested.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(m_env.quitCount(), 0);

        DialogRecorder::queueAnswer(framework::MessageDialog::Result::Action);
        MenuBar1::instance().item(QStringLiteral("FileQuit"))->trigger();
        // The real test folder is restored right after Quit, so nothing that runs later writes to
        // the blocked path.
        framework::setSettingsFolderForTests(m_env.settingsFolder());
        QCOMPARE(m_env.quitCount(), 1);
        QCOMPARE(m_env.lastQuitCode(), 0);
        // Two dialogs are shown, one from the close box and one from the close handler running
        // again under Quit.
        QCOMPARE(DialogRecorder::shown().size(), size_t(2));
        for (const ShownDialog& shown : DialogRecorder::shown())
            QCOMPARE(shown.message, QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
    }

    void menuBarFileEditImportHelp() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        QStringList names, texts;
        for (QAction* action : window->menuWidget()->actions()) {
            names << action->objectName();
            texts << action->text();
        }
        QCOMPARE(names, (QStringList{"FileMenu", "EditMenu", "ImportMenu", "HelpMenu"}));
        // Only File and Edit carry an ampersand mnemonic.
        QCOMPARE(texts, (QStringList{"&File", "&Edit", "Import", "Help"}));

        QMenu* import = window->ImportMenu()->menu();
        QVERIFY(import);
        QStringList items;
        for (QAction* action : import->actions()) {
            items << action->objectName() + u'|' + action->text();
            QVERIFY(action->shortcut().isEmpty());
            QVERIFY(!action->isSeparator());
            // With NoRole, Qt on macOS keeps these items in the Import menu instead of moving them
            // into the application menu.
            QCOMPARE(action->menuRole(), QAction::NoRole);
        }
        QCOMPARE(items, (QStringList{"ImportImportfromTABDelimited|Import from TAB Delimited",
                                     "ImportImportfromCSV|Import from CSV"}));
        // The window's accessor and the menu bar registry return the same action, so a change made
        // through either is seen by both.
        QCOMPARE(window->ImportImportfromCSV(), MenuBar1::instance().item("ImportImportfromCSV"));
        QCOMPARE(window->HelpAbout()->text(), QStringLiteral("About"));
        QCOMPARE(window->FileQuit()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
        QCOMPARE(window->EditSelectAll()->parent(), window->EditMenu()->menu());
    }

    void fiveHandlersRegisteredByName() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        for (const char* name : {"FileEditSettings", "HelpAbout", "FileCheckforUpdates",
                                 "ImportImportfromCSV", "ImportImportfromTABDelimited"})
            QVERIFY2(MenuBar1::instance().hasHandler(window, QString::fromLatin1(name)), name);
        // The main window registers no handler for FileQuit, which sets it apart from the five
        // items above.
        QVERIFY(!MenuBar1::instance().hasHandler(window, QStringLiteral("FileQuit")));
        QVERIFY(window->ImportImportfromCSV()->isEnabled());

        // Chosen while the main window is in front, the item runs its import.
        DialogRecorder::queueFileAnswer(std::nullopt);
        MenuBar1::instance().dispatch(QStringLiteral("ImportImportfromTABDelimited"), window);
        QCOMPARE(lastShown()->kind, ShownDialog::Kind::OpenFile);
        QCOMPARE(lastShown()->explanation, QStringLiteral("txt"));
        QCOMPARE(window->lbInfo()->text(), QString());
    }

    void settingsWindowImportItems() {
        writeSettings();
        wMain* window = openMainWindow();
        QVERIFY(window);
        window->FileEditSettings()->trigger();
        QCOMPARE(topLevelWindows<wGeneralSettings>().size(), 1);
        wGeneralSettings* settings = topLevelWindows<wGeneralSettings>().constFirst();
        QVERIFY(activate(settings));
        // The Settings window reaches the same shared menu items through the registry.
        QCOMPARE(ImportMenu(*settings), MenuBar1::instance().item("ImportMenu"));
        QCOMPARE(ImportImportfromCSV(*settings)->objectName(),
                 QStringLiteral("ImportImportfromCSV"));
        QCOMPARE(ImportImportfromTABDelimited(*settings)->text(),
                 QStringLiteral("Import from TAB Delimited"));
        // The Settings window has no handler for them.
        QVERIFY(!ImportImportfromCSV(*settings)->isEnabled());
        settings->close();
        QVERIFY(activate(window));
        QVERIFY(window->ImportImportfromCSV()->isEnabled());
    }

    void fileTypesRegisteredAtStart() {
        const auto& types = framework::registeredFileTypes();
        QStringList seen;
        for (const framework::FileType& type : types)
            seen << type.Name + u'|' + type.Extensions + u'|' + type.MacType + u'|' +
                        type.MacCreator;
        // The types are listed in registration order, each with the Mac type "text" and an empty
        // creator.
        QCOMPARE(seen, (QStringList{"Txt|txt|text|", "CSV|csv|text|", "Tab|tab|text|"}));
        QVERIFY(FileTypes1::ptxt && FileTypes1::pcsv && FileTypes1::ptab);
        QCOMPARE(FileTypes1::pcsv->Name, QStringLiteral("CSV"));
    }
};

QUINDLE_TEST_MAIN(TestQuindleWindow)
#include "tst_quindlewindow.moc"
