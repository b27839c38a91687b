// The update check's pure logic: page address, element reading, version order, megabytes line,
// and which download addresses the client accepts.

#include "httpsocket.h"
#include "updatelogic.h"

#include <QTest>

using namespace autoupdate;

// Each pair of slots is a QTest data-driven test: the _data slot builds a table with named columns
// and one row per case, and the matching slot runs once per row, fetches the columns by name and
// compares the function's result with the expected value.
class TestUpdateLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageURL_data();
    void pageURL();
    void parseKey_data();
    void parseKey();
    void versionOrder_data();
    void versionOrder();
    void megabyteFigures_data();
    void megabyteFigures();
    void downloadableURLs_data();
    void downloadableURLs();
};

void TestUpdateLogic::pageURL_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("url");
    QTest::newRow("host") << "update.kestrine.example"
                          << "pelorin_osx"
                          << "http://update.kestrine.example/autoupdate/pelorin_osx.html";
    QTest::newRow("host and port") << "127.0.0.1:8080"
                                   << "quindle_osx"
                                   << "http://127.0.0.1:8080/autoupdate/quindle_osx.html";
}

void TestUpdateLogic::pageURL() {
    QFETCH(QString, host);
    QFETCH(QString, key);
    QFETCH(QString, url);
    QCOMPARE(UpdatePageURL(host, key), url);
}

// Together the rows show ParseKey as a plain slice between the first "<tag>" and the first
// "</tag>" in the source: there is no XML parsing, so nested markup, blanks, line breaks and
// references such as &amp; come back untouched, and tags match only in the same case.
void TestUpdateLogic::parseKey_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::newRow("plain") << "version"
                           << "<version>2.0.1</version>"
                           << "2.0.1";
    QTest::newRow("inside markup") << "name"
                                   << "<html><p><name>Pelorin <b>2</b></name></p>"
                                   << "Pelorin <b>2</b>";
    QTest::newRow("blanks and line breaks kept") << "version"
                                                 << "<version> 2.1\n</version>"
                                                 << " 2.1\n";
    QTest::newRow("references not decoded") << "name"
                                            << "<name>A &amp; B</name>"
                                            << "A &amp; B";
    QTest::newRow("first of two") << "version"
                                  << "<version>2.0.0</version><version>3</version>"
                                  << "2.0.0";
    QTest::newRow("empty element") << "version"
                                   << "<version></version>"
                                   << "";
    QTest::newRow("empty source") << "version"
                                  << ""
                                  << "";
    QTest::newRow("no tags") << "version"
                             << "<html>nothing</html>"
                             << "";
    // Empty because the first closing tag found lies before the first opening tag.
    QTest::newRow("closing tag before opening") << "version"
                                                << "</version><version>2.0.1</version>"
                                                << "";
    // The first closing tag is searched from the start too, so it ends the first element early.
    QTest::newRow("closing tag searched from the start") << "url"
                                                         << "<a></url><url>http://x/</url>"
                                                         << "";
    // With no closing tag the result is empty, even though the opening tag and its text are
    // present.
    QTest::newRow("missing closing tag") << "version"
                                         << "<version>2.0.1"
                                         << "";
    // Position 0 for the opening tag: the text starts at character Len("<version>") = 9.
    QTest::newRow("missing opening tag") << "version"
                                         << "0123456789ABC</version>"
                                         << "89ABC";
    QTest::newRow("tags are case-sensitive") << "version"
                                             << "<VERSION>2.0.1</VERSION>"
                                             << "";
    QTest::newRow("code points") << "name" << QString::fromUtf8("<name>\xF0\x9F\x93\xA6 Box</name>")
                                 << QString::fromUtf8("\xF0\x9F\x93\xA6 Box");
}

void TestUpdateLogic::parseKey() {
    QFETCH(QString, tag);
    QFETCH(QString, source);
    QFETCH(QString, result);
    QCOMPARE(ParseKey(tag, source), result);
}

// The rows show IsNewerVersion as a character-by-character text comparison, not a numeric one: the
// candidate is newer only when it sorts after the current version, and a string that begins with
// the other and is longer sorts after it.
void TestUpdateLogic::versionOrder_data() {
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("same") << "2.0.0"
                          << "2.0.0" << false;
    QTest::newRow("2.0.1") << "2.0.1"
                           << "2.0.0" << true;
    QTest::newRow("2.0.10") << "2.0.10"
                            << "2.0.0" << true;
    QTest::newRow("2.1") << "2.1"
                         << "2.0.0" << true;
    QTest::newRow("2.0.0b") << "2.0.0b"
                            << "2.0.0" << true;
    // '1' sorts before '2' at the first character, so 10.0.0 is not newer than 2.0.0.
    QTest::newRow("10.0.0 ranks before") << "10.0.0"
                                         << "2.0.0" << false;
    // A blank sorts before '2', so the leading blank makes the candidate rank lower.
    QTest::newRow("leading blank") << " 2.1.0"
                                   << "2.0.0" << false;
    QTest::newRow("2.0.10 is not newer than 2.0.9") << "2.0.10"
                                                    << "2.0.9" << false;
    QTest::newRow("older") << "1.9.9"
                           << "2.0.0" << false;
    // "2.0" is the beginning of "2.0.0" and so sorts before it; "2.0.0\n" is the reverse case,
    // longer and therefore newer.
    QTest::newRow("beginning only") << "2.0"
                                    << "2.0.0" << false;
    QTest::newRow("trailing line break") << "2.0.0\n"
                                         << "2.0.0" << true;
}

void TestUpdateLogic::versionOrder() {
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(IsNewerVersion(candidate, current), newer);
}

// ProgressLine divides both counts by 1048576 and shows them to two decimals with trailing zeros
// dropped, as "<received>MB of <total> MB": 1572864 / 1048576 = 1.5 and 5242880 / 1048576 = 5.
void TestUpdateLogic::megabyteFigures_data() {
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("line");
    QTest::newRow("1.5 of 5") << qint64(1572864) << qint64(5242880) << "1.5MB of 5 MB";
    // 131072 / 1048576 = 0.125 exactly, and that half rounds up to 0.13.
    QTest::newRow("half a hundredth rounds up")
        << qint64(131072) << qint64(1048576) << "0.13MB of 1 MB";
    QTest::newRow("nothing yet") << qint64(0) << qint64(0) << "0MB of 0 MB";
    // 1234567 / 1048576 = 1.1773..., which rounds to 1.18.
    QTest::newRow("two decimals") << qint64(1234567) << qint64(209715200) << "1.18MB of 200 MB";
    // 5000 / 1048576 is about 0.0048 and rounds to 0, while 10000 / 1048576 is about 0.0095 and
    // rounds up to 0.01.
    QTest::newRow("below a hundredth") << qint64(5000) << qint64(10000) << "0MB of 0.01 MB";
    // Both counts lie beyond the 32-bit range: 3221225472 / 1048576 = 3072 and 4294967296 /
    // 1048576 = 4096.
    QTest::newRow("beyond 2 GiB") << qint64(3221225472) << qint64(4294967296)
                                  << "3072MB of 4096 MB";
}

void TestUpdateLogic::megabyteFigures() {
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(QString, line);
    QCOMPARE(ProgressLine(received, total), line);
}

// Only http and https addresses that have a host are accepted, with the scheme in any case and a
// port allowed; other schemes, addresses without a host or a scheme, plain words and the empty
// string are all rejected.
void TestUpdateLogic::downloadableURLs_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("http") << "http://update.kestrine.example/files/p.zip" << true;
    QTest::newRow("https") << "https://update.kestrine.example/p.zip" << true;
    QTest::newRow("capital scheme") << "HTTP://update.kestrine.example/p.zip" << true;
    QTest::newRow("port") << "http://127.0.0.1:8080/p.zip" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("data") << "data:text/plain,hello" << false;
    QTest::newRow("ftp") << "ftp://update.kestrine.example/p.zip" << false;
    QTest::newRow("qrc") << "qrc:/p.zip" << false;
    QTest::newRow("no host") << "http:///p.zip" << false;
    QTest::newRow("no scheme") << "update.kestrine.example/p.zip" << false;
    QTest::newRow("words") << "not a url at all" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUpdateLogic::downloadableURLs() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    // DownloadableURL returns an optional, and only whether it holds a value is checked, not the
    // address it holds.
    QCOMPARE(framework::DownloadableURL(url).has_value(), accepted);
}

// QTEST_GUILESS_MAIN supplies main without a GUI application, and the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_updatelogic.moc"
