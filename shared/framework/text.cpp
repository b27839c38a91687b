/*
 * Gives string, number and random helpers whose positions are 1-based and counted in code points,
 * so a surrogate pair counts as one character. Text without surrogates takes Qt's index-based
 * paths directly. Other text goes through the helpers that convert between code point positions
 * and UTF-16 indexes. Searches and comparisons are case-sensitive, and input that is out of range
 * gives empty text or 0. Random draws can be redirected to a test source.
 */
#include "framework/text.h"

#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace framework {
namespace {

// Without surrogates, each QChar is one code point, so UTF-16 indexes are already positions.
bool hasSurrogates(QStringView text)
{
    for (QChar c : text)
        if (c.isSurrogate())
            return true;
    return false;
}

// UTF-16 index of the code point at 0-based position cp (text.size() when past the end).
qsizetype indexOfCodePoint(QStringView text, qsizetype cp)
{
    qsizetype i = 0;
    // A well-formed pair is stepped over as one code point, and a lone surrogate counts as one on
    // its own. For "a😀b" with cp 2, i moves from 0 to 1 for a and from 1 to 3 for the pair, giving
    // 3, the index of b.
    while (i < text.size() && cp > 0) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++i;
        --cp;
    }
    return i;
}

qsizetype codePointsBefore(QStringView text, qsizetype index)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < index; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

std::function<int32_t(int32_t, int32_t)>& randomSource()
{
    static std::function<int32_t(int32_t, int32_t)> source;
    return source;
}

} // namespace

qsizetype Len(QStringView text)
{
    if (!hasSurrogates(text))
        return text.size();
    return codePointsBefore(text, text.size());
}

qsizetype InStr(QStringView text, QStringView sought)
{
    // Answers a 1-based code point position, or 0 when not found. An empty sought text is found at
    // 1 in any text except the empty one.
    if (sought.isEmpty())
        return text.isEmpty() ? 0 : 1;
    const qsizetype index = text.indexOf(sought, 0, Qt::CaseSensitive);
    if (index < 0)
        return 0;
    return codePointsBefore(text, index) + 1;
}

QString Mid(QStringView text, qsizetype start, qsizetype length)
{
    if (length <= 0 || text.isEmpty())
        return {};
    if (start < 1)
        start = 1;
    if (!hasSurrogates(text)) {
        if (start - 1 >= text.size())
            return {};
        return text.mid(start - 1, length).toString();
    }
    // In "a😀b", Mid(2, 1) gives from 1, and counting one code point in "😀b" gives to 3, so the
    // pair comes back whole. A start past the end makes from the size, and the result is empty.
    const qsizetype from = indexOfCodePoint(text, start - 1);
    const qsizetype to = from + indexOfCodePoint(text.mid(from), length);
    return text.mid(from, to - from).toString();
}

QString Mid(QStringView text, qsizetype start)
{
    // This length is longer than any text, so the rest is taken. It is halved so that adding a
    // position to it stays within qsizetype.
    return Mid(text, start, std::numeric_limits<qsizetype>::max() / 2);
}

QString Right(QStringView text, qsizetype count)
{
    const qsizetype length = Len(text);
    if (count <= 0)
        return {};
    if (count >= length)
        return text.toString();
    return Mid(text, length - count + 1);
}

QString Uppercase(const QString& text) { return text.toUpper(); }

// Orders by code point, not by UTF-16 unit. U+FF5E sorts before U+1F600 even though its unit
// 0xFF5E is above the pair's first unit 0xD83D. A prefix sorts before the longer text, and the
// answer is -1, 0 or 1.
int Compare(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca = a[i].unicode(), cb = b[j].unicode();
        if (a[i].isHighSurrogate() && i + 1 < a.size() && a[i + 1].isLowSurrogate()) {
            ca = QChar::surrogateToUcs4(a[i], a[i + 1]);
            ++i;
        }
        if (b[j].isHighSurrogate() && j + 1 < b.size() && b[j + 1].isLowSurrogate()) {
            cb = QChar::surrogateToUcs4(b[j], b[j + 1]);
            ++j;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QString Str(int32_t value) { return QString::number(value); }

QString Str(double value)
{
    // value == 0 also holds for negative zero, so it prints as "0" too.
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

double Val(QStringView text)
{
    // Reads only the leading number: spaces or tabs, a sign, ASCII digits, an optional fraction
    // and an exponent. Anything after that is ignored. " 12.5e3xyz" gives 12500, "-.5" gives -0.5,
    // and text without a digit gives 0.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype begin = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsBegin = i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    bool anyDigit = i > digitsBegin;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        const qsizetype fractionBegin = i;
        while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9')
            ++i;
        anyDigit = anyDigit || i > fractionBegin;
    }
    if (!anyDigit)
        return 0;
    // An exponent counts only when it has digits: in "1e" or "1e+" the e is left out, and the
    // value is 1.
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype e = i + 1;
        if (e < text.size() && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        const qsizetype expDigits = e;
        while (e < text.size() && text[e].unicode() >= '0' && text[e].unicode() <= '9')
            ++e;
        if (e > expDigits)
            i = e;
    }
    bool ok = false;
    const double value = text.mid(begin, i - begin).toString().toDouble(&ok);
    return ok ? value : 0;
}

int32_t ToInt32(double value)
{
    // NaN gives 0, and values at or beyond the int32 limits are clamped to them. Everything else
    // truncates toward zero, so -3.7 gives -3.
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
double Round(double value) { return std::round(value); }

QString Replace(const QString& text, const QString& oldText, const QString& newText)
{
    // Only the first match is replaced. An empty oldText leaves the text unchanged.
    if (oldText.isEmpty())
        return text;
    const qsizetype index = text.indexOf(oldText, 0, Qt::CaseSensitive);
    if (index < 0)
        return text;
    QString result = text;
    result.replace(index, oldText.size(), newText);
    return result;
}

qsizetype CountFields(QStringView text, QStringView separator)
{
    if (separator.isEmpty())
        return 1;
    // Separators are counted as NthField steps over them: "aaa" holds one "aa", not two.
    qsizetype fields = 1;
    for (qsizetype at = text.indexOf(separator, 0, Qt::CaseSensitive); at >= 0;
         at = text.indexOf(separator, at + separator.size(), Qt::CaseSensitive))
        ++fields;
    return fields;
}

QString NthField(QStringView text, QStringView separator, qsizetype n)
{
    if (n < 1)
        return {};
    if (separator.isEmpty())
        return n == 1 ? text.toString() : QString();
    qsizetype from = 0;
    // Steps over n - 1 separators, and running out of separators first means the field does not
    // exist. For NthField("a,b,c", ",", 2), from is 2 and end is the comma at 3, giving "b". The
    // last field runs to the end of the text.
    for (qsizetype field = 1; field < n; ++field) {
        const qsizetype next = text.indexOf(separator, from, Qt::CaseSensitive);
        if (next < 0)
            return {};
        from = next + separator.size();
    }
    const qsizetype end = text.indexOf(separator, from, Qt::CaseSensitive);
    return text.mid(from, end < 0 ? -1 : end - from).toString();
}

QString TextBetweenTags(const QString& source, const QString& tagName)
{
    // Uses InStr's 1-based code point positions. For "<a>xy</a>" and "a", the text starts at 1 + 3
    // = 4 and the closing tag starts at 6, so Mid takes 2 characters, "xy".
    const QString open = u'<' + tagName + u'>';
    const qsizetype start = InStr(source, open) + Len(open);
    const qsizetype end = InStr(source, QString(QStringLiteral("</") + tagName + u'>'));
    return Mid(source, start, end - start);
}

QString Chr(uint32_t code)
{
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
}

uint32_t Asc(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // A leading well-formed pair gives its full code point, and a lone surrogate gives its own
    // unit value.
    if (text[0].isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

namespace Random {

int32_t InRange(int32_t low, int32_t high)
{
    // A test source, once set, takes every draw. Otherwise both ends are included: bounded
    // excludes its upper bound, hence high + 1, computed in 64 bits so that the int32 maximum does
    // not overflow.
    if (const auto& source = randomSource())
        return source(low, high);
    // Each draw comes straight from the system's entropy source, so it is as independent of
    // every other draw as one from a generator made and seeded for this call alone; seeding
    // such a generator took about 5 us, more than a batch can spare per message file.
    return int32_t(QRandomGenerator::system()->bounded(qint64(low), qint64(high) + 1));
}

// An empty function makes InRange draw from the system again.
void setSourceForTests(std::function<int32_t(int32_t, int32_t)> source)
{
    randomSource() = std::move(source);
}

} // namespace Random
} // namespace framework
