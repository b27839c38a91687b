/*
 * Points the framework's test hooks at the fixture's own state: a settings folder inside a
 * QTemporaryDir, sped-up transitions, a quit handler that counts instead of exiting, dialog
 * recording, and a fixed single network interface. The constructor installs these hooks and the
 * destructor removes them. reset() runs between tests and puts every module global the programs
 * read back to empty or zero. It also deletes the settings folder, so the writers recreate it with
 * mkpath before writing.
 */
#include "testenvironment.h"

#include "codebasestd.h"
#include "framework/application.h"
#include "framework/dialogs.h"
#include "framework/files.h"
#include "framework/text.h"
#include "framework/transition.h"
#include "programinfo.h"
#include "settingsfiles.h"

#include <QDir>
#include <QFile>

TestEnvironment::TestEnvironment()
{
    framework::setSettingsFolderForTests(settingsFolder());
    // Transitions run at a hundredth of their length; for example, a 500 ms fade takes 5 ms.
    framework::TransitionConnection::setTimeScaleForTests(0.01);
    // The handler captures this; the destructor clears it before the object goes away.
    framework::setQuitHandlerForTests([this](int code) {
        ++m_quits;
        m_lastQuitCode = code;
    });
    framework::DialogRecorder::setRecording(true);
    installFixedNetwork();
}

TestEnvironment::~TestEnvironment()
{
    // Recorded dialogs are cleared before recording stops, so the next environment starts with
    // none.
    framework::DialogRecorder::clear();
    framework::DialogRecorder::setRecording(false);
    framework::setQuitHandlerForTests({});
    framework::setSettingsFolderForTests({});
}

void TestEnvironment::installFixedNetwork()
{
    // A single interface that is both up and running, with the same address, mask and MAC that
    // NetworkId spells out.
    mCodebaseStd::setInterfaceSourceForTests([] {
        mCodebaseStd::InterfaceCandidate eth0;
        eth0.up = eth0.running = true;
        eth0.info = {QStringLiteral("192.0.2.10"), QStringLiteral("255.255.255.0"),
                     QStringLiteral("02:00:00:AA:BB:CC")};
        return std::vector<mCodebaseStd::InterfaceCandidate>{eth0};
    });
}

void TestEnvironment::reset()
{
    installFixedNetwork();
    // This removes the folder itself as well as its files; writeSettingsFile recreates it.
    QDir(settingsFolder()).removeRecursively();
    framework::DialogRecorder::clear();
    // An empty source puts Random back to its normal source.
    framework::Random::setSourceForTests({});
    // Settings values loaded by an earlier test would otherwise carry over into the next one.
    mGeneralSettings::pFrom.clear();
    mGeneralSettings::pRelayPath.clear();
    mGeneralSettings::pUpdateAtStartup.clear();
    mScreenSettings::pWinHeight = mScreenSettings::pWinWidth = 0;
    mScreenSettings::pWinLeft = mScreenSettings::pWinTop = mScreenSettings::pWinTrans = 0;
    mProgramInfo::pScreenSettingsFileName.clear();
    mProgramInfo::pGeneralSettingsFileName.clear();
    mCodebaseStd::proPlatform.clear();
    mCodebaseStd::proIPaddress.clear();
    mCodebaseStd::proSubnetMask.clear();
    mCodebaseStd::proMACaddress.clear();
    mCodebaseStd::proDefaultNetworkIDString.clear();
    // The counters go back to their initial state, with -1 meaning that no quit has happened yet.
    m_quits = 0;
    m_lastQuitCode = -1;
}

void TestEnvironment::writeSettingsFile(const QString& name, const QStringList& lines) const
{
    // The folder may be missing after reset(), so it is created first.
    QDir().mkpath(settingsFolder());
    QFile file(settingsFile(name));
    // When the file cannot be opened, nothing is written, and the test sees the file as absent.
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const QString& line : lines)
        file.write(line.toUtf8() + '\n');
}

QStringList TestEnvironment::generalSettingsLines(const QString& from, const QString& relayPath,
                                                  const QString& updateAtStartup)
{
    // Values are not escaped: a from value of "x<y" gives the line "<pFrom>x<y</pFrom>".
    return {QStringLiteral("<pFrom>") + from + QStringLiteral("</pFrom>"),
            QStringLiteral("<pRelayPath>") + relayPath + QStringLiteral("</pRelayPath>"),
            QStringLiteral("<pUpdateAtStartup>") + updateAtStartup +
                QStringLiteral("</pUpdateAtStartup>")};
}

void TestEnvironment::writeGeneralSettings(const QString& name, const QString& from,
                                           const QString& relayPath,
                                           const QString& updateAtStartup) const
{
    writeSettingsFile(name, generalSettingsLines(from, relayPath, updateAtStartup));
}
