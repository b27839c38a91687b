// An update page through the element reader for the four tags it uses, and its version through
// the comparison with the program's version.
#include "framework/text.h"
#include "fuzzcommon.h"
#include "updatelogic.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString page = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool plain = std::none_of(page.cbegin(), page.cend(), [](QChar c) { return c.isSurrogate(); });
    for (const char* tag : {"version", "url", "name", "description"}) {
        const QString name = QString::fromLatin1(tag);
        const QString value = autoupdate::ParseKey(name, page);
        check(value.isEmpty() || page.contains(value));
        // Where both tags stand in order, the value is exactly the text between them.
        const QString open = u'<' + name + u'>';
        const qsizetype p = page.indexOf(open);
        const qsizetype q = page.indexOf(QString(QStringLiteral("</") + name + u'>'));
        if (plain && p >= 0 && q >= p + open.size())
            check(value == page.mid(p + open.size(), q - p - open.size()));
        if (q < 0)
            check(value.isEmpty());
    }
    const QString version = autoupdate::ParseKey(QStringLiteral("version"), page);
    const QString current = QStringLiteral("2.0.0");
    const bool newer = autoupdate::IsNewerVersion(version, current);
    check(newer == (framework::Compare(version, current) > 0));
    check(!(newer && autoupdate::IsNewerVersion(current, version)));
    check(!autoupdate::IsNewerVersion(version, version));
    return 0;
}
