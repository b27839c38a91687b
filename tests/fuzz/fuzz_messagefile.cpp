// A (number, message, signature, network identity) tuple through the message file builder:
// the file must be well-formed XML that reads back to the same values, less what XML 1.0
// cannot carry.
#include "fuzzcommon.h"
#include "messagefile.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <cstdint>

namespace {

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// What a reader sees of a value: XML-illegal characters gone, line ends normalised to LF.
QString expected(const QString& value)
{
    QString kept;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            kept += c;
            kept += value[++i];
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            kept += c;
        }
    }
    kept.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    kept.replace(u'\r', u'\n');
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Four values separated by NUL bytes, read as UTF-16 so that every code unit can occur.
    const QString all = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    QStringList parts = all.split(QChar(0));
    while (parts.size() < 4)
        parts << QString();
    const QByteArray file = messagefile::content(parts[0], parts[1], parts[2], parts[3]);

    QXmlStreamReader reader(file);
    QStringList values;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != u"SMS")
            values << reader.readElementText();
    }
    check(!reader.hasError() && values.size() == 4);
    for (int i = 0; i < 4; ++i)
        check(values[i] == expected(parts[i]));
    return 0;
}
