/*
 * Unit tests for the text helpers, pinning down behaviour that differs from plain QString calls:
 * positions and lengths count Unicode characters rather than UTF-16 units, positions start at one
 * with zero meaning "not found", and out-of-range arguments clip instead of failing. Most tests
 * come in pairs: the `_data` slot builds a table of named rows, and Qt Test runs the matching slot
 * once per row, fetching each column by name with QFETCH. The `Smile` constant is used across the
 * tables to show where surrogate pairs would break a count made in UTF-16 units.
 */
#include "framework/text.h"

#include <QTest>

using namespace framework;

// U+1F600, one character that takes two UTF-16 units.
static const QString Smile = QString::fromUcs4(U"\U0001F600");

// Qt Test calls each `_data` slot before the slot of the same name and then runs that slot once
// per row it added.
class TestText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lenCountsCharacters_data();
    void lenCountsCharacters();
    void inStr_data();
    void inStr();
    void mid_data();
    void mid();
    void right_data();
    void right();
    void compare_data();
    void compare();
    void strOfNumbers();
    void val_data();
    void val();
    void toInt32Clamps();
    void roundTakesHalvesAwayFromZero_data();
    void roundTakesHalvesAwayFromZero();
    void replaceFirstOnly_data();
    void replaceFirstOnly();
    void fields_data();
    void fields();
    void chrAndAsc();
    void randomStaysInBoundsAndCanBeSteered();
};

void TestText::lenCountsCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("empty") << QString() << qsizetype(0);
    QTest::newRow("ascii") << QStringLiteral("Hello") << qsizetype(5);
    // The accented letter is one precomposed code point (U+00E9), so the word counts four
    // characters.
    QTest::newRow("accented") << QStringLiteral("caf\u00e9") << qsizetype(4);
    // `Smile` occupies two UTF-16 units, so QString::size() would give 4 here; Len must give 3.
    QTest::newRow("astral") << QString(QStringLiteral("a") + Smile + QStringLiteral("b")) << qsizetype(3);
}

void TestText::lenCountsCharacters()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, length);
    // The column types must match the QFETCH types exactly, which is why every length is wrapped
    // in qsizetype.
    QCOMPARE(Len(text), length);
}

// Positions are one-based and 0 means "absent". In "<a>x</a>", "</a>" starts at zero-based index
// 4, so InStr reports 5. The search is case-sensitive and returns the first match only.
void TestText::inStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sought");
    QTest::addColumn<qsizetype>("position");
    QTest::newRow("first") << QStringLiteral("<a>x</a>") << QStringLiteral("<a>") << qsizetype(1);
    QTest::newRow("later") << QStringLiteral("<a>x</a>") << QStringLiteral("</a>") << qsizetype(5);
    QTest::newRow("first of two") << QStringLiteral("a.b.c") << QStringLiteral(".") << qsizetype(2);
    QTest::newRow("absent") << QStringLiteral("abc") << QStringLiteral("d") << qsizetype(0);
    QTest::newRow("case matters") << QStringLiteral("ABC") << QStringLiteral("b") << qsizetype(0);
    QTest::newRow("empty text") << QString() << QStringLiteral("a") << qsizetype(0);
    // "x" is the third UTF-16 unit but the second character, so the expected 2 proves the position
    // counts characters.
    QTest::newRow("after astral") << QString(Smile + QStringLiteral("x")) << QStringLiteral("x")
                                  << qsizetype(2);
}

void TestText::inStr()
{
    QFETCH(QString, text);
    QFETCH(QString, sought);
    QFETCH(qsizetype, position);
    QCOMPARE(InStr(text, sought), position);
}

// Mid takes a one-based start and a length in characters. A length that runs past the end is
// clipped ("abc", 2, 10 gives "bc"). A start past the end, a zero length or a negative length all
// give an empty string. A start below one is treated as one.
void TestText::mid_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("result");
    QTest::newRow("middle") << QStringLiteral("abcdef") << qsizetype(2) << qsizetype(3)
                            << QStringLiteral("bcd");
    QTest::newRow("past end") << QStringLiteral("abc") << qsizetype(2) << qsizetype(10)
                              << QStringLiteral("bc");
    QTest::newRow("start past end") << QStringLiteral("abc") << qsizetype(5) << qsizetype(2)
                                    << QString();
    QTest::newRow("zero length") << QStringLiteral("abc") << qsizetype(1) << qsizetype(0)
                                 << QString();
    QTest::newRow("negative length") << QStringLiteral("abc") << qsizetype(2) << qsizetype(-4)
                                     << QString();
    QTest::newRow("start below one") << QStringLiteral("abc") << qsizetype(0) << qsizetype(2)
                                     << QStringLiteral("ab");
    QTest::newRow("empty text") << QString() << qsizetype(1) << qsizetype(3) << QString();
    // Start 2 with length 2 on "a", Smile, "bc" must return the whole Smile plus "b"; counting in
    // UTF-16 units would split the surrogate pair.
    QTest::newRow("astral") << QString(QStringLiteral("a") + Smile + QStringLiteral("bc"))
                            << qsizetype(2) << qsizetype(2) << QString(Smile + QStringLiteral("b"));
}

void TestText::mid()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, length);
    QFETCH(QString, result);
    QCOMPARE(Mid(text, start, length), result);
}

// Right returns the last `count` characters, or the whole text when `count` is larger than the
// text.
void TestText::right_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("result");
    QTest::newRow("last") << QStringLiteral("/relay/") << qsizetype(1) << QStringLiteral("/");
    QTest::newRow("empty") << QString() << qsizetype(1) << QString();
    QTest::newRow("more than all") << QStringLiteral("ab") << qsizetype(5) << QStringLiteral("ab");
    // One character from the right must return both UTF-16 units of `Smile`.
    QTest::newRow("astral") << QString(QStringLiteral("a") + Smile) << qsizetype(1) << Smile;
}

void TestText::right()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QFETCH(QString, result);
    QCOMPARE(Right(text, count), result);
}

// The expected results show Compare working character by character on character codes, not on
// numbers. "10.0.0" sorts before "2.0.0" because '1' is below '2'. A blank (32) and a full stop
// (46) sort below any digit (48 and up). 'T' (84) sorts below 't' (116). A string sorts after its
// own beginning.
void TestText::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("equal") << QStringLiteral("2.0.0") << QStringLiteral("2.0.0") << 0;
    QTest::newRow("last digit") << QStringLiteral("2.0.1") << QStringLiteral("2.0.0") << 1;
    QTest::newRow("longer after its beginning") << QStringLiteral("2.0.0b") << QStringLiteral("2.0.0")
                                                << 1;
    QTest::newRow("2.0.10 after 2.0.0") << QStringLiteral("2.0.10") << QStringLiteral("2.0.0") << 1;
    QTest::newRow("10.0.0 before 2.0.0") << QStringLiteral("10.0.0") << QStringLiteral("2.0.0") << -1;
    QTest::newRow("blank before digit") << QStringLiteral(" 2.1.0") << QStringLiteral("2.0.0") << -1;
    QTest::newRow("full stop before digit") << QStringLiteral("2.") << QStringLiteral("20") << -1;
    QTest::newRow("capitals differ") << QStringLiteral("TRUE") << QStringLiteral("true") << -1;
}

void TestText::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int result = Compare(a, b);
    // Only the sign of Compare is fixed, so the result is reduced to -1, 0 or 1 before comparing.
    QCOMPARE((result > 0) - (result < 0), sign);
    // The swapped call must give the opposite sign, so the ordering is checked in both directions.
    QCOMPARE((Compare(b, a) > 0) - (Compare(b, a) < 0), -sign);
}

// Whole doubles print without a fractional part ("5", not "5.0"), and negative zero prints as "0"
// with no sign.
void TestText::strOfNumbers()
{
    QCOMPARE(Str(int32_t(0)), QStringLiteral("0"));
    QCOMPARE(Str(int32_t(-300)), QStringLiteral("-300"));
    QCOMPARE(Str(int32_t(1000000)), QStringLiteral("1000000"));
    QCOMPARE(Str(1.5), QStringLiteral("1.5"));
    QCOMPARE(Str(5.0), QStringLiteral("5"));
    QCOMPARE(Str(0.13), QStringLiteral("0.13"));
    QCOMPARE(Str(-2.25), QStringLiteral("-2.25"));
    QCOMPARE(Str(-0.0), QStringLiteral("0"));
}

// Val reads the longest leading number and ignores the rest. Leading blanks are skipped. Text with
// no number, an empty string and a lone sign all give 0. In "7e" the exponent mark has no digits,
// so only the 7 counts. "-3.5e2x" reads as -3.5 × 10², which is -350.
void TestText::val_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("integer") << QStringLiteral("552") << 552.0;
    QTest::newRow("negative") << QStringLiteral("-300") << -300.0;
    QTest::newRow("leading number") << QStringLiteral("12abc") << 12.0;
    QTest::newRow("no number") << QStringLiteral("abc") << 0.0;
    QTest::newRow("leading blanks") << QStringLiteral("  42") << 42.0;
    QTest::newRow("fraction") << QStringLiteral("3.75px") << 3.75;
    QTest::newRow("exponent") << QStringLiteral("-3.5e2x") << -350.0;
    QTest::newRow("lone sign") << QStringLiteral("-") << 0.0;
    QTest::newRow("dangling exponent") << QStringLiteral("7e") << 7.0;
}

void TestText::val()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(Val(text), value);
}

// ToInt32 truncates toward zero (299.9 gives 299, -5.7 gives -5). Values beyond the int32 range
// clamp to its limits, and NaN gives 0.
void TestText::toInt32Clamps()
{
    QCOMPARE(ToInt32(299.9), 299);
    QCOMPARE(ToInt32(-5.7), -5);
    QCOMPARE(ToInt32(1e12), std::numeric_limits<int32_t>::max());
    QCOMPARE(ToInt32(-1e12), std::numeric_limits<int32_t>::min());
    QCOMPARE(ToInt32(std::nan("")), 0);
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, where round-half-to-even would
// give 2 and -2.
void TestText::roundTakesHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::newRow("2.5") << 2.5 << 3.0;
    QTest::newRow("-2.5") << -2.5 << -3.0;
    QTest::newRow("12.5 hundredths") << 12.5 << 13.0;
    QTest::newRow("2.4") << 2.4 << 2.0;
    QTest::newRow("150") << 150.0 << 150.0;
}

void TestText::roundTakesHalvesAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(double, rounded);
    QCOMPARE(Round(value), rounded);
}

// Only the first "[Name]" is replaced. The match is case-sensitive, and an empty replacement just
// removes the placeholder.
void TestText::replaceFirstOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("one") << QStringLiteral("Hi [Name]!") << QStringLiteral("Ann")
                         << QStringLiteral("Hi Ann!");
    QTest::newRow("two") << QStringLiteral("[Name] and [Name]") << QStringLiteral("Ann")
                         << QStringLiteral("Ann and [Name]");
    QTest::newRow("empty name") << QStringLiteral("Hi [Name]!") << QString()
                                << QStringLiteral("Hi !");
    QTest::newRow("none") << QStringLiteral("Hello") << QStringLiteral("Ann")
                          << QStringLiteral("Hello");
    QTest::newRow("case matters") << QStringLiteral("Hi [name]") << QStringLiteral("Ann")
                                  << QStringLiteral("Hi [name]");
}

void TestText::replaceFirstOnly()
{
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(Replace(text, QStringLiteral("[Name]"), replacement), result);
}

// Fields split on the literal separator with no quote handling: the quoted comma still splits, and
// blanks around separators are kept. A line has one more field than separator matches, so an empty
// line is one empty field and a trailing separator adds an empty last field. With "aa" in "aaa",
// the match at the start is consumed and the search resumes after it, leaving the fields "" and
// "a".
void TestText::fields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("two") << QStringLiteral("Ann,0123") << QStringLiteral(",")
                         << QStringList{QStringLiteral("Ann"), QStringLiteral("0123")};
    QTest::newRow("quoted comma")
        << QStringLiteral("\"Smith, Ann\",0123") << QStringLiteral(",")
        << QStringList{QStringLiteral("\"Smith"), QStringLiteral(" Ann\""), QStringLiteral("0123")};
    QTest::newRow("blanks kept") << QStringLiteral("Ann , 0123") << QStringLiteral(",")
                                 << QStringList{QStringLiteral("Ann "), QStringLiteral(" 0123")};
    QTest::newRow("empty fields") << QStringLiteral(",a,,") << QStringLiteral(",")
                                  << QStringList{QString(), QStringLiteral("a"), QString(), QString()};
    QTest::newRow("tab") << QStringLiteral("Ann\t0123") << QStringLiteral("\t")
                         << QStringList{QStringLiteral("Ann"), QStringLiteral("0123")};
    QTest::newRow("other separator is text") << QStringLiteral("Ann,0123") << QStringLiteral("\t")
                                             << QStringList{QStringLiteral("Ann,0123")};
    QTest::newRow("empty line") << QString() << QStringLiteral(",") << QStringList{QString()};
    QTest::newRow("separator that overlaps itself") << QStringLiteral("aaa") << QStringLiteral("aa")
                                                    << QStringList{QString(), QStringLiteral("a")};
    QTest::newRow("two-character separator") << QStringLiteral("x::y::") << QStringLiteral("::")
                                             << QStringList{QStringLiteral("x"), QStringLiteral("y"), QString()};
}

void TestText::fields()
{
    QFETCH(QString, line);
    QFETCH(QString, separator);
    QFETCH(QStringList, fields);
    QCOMPARE(CountFields(line, separator), fields.size());
    // Field numbers start at one, so field n is list index n - 1.
    for (qsizetype n = 1; n <= fields.size(); ++n)
        QCOMPARE(NthField(line, separator, n), fields.at(n - 1));
    // Asking for one field past the last, or for field 0, must give an empty string rather than
    // fail.
    QCOMPARE(NthField(line, separator, fields.size() + 1), QString());
    QCOMPARE(NthField(line, separator, 0), QString());
}

// Asc returns the code point of the first character only, or 0 for an empty string, and it handles
// astral characters. Chr turns a code point back into text, including astral ones. EndOfLine is a
// lone line feed.
void TestText::chrAndAsc()
{
    QCOMPARE(Chr(9), QStringLiteral("\t"));
    QCOMPARE(Asc(QStringLiteral(".")), 46u);
    QCOMPARE(Asc(QStringLiteral("ab")), 97u);
    QCOMPARE(Asc(QString()), 0u);
    QCOMPARE(Asc(Smile), 0x1F600u);
    QCOMPARE(Chr(0x1F600), Smile);
    QCOMPARE(EndOfLine, QStringView(u"\n"));
}

void TestText::randomStaysInBoundsAndCanBeSteered()
{
    bool sawLow = false, sawHigh = false;
    // Across 2000 draws from 0..3, both 0 and 3 must appear, which shows the range includes both
    // bounds.
    for (int i = 0; i < 2000; ++i) {
        const int32_t value = Random::InRange(0, 3);
        QVERIFY(value >= 0 && value <= 3);
        sawLow = sawLow || value == 0;
        sawHigh = sawHigh || value == 3;
    }
    QVERIFY(sawLow && sawHigh); // both bounds are included
    // The test source receives the low and high bounds; returning `high` shows InRange hands back
    // the source's value unchanged, even for a wide range.
    Random::setSourceForTests([](int32_t, int32_t high) { return high; });
    QCOMPARE(Random::InRange(0, 1000000), 1000000);
    // An empty function is set once the check is done, so the steered source is not left in place.
    Random::setSourceForTests({});
}

// The main function builds no QApplication. The generated .moc file supplies the meta-object code
// that the Q_OBJECT class, declared in this .cpp, needs.
QTEST_APPLESS_MAIN(TestText)
#include "tst_text.moc"
