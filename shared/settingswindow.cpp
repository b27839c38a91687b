#include "settingswindow.h"

#include "codebasestd.h"
#include "framework/controls.h"
#include "framework/dialogs.h"
#include "framework/text.h"
#include "menubar1.h"
#include "programprofile.h"
#include "settingsfiles.h"
#include "windowdesign.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

using namespace windowdesign;

namespace {

// A signature or relay folder field: plain multi-line text with a vertical scroll bar only,
// black on white; Tab moves the focus on, and the selection shows only while it has the focus.
framework::TextArea* makeTextArea(QWidget* parent, int limit, bool readOnly)
{
    auto* area = new framework::TextArea(parent);
    area->setLimitText(limit);
    area->setReadOnly(readOnly);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setTabChangesFocus(true);
    QPalette palette = area->palette();
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor black(0x00, 0x00, 0x00);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, white);
        palette.setColor(group, QPalette::Text, black);
    }
    palette.setColor(QPalette::Inactive, QPalette::Highlight, white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, black);
    area->setPalette(palette);
    return area;
}

QPushButton* makeButton(QWidget* parent, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    applyPushButtonLook(button);
    return button;
}

} // namespace

wGeneralSettings::wGeneralSettings()
{
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    show();
}

void wGeneralSettings::Layout()
{
    MenuBar1::instance().installOn(this);
    setObjectName(QStringLiteral("wGeneralSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    // A title bar with a close button only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setFixedSize(DesignSize);
    setCentralWidget(m_content);
    // Not resizable: the window keeps the menu bar plus the designed content area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void wGeneralSettings::CreateControls() { CreateControls0(); }

void wGeneralSettings::CreateControls0()
{
    const ProgramProfile& profile = programProfile();
    QWidget* parent = m_content;

    m_stt1 = new QLabel(QStringLiteral("SMS Signature"), parent);
    place(m_stt1, "stt1", {20, 27, 100, 20});
    applyLabelLook(m_stt1);

    m_edtSignature = makeTextArea(parent, 100, false);
    place(m_edtSignature, "edtSignature", {132, 26, 370, 49});

    m_edtPath = makeTextArea(parent, 1000, profile.settingsPathReadOnly);
    place(m_edtPath, "edtPath", {132, 86, 370, 49});

    m_btnSave = makeButton(parent, QStringLiteral("Save"));
    place(m_btnSave, "btnSave", {422, 147, 80, 20});
    connect(m_btnSave, &QPushButton::clicked, this, &wGeneralSettings::btnSave_Action);

    m_btnCancel = makeButton(parent, QStringLiteral("Cancel"));
    place(m_btnCancel, "btnCancel", {330, 147, 80, 20});
    connect(m_btnCancel, &QPushButton::clicked, this, &wGeneralSettings::btnCancel_Action);

    m_chkUpdateStartup = new QCheckBox(QStringLiteral("Check for Updates at Startup"), parent);
    place(m_chkUpdateStartup, "chkUpdateStartup", {18, 147, 211, 20});
    m_chkUpdateStartup->setChecked(false);

    m_pbSelect = makeButton(parent, QStringLiteral("Select"));
    place(m_pbSelect, "pbSelect", {20, profile.settingsSelectTop, 80, 20});
    connect(m_pbSelect, &QPushButton::clicked, this, &wGeneralSettings::pbSelect_Action);

    applyTabOrder({{0, m_stt1},
                   {2, m_edtSignature},
                   {3, m_edtPath},
                   {4, m_btnSave},
                   {5, m_btnCancel},
                   {6, m_chkUpdateStartup},
                   {7, m_pbSelect}});
}

void wGeneralSettings::Event_Open()
{
    if (mCodebaseStd::proPlatform == u"L") {
        m_btnCancel->resize(m_btnCancel->width(), 30);
        m_btnSave->resize(m_btnSave->width(), 30);
    }
    m_edtSignature->setText(mGeneralSettings::pFrom);
    // A folder chosen with Select may be longer than the field's limit; it is kept whole, or a
    // later Save would store a path that names no folder.
    m_edtPath->setWholeText(mGeneralSettings::pRelayPath);
    m_chkUpdateStartup->setChecked(mGeneralSettings::pUpdateAtStartup == u"TRUE");
}

void wGeneralSettings::pbSelect_Action()
{
    if (const auto folder = framework::SelectFolder(this))
        m_edtPath->setWholeText(folder->URLPath());
}

void wGeneralSettings::btnSave_Action()
{
    if (framework::Len(m_edtPath->Text()) >= 1) {
        const QString updateAtStartup =
            m_chkUpdateStartup->isChecked() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        // A failed save ends this handler here, so the window stays open.
        mGeneralSettings::SavePrefs(m_edtSignature->Text(), m_edtPath->Text(), updateAtStartup);
    }
    close();
}

void wGeneralSettings::btnCancel_Action() { close(); }

void wGeneralSettings::Event_Close() {}

void wGeneralSettings::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        Event_Open();
        // The window opened is where the user types next. Asked once the event that opened it
        // is over: at a first start that is the main window's own show, which maps the main
        // window after this one, and a window manager gives each window it maps the keyboard.
        QMetaObject::invokeMethod(
            this,
            [this] {
                raise();
                activateWindow();
            },
            Qt::QueuedConnection);
    }
}

void wGeneralSettings::closeEvent(QCloseEvent* event)
{
    Event_Close();
    QMainWindow::closeEvent(event);
}
