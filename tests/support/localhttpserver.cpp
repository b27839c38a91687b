/*
 * A loopback HTTP server for tests that answers by request path with configured routes. A route's
 * body can be large without being stored: it is a head, then filler that is either one repeated
 * byte or a fixed repeating pattern, then a tail, and `slice` builds any byte range on demand.
 * Each accepted socket gets a Connection that collects the request up to the blank line, records
 * the path with its query dropped, and picks the matching route or a 404 page. Depending on the
 * route's mode, the server then closes at once, never answers, trickles the body on a timer, or
 * streams it in chunks driven by bytesWritten, optionally stopping at a limit where it cuts off or
 * pauses until resumePaused. LocalHttpServerThread runs one server on its own thread, configured
 * before it moves there.
 */
#include "localhttpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// A prime period, so the pattern never lines up with power-of-two chunk sizes.
constexpr qint64 PatternPeriod = 65521;
// Largest slice handed to the socket in one write while streaming.
constexpr qint64 WriteChunk = 64 * 1024;
// How much the server keeps queued in a socket before it waits for bytesWritten.
constexpr qint64 WriteQueueLimit = 256 * 1024;

// One period of the pattern is built on first use; filler byte at offset o is block[o %
// PatternPeriod], so any offset can be recomputed independently of the others.
const QByteArray& patternBlock() {
    static const QByteArray block = [] {
        QByteArray bytes(PatternPeriod, Qt::Uninitialized);
        for (qint64 k = 0; k < PatternPeriod; ++k)
            bytes[k] = char((k * 131 + (k >> 7)) & 0xFF);
        return bytes;
    }();
    return block;
}

// Statuses not listed get the phrase "Status" so the status line keeps its three parts.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

// Walks the head, then the filler, then the tail, copying only the part that overlaps [offset,
// end). `end` is clipped to size() and a negative length counts as zero. For example, with head
// "ab", three filler bytes 'x' and tail "yz", slice(1, 4) takes "b" from the head and "xxx" from
// the filler, and stops at the tail: "bxxx".
QByteArray LocalHttpServer::Body::slice(qint64 offset, qint64 length) const {
    const qint64 end = std::min(size(), offset + std::max<qint64>(length, 0));
    QByteArray out;
    if (offset >= end)
        return out;
    out.reserve(end - offset);
    qint64 at = offset;
    // head
    if (at < head.size()) {
        const qint64 n = std::min<qint64>(head.size(), end) - at;
        out.append(head.constData() + at, n);
        at += n;
    }
    // filler
    const qint64 fillerEnd = head.size() + fillerSize;
    while (at < end && at < fillerEnd) {
        const qint64 fillerOffset = at - head.size();
        // A non-negative fillerByte means one repeated byte; a negative one selects the pattern.
        if (fillerByte >= 0) {
            const qint64 n = std::min(end, fillerEnd) - at;
            out.append(n, char(fillerByte));
            at += n;
        } else {
            const qint64 inPeriod = fillerOffset % PatternPeriod;
            // Each copy stops at the end of the current period, so the loop wraps back to the
            // start of the block. For example, inPeriod 65520 copies at most one byte, and the
            // next pass starts at 0.
            const qint64 n = std::min({end - at, fillerEnd - at, PatternPeriod - inPeriod});
            out.append(patternBlock().constData() + inPeriod, n);
            at += n;
        }
    }
    // tail
    if (at < end) {
        // The offset into the tail is counted from where the filler ends.
        const qint64 tailOffset = at - fillerEnd;
        out.append(tail.constData() + tailOffset, end - at);
    }
    return out;
}

LocalHttpServer::Route LocalHttpServer::page(const QByteArray& body, int status) {
    Route route;
    route.status = status;
    route.body.head = body;
    return route;
}

// The body is filler only. Because the route sets a Content-Type, startAnswer does not add
// text/html.
LocalHttpServer::Route LocalHttpServer::generated(qint64 size, int fillerByte) {
    Route route;
    route.body.fillerSize = size;
    route.body.fillerByte = fillerByte;
    route.headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    return route;
}

// Per-socket state. `started` is set once the request head has been parsed, `sent` counts body
// bytes only (the head is not included), and `trickle` is created only for Mode::Trickle.
struct LocalHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray request;
    Route route;
    bool started = false;
    bool finished = false; // the server has sent all it means to send
    bool paused = false;
    qint64 sent = 0; // body bytes handed to the socket
    QTimer* trickle = nullptr;
};

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

// Each socket's signals are disconnected from this object before abort(), so the disconnected
// handler cannot run forget on a connection being deleted here.
LocalHttpServer::~LocalHttpServer() {
    for (Connection* connection : std::as_const(m_connections)) {
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->trickle;
        delete connection->socket;
        delete connection;
    }
}

// Port 0 lets the system pick a free port; port() reads it afterwards.
bool LocalHttpServer::listen() {
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 LocalHttpServer::port() const {
    return m_server->serverPort();
}

QString LocalHttpServer::hostAndPort() const {
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

QString LocalHttpServer::url(const QString& path) const {
    return QStringLiteral("http://") + hostAndPort() + path;
}

void LocalHttpServer::setRoute(const QString& path, const Route& route) {
    m_routes[path] = route;
}

// Switching to Mode::Answer drops the limit, so sendMore streams the rest of the body and
// bytesWritten keeps driving it from then on.
void LocalHttpServer::resumePaused() {
    for (Connection* connection : std::as_const(m_connections)) {
        if (connection->paused) {
            connection->paused = false;
            connection->route.mode = Mode::Answer;
            sendMore(connection);
        }
    }
}

// Listens on a free loopback port and then closes it, so nothing is listening there when the port
// is returned. Returns 0 if listening fails.
quint16 LocalHttpServer::refusingPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Takes every pending connection. The lambdas capture the raw Connection pointer, and forget
// disconnects them before deleting it.
void LocalHttpServer::accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* connection = new Connection;
        connection->socket = socket;
        m_connections.append(connection);
        connect(socket, &QTcpSocket::readyRead, this,
                [this, connection] { readRequest(connection); });
        // Trickle answers are paced by their timer, and paused ones wait for resumePaused; every
        // other answer continues whenever queued bytes drain.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, connection] {
            if (!connection->finished && !connection->paused &&
                connection->route.mode != Mode::Trickle)
                sendMore(connection);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            // Counts a close as the client's when no answer had started, or when it had started
            // but not finished. Closes the server makes itself come after `finished` is set, so
            // they are not counted.
            if (connection->started ? !connection->finished : true)
                ++m_closedByClient;
            forget(connection);
        });
    }
}

// Requests can arrive in several reads, so bytes are collected until the blank line that ends the
// headers.
void LocalHttpServer::readRequest(Connection* connection) {
    if (connection->started) {
        connection->socket->readAll(); // a body or a second request: not looked at
        return;
    }
    connection->request += connection->socket->readAll();
    if (!connection->request.contains("\r\n\r\n"))
        return;
    // The request line is split on spaces and the second part is the target, so "GET /a?b=1
    // HTTP/1.1" gives the path "/a". A line with fewer than two parts gives an empty path.
    const QByteArray firstLine = connection->request.left(connection->request.indexOf("\r\n"));
    const QList<QByteArray> parts = firstLine.split(' ');
    QString path = parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
    if (const qsizetype query = path.indexOf(u'?'); query >= 0)
        path.truncate(query);
    // Every parsed path is recorded in arrival order, including those that get a 404.
    m_requested.append(path);
    startAnswer(connection, path);
}

void LocalHttpServer::startAnswer(Connection* connection, const QString& path) {
    connection->started = true;
    const auto found = m_routes.constFind(path);
    // The route is copied, so a later setRoute does not change an answer already in progress.
    connection->route = found != m_routes.constEnd() ? *found : page("Not Found", 404);
    const Route& route = connection->route;

    switch (route.mode) {
    case Mode::CloseAtOnce:
        connection->finished = true;
        connection->socket->disconnectFromHost();
        return;
    case Mode::NeverAnswer:
        return;
    default:
        break;
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonPhrase(route.status) + "\r\n";
    // Without Content-Length, the client can find the end of the body only when the connection
    // closes, which "Connection: close" promises for every answered route.
    if (route.sendContentLength)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    bool hasContentType = false;
    // The route's headers are searched case-insensitively; text/html is added only if none of them
    // is a Content-Type.
    for (const auto& header : route.headers)
        hasContentType =
            hasContentType || header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    if (!hasContentType)
        head += "Content-Type: text/html\r\n";
    head += "Connection: close\r\n";
    for (const auto& header : route.headers)
        head += header.first + ": " + header.second + "\r\n";
    head += "\r\n";
    connection->socket->write(head);

    // Each tick writes the next trickleBytes of the body. For example, a 10-byte body with
    // trickleBytes 4 goes out as 4, 4 and 2 bytes, after which the timer stops and the answer
    // finishes.
    if (route.mode == Mode::Trickle) {
        connection->trickle = new QTimer;
        connection->trickle->setInterval(route.trickleIntervalMs);
        connect(connection->trickle, &QTimer::timeout, this, [this, connection] {
            const Route& r = connection->route;
            connection->socket->write(r.body.slice(connection->sent, r.trickleBytes));
            connection->sent = std::min(r.body.size(), connection->sent + r.trickleBytes);
            if (connection->sent >= r.body.size()) {
                connection->trickle->stop();
                finishAnswer(connection);
            }
        });
        connection->trickle->start();
        return;
    }
    sendMore(connection);
}

// Writes chunks of up to WriteChunk while less than WriteQueueLimit is queued, then returns;
// bytesWritten calls it again later. PauseAfter and CutAfter stop at `limit`. For example, a limit
// of 100000 goes out as chunks of 65536 and 34464; CutAfter then closes with the body short, and
// PauseAfter waits.
void LocalHttpServer::sendMore(Connection* connection) {
    const Route& route = connection->route;
    QTcpSocket* socket = connection->socket;
    qint64 end = route.body.size();
    if (route.mode == Mode::PauseAfter || route.mode == Mode::CutAfter)
        end = std::min(end, route.limit);
    while (connection->sent < end && socket->bytesToWrite() < WriteQueueLimit) {
        const QByteArray chunk =
            route.body.slice(connection->sent, std::min(WriteChunk, end - connection->sent));
        socket->write(chunk);
        connection->sent += chunk.size();
    }
    if (connection->sent < end)
        return;
    // Pauses only if body bytes remain past the limit; a limit at or beyond the body size finishes
    // normally.
    if (route.mode == Mode::PauseAfter && connection->sent < route.body.size()) {
        connection->paused = true;
        return;
    }
    finishAnswer(connection);
}

void LocalHttpServer::finishAnswer(Connection* connection) {
    connection->finished = true;
    // Closes once the queued bytes are out.
    connection->socket->disconnectFromHost();
}

// The socket and timer are released with deleteLater because this runs inside the socket's own
// disconnected signal. The Connection itself is deleted at once, after its signals have been
// disconnected.
void LocalHttpServer::forget(Connection* connection) {
    m_connections.removeOne(connection);
    if (connection->trickle) {
        connection->trickle->stop();
        connection->trickle->disconnect(this);
        connection->trickle->deleteLater();
    }
    connection->socket->disconnect(this);
    connection->socket->deleteLater();
    delete connection;
}

// Setup runs on the calling thread before the move, so routes are in place before any connection
// arrives. listen() then runs on the worker thread through a blocking call, so m_port is set, or 0
// on failure, by the time the constructor returns.
LocalHttpServerThread::LocalHttpServerThread(const std::function<void(LocalHttpServer&)>& setup) {
    m_server = new LocalHttpServer;
    setup(*m_server);
    m_thread.start();
    m_server->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        m_server, [this] { m_port = m_server->listen() ? m_server->port() : 0; },
        Qt::BlockingQueuedConnection);
}

// The server is deleted on its own thread, where its sockets live, before the thread is stopped
// and joined.
LocalHttpServerThread::~LocalHttpServerThread() {
    LocalHttpServer* server = m_server;
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QString LocalHttpServerThread::hostAndPort() const {
    return QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString LocalHttpServerThread::url(const QString& path) const {
    return QStringLiteral("http://") + hostAndPort() + path;
}
