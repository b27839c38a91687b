// Downloads a large body from a local server through the update download (cAutoUpdate's
// check, offer, save and progress window, streaming into a file) and reads the same bytes with
// a plain blocking socket loop, in the same run; prints the times, their ratio and the peak
// resident memory. Goal: within 1.5x of the plain loop, under 64 MiB peak.
//
//   bench_download [megabytes]      (default 200; runs offscreen unless a platform is chosen)

#include "../benchmemory.h"
#include "autoupdate.h"
#include "autoupdatewindow.h"
#include "framework/dialogs.h"
#include "localhttpserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// These are the routes the two local servers answer: the page that the version check reads, and
// the generated body it points to.
const QString PagePath = QStringLiteral("/autoupdate/pelorin_osx.html");
const QString FilePath = QStringLiteral("/files/pelorin_2.0.1.zip");

// GET over a plain blocking socket; the body goes into `path` (or nowhere). Body bytes read.
qint64 plainSocketLoop(quint16 port, const char* path, int outputFd) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // The loop below stops only when recv returns 0 or an error, so the count is complete only if
    // the server closes the connection after the body.
    const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size())) {
        ::close(fd);
        return -1;
    }
    std::vector<char> buffer(256 * 1024);
    qint64 body = 0;
    bool inBody = false;
    std::string head;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        const char* data = buffer.data();
        ssize_t size = n;
        // Header bytes are collected until the blank line. If head holds 100 bytes and the blank
        // line ends at 60, the last 40 bytes of this read are the start of the body.
        if (!inBody) {
            head.append(data, size_t(n));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            inBody = true;
            const size_t bodyInHead = head.size() - (end + 4);
            data = buffer.data() + (n - ssize_t(bodyInHead));
            size = ssize_t(bodyInHead);
        }
        // A failed write stops the loop, and main then reports the run as a short transfer.
        if (outputFd >= 0 && size > 0 && ::write(outputFd, data, size_t(size)) != size)
            break;
        body += size;
    }
    ::close(fd);
    return body;
}

struct Timing {
    double seconds = 0;
    qint64 bytes = 0;
};

Timing timePlain(quint16 port, const QString& file, bool toFile) {
    int fd = -1;
    // The output file is created and truncated before the clock starts, so only the transfer and
    // the writes are timed.
    if (toFile)
        fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer clock;
    clock.start();
    const qint64 bytes = plainSocketLoop(port, FilePath.toLatin1().constData(), fd);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (fd >= 0)
        ::close(fd);
    return {seconds, bytes};
}

// The update path as the program runs it: the check finds 2.0.1, the offer and the save
// dialog are answered, and the progress window shows the download until it closes itself.
Timing timeUpdateDownload(const QString& file) {
    // Answers from the previous round are dropped. Action then answers the update offer, and the
    // file path answers the save dialog.
    framework::DialogRecorder::clear();
    framework::DialogRecorder::queueAnswer(framework::MessageDialog::Result::Action);
    framework::DialogRecorder::queueFileAnswer(file);
    QElapsedTimer clock;
    clock.start();
    {
        auto checker = std::make_shared<cAutoUpdate>();
        checker->CheckVersion(nullptr, QStringLiteral("pelorin_osx"), true);
    }
    // The wait ends when the progress window is destroyed. If the check opened no window, the size
    // reported below is whatever file is there, and main treats a mismatch as a short transfer.
    if (wAutoUpdate* window = wAutoUpdate::existing()) {
        QEventLoop loop;
        QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The byte count is the saved file's size, not the number of bytes received.
    return {seconds, QFileInfo(file).size()};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for a non-number, and the max raises that to 1 MiB.
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const qint64 size = megabytes * 1024 * 1024;

    LocalHttpServerThread server(
        [&](LocalHttpServer& s) { s.setRoute(FilePath, LocalHttpServer::generated(size)); });
    if (!server.listening()) {
        std::fprintf(stderr, "could not listen on 127.0.0.1\n");
        return 1;
    }
    // The page is routed after the port is known.
    LocalHttpServerThread pageServer([&](LocalHttpServer& s) {
        const QByteArray url = server.url(FilePath).toUtf8();
        s.setRoute(PagePath,
                   LocalHttpServer::page("<version>2.0.1</version><name>Pelorin 2.0.1</name><url>" +
                                         url + "</url>"));
    });
    // The update check asks the page server, whose page gives the first server's file URL.
    cAutoUpdate::SetUpdateHost(pageServer.hostAndPort());

    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("plain.bin"));
    const QString updateFile = dir.filePath(QStringLiteral("pelorin_osx.zip"));
    // This is measured after both servers are running and before any transfer.
    const long rssBefore = bench::currentRssKiB();

    const int rounds = 5;
    std::vector<double> plainDropped, plainToFile, update;
    // Each round runs the three kinds in the same order, then deletes both files so the next round
    // writes new ones.
    for (int round = 0; round < rounds; ++round) {
        const Timing dropped = timePlain(server.port(), plainFile, false);
        const Timing toFile = timePlain(server.port(), plainFile, true);
        const Timing downloaded = timeUpdateDownload(updateFile);
        // Any transfer that is not exactly size bytes ends the run with status 1.
        if (dropped.bytes != size || toFile.bytes != size || downloaded.bytes != size) {
            std::fprintf(stderr, "short transfer: %lld / %lld / %lld of %lld bytes\n",
                         (long long)dropped.bytes, (long long)toFile.bytes,
                         (long long)downloaded.bytes, (long long)size);
            return 1;
        }
        plainDropped.push_back(dropped.seconds);
        plainToFile.push_back(toFile.seconds);
        update.push_back(downloaded.seconds);
        QFile::remove(updateFile);
        QFile::remove(plainFile);
    }
    // The best figure is the fastest of the rounds. The median of five sorted values is the third
    // one, at index 2.
    const auto best = [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double mb = double(size) / (1024.0 * 1024.0);

    std::printf("download of %.0f MiB from 127.0.0.1, best of %d rounds\n", mb, rounds);
    std::printf("  plain socket loop, bytes dropped : %7.3f s  (%6.0f MiB/s)\n", best(plainDropped),
                mb / best(plainDropped));
    std::printf("  plain socket loop, into a file   : %7.3f s  (%6.0f MiB/s)\n", best(plainToFile),
                mb / best(plainToFile));
    std::printf("  update download (cAutoUpdate)    : %7.3f s  (%6.0f MiB/s)\n", best(update),
                mb / best(update));
    std::printf("  ratio update / plain into a file : %7.2f x  (goal <= 1.5)\n",
                best(update) / best(plainToFile));
    std::printf("  ratio update / plain dropped     : %7.2f x\n",
                best(update) / best(plainDropped));
    std::printf("  medians: plain into a file %.3f s, update %.3f s, ratio %.2f x\n",
                median(plainToFile), median(update), median(update) / median(plainToFile));
    std::printf("  resident before the transfers    : %7.1f MiB\n", double(rssBefore) / 1024.0);
    // VmHWM covers the whole process since it started, including the two in-process server
    // threads.
    std::printf("  peak resident (VmHWM)            : %7.1f MiB  (goal < 64)\n",
                double(bench::peakRssKiB()) / 1024.0);
    return 0;
}
