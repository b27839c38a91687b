// A settings line through both cuts, and a whole general settings file through loading, saving
// and loading again: what was loaded must save back to the same values.
#include "framework/files.h"
#include "programinfo.h"
#include "settingsfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// In memory where the machine allows it: every save syncs its file to disk.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/kestrine-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kestrine-fuzz-XXXXXX"));
    return dir;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    framework::setSettingsFolderForTests(folder().path());
    mProgramInfo::pProgramName = QStringLiteral("Pelorin");
    mProgramInfo::SetConstants();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    // Any line, any key: the cuts never fail, and the number form is the number of the text.
    for (const char* key : {"pFrom", "pRelayPath", "pWinLeft", ""}) {
        const QString value = mGeneralSettings::ParsePrefs(text, QString::fromLatin1(key));
        check(value.size() <= text.size());
        mScreenSettings::ParsePrefs(text, QString::fromLatin1(key));
    }

    QFile file(folder().filePath(mProgramInfo::pGeneralSettingsFileName));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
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
    return 0;
}
