// How long the update check waits for its page: about 5 seconds for a server that accepts and
// never answers, at most 30 seconds for one that trickles bytes. While it waits the program
// keeps painting and takes no input.

#include "updatetestsupport.h"

#include "framework/dialogs.h"
#include "kestrineapplication.h"
#include "testenvironment.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

// Skips the test, or fails it where the real X server and xdotool were required.
#define SKIP_UNLESS_REAL_X_REQUIRED(reason)                                                        \
    do {                                                                                           \
        if (qEnvironmentVariableIsSet("KESTRINE_REQUIRE_REAL_X"))                                  \
            QFAIL(reason);                                                                         \
        QSKIP(reason);                                                                             \
    } while (false)

namespace {

const QString Key = QStringLiteral("pelorin_osx");

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

class TestUpdateWait : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void serverThatNeverAnswersEndsAfterFiveSeconds();
    void tricklingServerEndsWithinThirtySeconds();
    void userInputWaitsUntilTheCheckIsDone();

private:
    QString lastMessage() const;
    UpdateTestBench m_bench;
};

void TestUpdateWait::init() {
    QVERIFY(m_bench.start(false));
}

void TestUpdateWait::cleanup() {
    QVERIFY(!framework::DialogRecorder::hasQueuedAnswers());
    m_bench.finish();
}

QString TestUpdateWait::lastMessage() const {
    const auto& shown = framework::DialogRecorder::shown();
    return shown.empty() ? QString() : shown.back().message;
}

void TestUpdateWait::serverThatNeverAnswersEndsAfterFiveSeconds() {
    LocalHttpServer::Route route = LocalHttpServer::page(updatePage("2.0.1"));
    route.mode = Mode::NeverAnswer;
    m_bench.server->setRoute(updatePagePath(Key), route);

    auto* counter = new PaintCounter;
    auto* layout = new QVBoxLayout(m_bench.parent.get());
    layout->addWidget(counter);
    m_bench.parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bench.parent.get()));
    bool waiting = false;
    int paintsWhileWaiting = 0;
    QTimer repaint;
    repaint.setInterval(100);
    connect(&repaint, &QTimer::timeout, counter, [&] {
        if (waiting)
            paintsWhileWaiting = counter->paints;
        counter->update();
    });

    queueAnswer(Result::Action);
    QElapsedTimer clock;
    counter->paints = 0;
    repaint.start();
    waiting = true;
    clock.start();
    runCheck(m_bench.parent.get(), Key, true);
    const qint64 waited = clock.elapsed();
    waiting = false;

    QVERIFY2(waited >= 4900, qPrintable(QString::number(waited)));
    QVERIFY2(waited < 8000, qPrintable(QString::number(waited)));
    QCOMPARE(lastMessage(),
             QStringLiteral("Version Download for PELORIN_OSX\nCurrently Unavailable ..."));
    QVERIFY2(paintsWhileWaiting >= 10, qPrintable(QString::number(paintsWhileWaiting)));
}

void TestUpdateWait::tricklingServerEndsWithinThirtySeconds() {
    // A page that never ends, a few bytes at a time: each restarts the 5-second time-out, so
    // only the bound on the whole wait ends it. The page is what arrived by then.
    LocalHttpServer::Route route;
    route.body.head = updatePage("2.0.1");
    route.body.fillerByte = ' ';
    route.body.fillerSize = 100 * 1024 * 1024;
    route.mode = Mode::Trickle;
    route.trickleBytes = 16;
    route.trickleIntervalMs = 100;
    m_bench.server->setRoute(updatePagePath(Key), route);

    queueAnswer(Result::Cancel);
    QElapsedTimer clock;
    clock.start();
    runCheck(m_bench.parent.get(), Key, false);
    const qint64 waited = clock.elapsed();

    QVERIFY2(waited >= 29500, qPrintable(QString::number(waited)));
    QVERIFY2(waited < 36000, qPrintable(QString::number(waited)));
    QCOMPARE(lastMessage(), QStringLiteral("Version Available:  2.0.1"));
}

void TestUpdateWait::userInputWaitsUntilTheCheckIsDone() {
    // Needs a real X server and xdotool: xvfb-run -a ./tst_updatewait -platform xcb. scripts/test
    // runs it so with KESTRINE_REQUIRE_REAL_X set, where either one missing fails the case.
    if (QGuiApplication::platformName() != u"xcb")
        SKIP_UNLESS_REAL_X_REQUIRED("real keyboard input needs the xcb platform");
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        SKIP_UNLESS_REAL_X_REQUIRED("xdotool is not installed");

    LocalHttpServer::Route route = LocalHttpServer::page(updatePage("2.0.1"));
    route.mode = Mode::NeverAnswer;
    m_bench.server->setRoute(updatePagePath(Key), route);
    auto* field = new QLineEdit;
    auto* layout = new QVBoxLayout(m_bench.parent.get());
    layout->addWidget(field);
    m_bench.parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bench.parent.get()));
    m_bench.parent->activateWindow();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());

    QString typedWhileWaiting = QStringLiteral("unset");
    QTimer::singleShot(1000, field, [&] {
        QProcess::execute(xdotool, {QStringLiteral("type"), QStringLiteral("abc")});
    });
    QTimer::singleShot(3000, field, [&] { typedWhileWaiting = field->text(); });
    queueAnswer(Result::Action);
    runCheck(m_bench.parent.get(), Key, true);

    QCOMPARE(typedWhileWaiting, QString());
    QTRY_COMPARE(field->text(), QStringLiteral("abc"));
}

KESTRINE_TEST_MAIN(TestUpdateWait, KestrineApplication, updateTestProfile())
#include "tst_updatewait.moc"
