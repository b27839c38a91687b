/*
 * Tests the start-up sequence that a main window runs in its Open event, the choice of network
 * interface zero, and the program-wide handling of unhandled errors and warning boxes. The profile
 * sets the program name, which the settings file names formed during start-up carry. ModalDriver
 * answers and records the modal boxes a test expects. DialogRecorder lists every box shown and can
 * hold queued answers. Cleanup deletes the open main window and checks that no queued answer was
 * left unused, so each test must consume exactly the answers it queued.
 */
#include "codebasestd.h"
#include "framework/controls.h"
#include "framework/dialogs.h"
#include "framework/errors.h"
#include "kestrineapplication.h"
#include "minimalmainwindow.h"
#include "modaldriver.h"
#include "programinfo.h"
#include "programprofile.h"
#include "settingsfiles.h"
#include "startup.h"
#include "testenvironment.h"
#include "testprofile.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

using mCodebaseStd::InterfaceCandidate;

namespace {

ProgramProfile testProfile()
{
    // The first string is the program name, as the file names checked in firstStartWithoutFiles
    // show.
    return sharedTestProfile(QStringLiteral("Quindle"), QStringLiteral("280211_1810"),
                             QStringLiteral("quindle_osx"));
}

// The smallest main window, whose Open event runs the start-up sequence.
class StartupWindow : public MinimalMainWindow {
public:
    StartupWindow() : MinimalMainWindow(QSize(300, 200)) {}
    bool openFinished = false;

protected:
    // openFinished is set only if Initialise returns. A throw during start-up leaves it false,
    // which noNetworkInterfaceStopsStartupWithOneMessage relies on.
    void Event_Open() override
    {
        mStartup::Initialise();
        openFinished = true;
    }
};

// info holds the address, mask and hardware address in that order. GetNetworkInformation joins
// them as "ip / mask / mac".
InterfaceCandidate candidate(bool up, bool running, bool loopback, const char* ip, const char* mask,
                             const char* mac)
{
    InterfaceCandidate c;
    c.up = up;
    c.running = running;
    c.loopback = loopback;
    c.info = {QString::fromLatin1(ip), QString::fromLatin1(mask), QString::fromLatin1(mac)};
    return c;
}

} // namespace

// Lets the QTest data columns below hold a vector of candidates.
Q_DECLARE_METATYPE(std::vector<InterfaceCandidate>)

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstStartWithoutFiles();
    void startLoadsBothFilesUnderTheProgramsNames();
    void noNetworkInterfaceStopsStartupWithOneMessage();
    void interfaceZero_data();
    void interfaceZero();
    void everyUnhandledErrorGivesTheSameMessageAndTheProgramRunsOn();
    void warningMessageBox();

private:
    TestEnvironment m_env;
};

void TestStartup::init() { m_env.reset(); }

void TestStartup::cleanup()
{
    // Deletes whichever main window is open, if any.
    delete MainWindowBase::open();
    QVERIFY(!framework::DialogRecorder::hasQueuedAnswers());
}

void TestStartup::firstStartWithoutFiles()
{
    auto* window = new StartupWindow;
    window->show();
    // Checked right after show(), so Open runs start-up synchronously. With no files the values
    // stay 0 or empty, and no box is shown.
    QVERIFY(window->openFinished);
    QCOMPARE(mCodebaseStd::proPlatform, QStringLiteral("M"));
    QCOMPARE(mCodebaseStd::proDefaultNetworkIDString, QString::fromLatin1(TestEnvironment::NetworkId));
    QCOMPARE(mProgramInfo::pScreenSettingsFileName, QStringLiteral("Quindle_Screen.r10"));
    QCOMPARE(mProgramInfo::pGeneralSettingsFileName, QStringLiteral("Quindle_Preferences.r10"));
    QCOMPARE(mScreenSettings::pWinHeight, 0);
    QCOMPARE(mScreenSettings::pWinLeft, 0);
    QVERIFY(mGeneralSettings::pFrom.isEmpty());
    QVERIFY(mGeneralSettings::pRelayPath.isEmpty());
    QVERIFY(mGeneralSettings::pUpdateAtStartup.isEmpty());
    QVERIFY(framework::DialogRecorder::shown().empty());
}

void TestStartup::startLoadsBothFilesUnderTheProgramsNames()
{
    m_env.writeSettingsFile(QStringLiteral("Quindle_Preferences.r10"),
                            {QStringLiteral("<pFrom>Ann</pFrom>"),
                             QStringLiteral("<pRelayPath>file:///relay</pRelayPath>"),
                             QStringLiteral("<pUpdateAtStartup>FALSE</pUpdateAtStartup>")});
    m_env.writeSettingsFile(QStringLiteral("Quindle_Screen.r10"),
                            {QStringLiteral("<pWinHeight>480</pWinHeight>"),
                             QStringLiteral("<pWinWidth>500</pWinWidth>"),
                             QStringLiteral("<pWinLeft>30</pWinLeft>"),
                             QStringLiteral("<pWinTop>70</pWinTop>"),
                             QStringLiteral("<pWinTrans>3</pWinTrans>")});
    auto* window = new StartupWindow;
    window->show();
    QCOMPARE(mGeneralSettings::pFrom, QStringLiteral("Ann"));
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("file:///relay/"));
    QCOMPARE(mScreenSettings::pWinHeight, 480);
    QCOMPARE(mScreenSettings::pWinTrans, 3);
}

void TestStartup::noNetworkInterfaceStopsStartupWithOneMessage()
{
    m_env.writeSettingsFile(QStringLiteral("Quindle_Preferences.r10"),
                            {QStringLiteral("<pFrom>Ann</pFrom>")});
    // An empty interface list makes GetNetworkInformation throw, as the "none" row of
    // interfaceZero shows.
    mCodebaseStd::setInterfaceSourceForTests([] { return std::vector<InterfaceCandidate>{}; });
    ModalDriver driver;
    driver.thenPress();
    auto* window = new StartupWindow;
    // show() is deferred to the event loop, so the start-up exception reaches the unhandled-error
    // handler, whose box the driver presses.
    QTimer::singleShot(0, window, [window] { window->show(); });
    QVERIFY(driver.waitUntilDone());
    QTest::qWait(100);
    QCOMPARE(driver.seen(), QStringList{QStringLiteral("ERROR:  An Unhandled Exception Occurred ...|")});
    QVERIFY(!window->openFinished);
    QVERIFY(window->isVisible()); // the program runs on with its window open
    QCOMPARE(mCodebaseStd::proPlatform, QStringLiteral("M")); // step 1 ran
    QVERIFY(mCodebaseStd::proDefaultNetworkIDString.isEmpty());
    QVERIFY(mProgramInfo::pGeneralSettingsFileName.isEmpty()); // steps 3 to 5 did not
    // The preferences file exists, but start-up stopped before loading it.
    QVERIFY(mGeneralSettings::pFrom.isEmpty());
    // The event loop goes on.
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    QTRY_VERIFY(later);
    // Exactly one box, so the error was reported once.
    QCOMPARE(framework::DialogRecorder::shown().size(), size_t(1));
}

void TestStartup::interfaceZero_data()
{
    // The rows give the choice rule. The first interface that is up, running, not loopback and has
    // an address wins. Failing that, the first non-loopback is taken, even when it is down with
    // empty texts. With only loopbacks, the first loopback is taken, even when it is down. An
    // empty list finds none. Empty parts still keep their separators, giving " /  / mac".
    QTest::addColumn<std::vector<InterfaceCandidate>>("interfaces");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("identity");
    QTest::newRow("none") << std::vector<InterfaceCandidate>{} << false << QString();
    QTest::newRow("loopback only")
        << std::vector<InterfaceCandidate>{candidate(true, true, true, "127.0.0.1", "255.0.0.0",
                                                     "00:00:00:00:00:00")}
        << true << QStringLiteral("127.0.0.1 / 255.0.0.0 / 00:00:00:00:00:00");
    // As in a fresh network namespace: lo is down and has no address yet.
    QTest::newRow("loopback only, down and without address")
        << std::vector<InterfaceCandidate>{candidate(false, false, true, "", "",
                                                     "00:00:00:00:00:00")}
        << true << QStringLiteral(" /  / 00:00:00:00:00:00");
    QTest::newRow("only loopbacks: the first")
        << std::vector<InterfaceCandidate>{candidate(false, false, true, "127.0.0.2", "255.0.0.0",
                                                     "00:00:00:00:00:01"),
                                           candidate(true, true, true, "127.0.0.1", "255.0.0.0",
                                                     "00:00:00:00:00:00")}
        << true << QStringLiteral("127.0.0.2 / 255.0.0.0 / 00:00:00:00:00:01");
    QTest::newRow("first usable wins over earlier down ones")
        << std::vector<InterfaceCandidate>{
               candidate(true, true, true, "127.0.0.1", "255.0.0.0", ""),
               candidate(false, false, false, "", "", "AA:AA:AA:AA:AA:AA"),
               candidate(true, true, false, "10.0.0.2", "255.255.255.0", "02:42:AC:11:00:02"),
               candidate(true, true, false, "10.0.0.3", "255.255.255.0", "02:42:AC:11:00:03")}
        << true << QStringLiteral("10.0.0.2 / 255.255.255.0 / 02:42:AC:11:00:02");
    QTest::newRow("up but without IPv4 is passed over")
        << std::vector<InterfaceCandidate>{
               candidate(true, true, false, "", "", "AA:AA:AA:AA:AA:AA"),
               candidate(true, true, false, "192.0.2.1", "255.255.255.0", "BB:BB:BB:BB:BB:BB")}
        << true << QStringLiteral("192.0.2.1 / 255.255.255.0 / BB:BB:BB:BB:BB:BB");
    QTest::newRow("no usable: first non-loopback, empty texts kept")
        << std::vector<InterfaceCandidate>{
               candidate(true, true, true, "127.0.0.1", "255.0.0.0", ""),
               candidate(false, false, false, "", "", "CC:CC:CC:CC:CC:CC")}
        << true << QStringLiteral(" /  / CC:CC:CC:CC:CC:CC");
}

void TestStartup::interfaceZero()
{
    QFETCH(std::vector<InterfaceCandidate>, interfaces);
    QFETCH(bool, found);
    QFETCH(QString, identity);
    // The source is captured by value, so the lambda keeps its own copy of this row's list.
    mCodebaseStd::setInterfaceSourceForTests([interfaces] { return interfaces; });
    if (!found) {
        // With nothing found, chooseInterface0 gives no result and GetNetworkInformation throws
        // NilObjectException.
        QVERIFY(!mCodebaseStd::chooseInterface0(interfaces));
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, mCodebaseStd::GetNetworkInformation());
    } else {
        mCodebaseStd::GetNetworkInformation();
        QCOMPARE(mCodebaseStd::proDefaultNetworkIDString, identity);
    }
    m_env.installFixedNetwork();
}

void TestStartup::everyUnhandledErrorGivesTheSameMessageAndTheProgramRunsOn()
{
    // One queued answer for each of the two error boxes expected, so cleanup finds none left over.
    framework::DialogRecorder::queueAnswer(framework::MessageDialog::Result::Action);
    framework::DialogRecorder::queueAnswer(framework::MessageDialog::Result::Action);
    QTimer::singleShot(0, [] { throw std::runtime_error("any error"); });
    QTimer::singleShot(0, [] { framework::throwNilObject("a missing object"); });
    // Both a standard exception and the framework's nil-object error, thrown from timer callbacks,
    // give the same box. The test then carries on, so the program survives both.
    QTRY_COMPARE(framework::DialogRecorder::shown().size(), size_t(2));
    for (const auto& shown : framework::DialogRecorder::shown()) {
        QCOMPARE(shown.kind, framework::ShownDialog::Kind::MsgBox);
        QCOMPARE(shown.message, QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
    }
}

void TestStartup::warningMessageBox()
{
    ModalDriver driver;
    // Two presses for the two warning boxes.
    driver.thenPress();
    driver.thenPress();
    QTimer::singleShot(0, [] {
        mCodebaseStd::DisplayWarningMessage(QStringLiteral("Window Transition Failed ..."));
        // An empty message still shows a box.
        mCodebaseStd::DisplayWarningMessage(QString());
    });
    QVERIFY(driver.waitUntilDone());
    QCOMPARE(driver.seen(), (QStringList{QStringLiteral("WARNING:|Window Transition Failed ..."),
                                         QStringLiteral("WARNING:|")}));
    const auto& shown = framework::DialogRecorder::shown();
    QCOMPARE(shown.size(), size_t(2));
    QCOMPARE(shown[0].icon, 1);
    QVERIFY(shown[0].title.isEmpty());
}

KESTRINE_TEST_MAIN(TestStartup, KestrineApplication, testProfile())
#include "tst_startup.moc"
