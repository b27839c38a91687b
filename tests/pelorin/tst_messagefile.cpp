// The message file writer that both programs use: the bytes of the file, its name, the relay
// folder forms, that it never replaces a file or shows a half-written one, which way it names
// the file on which file system, and what a crash in the middle leaves behind.
#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"
#include "messagefile.h"
#include "testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QXmlStreamReader>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace messagefile;

Q_DECLARE_METATYPE(messagefile::PublishMethod)
Q_DECLARE_METATYPE(messagefile::SystemStep)
Q_DECLARE_METATYPE(messagefile::Flush)
Q_DECLARE_METATYPE(messagefile::StepFailure)

namespace {

const QString NetworkId = QStringLiteral("192.0.2.10 / 255.255.255.0 / 02:00:00:AA:BB:CC");

// Every entry of the folder, hidden ones included.
QStringList entries(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Reads the file back with a standard parser: the text of each element under SMS.
QMap<QString, QString> parse(const QByteArray& bytes, QString* error = nullptr) {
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
    explicit Draws(QList<int32_t> numbers)
        : m_numbers(std::move(numbers)) {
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

const std::pair<const char*, PublishMethod> EveryPublishMethod[] = {
    {"unnamed file", PublishMethod::UnnamedFile},
    {"hard link", PublishMethod::HardLink},
    {"rename without replacing", PublishMethod::RenameNoReplace},
    {"exclusive create", PublishMethod::ExclusiveCreate}};

// A row for each publish method, with and without the flushes.
void everyMethodWithAndWithoutFlush() {
    QTest::addColumn<PublishMethod>("method");
    QTest::addColumn<Flush>("flush");
    for (const auto& [name, method] : EveryPublishMethod) {
        QTest::addRow("%s, not flushed", name) << method << Flush::None;
        QTest::addRow("%s, flushed with its name", name) << method << Flush::FileAndName;
    }
}

// A row for each method that names a file once it is written (and so announces it).
void everyMethodThatNamesAWrittenFile() {
    QTest::addColumn<PublishMethod>("method");
    for (const auto& [name, method] : EveryPublishMethod)
        if (method != PublishMethod::ExclusiveCreate)
            QTest::addRow("%s", name) << method;
}

// A relay service that watches the folder with inotify, as such services do: it reads each
// message file the moment an event names it, and, where asked, takes it away at once.
class FolderWatcher {
public:
    struct Seen {
        uint32_t event;
        QString name;
        QByteArray bytes;
    };

    FolderWatcher(const QString& folder, bool takesFiles)
        : m_folder(folder)
        , m_takesFiles(takesFiles)
        , m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // IN_OPEN as well: inotify merges an event with an identical one still unread before
        // it, so a second IN_CLOSE_WRITE on a name would hide behind the first without it.
        ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(),
                            IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_OPEN | IN_CLOSE_WRITE);
        m_thread = std::thread([this] {
            while (!m_stopping)
                readEvents(50);
            readEvents(0); // what came before the stop
        });
    }
    ~FolderWatcher() { stop(); }
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    bool watching() const { return m_inotify >= 0; }

    // Every event on a message file's name, in order.
    QList<Seen> stop() {
        if (m_thread.joinable()) {
            m_stopping = true;
            m_thread.join();
            ::close(m_inotify);
        }
        return m_seen;
    }

private:
    void readEvents(int waitMs) {
        pollfd ready{m_inotify, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) <= 0)
            return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t size = ::read(m_inotify, buffer, sizeof buffer);
            if (size <= 0)
                return;
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // Opens are watched only to keep close events apart; the watcher's own reads
                // give them too.
                if (!name.endsWith(u".Xml") || event->mask == IN_OPEN)
                    continue;
                const QString path = m_folder + u'/' + name;
                m_seen.append({event->mask & ~uint32_t(IN_ISDIR), name, readBytes(path)});
                if (m_takesFiles && (event->mask & (IN_CREATE | IN_MOVED_TO)))
                    QFile::remove(path);
            }
        }
    }

    QString m_folder;
    bool m_takesFiles;
    int m_inotify;
    std::atomic<bool> m_stopping{false};
    QList<Seen> m_seen;
    std::thread m_thread;
};

} // namespace

class TestMessageFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        framework::Random::setSourceForTests({});
        setFirstPublishMethodForTests(PublishMethod::UnnamedFile);
        setBeforePublishHookForTests({});
        setStepHookForTests({});
        for (const SystemStep step :
             {SystemStep::CreateUnnamed, SystemStep::CreateTemporary, SystemStep::HandOverData,
              SystemStep::NameByDescriptor, SystemStep::NameUnnamed, SystemStep::NameTemporary,
              SystemStep::FlushFile, SystemStep::FlushFolder, SystemStep::SyncFileSystem,
              SystemStep::Announce, SystemStep::RemoveTemporary})
            setStepErrorForTests(step, 0);
    }

    void theSevenLinesByteForByte() {
        QTemporaryDir relay;
        Draws draws({424242});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("447700900123"),
                                  QStringLiteral("Hello there"), QStringLiteral("Sales Desk"),
                                  NetworkId),
                 0);
        QCOMPARE(draws.bounds, std::make_pair(0, 1000000));
        QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("424242.Xml")});
        QCOMPARE(
            readBytes(relay.filePath(QStringLiteral("424242.Xml"))),
            QByteArray("<?xml version ='1.0' encoding='utf-8'?>\n"
                       "<SMS>\n"
                       "  <Number>447700900123</Number>\n"
                       "  <Message>Hello there</Message>\n"
                       "  <From>Sales Desk</From>\n"
                       "  <NetworkID>192.0.2.10 / 255.255.255.0 / 02:00:00:AA:BB:CC</NetworkID>\n"
                       "</SMS>\n"));
    }

    void emptyValuesAndAMessageOfTwoLines() {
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

    void characterData_data() {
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

    void characterData() {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(xmlCharacterData(value), written);
    }

    void awkwardValuesReadBack_data() {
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
        QTest::newRow("carriage returns") << QStringLiteral("12") << QStringLiteral("a\r\nb\rc")
                                          << QString() << QStringLiteral("a\nb\nc") << QString();
        QTest::newRow("non-ASCII")
            << QString::fromUtf16(u"\u0661\u0662\u0663")
            << QString::fromUtf16(u"Grüße – Ærø, 日本語, \U0001F600 \u00A0 \u2028")
            << QString::fromUtf16(u"Ünïcødé")
            << QString::fromUtf16(u"Grüße – Ærø, 日本語, \U0001F600 \u00A0 \u2028")
            << QString::fromUtf16(u"Ünïcødé");
        QTest::newRow("non-characters and lone surrogates")
            << QStringLiteral("12")
            << (QString::fromUtf16(u"a\uFFFFb\uFFFE") + QChar(0xDC00) + u'c')
            << (QChar(0xD800) + QStringLiteral("d")) << QStringLiteral("abc")
            << QStringLiteral("d");
        QTest::newRow("blanks stand")
            << QStringLiteral(" 12 ") << QStringLiteral("  padded  ") << QStringLiteral(" ")
            << QStringLiteral("  padded  ") << QStringLiteral(" ");
    }

    void awkwardValuesReadBack() {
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

    void namesAtTheBounds_data() {
        QTest::addColumn<int>("drawn");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << QStringLiteral("0.Xml");
        QTest::newRow("7") << 7 << QStringLiteral("7.Xml");
        QTest::newRow("1000000") << 1000000 << QStringLiteral("1000000.Xml");
    }

    void namesAtTheBounds() {
        QFETCH(int, drawn);
        QFETCH(QString, name);
        QTemporaryDir relay;
        Draws draws({drawn});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QString(), NetworkId),
                 0);
        QCOMPARE(entries(relay.path()), QStringList{name});
    }

    void realDrawsGiveNamesInRange() {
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

    void relayFolderForms_data() {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<bool>("asUrl");
        QTest::newRow("file URL path") << QStringLiteral("relay") << true;
        QTest::newRow("file URL path with an encoded blank")
            << QStringLiteral("relay folder") << true;
        QTest::newRow("plain absolute path typed in") << QStringLiteral("relay folder") << false;
        QTest::newRow("non-ASCII folder") << QString::fromUtf16(u"Relais Ü") << true;
    }

    void relayFolderForms() {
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
    void aRelayPathEndingInAnEscapeTakesTheNameIntoIt_data() {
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

    void aRelayPathEndingInAnEscapeTakesTheNameIntoIt() {
        QFETCH(QString, ending);
        QFETCH(int32_t, number);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("relay")));
        const QString relayPath = folderUrl(root.path()) + ending;
        const QString name = QString::number(number) + QStringLiteral(".Xml");
        const auto expected =
            framework::GetFolderItem(relayPath + name, framework::FolderItemKind::URLPath);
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

    void theWriterAddsNoSeparator() {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("relay")));
        Draws draws({55});
        QCOMPARE(writeMessageFile(folderUrl(root.path()) + QStringLiteral("relay"),
                                  QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId),
                 0);
        QCOMPARE(entries(root.path()),
                 (QStringList{QStringLiteral("relay"), QStringLiteral("relay55.Xml")}));
    }

    void noFileObjectGivesOne_data() {
        QTest::addColumn<QString>("relayPath");
        QTest::newRow("folder that does not exist") << QStringLiteral("missing/");
        QTest::newRow("folder name that is a regular file") << QStringLiteral("file.txt/");
        QTest::newRow("path under a regular file") << QStringLiteral("file.txt/inner/");
        QTest::newRow("relative path") << QStringLiteral("relative/");
        QTest::newRow("empty label") << QString();
        QTest::newRow("not a file URL") << QStringLiteral("http://example.com/");
    }

    void noFileObjectGivesOne() {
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

    // A folder that is there but leaves no room for a file's name is one where no file object
    // can be made, for every way of naming the file: result 1 and nothing anywhere, as for a
    // missing folder, not an error of the file system.
    void aPathWithNoRoomForTheNameGivesOne_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<Flush>("flush");
        QTest::addColumn<QString>("form");
        for (const auto& [name, method] : EveryPublishMethod) {
            QTest::addRow("%s: the file's path over PATH_MAX", name)
                << method << Flush::None << QStringLiteral("path");
            QTest::addRow("%s, flushed: the file's path over PATH_MAX", name)
                << method << Flush::FileAndName << QStringLiteral("path");
            QTest::addRow("%s: the name over 255 bytes, no separator", name)
                << method << Flush::None << QStringLiteral("name");
            QTest::addRow("%s: the name over 255 bytes, ending in an escape", name)
                << method << Flush::None << QStringLiteral("escape");
        }
    }

    void aPathWithNoRoomForTheNameGivesOne() {
        QFETCH(PublishMethod, method);
        QFETCH(Flush, flush);
        QFETCH(QString, form);
        QTemporaryDir root;
        setFirstPublishMethodForTests(method);
        QString relayPath;
        if (form == u"path") {
            // 4,090 bytes: "/55.Xml" added passes the 4,095 a path may have.
            const QString folder = makeFolderOfPathLength(root.path(), 4090);
            QVERIFY(!folder.isEmpty());
            relayPath = folderUrl(folder);
        } else {
            QVERIFY(QDir(root.path()).mkdir(QStringLiteral("relay")));
            // 250 characters, then "55.Xml" or, after "%2", "%5.Xml": one name of 256 or more.
            relayPath = folderUrl(root.filePath(QStringLiteral("relay"))) + QString(250, u'n') +
                        (form == u"escape" ? QStringLiteral("%2") : QString());
        }
        for (int round = 0; round < 2; ++round) { // the second with the folder already known
            Draws draws({55});
            QCOMPARE(writeMessageFile(relayPath, QStringLiteral("12"), QStringLiteral("hi"),
                                      QString(), NetworkId, flush),
                     1);
            QCOMPARE(filesUnder(root.path()), QStringList());
        }
        // The same folder takes files again once there is room for their names.
        if (form != u"path") {
            Draws draws({55});
            QCOMPARE(writeMessageFile(folderUrl(root.filePath(QStringLiteral("relay"))),
                                      QStringLiteral("12"), QStringLiteral("hi"), QString(),
                                      NetworkId, flush),
                     0);
            QCOMPARE(entries(root.filePath(QStringLiteral("relay"))),
                     QStringList{QStringLiteral("55.Xml")});
        }
    }

    // A batch writes message after message to one relay path: each message looks at the folder
    // as it is then, and a change of path is followed at once.
    void eachMessageSeesTheFolderAsItIsThen() {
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
    void folderWithoutWriteAccessRaisesTheNilObjectError_data() {
        QTest::addColumn<QString>("relayPath");
        QTest::newRow("/proc") << QStringLiteral("file:///proc/");
        QTest::newRow("/sys") << QStringLiteral("/sys/");
    }

    void folderWithoutWriteAccessRaisesTheNilObjectError() {
        QFETCH(QString, relayPath);
        Draws draws({5});
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException,
                                 writeMessageFile(relayPath, QStringLiteral("12"),
                                                  QStringLiteral("hi"), QString(), NetworkId));
    }

    void aFullFolderKeepsEveryFile() {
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

    void theSameTakenNumberEveryTimeGivesOne_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<bool>("takenByFolder");
        QTest::newRow("unnamed file, taken by a file") << PublishMethod::UnnamedFile << false;
        QTest::newRow("unnamed file, taken by a folder") << PublishMethod::UnnamedFile << true;
        QTest::newRow("hard link, taken by a file") << PublishMethod::HardLink << false;
        QTest::newRow("hard link, taken by a folder") << PublishMethod::HardLink << true;
        QTest::newRow("rename, taken by a file") << PublishMethod::RenameNoReplace << false;
        QTest::newRow("rename, taken by a folder") << PublishMethod::RenameNoReplace << true;
        QTest::newRow("exclusive, taken by a file") << PublishMethod::ExclusiveCreate << false;
        QTest::newRow("exclusive, taken by a folder") << PublishMethod::ExclusiveCreate << true;
    }

    void theSameTakenNumberEveryTimeGivesOne() {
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

    void everyPublishMethodWritesTheSameFile_data() { everyMethodWithAndWithoutFlush(); }

    void everyPublishMethodWritesTheSameFile() {
        QFETCH(PublishMethod, method);
        QFETCH(Flush, flush);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting 1"));
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("2.Xml")), "waiting 2"));
        Draws draws({1, 2, 3});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QStringLiteral("me"), NetworkId, flush),
                 0);
        QCOMPARE(entries(relay.path()),
                 (QStringList{QStringLiteral("1.Xml"), QStringLiteral("2.Xml"),
                              QStringLiteral("3.Xml")}));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("1.Xml"))), QByteArray("waiting 1"));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("2.Xml"))), QByteArray("waiting 2"));
        QCOMPARE(
            readBytes(relay.filePath(QStringLiteral("3.Xml"))),
            content(QStringLiteral("12"), QStringLiteral("hi"), QStringLiteral("me"), NetworkId));
    }

    // Until the file is complete the relay service sees no name for it at all, or on file
    // systems without unnamed files only a hidden name it skips.
    void theRelayServiceNeverSeesAHalfWrittenFile_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<bool>("hiddenName");
        QTest::newRow("unnamed file") << PublishMethod::UnnamedFile << false;
        QTest::newRow("hard link") << PublishMethod::HardLink << true;
        QTest::newRow("rename without replacing") << PublishMethod::RenameNoReplace << true;
    }

    void theRelayServiceNeverSeesAHalfWrittenFile() {
        QFETCH(PublishMethod, method);
        QFETCH(bool, hiddenName);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting"));
        const QByteArray expected =
            content(QStringLiteral("12"), QStringLiteral("a long message"), QString(), NetworkId);
        QStringList seenBeforePublishing;
        QByteArray writtenBytes;
        QString writtenPath;
        setBeforePublishHookForTests([&](const QString& path) {
            seenBeforePublishing = entries(relay.path());
            writtenPath = path;
            writtenBytes = readBytes(path);
        });
        Draws draws({1, 9});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("a long message"), QString(), NetworkId),
                 0);
        QCOMPARE(writtenBytes, expected);
        if (hiddenName) {
            const QString temporaryName = QFileInfo(writtenPath).fileName();
            QVERIFY(temporaryName.startsWith(u'.'));
            QVERIFY(!temporaryName.endsWith(u".Xml", Qt::CaseInsensitive));
            QCOMPARE(seenBeforePublishing, (QStringList{temporaryName, QStringLiteral("1.Xml")}));
        } else {
            QVERIFY2(writtenPath.startsWith(u"/proc/self/fd/"), qPrintable(writtenPath));
            QCOMPARE(seenBeforePublishing, QStringList{QStringLiteral("1.Xml")});
        }
        // The temporary name is gone; the final name has the bytes.
        QCOMPARE(entries(relay.path()),
                 (QStringList{QStringLiteral("1.Xml"), QStringLiteral("9.Xml")}));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("9.Xml"))), expected);
    }

    // Where a file system lacks unnamed files or /proc is not there to name them, the writer
    // goes on with a hidden temporary file and a hard link, in the same draw; a taken name is
    // still never replaced.
    void withoutUnnamedFilesTheHiddenTemporaryFileIsUsed_data() {
        QTest::addColumn<SystemStep>("step");
        QTest::addColumn<int>("error");
        QTest::newRow("file system without O_TMPFILE")
            << SystemStep::CreateUnnamed << int(EOPNOTSUPP);
        QTest::newRow("kernel without O_TMPFILE") << SystemStep::CreateUnnamed << int(EISDIR);
        QTest::newRow("O_TMPFILE refused as invalid") << SystemStep::CreateUnnamed << int(EINVAL);
        QTest::newRow("no /proc to name it through") << SystemStep::NameUnnamed << int(ENOENT);
        QTest::newRow("no links on this file system") << SystemStep::NameUnnamed << int(EOPNOTSUPP);
        QTest::newRow("links refused") << SystemStep::NameUnnamed << int(EPERM);
    }

    void withoutUnnamedFilesTheHiddenTemporaryFileIsUsed() {
        QFETCH(SystemStep, step);
        QFETCH(int, error);
        setStepErrorForTests(step, error);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting"));
        QStringList written;
        setBeforePublishHookForTests([&](const QString& path) { written << path; });
        Draws draws({1, 9});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QString(), NetworkId, Flush::FileAndName),
                 0);
        QCOMPARE(draws.count, 2);
        QCOMPARE(written.size(), step == SystemStep::NameUnnamed ? 2 : 1);
        QVERIFY2(QFileInfo(written.back()).fileName().startsWith(u".sms-"),
                 qPrintable(written.back()));
        QCOMPARE(QFileInfo(written.back()).absolutePath(),
                 QFileInfo(relay.path()).absoluteFilePath());
        QCOMPARE(entries(relay.path()),
                 (QStringList{QStringLiteral("1.Xml"), QStringLiteral("9.Xml")}));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("1.Xml"))), QByteArray("waiting"));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("9.Xml"))),
                 content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId));
    }

    // A kernel that names a descriptor only with privilege (before Linux 6.10) answers ENOENT:
    // the file is then named through /proc, still with no temporary name, and every later file
    // goes that way at once.
    void aKernelThatWillNotNameTheDescriptorNamesItThroughProc() {
        setStepErrorForTests(SystemStep::NameByDescriptor, ENOENT);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting"));
        QStringList seenBeforePublishing;
        setBeforePublishHookForTests(
            [&](const QString&) { seenBeforePublishing << entries(relay.path()).join(u' '); });
        Draws draws({1, 9, 5});
        const auto write = [&] {
            return writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                    QStringLiteral("hi"), QString(), NetworkId, Flush::FileAndName);
        };
        QCOMPARE(write(), 0);
        // Tried again, naming by descriptor would now fail the write.
        setStepErrorForTests(SystemStep::NameByDescriptor, EIO);
        QCOMPARE(write(), 0);
        QCOMPARE(draws.count, 3);
        QCOMPARE(seenBeforePublishing,
                 (QStringList{QStringLiteral("1.Xml"), QStringLiteral("1.Xml 9.Xml")}));
        QCOMPARE(entries(relay.path()),
                 (QStringList{QStringLiteral("1.Xml"), QStringLiteral("5.Xml"),
                              QStringLiteral("9.Xml")}));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("1.Xml"))), QByteArray("waiting"));
        for (const QString& name : {QStringLiteral("5.Xml"), QStringLiteral("9.Xml")})
            QCOMPARE(readBytes(relay.filePath(name)),
                     content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId));
    }

    // A relay service waiting for IN_CLOSE_WRITE, as a file written under its name gives, hears
    // of every message file exactly once, under its own name, whichever way it was named, and
    // in a batch before the batch's flush; every event on that name finds the whole file (only
    // a file written in place under its name, the last resort, is seen in the making). A
    // service that takes each file away as soon as it appears fails no send.
    void aRelayServiceWatchingTheFolderSeesEachFileComplete_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<Flush>("flush");
        QTest::addColumn<bool>("inABatch");
        QTest::addColumn<bool>("takesFiles");
        for (const auto& [name, method] : EveryPublishMethod) {
            QTest::addRow("%s", name) << method << Flush::None << false << false;
            QTest::addRow("%s, flushed with its name", name)
                << method << Flush::FileAndName << false << false;
            QTest::addRow("%s, in a batch", name) << method << Flush::None << true << false;
            QTest::addRow("%s, taken at once", name) << method << Flush::None << false << true;
        }
    }

    void aRelayServiceWatchingTheFolderSeesEachFileComplete() {
        QFETCH(PublishMethod, method);
        QFETCH(Flush, flush);
        QFETCH(bool, inABatch);
        QFETCH(bool, takesFiles);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        const QByteArray expected =
            content(QStringLiteral("12"), QString(3000, u'm'), QStringLiteral("me"), NetworkId);
        FolderWatcher watcher(relay.path(), takesFiles);
        QVERIFY(watcher.watching());
        Draws draws({3, 4});
        std::optional<FolderFlush> batch;
        if (inABatch)
            batch.emplace();
        for (int file = 0; file < 2; ++file)
            QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                      QString(3000, u'm'), QStringLiteral("me"), NetworkId, flush),
                     0);
        // What the watcher hears after this file was made came after the last message.
        const QString marker = QStringLiteral("marker.Xml");
        QVERIFY(writeBytes(relay.filePath(marker), "marker"));
        if (batch)
            batch->flush();
        const QList<FolderWatcher::Seen> seen = watcher.stop();
        const auto markerAt =
            std::find_if(seen.begin(), seen.end(),
                         [&](const FolderWatcher::Seen& s) { return s.name == marker; });
        QVERIFY(markerAt != seen.end());
        for (const QString& name : {QStringLiteral("3.Xml"), QStringLiteral("4.Xml")}) {
            QList<FolderWatcher::Seen> onName;
            std::copy_if(seen.begin(), seen.end(), std::back_inserter(onName),
                         [&](const FolderWatcher::Seen& s) { return s.name == name; });
            QVERIFY2(!onName.isEmpty(), qPrintable(name));
            QVERIFY(onName.front().event & (IN_CREATE | IN_MOVED_TO));
            // A linked or renamed file is never written under its name; its announce sets its
            // size to the size it has (one IN_MODIFY, the file whole), so that a share mount
            // that writes back only what was written sends the close to its server.
            if (!takesFiles && method != PublishMethod::ExclusiveCreate)
                QCOMPARE(
                    std::count_if(onName.begin(), onName.end(),
                                  [](const FolderWatcher::Seen& s) { return s.event & IN_MODIFY; }),
                    1);
            if (!takesFiles) {
                const auto closeWrite = [&](const FolderWatcher::Seen& s) {
                    return s.name == name && (s.event & IN_CLOSE_WRITE);
                };
                QCOMPARE(std::count_if(seen.begin(), seen.end(), closeWrite), 1);
                QVERIFY2(std::find_if(seen.begin(), seen.end(), closeWrite) < markerAt,
                         qPrintable(name));
            }
            for (const FolderWatcher::Seen& event : std::as_const(onName)) {
                if (method == PublishMethod::ExclusiveCreate && !(event.event & IN_CLOSE_WRITE))
                    continue;
                if (takesFiles && event.bytes.isEmpty() &&
                    !(event.event & (IN_CREATE | IN_MOVED_TO)))
                    continue; // taken before this event was read
                QCOMPARE(event.bytes, expected);
            }
        }
        const QStringList left =
            takesFiles ? QStringList()
                       : QStringList{QStringLiteral("3.Xml"), QStringLiteral("4.Xml"), marker};
        QCOMPARE(entries(relay.path()), left);
    }

    // Network and FUSE clients keep written data in their cache until a descriptor is closed or
    // the file synced: whichever way a written file is named, its data is handed to the file
    // system (or flushed, where asked) after the last write and before the name is made. A file
    // written in place under its name has nothing to hand over first. A hand-over that fails
    // is a failed write of the data: nothing gets a name.
    void theDataReachesTheFileSystemBeforeTheName_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<Flush>("flush");
        QTest::addColumn<int>("handOverError");
        for (const auto& [name, method] : EveryPublishMethod) {
            QTest::addRow("%s", name) << method << Flush::None << 0;
            QTest::addRow("%s, flushed with its name", name) << method << Flush::FileAndName << 0;
            if (method != PublishMethod::ExclusiveCreate)
                QTest::addRow("%s, the hand-over fails", name) << method << Flush::None << int(EIO);
        }
    }

    void theDataReachesTheFileSystemBeforeTheName() {
        QFETCH(PublishMethod, method);
        QFETCH(Flush, flush);
        QFETCH(int, handOverError);
        setFirstPublishMethodForTests(method);
        setStepErrorForTests(SystemStep::HandOverData, handOverError);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting"));
        const QString target = relay.filePath(QStringLiteral("9.Xml"));
        QStringList steps;
        setStepHookForTests([&](SystemStep step) {
            if (step == SystemStep::HandOverData || step == SystemStep::FlushFile)
                steps << QStringLiteral("data");
            else if (step == SystemStep::NameUnnamed || step == SystemStep::NameTemporary)
                steps << (QFile::exists(target) ? QStringLiteral("named already")
                                                : QStringLiteral("name"));
        });
        Draws draws({9});
        const auto write = [&] {
            return writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                    QStringLiteral("hi"), QString(), NetworkId, flush);
        };
        if (handOverError != 0) {
            QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, write());
            QCOMPARE(steps, QStringList{QStringLiteral("data")});
            QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("1.Xml")});
            return;
        }
        QCOMPARE(write(), 0);
        steps.removeDuplicates(); // an unnamed file may be named by descriptor, then by /proc
        if (method == PublishMethod::ExclusiveCreate)
            QCOMPARE(steps,
                     flush == Flush::None ? QStringList() : QStringList{QStringLiteral("data")});
        else
            QCOMPARE(steps, (QStringList{QStringLiteral("data"), QStringLiteral("name")}));
        QCOMPARE(readBytes(target),
                 content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId));
    }

    // An SMB server refuses to open a file for writing while another name or descriptor still
    // holds it, so the announce of a linked or renamed file comes once only the final name is
    // left and no descriptor of ours is open on the file: the hidden temporary name is gone,
    // the written descriptor closed, and a batch opens the file it flushes through only after
    // the announce. A hidden file is renamed with nothing of ours holding it, so that its close
    // names the hidden file on every file system (a share mount closes it on the server before
    // the rename whenever we close it). An exclusively created file is named by its own close
    // and not announced.
    void theAnnounceFindsTheFileHeldByNothingElse_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<bool>("inABatch");
        for (const auto& [name, method] : EveryPublishMethod) {
            QTest::addRow("%s", name) << method << false;
            QTest::addRow("%s, in a batch", name) << method << true;
        }
    }

    void theAnnounceFindsTheFileHeldByNothingElse() {
        QFETCH(PublishMethod, method);
        QFETCH(bool, inABatch);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        QStringList announced, heldWhileRenaming;
        setStepHookForTests([&](SystemStep step) {
            if (step == SystemStep::NameTemporary && method == PublishMethod::RenameNoReplace)
                heldWhileRenaming << descriptorsInto(relay.path());
            if (step != SystemStep::Announce)
                return;
            announced << entries(relay.path()).join(u' ') + u" | held: " +
                             descriptorsInto(relay.path()).join(u' ');
        });
        std::optional<FolderFlush> batch;
        if (inABatch)
            batch.emplace();
        Draws draws({3, 4});
        for (int file = 0; file < 2; ++file)
            QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                      QStringLiteral("hi"), QString(), NetworkId),
                     0);
        const QString third = relay.filePath(QStringLiteral("3.Xml"));
        if (method != PublishMethod::ExclusiveCreate) {
            // In a batch, the first file is held from its announce on, and only it.
            QCOMPARE(announced, (QStringList{QStringLiteral("3.Xml | held: "),
                                             QStringLiteral("3.Xml 4.Xml | held: ") +
                                                 (inABatch ? third : QString())}));
        } else {
            QCOMPARE(announced, QStringList());
        }
        QCOMPARE(heldWhileRenaming, inABatch && method == PublishMethod::RenameNoReplace
                                        ? QStringList{third}
                                        : QStringList());
        QCOMPARE(descriptorsInto(relay.path()), inABatch ? QStringList{third} : QStringList());
        if (batch)
            batch->flush();
        QCOMPARE(descriptorsInto(relay.path()), QStringList());
        QCOMPARE(entries(relay.path()),
                 (QStringList{QStringLiteral("3.Xml"), QStringLiteral("4.Xml")}));
    }

    // The announce marks the named file written by setting its size to the size it has. A file
    // that has the name by then but not the message's size (another writer's, given the name
    // after the relay service took ours) is not touched at all: not cut, not even marked.
    void theAnnounceTouchesNothingButTheMessage_data() { everyMethodThatNamesAWrittenFile(); }

    void theAnnounceTouchesNothingButTheMessage() {
        QFETCH(PublishMethod, method);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        const QString target = relay.filePath(QStringLiteral("9.Xml"));
        const QByteArray othersBytes = "<?xml version ='1.0'";
        const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
        setStepHookForTests([&](SystemStep step) {
            if (step != SystemStep::Announce)
                return;
            QVERIFY(QFile::remove(target));
            QVERIFY(writeBytes(target, othersBytes));
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), longAgo, 0), 0);
        });
        Draws draws({9});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QString(), NetworkId),
                 0);
        QCOMPARE(readBytes(target), othersBytes);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
        QCOMPARE(status.st_mtim.tv_sec, longAgo[1].tv_sec);
    }

    // Where links and no-replace renames are refused (smbnetfs, FAT), the hidden temporary
    // file tried first is removed with nothing of ours holding it; a file system that refuses
    // the removal while it still has the file open (smbnetfs: EBUSY) has it removed at the next
    // message, or at the batch's flush. Nothing but message files is left.
    void aTemporaryFileNotRemovedAtOnceGoesLater_data() {
        QTest::addColumn<QString>("refusedUntil");
        QTest::newRow("removed at once") << QString();
        QTest::newRow("refused until the next message") << QStringLiteral("next message");
        QTest::newRow("refused until the flush") << QStringLiteral("flush");
    }

    void aTemporaryFileNotRemovedAtOnceGoesLater() {
        QFETCH(QString, refusedUntil);
        setFirstPublishMethodForTests(PublishMethod::HardLink);
        setStepErrorForTests(SystemStep::NameTemporary, EOPNOTSUPP);
        if (!refusedUntil.isEmpty())
            setStepErrorForTests(SystemStep::RemoveTemporary, EBUSY);
        QTemporaryDir relay;
        QStringList heldWhileRemoving;
        setStepHookForTests([&](SystemStep step) {
            if (step == SystemStep::RemoveTemporary)
                heldWhileRemoving << descriptorsInto(relay.path()).filter(QStringLiteral(".tmp"));
        });
        const auto hidden = [&] { return entries(relay.path()).filter(QStringLiteral(".sms-")); };
        FolderFlush batch;
        Draws draws({3, 4});
        const auto write = [&] {
            QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                      QStringLiteral("hi"), QString(), NetworkId),
                     0);
        };
        write();
        QCOMPARE(hidden().size(), refusedUntil.isEmpty() ? 0 : 1);
        if (refusedUntil == u"next message")
            setStepErrorForTests(SystemStep::RemoveTemporary, 0);
        write();
        QCOMPARE(hidden().size(), refusedUntil == u"flush" ? 1 : 0);
        setStepErrorForTests(SystemStep::RemoveTemporary, 0);
        batch.flush();
        QCOMPARE(heldWhileRemoving, QStringList());
        QCOMPARE(entries(relay.path()),
                 (QStringList{QStringLiteral("3.Xml"), QStringLiteral("4.Xml")}));
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("4.Xml"))),
                 content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId));
    }

    // A relay service that takes every file at once, or moves each into its own spool folder on
    // the same disk, leaves the batch no file of the run to open: it is flushed through the
    // relay folder, and a failing flush still fails it. Nothing is held once it is done.
    void aBatchWhoseFilesWereAllTakenIsFlushedThroughTheFolder_data() {
        QTest::addColumn<bool>("movedToASpool");
        QTest::addColumn<int>("flushError");
        QTest::newRow("taken away") << false << 0;
        QTest::newRow("moved to a spool folder") << true << 0;
        QTest::newRow("taken away, the flush fails") << false << int(EIO);
        QTest::newRow("moved to a spool folder, the flush fails") << true << int(EIO);
    }

    void aBatchWhoseFilesWereAllTakenIsFlushedThroughTheFolder() {
        QFETCH(bool, movedToASpool);
        QFETCH(int, flushError);
        QTemporaryDir root;
        const QString relay = root.filePath(QStringLiteral("relay"));
        const QString spool = root.filePath(QStringLiteral("spool"));
        QVERIFY(QDir().mkpath(relay) && QDir().mkpath(spool));
        int flushes = 0;
        setStepHookForTests([&](SystemStep step) {
            if (step == SystemStep::SyncFileSystem)
                ++flushes;
            if (step != SystemStep::Announce)
                return;
            for (const QString& name : QDir(relay).entryList({QStringLiteral("*.Xml")})) {
                const QString path = relay + u'/' + name;
                QVERIFY(movedToASpool ? QFile::rename(path, spool + u'/' + name)
                                      : QFile::remove(path));
            }
        });
        FolderFlush batch;
        for (int file = 0; file < 3; ++file)
            QCOMPARE(writeMessageFile(folderUrl(relay), QStringLiteral("12"), QStringLiteral("hi"),
                                      QString(), NetworkId),
                     0);
        QCOMPARE(descriptorsInto(root.path()), QStringList{relay});
        setStepErrorForTests(SystemStep::SyncFileSystem, flushError);
        if (flushError != 0)
            QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, batch.flush());
        else
            batch.flush();
        QCOMPARE(flushes, 1);
        QCOMPARE(descriptorsInto(root.path()), QStringList());
        QCOMPARE(entries(relay), QStringList());
        QCOMPARE(entries(spool).size(), movedToASpool ? 3 : 0);
    }

    // A folder that takes new files but refuses to remove them (bindfs over an append-only
    // folder: EPERM; a share that grants creating but not deleting: EACCES) keeps the first
    // hidden temporary file; the rest of the run writes each file in place under its name
    // there, and no message tries a refused removal again. A refusal that passes (EBUSY) is
    // tried again a few times only. Either way each message costs a bounded number of
    // removals, however many came before it, and every message file is whole. Another folder
    // still gets the hidden file.
    void aFolderThatKeepsWhatItIsGivenGetsNoMoreHiddenFiles_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("hiddenLeft");
        QTest::newRow("append-only: EPERM") << int(EPERM) << 1;
        QTest::newRow("no right to delete: EACCES") << int(EACCES) << 1;
        QTest::newRow("read-only since: EROFS") << int(EROFS) << 1;
        QTest::newRow("busy for good: EBUSY") << int(EBUSY) << 3;
    }

    void aFolderThatKeepsWhatItIsGivenGetsNoMoreHiddenFiles() {
        QFETCH(int, error);
        QFETCH(int, hiddenLeft);
        setFirstPublishMethodForTests(PublishMethod::HardLink);
        QTemporaryDir relay, other;
        const auto write = [&](const QTemporaryDir& folder, const QString& message) {
            return writeMessageFile(folderUrl(folder.path()), QStringLiteral("12"), message,
                                    QString(), NetworkId);
        };
        // Refusals left over from earlier tests are gone by the end of a message.
        QCOMPARE(write(other, QStringLiteral("before")), 0);
        setStepErrorForTests(SystemStep::RemoveTemporary, error);
        int removals = 0;
        setStepHookForTests([&](SystemStep step) {
            if (step == SystemStep::RemoveTemporary)
                ++removals;
        });
        const int messages = 200;
        QList<int32_t> names;
        for (int name = 0; name < messages; ++name)
            names << name;
        Draws draws(names);
        QList<int> removalsPerMessage;
        {
            FolderFlush batch;
            for (int message = 0; message < messages; ++message) {
                removals = 0;
                QCOMPARE(write(relay, QStringLiteral("message %1").arg(message)), 0);
                removalsPerMessage << removals;
            }
            batch.flush();
        }
        QVERIFY2(*std::max_element(removalsPerMessage.begin(), removalsPerMessage.end()) <= 4,
                 qPrintable(QString::number(removalsPerMessage.front())));
        QCOMPARE(std::accumulate(removalsPerMessage.begin() + 10, removalsPerMessage.end(), 0), 0);
        const QStringList left = entries(relay.path());
        QCOMPARE(left.filter(QStringLiteral(".sms-")).size(), hiddenLeft);
        QCOMPARE(left.filter(QStringLiteral(".Xml")).size(), messages);
        for (int message = 0; message < messages; ++message)
            QCOMPARE(readBytes(relay.filePath(QString::number(message) + QStringLiteral(".Xml"))),
                     content(QStringLiteral("12"), QStringLiteral("message %1").arg(message),
                             QString(), NetworkId));
        // The other folder is no such folder: its messages still go through a hidden file.
        QStringList written;
        setBeforePublishHookForTests([&](const QString& path) { written << path; });
        setStepErrorForTests(SystemStep::RemoveTemporary, 0);
        setFirstPublishMethodForTests(PublishMethod::HardLink);
        QCOMPARE(write(other, QStringLiteral("after")), 0);
        QCOMPARE(written.size(), 1);
        QVERIFY2(QFileInfo(written.front()).fileName().startsWith(u".sms-"),
                 qPrintable(written.front()));
    }

    // A single send whose hidden file the file system would not remove yet (smbnetfs, EBUSY)
    // leaves nothing behind once the program ends normally, even at once: the removal is tried
    // once more on the way out.
    void aRemovalRefusedForAMomentIsTriedAgainWhenTheProgramEnds() {
        QTemporaryDir relay;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(WRITE_LOOP_PATH),
                    {folderUrl(relay.path()), QString::number(int(PublishMethod::HardLink)),
                     QStringLiteral("once, removal busy")});
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList left = entries(relay.path());
        QCOMPARE(left.size(), 1);
        QVERIFY2(left.front().endsWith(u".Xml"), qPrintable(left.front()));
    }

    // A naming step can be carried out and still report a failure: a share's client whose
    // answer was lost while the server restarted (EAGAIN, EIO), or a retried request that finds
    // its own earlier result (EEXIST). Where the final name holds the very file written, the
    // message is written: not drawn again, no hidden file left, announced once where linked,
    // and flushed where asked.
    void aNameMadeButNotConfirmedIsOurs_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<SystemStep>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<Flush>("flush");
        const std::tuple<const char*, PublishMethod, SystemStep> naming[] = {
            {"unnamed file", PublishMethod::UnnamedFile, SystemStep::NameUnnamed},
            {"hard link", PublishMethod::HardLink, SystemStep::NameTemporary},
            {"rename without replacing", PublishMethod::RenameNoReplace,
             SystemStep::NameTemporary}};
        const std::pair<const char*, int> errors[] = {
            {"EAGAIN", EAGAIN}, {"EIO", EIO}, {"EEXIST", EEXIST}};
        for (const auto& [name, method, step] : naming)
            for (const auto& [errorName, error] : errors) {
                QTest::addRow("%s, %s", name, errorName) << method << step << error << Flush::None;
                QTest::addRow("%s, %s, flushed with its name", name, errorName)
                    << method << step << error << Flush::FileAndName;
            }
    }

    void aNameMadeButNotConfirmedIsOurs() {
        QFETCH(PublishMethod, method);
        QFETCH(SystemStep, step);
        QFETCH(int, error);
        QFETCH(Flush, flush);
        setFirstPublishMethodForTests(method);
        setStepErrorForTests(step, error, StepFailure::AfterTheCall);
        QMap<SystemStep, int> steps;
        setStepHookForTests([&](SystemStep taken) { ++steps[taken]; });
        QTemporaryDir relay;
        Draws draws({9, 10});
        QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                  QStringLiteral("hi"), QString(), NetworkId, flush),
                 0);
        QCOMPARE(draws.count, 1);
        QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("9.Xml")});
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("9.Xml"))),
                 content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId));
        QCOMPARE(steps.value(SystemStep::Announce), 1);
        QCOMPARE(steps.value(SystemStep::FlushFolder), flush == Flush::FileAndName ? 1 : 0);
    }

    // A rename that a share's server carried out while its client gave up waiting (a gvfs SMB
    // mount answers EIO after about 20 s) is judged by our hidden file: gone from a folder that
    // is still there, it was renamed, whatever identity the final name shows now (gvfs gives
    // it a new inode number) or if the relay service has taken it already. Where the hidden
    // name still seems to be there after EIO or EAGAIN (kio-fuse answers lstat from its cache,
    // while a removal asks the server), its removal decides: refused as gone, the rename was
    // made, even one still on its way; carried out, the rename can no longer be, and the send
    // fails. The message counts as written and is announced once, or the send fails and
    // nothing of it is left.
    void aRenameAnsweredWithAnErrorIsJudgedByTheHiddenFile_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("error");
        QTest::addColumn<Flush>("flush");
        QTest::addColumn<bool>("written");
        struct Server {
            const char* name;
            bool written;
            bool withEexist; // EEXIST with the hidden file there is a taken name, drawn again
        };
        const Server servers[] = {{"renamed, the name a new file", true, true},
                                  {"renamed, the file taken at once", true, true},
                                  {"renamed, the hidden name still shown", true, false},
                                  {"renamed while its removal was asked", true, false},
                                  {"not renamed", false, false},
                                  {"not renamed, its removal unanswered", false, false},
                                  {"the folder gone", false, false}};
        const std::pair<const char*, int> errors[] = {
            {"EIO", EIO}, {"EAGAIN", EAGAIN}, {"EEXIST", EEXIST}};
        for (const auto& [server, written, withEexist] : servers)
            for (const auto& [errorName, error] : errors)
                for (const Flush flush : {Flush::None, Flush::FileAndName})
                    if (withEexist || error != EEXIST)
                        QTest::addRow("%s, %s%s", server, errorName,
                                      flush == Flush::None ? "" : ", flushed with its name")
                            << QString::fromLatin1(server) << error << flush << written;
    }

    void aRenameAnsweredWithAnErrorIsJudgedByTheHiddenFile() {
        QFETCH(QString, server);
        QFETCH(int, error);
        QFETCH(Flush, flush);
        QFETCH(bool, written);
        setFirstPublishMethodForTests(PublishMethod::RenameNoReplace);
        setStepErrorForTests(SystemStep::NameTemporary, error);
        if (server.endsWith(u"unanswered"))
            setStepErrorForTests(SystemStep::RemoveTemporary, EIO);
        QTemporaryDir root;
        const QString relay = root.filePath(QStringLiteral("relay"));
        QVERIFY(QDir().mkpath(relay));
        const QString target = relay + QStringLiteral("/9.Xml");
        const QByteArray expected =
            content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId);
        QMap<SystemStep, int> steps;
        QString hidden;
        setStepHookForTests([&](SystemStep step) {
            ++steps[step];
            if (step == SystemStep::RemoveTemporary) {
                // The server answers the removal: what it holds under the hidden name now.
                if (server.endsWith(u"still shown"))
                    QVERIFY(QFile::remove(hidden));
                else if (server.endsWith(u"removal was asked"))
                    QVERIFY(QFile::rename(hidden, target));
                return;
            }
            if (step != SystemStep::NameTemporary)
                return;
            hidden = relay + u'/' + entries(relay).filter(QStringLiteral(".sms-")).value(0);
            QVERIFY(hidden != relay + u'/');
            // What the server did while the client waited; the call itself then reports error.
            if (server.endsWith(u"new file") || server.endsWith(u"still shown"))
                QVERIFY(writeBytes(target, readBytes(hidden)));
            if (server.endsWith(u"new file") || server.endsWith(u"taken at once"))
                QVERIFY(QFile::remove(hidden));
            else if (server.endsWith(u"still shown"))
                QVERIFY(writeBytes(hidden, "the client's cached entry"));
            else if (server == u"the folder gone")
                QVERIFY(QDir(relay).removeRecursively());
        });
        Draws draws({9, 10});
        const auto write = [&] {
            return writeMessageFile(folderUrl(relay), QStringLiteral("12"), QStringLiteral("hi"),
                                    QString(), NetworkId, flush);
        };
        if (!written) {
            QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, write());
            QCOMPARE(entries(root.path()), server == u"the folder gone"
                                               ? QStringList()
                                               : QStringList{QStringLiteral("relay")});
            // A removal that was not answered may still be carried out; the hidden file is
            // no message file, and the relay skips it.
            QCOMPARE(entries(relay), server.endsWith(u"unanswered")
                                         ? QStringList{QFileInfo(hidden).fileName()}
                                         : QStringList());
            QCOMPARE(steps.value(SystemStep::Announce), 0);
            return;
        }
        int result = -1;
        QVERIFY_THROWS_NO_EXCEPTION(result = write());
        QCOMPARE(result, 0);
        QCOMPARE(draws.count, 1);
        QCOMPARE(steps.value(SystemStep::Announce), 1);
        QCOMPARE(steps.value(SystemStep::FlushFolder), flush == Flush::FileAndName ? 1 : 0);
        if (server.endsWith(u"taken at once")) {
            QCOMPARE(entries(relay), QStringList());
        } else {
            QCOMPARE(entries(relay), QStringList{QStringLiteral("9.Xml")});
            QCOMPARE(readBytes(target), expected);
        }
    }

    // The batch holds the first file it wrote by opening its name again once it is announced.
    // Whatever has that name by then is only looked at: a FIFO put there since (its open would
    // wait for a writer for ever) gives way to the relay folder, and the batch is flushed.
    void theBatchsHoldNeverWaitsOnWhatHasTheNameNow_data() { everyMethodThatNamesAWrittenFile(); }

    void theBatchsHoldNeverWaitsOnWhatHasTheNameNow() {
        QFETCH(PublishMethod, method);
        setFirstPublishMethodForTests(method);
        QTemporaryDir relay;
        const QByteArray fifo = QFile::encodeName(relay.filePath(QStringLiteral("3.Xml")));
        bool replaced = false;
        setStepHookForTests([&](SystemStep step) {
            if (step == SystemStep::Announce && !std::exchange(replaced, true)) {
                QVERIFY(QFile::remove(QFile::decodeName(fifo)));
                QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
            }
        });
        // Should the open wait after all, a writer lets it go on after a while, so that the
        // test fails instead of hanging.
        std::atomic<bool> done{false}, rescued{false};
        std::thread rescuer([&] {
            for (int waited = 0; waited < 1000 && !done; ++waited)
                QThread::msleep(10);
            if (done)
                return;
            rescued = true;
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        int result = -1;
        {
            FolderFlush batch;
            Draws draws({3, 4});
            result = writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                      QStringLiteral("hi"), QString(), NetworkId);
            done = true;
            rescuer.join();
            QCOMPARE(writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                      QStringLiteral("hi"), QString(), NetworkId),
                     0);
            batch.flush();
        }
        QVERIFY(!rescued);
        QCOMPARE(result, 0);
        QCOMPARE(descriptorsInto(relay.path()), QStringList());
        // The FIFO is not ours to remove; QDir lists it only as a system entry.
        struct stat status;
        QVERIFY(::lstat(fifo.constData(), &status) == 0 && S_ISFIFO(status.st_mode));
        QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("4.Xml")});
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("4.Xml"))),
                 content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId));
    }

    // A hidden temporary file whose create failed on the way back (made on the server all the
    // same) is removed by its name: the send fails, and nothing is left in the folder.
    void aHiddenFileWhoseCreateFailedIsNotLeftBehind_data() {
        QTest::addColumn<StepFailure>("when");
        QTest::newRow("made, then the answer lost") << StepFailure::AfterTheCall;
        QTest::newRow("not made") << StepFailure::InPlaceOfTheCall;
    }

    void aHiddenFileWhoseCreateFailedIsNotLeftBehind() {
        QFETCH(StepFailure, when);
        setFirstPublishMethodForTests(PublishMethod::HardLink);
        setStepErrorForTests(SystemStep::CreateTemporary, EAGAIN, when);
        QTemporaryDir relay;
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException,
                                 writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                                  QStringLiteral("hi"), QString(), NetworkId));
        QCOMPARE(entries(relay.path()), QStringList());
    }

    // A method the folder's file system refuses is not tried there again: each later message
    // is written, and flushed, once. Another folder still starts with an unnamed file.
    void aRefusedMethodIsNotTriedAgainInThatFolder_data() {
        QTest::addColumn<SystemStep>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("firstWrites");
        QTest::newRow("no unnamed files") << SystemStep::CreateUnnamed << int(EOPNOTSUPP) << 1;
        QTest::newRow("unnamed files cannot be named")
            << SystemStep::NameUnnamed << int(EPERM) << 2;
    }

    void aRefusedMethodIsNotTriedAgainInThatFolder() {
        QFETCH(SystemStep, step);
        QFETCH(int, error);
        QFETCH(int, firstWrites);
        setStepErrorForTests(step, error);
        QTemporaryDir relay, other;
        QStringList written;
        setBeforePublishHookForTests([&](const QString& path) { written << path; });
        const auto write = [](const QTemporaryDir& folder) {
            return writeMessageFile(folderUrl(folder.path()), QStringLiteral("12"),
                                    QStringLiteral("hi"), QString(), NetworkId, Flush::FileAndName);
        };
        QCOMPARE(write(relay), 0);
        QCOMPARE(written.size(), firstWrites);
        // Tried again, the refused step would now fail the send.
        setStepErrorForTests(step, EIO);
        written.clear();
        for (int file = 0; file < 3; ++file)
            QCOMPARE(write(relay), 0);
        QCOMPARE(written.size(), 3);
        for (const QString& path : std::as_const(written))
            QVERIFY2(QFileInfo(path).fileName().startsWith(u".sms-"), qPrintable(path));
        QCOMPARE(entries(relay.path()).size(), 4);
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, write(other));
    }

    // Failures that say nothing about the file system's abilities are failures: the nil-object
    // error, and nothing is left in the folder (the unnamed file goes with the call).
    void aFailingUnnamedFileRaisesTheNilObjectError_data() {
        QTest::addColumn<SystemStep>("step");
        QTest::addColumn<int>("error");
        QTest::newRow("create: no write access") << SystemStep::CreateUnnamed << int(EACCES);
        QTest::newRow("create: disk full") << SystemStep::CreateUnnamed << int(ENOSPC);
        QTest::newRow("create: read-only") << SystemStep::CreateUnnamed << int(EROFS);
        QTest::newRow("name: input/output error") << SystemStep::NameUnnamed << int(EIO);
        QTest::newRow("name by descriptor: input/output error")
            << SystemStep::NameByDescriptor << int(EIO);
        QTest::newRow("name: folder full") << SystemStep::NameUnnamed << int(ENOSPC);
    }

    void aFailingUnnamedFileRaisesTheNilObjectError() {
        QFETCH(SystemStep, step);
        QFETCH(int, error);
        setStepErrorForTests(step, error);
        QTemporaryDir relay;
        Draws draws({9});
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException,
                                 writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                                  QStringLiteral("hi"), QString(), NetworkId));
        QCOMPARE(entries(relay.path()), QStringList());
    }

    // The folder removed while the file is being written: no file object, as for a missing
    // folder.
    void theFolderGoingAwayBeforeTheNameGivesOne() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("relay"));
        QVERIFY(QDir().mkpath(folder));
        setBeforePublishHookForTests([&](const QString&) { QDir(folder).removeRecursively(); });
        Draws draws({9});
        QCOMPARE(writeMessageFile(folderUrl(folder), QStringLiteral("12"), QStringLiteral("hi"),
                                  QString(), NetworkId),
                 1);
        QCOMPARE(entries(root.path()), QStringList());
    }

    // A flush that fails, of the file's data or of the folder entry naming it, is a write that
    // fails, whichever way the file is named: nothing is left under a name. Without a flush
    // asked for, the failing flush is never reached.
    void aFailingFlushRaisesTheNilObjectError_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<Flush>("flush");
        QTest::addColumn<SystemStep>("step");
        const std::pair<const char*, SystemStep> steps[] = {{"the data", SystemStep::FlushFile},
                                                            {"the name", SystemStep::FlushFolder}};
        for (const auto& [name, method] : EveryPublishMethod)
            for (const auto& [stepName, step] : steps) {
                QTest::addRow("%s, %s fails, not flushed", name, stepName)
                    << method << Flush::None << step;
                QTest::addRow("%s, %s fails, flushed", name, stepName)
                    << method << Flush::FileAndName << step;
            }
    }

    void aFailingFlushRaisesTheNilObjectError() {
        QFETCH(PublishMethod, method);
        QFETCH(Flush, flush);
        QFETCH(SystemStep, step);
        setFirstPublishMethodForTests(method);
        setStepErrorForTests(step, EIO);
        QTemporaryDir relay;
        QVERIFY(writeBytes(relay.filePath(QStringLiteral("1.Xml")), "waiting"));
        Draws draws({1, 9});
        const auto write = [&] {
            return writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                    QStringLiteral("hi"), QString(), NetworkId, flush);
        };
        if (flush == Flush::FileAndName) {
            QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, write());
            QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("1.Xml")});
        } else {
            QCOMPARE(write(), 0);
            QCOMPARE(entries(relay.path()),
                     (QStringList{QStringLiteral("1.Xml"), QStringLiteral("9.Xml")}));
        }
        QCOMPARE(readBytes(relay.filePath(QStringLiteral("1.Xml"))), QByteArray("waiting"));
    }

    // A file system without a folder flush of its own refuses the folder's fsync: the file
    // system's flush through the file stands in, as in a drop-box, and the message is sent.
    // A write-back error of the folder, or of the stand-in, is a failed write.
    void aFolderWithoutAFolderFlushIsFlushedThroughTheFile_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<int>("folderError");
        QTest::addColumn<int>("syncError");
        QTest::addColumn<bool>("sent");
        const struct {
            const char* name;
            int folderError;
            int syncError;
            bool sent;
        } cases[] = {{"EINVAL", EINVAL, 0, true},
                     {"EOPNOTSUPP", EOPNOTSUPP, 0, true},
                     {"EBADF", EBADF, 0, true},
                     {"EINVAL, then the file system's flush fails", EINVAL, EIO, false},
                     {"EIO", EIO, 0, false},
                     {"ENOSPC", ENOSPC, 0, false},
                     {"EDQUOT", EDQUOT, 0, false}};
        for (const auto& [methodName, method] : EveryPublishMethod)
            for (const auto& row : cases)
                QTest::addRow("%s, %s", methodName, row.name)
                    << method << row.folderError << row.syncError << row.sent;
    }

    void aFolderWithoutAFolderFlushIsFlushedThroughTheFile() {
        QFETCH(PublishMethod, method);
        QFETCH(int, folderError);
        QFETCH(int, syncError);
        QFETCH(bool, sent);
        setFirstPublishMethodForTests(method);
        setStepErrorForTests(SystemStep::FlushFolder, folderError);
        setStepErrorForTests(SystemStep::SyncFileSystem, syncError);
        QList<SystemStep> flushes;
        setStepHookForTests([&](SystemStep step) {
            if (step == SystemStep::FlushFolder || step == SystemStep::SyncFileSystem)
                flushes << step;
        });
        QTemporaryDir relay;
        Draws draws({9});
        const auto write = [&] {
            return writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                    QStringLiteral("hi"), QString(), NetworkId, Flush::FileAndName);
        };
        if (sent) {
            QCOMPARE(write(), 0);
            QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("9.Xml")});
            QCOMPARE(readBytes(relay.filePath(QStringLiteral("9.Xml"))),
                     content(QStringLiteral("12"), QStringLiteral("hi"), QString(), NetworkId));
        } else {
            QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, write());
            QCOMPARE(entries(relay.path()), QStringList());
        }
        const bool standsIn =
            folderError == EINVAL || folderError == EOPNOTSUPP || folderError == EBADF;
        QCOMPARE(flushes, standsIn ? (QList{SystemStep::FlushFolder, SystemStep::SyncFileSystem})
                                   : QList{SystemStep::FlushFolder});
    }

    // A name given and then failed is taken back only while it still names the file written:
    // the relay service may have taken that file meanwhile and another writer given its own
    // file the name, and that message stays. The send fails either way.
    void aFailedNameIsTakenBackOnlyWhileItIsOurs_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<SystemStep>("failingStep");
        QTest::addColumn<bool>("nameTakenOver");
        for (const auto& [name, method] : EveryPublishMethod)
            for (const bool takenOver : {false, true})
                QTest::addRow("%s, folder flush fails%s", name,
                              takenOver ? ", name taken over" : "")
                    << method << SystemStep::FlushFolder << takenOver;
        // Written in place under its name, the file is named before its data is flushed.
        for (const bool takenOver : {false, true})
            QTest::addRow("exclusive create, data flush fails%s",
                          takenOver ? ", name taken over" : "")
                << PublishMethod::ExclusiveCreate << SystemStep::FlushFile << takenOver;
    }

    void aFailedNameIsTakenBackOnlyWhileItIsOurs() {
        QFETCH(PublishMethod, method);
        QFETCH(SystemStep, failingStep);
        QFETCH(bool, nameTakenOver);
        setFirstPublishMethodForTests(method);
        setStepErrorForTests(failingStep, EIO);
        QTemporaryDir relay;
        const QString name = relay.filePath(QStringLiteral("9.Xml"));
        setStepHookForTests([&](SystemStep step) {
            if (step == failingStep && nameTakenOver) {
                QVERIFY(QFile::remove(name));
                QVERIFY(writeBytes(name, "another writer's message"));
            }
        });
        Draws draws({9});
        QVERIFY_THROWS_EXCEPTION(framework::NilObjectException,
                                 writeMessageFile(folderUrl(relay.path()), QStringLiteral("12"),
                                                  QStringLiteral("hi"), QString(), NetworkId,
                                                  Flush::FileAndName));
        if (nameTakenOver) {
            QCOMPARE(entries(relay.path()), QStringList{QStringLiteral("9.Xml")});
            QCOMPARE(readBytes(name), QByteArray("another writer's message"));
        } else {
            QCOMPARE(entries(relay.path()), QStringList());
        }
    }

    // The batch's flush goes through the first file written, opened once it was named, or
    // through the relay folder once the relay service has taken the files; what it held is let
    // go as soon as the flush is done. A run that wrote nothing cannot be flushed.
    void flushingTheFolder_data() {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<bool>("asUrl");
        QTest::addColumn<QString>("folderMade");
        QTest::addColumn<int>("flushError");
        QTest::addColumn<bool>("fails");
        QTest::newRow("file URL path")
            << QStringLiteral("relay folder") << true << QStringLiteral("before") << 0 << false;
        QTest::newRow("plain path")
            << QStringLiteral("relay folder") << false << QStringLiteral("before") << 0 << false;
        QTest::newRow("folder made during the run")
            << QStringLiteral("relay") << true << QStringLiteral("during") << 0 << false;
        QTest::newRow("flush fails")
            << QStringLiteral("relay") << true << QStringLiteral("before") << int(EIO) << true;
        QTest::newRow("no folder at all")
            << QStringLiteral("relay") << true << QStringLiteral("never") << 0 << true;
    }

    void flushingTheFolder() {
        QFETCH(QString, folderName);
        QFETCH(bool, asUrl);
        QFETCH(QString, folderMade);
        QFETCH(int, flushError);
        QFETCH(bool, fails);
        QTemporaryDir root;
        const QString folder = root.filePath(folderName);
        const QString relayPath = asUrl ? folderUrl(folder) : folder + u'/';
        if (folderMade == u"before")
            QVERIFY(QDir().mkpath(folder));
        FolderFlush flush;
        if (folderMade == u"during")
            QVERIFY(QDir().mkpath(folder));
        const int32_t expected = folderMade == u"never" ? 1 : 0;
        for (int file = 0; file < 3; ++file)
            QCOMPARE(writeMessageFile(relayPath, QStringLiteral("12"), QStringLiteral("hi"),
                                      QString(), NetworkId),
                     expected);
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            QVERIFY(QFile::remove(QDir(folder).filePath(name)));
        setStepErrorForTests(SystemStep::SyncFileSystem, flushError);
        if (fails)
            QVERIFY_THROWS_EXCEPTION(framework::NilObjectException, flush.flush());
        else
            flush.flush();
        QCOMPARE(descriptorsInto(folder), QStringList());
    }

    // A batch killed part-way (SIGKILL: nothing of the writer's clean-up runs) leaves only whole
    // message files. The fallbacks may leave what they had in hand: one hidden temporary file,
    // or, with exclusive create, one message file cut short.
    void aKillInTheMiddleLeavesOnlyCompleteFiles_data() {
        QTest::addColumn<PublishMethod>("method");
        QTest::addColumn<QString>("mayLeave");
        QTest::newRow("unnamed file") << PublishMethod::UnnamedFile << QString();
        QTest::newRow("hard link") << PublishMethod::HardLink << QStringLiteral(".tmp");
        QTest::newRow("rename without replacing")
            << PublishMethod::RenameNoReplace << QStringLiteral(".tmp");
        QTest::newRow("exclusive create")
            << PublishMethod::ExclusiveCreate << QStringLiteral(".Xml");
    }

    void aKillInTheMiddleLeavesOnlyCompleteFiles() {
        QFETCH(PublishMethod, method);
        QFETCH(QString, mayLeave);
        const int rounds = 8;
        int roundsWithLeftovers = 0;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir relay;
            QProcess child;
            child.start(QStringLiteral(WRITE_LOOP_PATH),
                        {folderUrl(relay.path()), QString::number(int(method))});
            QVERIFY(child.waitForStarted());
            // Once the first files are there, kill it at a moment of its own.
            QElapsedTimer waited;
            waited.start();
            while (QDir(relay.path()).entryList({QStringLiteral("*.Xml")}, QDir::Files).size() <
                       2 &&
                   waited.elapsed() < 20000)
                QThread::usleep(200);
            QThread::usleep(QRandomGenerator::global()->bounded(3000));
            child.kill();
            QVERIFY(child.waitForFinished());
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            int complete = 0;
            QStringList others;
            for (const QString& name : entries(relay.path())) {
                const QByteArray bytes = readBytes(relay.filePath(name));
                QString error;
                const auto values = parse(bytes, &error);
                if (name.endsWith(u".Xml") && bytes.endsWith("</SMS>\n") && error.isEmpty() &&
                    values.value(QStringLiteral("Message")).size() == 20000)
                    ++complete;
                else
                    others << name;
            }
            QVERIFY(complete >= 1);
            QVERIFY2(others.size() <= (mayLeave.isEmpty() ? 0 : 1), qPrintable(others.join(u' ')));
            for (const QString& name : std::as_const(others))
                QVERIFY2(name.endsWith(mayLeave) &&
                             (mayLeave != u".tmp" || name.startsWith(u".sms-")),
                         qPrintable(name));
            if (!others.isEmpty())
                ++roundsWithLeftovers;
        }
        qInfo("%d of %d kills left a file that is not a complete message file", roundsWithLeftovers,
              rounds);
    }

    void manyFilesInARowAllDistinct() {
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
