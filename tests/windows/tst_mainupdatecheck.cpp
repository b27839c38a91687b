// The update check that the main window starts, through its whole real path: the File menu's
// item and the check at start each ask the local update server for the program's own page,
// the item reporting every outcome, the check at start only an offer.

#include "framework/dialogs.h"
#include "mainwindow.h"
#include "testedprogram.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testwindows.h"
#include "updatetestsupport.h"

#include <QAction>
#include <QDir>
#include <QTest>

namespace {

// The key that the program's main window must pass.
const QString Key = TestingQuindle ? QStringLiteral("quindle_osx") : QStringLiteral("pelorin_osx");
const QString ProgramName = TestingQuindle ? QStringLiteral("Quindle") : QStringLiteral("Pelorin");

enum class Asked { FromTheMenu, AtStart };

} // namespace

Q_DECLARE_METATYPE(Asked)

class TestMainUpdateCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void checkReachesTheServerWithTheProgramsKey_data();
    void checkReachesTheServerWithTheProgramsKey();
    void noCheckAtStartUnlessTheSettingsAskForIt();

private:
    // Opens the main window on settings whose update flag is updateAtStartup.
    wMain* openMainWindow(const QString& updateAtStartup);
    TestEnvironment m_env;
    LocalUpdateServer m_updates;
};

void TestMainUpdateCheck::init() {
    m_env.reset();
    QVERIFY(m_updates.start());
}

void TestMainUpdateCheck::cleanup() {
    delete MainWindowBase::open();
    framework::DialogRecorder::clear();
    m_updates.stop();
}

wMain* TestMainUpdateCheck::openMainWindow(const QString& updateAtStartup) {
    m_env.writeGeneralSettings(ProgramName + QStringLiteral("_Preferences.r10"),
                               QStringLiteral("Desk"), folderUrl(QDir::tempPath()),
                               updateAtStartup);
    wMain* window = wMain::instance();
    if (!QTest::qWaitForWindowExposed(window) || !activate(window))
        return nullptr;
    return window;
}

void TestMainUpdateCheck::checkReachesTheServerWithTheProgramsKey_data() {
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("message"); // empty: no box

    const QString latest = QStringLiteral("Version Download for ") + Key.toUpper() +
                           QStringLiteral("\nYou Currently Have the Latest Version ...");
    const QString unavailable = QStringLiteral("Version Download for ") + Key.toUpper() +
                                QStringLiteral("\nCurrently Unavailable ...");
    const QString offer = QStringLiteral("Version Available:  2.0.1");
    QTest::newRow("menu, no version")
        << Asked::FromTheMenu << QByteArray("<html></html>") << unavailable;
    QTest::newRow("start, no version")
        << Asked::AtStart << QByteArray("<html></html>") << QString();
    QTest::newRow("menu, same version") << Asked::FromTheMenu << updatePage("2.0.0") << latest;
    QTest::newRow("start, same version") << Asked::AtStart << updatePage("2.0.0") << QString();
    QTest::newRow("menu, newer version") << Asked::FromTheMenu << updatePage("2.0.1") << offer;
    QTest::newRow("start, newer version") << Asked::AtStart << updatePage("2.0.1") << offer;
}

void TestMainUpdateCheck::checkReachesTheServerWithTheProgramsKey() {
    QFETCH(Asked, asked);
    QFETCH(QByteArray, page);
    QFETCH(QString, message);

    m_updates.server->setRoute(updatePagePath(Key), LocalHttpServer::page(page));
    // An offer is declined; any other box is closed. A box that must not come leaves its
    // answer queued.
    queueAnswer(Result::Cancel);
    wMain* window = nullptr;
    if (asked == Asked::AtStart) {
        window = openMainWindow(QStringLiteral("TRUE"));
        QVERIFY(window);
    } else {
        window = openMainWindow(QStringLiteral("FALSE"));
        QVERIFY(window);
        QVERIFY(m_updates.server->requestedPaths().isEmpty());
        window->FileCheckforUpdates()->trigger();
    }

    QCOMPARE(m_updates.server->requestedPaths(), QStringList{updatePagePath(Key)});
    const auto& shown = framework::DialogRecorder::shown();
    if (message.isEmpty()) {
        QVERIFY(shown.empty());
        QVERIFY(framework::DialogRecorder::hasQueuedAnswers());
        return;
    }
    QCOMPARE(shown.size(), size_t(1));
    QCOMPARE(shown[0].kind, framework::ShownDialog::Kind::MessageDialog);
    QCOMPARE(shown[0].message, message);
    // Modal within the main window.
    QCOMPARE(shown[0].parent, static_cast<QWidget*>(window));
    QVERIFY(shown[0].windowModal);
    QVERIFY(!framework::DialogRecorder::hasQueuedAnswers());
}

void TestMainUpdateCheck::noCheckAtStartUnlessTheSettingsAskForIt() {
    m_updates.server->setRoute(updatePagePath(Key), LocalHttpServer::page(updatePage("2.0.1")));
    for (const QString& flag : {QStringLiteral("FALSE"), QString()}) {
        QVERIFY(openMainWindow(flag));
        QVERIFY2(m_updates.server->requestedPaths().isEmpty(), qPrintable(flag));
        QVERIFY(framework::DialogRecorder::shown().empty());
        delete MainWindowBase::open();
        m_env.reset();
    }
}

KESTRINE_TEST_MAIN(TestMainUpdateCheck, TestedApplication, testedProfile())
#include "tst_mainupdatecheck.moc"
