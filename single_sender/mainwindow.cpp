/*
 * Builds Pelorin's main window at its fixed design size and answers what the user does in it.
 * CreateControls0 places each control at a designed window rectangle, parents the number and
 * message fields to their rounded rectangles, and wires Speak, Send and the message field's text
 * changes. The number field's key presses and focus losses pass through eventFilter, which asks
 * numberentry for a verdict before the field sees a key. Send checks both fields, then
 * SMS::CreateSMSMessage reads them back through instance(), which finds this window open.
 * Event_Open runs startup, restores the saved geometry and may open settings or an update check.
 */
#include "mainwindow.h"

#include "codebasestd.h"
#include "designwidgets.h"
#include "framework/controls.h"
#include "framework/dialogs.h"
#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"
#include "numberentry.h"
#include "settingsfiles.h"
#include "sms.h"
#include "startup.h"
#include "windowdesign.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace framework;

namespace {

const QColor White(0xFF, 0xFF, 0xFF);
const QColor RoundRectBorder(0xCC, 0xCC, 0xCC);

// The logo, once loaded, for the life of the program.
QPixmap& logoPicture()
{
    // Shared by every call of lib_kx_red_blue_tp_vert_small; it stays null until a load succeeds,
    // so a failed load is tried again on the next call.
    static QPixmap picture;
    return picture;
}

// A designed font in points; a family that is not installed gives way to the default one.
QFont labelFont(const QString& family, int points, bool italic = false)
{
    // Starts from the application's font so every attribute not set below follows it; bold and
    // underline are cleared explicitly.
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(family))
        font.setFamily(family);
    font.setPointSize(points);
    font.setItalic(italic);
    font.setBold(false);
    font.setUnderline(false);
    return font;
}

// Places a control that stands inside a rounded rectangle at its designed window position.
void placeInside(QWidget* control, const char* name, const QRect& windowRect,
                 const QWidget* container)
{
    // The rectangle is in window coordinates but the control's parent is the container, so it is
    // shifted by the container's position, and the container must be placed first. With rr1 at
    // (111, 21), edtNumber's (125, 28) becomes (14, 7) inside rr1.
    windowdesign::place(control, name, windowRect.translated(-container->pos()));
}

} // namespace

wMain* wMain::instance()
{
    // qobject_cast gives null both when no window is open and when the open one is not a wMain;
    // only then is a new window made and shown.
    if (auto* open = qobject_cast<wMain*>(MainWindowBase::open()))
        return open;
    auto* window = new wMain;
    window->show();
    return window;
}

wMain::wMain() : MainWindowBase(DesignSize)
{
    Layout();
    CreateControls();
}

void wMain::Layout()
{
    setWindowTitle(QStringLiteral("Pelorin"));
    setContentSizeLimits(DesignSize, DesignSize);
}

void wMain::CreateControls() { CreateControls0(); }

void wMain::CreateControls0()
{
    QWidget* window = content();

    m_rr2 = new RoundRectangle(window);
    windowdesign::place(m_rr2, "rr2", {111, 71, 421, 111});
    m_rr2->setOval({24, 24});
    m_rr2->setBorder(RoundRectBorder, 2);
    m_rr2->setFill(White);

    m_edtMessage = new TextArea(m_rr2);
    placeInside(m_edtMessage, "edtMessage", {125, 82, 395, 90}, m_rr2);
    m_edtMessage->setFont(windowdesign::systemFont());
    m_edtMessage->setLimitText(1000);
    // Lines wrap at the field's width and both scroll bars stay hidden, so the rounded rectangle
    // around it is the only frame.
    m_edtMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edtMessage->setFrameShape(QFrame::NoFrame);
    m_edtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edtMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edtMessage->setTabChangesFocus(true);
    m_edtMessage->setReadOnly(false);
    windowdesign::applyMessageAreaColours(m_edtMessage);
    connect(m_edtMessage, &QPlainTextEdit::textChanged, this, &wMain::edtMessage_TextChange);

    m_rr1 = new RoundRectangle(window);
    windowdesign::place(m_rr1, "rr1", {111, 21, 237, 35});
    m_rr1->setOval({24, 24});
    m_rr1->setBorder(RoundRectBorder, 2);
    m_rr1->setFill(White);

    m_edtNumber = new QLineEdit(m_rr1);
    placeInside(m_edtNumber, "edtNumber", {125, 28, 208, 21}, m_rr1);
    m_edtNumber->setFont(windowdesign::systemFont());
    // The limit counts characters; QLineEdit's own maximum counts UTF-16 units, so it only
    // bounds what 20 characters can take.
    m_edtNumber->setMaxLength(40);
    m_edtNumber->setValidator(new numberentry::CharacterLimitValidator(20, m_edtNumber));
    m_edtNumber->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_edtNumber->setFrame(false);
    m_edtNumber->setEchoMode(QLineEdit::Normal);
    m_edtNumber->setReadOnly(false);
    windowdesign::applyFieldColours(m_edtNumber);
    // The window filters this field's events, so eventFilter sees each key press and focus loss
    // before the field does.
    m_edtNumber->installEventFilter(this);

    m_lblFrom = new QLabel(window);
    windowdesign::place(m_lblFrom, "lblFrom", {111, 222, 407, 20});
    m_lblFrom->setFont(labelFont(QStringLiteral("Verdana"), 12));
    windowdesign::applyLabelLook(m_lblFrom);

    m_lblRelayPath = new QLabel(window);
    windowdesign::place(m_lblRelayPath, "lblRelayPath", {111, 250, 407, 29});
    m_lblRelayPath->setFont(labelFont(QStringLiteral("Verdana"), 9, true));
    windowdesign::applyLabelLook(m_lblRelayPath);
    m_lblRelayPath->setWordWrap(true);
    m_lblRelayPath->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_lblNumChars = new QLabel(QStringLiteral("Chars:"), window);
    windowdesign::place(m_lblNumChars, "lblNumChars", {111, 194, 407, 20});
    m_lblNumChars->setFont(labelFont(QStringLiteral("Verdana"), 10));
    windowdesign::applyLabelLook(m_lblNumChars);
    m_lblNumChars->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_pbSpeak = new QPushButton(QStringLiteral("Speak"), window);
    windowdesign::place(m_pbSpeak, "pbSpeak", {360, 24, 80, 20});
    m_pbSpeak->setFont(windowdesign::systemFont());
    windowdesign::applyPushButtonLook(m_pbSpeak);
    connect(m_pbSpeak, &QPushButton::clicked, this, &wMain::pbSpeak_Action);

    m_pbSend = new QPushButton(QStringLiteral("Send"), window);
    windowdesign::place(m_pbSend, "pbSend", {452, 24, 80, 20});
    m_pbSend->setFont(windowdesign::systemFont());
    windowdesign::applyPushButtonLook(m_pbSend);
    m_pbSend->setDefault(true);
    m_pbSend->setEnabled(false);
    connect(m_pbSend, &QPushButton::clicked, this, &wMain::pbSend_Action);

    m_canAs = new Canvas(window);
    windowdesign::place(m_canAs, "canAs", {15, 21, 84, 265});
    m_canAs->setBackdrop(lib_kx_red_blue_tp_vert_small());

    // Tab indexes within each parent: the window's own controls, then rr1's and rr2's.
    const std::pair<QWidget*, int> tabIndexes[] = {
        {m_rr2, 15},    {m_edtMessage, 0},  {m_rr1, 14},        {m_edtNumber, 0},
        {m_lblFrom, 6}, {m_lblRelayPath, 7}, {m_lblNumChars, 10}, {m_pbSpeak, 2},
        {m_pbSend, 3},  {m_canAs, 13}};
    for (const auto& [control, index] : tabIndexes)
        control->setProperty("TabIndex", index);
    // Labels, the canvas and the rectangles take no focus, so the chain is the buttons, then
    // the number inside rr1, then the message inside rr2.
    setTabOrder(m_pbSpeak, m_pbSend);
    setTabOrder(m_pbSend, m_edtNumber);
    setTabOrder(m_edtNumber, m_edtMessage);
    // Typing starts in the number field.
    m_edtNumber->setFocus();
}

QPixmap wMain::lib_kx_red_blue_tp_vert_small()
{
    QPixmap& picture = logoPicture();
    if (picture.isNull()) {
        if (const auto resources = ResourcesFolder()) {
            const auto file = resources->Child(QStringLiteral("lib_kx_red_blue_tp_vert_small.png"));
            // A resources folder that yields no file object raises the nil-object error; a missing
            // folder only leaves the picture null.
            if (!file)
                throwNilObject("no file object for the logo");
            picture.load(file->path());
        }
    }
    return picture;
}


void wMain::Event_Open()
{
    mStartup::Initialise();
    sGetWindowPosition();
    UpdateNumChars();
    if (mCodebaseStd::proPlatform == u"L")
        m_pbSpeak->hide();
    if (mGeneralSettings::pUpdateAtStartup == u"TRUE")
        CheckForUpdates(false);
    if (Len(mGeneralSettings::pRelayPath) < 1)
        FileEditSettings_Action();
}

void wMain::sGetWindowPosition()
{
    using namespace mScreenSettings;
    // Each size is raised to its minimum, and a left of 0 to 19 or a top of 0 to 59 is raised to
    // 20 or 60; a saved left of 5 becomes 20, while -10 or 300 stays as it is.
    SetHeight(pWinHeight < MinHeight() ? MinHeight() : pWinHeight);
    SetWidth(pWinWidth < MinWidth() ? MinWidth() : pWinWidth);
    SetLeft(pWinLeft >= 0 && pWinLeft < 20 ? 20 : pWinLeft);
    SetTop(pWinTop >= 0 && pWinTop < 60 ? 60 : pWinTop);
}

void wMain::edtNumber_LostFocus()
{
    const QString upper = Uppercase(m_edtNumber->text());
    // Setting the same text again would only move the cursor and lose the undo steps.
    if (upper != m_edtNumber->text())
        m_edtNumber->setText(upper);
}

bool wMain::edtNumber_KeyDown(QLineEdit* field, const QString& key)
{
    // Asc gives the code of the key's first character; an Accept verdict returns false so the
    // field receives the key, and any other verdict swallows it.
    switch (numberentry::filterKey(Asc(key), field->text())) {
    case numberentry::Verdict::Accept:
        return false;
    case numberentry::Verdict::RejectWithBeep:
        numberentry::Beep();
        return true;
    case numberentry::Verdict::Reject:
        return true;
    }
    return true;
}

void wMain::pbSpeak_Action() { m_speaker.speak(m_edtMessage->Text()); }

void wMain::pbSend_Action()
{
    // Both fields need at least two characters as Len counts them; the number is checked only when
    // the message passes.
    bool enough = Len(m_edtMessage->Text()) >= 2;
    if (enough)
        enough = Len(m_edtNumber->text()) >= 2;
    if (!enough) {
        MsgBox(QStringLiteral("WARNING:") + EndOfLine + EndOfLine +
               QStringLiteral("Insufficient Data Entered ...") + EndOfLine +
               QStringLiteral("Please Enter a Number and a Message ..."));
        return;
    }
    // 0 means the file was written; the message area then shows "Message Sent ..." in place of the
    // message, followed by the cube transition.
    if (SMS::CreateSMSMessage() == 0) {
        m_edtMessage->setText(QStringLiteral("Message Sent ..."));
        fxWindowTransition(QStringLiteral("Cube"), QStringLiteral("Up"), 1, 0);
    } else {
        MsgBox(QStringLiteral("ERROR:") + EndOfLine + EndOfLine +
               QStringLiteral("There is a Problem Writing the Message ...") + EndOfLine +
               QStringLiteral("Please Check Access to: ") + m_lblRelayPath->text());
    }
}

bool wMain::eventFilter(QObject* watched, QEvent* event)
{
    // Events of other objects, and number-field events not refused here, go on to the base filter.
    if (watched == m_edtNumber) {
        if (event->type() == QEvent::KeyPress) {
            // The key becomes a code, then a one-character string through Chr, and
            // edtNumber_KeyDown turns it back into a code; focus loss is only observed, so the
            // field still handles it.
            const auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl and Meta combinations are the menu's and the field's editing shortcuts,
            // not typed characters.
            if (!numberentry::isShortcut(*key) &&
                edtNumber_KeyDown(m_edtNumber, Chr(numberentry::keyCode(*key))))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            edtNumber_LostFocus();
        }
    }
    return MainWindowBase::eventFilter(watched, event);
}

void wMain::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is masked out so the keypad's Enter counts; Shift+Return or any other
    // combination goes to the base class.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Send is clicked only while it is shown and enabled; click() runs pbSend_Action through the
    // connected clicked signal.
    if (returnKey && plain && m_pbSend->isVisible() &&
        m_pbSend->isEnabled()) {
        event->accept();
        m_pbSend->click();
        return;
    }
    MainWindowBase::keyPressEvent(event);
}
