// Imports generated recipient files ("Name N,07700 900NNN", one per line) through the real
// Import_CSV of Quindle's main window, the open-file dialog answered with the file, and reads
// the same file with a plain C++ loop that splits each line at commas into strings, in the same
// run. Prints the times and their ratio, the peak resident memory per byte of file, and how
// quickly the window scrolls to the end and selects all rows right after.
// Goals at 1,000,000 lines: at most 3x the plain loop, under 6 bytes of memory per file byte.
//
//   bench_quindle_import [lines ...]     (default 10000 100000 1000000; offscreen by default)

#include "benchcommon.h"
#include "framework/dialogs.h"
#include "listbox.h"

#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string generateFile(const QString& folder, int lines) {
    const std::string path =
        QString(folder + QStringLiteral("/recipients_%1.csv").arg(lines)).toStdString();
    std::ofstream out(path, std::ios::binary);
    char line[64];
    for (int n = 1; n <= lines; ++n) {
        const int length = std::snprintf(line, sizeof line, "Name %d,07700 900%03d\n", n, n % 1000);
        out.write(line, length);
    }
    return path;
}

long fileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return long(in.tellg());
}

// Appends the line's fields, split at commas, to fields.
void splitAtCommas(const std::string& line, std::vector<std::string>& fields) {
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos) {
            fields.emplace_back(line, start);
            return;
        }
        fields.emplace_back(line, start, comma - start);
        start = comma + 1;
    }
}

// The baseline: read every line and split it at commas into strings.
size_t plainSplit(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string> fields;
    size_t total = 0;
    while (std::getline(in, line)) {
        fields.clear();
        splitAtCommas(line, fields);
        total += fields.size();
    }
    return total;
}

// The same, keeping every row's strings, as a list must.
size_t plainSplitKeep(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::vector<std::string>> rows;
    while (std::getline(in, line))
        splitAtCommas(line, rows.emplace_back());
    return rows.size();
}

template <typename F> double bestOf(int runs, F&& run) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, bench::msSince(timer));
    }
    return best;
}

void emptyList(wMain* window) {
    framework::DialogRecorder::queueFileAnswer(std::nullopt);
    window->Import_CSV();
    QCoreApplication::processEvents();
    framework::DialogRecorder::clear();
}

} // namespace

int main(int argc, char** argv) {
    bench::prepareQuindleBench();
    Quindle app(argc, argv);

    const std::vector<int> sizes = bench::sizesFromArguments(argc, argv, {10000, 100000, 1000000});

    QTemporaryDir work;
    bench::QuindleSession session(work.path());
    wMain* window = session.window();
    Listbox* list = window->Listbox1();

    std::printf("%9s %9s | %9s %9s | %9s %9s %6s | %9s %9s %6s | %8s %8s %8s %8s\n", "lines",
                "file MB", "plain ms", "keep ms", "first ms", "import ms", "ratio", "peak MB",
                "growth MB", "B/B", "paint ms", "end ms", "selAll", "SelCount");
    bool goalsMet = true;
    for (const int lines : sizes) {
        const std::string path = generateFile(work.path(), lines);
        const long bytes = fileSize(path);
        plainSplit(path); // the file is in the page cache for everyone
        const double keep = bestOf(2, [&] { plainSplitKeep(path); });

        // The plain loop and the import take turns, so that both meet the machine as it is.
        double plain = 1e300;
        double import = 1e300, first = 0;
        long peakKiB = 0, growthKiB = 0;
        for (int run = 0; run < 5; ++run) {
            plain = std::min(plain, bestOf(1, [&] { plainSplit(path); }));
            emptyList(window);
            bench::resetPeakRss();
            const long before = bench::currentRssKiB();
            framework::DialogRecorder::queueFileAnswer(QString::fromStdString(path));
            QElapsedTimer timer;
            timer.start();
            window->Import_CSV();
            const double took = bench::msSince(timer);
            import = std::min(import, took);
            if (run == 0) {
                first = took;
                peakKiB = bench::peakRssKiB();
                growthKiB = peakKiB - before;
            }
            if (list->ListCount() != lines ||
                window->lbInfo()->text() != QStringLiteral("Finished Import ...")) {
                std::fprintf(stderr, "import of %d lines gave %d rows\n", lines, list->ListCount());
                return 1;
            }
        }

        // The window right after: drawn, scrolled to the end, every row selected.
        QElapsedTimer timer;
        timer.start();
        window->repaint();
        const double paint = bench::msSince(timer);
        timer.restart();
        list->scrollToBottom();
        window->repaint();
        const double end = bench::msSince(timer);
        const bool atEnd =
            list->rowAt(list->viewport()->height() - 1) == lines - 1 ||
            list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
        timer.restart();
        list->selectAll();
        window->repaint();
        const double selectAll = bench::msSince(timer);
        timer.restart();
        const int selected = list->SelCount();
        const double selCount = bench::msSince(timer);
        if (!atEnd || selected != lines) {
            std::fprintf(stderr, "window not usable after %d lines\n", lines);
            return 1;
        }

        const double perByte = double(peakKiB) * 1024.0 / double(bytes);
        std::printf(
            "%9d %9.2f | %9.1f %9.1f | %9.1f %9.1f %5.2fx | %9.1f %9.1f %6.2f | %8.1f %8.1f "
            "%8.1f %8.3f\n",
            lines, double(bytes) / 1e6, plain, keep, first, import, import / plain,
            double(peakKiB) / 1024.0, double(growthKiB) / 1024.0, perByte, paint, end, selectAll,
            selCount);
        std::fflush(stdout);
        if (lines >= 1000000 && (import / plain > 3.0 || perByte >= 6.0))
            goalsMet = false;
        emptyList(window);
        std::remove(path.c_str());
    }
    std::printf("plain: read and split at commas, best of 5 taken in turns with the imports; keep: "
                "the same keeping every row; first: the first import (memory touched for the "
                "first time), import: best of 5; "
                "ratio: import / plain; B/B: peak resident bytes of the whole process (during the "
                "first import) per byte of file; growth: that peak over the resident size before; "
                "paint, end (scroll to the last row), selAll, SelCount: the window right after.\n");
    std::printf("goals at 1,000,000 lines (<= 3x, < 6 B/B): %s\n", goalsMet ? "met" : "NOT met");
    delete window;
    return 0;
}
