// The batch send on Quindle's real main window: the checks, the per-row warnings, the
// summaries, the merged texts, the files and what the run leaves disabled.

#include "codebasestd.h"
#include "dropboxfolder.h"
#include "framework/controls.h"
#include "framework/text.h"
#include "framework/transition.h"
#include "messagefile.h"
#include "modaldriver.h"
#include "quindlefixture.h"
#include "settingsfiles.h"
#include "userinput.h"

#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cerrno>
#include <deque>

using namespace quindletest;
namespace DialogRecorder = framework::DialogRecorder;
using framework::MessageDialog;
using framework::ShownDialog;

namespace {

// What a run of Ann (0123) and Bob (0456) shows when no file can be made for either: a warning
// for each row, then the summary.
QStringList bothRowsFailed() {
    return {QStringLiteral("A Message Writing Error Occurred:  Ann - 0123"),
            QStringLiteral("A Message Writing Error Occurred:  Bob - 0456"),
            QStringLiteral("0 Messages Sent Correctly ... \n"
                           "2 Error(s) Occurred ... ")};
}

struct Recipient {
    QString name;
    QString number;
};

QString messageElement(const QByteArray& file) {
    const QString text = QString::fromUtf8(file);
    const qsizetype begin = text.indexOf(QStringLiteral("<Message>")) + 9;
    return text.mid(begin, text.indexOf(QStringLiteral("</Message>")) - begin);
}

QString numberElement(const QByteArray& file) {
    const QString text = QString::fromUtf8(file);
    const qsizetype begin = text.indexOf(QStringLiteral("<Number>")) + 8;
    return text.mid(begin, text.indexOf(QStringLiteral("</Number>")) - begin);
}

// The warning box explanations shown, in order.
QStringList warnings() {
    QStringList texts;
    for (const ShownDialog& shown : DialogRecorder::shown())
        if (shown.kind == ShownDialog::Kind::MessageDialog && shown.message == u"WARNING:")
            texts << shown.explanation;
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(Recipient)

class TestQuindleSend : public QObject {
    Q_OBJECT

private:
    void fillList(const QList<Recipient>& recipients) {
        Listbox* list = m_window->Listbox1();
        for (const Recipient& recipient : recipients) {
            list->AddRow(recipient.name);
            list->setCell(list->ListCount() - 1, 1, recipient.number);
        }
    }

    void selectAll() { m_window->Listbox1()->selectAll(); }

    // The names drawn for the message files, in order; once used up, a counter from 1000.
    void drawNames(std::deque<int32_t> names) {
        m_draws = std::move(names);
        framework::Random::setSourceForTests([this](int32_t, int32_t) {
            if (m_draws.empty())
                return m_nextFree++;
            const int32_t name = m_draws.front();
            m_draws.pop_front();
            return name;
        });
    }

    void queueAnswers(int count) {
        for (int i = 0; i < count; ++i)
            DialogRecorder::queueAnswer(MessageDialog::Result::Action);
    }

    QString xmlPath(int32_t name) const {
        return m_relay.filePath(QString::number(name) + QStringLiteral(".Xml"));
    }

    void assertEditable(bool editable) {
        QCOMPARE(m_window->btnSend()->isEnabled(), editable);
        QCOMPARE(m_window->edtMessage()->isEnabled(), editable);
        QCOMPARE(m_window->Resizeable(), editable);
    }

    TestEnvironment m_env;
    QTemporaryDir m_relay;
    wMain* m_window = nullptr;
    std::deque<int32_t> m_draws;
    int32_t m_nextFree = 1000;

private Q_SLOTS:
    void init() {
        m_env.reset();
        QDir(m_relay.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_relay.path()));
        writeGeneralSettings(m_env, QStringLiteral("Sig"), folderUrl(m_relay.path()));
        m_window = openMainWindow();
        QVERIFY(m_window);
        QCOMPARE(m_window->lblRelayPath()->text(), folderUrl(m_relay.path()));
        QVERIFY(m_window->btnSend()->isEnabled());
        m_nextFree = 1000;
        drawNames({});
        DialogRecorder::clear();
    }

    void cleanup() {
        framework::Random::setSourceForTests({});
        messagefile::setStepErrorForTests(messagefile::SystemStep::FlushFile, 0);
        messagefile::setStepErrorForTests(messagefile::SystemStep::FlushFolder, 0);
        messagefile::setStepErrorForTests(messagefile::SystemStep::SyncFileSystem, 0);
        closeEverything();
        DialogRecorder::clear();
    }

    void insufficientData_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("withRows");
        QTest::newRow("one character, rows selected") << QStringLiteral("H") << true;
        QTest::newRow("empty text, rows selected") << QString() << true;
        QTest::newRow("two characters, empty list") << QStringLiteral("Hi") << false;
        QTest::newRow("one astral character (two UTF-16 units)")
            << QString::fromUcs4(U"\U0001F600") << true;
    }

    void insufficientData() {
        QFETCH(QString, message);
        QFETCH(bool, withRows);
        if (withRows) {
            fillList({{"Ann", "0123"}});
            selectAll();
        }
        m_window->edtMessage()->setText(message);
        const int played = framework::TransitionConnection::transitionsPlayed();
        queueAnswers(1);
        m_window->btnSend_Action();

        QCOMPARE(DialogRecorder::shown().size(), size_t(1));
        QCOMPARE(lastShown()->kind, ShownDialog::Kind::MsgBox);
        QCOMPARE(lastShown()->message,
                 QStringLiteral("WARNING:\n\nInsufficient Data Entered ...\nPlease Enter a "
                                "Number(s) and a Message ..."));
        QCOMPARE(framework::TransitionConnection::transitionsPlayed(), played);
        QVERIFY(folderFiles(m_relay.path()).isEmpty());
        assertEditable(true);
    }

    // The plain box is a real box with one OK button.
    void insufficientDataRealBox() {
        m_window->edtMessage()->setText(QStringLiteral("H"));
        ModalDriver driver;
        QStringList buttons;
        driver.thenPress({}, &buttons);
        m_window->btnSend_Action();
        QVERIFY(driver.allHandled());
        QCOMPARE(driver.seen().constFirst().section(u'|', 0, 0),
                 QStringLiteral("WARNING:\n\nInsufficient Data Entered ...\nPlease Enter a "
                                "Number(s) and a Message ..."));
        QCOMPARE(buttons.size(), 1);
    }

    void noSelectionStops() {
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        framework::TransitionConnection::clearCallsForTests();
        const int played = framework::TransitionConnection::transitionsPlayed();
        queueAnswers(1);
        m_window->btnSend_Action();

        QCOMPARE(framework::TransitionConnection::transitionsPlayed(), played + 1);
        const auto request = framework::TransitionConnection::lastRequest();
        QVERIFY(request);
        QCOMPARE(request->TransitionType, std::optional<int>(7));
        QCOMPARE(request->TransitionOption, std::optional<int>(8));
        QVERIFY(
            framework::TransitionConnection::callsForTests().contains(QStringLiteral("Invoke 1")));
        QCOMPARE(DialogRecorder::shown().size(), size_t(1));
        QCOMPARE(lastShown()->kind, ShownDialog::Kind::MessageDialog);
        QCOMPARE(lastShown()->message, QStringLiteral("CANNOT CONTINUE:"));
        QCOMPARE(lastShown()->explanation,
                 QStringLiteral("Please Select Message Recipient(s) ..."));
        QCOMPARE(lastShown()->icon, 1);
        QCOMPARE(lastShown()->title, QString());
        QCOMPARE(lastShown()->cancelCaption, QString());
        QVERIFY(folderFiles(m_relay.path()).isEmpty());
        assertEditable(true);
    }

    void tabLeavesTheListAsItIs_data() {
        QTest::addColumn<int>("rows");
        // "none", "click", "Ctrl+A", "click, Ctrl+click", "click, Down"
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("empty list") << 0 << "Ctrl+A" << QList<int>{};
        QTest::newRow("one row") << 1 << "click" << QList<int>{0};
        QTest::newRow("three rows, all selected") << 3 << "Ctrl+A" << QList<int>{0, 1, 2};
        QTest::newRow("three rows, first and last") << 3 << "click, Ctrl+click" << QList<int>{0, 2};
        QTest::newRow("three rows, arrow key") << 3 << "click, Down" << QList<int>{1};
        QTest::newRow("three rows, none selected") << 3 << "none" << QList<int>{};
    }

    // From the list, Tab goes on to Send and Shift+Tab back to the message, and neither changes
    // who gets the message: Space on Send then writes one file per selected row.
    void tabLeavesTheListAsItIs() {
        QFETCH(int, rows);
        QFETCH(QString, selection);
        QFETCH(QList<int>, selected);
        const QList<Recipient> all{{"Ann", "0111"}, {"Bob", "0222"}, {"Cy", "0333"}};
        fillList(all.mid(0, rows));
        Listbox* list = m_window->Listbox1();
        const auto rowCentre = [list](int row) {
            return list->visualRect(list->model()->index(row, 0)).center();
        };
        m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
        m_window->edtMessage()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_window->edtMessage());
        QTest::keyClick(m_window->edtMessage(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        if (selection == u"Ctrl+A") {
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        } else if (selection != u"none") {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(0));
            if (selection == u"click, Ctrl+click")
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  rowCentre(2));
            else if (selection == u"click, Down")
                QTest::keyClick(list, Qt::Key_Down);
        }
        QCOMPARE(list->SelCount(), int(selected.size()));
        const QModelIndex current = list->currentIndex();
        const auto unchanged = [&] {
            QCOMPARE(list->SelCount(), int(selected.size()));
            for (int row = 0; row < rows; ++row)
                QCOMPARE(list->Selected(row), selected.contains(row));
            QCOMPARE(list->currentIndex(), current);
        };

        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_window->btnSend());
        unchanged();
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(m_window->btnSend(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), m_window->edtMessage());
        unchanged();
        if (QTest::currentTestFailed())
            return;
        // Ctrl+Tab leaves the selection as it is too.
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Tab, Qt::ControlModifier);
        unchanged();
        if (QTest::currentTestFailed())
            return;

        m_window->edtMessage()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_window->edtMessage());
        QTest::keyClick(m_window->edtMessage(), Qt::Key_Tab);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_window->btnSend());
        drawNames({1, 2, 3});
        queueAnswers(1);
        QTest::keyClick(m_window->btnSend(), Qt::Key_Space);
        QCOMPARE(DialogRecorder::shown().size(), size_t(1));
        const auto files = folderFiles(m_relay.path());
        QCOMPARE(files.size(), selected.size());
        for (qsizetype i = 0; i < selected.size(); ++i) {
            const QByteArray file = files.value(QString::number(i + 1) + QStringLiteral(".Xml"));
            QCOMPARE(numberElement(file), all[selected[i]].number);
            QCOMPARE(messageElement(file), QStringLiteral("Hello ") + all[selected[i]].name);
        }
        unchanged();
    }

    void failedRowsAreWarnedInRowOrder_data() {
        QTest::addColumn<QList<bool>>("failing");
        QTest::addColumn<QString>("summary");
        QTest::newRow("second and fourth of five")
            << QList<bool>{false, true, false, true, false}
            << QStringLiteral("3 Messages Sent Correctly ... \n2 Error(s) Occurred ... ");
        QTest::newRow("one written, one failed")
            << QList<bool>{true, false}
            << QStringLiteral("1 Messages Sent Correctly ... \n1 Error(s) Occurred ... ");
        QTest::newRow("all failed")
            << QList<bool>{true, true}
            << QStringLiteral("0 Messages Sent Correctly ... \n2 Error(s) Occurred ... ");
    }

    // A row fails when every name the writer draws for it is taken by a waiting message file.
    void failedRowsAreWarnedInRowOrder() {
        QFETCH(QList<bool>, failing);
        QFETCH(QString, summary);
        const QStringList names{"Ann", "Bob", "Cy", "Dan", "Eve"};
        QList<Recipient> recipients;
        std::deque<int32_t> draws;
        QStringList expectedWarnings;
        for (qsizetype i = 0; i < failing.size(); ++i) {
            recipients.append({names[i], QStringLiteral("0%1%1%1").arg(i + 1)});
            if (failing[i]) {
                draws.insert(draws.end(), messagefile::MaxNameDraws, 500);
                expectedWarnings << QStringLiteral("A Message Writing Error Occurred:  ") +
                                        names[i] + QStringLiteral(" - ") +
                                        recipients.constLast().number;
            } else {
                draws.push_back(int32_t(10 + i));
            }
        }
        const QByteArray waiting = "a message file waiting for the relay service\n";
        QVERIFY(writeBytes(xmlPath(500), waiting));
        fillList(recipients);
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
        drawNames(draws);
        queueAnswers(int(expectedWarnings.size()) + 1);
        m_window->btnSend_Action();

        expectedWarnings << summary;
        QCOMPARE(warnings(), expectedWarnings);
        const auto files = folderFiles(m_relay.path());
        QCOMPARE(files.value(QStringLiteral("500.Xml")), waiting);
        QCOMPARE(files.size(), 1 + failing.count(false));
        for (qsizetype i = 0; i < failing.size(); ++i) {
            if (failing[i])
                continue;
            const QByteArray file = files.value(QString::number(10 + i) + QStringLiteral(".Xml"));
            QCOMPARE(numberElement(file), recipients[i].number);
            QCOMPARE(messageElement(file), QStringLiteral("Hello ") + recipients[i].name);
        }
        assertEditable(true);
        QCOMPARE(m_window->edtNumber()->text(), recipients.constLast().number);
    }

    // The warning boxes are real modal boxes, answered one by one as they come.
    void failedRowWarningsAreRealBoxes() {
        QVERIFY(writeBytes(xmlPath(500), "waiting\n"));
        fillList({{"Ann", "0111"}, {"Bob", "0222"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        std::deque<int32_t> draws(messagefile::MaxNameDraws, 500);
        draws.push_back(7);
        drawNames(draws);
        ModalDriver driver;
        driver.thenPress();
        driver.thenPress();
        m_window->btnSend_Action();
        QVERIFY(driver.allHandled());
        QCOMPARE(
            driver.seen(),
            (QStringList{QStringLiteral("WARNING:|A Message Writing Error Occurred:  Ann - 0111"),
                         QStringLiteral("WARNING:|1 Messages Sent Correctly ... \n1 Error(s) "
                                        "Occurred ... ")}));
    }

    void runWithoutFailuresLocksTheWindow() {
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        m_window->resize(m_window->width() + 50, m_window->height() + 40);
        QTRY_COMPARE(m_window->Width(), 513);
        queueAnswers(1);
        m_window->btnSend_Action();

        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
        QCOMPARE(folderFiles(m_relay.path()).size(), 2);
        assertEditable(false);
        QVERIFY(!m_window->edtNumber()->isEnabled());
        QVERIFY(!m_window->edtNumber()->isVisible());
        // The window keeps the size it had; it can be neither enlarged nor shrunk.
        QTRY_COMPARE(m_window->minimumSize(), m_window->maximumSize());
        QCOMPARE(m_window->MinWidth(), 513);
        QCOMPARE(m_window->MaxHeight(), 515);
        m_window->resize(800, 800);
        QCOMPARE(m_window->Width(), 513);
        QCOMPARE(m_window->Height(), 515);
        // The list, its selection and the text stay as they were.
        QCOMPARE(m_window->Listbox1()->SelCount(), 2);
        QCOMPARE(m_window->edtMessage()->Text(), QStringLiteral("Hello"));

        // The next activation enables Send again; the message stays locked.
        auto* other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        other->show();
        QVERIFY(activate(other));
        other->close();
        QVERIFY(activate(m_window));
        QVERIFY(m_window->btnSend()->isEnabled());
        QVERIFY(!m_window->edtMessage()->isEnabled());
        QVERIFY(!m_window->Resizeable());
    }

    void skippedRowsInTheSummary_data() {
        QTest::addColumn<QList<Recipient>>("recipients");
        QTest::addColumn<int>("written");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("locked");
        const QString sent = QStringLiteral("Message(s) Sent Correctly ... ");
        QTest::newRow("every selected row skipped")
            << QList<Recipient>{{"Ann", ""}, {"Bob", "7"}, {"Cy", QString::fromUcs4(U"\U0001F600")}}
            << 0 << QStringLiteral("0 Messages Sent Correctly ... \n0 Error(s) Occurred ... ")
            << false;
        QTest::newRow("some skipped, some written")
            << QList<Recipient>{{"Ann", ""}, {"Bob", "0222"}, {"Cy", "7"}} << 1 << sent << true;
        QTest::newRow("all written")
            << QList<Recipient>{{"Ann", "0111"}, {"Bob", "0222"}} << 2 << sent << true;
    }

    // Only a run that wrote something is reported as sent and locks the window; one in which
    // every row was skipped says that nothing went out, and the list can be mended and sent.
    void skippedRowsInTheSummary() {
        QFETCH(QList<Recipient>, recipients);
        QFETCH(int, written);
        QFETCH(QString, summary);
        QFETCH(bool, locked);
        fillList(recipients);
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        queueAnswers(1);
        m_window->btnSend_Action();
        QCOMPARE(warnings(), QStringList{summary});
        QCOMPARE(folderFiles(m_relay.path()).size(), written);
        assertEditable(!locked);
        if (written == 0)
            QCOMPARE(m_window->edtNumber()->text(), QString());
    }

    // A semicolon-separated file imported as comma-separated: each line is one field, so no
    // row has a number and Send writes nothing.
    void aSemicolonSeparatedFileIsNotReportedAsSent() {
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("list.csv"));
        QVERIFY(writeBytes(path, "Ann;0111\nBob;0222\nCy;0333\n"));
        DialogRecorder::queueFileAnswer(path);
        m_window->Import_CSV();
        QCOMPARE(m_window->Listbox1()->ListCount(), 3);
        QCOMPARE(m_window->Listbox1()->Cell(0, 0), QStringLiteral("Ann;0111"));
        DialogRecorder::clear();
        m_window->Listbox1()->setFocus();
        QTest::keyClick(m_window->Listbox1(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(m_window->Listbox1()->SelCount(), 3);
        m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
        queueAnswers(1);
        m_window->btnSend_Action();
        QCOMPARE(warnings(), QStringList{QStringLiteral("0 Messages Sent Correctly ... \n"
                                                        "0 Error(s) Occurred ... ")});
        QVERIFY(folderFiles(m_relay.path()).isEmpty());
        assertEditable(true);
    }

    void onlySelectedRowsWithTwoCharacterNumbersAreWritten() {
        fillList({{"Ann", "01"}, {"Bob", "0"}, {"Cy", "0333"}, {"Dan", "0444"}, {"Eve", "05"}});
        selectRows(m_window->Listbox1(), {0, 1, 3});
        m_window->edtMessage()->setText(QStringLiteral("Hi [Name]"));
        drawNames({1, 2, 3});
        queueAnswers(1);
        m_window->btnSend_Action();
        const auto files = folderFiles(m_relay.path());
        QCOMPARE(files.keys(), (QStringList{QStringLiteral("1.Xml"), QStringLiteral("2.Xml")}));
        QCOMPARE(numberElement(files.value(QStringLiteral("1.Xml"))), QStringLiteral("01"));
        QCOMPARE(numberElement(files.value(QStringLiteral("2.Xml"))), QStringLiteral("0444"));
        QCOMPARE(messageElement(files.value(QStringLiteral("2.Xml"))), QStringLiteral("Hi Dan"));
        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
    }

    void mergesTheFirstPlaceholder_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("merged");
        QTest::newRow("two placeholders")
            << QStringLiteral("Hi [Name], [Name]!") << QStringLiteral("Ann")
            << QStringLiteral("Hi Ann, [Name]!");
        QTest::newRow("empty name")
            << QStringLiteral("Hi [Name], [Name]!") << QString() << QStringLiteral("Hi , [Name]!");
        QTest::newRow("no placeholder")
            << QStringLiteral("Hello all") << QStringLiteral("Ann") << QStringLiteral("Hello all");
        QTest::newRow("small letters are no placeholder")
            << QStringLiteral("Hi [name]") << QStringLiteral("Ann") << QStringLiteral("Hi [name]");
        QTest::newRow("name with markup")
            << QStringLiteral("[Name] & co") << QStringLiteral("<Ann>")
            << QStringLiteral("<Ann> & co");
        QTest::newRow("two lines") << QStringLiteral("Dear [Name]\nsee you")
                                   << QStringLiteral("Ann") << QStringLiteral("Dear Ann\nsee you");
    }

    void mergesTheFirstPlaceholder() {
        QFETCH(QString, message);
        QFETCH(QString, name);
        QFETCH(QString, merged);
        fillList({{name, "0123"}, {"Zed", "0999"}});
        selectAll();
        m_window->edtMessage()->setText(message);
        drawNames({1, 2});
        queueAnswers(1);
        m_window->btnSend_Action();
        QCOMPARE(messageElement(readBytes(xmlPath(1))), messagefile::xmlCharacterData(merged));
        // Each row starts again from the message area's text, which stays as it was.
        QCOMPARE(messageElement(readBytes(xmlPath(2))),
                 messagefile::xmlCharacterData(
                     framework::Replace(message, QStringLiteral("[Name]"), QStringLiteral("Zed"))));
        QCOMPARE(m_window->edtMessage()->Text(), message);
    }

    // Files are written in row order, each with its own row's number, exactly as the row holds
    // it: the field's designed mask does not touch it.
    void filesInRowOrderWithTheirNumbers() {
        const QList<Recipient> recipients{{"Ann", "+44 7700 900123"},
                                          {"Bob", "07700 900456"},
                                          {"Cy", "&1-2 (3)"},
                                          {"Dan", "012345678901234567890123456789"}};
        fillList(recipients);
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        // Each file's name is drawn from the count of files already there.
        framework::Random::setSourceForTests([this](int32_t, int32_t) {
            const QStringList written =
                QDir(m_relay.path()).entryList({QStringLiteral("*.Xml")}, QDir::Files);
            return int32_t(written.size() * 10 + 1);
        });
        queueAnswers(1);
        m_window->btnSend_Action();
        const auto files = folderFiles(m_relay.path());
        QCOMPARE(files.size(), recipients.size());
        for (qsizetype i = 0; i < recipients.size(); ++i) {
            const QByteArray file =
                files.value(QString::number(i * 10 + 1) + QStringLiteral(".Xml"));
            QCOMPARE(numberElement(file),
                     QString(recipients[i].number).replace(u'&', QStringLiteral("&amp;")));
            QVERIFY(file.startsWith("<?xml version ='1.0' encoding='utf-8'?>\n<SMS>\n"));
            QVERIFY(file.contains("  <From>Sig</From>\n"));
            const QByteArray ending =
                QByteArray("  <NetworkID>") + TestEnvironment::NetworkId + "</NetworkID>\n</SMS>\n";
            QVERIFY(file.endsWith(ending));
        }
        QCOMPARE(m_window->edtNumber()->text(), recipients.constLast().number);
    }

    // Message files already waiting in the relay folder are never replaced, whatever names
    // are drawn.
    void waitingMessageFilesAreKept() {
        QMap<QString, QByteArray> waiting;
        for (int32_t name = 0; name < 20; ++name) {
            const QByteArray bytes = "waiting " + QByteArray::number(name) + '\n';
            QVERIFY(writeBytes(xmlPath(name), bytes));
            waiting.insert(QString::number(name) + QStringLiteral(".Xml"), bytes);
        }
        QList<Recipient> recipients;
        for (int i = 0; i < 10; ++i)
            recipients.append({QStringLiteral("R%1").arg(i), QStringLiteral("07%1").arg(i)});
        fillList(recipients);
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
        // Every row first draws taken names, then a free one.
        std::deque<int32_t> draws;
        for (int i = 0; i < 10; ++i) {
            draws.push_back(i);
            draws.push_back(19 - i);
            draws.push_back(100 + i);
        }
        drawNames(draws);
        queueAnswers(1);
        m_window->btnSend_Action();

        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
        const auto files = folderFiles(m_relay.path());
        QCOMPARE(files.size(), 30);
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
            QCOMPARE(files.value(it.key()), it.value());
        for (int i = 0; i < 10; ++i)
            QCOMPARE(numberElement(files.value(QStringLiteral("%1.Xml").arg(100 + i))),
                     recipients[i].number);
    }

    // A relay folder that is gone by the time Send is pressed: a warning for each row, then the
    // summary; nothing is written and nothing disabled.
    void aMissingRelayFolderFailsEachRow() {
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        QVERIFY(QDir(m_relay.path()).removeRecursively());
        QCOMPARE(m_window->lblRelayPath()->text(), folderUrl(m_relay.path()));
        queueAnswers(3);
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);

        QCOMPARE(warnings(), bothRowsFailed());
        QVERIFY(!QFileInfo::exists(m_relay.path()));
        assertEditable(true);
        QVERIFY(!framework::DialogRecorder::hasQueuedAnswers());
    }

    // The folder is there, but a file's path in it would pass the 4,095 bytes a path may have:
    // no file object can be made, as in a missing folder, so each row fails on its own and
    // the run goes on to its summary.
    void aRelayFolderWithNoRoomForAFileNameFailsEachRow() {
        QTemporaryDir longRoot;
        const QString folder = makeFolderOfPathLength(longRoot.path(), 4090);
        QVERIFY(!folder.isEmpty());
        m_window->lblRelayPath()->setText(folderUrl(folder));
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        queueAnswers(3);
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);

        QCOMPARE(warnings(), bothRowsFailed());
        QCOMPARE(filesUnder(longRoot.path()), QStringList());
        assertEditable(true);
        QVERIFY(!framework::DialogRecorder::hasQueuedAnswers());
    }

    void aRelativeFileUrlRelayPathFailsEachRow_data() {
        QTest::addColumn<QString>("relayPath"); // as the settings file holds it
        QTest::newRow("relative") << QStringLiteral("file:relay/");
        QTest::newRow("relative from .") << QStringLiteral("file:./relay/");
        QTest::newRow("relative from ..") << QStringLiteral("file:../relay/");
        QTest::newRow("relative, no final /") << QStringLiteral("file:relay");
        QTest::newRow("relative, scheme in capitals") << QStringLiteral("FILE:relay/");
    }

    // A relative file URL in the settings file would be read against the folder Quindle was
    // started in, so it names no place: each row fails with its own warning box, then the
    // summary, and nothing lands in that folder, its "relay" folder or the one beside it.
    void aRelativeFileUrlRelayPathFailsEachRow() {
        QFETCH(QString, relayPath);
        const CurrentFolderWithRelay current;
        QVERIFY(current.entered());
        closeEverything();
        writeGeneralSettings(m_env, QStringLiteral("Sig"), relayPath);
        m_window = openMainWindow();
        QVERIFY(m_window);
        QCOMPARE(m_window->lblRelayPath()->text(),
                 relayPath.endsWith(u'/') ? relayPath : relayPath + u'/');
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
        ModalDriver driver;
        for (int box = 0; box < 3; ++box)
            driver.thenPress();
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);

        QStringList expected;
        for (const QString& text : bothRowsFailed())
            expected << QStringLiteral("WARNING:|") + text;
        QCOMPARE(driver.seen(), expected);
        QVERIFY(driver.allHandled());
        QCOMPARE(filesUnder(current.root()), QStringList());
        assertEditable(true);
    }

    void aRelayFolderNamedWithHashOrQuestionMarkGetsTheBatch_data() {
        QTest::addColumn<QString>("folderName"); // made in the parent folder; empty: none
        QTest::addColumn<QString>("relayPath");  // as the settings file holds it; %1: the parent
        QTest::newRow("raw #") << QStringLiteral("Relay #2")
                               << QStringLiteral("file://%1/Relay #2/");
        QTest::newRow("raw ?") << QStringLiteral("q?x") << QStringLiteral("file://%1/q?x/");
        QTest::newRow("raw # and ?")
            << QStringLiteral("a#b?c") << QStringLiteral("file://%1/a#b?c/");
        QTest::newRow("%23 and %20")
            << QStringLiteral("Relay #2") << QStringLiteral("file://%1/Relay%20%232/");
        QTest::newRow("raw blank")
            << QStringLiteral("Relay 2") << QStringLiteral("file://%1/Relay 2/");
        QTest::newRow("raw non-ASCII and #")
            << QString::fromUtf8("Zürich №5 #") << QString::fromUtf8("file://%1/Zürich №5 #/");
        QTest::newRow("# in a missing folder's name")
            << QString() << QStringLiteral("file://%1/Relay #2/");
        QTest::newRow("? in a missing folder's name")
            << QString() << QStringLiteral("file://%1/q?x/");
    }

    // A relay folder whose name holds "#" or "?" in the settings file: each row's file goes
    // into that folder and nowhere else; a path that names no folder fails every row, with
    // nothing written anywhere.
    void aRelayFolderNamedWithHashOrQuestionMarkGetsTheBatch() {
        QFETCH(QString, folderName);
        QFETCH(QString, relayPath);
        QTemporaryDir parent;
        if (!folderName.isEmpty())
            QVERIFY(QDir(parent.path()).mkdir(folderName));
        relayPath = relayPath.arg(parent.path());
        closeEverything();
        writeGeneralSettings(m_env, QStringLiteral("Sig"), relayPath);
        m_window = openMainWindow();
        QVERIFY(m_window);
        QCOMPARE(m_window->lblRelayPath()->text(), relayPath);
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
        queueAnswers(folderName.isEmpty() ? 3 : 1);
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);
        const QStringList written = filesUnder(parent.path());
        if (folderName.isEmpty()) {
            QCOMPARE(warnings(), bothRowsFailed());
            QCOMPARE(written, QStringList());
            assertEditable(true);
            return;
        }
        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
        QCOMPARE(written.size(), 2);
        QStringList messages;
        for (const QString& path : written) {
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(parent.path()).filePath(folderName));
            QVERIFY(path.endsWith(QStringLiteral(".Xml")));
            messages << messageElement(readBytes(path));
        }
        messages.sort();
        QCOMPARE(messages, (QStringList{QStringLiteral("Hello Ann"), QStringLiteral("Hello Bob")}));
    }

    void returnInTheMessageIsANewLine_data() { lineBreakKeyRows(); }

    // Each key breaks the line as Enter does, with a line feed in every file (never U+2028).
    void returnInTheMessageIsANewLine() {
        fillList({{"Ann", "0123"}});
        selectAll();
        m_window->edtMessage()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_window->edtMessage());
        typeThreeLines(m_window->edtMessage());
        QCOMPARE(m_window->edtMessage()->Text(), QStringLiteral("ab\ncd\nef"));
        QCOMPARE(m_window->edtMessage()->document()->blockCount(), 3);
        drawNames({1});
        queueAnswers(1);
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);
        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
        QVERIFY(readBytes(xmlPath(1)).contains("\n  <Message>ab\ncd\nef</Message>\n"));
    }

    void theMessageKeepsEveryCharacter_data() {
        QTest::addColumn<bool>("pasted");
        QTest::newRow("typed") << false;
        QTest::newRow("pasted") << true;
    }

    // A no-break space and U+2028 reach each file as the user gave them.
    void theMessageKeepsEveryCharacter() {
        QFETCH(bool, pasted);
        const QString text = QStringLiteral("Dear [Name],\u00A0gate\u00A04\u2028bay 7");
        fillList({{"Ann", "0123"}});
        selectAll();
        m_window->edtMessage()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), m_window->edtMessage());
        if (pasted) {
            QApplication::clipboard()->setText(text);
            m_window->edtMessage()->paste();
        } else {
            typeCharacters(m_window->edtMessage(), text);
        }
        QCOMPARE(m_window->edtMessage()->Text(), text);
        drawNames({1});
        queueAnswers(1);
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);
        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
        QVERIFY(readBytes(xmlPath(1))
                    .contains("  <Message>Dear Ann,\xC2\xA0gate\xC2\xA0"
                              "4\xE2\x80\xA8"
                              "bay 7</Message>\n"));
    }

    // A folder chosen with Select whose file URL path is longer than the relay field's limit
    // (the field takes no typing here, so nothing could mend a cut path): Save stores it
    // whole, and Send writes into it.
    void aChosenFolderWithALongPathGetsTheMessages() {
        QTemporaryDir temporary;
        const QString folder = makeLongNamedFolder(temporary.path());
        QVERIFY(!folder.isEmpty());
        QVERIFY(folderUrl(folder).size() > 1000);
        m_window->FileEditSettings()->trigger();
        wGeneralSettings* settings = topLevelWindows<wGeneralSettings>().value(0);
        QVERIFY(settings);
        QVERIFY(settings->edtPath()->isReadOnly());
        QVERIFY(selectFolderAndSave(settings, folder));

        QVERIFY(activate(m_window));
        QCOMPARE(m_window->lblRelayPath()->text(), folderUrl(folder));
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
        queueAnswers(1);
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);
        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
        const auto files = folderFiles(folder);
        QCOMPARE(files.size(), 2);
        QStringList messages;
        for (const QByteArray& file : files)
            messages << messageElement(file);
        messages.sort();
        QCOMPARE(messages, (QStringList{QStringLiteral("Hello Ann"), QStringLiteral("Hello Bob")}));
        QVERIFY(folderFiles(m_relay.path()).isEmpty());
    }

    // The writer takes the folder and the signature from the labels, which may differ from the
    // settings until the next activation.
    void theWriterReadsTheLabelsNotTheSettings() {
        QTemporaryDir otherFolder;
        mGeneralSettings::pFrom = QStringLiteral("Settings Desk");
        mGeneralSettings::pRelayPath = folderUrl(otherFolder.path());
        m_window->lblFrom()->setText(QStringLiteral("Label Desk"));
        fillList({{"Ann", "0123"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        drawNames({1});
        queueAnswers(1);
        QTest::mouseClick(m_window->btnSend(), Qt::LeftButton);
        QCOMPARE(warnings(), QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
        QVERIFY(readBytes(xmlPath(1)).contains("  <From>Label Desk</From>\n"));
        QCOMPARE(folderFiles(m_relay.path()).size(), 1);
        QVERIFY(QDir(otherFolder.path()).isEmpty());
    }

    // A file that cannot be created ends the run at that row: no warning, no summary,
    // nothing disabled, and the application's last-resort message.
    void fileThatCannotBeCreatedEndsTheRun() {
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        // A folder that exists but where no file can be made, even by root.
        m_window->lblRelayPath()->setText(QStringLiteral("/proc/"));
        queueAnswers(1);
        QMetaObject::invokeMethod(m_window->btnSend(), &QPushButton::click, Qt::QueuedConnection);
        QTRY_VERIFY(lastShown() && lastShown()->kind == ShownDialog::Kind::MsgBox);
        QCOMPARE(lastShown()->message,
                 QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
        QCOMPARE(warnings(), QStringList());
        assertEditable(true);
        QCOMPARE(m_window->edtNumber()->text(), QStringLiteral("0123"));
    }

    // The run ends with one flush of the relay folder's file system, before the summary; the
    // rows themselves flush nothing. A failing flush is a failed write: the last-resort
    // message in place of the summary, nothing disabled, the written files kept. A run that
    // wrote nothing has nothing to flush.
    void theRunIsFlushedOnceBeforeTheSummary_data() {
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<bool>("rowsFail");
        QTest::addColumn<QString>("summary"); // empty: the last-resort message instead
        QTest::newRow("the file system's flush fails")
            << int(messagefile::SystemStep::SyncFileSystem) << false << QString();
        QTest::newRow("rows are not flushed one by one")
            << int(messagefile::SystemStep::FlushFile) << false
            << QStringLiteral("Message(s) Sent Correctly ... ");
        QTest::newRow("nothing written, nothing flushed")
            << int(messagefile::SystemStep::SyncFileSystem) << true
            << QStringLiteral("0 Messages Sent Correctly ... \n2 Error(s) Occurred ... ");
    }

    void theRunIsFlushedOnceBeforeTheSummary() {
        QFETCH(int, failingStep);
        QFETCH(bool, rowsFail);
        QFETCH(QString, summary);
        messagefile::setStepErrorForTests(messagefile::SystemStep(failingStep), EIO);
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        if (rowsFail) {
            QVERIFY(writeBytes(xmlPath(500), "waiting\n"));
            drawNames(std::deque<int32_t>(2 * messagefile::MaxNameDraws, 500));
        }
        queueAnswers(3);
        QMetaObject::invokeMethod(m_window->btnSend(), &QPushButton::click, Qt::QueuedConnection);
        if (summary.isEmpty()) {
            QTRY_VERIFY(lastShown() && lastShown()->kind == ShownDialog::Kind::MsgBox);
            QCOMPARE(lastShown()->message,
                     QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
            QCOMPARE(warnings(), QStringList());
            assertEditable(true);
        } else {
            QTRY_VERIFY(!warnings().isEmpty() && warnings().constLast() == summary);
        }
        QCOMPARE(folderFiles(m_relay.path()).size(), rowsFail ? 1 : 2);
    }

    // The file the run's flush goes through is let go as soon as the flush is done: while the
    // summary box is up, nothing in the relay folder is held open (on a FUSE file system a
    // taken file still open would stay there as a hidden copy).
    void nothingIsHeldOpenWhileTheSummaryIsUp() {
        fillList({{"Ann", "0123"}, {"Bob", "0456"}});
        selectAll();
        m_window->edtMessage()->setText(QStringLiteral("Hello"));
        QStringList heldDuringTheBox{QStringLiteral("no box came")};
        ModalDriver driver;
        driver.then([&](QWidget* box) {
            heldDuringTheBox = descriptorsInto(m_relay.path());
            static_cast<QDialog*>(box)->accept();
        });
        m_window->btnSend_Action();
        QVERIFY(driver.allHandled());
        QCOMPARE(heldDuringTheBox, QStringList());
        QCOMPARE(folderFiles(m_relay.path()).size(), 2);
    }

    // A drop-box relay folder lets the program add files but not read the folder: the batch
    // writes every file, flushes them once, shows its summary and disables Send until the
    // window is next activated. Where the program may not read back the files it makes either
    // (umask 0577), the flush goes through a folder above the drop-box, and a failing flush
    // still fails the run: the last-resort message, nothing disabled, the files kept.
    void aDropBoxRelayFolderGetsTheBatch_data() {
        QTest::addColumn<bool>("writeOnlyFiles");
        QTest::addColumn<int>("flushError");
        QTest::newRow("readable files") << false << 0;
        QTest::newRow("write-only files") << true << 0;
        QTest::newRow("write-only files, the flush fails") << true << int(EIO);
    }

    void aDropBoxRelayFolderGetsTheBatch() {
        QFETCH(bool, writeOnlyFiles);
        QFETCH(int, flushError);
        DropBoxFolder dropBox(writeOnlyFiles ? DropBoxFolder::Files::WriteOnly
                                             : DropBoxFolder::Files::Readable);
        if (dropBox.sendsHere()) {
            fillList({{"Ann", "0123"}, {"Bob", "0456"}, {"Cy", "0789"}});
            selectAll();
            m_window->edtMessage()->setText(QStringLiteral("Hello [Name]"));
            m_window->lblRelayPath()->setText(dropBox.relayUrl());
            drawNames({1, 2, 3});
            int flushes = 0;
            messagefile::setStepHookForTests([&](messagefile::SystemStep step) {
                if (step == messagefile::SystemStep::SyncFileSystem)
                    ++flushes;
            });
            const auto noHook = qScopeGuard([] { messagefile::setStepHookForTests({}); });
            messagefile::setStepErrorForTests(messagefile::SystemStep::SyncFileSystem, flushError);
            queueAnswers(5); // a box for each row and the last must not wait
            QMetaObject::invokeMethod(m_window->btnSend(), &QPushButton::click,
                                      Qt::QueuedConnection);
            if (flushError != 0) {
                QTRY_VERIFY(lastShown() && lastShown()->kind == ShownDialog::Kind::MsgBox);
                QCOMPARE(lastShown()->message,
                         QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
                QCOMPARE(warnings(), QStringList());
                assertEditable(true);
            } else {
                QTRY_COMPARE(warnings(),
                             QStringList{QStringLiteral("Message(s) Sent Correctly ... ")});
                assertEditable(false);
            }
            QCOMPARE(flushes, 1);
            if (dropBox.isChild())
                return;
        } else {
            QVERIFY(dropBox.sendInChild());
        }
        const QMap<QString, QByteArray> files = dropBox.files();
        QCOMPARE(files.keys(), (QStringList{QStringLiteral("1.Xml"), QStringLiteral("2.Xml"),
                                            QStringLiteral("3.Xml")}));
        const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")};
        for (int row = 0; row < 3; ++row)
            QCOMPARE(messageElement(files.value(QString::number(row + 1) + QStringLiteral(".Xml"))),
                     QStringLiteral("Hello ") + names[row]);
    }
};

QUINDLE_TEST_MAIN(TestQuindleSend)
#include "tst_quindlesend.moc"
