/*
 * Checks the About window of the program under test: where its designed controls sit, their fonts
 * and tab indexes, its fixed-size frame, the text it shows, and how the platform code changes the
 * version line, the Close button and the window height. Each test gets the window from
 * wAbout::instance(), which gives back the open window while one is shown and builds and fills a
 * new one after it was closed. init resets the environment and sets the tested profile and
 * platform variable before every test. cleanup closes every window and runs the deferred deletes,
 * so no About window or recorded dialog can reach the next test.
 */
#include "aboutwindow.h"
#include "codebasestd.h"
#include "framework/dialogs.h"
#include "programinfo.h"
#include "testedprogram.h"
#include "testenvironment.h"
#include "testwindows.h"
#include "windowshot.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Quindle's copy stands 5 pixels lower.
constexpr int Lower = TestingQuindle ? 5 : 0;
// The build text that ends the version line; each program has its own.
const QString Build =
    TestingQuindle ? QStringLiteral("280211_1810") : QStringLiteral("280211_1720");
const QString ProgramName = TestingQuindle ? QStringLiteral("Quindle") : QStringLiteral("Pelorin");

// The font that "SmallSystem" rows expect: the application font two points smaller, so a 13-point
// system font gives 11. The font is taken by value, so the caller's copy is left as it was.
QFont smallerBy2(QFont font)
{
    font.setPointSizeF(font.pointSizeF() - 2);
    return font;
}

} // namespace

// QTest runs the slots in the order they are declared here, with init before and cleanup after
// each one, and each data function feeding its test.
class TestAboutWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void designedControls_data();
    void designedControls();
    void windowFrame();
    void filledAtOpen();
    void makerLinesFitTheirLabels();
    void platformCode_data();
    void platformCode();
    void secondAboutWhileOpenLeavesOne();
    void closedWindowIsMadeAndFilledAgain_data();
    void closedWindowIsMadeAndFilledAgain();

    void screenshot();

private:
    // Reset at the start of every test in init.
    TestEnvironment m_env;
};

// The tests that follow platformCode still expect "Macintosh", so the platform code a row set must
// not outlive that row; it is set again here before every test.
void TestAboutWindow::init()
{
    m_env.reset();
    setProgramProfile(testedProfile());
    mCodebaseStd::SetPlatformVariable();
}

// Closing alone leaves windows released with deleteLater in place; sending the DeferredDelete
// events deletes them now, before the checks below.
void TestAboutWindow::cleanup()
{
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // No About window may survive a test, so the next call to wAbout::instance() builds a fresh
    // one.
    QVERIFY(topLevelWindows<wAbout>().isEmpty());
    // None of these tests expects a message box.
    QVERIFY(framework::DialogRecorder::shown().empty());
}

// One row per designed control. Tab indexes differ per program (sttProgramName is 0 in Pelorin and
// 5 in Quindle), and every top moves down by Lower, so sttVersion sits at y 70 in Pelorin and 75
// in Quindle.
void TestAboutWindow::designedControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("font"); // "System", "SmallSystem" or none
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("tabIndex");

    // Short aliases keep each row on one line.
    const bool q = TestingQuindle;
    const int d = Lower;
    QTest::newRow("sttProgramName")
        << "sttProgramName" << QRect(20, 14 + d, 229, 20) << "System" << true << (q ? 5 : 0);
    QTest::newRow("sttVersion")
        << "sttVersion" << QRect(20, 70 + d, 229, 20) << "SmallSystem" << false << (q ? 8 : 1);
    // Separator1 has no font: the test only checks that it is a QFrame.
    QTest::newRow("Separator1")
        << "Separator1" << QRect(0, 195 + d, 345, 4) << "" << false << (q ? 10 : 2);
    QTest::newRow("btnClose")
        << "btnClose" << QRect(127, 211 + d, 80, 20) << "System" << false << (q ? 12 : 3);
    QTest::newRow("sttCopyright")
        << "sttCopyright" << QRect(20, 99 + d, 295, 20) << "SmallSystem" << false << (q ? 9 : 4);
    QTest::newRow("sttCompany")
        << "sttCompany" << QRect(20, 128 + d, 218, 20) << "SmallSystem" << true << (q ? 10 : 5);
    QTest::newRow("sttSupport")
        << "sttSupport" << QRect(20, 157 + d, 270, 20) << "SmallSystem" << false << (q ? 9 : 6);
    QTest::newRow("sttProgramSubName") << "sttProgramSubName" << QRect(20, 39 + d, 270, 20)
                                       << "SmallSystem" << false << (q ? 16 : 7);
}

// Finds the control by object name and checks its geometry, that it is visible and enabled, and
// its TabIndex property. The separator row ends after its QFrame check; every other control's font
// must match the expected family and size, with bold as the row says and no italic or underline.
void TestAboutWindow::designedControls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, font);
    QFETCH(bool, bold);
    QFETCH(int, tabIndex);

    wAbout* window = wAbout::instance();
    // Only direct children of the window are searched, so a control moved inside another widget
    // fails its row.
    auto* control = window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    QVERIFY(control->isEnabled());
    // TabIndex is read as a dynamic property; when it is missing, toInt gives 0, which would pass
    // a row whose index is 0.
    QCOMPARE(control->property("TabIndex").toInt(), tabIndex);
    if (font.isEmpty()) {
        QVERIFY(qobject_cast<QFrame*>(control));
        return;
    }
    const QFont system = QApplication::font();
    // Only the exact text "System" selects the full-size font; any other non-empty name expects
    // two points less.
    const QFont expected = font == u"System" ? system : smallerBy2(system);
    QCOMPARE(control->font().family(), expected.family());
    QCOMPARE(control->font().pointSizeF(), expected.pointSizeF());
    QCOMPARE(control->font().bold(), bold);
    QVERIFY(!control->font().italic());
    QVERIFY(!control->font().underline());
    // Labels must not wrap or take mouse or keyboard selection.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QVERIFY(!label->wordWrap());
        QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
    }
}

// The window has to be on screen first, so the size and flags are those of the shown window.
void TestAboutWindow::windowFrame()
{
    wAbout* window = wAbout::instance();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("About ..."));
    QCOMPARE(window->size(), QSize(345, 256));
    QCOMPARE(window->minimumSize(), QSize(345, 256));
    QCOMPARE(window->maximumSize(), QSize(345, 256));
    // Qt clamps a resize to the minimum and maximum size, so a window with both at 345x256 stays
    // at that size.
    window->resize(500, 400);
    QCOMPARE(window->size(), QSize(345, 256));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!window->findChild<QMenuBar*>());
}

// The version line is "2.0.0 - ", the platform word, " - " and the build; "Macintosh" is the word
// for the platform code init sets.
void TestAboutWindow::filledAtOpen()
{
    wAbout* window = wAbout::instance();
    QCOMPARE(window->sttProgramName()->text(), ProgramName);
    QCOMPARE(window->sttProgramSubName()->text(), QStringLiteral("Part of Kestrine Suite"));
    QCOMPARE(window->sttVersion()->text(), QStringLiteral("2.0.0 - Macintosh - ") + Build);
    QCOMPARE(window->btnClose()->text(), QStringLiteral("Close"));
}

// Every label that shows maker text must be non-empty, and its text, measured in the label's own
// font, must be no wider than the label; since the labels do not wrap, wider text would be cut
// off.
void TestAboutWindow::makerLinesFitTheirLabels()
{
    wAbout* window = wAbout::instance();
    // The support line must be an https address ending in ".example".
    QVERIFY(window->sttSupport()->text().startsWith(u"Support: https://"));
    QVERIFY(window->sttSupport()->text().endsWith(u".example"));
    for (QLabel* label : {window->sttProgramName(), window->sttVersion(), window->sttCopyright(),
                          window->sttCompany(), window->sttSupport(),
                          window->sttProgramSubName()}) {
        QVERIFY2(!label->text().isEmpty(), qPrintable(label->objectName()));
        QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->objectName()));
    }
}

// Only "W" hides Close and shortens the window to 226 pixels; only "L" makes Close 30 pixels high.
// An empty code, an unknown letter or a code of two letters all give the word "...".
void TestAboutWindow::platformCode_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("closeShown");
    QTest::addColumn<int>("closeHeight");
    QTest::addColumn<int>("windowHeight");

    QTest::newRow("M") << "M" << "Macintosh" << true << 20 << 256;
    QTest::newRow("W") << "W" << "Windows" << false << 20 << 226;
    QTest::newRow("L") << "L" << "Linux" << true << 30 << 256;
    QTest::newRow("empty") << "" << "..." << true << 20 << 256;
    QTest::newRow("unknown letter") << "X" << "..." << true << 20 << 256;
    QTest::newRow("longer code") << "MW" << "..." << true << 20 << 256;
}

// Checks the platform word both from aboutPlatformWord and as the opened window shows it.
void TestAboutWindow::platformCode()
{
    QFETCH(QString, platform);
    QFETCH(QString, word);
    QFETCH(bool, closeShown);
    QFETCH(int, closeHeight);
    QFETCH(int, windowHeight);
    // Set before instance(), so the window is built for this code.
    mCodebaseStd::proPlatform = platform;

    QCOMPARE(aboutPlatformWord(platform), word);
    wAbout* window = wAbout::instance();
    QCOMPARE(window->sttVersion()->text(), QStringLiteral("2.0.0 - ") + word + " - " + Build);
    QCOMPARE(window->btnClose()->isVisible(), closeShown);
    // Close keeps its place and width; only its height follows the platform.
    QCOMPARE(window->btnClose()->geometry(), QRect(127, 211 + Lower, 80, closeHeight));
    QCOMPARE(window->size(), QSize(345, windowHeight));
    // The shorter window stays fixed at its new height.
    window->resize(345, 256);
    QCOMPARE(window->size(), QSize(345, windowHeight));
}

// A second call to instance() while the window is open returns the same window. Because it is not
// filled again, the platform and program name changed after the first open leave its text, Close
// button and size as they were.
void TestAboutWindow::secondAboutWhileOpenLeavesOne()
{
    QPointer<wAbout> first = wAbout::instance();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    // Were the window opened again, these would change what it shows.
    mCodebaseStd::proPlatform = QStringLiteral("W");
    mProgramInfo::pProgramName = QStringLiteral("Renamed");

    wAbout* second = wAbout::instance();
    QCOMPARE(second, first.data());
    // Exactly one visible About window exists.
    QCOMPARE(topLevelWindows<wAbout>(Visibility::VisibleOnly).size(), 1);
    QCOMPARE(second->sttProgramName()->text(), ProgramName);
    QCOMPARE(second->sttVersion()->text(), QStringLiteral("2.0.0 - Macintosh - ") + Build);
    QVERIFY(second->btnClose()->isVisible());
    QCOMPARE(second->size(), QSize(345, 256));
}

void TestAboutWindow::closedWindowIsMadeAndFilledAgain_data()
{
    QTest::addColumn<bool>("useCloseButton");
    QTest::newRow("Close button") << true;
    QTest::newRow("window's close button") << false;
}

// Closing either way hides the window and then deletes it. The next instance() builds a new
// window, filled from the current values: program name "Renamed", platform "L" giving "Linux", and
// a Close button 30 pixels high.
void TestAboutWindow::closedWindowIsMadeAndFilledAgain()
{
    QFETCH(bool, useCloseButton);
    QPointer<wAbout> first = wAbout::instance();
    if (useCloseButton)
        QTest::mouseClick(first->btnClose(), Qt::LeftButton);
    else
        QVERIFY(first->close());
    // The window may already be deleted at this point, so either a null pointer or a hidden window
    // passes.
    QVERIFY(!first || !first->isVisible());
    // Waits, running the event loop, until the deferred deletion has run and the QPointer is null.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(topLevelWindows<wAbout>(Visibility::VisibleOnly).size(), 0);

    mCodebaseStd::proPlatform = QStringLiteral("L");
    mProgramInfo::pProgramName = QStringLiteral("Renamed");
    wAbout* again = wAbout::instance();
    QVERIFY(again->isVisible());
    QCOMPARE(topLevelWindows<wAbout>(Visibility::VisibleOnly).size(), 1);
    QCOMPARE(again->sttProgramName()->text(), QStringLiteral("Renamed"));
    QCOMPARE(again->sttVersion()->text(), QStringLiteral("2.0.0 - Linux - ") + Build);
    QCOMPARE(again->btnClose()->height(), 30);
}

// Saves the About window's picture under a name such as "about_pelorin.png"; skipped unless
// pictures were asked for.
void TestAboutWindow::screenshot()
{
    KESTRINE_SKIP_UNLESS_SHOTS_WANTED();
    QVERIFY(saveWindowShot(wAbout::instance(), shotName("about")));
}

KESTRINE_TEST_MAIN(TestAboutWindow, TestedApplication, testedProfile())
#include "tst_aboutwindow.moc"
