// Number entry, Send and Speak on Pelorin's real main window, driven by typed keys and clicks.
#include "pelorinfixture.h"

#include "dropboxfolder.h"
#include "framework/controls.h"
#include "framework/transition.h"
#include "messagefile.h"
#include "modaldriver.h"
#include "numberentry.h"
#include "pelorin.h"
#include "settingswindow.h"
#include "userinput.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QXmlStreamReader>

#include <cerrno>

using namespace framework;

// Drives Pelorin's main window through one shared PelorinFixture. initTestCase writes the general
// settings and opens the window once; init, which Qt Test runs before each test function,
// re-activates the window, empties both fields, focuses the number field, zeroes the beep count
// and points the relay path and its label back at the fixture's relay folder. The key tables call
// numberentry's functions directly and then the window's key handler; the other tests type and
// click as a user would, then judge by the XML files in the relay folder, the boxes DialogRecorder
// saw and the message area's text. The metatype declaration lets Verdict serve as a QTest data
// column.
Q_DECLARE_METATYPE(numberentry::Verdict)

namespace {

// Compared whole against the text of the box Send shows when a field is too short, so a change of
// wording in the window must be made here too.
const QString InsufficientData = QStringLiteral(
    "WARNING:\n\nInsufficient Data Entered ...\nPlease Enter a Number and a Message ...");

// Builds, byte for byte, the file Send is expected to write: a declaration with single quotes and
// a space before "=", two-space indents and a final newline. Values go in as UTF-8 without
// escaping, so callers pass text already escaped, for example "&amp;" for "&". The layout gives
// seven line feeds of its own, plus any inside the message.
QByteArray expectedFile(const QString& number, const QString& message, const QString& from)
{
    return "<?xml version ='1.0' encoding='utf-8'?>\n<SMS>\n  <Number>" + number.toUtf8() +
           "</Number>\n  <Message>" + message.toUtf8() + "</Message>\n  <From>" + from.toUtf8() +
           "</From>\n  <NetworkID>" + QByteArray(TestEnvironment::NetworkId) +
           "</NetworkID>\n</SMS>\n";
}

// Returns the decoded text of the first Message element. It returns an empty string when there is
// no such element or when the XML breaks before one, because the reader then reports atEnd. This
// lets a test compare content without depending on the exact layout.
QString parsedMessage(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"Message")
            return reader.readElementText();
    }
    return {};
}

// Types steps into widget: "<Key>" names a key, anything else is typed character by character.
void type(QWidget* widget, const QStringList& steps)
{
    // Only these whole-step names count as keys; a step such as "<Tab>", which is not in the
    // table, is typed as its five characters.
    static const QHash<QString, Qt::Key> keys{
        {QStringLiteral("<Up>"), Qt::Key_Up},
        {QStringLiteral("<Down>"), Qt::Key_Down},
        {QStringLiteral("<Left>"), Qt::Key_Left},
        {QStringLiteral("<Right>"), Qt::Key_Right},
        {QStringLiteral("<Backspace>"), Qt::Key_Backspace},
        {QStringLiteral("<Delete>"), Qt::Key_Delete},
        {QStringLiteral("<Home>"), Qt::Key_Home},
        {QStringLiteral("<End>"), Qt::Key_End}};
    // A step is matched against the table as a whole, so "<Left>x" is typed as plain text.
    for (const QString& step : steps) {
        if (keys.contains(step)) {
            QTest::keyClick(widget, keys.value(step));
            continue;
        }
        // The loop runs over UTF-16 units, so a character outside the BMP would be sent as two
        // separate events, one per surrogate.
        for (const QChar c : step) {
            // QTest maps only ASCII characters to keys; others arrive as a key with that text.
            if (c.unicode() < 128)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
    }
}

// A speech engine that records what it was given; the test finishes each piece.
class RecordingEngine : public speech::SpeechEngine {
public:
    // Keeps the caller's list by pointer, so the list must outlive the engine. speak only records
    // the text; finished is emitted only when the test calls finish, so the test decides when each
    // piece ends.
    explicit RecordingEngine(QStringList* spoken) : m_spoken(spoken) {}
    void speak(const QString& text) override { m_spoken->append(text); }
    void finish() { Q_EMIT finished(); }

private:
    QStringList* m_spoken;
};

} // namespace

class TestPelorinSend : public QObject {
    Q_OBJECT

private:
    // A member, so one fixture lives for every test function; anything a test leaves in it, such
    // as labels, settings or hooks, carries into the next test unless init resets it.
    PelorinFixture f;

    QLineEdit* number() const { return f.window->edtNumber(); }
    TextArea* message() const { return f.window->edtMessage(); }

    // Clears the relay folder and puts these texts into the fields.
    void prepare(const QString& numberText, const QString& messageText)
    {
        // Removes every message file, so each count starts at zero. setText bypasses the key
        // filter, so texts typing would refuse can be set. Clearing the recorder last means
        // shownBoxes holds only boxes from what follows.
        for (const QString& name : f.messageFiles())
            QFile::remove(f.relay.filePath(name));
        number()->setText(numberText);
        message()->setText(messageText);
        DialogRecorder::clear();
    }

    // Types the relay folder into a new Settings window, as the user does, and saves it.
    void saveTypedRelayFolder(const QString& typed)
    {
        // The QPointer turns null when the window is destroyed, which is how the final check sees
        // that Save closed it.
        QPointer<wGeneralSettings> settings = new wGeneralSettings;
        // QVERIFY and QCOMPARE here return only from this helper, so callers check
        // QTest::currentTestFailed before going on.
        QVERIFY(activate(settings));
        TextArea* path = settings->edtPath();
        path->setFocus();
        // The focus change can need events to be processed, so this waits for it rather than
        // checking at once.
        QTRY_COMPARE(QApplication::focusWidget(), path);
        path->selectAll();
        QTest::keyClick(path, Qt::Key_Delete);
        type(path, {typed});
        // Proves the field took every typed character, so that a cut or refused character cannot
        // pass unnoticed into the saved path.
        QCOMPARE(path->Text(), typed);
        QTest::mouseClick(settings->btnSave(), Qt::LeftButton);
        QTRY_VERIFY(settings.isNull());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Starts from a fresh environment, so the settings written next are the only ones the
        // window reads when it opens.
        f.environment.reset();
        f.writeGeneralSettings(QStringLiteral("Sales Desk"), f.relayUrl(), QStringLiteral("FALSE"));
        QVERIFY(f.open());
        // Later tests click Send and expect it to act, so it must start enabled.
        QVERIFY(f.window->pbSend()->isEnabled());
    }

    void init()
    {
        QVERIFY(f.activate());
        number()->clear();
        message()->clear();
        number()->setFocus();
        f.beeps = 0;
        DialogRecorder::clear();
        // Tests that choose another folder or write another label leave both changed; resetting
        // both here keeps every test sending into the fixture's relay folder.
        mGeneralSettings::pRelayPath = f.relayUrl();
        f.window->lblRelayPath()->setText(f.relayUrl());
    }

    // Rows pair a Qt key and its event text with the code keyCode must give. Control characters
    // use their ASCII values (backspace 8, tab 9, Return and Enter both 13); the arrows get 28 to
    // 31; forward delete gets 127; printable text gives its code point, for example é as 233.
    // Shift-tab gives 9 like tab, while Shift alone and Home, which have neither text nor a code,
    // give 0.
    void keyCodes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("code");
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << QStringLiteral("\b") << 8u;
        QTest::newRow("tab") << int(Qt::Key_Tab) << QStringLiteral("\t") << 9u;
        QTest::newRow("shift-tab") << int(Qt::Key_Backtab) << QString() << 9u;
        QTest::newRow("return") << int(Qt::Key_Return) << QStringLiteral("\r") << 13u;
        QTest::newRow("enter") << int(Qt::Key_Enter) << QStringLiteral("\r") << 13u;
        QTest::newRow("left") << int(Qt::Key_Left) << QString() << 28u;
        QTest::newRow("right") << int(Qt::Key_Right) << QString() << 29u;
        QTest::newRow("up") << int(Qt::Key_Up) << QString() << 30u;
        QTest::newRow("down") << int(Qt::Key_Down) << QString() << 31u;
        QTest::newRow("forward delete") << int(Qt::Key_Delete) << QString() << 127u;
        QTest::newRow("digit") << int(Qt::Key_7) << QStringLiteral("7") << 55u;
        QTest::newRow("point") << int(Qt::Key_Period) << QStringLiteral(".") << 46u;
        QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("a") << 97u;
        QTest::newRow("plus") << int(Qt::Key_Plus) << QStringLiteral("+") << 43u;
        QTest::newRow("non-ASCII") << int(Qt::Key_unknown) << QStringLiteral("é") << 233u;
        QTest::newRow("shift alone") << int(Qt::Key_Shift) << QString() << 0u;
        QTest::newRow("home") << int(Qt::Key_Home) << QString() << 0u;
    }

    void keyCodes()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(uint, code);
        // The event is built but never sent, so only keyCode's reading of key and text is tested,
        // not any widget.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCOMPARE(numberentry::keyCode(event), code);
    }

    // Editing keys are accepted whatever the field holds, and digits 48 to 57 are accepted. A
    // point is accepted only when the field has none yet; otherwise it is refused with a beep.
    // Everything else is refused silently, including the neighbours "/" and ":", the up and down
    // arrows, code 0, and a non-ASCII digit such as U+0661.
    void filterTable_data()
    {
        using numberentry::Verdict;
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<Verdict>("verdict");
        // addRow formats each row's name with the code, so the six rows stay distinct.
        for (uint code : {8u, 9u, 13u, 28u, 29u, 127u})
            QTest::addRow("editing key %u", code) << code << QStringLiteral("1.5") << Verdict::Accept;
        QTest::newRow("0") << 48u << QString() << Verdict::Accept;
        QTest::newRow("9") << 57u << QString() << Verdict::Accept;
        QTest::newRow("/ below the digits") << 47u << QString() << Verdict::Reject;
        QTest::newRow(": above the digits") << 58u << QString() << Verdict::Reject;
        QTest::newRow("first point") << 46u << QStringLiteral("12") << Verdict::Accept;
        QTest::newRow("second point") << 46u << QStringLiteral("12.5") << Verdict::RejectWithBeep;
        QTest::newRow("point in front") << 46u << QStringLiteral(".5") << Verdict::RejectWithBeep;
        QTest::newRow("up arrow") << 30u << QString() << Verdict::Reject;
        QTest::newRow("down arrow") << 31u << QString() << Verdict::Reject;
        QTest::newRow("blank") << 32u << QString() << Verdict::Reject;
        QTest::newRow("+") << 43u << QString() << Verdict::Reject;
        QTest::newRow("-") << 45u << QString() << Verdict::Reject;
        QTest::newRow("(") << 40u << QString() << Verdict::Reject;
        QTest::newRow("A") << 65u << QString() << Verdict::Reject;
        QTest::newRow("no code") << 0u << QString() << Verdict::Reject;
        QTest::newRow("Arabic-Indic one") << 0x661u << QString() << Verdict::Reject;
    }

    void filterTable()
    {
        QFETCH(uint, code);
        QFETCH(QString, fieldText);
        QFETCH(numberentry::Verdict, verdict);
        QCOMPARE(numberentry::filterKey(code, fieldText), verdict);
        // The handler itself: True refuses the key, and only the second point beeps.
        number()->setText(fieldText);
        f.beeps = 0;
        // The handler returns true to refuse a key, so it must return true for both Reject and
        // RejectWithBeep.
        QCOMPARE(f.window->edtNumber_KeyDown(number(), Chr(code)),
                 verdict != numberentry::Verdict::Accept);
        QCOMPARE(f.beeps, verdict == numberentry::Verdict::RejectWithBeep ? 1 : 0);
    }

    // Steps are typed in order from an empty, focused field. In one worked row, "1...2" keeps 1
    // and the first point, refuses the next two points with two beeps, and keeps 2, leaving "1.2"
    // with the cursor at 3. In another, "1.5", Left and Backspace remove the point, leaving "15"
    // with the cursor at 1, so a new point is accepted and the text is "1.5" again with the cursor
    // at 2.
    void typing_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("beeps");
        QTest::newRow("digits") << QStringList{"0123456789"} << "0123456789" << 10 << 0;
        QTest::newRow("one decimal point") << QStringList{"12.5"} << "12.5" << 4 << 0;
        QTest::newRow("a second point beeps and is refused")
            << QStringList{"12.5."} << "12.5" << 4 << 1;
        QTest::newRow("a point before the first beeps too")
            << QStringList{"1.2", "<Left>", "<Left>", "<Left>", "."} << "1.2" << 0 << 1;
        QTest::newRow("each further point beeps") << QStringList{"1...2"} << "1.2" << 3 << 2;
        QTest::newRow("letters") << QStringList{"a1B2z"} << "12" << 2 << 0;
        QTest::newRow("blank, plus, minus and brackets")
            << QStringList{" +44 (0) 7700-900"} << "4407700900" << 10 << 0;
        QTest::newRow("other characters") << QStringList{",;:/*#éß١"} << "" << 0 << 0;
        QTest::newRow("up and down arrows change nothing")
            << QStringList{"12", "<Up>", "3", "<Down>", "4"} << "1234" << 4 << 0;
        // Home and End are refused (code 0), so the cursor stays at the end: "3" is appended,
        // giving "123" with the cursor at 3.
        QTest::newRow("home and end are refused too")
            << QStringList{"12", "<Home>", "3", "<End>"} << "123" << 3 << 0;
        QTest::newRow("backspace") << QStringList{"123", "<Backspace>"} << "12" << 2 << 0;
        // Starting from "123" with the cursor at 3, two Lefts move it to 1 and Delete removes "2",
        // leaving "13" with the cursor at 1.
        QTest::newRow("left arrow and forward delete")
            << QStringList{"123", "<Left>", "<Left>", "<Delete>"} << "13" << 1 << 0;
        QTest::newRow("right arrow")
            << QStringList{"123", "<Left>", "<Left>", "<Right>", "9"} << "1293" << 3 << 0;
        QTest::newRow("a deleted point can be typed again")
            << QStringList{"1.5", "<Left>", "<Backspace>", "."} << "1.5" << 2 << 0;
        // Of 25 typed digits the field keeps the first 20, and no beep sounds for the rest.
        QTest::newRow("20 characters at most")
            << QStringList{"1234567890123456789012345"} << "12345678901234567890" << 20 << 0;
    }

    void typing()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(int, beeps);
        type(number(), steps);
        QCOMPARE(number()->text(), text);
        QCOMPARE(number()->cursorPosition(), cursor);
        QCOMPARE(f.beeps, beeps);
        // No key, whether accepted or refused, may move the focus out of the number field.
        QCOMPARE(QApplication::focusWidget(), number());
    }

    void tabMovesOnAndShortcutsStillWork()
    {
        // The clipboard text holds letters and "+", which the filter would refuse if typed, and
        // only one point, so no beep is expected.
        QGuiApplication::clipboard()->setText(QStringLiteral("ab.1+2"));
        // Pasted text does not pass through the key filter; it is upper-cased on leaving.
        QTest::keyClick(number(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(number()->text(), QStringLiteral("ab.1+2"));
        // Control shortcuts still reach the field: Ctrl+A selects the whole pasted text.
        QTest::keyClick(number(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(number()->selectedText(), QStringLiteral("ab.1+2"));
        // Tab moves the focus on to the message area, and leaving the field is what triggers the
        // upper-casing checked next.
        QTest::keyClick(number(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), message());
        QCOMPARE(number()->text(), QStringLiteral("AB.1+2"));
        QCOMPARE(f.beeps, 0);
    }

    void theLimitCountsCharacters()
    {
        // 20 characters that take two UTF-16 units each fit; a 21st does not.
        const QString wide = QString::fromUtf16(u"\U0001D7CF").repeated(20);
        // insert bypasses the key filter. Twenty copies of U+1D7CF take 40 UTF-16 units, so if the
        // limit counted units these could not all fit. The digit typed afterwards is one the
        // filter accepts, so only the limit can refuse it.
        number()->insert(wide);
        QCOMPARE(number()->text(), wide);
        QTest::keyClicks(number(), QStringLiteral("1"));
        QCOMPARE(number()->text(), wide);
    }

    // Upper-casing covers non-ASCII letters and may lengthen the text: "straße" becomes "STRASSE",
    // turning 9 characters into 10. Text with no letters comes back unchanged.
    void upperCasedOnLeaving_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::newRow("letters") << QStringLiteral("abc12") << QStringLiteral("ABC12");
        QTest::newRow("digits and point stay") << QStringLiteral("12.5") << QStringLiteral("12.5");
        QTest::newRow("other characters stay")
            << QStringLiteral("+44 (x) 7-7") << QStringLiteral("+44 (X) 7-7");
        QTest::newRow("non-ASCII") << QString::fromUtf16(u"ñé straße") << QString::fromUtf16(u"ÑÉ STRASSE");
        QTest::newRow("empty") << QString() << QString();
    }

    void upperCasedOnLeaving()
    {
        QFETCH(QString, text);
        QFETCH(QString, upper);
        number()->setText(text);
        QCOMPARE(number()->text(), text); // not while the field has the focus
        // Clicking the message viewport takes the focus away from the number field, which is when
        // the upper-casing happens.
        QTest::mouseClick(message()->viewport(), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), message());
        QCOMPARE(number()->text(), upper);
    }

    // Both fields need at least two characters. Counting is by characters, so a single emoji,
    // which takes two UTF-16 units, is still too short.
    void twoCharacterRules_data()
    {
        QTest::addColumn<QString>("numberText");
        QTest::addColumn<QString>("messageText");
        QTest::addColumn<bool>("written");
        QTest::newRow("2 and 2 are enough") << QStringLiteral("12") << QStringLiteral("hi") << true;
        QTest::newRow("1-character message") << QStringLiteral("12345") << QStringLiteral("h") << false;
        QTest::newRow("1-character number") << QStringLiteral("1") << QStringLiteral("hello") << false;
        QTest::newRow("empty message") << QStringLiteral("12345") << QString() << false;
        QTest::newRow("both empty") << QString() << QString() << false;
        // Characters, not UTF-16 units.
        QTest::newRow("one character outside the BMP")
            << QStringLiteral("12") << QString::fromUtf16(u"\U0001F600") << false;
        QTest::newRow("two characters outside the BMP")
            << QStringLiteral("12") << QString::fromUtf16(u"\U0001F600\U0001F601") << true;
    }

    void twoCharacterRules()
    {
        QFETCH(QString, numberText);
        QFETCH(QString, messageText);
        QFETCH(bool, written);
        prepare(numberText, messageText);
        // Queued before the click so a warning box is answered at once. On success no box consumes
        // the answer, which is why the recorder is cleared at the end instead of leaving the
        // answer for the next test.
        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QCOMPARE(f.messageFiles().size(), written ? 1 : 0);
        if (written) {
            QVERIFY(f.shownBoxes().empty());
            // On success the message area is replaced by this notice and the number is left as it
            // was; on failure both fields keep the user's text.
            QCOMPARE(message()->Text(), QStringLiteral("Message Sent ..."));
        } else {
            QCOMPARE(f.shownBoxes().size(), size_t(1));
            QCOMPARE(f.shownBoxes().front().kind, ShownDialog::Kind::MsgBox);
            QCOMPARE(f.shownBoxes().front().message, InsufficientData);
            QCOMPARE(message()->Text(), messageText);
        }
        QCOMPARE(number()->text(), numberText);
        DialogRecorder::clear();
    }

    void theRealWarningBox()
    {
        prepare(QStringLiteral("12"), QString());
        // Drives the real modal box, not the recorder: thenPress answers it, and seen must list
        // exactly one box carrying the warning text.
        ModalDriver driver;
        driver.thenPress();
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QVERIFY(driver.waitUntilDone());
        QCOMPARE(driver.seen(), QStringList{InsufficientData + u'|'});
        QVERIFY(f.messageFiles().isEmpty());
    }

    void aSuccessfulSendThenASecondOne()
    {
        prepare(QString(), QString());
        type(number(), {"447700900123"});
        // The message holds "&", "<" and ">", which the file must carry escaped as entities.
        QTest::keyClicks(message(), QStringLiteral("The van is at gate 4 & waiting <now>"));
        // Cleared so that callsForTests afterwards holds only the calls made by this send.
        TransitionConnection::clearCallsForTests();
        const int played = TransitionConnection::transitionsPlayed();
        // While the transition runs, the message area already says so.
        QString textDuringTransition;
        bool overlayDuringTransition = false;
        // A zero-delay timer runs only when an event loop turns. During the click that can only be
        // the transition's, so both values are captured while it plays.
        QTimer::singleShot(0, f.window, [&] {
            textDuringTransition = message()->Text();
            overlayDuringTransition =
                f.window->findChild<QWidget*>(QStringLiteral("transitionOverlay")) != nullptr;
        });
        // Long enough that the check above surely runs while the transition plays.
        TransitionConnection::setTimeScaleForTests(0.2);
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        // Set back to a short scale so the transitions of later sends end quickly.
        TransitionConnection::setTimeScaleForTests(0.01);

        const QStringList files = f.messageFiles();
        QCOMPARE(files.size(), 1);
        // The file is named by a number from 0 to 1000000, written without leading zeros, followed
        // by ".Xml".
        QVERIFY(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,5}|1000000)\\.Xml$"))
                    .match(files.constFirst())
                    .hasMatch());
        QCOMPARE(f.readRelayFile(files.constFirst()),
                 expectedFile(QStringLiteral("447700900123"),
                              QStringLiteral("The van is at gate 4 &amp; waiting &lt;now&gt;"),
                              QStringLiteral("Sales Desk")));
        QCOMPARE(message()->Text(), QStringLiteral("Message Sent ..."));
        QCOMPARE(number()->text(), QStringLiteral("447700900123"));
        QVERIFY(f.shownBoxes().empty());
        QCOMPARE(TransitionConnection::transitionsPlayed(), played + 1);
        // Both values are read from the last request made to the transition connection; they must
        // be present and equal to these numbers.
        QCOMPARE(TransitionConnection::lastRequest()->TransitionType, std::optional<int>(7));
        QCOMPARE(TransitionConnection::lastRequest()->TransitionOption, std::optional<int>(8));
        QVERIFY(TransitionConnection::callsForTests().contains(QStringLiteral("Invoke 1")));
        QCOMPARE(textDuringTransition, QStringLiteral("Message Sent ..."));
        QVERIFY(overlayDuringTransition);

        // Send again at once: a second file, to the same number, saying "Message Sent ...".
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QStringList after = f.messageFiles();
        QCOMPARE(after.size(), 2);
        // Removing the first file's name leaves only the name of the file written by the second
        // send.
        after.removeOne(files.constFirst());
        // The second send takes the message area as it stands, so it sends the notice "Message
        // Sent ..." itself.
        QCOMPARE(f.readRelayFile(after.constFirst()),
                 expectedFile(QStringLiteral("447700900123"), QStringLiteral("Message Sent ..."),
                              QStringLiteral("Sales Desk")));
    }

    void returnInTheNumberFieldPressesSend()
    {
        prepare(QString(), QStringLiteral("Ring me"));
        number()->setFocus();
        type(number(), {"0123"});
        QTest::keyClick(number(), Qt::Key_Return);
        QCOMPARE(f.messageFiles().size(), 1);
        QCOMPARE(message()->Text(), QStringLiteral("Message Sent ..."));
        // The keypad Enter key, with its keypad modifier, presses Send as well and writes a second
        // file.
        QTest::keyClick(number(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(f.messageFiles().size(), 2);
    }

    void returnInTheMessageAreaIsANewLine_data() { lineBreakKeyRows(); }

    // Each key breaks the line as Enter does, with a line feed in the file (never U+2028).
    void returnInTheMessageAreaIsANewLine()
    {
        prepare(QStringLiteral("0123"), QString());
        message()->setFocus();
        typeThreeLines(message());
        QCOMPARE(message()->Text(), QStringLiteral("ab\ncd\nef"));
        QCOMPARE(message()->document()->blockCount(), 3);
        // The count of 8 includes the two line feeds between the three lines.
        QCOMPARE(f.window->lblNumChars()->text(), QStringLiteral("Chars: 8 + (From) 19 = 27"));
        QVERIFY(f.messageFiles().isEmpty());
        // Sent as it stands: the file has nine lines.
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QCOMPARE(f.messageFiles().size(), 1);
        const QByteArray bytes = f.readRelayFile(f.messageFiles().constFirst());
        QCOMPARE(bytes, expectedFile(QStringLiteral("0123"), QStringLiteral("ab\ncd\nef"),
                                     QStringLiteral("Sales Desk")));
        // Seven line feeds come from the file's layout and two from the message, giving nine in
        // all.
        QCOMPARE(bytes.count('\n'), 9);
    }

    void returnDoesNothingWhileSendIsDisabled()
    {
        prepare(QStringLiteral("0123"), QStringLiteral("hello"));
        // Send is re-enabled right after the key press, before any check that could stop the test,
        // so later tests do not find it disabled.
        f.window->pbSend()->setEnabled(false);
        QTest::keyClick(number(), Qt::Key_Return);
        f.window->pbSend()->setEnabled(true);
        QVERIFY(f.messageFiles().isEmpty());
        QVERIFY(f.shownBoxes().empty());
    }

    void aLongMessageIsWrittenUnchanged()
    {
        QString text;
        // Adds six-character pieces until the text reaches at least 1010 characters: after 168
        // pieces it holds 1008, and the 169th brings it to 1014.
        for (int i = 0; text.size() < 1010; ++i)
            text += QStringLiteral("word%1 ").arg(i % 10);
        prepare(QStringLiteral("0123"), text); // more than the area takes
        QCOMPARE(message()->Text(), text.left(1000));
        // A text longer than the area takes turns the character count label red.
        QCOMPARE(f.window->lblNumChars()->palette().color(QPalette::WindowText),
                 QColor(0xFF, 0x00, 0x00));
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QCOMPARE(f.messageFiles().size(), 1);
        // Compared after parsing, so the 1000 characters kept by the area must reach the file with
        // nothing else cut or changed.
        QCOMPARE(parsedMessage(f.readRelayFile(f.messageFiles().constFirst())), text.left(1000));
    }

    void theMessageKeepsEveryCharacter_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("typed") << "type";
        QTest::newRow("pasted") << "paste";
        // Typed, then cut with Ctrl+X and pasted back with Ctrl+V.
        QTest::newRow("cut and pasted back") << "cut and paste back";
    }

    // A no-break space and U+2028 reach the file as the user gave them.
    void theMessageKeepsEveryCharacter() {
        QFETCH(QString, how);
        // It holds a no-break space (U+00A0) and a line separator (U+2028), which must not become
        // ordinary spaces or line feeds.
        const QString text = QStringLiteral("Gate\u00A04\u2028Bay\u00A07");
        prepare(QStringLiteral("0123"), QString());
        message()->setFocus();
        if (how == u"paste") {
            QApplication::clipboard()->setText(text);
            message()->paste();
        } else {
            typeCharacters(message(), text);
        }
        if (how == u"cut and paste back") {
            // Select all and cut must empty the area before the paste puts the text back.
            QTest::keyClick(message(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(message(), Qt::Key_X, Qt::ControlModifier);
            QCOMPARE(message()->Text(), QString());
            QTest::keyClick(message(), Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(message()->Text(), text);
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QCOMPARE(f.messageFiles().size(), 1);
        const QByteArray bytes = f.readRelayFile(f.messageFiles().constFirst());
        QCOMPARE(bytes, expectedFile(QStringLiteral("0123"), text, QStringLiteral("Sales Desk")));
        // These are the UTF-8 forms of U+00A0 (C2 A0) and U+2028 (E2 80 A8), proving that the
        // characters were written raw, not turned into entities or line feeds.
        QVERIFY(bytes.contains("<Message>Gate\xC2\xA0"
                               "4\xE2\x80\xA8"
                               "Bay\xC2\xA0"
                               "7</Message>"));
    }

    // A folder chosen with Select whose file URL path is longer than the relay field's limit:
    // Save stores it whole, and Send writes into it.
    void aChosenFolderWithALongPathGetsTheMessage() {
        QTemporaryDir temporary;
        const QString folder = makeLongNamedFolder(temporary.path());
        QVERIFY(!folder.isEmpty());
        // The path must be longer than 1000 characters, more than the relay field takes, so the
        // folder can reach the settings only through Select.
        QVERIFY(folderUrl(folder).size() > 1000);
        QVERIFY(selectFolderAndSave(new wGeneralSettings, folder));

        QVERIFY(f.activate());
        QCOMPARE(f.window->lblRelayPath()->text(), folderUrl(folder));
        prepare(QStringLiteral("0123"), QStringLiteral("The long way round"));
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QVERIFY(f.shownBoxes().empty());
        const QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(written.size(), 1);
        QCOMPARE(readBytes(folder + u'/' + written.constFirst()),
                 expectedFile(QStringLiteral("0123"), QStringLiteral("The long way round"),
                              QStringLiteral("Sales Desk")));
        // Nothing may also land in the fixture's own relay folder.
        QVERIFY(f.messageFiles().isEmpty());
    }

    void aTypedFolderWithoutASlashGetsTheMessage_data() {
        QTest::addColumn<bool>("asFileUrl");
        QTest::newRow("file URL path") << true;
        QTest::newRow("plain path") << false;
    }

    // A relay folder typed without a final "/" and saved is used at once as the next start
    // would load it: the message goes into that folder, not beside it into its parent. The
    // settings file keeps the text as typed.
    void aTypedFolderWithoutASlashGetsTheMessage() {
        QFETCH(bool, asFileUrl);
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("relay"));
        QVERIFY(QDir().mkpath(folder));
        QString typed = asFileUrl ? folderUrl(folder) : folder;
        // Drops the final "/", whether it came from folderUrl or was typed as part of the path.
        if (typed.endsWith(u'/'))
            typed.chop(1);

        saveTypedRelayFolder(typed);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(f.activate());
        prepare(QStringLiteral("0123"), QStringLiteral("Into the typed folder"));
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QVERIFY(f.shownBoxes().empty());
        // The parent must hold only the "relay" folder, so a message written beside the folder,
        // into its parent, would fail here.
        QCOMPARE(
            QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("relay")});
        const QStringList written = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(written.size(), 1);
        QCOMPARE(readBytes(folder + u'/' + written.constFirst()),
                 expectedFile(QStringLiteral("0123"), QStringLiteral("Into the typed folder"),
                              QStringLiteral("Sales Desk")));
        // The label gains the final "/" while the settings file keeps the text exactly as typed,
        // checked next.
        QCOMPARE(f.window->lblRelayPath()->text(), typed + u'/');
        const QByteArray file =
            readBytes(f.environment.settingsFile(QStringLiteral("Pelorin_Preferences.r10")));
        // value(1) returns an empty array when the file has fewer than two lines, so a short file
        // fails the comparison rather than crashing.
        QCOMPARE(file.split('\n').value(1),
                 QByteArray("<pRelayPath>" + typed.toUtf8() + "</pRelayPath>"));
    }

    void aTypedFolderNamedWithHashOrQuestionMarkGetsTheMessage_data() {
        QTest::addColumn<QString>("folderName"); // made in the parent folder; empty: none
        QTest::addColumn<QString>("typed");      // %1 is the parent folder
        QTest::newRow("raw #") << QStringLiteral("Relay #2")
                               << QStringLiteral("file://%1/Relay #2/");
        QTest::newRow("raw ?") << QStringLiteral("q?x") << QStringLiteral("file://%1/q?x/");
        QTest::newRow("raw # and ?")
            << QStringLiteral("a#b?c") << QStringLiteral("file://%1/a#b?c/");
        QTest::newRow("# at the name's start")
            << QStringLiteral("#2") << QStringLiteral("file://%1/#2/");
        QTest::newRow("raw #, no final /")
            << QStringLiteral("Relay #2") << QStringLiteral("file://%1/Relay #2");
        QTest::newRow("%23 and %20")
            << QStringLiteral("Relay #2") << QStringLiteral("file://%1/Relay%20%232/");
        QTest::newRow("%3F") << QStringLiteral("q?x") << QStringLiteral("file://%1/q%3Fx/");
        QTest::newRow("raw blank")
            << QStringLiteral("Relay 2") << QStringLiteral("file://%1/Relay 2/");
        QTest::newRow("raw non-ASCII and #")
            << QString::fromUtf8("Zürich №5 #") << QString::fromUtf8("file://%1/Zürich №5 #/");
        QTest::newRow("encoded non-ASCII and #")
            << QString::fromUtf8("Zürich №5 #")
            << QStringLiteral("file://%1/Z%C3%BCrich%20%E2%84%965%20%23/");
        QTest::newRow("plain path with # and ?")
            << QStringLiteral("a#b?c") << QStringLiteral("%1/a#b?c/");
        QTest::newRow("# in a missing folder's name")
            << QString() << QStringLiteral("file://%1/Relay #2/");
        QTest::newRow("? in a missing folder's name")
            << QString() << QStringLiteral("file://%1/q?x/");
    }

    // A relay folder whose name holds "#" or "?", typed in the Settings window: "#" and "?"
    // are characters of the name, so the message goes into that folder and nowhere else, and
    // a path that names no folder gives the error box with nothing written anywhere.
    void aTypedFolderNamedWithHashOrQuestionMarkGetsTheMessage() {
        QFETCH(QString, folderName);
        QFETCH(QString, typed);
        QTemporaryDir parent;
        if (!folderName.isEmpty())
            QVERIFY(QDir(parent.path()).mkdir(folderName));
        // arg replaces only the lowest-numbered marker, %1, so percent escapes such as %20, %23 or
        // %3F in the typed text stay as they are.
        typed = typed.arg(parent.path());

        saveTypedRelayFolder(typed);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(f.activate());
        // The label shown after saving always ends with "/", whether or not the user typed one.
        const QString label = typed.endsWith(u'/') ? typed : typed + u'/';
        QCOMPARE(f.window->lblRelayPath()->text(), label);
        prepare(QStringLiteral("0123"), QStringLiteral("Into the named folder"));
        // Only the rows with no folder expect the error box, so only they queue an answer.
        if (folderName.isEmpty())
            DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        const QStringList written = filesUnder(parent.path());
        if (folderName.isEmpty()) {
            QCOMPARE(f.shownBoxes().size(), size_t(1));
            QCOMPARE(f.shownBoxes().front().message,
                     QStringLiteral("ERROR:\n\nThere is a Problem Writing the Message ...\n"
                                    "Please Check Access to: ") +
                         label);
            QCOMPARE(written, QStringList());
            QCOMPARE(message()->Text(), QStringLiteral("Into the named folder"));
            return;
        }
        QVERIFY(f.shownBoxes().empty());
        QCOMPARE(written.size(), 1);
        const QFileInfo file(written.constFirst());
        // The file must sit in the named folder itself, not in a folder whose name stops at "#" or
        // "?".
        QCOMPARE(file.absolutePath(), QDir(parent.path()).filePath(folderName));
        QVERIFY(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,5}|1000000)\\.Xml$"))
                    .match(file.fileName())
                    .hasMatch());
        QCOMPARE(readBytes(file.filePath()),
                 expectedFile(QStringLiteral("0123"), QStringLiteral("Into the named folder"),
                              QStringLiteral("Sales Desk")));
        QCOMPARE(message()->Text(), QStringLiteral("Message Sent ..."));
    }

    // The writer takes the folder and the signature from the labels, which may differ from the
    // settings until the next activation.
    void theWriterReadsTheLabelsNotTheSettings() {
        QTemporaryDir otherFolder;
        // The settings point at another folder and name another sender, while the labels keep the
        // relay folder and a different name.
        mGeneralSettings::pFrom = QStringLiteral("Settings Desk");
        mGeneralSettings::pRelayPath = folderUrl(otherFolder.path());
        f.window->lblFrom()->setText(QStringLiteral("Label Desk"));
        f.window->lblRelayPath()->setText(f.relayUrl());
        prepare(QStringLiteral("0123"), QStringLiteral("hello"));
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        // Restored right after the click, before any check can stop the test: init resets the
        // relay path and its label, but not the sender.
        f.window->lblFrom()->setText(QStringLiteral("Sales Desk"));
        mGeneralSettings::pFrom = QStringLiteral("Sales Desk");

        QCOMPARE(f.messageFiles().size(), 1);
        QCOMPARE(f.readRelayFile(f.messageFiles().constFirst()),
                 expectedFile(QStringLiteral("0123"), QStringLiteral("hello"),
                              QStringLiteral("Label Desk")));
        // Nothing may be written into the folder the settings name.
        QVERIFY(QDir(otherFolder.path()).isEmpty());
    }

    void theErrorBoxNamesTheRelayFolder_data()
    {
        QTest::addColumn<QString>("relayLabel");
        QTest::addColumn<bool>("typed"); // typed in the Settings window, or set in the label
        QTest::newRow("a folder that does not exist")
            << folderUrl(QStringLiteral("/nonexistent-relay-folder")) << false;
        // "FILE" and "NO ROOM" are markers that the test replaces with real paths before sending.
        QTest::newRow("a folder name that is a file") << QStringLiteral("FILE") << false;
        QTest::newRow("not a path at all") << QStringLiteral("relay") << false;
        // The folder is there, but a file's path in it would pass the 4,095 bytes a path has.
        QTest::newRow("a folder whose path leaves no room for a file name")
            << QStringLiteral("NO ROOM") << false;
        // Read against the folder the program was started in, each would name its "relay"
        // folder, the one beside it, or the folder itself; the test starts where all are.
        QTest::newRow("a relative file URL, typed") << QStringLiteral("file:relay/") << true;
        QTest::newRow("a relative file URL from ., typed")
            << QStringLiteral("file:./relay/") << true;
        QTest::newRow("a relative file URL from .., typed")
            << QStringLiteral("file:../relay/") << true;
        QTest::newRow("a relative file URL without a final /")
            << QStringLiteral("file:relay") << false;
        QTest::newRow("a relative file URL, scheme in capitals")
            << QStringLiteral("FILE:relay/") << false;
    }

    void theErrorBoxNamesTheRelayFolder()
    {
        QFETCH(QString, relayLabel);
        QFETCH(bool, typed);
        const CurrentFolderWithRelay current;
        QVERIFY(current.entered());
        // Opening the file for writing creates it, empty, and it closes when the block ends. The
        // label then names that file, with a final "/", as if it were a folder.
        if (relayLabel == u"FILE") {
            QFile file(f.relay.filePath(QStringLiteral("plain.txt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            relayLabel = f.relayUrl() + QStringLiteral("plain.txt/");
        }
        QTemporaryDir longRoot;
        if (relayLabel == u"NO ROOM") {
            // With a 4,090-character folder path, even the shortest name, "/0.Xml", brings a
            // file's path to 4,096 characters, past the 4,095 limit.
            const QString folder = makeFolderOfPathLength(longRoot.path(), 4090);
            QVERIFY(!folder.isEmpty());
            relayLabel = folderUrl(folder);
        }
        // The typed rows go through Save and a new activation, and the label must show their text
        // unchanged, since each of them already ends in "/".
        if (typed) {
            saveTypedRelayFolder(relayLabel);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(f.activate());
            QCOMPARE(f.window->lblRelayPath()->text(), relayLabel);
        }
        prepare(QStringLiteral("0123"), QStringLiteral("hello"));
        // The other rows set the label directly, after prepare, just before the click.
        if (!typed)
            f.window->lblRelayPath()->setText(relayLabel);
        const int played = TransitionConnection::transitionsPlayed();
        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
        QCOMPARE(f.shownBoxes().size(), size_t(1));
        QCOMPARE(f.shownBoxes().front().kind, ShownDialog::Kind::MsgBox);
        QCOMPARE(f.shownBoxes().front().message,
                 QStringLiteral("ERROR:\n\nThere is a Problem Writing the Message ...\n"
                                "Please Check Access to: ") +
                     relayLabel);
        QCOMPARE(message()->Text(), QStringLiteral("hello"));
        QCOMPARE(number()->text(), QStringLiteral("0123"));
        // A failed send must play no transition.
        QCOMPARE(TransitionConnection::transitionsPlayed(), played);
        // Removed before the checks so the relay folder is left as it was found.
        QFile::remove(f.relay.filePath(QStringLiteral("plain.txt")));
        QVERIFY(f.messageFiles().isEmpty());
        QCOMPARE(filesUnder(longRoot.path()), QStringList());
        QCOMPARE(filesUnder(current.root()), QStringList());
    }

    // A folder that refuses new files (root included), or a file whose data or name cannot be
    // flushed to disk, fails inside the writer: the error reaches the application's last-resort
    // message, neither of Send's own boxes shows, and no file is left.
    void anUnwritableFolderGivesTheLastResortMessage_data()
    {
        QTest::addColumn<QString>("relayLabel");
        QTest::addColumn<int>("failingFlush"); // a messagefile::SystemStep, or -1
        // -1 means no write step is made to fail; the row's folder itself refuses the file.
        QTest::newRow("/proc") << QStringLiteral("file:///proc/") << -1;
        QTest::newRow("/sys") << QStringLiteral("/sys/") << -1;
        QTest::newRow("the file's data cannot be flushed")
            << f.relayUrl() << int(messagefile::SystemStep::FlushFile);
        QTest::newRow("the folder entry naming it cannot be flushed")
            << f.relayUrl() << int(messagefile::SystemStep::FlushFolder);
    }

    void anUnwritableFolderGivesTheLastResortMessage()
    {
        QFETCH(QString, relayLabel);
        QFETCH(int, failingFlush);
        prepare(QStringLiteral("0123"), QStringLiteral("hello"));
        f.window->lblRelayPath()->setText(relayLabel);
        // Makes that step fail with EIO. The step is set back to 0 later, before the second send.
        if (failingFlush >= 0)
            messagefile::setStepErrorForTests(messagefile::SystemStep(failingFlush), EIO);
        const int played = TransitionConnection::transitionsPlayed();
        DialogRecorder::queueAnswer(MessageDialog::Result::Action);
        // Return, the default button's key: an error thrown while Qt delivers a mouse
        // release leaves Qt's own copy of the event behind, which the leak checker reports.
        number()->setFocus();
        QTest::keyClick(number(), Qt::Key_Return);
        QCOMPARE(f.shownBoxes().size(), size_t(1));
        QCOMPARE(f.shownBoxes().front().kind, ShownDialog::Kind::MsgBox);
        QCOMPARE(f.shownBoxes().front().message,
                 QStringLiteral("ERROR:  An Unhandled Exception Occurred ..."));
        QCOMPARE(message()->Text(), QStringLiteral("hello"));
        // The error also stops the send before any transition plays.
        QCOMPARE(TransitionConnection::transitionsPlayed(), played);
        QVERIFY(f.messageFiles().isEmpty());
        // The program runs on: the next send to a good folder works.
        if (failingFlush >= 0)
            messagefile::setStepErrorForTests(messagefile::SystemStep(failingFlush), 0);
        f.window->lblRelayPath()->setText(f.relayUrl());
        DialogRecorder::clear();
        // The focus is still in the number field, so Return presses Send again, this time into the
        // relay folder.
        QTest::keyClick(number(), Qt::Key_Return);
        QCOMPARE(f.messageFiles().size(), 1);
        QVERIFY(f.shownBoxes().empty());
    }

    // A file system without a folder flush of its own (a VirtualBox shared folder, older
    // network file systems) refuses the folder's fsync: the file system's flush stands in, the
    // message is sent, and the user is told so, once.
    void aFolderWithoutAFolderFlushStillSends_data()
    {
        QTest::addColumn<int>("folderFlushError");
        QTest::newRow("EINVAL") << int(EINVAL);
        QTest::newRow("EOPNOTSUPP") << int(EOPNOTSUPP);
    }

    void aFolderWithoutAFolderFlushStillSends()
    {
        QFETCH(int, folderFlushError);
        prepare(QStringLiteral("0123"), QStringLiteral("hello"));
        messagefile::setStepErrorForTests(messagefile::SystemStep::FlushFolder, folderFlushError);
        // The random source returns 78 for any range, so the file name is known in advance.
        Random::setSourceForTests([](int32_t, int32_t) { return 78; });
        // The guard resets both hooks when the function returns, even when a failing check returns
        // early.
        const auto restore = qScopeGuard([] {
            messagefile::setStepErrorForTests(messagefile::SystemStep::FlushFolder, 0);
            Random::setSourceForTests({});
        });
        DialogRecorder::queueAnswer(MessageDialog::Result::Action); // a box must not wait
        QTest::keyClick(number(), Qt::Key_Return);
        QVERIFY(f.shownBoxes().empty());
        QCOMPARE(message()->Text(), QStringLiteral("Message Sent ..."));
        QCOMPARE(f.messageFiles(), QStringList{QStringLiteral("78.Xml")});
        QCOMPARE(f.readRelayFile(QStringLiteral("78.Xml")),
                 expectedFile(QStringLiteral("0123"), QStringLiteral("hello"),
                              QStringLiteral("Sales Desk")));
    }

    // A drop-box relay folder lets the program add files but not read the folder: the message
    // is written, its name flushed through the file itself, and "Message Sent ..." shown.
    void aDropBoxRelayFolderGetsTheMessage() {
        DropBoxFolder dropBox;
        // Built with messagefile::content from the same values that are sent, so the file must
        // match what the writer produces.
        const QByteArray expected =
            messagefile::content(QStringLiteral("0123"), QStringLiteral("hello drop-box"),
                                 QStringLiteral("Sales Desk"), TestEnvironment::NetworkId);
        if (dropBox.sendsHere()) {
            prepare(QStringLiteral("0123"), QStringLiteral("hello drop-box"));
            f.window->lblRelayPath()->setText(dropBox.relayUrl());
            // The file name becomes "77.Xml". The source is reset right after the click, so later
            // sends draw real numbers.
            Random::setSourceForTests([](int32_t, int32_t) { return 77; });
            DialogRecorder::queueAnswer(MessageDialog::Result::Action); // a box must not wait
            QTest::mouseClick(f.window->pbSend(), Qt::LeftButton);
            Random::setSourceForTests({});
            QVERIFY(f.shownBoxes().empty());
            QCOMPARE(message()->Text(), QStringLiteral("Message Sent ..."));
            // When the drop box is a child, the sending checks end here; otherwise the folder's
            // files are read below.
            if (dropBox.isChild())
                return;
        } else {
            // When this process cannot send here, sendInChild must succeed before the files are
            // read.
            QVERIFY(dropBox.sendInChild());
        }
        const QMap<QString, QByteArray> files = dropBox.files();
        QCOMPARE(files.keys(), QStringList{QStringLiteral("77.Xml")});
        QCOMPARE(files.first(), expected);
    }

    void speakDoesNotCutOffSpeechInProgress()
    {
        QStringList spoken;
        RecordingEngine* engine = nullptr;
        // engine holds the engine most recently made by the factory, so finish is called on
        // whichever engine is in use.
        f.window->speaker().setEngineFactoryForTests([&] {
            auto made = std::make_unique<RecordingEngine>(&spoken);
            engine = made.get();
            return made;
        });
        message()->setText(QStringLiteral("One. Two."));
        QTest::mouseClick(f.window->pbSpeak(), Qt::LeftButton);
        // Only the first piece, "One.", is spoken at once; the rest waits for finished.
        QCOMPARE(spoken, QStringList{"One."});
        message()->setText(QStringLiteral("Three"));
        QTest::mouseClick(f.window->pbSpeak(), Qt::LeftButton);
        // A second click while speech runs must not cut it off or start "Three" early.
        QCOMPARE(spoken, QStringList{"One."});
        // Each finish, followed by event processing, lets the speaker go on to the next piece:
        // first "Two.", then "Three", and after the third finish nothing is left.
        for (int i = 0; i < 3; ++i) {
            engine->finish();
            QCoreApplication::processEvents();
        }
        QCOMPARE(spoken, (QStringList{"One.", "Two.", "Three"}));
        QVERIFY(!f.window->speaker().isSpeaking());
    }

    // No audio device here: the engine fails, and the window goes on.
    void speakWithTheRealEngine()
    {
        // The real engine is used here with no audio device, so it fails.
        f.window->speaker().setEngineFactoryForTests(
            [] { return std::make_unique<speech::QtSpeechEngine>(); });
        message()->setText(QStringLiteral("Hello. This is Pelorin."));
        QTest::mouseClick(f.window->pbSpeak(), Qt::LeftButton);
        // Clicking twice must not stop the window from recovering.
        QTest::mouseClick(f.window->pbSpeak(), Qt::LeftButton);
        // Waits up to 30 seconds for speaking to end.
        QTRY_VERIFY_WITH_TIMEOUT(!f.window->speaker().isSpeaking(), 30000);
        QCOMPARE(message()->Text(), QStringLiteral("Hello. This is Pelorin."));
        QVERIFY(f.shownBoxes().empty());
    }
};

// The moc include that follows is needed because this .cpp file defines a class with Q_OBJECT.
KESTRINE_TEST_MAIN(TestPelorinSend, Pelorin, pelorinProfile())
#include "tst_pelorin_send.moc"
