// The message file writer that both programs use: the bytes of the file, its name, the relay
// folder forms, and that it never replaces a file or shows a half-written one.
#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"
#include "messagefile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace messagefile;

Q_DECLARE_METATYPE(messagefile::PublishMethod)

namespace {

const QString NetworkId = QStringLiteral("192.0.2.10 / 255.255.255.0 / 02:00:00:AA:BB:CC");

// Every entry of the folder, hidden ones included.
QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Reads the file back with a standard parser: the text of each element under SMS.
QMap<QString, QString> parse(const QByteArray& bytes, QString* error = nullptr)
{
    QMap<QString, QString> values;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() != u"SMS")
            values.insert(reader.name().toString(), reader.readElementText());
    }
    if (reader.hasError() && error)
        *error = reader.errorString();
    return values;
}

// A random source that hands out these numbers in turn, then the last one again and again.
struct Draws {
    explicit Draws(QList<int32_t> numbers) : m_numbers(std::move(numbers))
    {
        framework::Random::setSourceForTests([this](int32_t low, int32_t high) {
            bounds = {low, high};
            ++count;
            const int32_t next = m_numbers.at(std::min<qsizetype>(m_next, m_numbers.size() - 1));
            ++m_next;
            return next;
        });
    }
    ~Draws() { framework::Random::setSourceForTests({}); }
    Draws(const Draws&) = delete;
    Draws& operator=(const Draws&) = delete;

    int count = 0;
    std::pair<int32_t, int32_t> bounds{-1, -1};

private:
    QList<int32_t> m_numbers;
    qsizetype m_next = 0;
};

} // namespace

class TestMessageFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        framework::Random::setSourceForTests({});
        setFirstPublishMethodForTests(PublishMethod::HardLink);
        setBeforePublishHookForTests({});
    }

    void theSevenLinesByteForByte()
    {
        QTemporaryDir relay;
        Draws draws({424242});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("447700900123"),
                                  QStringLiteral("Hello there"), QStringLiteral("Sales Desk"),
                                  NetworkId),
                 0);
        QCOMPARE(draws.bounds, std::make_pair(0, 1000000));
        QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("424242.Xml")});
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("424242.Xml"))),
                 QByteArray("<?xml version ='1.0' encoding='utf-8'?>\n"
                            "<SMS>\n"
                            "  <Number>447700900123</Number>\n"
                            "  <Message>Hello there</Message>\n"
                            "  <From>Sales Desk</From>\n"
                            "  <NetworkID>192.0.2.10 / 255.255.255.0 / 02:00:00:AA:BB:CC</NetworkID>\n"
                            "</SMS>\n"));
    }

    void emptyValuesAndAMessageOfTwoLines()
    {
        QCOMPARE(content(QString(), QStringLiteral("first\nsecond"), QString(), QString()),
                 QByteArray("<?xml version ='1.0' encoding='utf-8'?>\n"
                            "<SMS>\n"
                            "  <Number></Number>\n"
                            "  <Message>first\n"
                            "second</Message>\n"
                            "  <From></From>\n"
                            "  <NetworkID></NetworkID>\n"
                            "</SMS>\n"));
    }

    void characterData_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("three entity references")
            << QStringLiteral("a & b < c > d") << QStringLiteral("a &amp; b &lt; c &gt; d");
        QTest::newRow("quotes, tab and line breaks stand")
            << QStringLiteral("\"q\" 'a'\tx\ny\r\nz") << QStringLiteral("\"q\" 'a'\tx\ny\r\nz");
        QTest::newRow("an entity already written is escaped again")
            << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
        QTest::newRow("C0 controls left out")
            << (QString::fromUtf16(u"a\u0001b\u0008c\u000Bd\u000Ce\u001Ff") + QChar(0) + u'g')
            << QStringLiteral("abcdefg");
        QTest::newRow("DEL and C1 controls are XML characters")
            << QString::fromUtf16(u"a\u007Fb\u0085c") << QString::fromUtf16(u"a\u007Fb\u0085c");
        QTest::newRow("U+FFFE and U+FFFF left out")
            << QString::fromUtf16(u"a\uFFFEb\uFFFFc\uFFFDd") << QString::fromUtf16(u"abc\uFFFDd");
        QTest::newRow("a pair of surrogates stands")
            << QString::fromUtf16(u"x\U0001F600y") << QString::fromUtf16(u"x\U0001F600y");
        const QChar high(0xD83D), low(0xDE00);
        QTest::newRow("unpaired surrogates left out")
            << (QString(high) + u'a' + low + u'b' + low + high + u'c' + high)
            << QStringLiteral("abc");
    }

    void characterData()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(xmlCharacterData(value), written);
    }

    void awkwardValuesReadBack_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("parsedMessage");
        QTest::addColumn<QString>("parsedFrom");

        QTest::newRow("markup") << QStringLiteral("+44 <7700> & 900")
                                << QStringLiteral("<b>bold</b> &amp; ]]> <![CDATA[x]]> <!-- c -->")
                                << QStringLiteral("A&B <Ltd>")
                                << QStringLiteral("<b>bold</b> &amp; ]]> <![CDATA[x]]> <!-- c -->")
                                << QStringLiteral("A&B <Ltd>");
        QTest::newRow("control characters")
            << QStringLiteral("12")
            << (QString::fromUtf16(u"bell\u0007 esc\u001B nul") + QChar(0) + QStringLiteral(" end"))
            << QString::fromUtf16(u"\u0002Desk\u0003") << QStringLiteral("bell esc nul end")
            << QStringLiteral("Desk");
        QTest::newRow("line breaks and tabs")
            << QStringLiteral("12") << QStringLiteral("one\ntwo\n\n\tthree\n")
            << QStringLiteral("x\ty") << QStringLiteral("one\ntwo\n\n\tthree\n")
            << QStringLiteral("x\ty");
        // A parser reads every line end as LF (XML 1.0 end-of-line handling).
        QTest::newRow("carriage returns")
            << QStringLiteral("12") << QStringLiteral("a\r\nb\rc") << QString()
            << QStringLiteral("a\nb\nc") << QString();
        QTest::newRow("non-ASCII")
            << QString::fromUtf16(u"\u0661\u0662\u0663")
            << QString::fromUtf16(u"Grüße – Ærø, 日本語, \U0001F600 \u00A0 \u2028")
            << QString::fromUtf16(u"Ünïcødé")
            << QString::fromUtf16(u"Grüße – Ærø, 日本語, \U0001F600 \u00A0 \u2028")
            << QString::fromUtf16(u"Ünïcødé");
        QTest::newRow("non-characters and lone surrogates")
            << QStringLiteral("12") << (QString::fromUtf16(u"a\uFFFFb\uFFFE") + QChar(0xDC00) + u'c')
            << (QChar(0xD800) + QStringLiteral("d")) << QStringLiteral("abc")
            << QStringLiteral("d");
        QTest::newRow("blanks stand") << QStringLiteral(" 12 ") << QStringLiteral("  padded  ")
                                      << QStringLiteral(" ") << QStringLiteral("  padded  ")
                                      << QStringLiteral(" ");
    }

    void awkwardValuesReadBack()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        QFETCH(QString, from);
        QFETCH(QString, parsedMessage);
        QFETCH(QString, parsedFrom);
        QTemporaryDir relay;
        Draws draws({7});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), number, message, from, NetworkId), 0);
        const QByteArray bytes = readBytes(relay.filePath(QStringLiteral("7.Xml")));
        QVERIFY(QString::fromUtf8(bytes).toUtf8() == bytes); // valid UTF-8
        QString error;
        const auto values = parse(bytes, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(values.value(QStringLiteral("Number")), number);
        QCOMPARE(values.value(QStringLiteral("Message")), parsedMessage);
        QCOMPARE(values.value(QStringLiteral("From")), parsedFrom);
        QCOMPARE(values.value(QStringLiteral("NetworkID")), NetworkId);
        QCOMPARE(values.size(), 4);
    }

    void namesAtTheBounds_data()
    {
        QTest::addColumn<int>("drawn");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << QStringLiteral("0.Xml");
        QTest::newRow("7") << 7 << QStringLiteral("7.Xml");
        QTest::newRow("1000000") << 1000000 << QStringLiteral("1000000.Xml");
    }

    void namesAtTheBounds()
    {
        QFETCH(int, drawn);
        QFETCH(QString, name);
        QTemporaryDir relay;
        Draws draws({drawn});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QString(), NetworkId),
                 0);
        QCOMPARE(entries(relay.path()), QStringList{name});
    }

    void realDrawsGiveNamesInRange()
    {
        QTemporaryDir relay;
        for (int i = 0; i < 30; ++i)
            QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                      QStringLiteral("hi"), QString(), NetworkId),
                     0);
        const QStringList names = entries(relay.path());
        QCOMPARE(names.size(), 30); // 30 draws from a million: a repeat would be drawn again
        for (const QString& name : names) {
            QVERIFY2(name.endsWith(u".Xml"), qPrintable(name));
            bool ok = false;
            const int number = name.chopped(4).toInt(&ok);
            QVERIFY(ok && number >= 0 && number <= 1000000);
            QCOMPARE(QString::number(number) + QStringLiteral(".Xml"), name);
        }
    }

    void relayFolderForms_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<bool>("asUrl");
        QTest::newRow("file URL path") << QStringLiteral("relay") << true;
        QTest::newRow("file URL path with an encoded blank")
            << QStringLiteral("relay folder") << true;
        QTest::newRow("plain absolute path typed in") << QStringLiteral("relay folder") << false;
        QTest::newRow("non-ASCII folder") << QString::fromUtf16(u"Relais Ü") << true;
    }

    void relayFolderForms()
    {
        QFETCH(QString, folderName);
        QFETCH(bool, asUrl);
        QTemporaryDir root;
        const QString folder = root.filePath(folderName);
        QVERIFY(QDir().mkpath(folder));
        const QString relayPath = asUrl ? folderUrl(folder) : folder + u'/';
        if (asUrl && folderName.contains(u' '))
            QVERIFY(relayPath.contains(QStringLiteral("%20")));
        Draws draws({55});
        QCOMPARE(writeMessageFile(relayPath, QStringLiteral("12"), QStringLiteral("hi"), QString(),
                                  NetworkId),
                 0);
        QCOMPARE(entries(folder), QStringList{QStringLiteral("55.Xml")});
    }

    // A relay path that ends inside a "%" escape reads differently with each name added to it:
    // the file goes where the path with that name names, like any other.
    void aRelayPathEndingInAnEscapeTakesTheNameIntoIt_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int32_t>("number");
        QTest::newRow("%3 and 55: '5' then '5'") << QStringLiteral("relay/%3") << 55;
        QTest::newRow("%3 and 0") << QStringLiteral("relay/%3") << 0;
        QTest::newRow("%2 and 7: an apostrophe") << QStringLiteral("relay/%2") << 7;
        QTest::newRow("%2 and 0: a blank") << QStringLiteral("relay%2") << 0;
        QTest::newRow("a lone %") << QStringLiteral("relay/%") << 12;
        QTest::newRow("%E2%8 and 0: a broken sequence") << QStringLiteral("relay/%E2%8") << 0;
        QTest::newRow("%2F: a complete escape") << QStringLiteral("relay%2F") << 9;
    }

    void aRelayPathEndingInAnEscapeTakesTheNameIntoIt()
    {
        QFETCH(QString, ending);
        QFETCH(int32_t, number);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("relay")));
        const QString relayPath = folderUrl(root.path()) + ending;
        const QString name = QString::number(number) + QStringLiteral(".Xml");
        const auto expected = framework::GetFolderItem(relayPath + name,
                                                       framework::FolderItemKind::URLPath);
        QVERIFY(expected);
        for (int round = 0; round < 2; ++round) { // the second with the folder already known
            QFile::remove(expected->path());
            Draws draws({number});
            QCOMPARE(writeMessageFile(relayPath, QStringLiteral("12"), QStringLiteral("hi"),
                                      QString(), NetworkId),
                     0);
            QVERIFY2(QFileInfo::exists(expected->path()), qPrintable(expected->path()));
        }
    }

    void theWriterAddsNoSeparator()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("relay")));
        Draws draws({55});
        QCOMPARE(writeMessageFile(folderUrl(root.path()) + QStringLiteral("relay"),
                                  QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId),
                 0);
        QCOMPARE(entries(root.path()),
                 (QStringList{QStringLiteral("relay"), QStringLiteral("relay55.Xml")}));
    }

    void noFileObjectGivesOne_data()
    {
        QTest::addColumn<QString>("relayPath");
        QTest::newRow("folder that does not exist") << QStringLiteral("missing/");
        QTest::newRow("folder name that is a regular file") << QStringLiteral("file.txt/");
        QTest::newRow("path under a regular file") << QStringLiteral("file.txt/inner/");
        QTest::newRow("relative path") << QStringLiteral("relative/");
        QTest::newRow("empty label") << QString();
        QTest::newRow("not a file URL") << QStringLiteral("http://example.com/");
    }

    void noFileObjectGivesOne()
    {
        QFETCH(QString, relayPath);
        QTemporaryDir root;
        QVERIFY(writeBytes(root.filePath(QStringLiteral("file.txt")), "keep"));
        QString path = relayPath;
        if (path.startsWith(u"missing") || path.startsWith(u"file.txt"))
            path = folderUrl(root.path()) + path;
        Draws draws({5});
        QCOMPARE(writeMessageFile(path, QStringLiteral("12"), QStringLiteral("hi"), QString(),
                                  NetworkId),
                 1);
        QCOMPARE(entries(root.path()), QStringList{QStringLiteral("file.txt")});
        QCOMPARE(readBytes(root.filePath(QStringLiteral("file.txt"))), QByteArray("keep"));
    }

    // A batch writes message after message to one relay path: each message looks at the folder
    // as it is then, and a change of path is followed at once.
    void eachMessageSeesTheFolderAsItIsThen()
    {
        QTemporaryDir root;
        const QString first = root.filePath(QStringLiteral("first"));
        const QString second = root.filePath(QStringLiteral("second"));
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        const auto write = [](const QString& folder, int32_t number) {
            Draws draws({number});
            return writeMessageFile(folderUrl(folder), QStringLiteral("12"), QStringLiteral("hi"),
                                    QString(), NetworkId);
        };
        QCOMPARE(write(first, 1), 0);
        QVERIFY(QDir(first).removeRecursively());
        QCOMPARE(write(first, 2), 1);
        QCOMPARE(write(second, 3), 0);
        QVERIFY(QDir().mkpath(first));
        QCOMPARE(write(first, 4), 0);
        QVERIFY(writeBytes(root.filePath(QStringLiteral("second.tmp")), "keep"));
        QVERIFY(QDir(second).removeRecursively());
        QVERIFY(QFile::rename(root.filePath(QStringLiteral("second.tmp")), second));
        QCOMPARE(write(second, 5), 1); // now a regular file
        QCOMPARE(entries(first), QStringList{QStringLiteral("4.Xml")});
        QCOMPARE(readBytes(second), QByteArray("keep"));
    }

    // Root ignores permissions; these folders refuse new files to everyone.
    void folderWithoutWriteAccessRaisesTheNilObjectError_data()
    {
        QTest::addColumn<QString>("relayPath");
        QTest::newRow("/proc") << QStringLiteral("file:///proc/");
        QTest::newRow("/sys") << QStringLiteral("/sys/");
    }

    void folderWithoutWriteAccessRaisesTheNilObjectError()
    {
        QFETCH(QString, relayPath);
        Draws draws({5});
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException,
                                 writeMessageFile(relayPath, QStringLiteral("12"),
                                                  QStringLiteral("hi"), QString(), NetworkId));
    }

    void aFullFolderKeepsEveryFile()
    {
        QTemporaryDir relay;
        // 2000 message files waiting, each with its own content.
        QList<int32_t> taken;
        for (int32_t n = 0; n < 2000; ++n) {
            const int32_t number = n * 499 + 3;
            taken << number;
            QVERIFY(writeBytes(relay.filePath(QString::number(number) + QStringLiteral(".Xml")),
                               "waiting " + QByteArray::number(number)));
        }
        // The first fifty draws hit waiting files, the next one is free.
        Draws draws(taken.mid(0, 50) << 999999);
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("new"), QString(), NetworkId),
                 0);
        QCOMPARE(draws.count, 51);
        const QStringList after = entries(relay.path());
        QCOMPARE(after.size(), 2001);
        QVERIFY(after.contains(QStringLiteral("999999.Xml")));
        for (const int32_t number : std::as_const(taken))
            QCOMPARE(readBytes(relay.filePath(QString::number(number) + QStringLiteral(".Xml"))),
                     "waiting " + QByteArray::number(number));
        QVERIFY(parse(readBytes(relay.filePath(QStringLiteral("999999.Xml"))))
                    .value(QStringLiteral("Message")) == u"new");
    }

    void theSameTakenNumberEveryTimeGivesOne_data()
    {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<bool>("takenByFolder");
        QTest::newRow("hard link, taken by a file") << PublishMethod::HardLink << false;
        QTest::newRow("hard link, taken by a folder") << PublishMethod::HardLink << true;
        QTest::newRow("rename, taken by a file") << PublishMethod::RenameNoReplace << false;
        QTest::newRow("rename, taken by a folder") << PublishMethod::RenameNoReplace << true;
        QTest::newRow("exclusive, taken by a file") << PublishMethod::ExclusiveCreate << false;
        QTest::newRow("exclusive, taken by a folder") << PublishMethod::ExclusiveCreate << true;
    }

    void theSameTakenNumberEveryTimeGivesOne()
    {
        QFETCH(PublishMethod, method);
        QFETCH(bool, takenByFolder);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        if (takenByFolder)
            QVERIFY(QDir(relay.path()).mkdir(QStringLiteral("42.Xml")));
        else
            QVERIFY(writeBytes(relay.filePath(QStringLiteral("42.Xml")), "waiting"));
        Draws draws({42});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QString(), NetworkId),
                 1);
        QCOMPARE(draws.count, MaxNameDraws);
        QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("42.Xml")});
        if (!takenByFolder)
            QCOMPARE(readBytes(relay.filePath(QStringLiteral("42.Xml"))), QByteArray("waiting"));
    }

    void everyPublishMethodWritesTheSameFile_data()
    {
        QTest::addColumn<PublishMethod>("method");
        QTest::newRow("hard link") << PublishMethod::HardLink;
        QTest::newRow("rename without replacing") << PublishMethod::RenameNoReplace;
        QTest::newRow("exclusive create") << PublishMethod::ExclusiveCreate;
    }

    void everyPublishMethodWritesTheSameFile()
    {
        QFETCH(PublishMethod, method);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting 1"));
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("2.Xml")), "waiting 2"));
        Draws draws({1, 2, 3});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QStringLiteral("me"), NetworkId),
                 0);
        QCOMPARE(entries(relay.path()), (QStringList{QStringLiteral("1.Xml"),
                                                     QStringLiteral("2.Xml"),
                                                     QStringLiteral("3.Xml")}));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("1.Xml"))), QByteArray("waiting 1"));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("2.Xml"))), QByteArray("waiting 2"));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("3.Xml"))),
                 content(QStringLiteral("12"), QStringLiteral("hi"), QStringLiteral("me"),
                         NetworkId));
    }

    // Until the file is complete the relay service sees only a hidden name it skips.
    void theRelayServiceNeverSeesAHalfWrittenFile_data()
    {
        QTest::addColumn<PublishMethod>("method");
        QTest::newRow("hard link") << PublishMethod::HardLink;
        QTest::newRow("rename without replacing") << PublishMethod::RenameNoReplace;
    }

    void theRelayServiceNeverSeesAHalfWrittenFile()
    {
        QFETCH(PublishMethod, method);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting"));
        const QByteArray expected =
            content(QStringLiteral("12"), QStringLiteral("a long message"), QString(), NetworkId);
        QStringList seenBeforePublishing;
        QByteArray temporaryBytes;
        QString temporaryName;
        setBeforePublishHookForTests([&](const QString& temporaryPath) {
            seenBeforePublishing = entries(relay.path());
            temporaryName = QFileInfo(temporaryPath).fileName();
            temporaryBytes = readBytes(temporaryPath);
        });
        Draws draws({1, 9});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("a long message"), QString(), NetworkId),
                 0);
        QVERIFY(temporaryName.startsWith(u'.'));
        QVERIFY(!temporaryName.endsWith(u".Xml", Qt::CaseInsensitive));
        QCOMPARE(temporaryBytes, expected);
        QCOMPARE(seenBeforePublishing, (QStringList{temporaryName, QStringLiteral("1.Xml")}));
        // The temporary name is gone; the final name has the bytes.
        QCOMPARE(entries(relay.path()), (QStringList{QStringLiteral("1.Xml"), QStringLiteral("9.Xml")}));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("9.Xml"))), expected);
    }

    void manyFilesInARowAllDistinct()
    {
        QTemporaryDir relay;
        // A small range of names: many draws repeat, none replaces a file.
        int32_t next = 0;
        framework::Random::setSourceForTests([&next](int32_t, int32_t) { return next++ % 300; });
        for (int i = 0; i < 300; ++i) {
            next = 0;
            QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                      QStringLiteral("message %1").arg(i), QString(), NetworkId),
                     i < MaxNameDraws ? 0 : 1);
        }
        QCOMPARE(entries(relay.path()).size(), MaxNameDraws);
        for (int i = 0; i < MaxNameDraws; ++i)
            QCOMPARE(parse(readBytes(relay.filePath(QString::number(i) + QStringLiteral(".Xml"))))
                         .value(QStringLiteral("Message")),
                     QStringLiteral("message %1").arg(i));
    }
};

QTEST_GUILESS_MAIN(TestMessageFile)
#include "tst_messagefile.moc"
