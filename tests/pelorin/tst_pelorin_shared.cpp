// The behaviours that both main windows share, on Pelorin's real window: the character count,
// the update check, window transitions, the File and Help menu actions, and closing.
#include "pelorinfixture.h"

#include "aboutwindow.h"
#include "framework/controls.h"
#include "framework/transition.h"
#include "menubar1.h"
#include "pelorin.h"
#include "settingswindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using namespace framework;

// Registers std::optional<int> with Qt's meta-type system so that the transition table can hold it
// in addColumn, operator<< and QFETCH, where an empty optional stands for an effect or direction
// with no match.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Closes every visible top-level widget except the main window, such as the Settings and About
// windows a test opened. It then runs any deferred deletions, so windows that delete themselves on
// close are gone before the next test counts windows.
void closeOtherWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (!qobject_cast<wMain*>(widget) && widget->isVisible())
            widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts the settings folder under a regular file in scratch: no file can be made there.
bool blockSettingsFolder(const QTemporaryDir& scratch) {
    QFile blocker(scratch.filePath(QStringLiteral("file")));
    if (!blocker.open(QIODevice::WriteOnly))
        return false;
    blocker.close();
    // The folder path runs through "file", which is a regular file, so creating the folder or
    // anything inside it fails. A false return means the blocker file itself could not be created,
    // and the caller's QVERIFY stops the test before anything depends on the blocked folder.
    setSettingsFolderForTests(blocker.fileName() + QStringLiteral("/Kestrine"));
    return true;
}

// These are the exact colours the count label's WindowText palette role must take: red once the
// total passes 160, black otherwise.
const QColor Red(0xFF, 0x00, 0x00);
const QColor Black(0x00, 0x00, 0x00);

// Grabs the label as it is painted and looks for any strongly red pixel (red above 200, green and
// blue below 60). This checks what the user sees rather than only the palette. The tolerance lets
// anti-aliased glyph edges count, so no pixel has to equal Red exactly.
bool showsRedText(QLabel* label)
{
    const QImage picture = label->grab().toImage();
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    return false;
}

} // namespace

class TestPelorinShared : public QObject {
    Q_OBJECT

private:
    // One fixture serves every test function, and the window's state carries over from one test to
    // the next. The close tests at the end depend on running last.
    PelorinFixture f;

    QLabel* count() const { return f.window->lblNumChars(); }
    QColor countColour() const { return count()->palette().color(QPalette::WindowText); }

private Q_SLOTS:
    // The settings files are written before the window opens so that opening reads them. A
    // pWinTrans of 77 can only come from the screen file, so the check on it shows the file was
    // read. The later save test expects the file to keep 299, 552 and 77.
    void initTestCase()
    {
        f.environment.reset();
        f.writeGeneralSettings(QStringLiteral("Sales Desk"), f.relayUrl(), QStringLiteral("FALSE"));
        f.writeScreenSettings(299, 552, 130, 140, 77);
        QVERIFY(f.open());
        QCOMPARE(mScreenSettings::pWinTrans, 77);
    }

    // Each test begins with the main window active. Menu actions and the Settings and About
    // windows move focus away from it.
    void init() { QVERIFY(f.activate()); }

    void cleanup()
    {
        closeOtherWindows();
        DialogRecorder::clear();
        // Clearing the recorded update checks lets each test count its own checks from zero.
        f.updates.checks.clear();
    }

    // The label reads "Chars: message + (From) signature = total", where the signature part is 9
    // plus the signature's length. An empty signature gives 9, "Desk" gives 13 and "x" gives 10.
    // The text turns red only above 160: a total of 160 stays black and 161 is red. The emoji row
    // holds 151 characters, which are 302 UTF-16 units, and expects 151.
    void characterCount_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::newRow("empty message and signature")
            << QString() << QString() << "Chars: 0 + (From) 9 = 9" << false;
        QTest::newRow("151 and an empty signature make 160: black")
            << QString(151, u'a') << QString() << "Chars: 151 + (From) 9 = 160" << false;
        QTest::newRow("161 is red") << QString(152, u'a') << QString()
                                    << "Chars: 152 + (From) 9 = 161" << true;
        QTest::newRow("with a signature, 160")
            << QString(147, u'a') << QStringLiteral("Desk") << "Chars: 147 + (From) 13 = 160" << false;
        QTest::newRow("with a signature, 161")
            << QString(148, u'a') << QStringLiteral("Desk") << "Chars: 148 + (From) 13 = 161" << true;
        QTest::newRow("characters, not UTF-16 units")
            << QString::fromUtf16(u"\U0001F600").repeated(151) << QString()
            << "Chars: 151 + (From) 9 = 160" << false;
        QTest::newRow("line breaks count") << QStringLiteral("a\nb") << QStringLiteral("x")
                                           << "Chars: 3 + (From) 10 = 13" << false;
        QTest::newRow("a long signature alone")
            << QString() << QString(200, u's') << "Chars: 0 + (From) 209 = 209" << true;
        QTest::newRow("far over the budget")
            << QString(1000, u'a') << QStringLiteral("Desk") << "Chars: 1000 + (From) 13 = 1013" << true;
    }

    // The signature is set first, so the text change on the message already counts the new
    // signature. Calling UpdateNumChars directly afterwards must give the same text, so a repeated
    // update changes nothing.
    void characterCount()
    {
        QFETCH(QString, message);
        QFETCH(QString, from);
        QFETCH(QString, text);
        QFETCH(bool, red);
        f.window->lblFrom()->setText(from);
        f.window->edtMessage()->setText(message); // TextChange updates the count
        QCOMPARE(count()->text(), text);
        QCOMPARE(countColour(), red ? Red : Black);
        QCOMPARE(showsRedText(count()), red);
        f.window->UpdateNumChars();
        QCOMPARE(count()->text(), text);
    }

    // Real key presses go through the editor's own change path rather than setText. 150 characters
    // plus 'b' makes 151 + 9 = 160, which is black. 'c' makes 161, which is red, and Backspace
    // brings it back to black.
    void theCountFollowsTyping()
    {
        f.window->lblFrom()->setText(QString());
        f.window->edtMessage()->setText(QString(150, u'a'));
        f.window->edtMessage()->setFocus();
        f.window->edtMessage()->moveCursor(QTextCursor::End);
        QTest::keyClick(f.window->edtMessage(), 'b');
        QCOMPARE(count()->text(), QStringLiteral("Chars: 151 + (From) 9 = 160"));
        QCOMPARE(countColour(), Black);
        QTest::keyClick(f.window->edtMessage(), 'c');
        QCOMPARE(count()->text(), QStringLiteral("Chars: 152 + (From) 9 = 161"));
        QCOMPARE(countColour(), Red);
        QTest::keyClick(f.window->edtMessage(), Qt::Key_Backspace);
        QCOMPARE(count()->text(), QStringLiteral("Chars: 151 + (From) 9 = 160"));
        QCOMPARE(countColour(), Black);
        // Leaves the message empty so that later tests start from a count of 0.
        f.window->edtMessage()->clear();
    }

    void menuActions()
    {
        // Check for Updates: the update check with messages, for this program's key.
        f.window->FileCheckforUpdates()->trigger();
        // A check from the menu is interactive. The check at start-up is recorded as
        // non-interactive.
        QCOMPARE(f.updates.checks.size(), 1);
        QCOMPARE(f.updates.checks.front().window, f.window);
        QCOMPARE(f.updates.checks.front().productKey, QStringLiteral("pelorin_osx"));
        QCOMPARE(f.updates.checks.front().interactive, true);

        // Preferences: a new Settings window each time.
        QVERIFY(f.activate());
        f.window->FileEditSettings()->trigger();
        QVERIFY(f.activate());
        f.window->FileEditSettings()->trigger();
        // Two triggers give two visible Settings windows, so Preferences never reuses an open one.
        QCOMPARE(topLevelWindows<wGeneralSettings>(Visibility::VisibleOnly).size(), 2);

        // About: the one About window.
        QVERIFY(f.activate());
        // The direct handler call creates the About window first. Triggering the menu item
        // afterwards must show that same instance and no second one.
        QVERIFY(f.window->HelpAbout_Action());
        wAbout* about = wAbout::instance();
        QVERIFY(f.activate());
        f.window->HelpAbout()->trigger();
        QCOMPARE(topLevelWindows<wAbout>(Visibility::VisibleOnly), QList<wAbout*>{about});
    }

    void theHandlersReturnTrue()
    {
        QVERIFY(f.window->FileCheckforUpdates_Action());
        QVERIFY(f.window->FileEditSettings_Action());
        QVERIFY(f.window->HelpAbout_Action());
        // The single check comes from the direct handler call, because cleanup cleared the list
        // before this test.
        QCOMPARE(f.updates.checks.size(), 1);
    }

    // Each effect name maps to a type (WarpFade 5, Flip 9, Cube 7) and each direction to an option
    // (Up 8, Left 1, Down 0, Right 2). A name with no match leaves its optional empty. Matching is
    // exact, so "cube" and "up" match nothing.
    void transitionRequests_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<std::optional<int>>("type");
        QTest::addColumn<std::optional<int>>("option");
        using O = std::optional<int>;
        QTest::newRow("WarpFade Up") << "WarpFade" << "Up" << O(5) << O(8);
        QTest::newRow("Flip Left") << "Flip" << "Left" << O(9) << O(1);
        QTest::newRow("Cube Up") << "Cube" << "Up" << O(7) << O(8);
        QTest::newRow("Cube Down") << "Cube" << "Down" << O(7) << O(0);
        QTest::newRow("Flip Right") << "Flip" << "Right" << O(9) << O(2);
        QTest::newRow("unknown effect, known direction") << "Spin" << "Up" << O() << O(8);
        QTest::newRow("known effect, unknown direction") << "Cube" << "Sideways" << O(7) << O();
        QTest::newRow("texts compare exactly") << "cube" << "up" << O() << O();
        QTest::newRow("nothing") << "" << "" << O() << O();
    }

    // A connection, a window lookup and a new transition are made for every request. Invoke, Wait
    // and Release follow only when the effect is known. With showError 0, no message box appears
    // even when the effect is unknown, and no overlay widget is left on the window.
    void transitionRequests()
    {
        QFETCH(QString, effect);
        QFETCH(QString, direction);
        QFETCH(std::optional<int>, type);
        QFETCH(std::optional<int>, option);
        TransitionConnection::clearCallsForTests();
        f.window->fxWindowTransition(effect, direction, 1, 0);
        const auto& request = TransitionConnection::lastRequest();
        QVERIFY(request);
        QCOMPARE(request->TransitionType, type);
        QCOMPARE(request->TransitionOption, option);
        QCOMPARE(request->HasBackGround, false);
        QCOMPARE(request->HasBackColor, false);
        QStringList calls{"TransitionConnection", "WindowFor", "NewTransition"};
        if (type)
            calls << QStringLiteral("Invoke 1") << QStringLiteral("Wait 1")
                  << QStringLiteral("Release");
        QCOMPARE(TransitionConnection::callsForTests(), calls);
        QVERIFY(!f.window->findChild<QWidget*>(QStringLiteral("transitionOverlay")));
        QVERIFY(f.shownBoxes().empty());
    }

    // mid(3) skips the three set-up calls. The duration of 3 must reach both Invoke and Wait.
    void theDurationReachesBothCalls()
    {
        TransitionConnection::clearCallsForTests();
        f.window->fxWindowTransition(QStringLiteral("Flip"), QStringLiteral("Up"), 3, 0);
        QCOMPARE(TransitionConnection::callsForTests().mid(3),
                 (QStringList{"Invoke 3", "Wait 3", "Release"}));
    }

    // Only a showError of exactly 1 reports a failure. 0, 2 and -1 stay silent.
    void aFailedTransitionIsReportedOnlyWithShowErrorOne_data()
    {
        QTest::addColumn<int>("showError");
        QTest::addColumn<bool>("reported");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("-1") << -1 << false;
    }

    void aFailedTransitionIsReportedOnlyWithShowErrorOne()
    {
        QFETCH(int, showError);
        QFETCH(bool, reported);
        // A queued answer lets the recorded dialog return at once instead of waiting for a click.
        // When no box is shown, the unused answer is discarded by cleanup.
        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        // "Spin" matches no effect, so the transition fails.
        f.window->fxWindowTransition(QStringLiteral("Spin"), QStringLiteral("Up"), 1, showError);
        if (!reported) {
            QVERIFY(f.shownBoxes().empty());
            return;
        }
        QCOMPARE(f.shownBoxes().size(), size_t(1));
        const ShownDialog& box = f.shownBoxes().front();
        QCOMPARE(box.kind, ShownDialog::Kind::MessageDialog);
        QCOMPARE(box.icon, 1);
        QCOMPARE(box.message, QStringLiteral("WARNING:"));
        QCOMPARE(box.explanation, QStringLiteral("Window Transition Failed ..."));
        // A transition that runs reports nothing, whatever the flag.
        DialogRecorder::clear();
        f.window->fxWindowTransition(QStringLiteral("Cube"), QStringLiteral("Up"), 1, 1);
        QVERIFY(f.shownBoxes().empty());
    }

    // Last: the window closes. A failed position save first leaves it open.
    void aFailedSaveAtCloseLeavesTheWindowOpen()
    {
        // Closing with the folder blocked makes the position save fail: close returns false and
        // the window stays up. The folder is restored right after the close, before any check can
        // fail and return early, so later tests save normally. Release is still called, so the
        // transition is let go even though the close failed.
        QTemporaryDir blocked;
        QVERIFY(blockSettingsFolder(blocked));
        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        TransitionConnection::clearCallsForTests();
        QVERIFY(!f.window->close());
        setSettingsFolderForTests(f.environment.settingsFolder());
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.environment.quitCount(), 0);
        QCOMPARE(f.shownBoxes().size(), size_t(1));
        QCOMPARE(f.shownBoxes().front().message,
                 QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
        QVERIFY(TransitionConnection::callsForTests().contains(QStringLiteral("Release")));
    }

    // The close box leaves the window open after a failed save; Quit ends the program all the
    // same, after the close handler has run (and failed) once more.
    void quitEndsTheProgramAfterAFailedClose() {
        // The first close fails and leaves the window open. Quit then runs the close handler
        // again, which fails a second time and shows a second error box. The program still quits,
        // with code 0.
        QTemporaryDir blocked;
        QVERIFY(blockSettingsFolder(blocked));
        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        QVERIFY(!f.window->close());
        QVERIFY(f.window->isVisible());
        QCOMPARE(f.environment.quitCount(), 0);

        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        MenuBar1::instance().item(QStringLiteral("FileQuit"))->trigger();
        // The folder is restored before the checks, so a failing check cannot leave it blocked for
        // the last test.
        setSettingsFolderForTests(f.environment.settingsFolder());
        QCOMPARE(f.environment.quitCount(), 1);
        QCOMPARE(f.environment.lastQuitCode(), 0);
        QCOMPARE(f.shownBoxes().size(), size_t(2));
        for (const ShownDialog& shown : f.shownBoxes())
            QCOMPARE(shown.message, QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
    }

    // The screen file is removed first, so its existence later shows that a save happened. The
    // window system moves windows asynchronously, which is why the new position is awaited with
    // QTRY_COMPARE.
    void closeFlipsSavesAndQuits()
    {
        const QString screenFile = f.environment.settingsFile(QStringLiteral("Pelorin_Screen.r10"));
        QFile::remove(screenFile);
        f.window->SetLeft(210);
        f.window->SetTop(220);
        QTRY_COMPARE(f.window->Left(), 210);

        // What has happened by the time the transition plays, and by the time of the quit.
        bool overlayShown = false, savedDuringTransition = true;
        const int quitsBefore = f.environment.quitCount();
        int quitsDuringTransition = -1;
        // A zero timer fires in the event loop that runs while the transition plays. At that
        // moment the overlay must be showing, the file not yet saved and no quit made yet. The
        // quit handler then checks that the file exists by the time of the quit. Together these
        // fix the order: flip, then save, then quit.
        QTimer::singleShot(0, f.window, [&] {
            overlayShown = f.window->findChild<QWidget*>(QStringLiteral("transitionOverlay"));
            savedDuringTransition = QFile::exists(screenFile);
            quitsDuringTransition = f.environment.quitCount();
        });
        bool savedAtQuit = false;
        setQuitHandlerForTests([&](int code) {
            QCOMPARE(code, 0);
            savedAtQuit = QFile::exists(screenFile);
        });
        TransitionConnection::clearCallsForTests();
        // Long enough that the check above surely runs while the transition plays.
        TransitionConnection::setTimeScaleForTests(0.2);
        QVERIFY(f.window->close());
        // Scale 0.01 is restored for anything that runs afterwards.
        TransitionConnection::setTimeScaleForTests(0.01);
        QVERIFY(!f.window->isVisible());
        QVERIFY(overlayShown);
        QVERIFY(!savedDuringTransition);
        QCOMPARE(quitsDuringTransition, quitsBefore);
        QVERIFY(savedAtQuit);
        // Type 9 with option 1 is Flip Left in the transition table.
        QCOMPARE(TransitionConnection::lastRequest()->TransitionType, std::optional<int>(9));
        QCOMPARE(TransitionConnection::lastRequest()->TransitionOption, std::optional<int>(1));
        QCOMPARE(TransitionConnection::callsForTests(),
                 (QStringList{"TransitionConnection", "WindowFor", "NewTransition", "Invoke 1",
                              "Wait 1", "Release"}));
        // Height, width and pWinTrans 77 are the values from initTestCase. Left and top are the
        // new 210 and 220.
        QCOMPARE(readText(screenFile),
                 QStringLiteral("<pWinHeight>299</pWinHeight>\n<pWinWidth>552</pWinWidth>\n"
                                "<pWinLeft>210</pWinLeft>\n<pWinTop>220</pWinTop>\n"
                                "<pWinTrans>77</pWinTrans>\n"));
    }
};

KESTRINE_TEST_MAIN(TestPelorinShared, Pelorin, pelorinProfile())
#include "tst_pelorin_shared.moc"
