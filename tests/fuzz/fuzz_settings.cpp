// A settings line through both cuts, and a whole general settings file through loading, saving
// and loading again: what was loaded must save back to the same values.
#include "framework/files.h"
#include "framework/text.h"
#include "fuzzcommon.h"
#include "programinfo.h"
#include "settingsfiles.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>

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
    return 0;
}
