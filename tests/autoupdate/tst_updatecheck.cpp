// The update check against a real HTTP server on 127.0.0.1: which page is asked for, how its
// version decides, and the three dialogs with their texts, answered by the tests.

#include "updatetestsupport.h"

#include "framework/dialogs.h"
#include "framework/files.h"
#include "kestrineapplication.h"
#include "modaldriver.h"
#include "testenvironment.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Which dialog a check shows: an offer of a newer version, the latest-version box, the unavailable
// box, or none at all.
enum class Outcome { Offer, Latest, Unavailable, Nothing };

// The product key the checks use; its page is at updatePagePath(Key), as asksForTheProductsPage
// shows with another key.
const QString Key = QStringLiteral("pelorin_osx");

// A route that serves body with the given HTTP status, 200 unless stated.
Route pageRoute(const QByteArray& body, int status = 200) {
    return LocalHttpServer::page(body, status);
}

// Serves a 2.0.1 page, but in the given mode, which changes how the server answers the connection.
Route modeRoute(Mode mode) {
    Route route = pageRoute(updatePage("2.0.1"));
    route.mode = mode;
    return route;
}

// A page of `size` bytes with `version` at its beginning or at its end.
Route largePage(qint64 size, bool versionFirst) {
    Route route;
    const QByteArray element = "<version>2.0.1</version>";
    route.body.head = versionFirst ? "<html>" + element : QByteArray("<html>");
    route.body.tail = versionFirst ? QByteArray("</html>") : element + "</html>";
    route.body.fillerByte = ' ';
    // The filler makes up the rest of the size: with the version first, head is 30 bytes and tail
    // 7, so 5 MiB (5,242,880 bytes) takes 5,242,843 filler bytes.
    route.body.fillerSize = size - route.body.head.size() - route.body.tail.size();
    return route;
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void asksForTheProductsPage();
    void updateHostIsTheBuildSettingUnlessReplaced();
    void versionCases_data();
    void versionCases();
    void newerVersionDialogShowsNameVersionAndDescription();
    void offerNotTakenReadsNothingMore();
    void acceptingThenCancellingTheSaveDialogDownloadsNothing();
    void realNewerVersionBox();
    void realLatestVersionBox();
    void markupInThePageIsShownAsText();

private:
    std::vector<framework::ShownDialog> messageDialogs() const;
    UpdateTestBench m_bench;
};

void TestUpdateCheck::init() {
    // Each test function starts a fresh bench, its server included.
    QVERIFY(m_bench.start());
}

void TestUpdateCheck::cleanup() {
    // Every queued answer must have been taken by a dialog; one left over means an expected dialog
    // never appeared.
    QVERIFY2(!framework::DialogRecorder::hasQueuedAnswers(), "a queued answer was not asked for");
    m_bench.finish();
}

std::vector<framework::ShownDialog> TestUpdateCheck::messageDialogs() const {
    std::vector<framework::ShownDialog> dialogs;
    // Save dialogs and other kinds are left out, so the counts below cover message boxes only.
    for (const auto& shown : framework::DialogRecorder::shown())
        if (shown.kind == framework::ShownDialog::Kind::MessageDialog)
            dialogs.push_back(shown);
    return dialogs;
}

void TestUpdateCheck::asksForTheProductsPage() {
    // A key other than Pelorin's shows that the page path and the box text follow the key given,
    // the latter uppercased.
    m_bench.server->setRoute(updatePagePath(QStringLiteral("quindle_osx")),
                       pageRoute(updatePage("2.0.0")));
    queueAnswer(Result::Action);
    // A 2.0.0 page gives the latest-version box, which the queued Action answer closes.
    runCheck(m_bench.parent.get(), QStringLiteral("quindle_osx"), true);
    QCOMPARE(m_bench.server->requestedPaths(),
             QStringList{QStringLiteral("/autoupdate/quindle_osx.html")});
    const auto dialogs = messageDialogs();
    QCOMPARE(dialogs.size(), size_t(1));
    QCOMPARE(dialogs[0].message,
             QStringLiteral(
                 "Version Download for QUINDLE_OSX\nYou Currently Have the Latest Version ..."));
}

void TestUpdateCheck::updateHostIsTheBuildSettingUnlessReplaced() {
    // A set host replaces the build's KESTRINE_UPDATE_HOST; setting an empty one brings the build
    // setting back.
    cAutoUpdate::SetUpdateHost(QStringLiteral("192.0.2.1:8080"));
    QCOMPARE(cAutoUpdate::UpdateHost(), QStringLiteral("192.0.2.1:8080"));
    cAutoUpdate::SetUpdateHost({});
    QCOMPARE(cAutoUpdate::UpdateHost(), QStringLiteral(KESTRINE_UPDATE_HOST));
}

void TestUpdateCheck::versionCases_data() {
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("version");

    const auto add = [](const char* name, const Route& route, Outcome whenInteractive,
                        const QString& version = {}, bool refused = false) {
        // Each case becomes two rows, one interactive and one not.
        for (const bool interactive : {true, false}) {
            // A newer version is offered either way; the other outcomes only when asked.
            const Outcome outcome = whenInteractive == Outcome::Offer || interactive
                                        ? whenInteractive
                                        : Outcome::Nothing;
            // So "older 1.9" gives one row expecting Latest and one expecting Nothing, while
            // "2.0.1" expects Offer in both.
            QTest::addRow("%s, interactive %s", name, interactive ? "True" : "False")
                << route << refused << interactive << outcome << version;
        }
    };
    add("2.0.0", pageRoute(updatePage("2.0.0")), Outcome::Latest, "2.0.0");
    add("2.0.1", pageRoute(updatePage("2.0.1")), Outcome::Offer, "2.0.1");
    // These rows fix the comparison as it stands: 2.0.10, 2.1 and 2.0.0b are offered, while
    // 10.0.0, 1.9 and a version with a leading blank are not.
    add("2.0.10", pageRoute(updatePage("2.0.10")), Outcome::Offer, "2.0.10");
    add("2.1", pageRoute(updatePage("2.1")), Outcome::Offer, "2.1");
    add("2.0.0b", pageRoute(updatePage("2.0.0b")), Outcome::Offer, "2.0.0b");
    add("10.0.0", pageRoute(updatePage("10.0.0")), Outcome::Latest, "10.0.0");
    add("older 1.9", pageRoute(updatePage("1.9")), Outcome::Latest, "1.9");
    add("leading blank", pageRoute(updatePage(" 2.1.0")), Outcome::Latest, " 2.1.0");
    // The version is shown with its line break, since the expected message appends the version
    // unchanged.
    add("trailing line break kept", pageRoute(updatePage("2.0.1\n")), Outcome::Offer, "2.0.1\n");
    // Only the first version element counts, whichever way the second would decide.
    add("two version elements, the first is current",
        pageRoute(updatePage("2.0.0") + "<version>2.0.1</version>"), Outcome::Latest, "2.0.0");
    add("two version elements, the first is newer",
        pageRoute(updatePage("2.0.1") + "<version>1.0</version>"), Outcome::Offer, "2.0.1");
    // A closing tag ahead of the opening one leaves no usable version.
    add("closing tag before opening", pageRoute("</version>\n" + updatePage("2.0.1")),
        Outcome::Unavailable);
    // No opening tag: the text runs from character Len("<version>") = 9 to the closing tag.
    add("no opening tag", pageRoute("0123456789ABC</version>"), Outcome::Offer, "89ABC");
    add("empty version element", pageRoute(updatePage("")), Outcome::Unavailable);
    add("empty page", pageRoute(""), Outcome::Unavailable);
    add("page without version", pageRoute("<html><name>Pelorin</name></html>"),
        Outcome::Unavailable);
    // The body of an error status is still read, so a 500 page holding a version still offers it.
    add("error status with a version", pageRoute(updatePage("2.0.1"), 500), Outcome::Offer,
        "2.0.1");
    add("404", pageRoute("<html>Not Found</html>", 404), Outcome::Unavailable);
    // A followed redirect would reach the 2.0.1 page that versionCases serves at /moved.html and
    // offer it; Unavailable shows it is not followed.
    Route redirect = pageRoute("<html>Moved</html>", 302);
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/moved.html")));
    add("redirect not followed", redirect, Outcome::Unavailable);
    add("no answer", modeRoute(Mode::CloseAtOnce), Outcome::Unavailable);
    // Refused rows point the host at a port where connections are refused, so no request reaches
    // the test server.
    add("connection refused", pageRoute(updatePage("2.0.1")), Outcome::Unavailable, {}, true);
    // The answer is cut at the limit of 200; the version sits near the start, so the part that
    // arrived still gives an offer.
    Route cut = pageRoute(updatePage("2.0.1") + QByteArray(4000, ' '));
    cut.mode = Mode::CutAfter;
    cut.limit = 200;
    add("answer cut short keeps what arrived", cut, Outcome::Offer, "2.0.1");
    add("5 MiB page, version at the start", largePage(5 * 1024 * 1024, true), Outcome::Offer,
        "2.0.1");
    // Only the first MiB of the page is read, so a version at the end of 5 MiB is not found.
    add("5 MiB page, version beyond the first MiB", largePage(5 * 1024 * 1024, false),
        Outcome::Unavailable);
}

void TestUpdateCheck::versionCases() {
    QFETCH(Route, route);
    QFETCH(bool, refused);
    QFETCH(bool, interactive);
    QFETCH(Outcome, outcome);
    QFETCH(QString, version);

    m_bench.server->setRoute(updatePagePath(Key), route);
    m_bench.server->setRoute(QStringLiteral("/moved.html"), pageRoute(updatePage("2.0.1")));
    if (refused)
        cAutoUpdate::SetUpdateHost(QStringLiteral("127.0.0.1:") +
                                   QString::number(LocalHttpServer::refusingPort()));
    // The offer is declined with Cancel so nothing is downloaded, the other two boxes are closed
    // with Action, and no answer is queued when no dialog is expected.
    if (outcome == Outcome::Offer)
        queueAnswer(Result::Cancel);
    else if (outcome != Outcome::Nothing)
        queueAnswer(Result::Action);

    // The check must finish within 4 seconds even for refused, closed or cut connections, so none
    // of them may wait for a time-out.
    QElapsedTimer clock;
    clock.start();
    // A weak pointer keeps the test from holding the checker alive; its expiry is checked at the
    // end.
    const std::weak_ptr<cAutoUpdate> checker = runCheck(m_bench.parent.get(), Key, interactive);
    QVERIFY2(clock.elapsed() < 4000, "the check waited for a time-out");

    const auto dialogs = messageDialogs();
    if (outcome == Outcome::Nothing) {
        QCOMPARE(dialogs.size(), size_t(0));
    } else {
        QCOMPARE(dialogs.size(), size_t(1));
        const framework::ShownDialog& dialog = dialogs[0];
        // Icon 2 is the critical icon, as realNewerVersionBox checks on a real box.
        QCOMPARE(dialog.icon, 2);
        QCOMPARE(dialog.title, QString());
        QVERIFY(dialog.windowModal);
        // Every box is window-modal, untitled and parented to the bench window.
        QCOMPARE(dialog.parent, m_bench.parent.get());
        switch (outcome) {
        case Outcome::Offer:
            QCOMPARE(dialog.message, QStringLiteral("Version Available:  ") + version);
            QCOMPARE(dialog.actionCaption, QStringLiteral("Download Now"));
            QCOMPARE(dialog.cancelCaption, QStringLiteral("Cancel"));
            break;
        case Outcome::Latest:
            QCOMPARE(dialog.message, QStringLiteral("Version Download for PELORIN_OSX\n"
                                                    "You Currently Have the Latest Version ..."));
            QCOMPARE(dialog.explanation, QStringLiteral("Please Try Again at a Later Date ..."));
            QCOMPARE(dialog.actionCaption, QStringLiteral("Close"));
            QCOMPARE(dialog.cancelCaption, QString());
            break;
        case Outcome::Unavailable:
            QCOMPARE(dialog.message,
                     QStringLiteral("Version Download for PELORIN_OSX\nCurrently Unavailable ..."));
            QCOMPARE(dialog.explanation, QStringLiteral("Please Try Again Later ..."));
            QCOMPARE(dialog.actionCaption, QStringLiteral("Close"));
            QCOMPARE(dialog.cancelCaption, QString());
            break;
        case Outcome::Nothing:
            break;
        }
    }
    // Only the page itself is asked for: no redirect is followed, nothing is downloaded. (Qt
    // asks once more when a connection closes before any answer.)
    if (!refused) {
        // A run that was not refused must have asked for something.
        QVERIFY(!m_bench.server->requestedPaths().isEmpty());
        for (const QString& path : m_bench.server->requestedPaths())
            QCOMPARE(path, updatePagePath(Key));
    }
    // No progress window may be left open, since nothing is downloaded.
    QCOMPARE(openProgressWindows(), 0);
    QVERIFY2(checker.expired(), "without a download the checker goes with its caller's reference");
}

void TestUpdateCheck::newerVersionDialogShowsNameVersionAndDescription() {
    m_bench.server->setRoute(updatePagePath(Key),
                       pageRoute(updatePage("2.0.1", "http://127.0.0.1:9/p.zip", "Pelorin 2.0.1",
                                            "Faster sending.\nNew icons.")));
    queueAnswer(Result::Cancel);
    // The checker is called directly and kept, so its parsed fields can be read after the dialog.
    auto checker = std::make_shared<cAutoUpdate>();
    // Even non-interactive, a newer version is offered, and the queued Cancel answers it.
    checker->CheckVersion(m_bench.parent.get(), Key, false);

    const auto dialogs = messageDialogs();
    QCOMPARE(dialogs.size(), size_t(1));
    QCOMPARE(dialogs[0].message, QStringLiteral("Version Available:  2.0.1"));
    // The explanation is the name, a "Version: " line, a blank line, then the description.
    QCOMPARE(dialogs[0].explanation,
             QStringLiteral("Pelorin 2.0.1\nVersion: 2.0.1\n\nFaster sending.\nNew icons."));
    QCOMPARE(checker->updateURL(), QStringLiteral("http://127.0.0.1:9/p.zip"));
    QCOMPARE(checker->updateName(), QStringLiteral("Pelorin 2.0.1"));
    // Cancel leaves no save item and shows no save dialog.
    QVERIFY(!checker->saveItem());
    QCOMPARE(framework::DialogRecorder::shown().size(), size_t(1)); // no save dialog
}

void TestUpdateCheck::offerNotTakenReadsNothingMore() {
    // The url, name and description are read only for an offer.
    m_bench.server->setRoute(updatePagePath(Key), pageRoute(updatePage("2.0.0")));
    // Non-interactive with a current version, no dialog appears, so no answer is queued.
    auto checker = std::make_shared<cAutoUpdate>();
    checker->CheckVersion(m_bench.parent.get(), Key, false);
    QCOMPARE(checker->updateVersion(), QStringLiteral("2.0.0"));
    QCOMPARE(checker->updateURL(), QString());
    QCOMPARE(checker->updateName(), QString());
    QCOMPARE(checker->updateDescription(), QString());
}

void TestUpdateCheck::acceptingThenCancellingTheSaveDialogDownloadsNothing() {
    // The download URL points at the test server's own /p.zip, serving 1000 generated bytes, so a
    // download would show in the requested paths.
    m_bench.server->setRoute(
        updatePagePath(Key),
        pageRoute(updatePage("2.0.1", m_bench.server->url(QStringLiteral("/p.zip")).toUtf8())));
    m_bench.server->setRoute(QStringLiteral("/p.zip"), LocalHttpServer::generated(1000));
    queueAnswer(Result::Action);
    // An empty file answer cancels the save dialog that follows Download Now.
    queueFileAnswer(std::nullopt);
    const std::weak_ptr<cAutoUpdate> checker = runCheck(m_bench.parent.get(), Key, true);

    const auto& shown = framework::DialogRecorder::shown();
    QCOMPARE(shown.size(), size_t(2));
    const framework::ShownDialog& save = shown[1];
    QCOMPARE(save.kind, framework::ShownDialog::Kind::SaveAs);
    QCOMPARE(save.message, QStringLiteral("Select the Save Location"));
    // The suggested name is the product key with .zip, starting on the desktop.
    QCOMPARE(save.explanation, QStringLiteral("pelorin_osx.zip"));
    QCOMPARE(save.initialDirectory, framework::DesktopFolder()->path());
    QVERIFY(save.windowModal);
    QCOMPARE(save.parent, m_bench.parent.get());

    QCOMPARE(openProgressWindows(), 0);
    // A short wait gives any late download request time to reach the server before the paths are
    // compared.
    QTest::qWait(100);
    QCOMPARE(m_bench.server->requestedPaths(), QStringList{updatePagePath(Key)});
    QVERIFY(checker.expired());
}

void TestUpdateCheck::realNewerVersionBox() {
    m_bench.server->setRoute(
        updatePagePath(Key),
        pageRoute(updatePage("2.0.1", "http://127.0.0.1:9/p.zip", "Pelorin 2.0.1", "Faster.")));
    // ModalDriver handles the real QMessageBox instead of the recorder, so the box's own icon,
    // title, modality and buttons can be read.
    ModalDriver driver;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title = QStringLiteral("unset");
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parentWindow = nullptr;
    driver.then([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        QVERIFY(box);
        icon = box->icon();
        title = box->windowTitle();
        modality = box->windowModality();
        // The parent is compared as its top-level window.
        parentWindow = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        // The click is queued so it happens once the box's own event loop runs, after this
        // callback returns.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == u"Cancel")
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    });
    const std::weak_ptr<cAutoUpdate> checker = runCheck(m_bench.parent.get(), Key, true);

    QVERIFY(driver.allHandled());
    // seen() records the box's text and informative text joined by a bar.
    QCOMPARE(driver.seen(),
             QStringList{QStringLiteral(
                 "Version Available:  2.0.1|Pelorin 2.0.1\nVersion: 2.0.1\n\nFaster.")});
    QCOMPARE(icon, QMessageBox::Critical); // icon 2
    QCOMPARE(title, QString());
    QCOMPARE(modality, Qt::WindowModal);
    QCOMPARE(parentWindow, m_bench.parent.get());
    // Sorted because QMessageBox orders its buttons by platform style.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Download Now")}));
    QCOMPARE(openProgressWindows(), 0);
    QVERIFY(checker.expired());
}

void TestUpdateCheck::realLatestVersionBox() {
    m_bench.server->setRoute(updatePagePath(Key), pageRoute(updatePage("2.0.0")));
    ModalDriver driver;
    QStringList buttons;
    driver.thenPress({}, &buttons);
    runCheck(m_bench.parent.get(), Key, true);
    QVERIFY(driver.allHandled());
    QCOMPARE(driver.seen(), QStringList{QStringLiteral(
                                "Version Download for PELORIN_OSX\nYou Currently Have the Latest "
                                "Version ...|Please Try Again at a Later Date ...")});
    // The latest-version box offers only Close.
    QCOMPARE(buttons, QStringList{QStringLiteral("Close")});
}

// The page comes over plain HTTP: its name and description are shown as they are written,
// in the box and in the progress window, never read as markup.
void TestUpdateCheck::markupInThePageIsShownAsText() {
    m_bench.server->setRoute(updatePagePath(Key),
                             pageRoute(updatePage("2.0.1", "http://127.0.0.1:9/p.zip",
                                                  "Pelorin <b>2</b>", "<img src=\"x.png\">")));
    ModalDriver driver;
    QStringList richLabels;
    QString informative;
    driver.then([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        QVERIFY(box);
        informative = box->informativeText();
        // Any label with text in a format other than plain text would render the page's markup.
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
                richLabels << label->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == u"Cancel")
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
    });
    runCheck(m_bench.parent.get(), Key, true);
    QVERIFY(driver.allHandled());
    QVERIFY(informative.contains(QStringLiteral("Pelorin <b>2</b>")));
    QVERIFY(informative.contains(QStringLiteral("<img src=\"x.png\">")));
    QCOMPARE(richLabels, QStringList());

    // The progress window's title and progress labels must stay plain text once given markup.
    wAutoUpdate* window = wAutoUpdate::instance();
    window->stTitle()->setText(QStringLiteral("Pelorin <b>2</b>"));
    QCOMPARE(window->stTitle()->textFormat(), Qt::PlainText);
    QCOMPARE(window->stProgress()->textFormat(), Qt::PlainText);
    // Closed so the window does not carry over into the next test.
    window->close();
}

// Runs the tests inside a KestrineApplication built with the test profile.
KESTRINE_TEST_MAIN(TestUpdateCheck, KestrineApplication, updateTestProfile())
#include "tst_updatecheck.moc"
