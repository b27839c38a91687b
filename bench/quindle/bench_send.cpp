// Sends one message to 10,000 and 100,000 selected rows through the real btnSend_Action of
// Quindle's main window, into an empty relay folder, and writes the same number of files of the
// same size with two plain C++ loops into empty folders of the same file system, in the same
// run: open/write/close, and publishing as the message file writer does (a hidden temporary
// file, a hard link to the final name, unlink). Names are drawn from 0 to 1000000 by all three.
// Goals: at most 1.25x the publishing loop, at most 2x open/write/close.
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
// each file has a temporary name of its own, as the writer's have.
int publishing(const std::string& folder, int files, const QByteArray& bytes) {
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
    std::printf("%8s | %10s %10s %10s | %12s %12s\n", "rows", "o/w/c ms", "publish ms",
                "btnSend ms", "vs publish", "vs o/w/c");
    bool goalsMet = true;
    int folderNumber = 0;
    const int repeats = 5;
    for (const int rows : sizes) {
        fillList(window->Listbox1(), rows);
        // Each method writes into a fresh empty folder; the order turns round from repeat to
        // repeat, and the file system settles (sync) before each timed run.
        std::vector<double> times[3];
        for (int repeat = 0; repeat < repeats; ++repeat) {
            for (int turn = 0; turn < 3; ++turn) {
                const int method = (turn + repeat) % 3;
                const QString folder = work.path() + QStringLiteral("/relay%1").arg(++folderNumber);
                QDir().mkpath(folder);
                int written = 0;
                size_t shown = 0;
                QString summary;
                if (method == 2) {
                    window->lblRelayPath()->setText(QUrl::fromLocalFile(folder).toString() + u'/');
                    window->edtMessage()->setEnabled(true);
                    window->setResizeable(true);
                    framework::DialogRecorder::clear();
                    framework::DialogRecorder::queueAnswer(
                        framework::MessageDialog::Result::Action);
                }
                ::sync();
                QElapsedTimer timer;
                timer.start();
                if (method == 0)
                    written = openWriteClose(folder.toStdString(), rows, bytes);
                else if (method == 1)
                    written = publishing(folder.toStdString(), rows, bytes);
                else
                    window->btnSend_Action();
                times[method].push_back(bench::msSince(timer));
                if (method == 2) {
                    written = xmlFiles(folder);
                    shown = framework::DialogRecorder::shown().size();
                    summary = framework::DialogRecorder::shown().back().explanation;
                }
                if (written != rows ||
                    (method == 2 && (shown != 1 || summary != u"Message(s) Sent Correctly ... "))) {
                    std::fprintf(stderr, "method %d wrote %d of %d files\n", method, written, rows);
                    return 1;
                }
                QDir(folder).removeRecursively();
            }
        }
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            for (int method = 0; method < 3; ++method) {
                std::printf("  method %d:", method);
                for (const double t : times[method])
                    std::printf(" %.0f", t);
                std::printf("\n");
            }
        double best[3], median[3];
        for (int method = 0; method < 3; ++method) {
            std::sort(times[method].begin(), times[method].end());
            best[method] = times[method].front();
            median[method] = times[method][times[method].size() / 2];
        }
        std::printf("%8d | %10.1f %10.1f %10.1f | %11.2fx %11.2fx   (best)\n", rows, best[0],
                    best[1], best[2], best[2] / best[1], best[2] / best[0]);
        std::printf("%8s | %10.1f %10.1f %10.1f | %11.2fx %11.2fx   (median)\n", "", median[0],
                    median[1], median[2], median[2] / median[1], median[2] / median[0]);
        std::fflush(stdout);
        if (median[2] / median[1] > 1.25 || median[2] / median[0] > 2.0)
            goalsMet = false;
    }
    std::printf("%d runs of each method per size; goals judged on the medians.\n", repeats);
    std::printf("goals (<= 1.25x publishing, <= 2x open/write/close): %s\n",
                goalsMet ? "met" : "NOT met");
    delete window;
    return 0;
}
