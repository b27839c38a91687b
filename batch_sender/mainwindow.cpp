/*
 * Builds and runs Quindle's main window: a message area, a recipient list box, status labels, a
 * logo canvas and a Send button. Each control is placed through place(), which records its design
 * rectangle and edge locks in m_placements; every resize of the content area replays those records
 * through lockedGeometry, so positions are always recomputed from the design and never from the
 * current geometry. The Import menu items clear the list, ask for a file and fill the list with
 * readLines. Send writes one message file per selected row with a usable number, merging the row's
 * name into the message, and flushes the relay folder once at the end.
 */
#include "mainwindow.h"

#include "codebasestd.h"
#include "framework/controls.h"
#include "framework/dialogs.h"
#include "framework/errors.h"
#include "framework/files.h"
#include "framework/text.h"
#include "listbox.h"
#include "menubar1.h"
#include "messagefile.h"
#include "recipientimport.h"
#include "settingsfiles.h"
#include "sms.h"
#include "startup.h"
#include "windowdesign.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace framework;
using windowdesign::smallSystemFont;
using windowdesign::systemFont;

namespace {

QFont verdana(int size, bool italic = false) {
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(size);
    font.setItalic(italic);
    return font;
}

// The vertical centring is added to every label's horizontal alignment; lblRelayPath replaces it
// afterwards with top alignment for its wrapped text.
QLabel* makeLabel(QWidget* parent, const QString& text, Qt::Alignment alignment) {
    auto* label = new QLabel(text, parent);
    windowdesign::applyLabelLook(label);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

} // namespace

Canvas::Canvas(QWidget* parent)
    : QWidget(parent) {
    // The canvas never takes keyboard focus, so tabbing never stops on the logo.
    setFocusPolicy(Qt::NoFocus);
}

HiddenTextField::HiddenTextField(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QImage& picture) {
    m_backdrop = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*) {
    // A null backdrop, such as a logo that could not be read, leaves the canvas unpainted.
    if (m_backdrop.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_backdrop);
}

// Worked example: with content at 563x525 against the design size of 463x475, dw is 100 and dh is
// 50. Listbox1 {22,287,421,138}, locked to all four edges, grows to 521x188 in the same place;
// btnSend {363,14,80,20}, locked top and right, moves to left 463; lblCount, locked right and
// bottom, moves to (449,485).
QRect lockedGeometry(const QRect& design, unsigned locks, QSize designSize, QSize size) {
    const int dw = size.width() - designSize.width();
    const int dh = size.height() - designSize.height();
    QRect placed = design;
    // A control locked to the left only, or to neither side, keeps its designed left edge and
    // width.
    if ((locks & LockLeft) && (locks & LockRight))
        placed.setWidth(design.width() + dw);
    else if (locks & LockRight)
        placed.moveLeft(design.left() + dw);
    if ((locks & LockTop) && (locks & LockBottom))
        placed.setHeight(design.height() + dh);
    else if (locks & LockBottom)
        placed.moveTop(design.top() + dh);
    return placed;
}

QImage lib_kxlogo_vantar_tp175() {
    // Read from disk once; a picture that could not be had is looked for again next time.
    static QImage cache;
    if (!cache.isNull())
        return cache;
    // Without a resources folder the result is null and nothing is cached, so the next call tries
    // again.
    const auto resources = ResourcesFolder();
    if (!resources)
        return {};
    const auto file = resources->Child(QStringLiteral("lib_kxlogo_vantar_tp175.png"));
    // The folder exists but gave no file object for the name, which is thrown as a nil-object
    // error rather than returned as null.
    if (!file)
        throwNilObject("no file object for the logo");
    cache = QImage(file->path());
    return cache;
}

// Returns the window MainWindowBase reports as open whenever it is a wMain; only otherwise is a
// new window made and shown.
wMain* wMain::instance() {
    if (auto* open = qobject_cast<wMain*>(MainWindowBase::open()))
        return open;
    auto* window = new wMain;
    window->show();
    return window;
}

wMain::wMain()
    : MainWindowBase(DesignSize) {
    // Layout installs the resize filter before CreateControls places anything; until a control is
    // placed, a resize has nothing to lay out.
    Layout();
    CreateControls();
}

void wMain::Layout() {
    // The base has already given the window the program's menu bar and its designed size.
    setWindowTitle(QStringLiteral("Quindle"));
    setResizeable(true);
    // The filter watches the content area, not the whole window, because lockedGeometry compares
    // against the content size.
    content()->installEventFilter(this);
}

void wMain::setResizeable(bool resizeable) {
    m_resizeable = resizeable;
    // From the designed size up; not resizeable, the window keeps the size it has now.
    if (resizeable)
        setContentSizeLimits(DesignSize, MaximumSize);
    else
        setContentSizeLimits(content()->size(), content()->size());
}

void wMain::CreateControls() {
    CreateControls0();
}

// Every control goes through place(), so each one is recorded in m_placements and follows resizes.
void wMain::CreateControls0() {
    QWidget* parent = content();

    // Carries each recipient's number to the message file writer, which reads it back.
    m_edtNumber = new HiddenTextField(parent);
    place(m_edtNumber, "edtNumber", {482, 0, 50, 23}, LockLeft | LockTop);
    m_edtNumber->setFont(smallSystemFont());
    m_edtNumber->setMask(QStringLiteral("&9999999999999999999"));
    m_edtNumber->setLimitText(20);
    m_edtNumber->setVisible(false);
    m_edtNumber->setEnabled(false);

    m_edtMessage = new TextArea(parent);
    m_edtMessage->setFont(systemFont());
    place(m_edtMessage, "edtMessage", {22, 65, 421, 115}, LockLeft | LockTop | LockRight);
    // The message area accepts at most 1000 characters.
    m_edtMessage->setLimitText(1000);
    m_edtMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_edtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edtMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_edtMessage->setTabChangesFocus(true);
    windowdesign::applyMessageAreaColours(m_edtMessage, false);
    connect(m_edtMessage, &QPlainTextEdit::textChanged, this, &wMain::edtMessage_TextChange);

    m_lblFrom = makeLabel(parent, {}, Qt::AlignLeft);
    place(m_lblFrom, "lblFrom", {22, 211, 407, 20}, LockLeft | LockTop);
    m_lblFrom->setFont(verdana(12));

    m_lblRelayPath = makeLabel(parent, {}, Qt::AlignLeft);
    m_lblRelayPath->setWordWrap(true);
    m_lblRelayPath->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_lblRelayPath, "lblRelayPath", {22, 239, 407, 28}, LockLeft | LockTop);
    m_lblRelayPath->setFont(verdana(9, true));

    m_lblNumChars = makeLabel(parent, QStringLiteral("Chars:"), Qt::AlignRight);
    place(m_lblNumChars, "lblNumChars", {250, 183, 179, 20}, LockTop | LockRight);
    m_lblNumChars->setFont(verdana(10));

    m_Listbox1 = new Listbox(parent);
    m_Listbox1->setFont(systemFont());
    place(m_Listbox1, "Listbox1", {22, 287, 421, 138}, LockLeft | LockTop | LockRight | LockBottom);
    // Column 0 holds the name and column 1 the number; btnSend_Action reads both by these indexes.
    m_Listbox1->setColumnCount(2);

    m_lblCount = makeLabel(parent, {}, Qt::AlignRight);
    place(m_lblCount, "lblCount", {349, 435, 80, 20}, LockRight | LockBottom);
    m_lblCount->setFont(smallSystemFont());

    m_btnSend = new QPushButton(QStringLiteral("Send"), parent);
    place(m_btnSend, "btnSend", {363, 14, 80, 20}, LockTop | LockRight);
    m_btnSend->setFont(systemFont());
    windowdesign::applyPushButtonLook(m_btnSend);
    connect(m_btnSend, &QPushButton::clicked, this, &wMain::btnSend_Action);

    m_Canvas1 = new Canvas(parent);
    place(m_Canvas1, "Canvas1", {12, 1, 182, 58}, LockLeft | LockTop);
    // The logo may be null, in which case the canvas shows nothing.
    m_Canvas1->setBackdrop(lib_kxlogo_vantar_tp175());

    m_lbInfo = makeLabel(parent, {}, Qt::AlignLeft);
    place(m_lbInfo, "lbInfo", {22, 435, 315, 20}, LockLeft | LockRight | LockBottom);
    m_lbInfo->setFont(smallSystemFont());

    // Of these only the message, the list and Send take the focus, in that order.
    windowdesign::applyTabOrder({{7, m_edtNumber},
                                 {0, m_edtMessage},
                                 {8, m_lblFrom},
                                 {9, m_lblRelayPath},
                                 {10, m_lblNumChars},
                                 {5, m_Listbox1},
                                 {16, m_lblCount},
                                 {6, m_btnSend},
                                 {21, m_Canvas1},
                                 {22, m_lbInfo}});
}

// The control is positioned at once for the current content size, which may already differ from
// DesignSize; its design rectangle is then kept so that later resizes start from the design again.
void wMain::place(QWidget* control, const char* name, const QRect& design, unsigned locks) {
    windowdesign::place(control, name,
                        lockedGeometry(design, locks, DesignSize, content()->size()));
    m_placements.push_back({control, design, locks});
}

void wMain::layoutControls() {
    const QSize size = content()->size();
    for (const Placement& placement : m_placements)
        placement.control->setGeometry(
            lockedGeometry(placement.design, placement.locks, DesignSize, size));
}

bool wMain::eventFilter(QObject* watched, QEvent* event) {
    // Resize events are only observed here; every event still goes on to the base class filter.
    if (watched == content() && event->type() == QEvent::Resize)
        layoutControls();
    return MainWindowBase::eventFilter(watched, event);
}

void wMain::Refresh() {
    // repaint draws at once, so status text set just before a blocking file dialog or a long
    // import is visible while it runs.
    repaint();
}

void wMain::AddMenuHandlers() {
    // The base handlers come first; the two Import items are then bound to this window, and each
    // handler reports the item as handled.
    MainWindowBase::AddMenuHandlers();
    MenuBar1& bar = MenuBar1::instance();
    bar.AddMenuHandler(this, QStringLiteral("ImportImportfromCSV"),
                       [this] { return ImportImportfromCSV_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("ImportImportfromTABDelimited"),
                       [this] { return ImportImportfromTABDelimited_Action(); });
}

void wMain::Event_Open() {
    mStartup::Initialise();
    UpdateNumChars();
    // Updates are checked at startup only when the setting compares equal to TRUE.
    if (Compare(mGeneralSettings::pUpdateAtStartup, u"TRUE") == 0)
        CheckForUpdates(false);
    // With no relay path set, the settings window is opened before anything can be sent.
    if (Len(mGeneralSettings::pRelayPath) < 1)
        FileEditSettings_Action();
    Listbox1()->setHeading(-1, QStringLiteral("Name") + Chr(9) + QStringLiteral("Number"));
}

bool wMain::ImportImportfromCSV_Action() {
    Import_CSV();
    return true;
}

bool wMain::ImportImportfromTABDelimited_Action() {
    Import_TAB();
    return true;
}

void wMain::Import_CSV() {
    importFile(u',', QStringLiteral("Select File to Open"), QStringLiteral("csv"),
               QStringLiteral("  Please Wait ... Importing Data ..."));
}

void wMain::Import_TAB() {
    // Chr(9) supplies the tab character used as the separator for TAB-delimited files.
    importFile(Chr(9).at(0), QStringLiteral(" Select File to Open"), QStringLiteral("txt"),
               QStringLiteral("Please Wait ... Importing Data ..."));
}

void wMain::importFile(QChar separator, const QString& firstStatus, const QString& filter,
                       const QString& secondStatus) {
    // The list is emptied before the file dialog opens, so cancelling the dialog leaves an empty
    // list and blank status labels.
    Listbox1()->DeleteAllRows();
    lblCount()->setText(QString());
    Refresh();
    lbInfo()->setText(firstStatus);
    Refresh();
    const auto file = GetOpenFolderItem(filter, this);
    if (!file) {
        lbInfo()->setText(QString());
        lblCount()->setText(QString());
        Refresh();
        return;
    }
    lbInfo()->setText(secondStatus);
    Refresh();
    auto stream = OpenAsTextFile(*file);
    // A chosen file that cannot be opened as text is a nil-object error, not a quiet return.
    if (!stream)
        throwNilObject("the chosen file cannot be read as text");
    // The file's bytes are decoded as MacRoman whatever the file contains.
    stream->setEncoding(TextEncoding::MacRoman);
    // readLines fills the list box and returns the number of rows it counted, which is shown as
    // the row count.
    const int32_t rowCounter = recipientimport::readLines(*stream, separator, *Listbox1());
    stream->Close();
    lblCount()->setText(QStringLiteral("Rows: ") + Str(rowCounter));
    // Above 10000 rows, clicking a heading no longer sorts any column, including columns added
    // later.
    if (rowCounter > 10000)
        Listbox1()->setColumnSortDirection(-1, 0);
    lbInfo()->setText(QStringLiteral("Finished Import ..."));
    // This renames heading 1 from Event_Open's "Number" to "Telephone Number".
    AfterListPopulate();
}

void wMain::AfterListPopulate() {
    Listbox1()->setHeading(0, QStringLiteral("Name"));
    Listbox1()->setHeading(1, QStringLiteral("Telephone Number"));
}

void wMain::btnSend_Action() {
    const QString lineBreak = EndOfLine.toString();
    // A message must be at least 2 characters long and the list must hold at least one row;
    // otherwise the warning appears and nothing else happens.
    if (Len(edtMessage()->Text()) < 2 || Listbox1()->ListCount() == 0) {
        MsgBox(QStringLiteral("WARNING:") + lineBreak + lineBreak +
               QStringLiteral("Insufficient Data Entered ...") + lineBreak +
               QStringLiteral("Please Enter a Number(s) and a Message ..."));
        return;
    }
    // The transition plays before the selection is checked, so it also runs when the stop message
    // follows.
    fxWindowTransition(QStringLiteral("Cube"), QStringLiteral("Up"), 1, 0);
    if (!(Listbox1()->SelCount() > 0)) {
        mCodebaseStd::DisplayStopMessage(QStringLiteral("Please Select Message Recipient(s) ..."));
        return;
    }
    int32_t sentCount = 0;
    int32_t errorCount = 0;
    // Made before the first row: once the first file is written it holds a descriptor of the
    // relay folder's file system, through which the flush at the end answers for the whole run.
    messagefile::FolderFlush relayFolderFlush;
    const QString placeholder = QStringLiteral("[Name]");
    // The boxes a row can show are modal, so the message cannot change during the run.
    const QString message = edtMessage()->Text();
    // The row count is read again before every pass.
    for (int row = 0; row <= Listbox1()->ListCount() - 1; ++row) {
        if (!Listbox1()->Selected(row))
            continue;
        const QString name = Listbox1()->Cell(row, 0);
        const QString number = Listbox1()->Cell(row, 1);
        // A row whose number is shorter than 2 characters is skipped silently and counted neither
        // as sent nor as an error.
        if (Len(number) < 2)
            continue;
        // The number is placed in the hidden field before CreateSMSMessage is called, because the
        // writer reads it from there.
        edtNumber()->setText(number);
        const QString merged = Replace(message, placeholder, name);
        // Any nonzero result counts as an error and shows a warning for that row; the loop then
        // carries on with the next row.
        if (SMS::CreateSMSMessage(merged) != 0) {
            ++errorCount;
            mCodebaseStd::DisplayWarningMessage(
                QStringLiteral("A Message Writing Error Occurred:  ") + name +
                QStringLiteral(" - ") + number);
        } else {
            ++sentCount;
        }
    }
    // The summary confirms only what is on disk; one flush for the whole run keeps each row fast.
    if (sentCount > 0)
        relayFolderFlush.flush();
    // A run in which every selected row was skipped wrote nothing: it is no success, and the
    // counts say so while the list can still be mended.
    if (errorCount == 0 && sentCount > 0) {
        // After a full success, Send, resizing, the number field and the message area are all
        // switched off.
        btnSend()->setEnabled(false);
        instance()->setResizeable(false);
        edtNumber()->setEnabled(false);
        edtMessage()->setEnabled(false);
        mCodebaseStd::DisplayWarningMessage(QStringLiteral("Message(s) Sent Correctly ... "));
    } else {
        // Worked example: with 3 rows selected, one skipped for a short number and one failing,
        // this shows 1 sent and 1 error.
        mCodebaseStd::DisplayWarningMessage(
            Str(sentCount) + QStringLiteral(" Messages Sent Correctly ... ") + lineBreak +
            Str(errorCount) + QStringLiteral(" Error(s) Occurred ... "));
    }
}
