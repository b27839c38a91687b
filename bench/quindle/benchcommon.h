#pragma once
// What the Quindle benchmarks share: the real application object and main window in a
// temporary settings folder, and the process's resident memory.

#include "../benchmemory.h"
#include "framework/files.h"
#include "mainwindow.h"
#include "quindle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// Starts a new peak from the current resident size (Linux: clear_refs 5).
inline bool resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear);
}

// Before the application object: the offscreen platform unless another is asked for, Qt's own
// dialogs, and Quindle's start-up preparations.
inline void prepareQuindleBench() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    prepareQuindle();
}

// The sizes given on the command line, else the defaults.
inline std::vector<int> sizesFromArguments(int argc, char** argv, std::vector<int> defaults) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    return sizes.empty() ? defaults : sizes;
}

inline double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// A settings folder of its own with a general settings file naming relayFolder, and the
// program's main window opened on it, as at a normal start.
class QuindleSession {
public:
    explicit QuindleSession(const QString& relayFolder) {
        const QString folder = m_settings.path() + QStringLiteral("/Kestrine");
        framework::setSettingsFolderForTests(folder);
        QDir().mkpath(folder);
        QFile prefs(folder + QStringLiteral("/Quindle_Preferences.r10"));
        if (prefs.open(QIODevice::WriteOnly)) {
            const QString relay = QUrl::fromLocalFile(relayFolder).toString() + u'/';
            prefs.write(QString(QStringLiteral("<pFrom>Bench</pFrom>\n<pRelayPath>") + relay +
                                QStringLiteral("</pRelayPath>\n<pUpdateAtStartup>FALSE"
                                               "</pUpdateAtStartup>\n"))
                            .toUtf8());
        }
        prefs.close();
        m_window = wMain::instance();
        (void)QTest::qWaitForWindowExposed(m_window);
        m_window->activateWindow();
        (void)QTest::qWaitForWindowActive(m_window);
    }
    wMain* window() const { return m_window; }

private:
    QTemporaryDir m_settings;
    wMain* m_window = nullptr;
};

} // namespace bench
