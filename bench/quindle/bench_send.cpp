// Sends one message to 10,000 and 100,000 selected rows through the real btnSend_Action of
// Quindle's main window, into an empty relay folder, and writes the same number of files of the
// same size with three plain C++ loops into empty folders of the same file system, in the same
// run: open/write/close under the final name, the way message files used to be published (a
// hidden temporary file, a hard link to the final name, unlink), and the bare system calls of
// today's writer (an unnamed file, linked to its name, its identity read for taking the name
// back should the close fail, then the name opened for writing and closed so that a watching
// relay service hears of it), which is the least the Send can cost.
// Names are drawn from 0 to 1000000 by all four.
// Each is timed without and with the flush that ends a batch (one syncfs of the folder's file
// system): the send once with its final flush left out, once as it is; the loops once each,
// their syncfs timed on its own.
// Goals, on the medians: at most 1.0x temporary + link + unlink and at most 1.1x the bare
// system calls, without the flush (the per-row speed), and with it against the loops flushed
// alike. Open/write/close is shown for scale.
// The window's one-second cube transition is a fixed pause per press, not work per file; it is
// shortened to nothing here so that the figures compare the writing.
//
//   bench_quindle_send [rows ...]     (default 10000 100000; offscreen by default)

#include "benchcommon.h"
#include "codebasestd.h"
#include "framework/controls.h"
#include "framework/dialogs.h"
#include "framework/text.h"
#include "framework/transition.h"
#include "listbox.h"
#include "messagefile.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const QString Message = QStringLiteral("Hello [Name], this is a message from the batch benchmark.");

bool writeAll(int fd, const QByteArray& bytes) {
    return ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
}

std::string finalName(const std::string& folder, std::mt19937& random) {
    std::uniform_int_distribution<int> names(0, 1000000);
    return folder + '/' + std::to_string(names(random)) + ".Xml";
}

// open, write, close under the final name; a taken name is drawn again.
int openWriteClose(const std::string& folder, int files, const QByteArray& bytes) {
    std::mt19937 random{std::random_device{}()};
    int written = 0;
    while (written < files) {
        const int fd = ::open(finalName(folder, random).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        const bool ok = writeAll(fd, bytes);
        if (::close(fd) != 0 || !ok)
            return -1;
        ++written;
    }
    return written;
}

// A hidden temporary file, linked to its final name (drawn again while taken), then unlinked;
// each file has a temporary name of its own, as the old writer's had.
int temporaryLinkUnlink(const std::string& folder, int files, const QByteArray& bytes) {
    std::mt19937 random{std::random_device{}()};
    const std::string prefix = folder + "/.plain-" + std::to_string(::getpid()) + '-';
    for (int i = 0; i < files; ++i) {
        const std::string temporary = prefix + std::to_string(i) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        const bool ok = writeAll(fd, bytes);
        if (::close(fd) != 0 || !ok)
            return -1;
        for (;;) {
            if (::link(temporary.c_str(), finalName(folder, random).c_str()) == 0)
                break;
            if (errno != EEXIST)
                return -1;
        }
        ::unlink(temporary.c_str());
    }
    return files;
}

// An unnamed file in the folder, its data handed to the file system by closing a duplicate,
// linked to its final name (drawn again while taken) by its descriptor, or through /proc where
// the kernel refuses that, its identity read, and the name then opened for appending, its size
// set to the size it has and closed, as the writer does.
int unnamedLink(const std::string& folder, int files, const QByteArray& bytes) {
    std::mt19937 random{std::random_device{}()};
    for (int i = 0; i < files; ++i) {
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1;
        const bool ok = writeAll(fd, bytes) && ::close(::fcntl(fd, F_DUPFD_CLOEXEC, 0)) == 0;
        const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
        std::string target;
        for (;;) {
            target = finalName(folder, random);
            if (::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0 ||
                (errno == ENOENT && ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, target.c_str(),
                                             AT_SYMLINK_FOLLOW) == 0))
                break;
            if (errno != EEXIST)
                return -1;
        }
        struct stat identity;
        if (::fstat(fd, &identity) != 0 || ::close(fd) != 0 || !ok)
            return -1;
        const int announced =
            ::open(target.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat size;
        if (announced < 0 || ::fstat(announced, &size) != 0 ||
            ::ftruncate(announced, size.st_size) != 0 || ::close(announced) != 0)
            return -1;
    }
    return files;
}

// The batch's final flush, for the plain loops.
bool syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return synced;
}

int xmlFiles(const QString& folder) {
    return int(QDir(folder).entryList({QStringLiteral("*.Xml")}, QDir::Files).size());
}

void fillList(Listbox* list, int rows) {
    list->DeleteAllRows();
    RecipientListModel::BulkAppend append(*list->rows());
    for (int i = 0; i < rows; ++i) {
        const QString name = QStringLiteral("Name %1").arg(i + 1);
        const QString number = QStringLiteral("07700 9%1").arg(i % 100000, 5, 10, QLatin1Char('0'));
        const QStringView cells[] = {name, number};
        append.add(cells);
    }
    append.finish();
    list->selectAll();
}

} // namespace

int main(int argc, char** argv) {
    bench::prepareQuindleBench();
    Quindle app(argc, argv);
    framework::TransitionConnection::setTimeScaleForTests(0);
    // The run's summary box is read back below.
    framework::DialogRecorder::setRecording(true);

    const std::vector<int> sizes = bench::sizesFromArguments(argc, argv, {10000, 100000});

    QTemporaryDir work;
    bench::QuindleSession session(work.path() + QStringLiteral("/unused"));
    wMain* window = session.window();
    window->edtMessage()->setText(Message);
    // The plain loops write files of the size of a typical one of the batch.
    const QByteArray bytes = messagefile::content(
        QStringLiteral("07700 912345"),
        framework::Replace(Message, QStringLiteral("[Name]"), QStringLiteral("Name 12345")),
        QStringLiteral("Bench"), mCodebaseStd::proDefaultNetworkIDString);

    std::printf("file size %lld bytes, folders in %s\n", static_cast<long long>(bytes.size()),
                qPrintable(work.path()));
    enum Method {
        OpenWriteClose,
        TemporaryLinkUnlink,
        UnnamedLink,
        SendUnflushed,
        Send,
        MethodCount
    };
    bool goalsMet = true;
    int folderNumber = 0;
    const int repeats = 5;
    for (const int rows : sizes) {
        fillList(window->Listbox1(), rows);
        // Each method writes into a fresh empty folder; the order turns round from repeat to
        // repeat, and the file system settles (sync) before each timed run.
        std::vector<double> writing[MethodCount], flushed[MethodCount];
        for (int repeat = 0; repeat < repeats; ++repeat) {
            for (int turn = 0; turn < MethodCount; ++turn) {
                const int method = (turn + repeat) % MethodCount;
                const QString folder = work.path() + QStringLiteral("/relay%1").arg(++folderNumber);
                QDir().mkpath(folder);
                const bool sends = method == SendUnflushed || method == Send;
                int written = 0;
                size_t shown = 0;
                QString summary;
                if (sends) {
                    window->lblRelayPath()->setText(QUrl::fromLocalFile(folder).toString() + u'/');
                    window->edtMessage()->setEnabled(true);
                    window->setResizeable(true);
                    framework::DialogRecorder::clear();
                    framework::DialogRecorder::queueAnswer(
                        framework::MessageDialog::Result::Action);
                    messagefile::setFolderFlushSkippedForTests(method == SendUnflushed);
                }
                ::sync();
                QElapsedTimer timer;
                timer.start();
                bool synced = true;
                if (method == OpenWriteClose)
                    written = openWriteClose(folder.toStdString(), rows, bytes);
                else if (method == TemporaryLinkUnlink)
                    written = temporaryLinkUnlink(folder.toStdString(), rows, bytes);
                else if (method == UnnamedLink)
                    written = unnamedLink(folder.toStdString(), rows, bytes);
                else
                    window->btnSend_Action();
                const double writeMs = bench::msSince(timer);
                if (!sends)
                    synced = syncFolder(folder);
                const double allMs = bench::msSince(timer);
                if (sends) {
                    (method == Send ? flushed : writing)[method].push_back(allMs);
                    written = xmlFiles(folder);
                    shown = framework::DialogRecorder::shown().size();
                    summary = framework::DialogRecorder::shown().back().explanation;
                } else {
                    writing[method].push_back(writeMs);
                    flushed[method].push_back(allMs);
                }
                if (written != rows || !synced ||
                    (sends && (shown != 1 || summary != u"Message(s) Sent Correctly ... "))) {
                    std::fprintf(stderr, "method %d wrote %d of %d files\n", method, written, rows);
                    return 1;
                }
                QDir(folder).removeRecursively();
            }
        }
        messagefile::setFolderFlushSkippedForTests(false);
        const auto median = [](std::vector<double> times) {
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            for (int method = 0; method < MethodCount; ++method) {
                std::printf("  method %d:", method);
                for (const double t : writing[method])
                    std::printf(" %.0f", t);
                std::printf(" |");
                for (const double t : flushed[method])
                    std::printf(" %.0f", t);
                std::printf("\n");
            }
        const double owc = median(writing[OpenWriteClose]);
        const double old = median(writing[TemporaryLinkUnlink]);
        const double send = median(writing[SendUnflushed]);
        const double unnamed = median(writing[UnnamedLink]);
        const double owcFlushed = median(flushed[OpenWriteClose]);
        const double oldFlushed = median(flushed[TemporaryLinkUnlink]);
        const double unnamedFlushed = median(flushed[UnnamedLink]);
        const double sendFlushed = median(flushed[Send]);
        std::printf("%8d rows, medians   | %10s %14s %10s %10s | %9s %11s %9s\n", rows,
                    "o/w/c ms", "tmp+link ms", "floor ms", "btnSend ms", "vs o/w/c",
                    "vs tmp+link", "vs floor");
        std::printf("%21s | %10.1f %14.1f %10.1f %10.1f | %8.2fx %10.2fx %8.2fx   (%.1f / %.1f "
                    "us a row)\n",
                    "without final flush", owc, old, unnamed, send, send / owc, send / old,
                    send / unnamed, send * 1000 / rows, unnamed * 1000 / rows);
        std::printf("%21s | %10.1f %14.1f %10.1f %10.1f | %8.2fx %10.2fx %8.2fx\n",
                    "with final flush", owcFlushed, oldFlushed, unnamedFlushed, sendFlushed,
                    sendFlushed / owcFlushed, sendFlushed / oldFlushed,
                    sendFlushed / unnamedFlushed);
        std::fflush(stdout);
        if (send / old > 1.0 || send / unnamed > 1.1 || sendFlushed / oldFlushed > 1.0 ||
            sendFlushed / unnamedFlushed > 1.1)
            goalsMet = false;
    }
    std::printf("%d runs of each method per size; goals judged on the medians.\n", repeats);
    std::printf("goals (<= 1.0x temporary + link + unlink, <= 1.1x the bare system calls, "
                "without and with the final flush): %s\n",
                goalsMet ? "met" : "NOT met");
    delete window;
    return 0;
}
