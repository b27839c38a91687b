/*
 * Tests the two settings modules. mGeneralSettings keeps a three-line preferences file of
 * key-tagged values. mScreenSettings keeps the window position either as five stored values or as
 * four values applied straight to the main window. Before each test the environment is reset, the
 * shared profile installed and the file names formed with SetConstants. The current main window is
 * then pointed at a FakeWindow, which records each setter call in order. Failed saves are forced
 * in two ways: with a process file size limit, or with a settings folder that can't be created.
 * Each failed save must throw.
 */
#include "framework/errors.h"
#include "framework/files.h"
#include "kestrineapplication.h"
#include "mainwindowaccess.h"
#include "modaldriver.h"
#include "programinfo.h"
#include "programprofile.h"
#include "settingsfiles.h"
#include "testenvironment.h"
#include "testprofile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

namespace {

// A main window as the settings modules see it; records what is applied, in order.
class FakeWindow : public MainWindowAccess {
public:
    // Getters return the fields directly, so a test sets h, w, l and t to choose what a save will
    // write.
    int Height() const override { return h; }
    int Width() const override { return w; }
    int Left() const override { return l; }
    int Top() const override { return t; }
    // arg(h = v) stores the value and logs it in one step. SetHeight(10) then SetWidth(20) leaves
    // applied as {"H10", "W20"}.
    void SetHeight(int v) override { applied << QStringLiteral("H%1").arg(h = v); }
    void SetWidth(int v) override { applied << QStringLiteral("W%1").arg(w = v); }
    void SetLeft(int v) override { applied << QStringLiteral("L%1").arg(l = v); }
    void SetTop(int v) override { applied << QStringLiteral("T%1").arg(t = v); }
    int h = 0, w = 0, l = 0, t = 0;
    QStringList applied;
};

// Limits how large a file this process may write, so that a save fails part-way even as root.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing the
    // process. Only the soft limit is lowered, so the destructor can raise it back again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limits when the scope ends, so later writes have no size limit again.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

} // namespace

class TestSettingsFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void parsePrefsText_data();
    void parsePrefsText();
    void parsePrefsNumber_data();
    void parsePrefsNumber();
    void loadGeneralSettings_data();
    void loadGeneralSettings();
    void missingGeneralSettingsFileLeavesValuesEmpty();
    void savedFileHoldsExactlyThreeLines();
    void awkwardValuesRoundTrip_data();
    void awkwardValuesRoundTrip();
    void failedSaveKeepsOldFileAndStoresValues();
    void saveThatCannotCreateItsFileShowsLastResortMessage();
    void fiveValueWindowPosition();
    void fourValueWindowPositionIsAppliedWithoutBounds();
    void emptyFileNamesWriteNothing();

private:
    TestEnvironment m_env;
    FakeWindow m_window;
};

void TestSettingsFiles::init()
{
    // Order matters: the profile must be set before SetConstants derives the file names from it.
    m_env.reset();
    setProgramProfile(sharedTestProfile());
    mProgramInfo::SetConstants();
    // A fresh FakeWindow empties applied and zeroes the fields. The member's address stays the
    // same, so the pointer handed over below stays valid.
    m_window = FakeWindow();
    setCurrentMainWindow(&m_window);
}

// Clears the pointer to the member window, so nothing keeps it after the test.
void TestSettingsFiles::cleanup() { setCurrentMainWindow(nullptr); }

void TestSettingsFiles::parsePrefsText_data()
{
    // The rows show that ParsePrefs returns the text between the first opening tag and the first
    // closing tag of the given key. It returns empty for an empty value, a missing closing tag,
    // reversed tags or a different key.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << QStringLiteral("<pFrom>Ann</pFrom>") << QStringLiteral("Ann");
    QTest::newRow("text around") << QStringLiteral("xx<pFrom>Ann</pFrom>yy") << QStringLiteral("Ann");
    QTest::newRow("empty value") << QStringLiteral("<pFrom></pFrom>") << QString();
    QTest::newRow("empty line") << QString() << QString();
    QTest::newRow("no closing tag") << QStringLiteral("<pFrom>Ann") << QString();
    QTest::newRow("closing before opening") << QStringLiteral("</pFrom><pFrom>Ann") << QString();
    // Without the opening tag the cut starts at (length of the key) + 2.
    QTest::newRow("no opening tag") << QStringLiteral("abcdefghij</pFrom>") << QStringLiteral("ghij");
    QTest::newRow("another key") << QStringLiteral("<pRelayPath>/x/</pRelayPath>") << QString();
    QTest::newRow("first pair counts") << QStringLiteral("<pFrom>a</pFrom><pFrom>b</pFrom>")
                                       << QStringLiteral("a");
}

void TestSettingsFiles::parsePrefsText()
{
    QFETCH(QString, line);
    QFETCH(QString, value);
    QCOMPARE(mGeneralSettings::ParsePrefs(line, QStringLiteral("pFrom")), value);
}

void TestSettingsFiles::parsePrefsNumber_data()
{
    // The numeric form reads a leading number: 12.9 gives 12 and 40px gives 40. A minus sign is
    // kept. An empty value or a damaged line gives 0.
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("value");
    QTest::newRow("positive") << QStringLiteral("<pWinLeft>552</pWinLeft>") << 552;
    QTest::newRow("negative") << QStringLiteral("<pWinLeft>-300</pWinLeft>") << -300;
    QTest::newRow("empty") << QStringLiteral("<pWinLeft></pWinLeft>") << 0;
    QTest::newRow("empty line") << QString() << 0;
    QTest::newRow("fraction truncated") << QStringLiteral("<pWinLeft>12.9</pWinLeft>") << 12;
    QTest::newRow("leading number") << QStringLiteral("<pWinLeft>40px</pWinLeft>") << 40;
    QTest::newRow("damaged") << QStringLiteral("<pWinLeft>abc") << 0;
}

void TestSettingsFiles::parsePrefsNumber()
{
    QFETCH(QString, line);
    QFETCH(int, value);
    QCOMPARE(mScreenSettings::ParsePrefs(line, QStringLiteral("pWinLeft")), value);
}

void TestSettingsFiles::loadGeneralSettings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("relay");
    QTest::addColumn<QString>("update");
    QTest::newRow("complete") << QStringList{QStringLiteral("<pFrom>Ann</pFrom>"),
                                             QStringLiteral("<pRelayPath>file:///r/</pRelayPath>"),
                                             QStringLiteral("<pUpdateAtStartup>TRUE</pUpdateAtStartup>")}
                              << QStringLiteral("Ann") << QStringLiteral("file:///r/")
                              << QStringLiteral("TRUE");
    QTest::newRow("empty file") << QStringList() << QString() << QStringLiteral("/") << QString();
    QTest::newRow("one line") << QStringList{QStringLiteral("<pFrom>Ann</pFrom>")}
                              << QStringLiteral("Ann") << QStringLiteral("/") << QString();
    QTest::newRow("backslash kept") << QStringList{QString(), QStringLiteral("<pRelayPath>C:\\r\\</pRelayPath>")}
                                    << QString() << QStringLiteral("C:\\r\\") << QString();
    QTest::newRow("slash appended") << QStringList{QString(), QStringLiteral("<pRelayPath>/home/r</pRelayPath>")}
                                    << QString() << QStringLiteral("/home/r/") << QString();
    QTest::newRow("old file with percent signs")
        << QStringList{QStringLiteral("<pFrom>50% off</pFrom>"),
                       QStringLiteral("<pRelayPath>file:///a%20b/</pRelayPath>"),
                       QStringLiteral("<pUpdateAtStartup>FALSE</pUpdateAtStartup>")}
        << QStringLiteral("50% off") << QStringLiteral("file:///a%20b/") << QStringLiteral("FALSE");
    QTest::newRow("lines out of place")
        << QStringList{QStringLiteral("<pRelayPath>/r/</pRelayPath>"), QStringLiteral("<pFrom>Ann</pFrom>")}
        << QString() << QStringLiteral("/") << QString();
    QTest::newRow("more than three lines")
        << QStringList{QStringLiteral("<pFrom>A</pFrom>"), QStringLiteral("<pRelayPath>/r/</pRelayPath>"),
                       QStringLiteral("<pUpdateAtStartup>X</pUpdateAtStartup>"),
                       QStringLiteral("<pFrom>B</pFrom>"), QStringLiteral("<pWinTrans>1</pWinTrans>")}
        << QStringLiteral("A") << QStringLiteral("/r/") << QStringLiteral("X");
}

void TestSettingsFiles::loadGeneralSettings()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, from);
    QFETCH(QString, relay);
    QFETCH(QString, update);
    // The file is written under the name SetConstants formed, so LoadPrefs finds it.
    m_env.writeSettingsFile(QStringLiteral("Pelorin_Preferences.r10"), lines);
    mGeneralSettings::LoadPrefs();
    QCOMPARE(mGeneralSettings::pFrom, from);
    QCOMPARE(mGeneralSettings::pRelayPath, relay);
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, update);
}

void TestSettingsFiles::missingGeneralSettingsFileLeavesValuesEmpty()
{
    mGeneralSettings::LoadPrefs();
    QVERIFY(mGeneralSettings::pFrom.isEmpty());
    // Without a file the relay path stays empty. A present but empty file gives "/" instead, as
    // the "empty file" load row shows.
    QVERIFY(mGeneralSettings::pRelayPath.isEmpty()); // no "/": the sign to open Settings
    QVERIFY(mGeneralSettings::pUpdateAtStartup.isEmpty());
}

void TestSettingsFiles::savedFileHoldsExactlyThreeLines()
{
    // Five junk lines are written first, to show that a save replaces the whole file and does not
    // append to it.
    m_env.writeSettingsFile(QStringLiteral("Pelorin_Preferences.r10"),
                            {QStringLiteral("junk"), QStringLiteral("junk"), QStringLiteral("junk"),
                             QStringLiteral("junk"), QStringLiteral("junk")});
    mGeneralSettings::SavePrefs(QStringLiteral("Ann"), QStringLiteral("/home/r"),
                                QStringLiteral("FALSE"));
    QCOMPARE(readText(m_env.settingsFile(QStringLiteral("Pelorin_Preferences.r10"))),
             QStringLiteral("<pFrom>Ann</pFrom>\n<pRelayPath>/home/r</pRelayPath>\n"
                            "<pUpdateAtStartup>FALSE</pUpdateAtStartup>\n"));
    // In force as the next load will give it; the file keeps it as given.
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("/home/r/"));
}

void TestSettingsFiles::awkwardValuesRoundTrip_data()
{
    // Values with line breaks, tags, percent sequences and non-ASCII text must come back unchanged
    // after a save and a load. The save must also keep each value on its own line.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("relay");
    QTest::newRow("line breaks") << QStringLiteral("Ann\nSales\r\nKestrine\r") << QStringLiteral("/r/");
    QTest::newRow("own closing tag") << QStringLiteral("a</pFrom>b") << QStringLiteral("/x</pRelayPath>/");
    QTest::newRow("100 characters") << QString(100, u'\u00e9') << QStringLiteral("/r/");
    // fromUcs4 adds a character outside the Basic Multilingual Plane, which takes two UTF-16
    // units.
    QTest::newRow("non-ASCII") << QStringLiteral("\u00c5sa \u4e2d\u6587 ") + QString::fromUcs4(U"\U0001F600")
                               << QStringLiteral("file:///home/\u00e5/");
    QTest::newRow("marker-like start") << QStringLiteral("%%0A") << QStringLiteral("%%/r/");
    QTest::newRow("percent escapes as text") << QStringLiteral("100%0A") << QStringLiteral("file:///a%20b/");
    QTest::newRow("tags of other keys") << QStringLiteral("<pRelayPath>x</pRelayPath>")
                                        << QStringLiteral("<pFrom>/</pFrom>/");
}

void TestSettingsFiles::awkwardValuesRoundTrip()
{
    QFETCH(QString, from);
    QFETCH(QString, relay);
    mGeneralSettings::SavePrefs(from, relay, QStringLiteral("TRUE"));
    const QString file = readText(m_env.settingsFile(QStringLiteral("Pelorin_Preferences.r10")));
    // Three newlines show that the line breaks inside values did not split any line of the file.
    QCOMPARE(file.count(u'\n'), 3); // still one line per value
    // The in-memory values are cleared, so the comparisons below prove they came from the file and
    // not from SavePrefs, which also sets them.
    mGeneralSettings::pFrom.clear();
    mGeneralSettings::pRelayPath.clear();
    mGeneralSettings::pUpdateAtStartup.clear();
    mGeneralSettings::LoadPrefs();
    QCOMPARE(mGeneralSettings::pFrom, from);
    QCOMPARE(mGeneralSettings::pRelayPath, relay);
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, QStringLiteral("TRUE"));
}

void TestSettingsFiles::failedSaveKeepsOldFileAndStoresValues()
{
    // The first save, with no limit in force, gives the file whose content must survive the failed
    // save.
    mGeneralSettings::SavePrefs(QStringLiteral("Old"), QStringLiteral("/old/"), QStringLiteral("FALSE"));
    const QString path = m_env.settingsFile(QStringLiteral("Pelorin_Preferences.r10"));
    const QString before = readText(path);
    {
        // The disk fills up part-way through the new file.
        FileSizeLimit limit(16);
        // A 200-character value cannot fit in 16 bytes, so the write fails part-way and SavePrefs
        // throws. The limit's scope ends before the file is read back.
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException,
                                 mGeneralSettings::SavePrefs(QString(200, u'x'),
                                                             QStringLiteral("/new/"),
                                                             QStringLiteral("TRUE")));
    }
    QCOMPARE(readText(path), before);
    // Exactly one file, hidden ones included, so the failed save left no partial or extra file
    // behind.
    QCOMPARE(QDir(m_env.settingsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // The new values are in force for the rest of the run.
    QCOMPARE(mGeneralSettings::pRelayPath, QStringLiteral("/new/"));
    QCOMPARE(mGeneralSettings::pUpdateAtStartup, QStringLiteral("TRUE"));
}

void TestSettingsFiles::saveThatCannotCreateItsFileShowsLastResortMessage()
{
    // A settings folder that can't exist: its parent is a regular file.
    const QString blocker = m_env.settingsFolder() + QStringLiteral("-blocker");
    // The QFile is temporary, so the empty blocker file is created and closed within this
    // statement.
    QFile(blocker).open(QIODevice::WriteOnly);
    framework::setSettingsFolderForTests(blocker + QStringLiteral("/Kestrine"));
    ModalDriver driver;
    // One press for the one error box expected. warningMessageBox queues two presses for its two
    // boxes.
    driver.thenPress();
    bool handlerFinished = false;
    // SavePrefs runs from a timer inside the event loop, so its exception reaches the
    // unhandled-error handler and its message box.
    QTimer::singleShot(0, [&handlerFinished] {
        mGeneralSettings::SavePrefs(QStringLiteral("A"), QStringLiteral("/r/"), QStringLiteral("TRUE"));
        handlerFinished = true;
    });
    QVERIFY(driver.waitUntilDone());
    QTest::qWait(50);
    // The real folder is restored before the checks, so a failed comparison does not leave later
    // tests with the blocked folder.
    framework::setSettingsFolderForTests(m_env.settingsFolder());
    QCOMPARE(driver.seen(), QStringList{QStringLiteral("ERROR:  An Unhandled Exception Occurred ...|")});
    QVERIFY(!handlerFinished); // the error ended the handler at that point
    // pFrom already holds "A", so the values were stored before the failed file write.
    QCOMPARE(mGeneralSettings::pFrom, QStringLiteral("A"));
    QFile::remove(blocker);
}

void TestSettingsFiles::fiveValueWindowPosition()
{
    // The five-value form fills only the static values. The save below writes the window's current
    // size and position, but it takes pWinTrans from the loaded value 7.
    mScreenSettings::LoadPrefs(); // no file: all stay 0
    QCOMPARE(mScreenSettings::pWinHeight, 0);
    QCOMPARE(mScreenSettings::pWinTrans, 0);

    m_env.writeSettingsFile(QStringLiteral("Pelorin_Screen.r10"),
                            {QStringLiteral("<pWinHeight>100</pWinHeight>"),
                             QStringLiteral("<pWinWidth>552</pWinWidth>"),
                             QStringLiteral("<pWinLeft>-300</pWinLeft>"),
                             QStringLiteral("<pWinTop>-5</pWinTop>"),
                             QStringLiteral("<pWinTrans>7</pWinTrans>")});
    mScreenSettings::LoadPrefs();
    QCOMPARE(mScreenSettings::pWinHeight, 100);
    QCOMPARE(mScreenSettings::pWinLeft, -300);
    QCOMPARE(mScreenSettings::pWinTop, -5);
    QCOMPARE(mScreenSettings::pWinTrans, 7);
    QVERIFY(m_window.applied.isEmpty()); // the five-value loader only fills the values

    m_window.h = 299;
    m_window.w = 552;
    m_window.l = -300;
    m_window.t = 60;
    mScreenSettings::SavePrefs();
    QCOMPARE(readText(m_env.settingsFile(QStringLiteral("Pelorin_Screen.r10"))),
             QStringLiteral("<pWinHeight>299</pWinHeight>\n<pWinWidth>552</pWinWidth>\n"
                            "<pWinLeft>-300</pWinLeft>\n<pWinTop>60</pWinTop>\n"
                            "<pWinTrans>7</pWinTrans>\n"));
}

void TestSettingsFiles::fourValueWindowPositionIsAppliedWithoutBounds()
{
    // A copy of the shared profile with a new program name and the four-value form. SetConstants
    // rebuilds the screen file name from that name.
    ProgramProfile quindle = sharedTestProfile();
    quindle.programName = QStringLiteral("Quindle");
    quindle.windowPosition = WindowPositionForm::FourValuesApplied;
    setProgramProfile(quindle);
    mProgramInfo::SetConstants();
    QCOMPARE(mProgramInfo::pScreenSettingsFileName, QStringLiteral("Quindle_Screen.r10"));

    mScreenSettings::LoadPrefs(); // no file: nothing applied
    QVERIFY(m_window.applied.isEmpty());

    m_env.writeSettingsFile(QStringLiteral("Quindle_Screen.r10"),
                            {QStringLiteral("<pWinHeight>10</pWinHeight>"),
                             QStringLiteral("<pWinWidth>20</pWinWidth>"),
                             QStringLiteral("<pWinLeft>-30</pWinLeft>"),
                             QStringLiteral("<pWinTop>-40</pWinTop>"),
                             QStringLiteral("<pWinTrans>9</pWinTrans>")});
    mScreenSettings::LoadPrefs();
    // The values are set on the window in the order H, W, L, T. Negative values pass unchanged,
    // with no clamping to the screen.
    QCOMPARE(m_window.applied, (QStringList{QStringLiteral("H10"), QStringLiteral("W20"),
                                            QStringLiteral("L-30"), QStringLiteral("T-40")}));
    QCOMPARE(mScreenSettings::pWinTrans, 0); // a fifth line is not read

    m_window.h = 500;
    m_window.w = 463;
    // Height and width come from the fields set here. Left and top are the -30 and -40 that the
    // load applied to the window.
    mScreenSettings::SavePrefs();
    QCOMPARE(readText(m_env.settingsFile(QStringLiteral("Quindle_Screen.r10"))),
             QStringLiteral("<pWinHeight>500</pWinHeight>\n<pWinWidth>463</pWinWidth>\n"
                            "<pWinLeft>-30</pWinLeft>\n<pWinTop>-40</pWinTop>\n"));
}

void TestSettingsFiles::emptyFileNamesWriteNothing()
{
    // A start-up that ended before the names were formed.
    mProgramInfo::pScreenSettingsFileName.clear();
    mProgramInfo::pGeneralSettingsFileName.clear();
    // With no file names, both saves throw, and the settings folder is either absent or empty
    // afterwards.
    QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, mScreenSettings::SavePrefs());
    QVERIFY_THROWS_EXCEPTION(framework::NilObjectException,
                             mGeneralSettings::SavePrefs(QString(), QStringLiteral("/r/"), QString()));
    QVERIFY(!QDir(m_env.settingsFolder()).exists() ||
            QDir(m_env.settingsFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

KESTRINE_TEST_MAIN(TestSettingsFiles, KestrineApplication, sharedTestProfile())
#include "tst_settingsfiles.moc"
