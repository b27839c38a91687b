/*
 * Shared main-window behaviour: a content widget sized to the form's design size sits under the
 * shared menu bar, and the window registers itself as the one open main window. The first show
 * installs the menu handlers and then runs Event_Open; each later activation runs Event_Activate,
 * which refreshes the From and relay labels, the character count and the Send button. The size and
 * position setters work on the content area and clamp stored values through showableSize and
 * showablePosition. Closing plays a flip transition, saves the screen preferences and quits. A
 * test hook can replace the update check.
 */
#include "mainwindowbase.h"

#include "aboutwindow.h"
#include "autoupdate.h"
#include "codebasestd.h"
#include "framework/application.h"
#include "framework/controls.h"
#include "framework/text.h"
#include "framework/transition.h"
#include "menubar1.h"
#include "programprofile.h"
#include "settingsfiles.h"
#include "settingswindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

using namespace framework;

namespace {
// Set by each constructor. The destructor clears it only while it still names that window, so
// destroying an older window leaves a newer one registered.
MainWindowBase* openMainWindow = nullptr;

// A function-local static, built on first use. It stays empty until setUpdateCheckForTests
// installs a hook.
MainWindowBase::UpdateCheckHook& updateCheckHook()
{
    static MainWindowBase::UpdateCheckHook hook;
    return hook;
}
} // namespace

MainWindowBase::MainWindowBase(QSize designSize) : m_content(new QWidget(this))
{
    setObjectName(QStringLiteral("wMain"));
    // The menu bar goes in before the window is sized, so menuBarHeight can count it in the resize
    // below.
    MenuBar1::instance().installOn(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setMinimumSize(designSize);
    m_content->resize(designSize);
    setCentralWidget(m_content);
    resize(designSize.width(), designSize.height() + menuBarHeight());
    openMainWindow = this;
    setCurrentMainWindow(this);
}

MainWindowBase::~MainWindowBase()
{
    if (openMainWindow == this) {
        openMainWindow = nullptr;
        setCurrentMainWindow(nullptr);
    }
}

MainWindowBase* MainWindowBase::open() { return openMainWindow; }

void MainWindowBase::UpdateNumChars()
{
    const qsizetype m = Len(edtMessage()->Text());
    // The From label's length plus 9 fixed characters. For example, a 120-character message with
    // From "Bench" gives f = 14 and t = 134, shown in black; any total above 160 turns the label
    // red.
    const qsizetype f = Len(lblFrom()->text()) + 9;
    const qsizetype t = m + f;
    lblNumChars()->setText(QStringLiteral("Chars: ") + Str(int32_t(m)) +
                           QStringLiteral(" + (From) ") + Str(int32_t(f)) + QStringLiteral(" = ") +
                           Str(int32_t(t)));
    QPalette palette = lblNumChars()->palette();
    palette.setColor(QPalette::WindowText, t > 160 ? QColor(0xFF, 0x00, 0x00) : QColor(0x00, 0x00, 0x00));
    lblNumChars()->setPalette(palette);
}

void MainWindowBase::edtMessage_TextChange() { UpdateNumChars(); }

void MainWindowBase::setUpdateCheckForTests(UpdateCheckHook hook)
{
    // Assigning an empty hook brings back the real cAutoUpdate check.
    updateCheckHook() = std::move(hook);
}

void MainWindowBase::CheckForUpdates(bool interactive)
{
    // A set hook receives the same window, key and flag that the real checker would get, and no
    // checker is made.
    if (const auto& hook = updateCheckHook()) {
        hook(open(), programProfile().productKey, interactive);
        return;
    }
    // The checker lives on only if it starts a download, which then holds it.
    auto checker = std::make_shared<cAutoUpdate>();
    checker->CheckVersion(open(), programProfile().productKey, interactive);
}

void MainWindowBase::fxWindowTransition(const QString& effect, const QString& direction,
                                        int duration, int showError)
{
    TransitionConnection connection;
    const TransitionWindow window = connection.WindowFor(this);
    TransitionRequest request;
    // Effect and direction names map to numeric codes. An unrecognised name leaves that field as
    // TransitionRequest sets it.
    if (effect == u"WarpFade")
        request.TransitionType = 5;
    else if (effect == u"Flip")
        request.TransitionType = 9;
    else if (effect == u"Cube")
        request.TransitionType = 7;
    if (direction == u"Up")
        request.TransitionOption = 8;
    else if (direction == u"Down")
        request.TransitionOption = 0;
    else if (direction == u"Left")
        request.TransitionOption = 1;
    else if (direction == u"Right")
        request.TransitionOption = 2;
    request.HasBackGround = false;
    request.HasBackColor = false;
    request.Win = &window;
    // When no transition can be made, the window is left as it is. A warning is shown only when
    // showError is 1, and Event_Close passes 0, so closing never warns.
    auto transition = connection.NewTransition(request);
    if (transition) {
        repaint();
        // The whole-second duration becomes a float, and Invoke and Wait are given the same
        // length.
        const auto seconds = float(double(duration));
        transition->Invoke(seconds);
        transition->Wait(seconds);
        transition->Release();
    } else if (showError == 1) {
        mCodebaseStd::DisplayWarningMessage(QStringLiteral("Window Transition Failed ..."));
    }
}

bool MainWindowBase::FileEditSettings_Action()
{
    new wGeneralSettings;
    return true;
}

bool MainWindowBase::HelpAbout_Action()
{
    wAbout* about = wAbout::instance();
    about->show();
    about->raise();
    about->activateWindow();
    return true;
}

bool MainWindowBase::FileCheckforUpdates_Action()
{
    CheckForUpdates(true);
    return true;
}

// Called once, from the first showEvent. Each handler is registered with this window under its
// menu item's name.
void MainWindowBase::AddMenuHandlers()
{
    MenuBar1& bar = MenuBar1::instance();
    bar.AddMenuHandler(this, QStringLiteral("FileEditSettings"),
                       [this] { return FileEditSettings_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("HelpAbout"), [this] { return HelpAbout_Action(); });
    bar.AddMenuHandler(this, QStringLiteral("FileCheckforUpdates"),
                       [this] { return FileCheckforUpdates_Action(); });
}

void MainWindowBase::Event_Close()
{
    fxWindowTransition(QStringLiteral("Flip"), QStringLiteral("Left"), 1, 0);
    mScreenSettings::SavePrefs();
    Quit(0);
}

void MainWindowBase::setContentSizeLimits(QSize minimum, QSize maximum)
{
    m_content->setMinimumSize(minimum);
    m_content->setMaximumSize(maximum);
    // A fixed content area makes the whole window fixed: menu bar plus content, whatever
    // height the menu bar has on this platform.
    layout()->setSizeConstraint(minimum == maximum ? QLayout::SetFixedSize
                                                   : QLayout::SetDefaultConstraint);
    // The current content size is clamped into the new limits, and the menu bar is added on top.
    // For example, content of 500x300 with limits 400x200 to 450x400 gives 450 wide and 300 plus
    // the menu bar high.
    resize(std::clamp(m_content->width(), minimum.width(), maximum.width()),
           std::clamp(m_content->height(), minimum.height(), maximum.height()) +
               menuBarHeight());
}

int MainWindowBase::MinWidth() const { return m_content->minimumWidth(); }
int MainWindowBase::MinHeight() const { return m_content->minimumHeight(); }
int MainWindowBase::MaxWidth() const { return m_content->maximumWidth(); }
int MainWindowBase::MaxHeight() const { return m_content->maximumHeight(); }

int MainWindowBase::menuBarHeight() const
{
    QMenuBar* bar = qobject_cast<QMenuBar*>(menuWidget());
    // The result is 0 when the menu widget is not a QMenuBar or is hidden.
    if (!bar || !bar->isVisibleTo(this))
        return 0;
    // The menu bar's height can depend on its width, so it is asked for at least its minimum
    // width. Its size hint is used when it reports no height-for-width.
    const int forWidth = bar->heightForWidth(std::max(width(), bar->minimumWidth()));
    return forWidth > 0 ? forWidth : bar->sizeHint().height();
}

// Height and Width measure the content area, without the menu bar, while Left and Top come from
// the window's geometry.
int MainWindowBase::Height() const { return m_content->height(); }
int MainWindowBase::Width() const { return m_content->width(); }
int MainWindowBase::Left() const { return geometry().x(); }
int MainWindowBase::Top() const { return geometry().y(); }

// A hand-edited window-position file can hold any 32-bit value. Window systems keep a
// window's position and size in 16 bits (X11), so larger values cannot be shown; clamping to
// that range also keeps the sums below (size plus menu bar, edge plus size) from overflowing.
// A window larger than the whole desktop cannot be shown either, and would only cost memory
// (gigabytes for the window's picture); a size the window really had stays as it was.
int MainWindowBase::showableSize(int size, Qt::Orientation orientation) const {
    int limit = ShowableExtent;
    // Without a screen, the limit stays at ShowableExtent. On a virtual desktop 3840 pixels wide,
    // a stored width of 100000 becomes 3840, and a negative width becomes 0.
    if (const QScreen* where = screen()) {
        const QSize desktop = where->virtualSize();
        limit = std::min(limit, orientation == Qt::Horizontal ? desktop.width() : desktop.height());
    }
    return std::clamp(size, 0, limit);
}

int MainWindowBase::showablePosition(int position) {
    return std::clamp(position, -ShowableExtent, ShowableExtent);
}

void MainWindowBase::SetHeight(int height) {
    // The argument is a content height, matching Height(), so the menu bar's height is added back
    // for the window.
    resize(width(), showableSize(height, Qt::Vertical) + menuBarHeight());
}

void MainWindowBase::SetWidth(int width) {
    // The current window height is passed through, so only the width changes.
    resize(showableSize(width, Qt::Horizontal), this->height());
}

void MainWindowBase::SetLeft(int left)
{
    QRect rect = geometry();
    // moveLeft keeps the width. Positions may be negative down to -ShowableExtent.
    rect.moveLeft(showablePosition(left));
    setGeometry(rect);
}

void MainWindowBase::SetTop(int top)
{
    QRect rect = geometry();
    rect.moveTop(showablePosition(top));
    setGeometry(rect);
}

void MainWindowBase::Event_Activate()
{
    lblFrom()->setText(mGeneralSettings::pFrom);
    lblRelayPath()->setText(mGeneralSettings::pRelayPath);
    UpdateNumChars();
    // Send is enabled only when the relay path label holds some text.
    sendButton()->setEnabled(Len(lblRelayPath()->text()) > 0);
}

void MainWindowBase::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // m_opened makes setup run only on the first show. changeEvent also checks it, so
    // Event_Activate never runs before Event_Open.
    if (!m_opened) {
        m_opened = true;
        AddMenuHandlers();
        Event_Open();
    }
}

void MainWindowBase::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_opened)
        Event_Activate();
}

void MainWindowBase::closeEvent(QCloseEvent* event)
{
    // Until the close handler has run to its end the window stays: a failed position save
    // leaves it open with the last-resort message.
    event->ignore();
    Event_Close();
    // Reached only after Event_Close returns, once the preferences have been saved and Quit
    // called.
    event->accept();
}
