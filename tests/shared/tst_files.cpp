/*
 * Tests the file layer: bare names and file URLs turned into folder items, text files that replace
 * the old file only on Close, line reading with any line ending in UTF-8 or Mac Roman, and refusal
 * of anything that is not a regular file. init gives each test a fresh temporary folder and points
 * the settings folder at config/Kestrine inside it. cleanup clears that setting again, so no test
 * sees another's files or settings. Reads go through OpenAsTextFile and readAllLines, and writes
 * go through writeBytes and CreateTextFile.
 */
#include "fifowriterwatch.h"
#include "framework/errors.h"
#include "framework/files.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace framework;

namespace {

// Reads lines until Eof. A file ending in a line break gives no extra empty line, as the "LF
// final" row shows.
QStringList readAllLines(TextInputStream& stream)
{
    QStringList lines;
    while (!stream.Eof())
        lines << stream.ReadLine();
    return lines;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void bareNamesResolveInTheSettingsFolder();
    void urlPaths_data();
    void urlPaths();
    void folderURLPathEndsInSlash();
    void createTextFileReplacesOnlyWhenComplete();
    void createTextFileFailsWhereNothingCanBeCreated();
    void readLineEndings_data();
    void readLineEndings();
    void crlfSplitAcrossReadChunks();
    void readingPastTheEndGivesEmptyText();
    void macRomanDecoding();
    void macRomanEveryByteAtEveryAlignment();
    void openFailsForMissingFilesAndFolders();
    void openRefusesWhatIsNotARegularFile_data();
    void openRefusesWhatIsNotARegularFile();
    void aLinkToARegularFileOpens();
    void noMacRomanDecoderRaisesTheNilObjectError();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFiles::init()
{
    // init runs before every test. Replacing the previous QTemporaryDir deletes it along with its
    // folder.
    m_dir = std::make_unique<QTemporaryDir>();
    // The settings folder lies inside the temporary folder and is not created here.
    setSettingsFolderForTests(m_dir->filePath(QStringLiteral("config/Kestrine")));
}

void TestFiles::cleanup() { setSettingsFolderForTests({}); }

void TestFiles::bareNamesResolveInTheSettingsFolder()
{
    // A bare name resolves into the settings folder even though neither that folder nor the file
    // exists yet.
    const auto item = GetFolderItem(QStringLiteral("Pelorin_Screen.r10"), FolderItemKind::BareName);
    QVERIFY(item);
    QCOMPARE(item->path(), m_dir->filePath(QStringLiteral("config/Kestrine/Pelorin_Screen.r10")));
    QVERIFY(!item->exists()); // a file object also for a file not yet there
    // Empty names and names that climb out of the settings folder give no item.
    QVERIFY(!GetFolderItem(QString(), FolderItemKind::BareName));
    QVERIFY(!GetFolderItem(QStringLiteral("../escape"), FolderItemKind::BareName));
    QVERIFY(!GetFolderItem(QStringLiteral(".."), FolderItemKind::BareName));
}

void TestFiles::urlPaths_data()
{
    QTest::addColumn<QString>("path"); // %1 is the temporary folder
    QTest::addColumn<QString>("expected"); // empty: no file object
    QTest::newRow("file URL") << QStringLiteral("file://%1/12.Xml") << QStringLiteral("%1/12.Xml");
    QTest::newRow("plain absolute path") << QStringLiteral("%1/12.Xml") << QStringLiteral("%1/12.Xml");
    QTest::newRow("encoded blank") << QStringLiteral("file://%1/a%20b/1.Xml")
                                   << QStringLiteral("%1/a b/1.Xml");
    // "#" and "?" are characters of a name: a file URL path has no fragment and no query.
    QTest::newRow("raw #") << QStringLiteral("file://%1/Relay #2/1.Xml")
                           << QStringLiteral("%1/Relay #2/1.Xml");
    QTest::newRow("raw ?") << QStringLiteral("file://%1/q?x/1.Xml")
                           << QStringLiteral("%1/q?x/1.Xml");
    QTest::newRow("raw # and ? together")
        << QStringLiteral("file://%1/a#b?c/1.Xml") << QStringLiteral("%1/a#b?c/1.Xml");
    QTest::newRow("# at a name's start")
        << QStringLiteral("file://%1/#2/1.Xml") << QStringLiteral("%1/#2/1.Xml");
    QTest::newRow("# and ? in the file's own name")
        << QStringLiteral("file://%1/1#?.Xml") << QStringLiteral("%1/1#?.Xml");
    QTest::newRow("encoded # and blank")
        << QStringLiteral("file://%1/Relay%20%232/1.Xml") << QStringLiteral("%1/Relay #2/1.Xml");
    QTest::newRow("encoded ?") << QStringLiteral("file://%1/q%3Fx/1.Xml")
                               << QStringLiteral("%1/q?x/1.Xml");
    QTest::newRow("raw blank") << QStringLiteral("file://%1/a b/1.Xml")
                               << QStringLiteral("%1/a b/1.Xml");
    QTest::newRow("raw non-ASCII") << QString::fromUtf8("file://%1/Zürich №5 #/1.Xml")
                                   << QString::fromUtf8("%1/Zürich №5 #/1.Xml");
    QTest::newRow("encoded non-ASCII")
        << QStringLiteral("file://%1/Z%C3%BCrich%20%E2%84%965%20%23/1.Xml")
        << QString::fromUtf8("%1/Zürich №5 #/1.Xml");
    QTest::newRow("plain path with # and ?")
        << QStringLiteral("%1/a#b?c/1.Xml") << QStringLiteral("%1/a#b?c/1.Xml");
    // A URL into a folder that does not exist gives no item. The rows above resolve only because
    // urlPaths makes their folders first.
    QTest::newRow("missing folder") << QStringLiteral("file://%1/missing/1.Xml") << QString();
    // Cut at the "#", this would name a file "missing " in the folder above.
    QTest::newRow("missing folder with # in its name")
        << QStringLiteral("file://%1/missing #2/1.Xml") << QString();
    QTest::newRow("missing folder with ? in its name")
        << QStringLiteral("file://%1/missing?x/1.Xml") << QString();
    // Read against the current folder, which holds a "relay" folder and has one beside it,
    // these would name a file there; a relative path names no place, in a file URL too.
    QTest::newRow("relative") << QStringLiteral("relay/1.Xml") << QString();
    QTest::newRow("relative file URL") << QStringLiteral("file:relay/1.Xml") << QString();
    QTest::newRow("relative file URL from .") << QStringLiteral("file:./relay/1.Xml") << QString();
    QTest::newRow("relative file URL from ..")
        << QStringLiteral("file:../relay/1.Xml") << QString();
    QTest::newRow("relative file URL of a bare name") << QStringLiteral("file:1.Xml") << QString();
    // The scheme is matched without regard to case, so this is still a relative file URL.
    QTest::newRow("relative file URL, scheme in capitals")
        << QStringLiteral("FILE:relay/1.Xml") << QString();
    // A URL with another scheme gives no item.
    QTest::newRow("other scheme") << QStringLiteral("http://example.invalid/1.Xml") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestFiles::urlPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // It is held for the whole test, so the relative rows would find a target if they were
    // resolved against the current folder.
    const CurrentFolderWithRelay current;
    QVERIFY(current.entered());
    // Makes the folders the rows name, so every row meant to resolve has its folder and only the
    // "missing" rows lack one.
    for (const QString& folder :
         {QStringLiteral("a b"), QStringLiteral("Relay #2"), QStringLiteral("q?x"),
          QStringLiteral("a#b?c"), QStringLiteral("#2"), QString::fromUtf8("Zürich №5 #")})
        QVERIFY(QDir(m_dir->path()).mkdir(folder));
    // %1 is replaced by the temporary folder's path, in the input and in the expected path alike.
    const auto item = GetFolderItem(path.arg(m_dir->path()), FolderItemKind::URLPath);
    if (expected.isEmpty()) {
        QVERIFY(!item);
    } else {
        QVERIFY(item);
        QCOMPARE(item->path(), expected.arg(m_dir->path()));
    }
}

void TestFiles::folderURLPathEndsInSlash()
{
    QDir(m_dir->path()).mkdir(QStringLiteral("relay folder"));
    const FolderItem folder(m_dir->filePath(QStringLiteral("relay folder")));
    // The blank in the folder name is percent-encoded and the URL ends in a slash, so appending a
    // file name gives the URL of a file inside the folder.
    const QString url = folder.URLPath();
    QVERIFY2(url.startsWith(u"file:///") && url.endsWith(u"/relay%20folder/"), qPrintable(url));
    // The stored form turns back into the folder.
    const auto child = GetFolderItem(url + QStringLiteral("5.Xml"), FolderItemKind::URLPath);
    QVERIFY(child);
    QCOMPARE(child->path(), m_dir->filePath(QStringLiteral("relay folder/5.Xml")));
}

void TestFiles::createTextFileReplacesOnlyWhenComplete()
{
    const QString path = m_dir->filePath(QStringLiteral("settings.r10"));
    // The file already holds "old\n", which must still be its whole content after two lines are
    // written and before Close.
    QVERIFY(writeBytes(path, "old\n"));
    auto stream = CreateTextFile(FolderItem(path));
    QVERIFY(stream);
    stream->WriteLine(QStringLiteral("<pFrom>Ann \u00e9</pFrom>"));
    stream->WriteLine(QString());
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    QCOMPARE(before.readAll(), QByteArray("old\n")); // not replaced until closed
    stream->Close();
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // é is written as the UTF-8 bytes C3 A9, and the empty WriteLine adds a line break of its own,
    // hence the two breaks at the end.
    QCOMPARE(after.readAll(), QByteArray("<pFrom>Ann \xc3\xa9</pFrom>\n\n"));
}

void TestFiles::createTextFileFailsWhereNothingCanBeCreated()
{
    // A regular file where a folder would have to be: fails even for root.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QVERIFY(writeBytes(blocker, "x"));
    QVERIFY(!CreateTextFile(FolderItem(blocker + QStringLiteral("/inside/file.r10"))));
    QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
    // The second case names an existing folder as the file to write.
    QVERIFY(!CreateTextFile(FolderItem(m_dir->filePath(QStringLiteral("folder")))));
}

void TestFiles::readLineEndings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("LF") << QByteArray("a\nb") << ab;
    QTest::newRow("LF final") << QByteArray("a\nb\n") << ab;
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << ab;
    QTest::newRow("CR") << QByteArray("a\rb\r") << ab;
    QTest::newRow("mixed") << QByteArray("a\r\nb\rc\n")
                           << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The final LF ends an empty third line; it does not add a fourth.
    QTest::newRow("blank last line") << QByteArray("a\nb\n\n") << QStringList{ab[0], ab[1], QString()};
    // Two CRs in a row are two line breaks, so an empty line lies between "a" and "b".
    QTest::newRow("CR CR is two lines") << QByteArray("a\r\rb") << QStringList{ab[0], QString(), ab[1]};
    QTest::newRow("empty file") << QByteArray() << QStringList();
    // The NUL byte stays inside the line as a character of its own.
    QTest::newRow("NUL kept") << QByteArray("a\0b\n", 4) << QStringList{QStringLiteral("a") + QChar(0) + u'b'};
}

void TestFiles::readLineEndings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = m_dir->filePath(QStringLiteral("lines.txt"));
    QVERIFY(writeBytes(path, bytes));
    auto stream = OpenAsTextFile(FolderItem(path));
    QVERIFY(stream);
    QCOMPARE(readAllLines(*stream), lines);
}

void TestFiles::crlfSplitAcrossReadChunks()
{
    // The stream decodes 1 MiB at a time: put the CR last in the first chunk.
    const qsizetype chunk = 1 << 20;
    QByteArray bytes(chunk - 1, 'x');
    // The CR is byte chunk - 1, the last of the first chunk, and its LF is the first byte of the
    // second. Read as one break this gives two lines, where two breaks would leave an empty line
    // between.
    bytes += "\r\ny\r";
    const QString path = m_dir->filePath(QStringLiteral("long.txt"));
    QVERIFY(writeBytes(path, bytes));
    auto stream = OpenAsTextFile(FolderItem(path));
    QVERIFY(stream);
    const QStringList lines = readAllLines(*stream);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].size(), chunk - 1);
    // The final CR ends "y" without starting a third line.
    QCOMPARE(lines[1], QStringLiteral("y"));
}

void TestFiles::readingPastTheEndGivesEmptyText()
{
    const QString path = m_dir->filePath(QStringLiteral("one.txt"));
    QVERIFY(writeBytes(path, "only\n"));
    auto stream = OpenAsTextFile(FolderItem(path));
    QVERIFY(stream);
    QVERIFY(!stream->Eof());
    QCOMPARE(stream->ReadLine(), QStringLiteral("only"));
    QVERIFY(stream->Eof());
    // Past the end, ReadLine keeps giving an empty text instead of failing.
    QCOMPARE(stream->ReadLine(), QString());
    QCOMPARE(stream->ReadLine(), QString());
}

void TestFiles::macRomanDecoding()
{
    const QString path = m_dir->filePath(QStringLiteral("roman.txt"));
    // Under Mac Roman each byte is one character. Read as UTF-8, C3 A9 would be the single
    // character é.
    QVERIFY(writeBytes(path, "\x8a,\xc3\xa9\n"));
    auto stream = OpenAsTextFile(FolderItem(path));
    QVERIFY(stream);
    // The encoding is switched after opening and before the first read.
    stream->setEncoding(TextEncoding::MacRoman);
    QCOMPARE(stream->ReadLine(), QStringLiteral("\u00e4,\u221a\u00a9"));

    auto utf8 = OpenAsTextFile(FolderItem(path));
    QVERIFY(utf8);
    utf8->ReadLine(); // the default is UTF-8: the lone 0x8A is not Mac Roman's a-umlaut here
    // Read as UTF-8, the whole content is still one line, so the stream is at its end.
    QVERIFY(utf8->Eof());
}

void TestFiles::macRomanEveryByteAtEveryAlignment()
{
    // Every byte but the line breaks, at each offset within sixteen bytes (ASCII goes sixteen at
    // a time), then a line that runs across the 1 MiB read chunks.
    QByteArray allBytes;
    // This gives 254 bytes: all 256 except LF and CR, which would break the line.
    for (int i = 0; i < 256; ++i)
        if (i != '\n' && i != '\r')
            allBytes += char(i);
    QList<QByteArray> lines;
    // Offsets 0 to 16 give 17 lines, each padded on both sides so the bytes start and end at every
    // position within sixteen.
    for (int offset = 0; offset <= 16; ++offset)
        lines << QByteArray(offset, 'a') + allBytes + QByteArray(offset, 'z');
    // The 17 lines before this one take 17 × 255 + 2 × 136 = 4607 bytes with their breaks. This
    // line of 1048556 + 254 bytes therefore runs from byte 4607 past byte 1048576, the end of the
    // first chunk.
    lines << QByteArray((1 << 20) - 20, 'x') + allBytes;
    QStringList expected;
    // Qt's own "macintosh" decoder gives the expected text of each line.
    for (const QByteArray& line : lines)
        expected << QStringDecoder("macintosh").decode(line);
    const QString path = m_dir->filePath(QStringLiteral("every.txt"));
    // The lines are joined with LF, so the last line has no break after it.
    QVERIFY(writeBytes(path, lines.join('\n')));
    auto stream = OpenAsTextFile(FolderItem(path));
    QVERIFY(stream);
    stream->setEncoding(TextEncoding::MacRoman);
    const QStringList read = readAllLines(*stream);
    QCOMPARE(read.size(), expected.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        QCOMPARE(read[i], expected[i]);
    QCOMPARE(read[0].at(0x8A - 2), QChar(0x00E4)); // LF and CR are left out before it
    QCOMPARE(read[0].at(0xC3 - 2), QChar(0x221A));
}

void TestFiles::openFailsForMissingFilesAndFolders()
{
    // A missing file and an existing folder both give no stream.
    QVERIFY(!OpenAsTextFile(FolderItem(m_dir->filePath(QStringLiteral("missing.txt")))));
    QVERIFY(!OpenAsTextFile(FolderItem(m_dir->path())));
}

void TestFiles::openRefusesWhatIsNotARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("/dev/zero") << "/dev/zero";
    QTest::newRow("/dev/null") << "/dev/null";
    QTest::newRow("link to /dev/zero") << "link";
    QTest::newRow("folder") << "folder";
}

// Each would block for good or never end; none gives a stream, and none is waited for.
void TestFiles::openRefusesWhatIsNotARegularFile() {
    QFETCH(QString, kind);
    // For the /dev rows, the row's text is already the path to open.
    QString path = kind;
    if (kind == u"fifo") {
        path = m_dir->filePath(QStringLiteral("pipe.csv"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"link") {
        path = m_dir->filePath(QStringLiteral("zero.csv"));
        // A symbolic link to /dev/zero, refused like /dev/zero itself.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == u"folder") {
        path = m_dir->filePath(QStringLiteral("folder.csv"));
        // A folder whose name ends in .csv like a list file.
        QVERIFY(QDir().mkpath(path));
    }
    // Should the open ever wait for a FIFO's writer, this one comes and goes, so the test fails
    // instead of hanging.
    FifoWriterWatch watch(kind == u"fifo" ? path : QString());
    // Only the FIFO row gives the watch a path. Every row must give no stream.
    QVERIFY(!OpenAsTextFile(FolderItem(path)));
}

void TestFiles::aLinkToARegularFileOpens() {
    const QString target = m_dir->filePath(QStringLiteral("list.csv"));
    QVERIFY(writeBytes(target, "Ann,0123\n"));
    const QString link = m_dir->filePath(QStringLiteral("link.csv"));
    // A link to a regular file is followed and its target is read.
    QVERIFY(QFile::link(target, link));
    auto stream = OpenAsTextFile(FolderItem(link));
    QVERIFY(stream);
    QCOMPARE(readAllLines(*stream), QStringList{QStringLiteral("Ann,0123")});
}

void TestFiles::noMacRomanDecoderRaisesTheNilObjectError() {
    const QString path = m_dir->filePath(QStringLiteral("roman.txt"));
    QVERIFY(writeBytes(path, "\x8a\n"));
    auto stream = OpenAsTextFile(FolderItem(path));
    QVERIFY(stream);
    setMacRomanDecoderNameForTests("no-such-encoding");
    // The guard resets the decoder name even when a check fails and the test returns early.
    const auto restore = qScopeGuard([] { setMacRomanDecoderNameForTests(nullptr); });
    // With no decoder by the configured name, setEncoding throws NilObjectException.
    QVERIFY_THROWS_EXCEPTION(NilObjectException, stream->setEncoding(TextEncoding::MacRoman));
    setMacRomanDecoderNameForTests(nullptr);
    // Once there is a decoder again, the same stream reads as Mac Roman.
    stream->setEncoding(TextEncoding::MacRoman);
    // The failed setEncoding read nothing: the same stream, not reopened, still gives the first
    // line.
    QCOMPARE(stream->ReadLine(), QStringLiteral("\u00e4"));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
