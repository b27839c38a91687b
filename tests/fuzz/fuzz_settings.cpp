// A settings line through both cuts, and a whole general settings file through loading, saving
// and loading again: what was loaded must save back to the same values. The same bytes as a
// window-position file are applied to Pelorin's real main window, in both forms: with the
// window's lower bounds, and as read (the loader applies them itself).
#include "framework/files.h"
#include "framework/text.h"
#include "fuzzcommon.h"
#include "mainwindow.h"
#include "pelorin.h"
#include "programinfo.h"
#include "settingsfiles.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>

namespace {

wMain* window = nullptr;

void writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(folder().filePath(name));
    check(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Whatever the file held, the window stands where a window system can show it.
void checkShowable() {
    QCoreApplication::processEvents();
    constexpr int Edge = MainWindowBase::ShowableExtent;
    check(window->Left() >= -Edge - 100 && window->Left() <= Edge + 100);
    check(window->Top() >= -Edge - 100 && window->Top() <= Edge + 100);
    check(window->Width() >= 0 && window->Width() <= Edge);
    check(window->Height() >= 0 && window->Height() <= Edge);
}

void applyWindowPosition(const QByteArray& bytes) {
    writeFile(mProgramInfo::pScreenSettingsFileName, bytes);
    ProgramProfile profile = pelorinProfile();
    setProgramProfile(profile);
    mScreenSettings::LoadPrefs();
    window->sGetWindowPosition();
    checkShowable();
    profile.windowPosition = WindowPositionForm::FourValuesApplied;
    setProgramProfile(profile);
    mScreenSettings::LoadPrefs();
    checkShowable();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    framework::setSettingsFolderForTests(folder().path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    setProgramProfile(pelorinProfile());
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = {name, nullptr};
    new Pelorin(argc, argv);
    // A relay folder, so that opening the window shows no Settings window of its own.
    mProgramInfo::pProgramName = QStringLiteral("Pelorin");
    mProgramInfo::SetConstants();
    writeFile(mProgramInfo::pGeneralSettingsFileName,
              "<pFrom>F</pFrom>\n"
              "<pRelayPath>file:///tmp/</pRelayPath>\n"
              "<pUpdateAtStartup>FALSE</pUpdateAtStartup>\n");
    window = wMain::instance();
    QCoreApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    // Any line, any key: the cuts never fail, and the number form is the number of the text.
    for (const char* key : {"pFrom", "pRelayPath", "pWinLeft", ""}) {
        const QString tag = QString::fromLatin1(key);
        const QString value = mGeneralSettings::ParsePrefs(text, tag);
        check(value.size() <= text.size());
        check(mScreenSettings::ParsePrefs(text, tag) == framework::ToInt32(framework::Val(value)));
    }

    QFile file(folder().filePath(mProgramInfo::pGeneralSettingsFileName));
    check(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    mGeneralSettings::pFrom.clear();
    mGeneralSettings::pRelayPath.clear();
    mGeneralSettings::pUpdateAtStartup.clear();
    mGeneralSettings::LoadPrefs();
    const QString from = mGeneralSettings::pFrom;
    const QString relay = mGeneralSettings::pRelayPath;
    const QString update = mGeneralSettings::pUpdateAtStartup;
    check(relay.endsWith(u'/') || relay.endsWith(u'\\'));

    mGeneralSettings::SavePrefs(from, relay, update);
    mGeneralSettings::LoadPrefs();
    check(mGeneralSettings::pFrom == from);
    check(mGeneralSettings::pRelayPath == relay);
    check(mGeneralSettings::pUpdateAtStartup == update);

    applyWindowPosition(bytes);
    return 0;
}
