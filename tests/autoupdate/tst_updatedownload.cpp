// The download into the chosen file and its progress window, against a real HTTP server on
// 127.0.0.1, with the check's dialogs answered by the tests.

#include "updatetestsupport.h"

#include "codebasestd.h"
#include "framework/dialogs.h"
#include "framework/errors.h"
#include "kestrineapplication.h"
#include "modaldriver.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "updatelogic.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/xattr.h>

namespace {

const QString Key = QStringLiteral("pelorin_osx");
const QString FilePath = QStringLiteral("/files/pelorin_2.0.1.zip");
constexpr qint64 MiB = 1024 * 1024;

// The extended attribute's value, or nothing when the file has none.
std::optional<QByteArray> attribute(const QString& path, const char* name) {
    // The buffer holds 64 bytes; getxattr returns a negative size both when the attribute is
    // missing and when its value does not fit, so either case reads as nothing.
    char value[64];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return QByteArray(value, size);
}

// Finds out whether the filesystem under folder accepts user extended attributes by creating an
// empty probe file, trying to set one attribute on it and then removing it whatever the result; a
// folder where the file cannot be created counts as no.
bool fileSystemTakesAttributes(const QString& folder) {
    const QString probe = folder + QStringLiteral("/probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    const bool taken =
        ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return taken;
}

// The route serves a generated body of size bytes and holds the connection after sent bytes until
// resumePaused is called; for example pausedAfter(MiB, 4 * MiB) lets the progress bar settle at
// exactly 1048576 of 4194304.
Route pausedAfter(qint64 sent, qint64 size) {
    Route route = LocalHttpServer::generated(size);
    route.mode = Mode::PauseAfter;
    route.limit = sent;
    return route;
}

// Polls for up to 15 seconds. Both a finished download and an accepted 404 close the progress
// window, so true is how the tests recognise completion.
bool waitForNoProgressWindow() {
    return QTest::qWaitFor([] { return wAutoUpdate::existing() == nullptr; }, 15000);
}

} // namespace

class TestUpdateDownload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void savesExactlyTheServedBytes_data();
    void savesExactlyTheServedBytes();
    void progressWindowWhileDownloading();
    void cancelLeavesThePartialFile();
    void closeBoxEndsTheDownload();
    void http404ClosesTheWindowAsOnSuccess();
    void connectionCutMidBodyShowsError();
    void refusedURLsWriteNothing_data();
    void refusedURLsWriteNothing();
    void redirects_data();
    void redirects();
    void fileThatCannotBeCreated();
    void fullDiskStopsTheDownloadWithAnError();
    void secondDownloadTakesOverTheOpenWindow();
    void lateEventOpensABareWindowWhoseCancelFails();
    void cancelButtonHeightFollowsThePlatform_data();
    void cancelButtonHeightFollowsThePlatform();
    void realDialogsAllTheWay();

private:
    // Serves the update page that offers url under name, then queues the two answers the check
    // asks for, in order: the offer's action button, then the save-as path. It runs the check and
    // returns a weak pointer, so a test can see when the progress window lets the checker go.
    std::weak_ptr<cAutoUpdate> startDownload(const QString& url, const QString& file,
                                             const QByteArray& name = "Pelorin 2.0.1");
    QString target(const QString& name = QStringLiteral("pelorin_osx.zip")) const {
        return m_dir->filePath(name);
    }
    // Counts recorded dialogs other than save-as, so a count of 1 means only the update offer was
    // shown.
    int messageDialogCount() const;

    UpdateTestBench m_bench;
    // A fresh temporary folder for each test, so no test sees files left by an earlier one.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The folder is made before the bench starts; a failure in either ends the test before any route
// is set.
void TestUpdateDownload::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_bench.start());
}

// Order matters here. First it confirms every queued answer was used. Then it closes any window
// that a test left showing an error and requires none to remain. It clears the platform override
// that the button-height rows set. Only after that does it stop the bench and delete the folder.
void TestUpdateDownload::cleanup() {
    QVERIFY2(!framework::DialogRecorder::hasQueuedAnswers(), "a queued answer was not asked for");
    closeProgressWindow();
    QCOMPARE(openProgressWindows(), 0);
    mCodebaseStd::proPlatform.clear();
    m_bench.finish();
    m_dir.reset();
}

std::weak_ptr<cAutoUpdate>
TestUpdateDownload::startDownload(const QString& url, const QString& file, const QByteArray& name) {
    // The page route must be in place before runCheck, because the check requests it first;
    // savesExactlyTheServedBytes expects it as the first requested path.
    m_bench.server->setRoute(updatePagePath(Key),
                       LocalHttpServer::page(updatePage("2.0.1", url.toUtf8(), name)));
    queueAnswer(Result::Action);
    queueFileAnswer(file);
    return runCheck(m_bench.parent.get(), Key, true);
}

int TestUpdateDownload::messageDialogCount() const {
    int count = 0;
    for (const auto& shown : framework::DialogRecorder::shown())
        count += shown.kind != framework::ShownDialog::Kind::SaveAs;
    return count;
}

void TestUpdateDownload::savesExactlyTheServedBytes_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("existingFile");
    // Rows cover a tiny body, an empty one, a 3 MiB + 17 body that spans many reads and is not a
    // round size, the same body without Content-Length (so the total is unknown until the
    // connection ends), and a replaced file.
    QTest::newRow("small") << LocalHttpServer::page("PK\x03\x04 a small archive") << false;
    QTest::newRow("empty body") << LocalHttpServer::page("") << false;
    QTest::newRow("3 MiB") << LocalHttpServer::generated(3 * MiB + 17) << false;
    Route noLength = LocalHttpServer::generated(3 * MiB + 17);
    noLength.sendContentLength = false;
    QTest::newRow("3 MiB without a length") << noLength << false;
    QTest::newRow("replaces an existing file") << LocalHttpServer::page("new") << true;
}

void TestUpdateDownload::savesExactlyTheServedBytes() {
    QFETCH(Route, route);
    QFETCH(bool, existingFile);
    // The old file is 10000 bytes, far longer than the "new" body, so stale trailing bytes from it
    // would make the byte comparison below fail.
    if (existingFile) {
        QFile old(target());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'o'));
    }
    m_bench.server->setRoute(FilePath, route);
    const std::weak_ptr<cAutoUpdate> checker = startDownload(m_bench.server->url(FilePath), target());
    // Checked straight after the start, while the window is still open and holding the checker.
    QVERIFY2(!checker.expired(), "the progress window holds the checker while it downloads");
    QVERIFY(waitForNoProgressWindow());

    QCOMPARE(readBytes(target()), route.body.all());
    // Exactly two requests, the page and then the file, so no request is repeated.
    QCOMPARE(m_bench.server->requestedPaths(), (QStringList{updatePagePath(Key), FilePath}));
    QCOMPARE(messageDialogCount(), 1); // the offer only: completion shows nothing
    // Saved, never run.
    QVERIFY(!(QFileInfo(target()).permissions() &
              (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser)));
    // The type and creator checks run only where the temporary folder's filesystem takes user
    // attributes; elsewhere they are skipped rather than failed.
    if (fileSystemTakesAttributes(m_dir->path())) {
        QCOMPARE(attribute(target(), "user.mac.type"), std::optional<QByteArray>("Zip "));
        QCOMPARE(attribute(target(), "user.mac.creator"), std::optional<QByteArray>("Zip "));
    }
    // Polled rather than checked once, because the checker need not be released at the same moment
    // the window disappears.
    QTRY_VERIFY2(checker.expired(), "the checker goes with its window");
}

void TestUpdateDownload::progressWindowWhileDownloading() {
    // Pauses at 1572864 of 5242880 bytes, which is 1.5 MiB of 5 MiB, hence the expected progress
    // text "1.5MB of 5 MB".
    const Route route = pausedAfter(1572864, 5242880);
    m_bench.server->setRoute(FilePath, route);
    const std::weak_ptr<cAutoUpdate> checker = startDownload(m_bench.server->url(FilePath), target());

    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    // Bytes arrive asynchronously, so the value is polled. The bar counts bytes received, and the
    // pause makes the final value exact.
    QTRY_COMPARE(window->pbDownload()->value(), 1572864);
    QCOMPARE(window->pbDownload()->maximum(), 5242880);
    QCOMPARE(window->stProgress()->text(), QStringLiteral("1.5MB of 5 MB"));
    QCOMPARE(window->stTitle()->text(), QStringLiteral("Pelorin 2.0.1"));
    // The window holds the very checker that the check returned.
    QCOMPARE(window->updater(), checker.lock());

    QCOMPARE(window->windowTitle(), QStringLiteral("Downloading ..."));
    QCOMPARE(window->size(), QSize(400, 160));
    QCOMPARE(window->minimumSize(), QSize(400, 160));
    QCOMPARE(window->maximumSize(), QSize(400, 160));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(window->pbDownload()->geometry(), QRect(20, 70, 360, 20));
    QCOMPARE(window->stTitle()->geometry(), QRect(20, 38, 360, 20));
    QCOMPARE(window->stProgress()->geometry(), QRect(20, 92, 360, 20));
    QCOMPARE(window->btnCancel()->geometry(), QRect(300, 124, 80, 20));
    QCOMPARE(window->btnCancel()->text(), QStringLiteral("Cancel"));
    QVERIFY(window->stTitle()->font().bold());
    QCOMPARE(window->stProgress()->font().pointSize(), 10);
    QCOMPARE(window->pbDownload()->objectName(), QStringLiteral("pbDownload"));
    // With a window already open, instance() returns that window and does not build a second one.
    QCOMPARE(wAutoUpdate::instance(), window); // one window, through its accessor

    // Releasing the pause lets the remaining bytes arrive, and the finished file then matches the
    // whole body.
    m_bench.server->resumePaused();
    QVERIFY(waitForNoProgressWindow());
    QCOMPARE(readBytes(target()), route.body.all());
}

void TestUpdateDownload::cancelLeavesThePartialFile() {
    const Route route = pausedAfter(1572864, 5242880);
    m_bench.server->setRoute(FilePath, route);
    const std::weak_ptr<cAutoUpdate> checker = startDownload(m_bench.server->url(FilePath), target());
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    QTRY_COMPARE(window->pbDownload()->value(), 1572864);

    // The click closes the window at once; the next line checks this without waiting.
    QTest::mouseClick(window->btnCancel(), Qt::LeftButton);
    QCOMPARE(wAutoUpdate::existing(), nullptr);
    QTRY_COMPARE(m_bench.server->connectionsClosedByClient(), 1);
    // Cancelling neither deletes nor truncates the file: it keeps exactly the 1572864 bytes that
    // arrived before the pause.
    QCOMPARE(readBytes(target()), route.body.slice(0, 1572864));
    QTRY_VERIFY(checker.expired());
    // The 100 ms wait lets any queued late events run, showing that none of them reopens a window.
    QTest::qWait(100);
    QCOMPARE(openProgressWindows(), 0);
}

void TestUpdateDownload::closeBoxEndsTheDownload() {
    m_bench.server->setRoute(FilePath, pausedAfter(MiB, 4 * MiB));
    const std::weak_ptr<cAutoUpdate> checker = startDownload(m_bench.server->url(FilePath), target());
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    QTRY_COMPARE(window->pbDownload()->value(), int(MiB));

    // Closed the way the window's close box would close it, not through Cancel.
    window->close();
    QTRY_COMPARE(m_bench.server->connectionsClosedByClient(), 1);
    QTRY_VERIFY(checker.expired());
    // Resumed only after the checker is gone, so the file must stay at exactly MiB bytes.
    m_bench.server->resumePaused(); // nothing is left to take it
    QTest::qWait(100);
    QCOMPARE(openProgressWindows(), 0);
    QCOMPARE(QFileInfo(target()).size(), MiB);
}

void TestUpdateDownload::http404ClosesTheWindowAsOnSuccess() {
    const std::weak_ptr<cAutoUpdate> checker =
        startDownload(m_bench.server->url(QStringLiteral("/files/missing.zip")), target());
    // A missing file is treated like a success: the window closes and no error dialog follows the
    // offer. The server's 404 body text is what lands in the file.
    QVERIFY(waitForNoProgressWindow());
    QCOMPARE(messageDialogCount(), 1);
    QCOMPARE(readBytes(target()), QByteArray("Not Found")); // what the client wrote
    QTRY_VERIFY(checker.expired());
}

void TestUpdateDownload::connectionCutMidBodyShowsError() {
    Route route = LocalHttpServer::generated(4 * MiB);
    // The server drops the connection after 1 MiB of a 4 MiB body.
    route.mode = Mode::CutAfter;
    route.limit = MiB;
    m_bench.server->setRoute(FilePath, route);
    const std::weak_ptr<cAutoUpdate> checker = startDownload(m_bench.server->url(FilePath), target());
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);

    QTRY_VERIFY(window->stTitle()->text().startsWith(u"Error: "));
    QCOMPARE(window->stTitle()->text(),
             QStringLiteral("Error: ") + QString::number(QNetworkReply::RemoteHostClosedError));
    // Everything else stays as it was, and the window stays open.
    QTest::qWait(100);
    // An interrupted transfer leaves the window open, showing the error code, until the user
    // cancels.
    QCOMPARE(wAutoUpdate::existing(), window);
    // The file keeps what the client wrote: the served bytes up to the cut, less whatever Qt
    // still held when the connection went (it drops that with the error).
    const QByteArray written = readBytes(target());
    // The client may hold back bytes that were still buffered at the cut, so the file is anywhere
    // from one byte up to the cut point, and it is always a prefix of the body.
    QVERIFY(written.size() > 0 && written.size() <= MiB);
    QCOMPARE(written, route.body.slice(0, written.size()));
    // The bar and the progress line report the bytes actually written, not the bytes the server
    // sent.
    QCOMPARE(window->pbDownload()->value(), int(written.size()));
    QCOMPARE(window->pbDownload()->maximum(), int(4 * MiB));
    QCOMPARE(window->stProgress()->text(), autoupdate::ProgressLine(written.size(), 4 * MiB));
    QCOMPARE(messageDialogCount(), 1);

    QTest::mouseClick(window->btnCancel(), Qt::LeftButton);
    QCOMPARE(wAutoUpdate::existing(), nullptr);
    QTRY_VERIFY(checker.expired());
}

void TestUpdateDownload::refusedURLsWriteNothing_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("existingFile");
    // Rows cover file, data and ftp URLs, plain text that is not a URL, and an empty url element.
    // The rows with an existing file check that the earlier contents survive.
    QTest::newRow("file") << "file:///etc/hostname" << false;
    QTest::newRow("file, existing file untouched") << "file:///etc/hostname" << true;
    QTest::newRow("data") << "data:application/zip;base64,UEsDBA==" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/pelorin.zip" << true;
    QTest::newRow("not a url") << "see our web site" << false;
    QTest::newRow("no url element") << "" << false;
}

void TestUpdateDownload::refusedURLsWriteNothing() {
    QFETCH(QString, url);
    QFETCH(bool, existingFile);
    const QByteArray old = "old contents";
    if (existingFile) {
        QFile file(target());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    const std::weak_ptr<cAutoUpdate> checker = startDownload(url, target());
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    // Each of these fails with ProtocolUnknownError, and the file is never touched.
    QTRY_COMPARE(window->stTitle()->text(),
                 QStringLiteral("Error: ") + QString::number(QNetworkReply::ProtocolUnknownError));
    // The file is not created when it was absent, and an existing one keeps its contents and gains
    // no type attribute.
    QCOMPARE(QFileInfo::exists(target()), existingFile);
    if (existingFile) {
        QCOMPARE(readBytes(target()), old);
        QCOMPARE(attribute(target(), "user.mac.type"), std::nullopt);
    }
    // Only the update page was requested; the refused URL never reaches the local server.
    QCOMPARE(m_bench.server->requestedPaths(), QStringList{updatePagePath(Key)});
    QCOMPARE(wAutoUpdate::existing(), window);
    QTest::mouseClick(window->btnCancel(), Qt::LeftButton);
    QTRY_VERIFY(checker.expired());
}

void TestUpdateDownload::redirects_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<bool>("followed");
    // A relative redirect to another path on the same server is followed; redirects to file or
    // data URLs are refused with the same error as a refused start URL.
    QTest::newRow("to http") << QByteArray("/files/real.zip") << true;
    QTest::newRow("to file") << QByteArray("file:///etc/hostname") << false;
    QTest::newRow("to data") << QByteArray("data:text/plain,hello") << false;
}

void TestUpdateDownload::redirects() {
    QFETCH(QByteArray, location);
    QFETCH(bool, followed);
    // A 302 reply whose Location header is set from the row; its "<html>Moved</html>" body is
    // served along with it.
    Route redirect = LocalHttpServer::page("<html>Moved</html>", 302);
    redirect.headers.append(qMakePair(QByteArray("Location"), location));
    m_bench.server->setRoute(FilePath, redirect);
    const Route real = LocalHttpServer::generated(100000);
    m_bench.server->setRoute(QStringLiteral("/files/real.zip"), real);
    const std::weak_ptr<cAutoUpdate> checker = startDownload(m_bench.server->url(FilePath), target());

    if (followed) {
        QVERIFY(waitForNoProgressWindow());
        QCOMPARE(readBytes(target()), real.body.all());
    } else {
        wAutoUpdate* window = wAutoUpdate::existing();
        QVERIFY(window);
        QTRY_COMPARE(window->stTitle()->text(),
                     QStringLiteral("Error: ") +
                         QString::number(QNetworkReply::ProtocolUnknownError));
        // The saved file holds neither the data URL's payload nor text from the local file that
        // the redirect points at.
        QVERIFY(readBytes(target()) != QByteArray("hello"));
        QVERIFY(!readBytes(target()).contains("localhost"));
        // The error window stays open on its own, so it is closed here before waiting for the
        // checker to be released.
        closeProgressWindow();
    }
    QTRY_VERIFY(checker.expired());
}

void TestUpdateDownload::fileThatCannotBeCreated() {
    m_bench.server->setRoute(FilePath, LocalHttpServer::page("zip"));
    // The parent folder does not exist, so the target file cannot be opened; the window shows
    // error 1000 and no file appears.
    const QString path = m_dir->filePath(QStringLiteral("no such folder/pelorin_osx.zip"));
    startDownload(m_bench.server->url(FilePath), path);
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    QTRY_COMPARE(window->stTitle()->text(), QStringLiteral("Error: 1000"));
    QVERIFY(!QFileInfo::exists(path));
}

void TestUpdateDownload::fullDiskStopsTheDownloadWithAnError() {
    // The disk fills up part-way: a limit on file size holds even for root.
    constexpr rlim_t Room = 256 * 1024;
    m_bench.server->setRoute(FilePath, LocalHttpServer::generated(4 * MiB));
    const QString path = target();
    // SIGXFSZ is ignored, so a write past the file-size limit fails with an error instead of
    // killing the test process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Keeps the current limits so they can be restored, then lowers only the soft limit to Room,
    // 256 KiB, well below the 4 MiB body.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = Room;
    setrlimit(RLIMIT_FSIZE, &limit);
    startDownload(m_bench.server->url(FilePath), path);
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    // Waits up to 10 seconds for error 1000 while the limit is in force.
    const bool failed = QTest::qWaitFor(
        [window] { return window->stTitle()->text() == QStringLiteral("Error: 1000"); }, 10000);
    // Restored before the check below, since a failed QVERIFY2 returns from the function and would
    // otherwise leave the limit lowered for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    QVERIFY2(failed, qPrintable(window->stTitle()->text()));
    QVERIFY(wAutoUpdate::existing()); // the window stays open with the error
    // Nothing past the limit reached the disk, so the file holds at most Room bytes.
    QVERIFY(QFileInfo(path).size() <= qint64(Room));
}

void TestUpdateDownload::secondDownloadTakesOverTheOpenWindow() {
    // The first download pauses at 1 MiB of 4 MiB and keeps its connection open while the second
    // one starts.
    const Route first = pausedAfter(MiB, 4 * MiB);
    m_bench.server->setRoute(FilePath, first);
    const std::weak_ptr<cAutoUpdate> firstChecker =
        startDownload(m_bench.server->url(FilePath), target(QStringLiteral("first.zip")), "First");
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    QTRY_COMPARE(window->pbDownload()->value(), int(MiB));

    const QString secondPath = QStringLiteral("/files/second.zip");
    // The second download pauses at half a MiB of 2 MiB, sizes that differ from the first, so the
    // bar shows which download it is following.
    const Route second = pausedAfter(MiB / 2, 2 * MiB);
    m_bench.server->setRoute(secondPath, second);
    const std::weak_ptr<cAutoUpdate> secondChecker =
        startDownload(m_bench.server->url(secondPath), target(QStringLiteral("second.zip")), "Second");

    // The open window is reused. It is retitled and takes the second checker, the first checker is
    // released with its connection closed, and first.zip keeps the 1 MiB it had received.
    QCOMPARE(wAutoUpdate::existing(), window);
    QCOMPARE(openProgressWindows(), 1);
    QCOMPARE(window->stTitle()->text(), QStringLiteral("Second"));
    QCOMPARE(window->updater(), secondChecker.lock());
    QVERIFY2(firstChecker.expired(), "the earlier checker is released");
    QTRY_COMPARE(m_bench.server->connectionsClosedByClient(), 1);
    QCOMPARE(readBytes(target(QStringLiteral("first.zip"))), first.body.slice(0, MiB));

    QTRY_COMPARE(window->pbDownload()->value(), int(MiB / 2));
    QCOMPARE(window->pbDownload()->maximum(), int(2 * MiB));
    // Only the second download's connection is still paused, so resuming completes second.zip.
    m_bench.server->resumePaused();
    QVERIFY(waitForNoProgressWindow());
    QCOMPARE(readBytes(target(QStringLiteral("second.zip"))), second.body.all());
    QTRY_VERIFY(secondChecker.expired());
}

void TestUpdateDownload::lateEventOpensABareWindowWhoseCancelFails() {
    // An event for a checker that no window holds reaches the window through its accessor.
    auto checker = std::make_shared<cAutoUpdate>();
    checker->Event_ReceiveProgress(131072, 1048576, {});
    wAutoUpdate* window = wAutoUpdate::existing();
    QVERIFY(window);
    QCOMPARE(window->stTitle()->text(), QString());
    QCOMPARE(window->stProgress()->text(), QStringLiteral("0.13MB of 1 MB"));
    QCOMPARE(window->updater(), nullptr);

    // Cancel without an Updater is the nil-object error (which the application object turns
    // into the last-resort message); the window stays open. Called directly: an exception
    // unwinding through Qt's button code leaks Qt's guard pointers.
    QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, window->btnCancel_Action());
    // The exception leaves the window as it was: still the current one and still visible.
    QCOMPARE(wAutoUpdate::existing(), window);
    QVERIFY(window->isVisible());
}

void TestUpdateDownload::cancelButtonHeightFollowsThePlatform_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("height");
    // The expected height is 30 for "L" and 20 for the other two; width and position are the same
    // on every row.
    QTest::newRow("M") << "M" << 20;
    QTest::newRow("W") << "W" << 20;
    QTest::newRow("L") << "L" << 30;
}

void TestUpdateDownload::cancelButtonHeightFollowsThePlatform() {
    QFETCH(QString, platform);
    QFETCH(int, height);
    // No progress window is open when a test starts, so instance() builds one under the platform
    // string just set; cleanup clears it afterwards.
    mCodebaseStd::proPlatform = platform;
    const QPushButton* cancel = wAutoUpdate::instance()->btnCancel();
    QCOMPARE(cancel->geometry(), QRect(300, 124, 80, height));
}

void TestUpdateDownload::realDialogsAllTheWay() {
    // An odd size of 2 MiB + 3 bytes, served through the real offer and save dialogs instead of
    // queued answers.
    const Route route = LocalHttpServer::generated(2 * MiB + 3);
    m_bench.server->setRoute(FilePath, route);
    m_bench.server->setRoute(updatePagePath(Key), LocalHttpServer::page(updatePage(
                                                "2.0.1", m_bench.server->url(FilePath).toUtf8())));
    // The driver's steps are set up before runCheck because the modal dialogs run inside it;
    // allHandled is checked as soon as the call returns.
    ModalDriver driver;
    driver.thenPress(QStringLiteral("Download Now"));
    driver.thenChooseFile(target(QStringLiteral("chosen.zip")));
    const std::weak_ptr<cAutoUpdate> checker = runCheck(m_bench.parent.get(), Key, false);
    QVERIFY(driver.allHandled());
    QVERIFY(waitForNoProgressWindow());
    QCOMPARE(readBytes(target(QStringLiteral("chosen.zip"))), route.body.all());
    QTRY_VERIFY(checker.expired());
}

KESTRINE_TEST_MAIN(TestUpdateDownload, KestrineApplication, updateTestProfile())
#include "tst_updatedownload.moc"
