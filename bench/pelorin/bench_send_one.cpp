// Pelorin's one send in milliseconds, into a relay folder of the file system the temporary
// folder is on: the message file writer without the flushes and with them (fdatasync before the
// file is named and fsync of the folder after, as Pelorin writes), and the real pbSend_Action
// of the main window, which flushes. The three kinds take turns in blocks of 20 sends, all into the same folder, so that
// all see the same disk while a flushed send does not stand just before each unflushed one (the
// journal commit it starts would be charged to the next send); the figures are medians and
// 90th percentiles over the sends.
// The window's one-second cube transition after a send is shortened to nothing here.
//
//   bench_pelorin_send_one [sends]     (default 200 of each kind; offscreen by default)

#include "codebasestd.h"
#include "framework/controls.h"
#include "framework/files.h"
#include "framework/transition.h"
#include "mainwindow.h"
#include "messagefile.h"
#include "pelorin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QString Number = QStringLiteral("07700 912345");
const QString Message = QStringLiteral("Hello Name 12345, this is a message from the one-send "
                                       "benchmark.");

double percentile(std::vector<double> times, double share) {
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, size_t(share * double(times.size())))];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    setProgramProfile(pelorinProfile());
    Pelorin app(argc, argv);
    framework::TransitionConnection::setTimeScaleForTests(0);
    const int sends = argc > 1 ? std::atoi(argv[1]) : 200;

    QTemporaryDir work;
    const QString relay = work.path() + QStringLiteral("/relay");
    QDir().mkpath(relay);
    const QString relayUrl = QUrl::fromLocalFile(relay).toString() + u'/';
    const QString settings = work.path() + QStringLiteral("/settings/Kestrine");
    framework::setSettingsFolderForTests(settings);
    QDir().mkpath(settings);
    QFile prefs(settings + QStringLiteral("/Pelorin_Preferences.r10"));
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write(QString(QStringLiteral("<pFrom>Bench</pFrom>\n<pRelayPath>") + relayUrl +
                            QStringLiteral("</pRelayPath>\n<pUpdateAtStartup>FALSE"
                                           "</pUpdateAtStartup>\n"))
                        .toUtf8());
    prefs.close();
    wMain* window = wMain::instance();
    (void)QTest::qWaitForWindowExposed(window);
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    if (window->lblRelayPath()->text() != relayUrl) {
        std::fprintf(stderr, "the window shows the relay folder %s\n",
                     qPrintable(window->lblRelayPath()->text()));
        return 1;
    }

    enum Kind { Unflushed, Flushed, SendAction, KindCount };
    std::vector<double> times[KindCount];
    const int block = 20;
    for (int first = 0; first < sends; first += block) {
        for (int kind = 0; kind < KindCount; ++kind)
            for (int i = first; i < std::min(sends, first + block); ++i) {
                QElapsedTimer timer;
                int32_t result = 0;
                if (kind == SendAction) {
                    window->edtNumber()->setText(Number);
                    window->edtMessage()->setText(Message);
                    timer.start();
                    window->pbSend_Action();
                    if (window->edtMessage()->Text() != u"Message Sent ...")
                        result = 1;
                } else {
                    timer.start();
                    result = messagefile::writeMessageFile(
                        relayUrl, Number, Message, QStringLiteral("Bench"),
                        mCodebaseStd::proDefaultNetworkIDString,
                        kind == Flushed ? messagefile::Flush::FileAndName
                                        : messagefile::Flush::None);
                }
                times[kind].push_back(double(timer.nsecsElapsed()) / 1e6);
                if (result != 0) {
                    std::fprintf(stderr, "send %d of kind %d failed\n", i, kind);
                    return 1;
                }
            }
    }
    const qsizetype files = QDir(relay).entryList({QStringLiteral("*.Xml")}, QDir::Files).size();
    std::printf("%d sends of each kind into %s (%lld files)\n", sends, qPrintable(relay),
                static_cast<long long>(files));
    std::printf("%-50s %10s %10s\n", "", "median ms", "p90 ms");
    const char* names[KindCount] = {"writer, no flush",
                                    "writer, data and name flushed (fdatasync, fsync)",
                                    "pbSend_Action (flushed)"};
    for (int kind = 0; kind < KindCount; ++kind)
        std::printf("%-50s %10.3f %10.3f\n", names[kind], percentile(times[kind], 0.5),
                    percentile(times[kind], 0.9));
    delete window;
    return files == 3 * sends ? 0 : 1;
}
