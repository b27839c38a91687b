/*
 * Gives each Pelorin test a clean setting: settings files written through a TestEnvironment, a
 * temporary relay folder whose file URL relayUrl() returns, the main window once open() has run, a
 * beep count and an UpdateCheckRecorder. While a fixture lives, numberentry's beep only raises its
 * counter. The write methods put settings files in place, and messageFiles() and readRelayFile()
 * read what the window leaves in the relay folder.
 */
#pragma once
// Pelorin's real main window in a clean environment: settings in a temporary folder, a relay
// folder of its own, beeps and update checks counted instead of made.

#include "codebasestd.h"
#include "framework/dialogs.h"
#include "framework/text.h"
#include "mainwindow.h"
#include "settingsfiles.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testwindows.h"
#include "updatecheckrecorder.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include "numberentry.h"

class PelorinFixture {
public:
    // The beep hook captures this, so copying is deleted and the destructor resets the hook to an
    // empty function, keeping any later beep away from a destroyed fixture.
    PelorinFixture() { numberentry::setBeepForTests([this] { ++beeps; }); }
    ~PelorinFixture() { numberentry::setBeepForTests({}); }
    PelorinFixture(const PelorinFixture&) = delete;
    PelorinFixture& operator=(const PelorinFixture&) = delete;

    QString relayUrl() const { return folderUrl(relay.path()); }

    void writeGeneralSettings(const QString& from, const QString& relayPath,
                              const QString& updateAtStartup) const
    {
        environment.writeGeneralSettings(QStringLiteral("Pelorin_Preferences.r10"), from,
                                         relayPath, updateAtStartup);
    }

    void writeScreenSettings(int height, int width, int left, int top, int trans) const
    {
        // Each value becomes one line of the screen settings file, so a left of 40 is written as
        // <pWinLeft>40</pWinLeft>.
        const auto line = [](const char* key, int value) -> QString {
            const QString name = QString::fromLatin1(key);
            return u'<' + name + u'>' + QString::number(value) + QStringLiteral("</") + name +
                   u'>';
        };
        environment.writeSettingsFile(QStringLiteral("Pelorin_Screen.r10"),
                                      {line("pWinHeight", height), line("pWinWidth", width),
                                       line("pWinLeft", left), line("pWinTop", top),
                                       line("pWinTrans", trans)});
    }

    // Opens the one main window and waits until it is in front.
    bool open()
    {
        window = wMain::instance();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        return activate();
    }

    bool activate() const { return ::activate(window); }

    QStringList messageFiles() const
    {
        // Hidden files are listed too, so a hidden file left in the relay folder shows up in the
        // list.
        return QDir(relay.path()).entryList(QDir::Files | QDir::Hidden);
    }

    QByteArray readRelayFile(const QString& name) const { return readBytes(relay.filePath(name)); }

    static const std::vector<framework::ShownDialog>& shownBoxes()
    {
        return framework::DialogRecorder::shown();
    }

    TestEnvironment environment;
    QTemporaryDir relay;
    wMain* window = nullptr;
    int beeps = 0;
    UpdateCheckRecorder updates;
};
