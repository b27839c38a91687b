#include "autoupdatewindow.h"

#include "autoupdate.h"
#include "codebasestd.h"
#include "framework/errors.h"
#include "windowdesign.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Cleared as soon as the window closes, so the accessor never hands out a closing window.
QPointer<wAutoUpdate> openWindow;

QFont systemFont(bool bold, int pointSize = 0) {
    QFont font = windowdesign::systemFont();
    font.setBold(bold);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    return font;
}

} // namespace

wAutoUpdate* wAutoUpdate::instance() {
    if (!openWindow) {
        openWindow = new wAutoUpdate;
        openWindow->show();
    }
    return openWindow;
}

wAutoUpdate* wAutoUpdate::existing() {
    return openWindow;
}

wAutoUpdate::wAutoUpdate()
    : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("wAutoUpdate"));
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
}

// The checker goes with the window; its transfer was ended when the window closed.
wAutoUpdate::~wAutoUpdate() = default;

void wAutoUpdate::Layout() {
    setWindowTitle(QStringLiteral("Downloading ..."));
    // Title bar with close and minimise buttons, no maximise; a fixed 400 x 160.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(400, 160);
}

void wAutoUpdate::CreateControls() {
    CreateControls0();
}

void wAutoUpdate::CreateControls0() {
    auto* progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("pbDownload"));
    progress->setGeometry(20, 70, 360, 20);
    progress->setRange(0, 100);
    progress->setValue(0);
    progress->setTextVisible(false);

    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("stTitle"));
    title->setGeometry(20, 38, 360, 20);
    // The title is the update page's name: plain text, never markup.
    windowdesign::applyLabelLook(title);
    title->setFont(systemFont(true));

    auto* line = new QLabel(this);
    line->setObjectName(QStringLiteral("stProgress"));
    line->setFont(systemFont(false, 10));
    line->setGeometry(20, 92, 360, 20);
    windowdesign::applyLabelLook(line);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(300, 124, 80, 20);
    cancel->setDefault(false);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &wAutoUpdate::btnCancel_Action);

    // Tab order 0..3 as created; only the button takes the focus.
    setTabOrder(progress, cancel);
}

QProgressBar* wAutoUpdate::pbDownload() const {
    return findChild<QProgressBar*>(QStringLiteral("pbDownload"), Qt::FindDirectChildrenOnly);
}

QLabel* wAutoUpdate::stTitle() const {
    return findChild<QLabel*>(QStringLiteral("stTitle"), Qt::FindDirectChildrenOnly);
}

QLabel* wAutoUpdate::stProgress() const {
    return findChild<QLabel*>(QStringLiteral("stProgress"), Qt::FindDirectChildrenOnly);
}

QPushButton* wAutoUpdate::btnCancel() const {
    return findChild<QPushButton*>(QStringLiteral("btnCancel"), Qt::FindDirectChildrenOnly);
}

void wAutoUpdate::Associate(std::shared_ptr<cAutoUpdate> updater) {
    // A later download takes the window over: the earlier one ends, its partial file stays.
    if (Updater && Updater != updater)
        Updater->Close();
    Updater = std::move(updater);
}

void wAutoUpdate::btnCancel_Action() {
    if (!Updater)
        framework::throwNilObject("wAutoUpdate.Updater");
    Updater->Close();
    close();
}

void wAutoUpdate::Event_Open() {
    if (mCodebaseStd::proPlatform == u"L") {
        QPushButton* cancel = btnCancel();
        cancel->setGeometry(cancel->x(), cancel->y(), cancel->width(), 30);
    }
}

void wAutoUpdate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        Event_Open();
    }
}

void wAutoUpdate::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (openWindow == this)
        openWindow = nullptr;
    // Closed by whatever means, the download ends: no late event reopens the window.
    if (Updater)
        Updater->Close();
}
