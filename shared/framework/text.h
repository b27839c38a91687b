#pragma once
// Text and number operations with the semantics the program's code is written against:
// positions are 1-based, 0 means "not found", and lengths and positions count characters
// (Unicode code points), not UTF-16 units.
//
// Choices where the classic behaviour is open:
// - Comparisons, InStr and Replace are case-sensitive (ordinal, by code point).
// - Mid with a zero or negative length gives empty text; a start below 1 is taken as 1.
// - Val reads the leading number of the text ("12abc" is 12, "abc" is 0, " -3.5e2x" is -350).
// - Round takes halves away from zero (2.5 -> 3, -2.5 -> -3).
// - CountFields of any text is its separator count + 1, so an empty text has one empty field.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

namespace framework {

qsizetype Len(QStringView text);
qsizetype InStr(QStringView text, QStringView sought);
QString Mid(QStringView text, qsizetype start, qsizetype length);
QString Mid(QStringView text, qsizetype start); // from start to the end
QString Right(QStringView text, qsizetype count);
QString Uppercase(const QString& text);

// <0, 0, >0 as the first differing code point decides; a text that goes on past the end of
// the other ranks after it.
int Compare(QStringView a, QStringView b);

QString Str(int32_t value);
QString Str(double value);
double Val(QStringView text);
// Val's Double as Int32: truncated toward zero, clamped to the Int32 range, NaN gives 0.
int32_t ToInt32(double value);
double Round(double value);

QString Replace(const QString& text, const QString& oldText, const QString& newText);
qsizetype CountFields(QStringView text, QStringView separator);
QString NthField(QStringView text, QStringView separator, qsizetype n);
// The text between the first "<tagName>" and the first "</tagName>", as InStr and Mid find
// them: a missing opening tag counts as position 0, a closing tag before the start gives "".
QString TextBetweenTags(const QString& source, const QString& tagName);

QString Chr(uint32_t code);
uint32_t Asc(QStringView text); // code of the first character; 0 for empty text

// The line ending used in multi-line message texts.
inline constexpr QStringView EndOfLine = u"\n";

namespace Random {
// An integer in [low, high], both included, drawn afresh from the system's generator.
int32_t InRange(int32_t low, int32_t high);
// Tests replace the draw to make names predictable; an empty function restores the default.
void setSourceForTests(std::function<int32_t(int32_t, int32_t)> source);
} // namespace Random

} // namespace framework
