/*
 * Builds the About window and the version line it shows. instance() keeps at most one window: the
 * QPointer goes null once the window deletes itself on close, and the next call builds a new one.
 * The constructor sets the window up, creates the controls at their designed spots (shifted down
 * by the profile's offset) and shows it. The first show runs Event_Open, which fills in the
 * program name, subname and version line and adjusts the window for the platform code.
 */
#include "aboutwindow.h"

#include "codebasestd.h"
#include "programinfo.h"
#include "programprofile.h"
#include "windowdesign.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace windowdesign;

namespace {

// Null before the first instance() and again after the open window has been closed and deleted.
QPointer<wAbout> openWindow;

QLabel* makeLabel(QWidget* parent, const QString& text, const QFont& font)
{
    auto* label = new QLabel(text, parent);
    applyLabelLook(label);
    label->setFont(font);
    return label;
}

// The font comes in by value, so the caller's font is left as it was and a bold copy comes back.
QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

QString aboutPlatformWord(const QString& platformCode)
{
    // The comparison is case-sensitive: "m" gives "...", just as an unknown code does.
    QString word = QStringLiteral("...");
    if (platformCode == u"M")
        word = QStringLiteral("Macintosh");
    else if (platformCode == u"W")
        word = QStringLiteral("Windows");
    else if (platformCode == u"L")
        word = QStringLiteral("Linux");
    return word;
}

QString aboutVersionLine(const QString& version, const QString& platformCode, const QString& build)
{
    return version + QStringLiteral(" - ") + aboutPlatformWord(platformCode) +
           QStringLiteral(" - ") + build;
}

wAbout* wAbout::instance()
{
    // Both cases reach here: a new window has already shown itself, and so has run Event_Open,
    // before it is returned.
    if (!openWindow)
        openWindow = new wAbout;
    return openWindow;
}

wAbout::wAbout()
{
    // Closing deletes the window, which is what resets openWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    show();
}

void wAbout::Layout()
{
    setObjectName(QStringLiteral("wAbout"));
    setWindowTitle(QStringLiteral("About ..."));
    // A title bar with a close button only, and no menu bar.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Sets minimum and maximum to 345 x 256, so the user cannot resize the window.
    setFixedSize(DesignSize);
}

void wAbout::CreateControls() { CreateControls0(); }

void wAbout::CreateControls0()
{
    const ProgramProfile& profile = programProfile();
    // Quindle's copy stands lower by this much.
    const int dy = profile.aboutTopOffset;
    // Each label passes this to makeLabel, which sets it after the shared label look.
    const QFont small = smallSystemFont();

    m_sttProgramName = makeLabel(this, QStringLiteral("Name"), bold(systemFont()));
    place(m_sttProgramName, "sttProgramName", {20, 14 + dy, 229, 20});

    m_sttVersion = makeLabel(this, QStringLiteral("Version"), small);
    place(m_sttVersion, "sttVersion", {20, 70 + dy, 229, 20});

    m_Separator1 = new QFrame(this);
    m_Separator1->setFrameShape(QFrame::HLine);
    m_Separator1->setFrameShadow(QFrame::Sunken);
    place(m_Separator1, "Separator1", {0, 195 + dy, 345, 4});

    m_btnClose = new QPushButton(QStringLiteral("Close"), this);
    applyPushButtonLook(m_btnClose);
    m_btnClose->setFont(systemFont());
    place(m_btnClose, "btnClose", {127, 211 + dy, 80, 20});
    connect(m_btnClose, &QPushButton::clicked, this, &wAbout::btnClose_Action);

    const QString rights =
        QStringLiteral("Copyright 2011 Kestrine Software Guild. All rights reserved.");
    m_sttCopyright = makeLabel(this, rights, small);
    place(m_sttCopyright, "sttCopyright", {20, 99 + dy, 295, 20});

    m_sttCompany = makeLabel(this, QStringLiteral("Kestrine Software Guild"), bold(small));
    place(m_sttCompany, "sttCompany", {20, 128 + dy, 218, 20});

    m_sttSupport =
        makeLabel(this, QStringLiteral("Support: https://support.kestrine.example"), small);
    place(m_sttSupport, "sttSupport", {20, 157 + dy, 270, 20});

    m_sttProgramSubName = makeLabel(this, QStringLiteral("SubName"), small);
    place(m_sttProgramSubName, "sttProgramSubName", {20, 39 + dy, 270, 20});

    // The profile gives one tab index per control, paired in the order listed, so it needs at
    // least eight entries.
    const auto& tab = profile.aboutTabIndexes;
    applyTabOrder({{tab[0], m_sttProgramName},
                   {tab[1], m_sttVersion},
                   {tab[2], m_Separator1},
                   {tab[3], m_btnClose},
                   {tab[4], m_sttCopyright},
                   {tab[5], m_sttCompany},
                   {tab[6], m_sttSupport},
                   {tab[7], m_sttProgramSubName}});
}

// Overwrites the placeholder texts "Name", "SubName" and "Version" set in CreateControls0.
void wAbout::Event_Open()
{
    m_sttProgramName->setText(mProgramInfo::pProgramName);
    m_sttProgramSubName->setText(mProgramInfo::pSubName);
    const QString& platform = mCodebaseStd::proPlatform;
    // With the Close button hidden, the window loses 30 pixels of height (256 becomes 226) and
    // stays fixed-size.
    if (platform == u"W") {
        m_btnClose->setVisible(false);
        // The design size is also the minimum, so the shorter window takes both limits along.
        setFixedSize(width(), height() - 30);
    } else if (platform == u"L") {
        // Keeps the button's width and raises its height from the designed 20 to 30.
        m_btnClose->resize(m_btnClose->width(), 30);
    }
    m_sttVersion->setText(aboutVersionLine(mProgramInfo::pProgramVersion, platform,
                                           mProgramInfo::pProgramBuild));
}

void wAbout::btnClose_Action() { close(); }

void wAbout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A later show, such as after a restore, does not run Event_Open again, so the 30-pixel cut is
    // never applied twice.
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}
