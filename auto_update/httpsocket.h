#pragma once
// The HTTP client that the update check and the download run on, over QNetworkAccessManager.
//
// - Get(url, timeoutSeconds) blocks: it waits in a local event loop that excludes user input
//   (the program keeps painting but takes no clicks or keys) and returns the body as text,
//   whatever the status, without following redirects. The wait ends when the answer is
//   complete, when timeoutSeconds pass without progress, when PageLimitBytes have arrived (the
//   rest is not read) or after PageWaitLimitSeconds in all, so a server that trickles bytes
//   cannot hold the program. After a time-out or a failure the result is what arrived so far.
// - Get(url, file) returns at once and streams the body into the file as it arrives, reporting
//   through the three Event_ handlers. The file is created, or emptied, when the transfer starts.
//   Redirects to other http/https addresses are followed. Progress is reported at most every
//   ProgressIntervalMs (a report per network packet would cost more than the transfer), and
//   always for the last bytes before the transfer ends or pauses.
// - Only http and https URLs are fetched. Any other (file:, data:, ftp:, text that is no URL)
//   is refused before a request is made: the blocking Get returns empty text, the download
//   reports Event_Error(RefusedURLError) and touches no file.
//
// Error numbers of Event_Error are QNetworkReply::NetworkError values (1 connection refused,
// 2 the server closed the connection early, 3 host not found, 4 time-out, 6 TLS handshake, 99
// other network failure, 301 protocol unknown, 399 protocol failure, ...), plus FileError. An
// HTTP error status (404, 500, ...) is no error here: the transfer completes with that status.

#include "framework/files.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QTimer;

namespace framework {

using InternetHeaders = QList<QPair<QByteArray, QByteArray>>;

// The URL as the client will fetch it, or nothing when it is not an http/https URL with a host.
std::optional<QUrl> DownloadableURL(const QString& url);

// Sets the file's type and creator codes as the extended attributes user.mac.type and
// user.mac.creator (codes shorter than four characters are padded with blanks). Where the file
// system takes no extended attributes, or the file is missing, nothing happens.
void SetMacTypeAndCreator(const QString& path, const QString& type, const QString& creator);

class HTTPSocket : public QObject {
    Q_OBJECT
public:
    // A URL that is not http/https, or cannot be parsed.
    static constexpr int RefusedURLError = QNetworkReply::ProtocolUnknownError;
    // The chosen file could not be created or written.
    static constexpr int FileError = 1000;

    // The blocking Get reads at most this much of a page.
    static constexpr qint64 PageLimitBytes = 1024 * 1024;
    // ... and waits at most this long in all.
    static constexpr int PageWaitLimitSeconds = 30;
    // Shortest time between two progress reports of a download.
    static constexpr int ProgressIntervalMs = 50;

    HTTPSocket();
    ~HTTPSocket() override;
    HTTPSocket(const HTTPSocket&) = delete;
    HTTPSocket& operator=(const HTTPSocket&) = delete;

    QString Get(const QString& url, int timeoutSeconds);
    void Get(const QString& url, const FolderItem& file);
    // Ends a running transfer; no event follows. What was written stays in the file.
    void Close();

    bool isDownloading() const { return m_reply != nullptr; }

    // Body bytes received so far, the length the server announced (0 when it gave none), and
    // the bytes read last (empty for a report that catches up after a quiet spell).
    virtual void Event_ReceiveProgress(qint64 bytesReceived, qint64 totalBytes,
                                       QByteArrayView newData);
    virtual void Event_Error(int code);
    virtual void Event_DownloadComplete(const QString& url, int status,
                                        const InternetHeaders& headers, const FolderItem& file);

private:
    void writeAvailable();
    void reportProgress(QByteArrayView newData);
    void transferFinished();
    void fail(int code);
    void releaseTransfer();

    QNetworkAccessManager* m_manager;
    QNetworkReply* m_reply = nullptr;
    std::unique_ptr<QFile> m_file;
    std::optional<FolderItem> m_target;
    qint64 m_received = 0;
    qint64 m_reported = -1; // m_received at the last progress report
    qint64 m_total = 0;
    QElapsedTimer m_sinceReport;
    QTimer* m_catchUp;  // reports bytes that came in just after a report
    QByteArray m_chunk; // read buffer, reused for every chunk
    // Bumped by every new transfer and by Close, so a queued report of an old one is dropped.
    quint64 m_generation = 0;
};

} // namespace framework
