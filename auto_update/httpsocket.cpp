/*
 * Provides the HTTP client over one QNetworkAccessManager that the object owns: a blocking page
 * fetch in a nested event loop, and a download streamed to a file. A download keeps its state in
 * m_reply, m_file, m_target and the counters. writeAvailable drains the reply into the file on
 * each readyRead, reportProgress throttles Event_ReceiveProgress with m_sinceReport and the
 * single-shot m_catchUp timer, and transferFinished drains once more, releases the transfer and
 * only then raises completion or error. releaseTransfer is the one teardown path, shared by Close,
 * fail, a new download and the destructor.
 */
#include "httpsocket.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include <sys/xattr.h>

#include <algorithm>

namespace framework {
namespace {

// Bounds what the reply buffers between two readyRead signals, so memory stays flat however
// large the download is.
constexpr qint64 DownloadReadBuffer = 256 * 1024;
// Read buffer of the blocking Get, whose readyRead handler copies the bytes out at once.
constexpr qint64 PageReadBuffer = 64 * 1024;

// Qt reports an HTTP error status as one of these; the transfer itself went through.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    // Qt maps HTTP 4xx answers to codes 201–299 and 5xx answers to 401–499. A 400 alone maps to
    // ProtocolInvalidOperationError. The caller also requires a valid status, so these codes count
    // only when an answer arrived.
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError; // 400 Bad Request
}

QByteArray fourCharacterCode(const QString& code) {
    // Example: "Zip" becomes "Zip " with one blank added, and "ABCDEF" becomes "ABCD".
    QByteArray bytes = code.toLatin1().left(4);
    while (bytes.size() < 4)
        bytes += ' ';
    return bytes;
}

} // namespace

std::optional<QUrl> DownloadableURL(const QString& text) {
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    return url;
}

void SetMacTypeAndCreator(const QString& path, const QString& type, const QString& creator) {
    const QByteArray name = QFile::encodeName(path);
    const QByteArray typeCode = fourCharacterCode(type);
    const QByteArray creatorCode = fourCharacterCode(creator);
    // A file system without user attributes refuses them; the codes are a nicety, so a refusal
    // leaves the file as it is. XATTR_REPLACE is not used: the attributes may be new.
    (void)::setxattr(name.constData(), "user.mac.type", typeCode.constData(),
                     size_t(typeCode.size()), 0);
    (void)::setxattr(name.constData(), "user.mac.creator", creatorCode.constData(),
                     size_t(creatorCode.size()), 0);
}

// The manager and the timer are children of this object, so QObject deletes them with it.
HTTPSocket::HTTPSocket()
    : m_manager(new QNetworkAccessManager(this))
    , m_catchUp(new QTimer(this)) {
    m_catchUp->setSingleShot(true);
    connect(m_catchUp, &QTimer::timeout, this, [this] { reportProgress({}); });
}

HTTPSocket::~HTTPSocket() {
    // This runs after the derived part is gone. releaseTransfer calls no Event_ handler, so no
    // override runs.
    releaseTransfer();
}

QString HTTPSocket::Get(const QString& url, int timeoutSeconds) {
    const std::optional<QUrl> target = DownloadableURL(url);
    if (!target)
        return {};

    QNetworkRequest request(*target);
    // The page is what this server sent, whatever its status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_manager->get(request));
    reply->setReadBufferSize(PageReadBuffer);

    QByteArray page;
    QEventLoop loop;
    QTimer idle;
    idle.setTimerType(Qt::PreciseTimer);
    idle.setSingleShot(true);
    // With timeoutSeconds at 0 or below, progressed never starts the idle timer, so only
    // completion, the page limit or the overall limit end the wait. With 5, the wait ends after
    // 5000 ms without a readyRead or metaDataChanged.
    idle.setInterval(std::max(timeoutSeconds, 0) * 1000);
    QTimer overall;
    overall.setTimerType(Qt::PreciseTimer);
    overall.setSingleShot(true);
    overall.setInterval(PageWaitLimitSeconds * 1000);

    const auto readAvailable = [&] {
        // Each read takes at most the room left, so the page never exceeds PageLimitBytes. Once
        // the page is full the loop quits, and the rest stays unread until abort.
        while (page.size() < PageLimitBytes && reply->bytesAvailable() > 0)
            page += reply->read(PageLimitBytes - page.size());
        if (page.size() >= PageLimitBytes)
            loop.quit();
    };
    const auto progressed = [&] {
        if (timeoutSeconds > 0)
            idle.start();
    };
    connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        readAvailable();
        progressed();
    });
    connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, progressed);
    connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&idle, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&overall, &QTimer::timeout, &loop, &QEventLoop::quit);

    // Armed before any signal, so a server that never answers also times out.
    progressed();
    overall.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Picks up bytes that came with the finish, after the last readyRead.
    readAvailable();

    // Cut before the abort, so the signals that abort emits reach none of the handlers above.
    reply->disconnect();
    if (!reply->isFinished())
        reply->abort();
    return QString::fromUtf8(page);
}

void HTTPSocket::Get(const QString& url, const FolderItem& file) {
    releaseTransfer();
    // releaseTransfer has already bumped the generation once. This second bump gives the new
    // transfer its own number.
    const quint64 generation = ++m_generation;
    const auto reportLater = [this, generation](int code) {
        // Queued, so the error arrives after Get returns, and only if no later Get or Close has
        // changed m_generation since. Example: a refused URL followed at once by Close raises no
        // error.
        QTimer::singleShot(0, this, [this, generation, code] {
            if (generation == m_generation)
                Event_Error(code);
        });
    };

    const std::optional<QUrl> target = DownloadableURL(url);
    if (!target) {
        reportLater(RefusedURLError);
        return;
    }
    // The file is opened only after the URL was accepted, so a refused URL leaves it untouched.
    // Truncate empties a file that already exists.
    auto output = std::make_unique<QFile>(file.path());
    // Unbuffered: each chunk goes straight to the file, and a full disk shows at that write.
    if (!output->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        reportLater(FileError);
        return;
    }
    m_file = std::move(output);
    m_target = file;
    m_received = 0;
    // -1 differs from any count, and the invalidated timer makes the first drain report at once,
    // even at zero bytes.
    m_reported = -1;
    m_total = 0;
    m_sinceReport.invalidate();

    QNetworkRequest request(*target);
    // Qt follows only http/https redirects and refuses one from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(request);
    m_reply->setReadBufferSize(DownloadReadBuffer);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        // Runs again on each redirect's headers. The latest Content-Length wins, or 0 when the
        // answer has none.
        m_total = length.isValid() ? length.toLongLong() : 0;
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &HTTPSocket::writeAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &HTTPSocket::transferFinished);
}

void HTTPSocket::Close() {
    releaseTransfer();
}

void HTTPSocket::Event_ReceiveProgress(qint64, qint64, QByteArrayView) {}
void HTTPSocket::Event_Error(int) {}
void HTTPSocket::Event_DownloadComplete(const QString&, int, const InternetHeaders&,
                                        const FolderItem&) {}

void HTTPSocket::writeAvailable() {
    if (!m_reply)
        return;
    if (m_chunk.size() != DownloadReadBuffer)
        m_chunk.resize(DownloadReadBuffer);
    qint64 last = 0;
    while (m_reply->bytesAvailable() > 0) {
        // read gives -1 on failure and 0 when nothing is left; either ends the drain.
        last = m_reply->read(m_chunk.data(), m_chunk.size());
        if (last <= 0)
            break;
        if (m_file->write(m_chunk.constData(), last) != last) {
            // fail releases the transfer, so no completion follows the FileError.
            fail(FileError);
            return;
        }
        m_received += last;
    }
    if (m_received == m_reported)
        return;
    // Example: 20 ms after a report, the catch-up timer is set for the remaining 30 ms. A running
    // timer is not restarted, so reports keep coming while data flows. newData holds only the last
    // chunk read.
    if (!m_sinceReport.isValid() || m_sinceReport.elapsed() >= ProgressIntervalMs)
        reportProgress(QByteArrayView(m_chunk.constData(), std::max<qint64>(last, 0)));
    else if (!m_catchUp->isActive())
        m_catchUp->start(int(ProgressIntervalMs - m_sinceReport.elapsed()));
}

void HTTPSocket::reportProgress(QByteArrayView newData) {
    // This report covers what the catch-up timer was waiting to report.
    m_catchUp->stop();
    if (!m_reply || m_received == m_reported)
        return;
    m_reported = m_received;
    m_sinceReport.start();
    Event_ReceiveProgress(m_received, m_total, newData);
}

void HTTPSocket::transferFinished() {
    // The last bytes are written and reported before completion. The progress handler may call
    // Close, which clears m_reply.
    writeAvailable();
    reportProgress({});
    if (!m_reply)
        return; // the handler closed the transfer, or writing failed
    // Copied before releaseTransfer hands the reply to deleteLater.
    const QNetworkReply::NetworkError error = m_reply->error();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString url = m_reply->url().toString();
    const InternetHeaders headers = m_reply->rawHeaderPairs();
    const FolderItem file = *m_target;
    // Released before the handler runs, so the file is closed and complete, and the handler may
    // start a new Get.
    releaseTransfer();
    // Example: a 404 gives ContentNotFoundError with a valid status, so it completes with status
    // 404. A refused connection (1) has no status and goes to Event_Error.
    if (error == QNetworkReply::NoError || (status.isValid() && isHttpStatusError(error)))
        Event_DownloadComplete(url, status.toInt(), headers, file);
    else
        Event_Error(int(error));
}

void HTTPSocket::fail(int code) {
    // Released first, so the handler sees isDownloading false.
    releaseTransfer();
    Event_Error(code);
}

void HTTPSocket::releaseTransfer() {
    // Drops any error that reportLater has queued for the transfer being ended.
    ++m_generation;
    m_catchUp->stop();
    if (m_reply) {
        // Disconnected before the abort, so the finished signal that abort emits does not reach
        // transferFinished.
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        // It may be emitting the signal that brought us here.
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

} // namespace framework
