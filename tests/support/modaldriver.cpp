/*
 * A 20 ms timer polls the application's active modal widget and hands each modal it has not yet
 * handled to the next handler in a first-in, first-out queue. A dynamic property on the widget
 * marks it as handled, so a box still open on later ticks is not answered twice. The answering
 * actions are invoked queued, so they run from the modal's own event loop after poll() returns.
 * waitUntilDone() spins the event loop until the queue drains, which keeps the timer firing
 * meanwhile.
 */
#include "modaldriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// Set to true on a modal widget once a handler has taken it, so later polls skip that widget.
const char* HandledProperty = "modalDriverHandled";

// The message box's text and informative text as "text|informative".
QString describeMessageBox(QMessageBox* box)
{
    return box->text() + u'|' + box->informativeText();
}

} // namespace

ModalDriver::ModalDriver()
{
    // A modal that opens waits up to about one interval before its handler runs.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::then(Handler handler) { m_handlers.push_back(std::move(handler)); }

void ModalDriver::thenPress(const QString& buttonText, QStringList* buttonTexts)
{
    then([buttonText, buttonTexts](QWidget* widget) {
        // A widget that is not a message box is closed instead, so the test does not hang, and
        // this handler is still used up.
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box) {
            widget->close();
            return;
        }
        // The default button unless a button's text matches; if several buttons share that text,
        // the last one found wins.
        QAbstractButton* chosen = box->defaultButton();
        const auto buttons = box->buttons();
        for (QAbstractButton* button : buttons) {
            if (buttonTexts)
                *buttonTexts << button->text();
            if (!buttonText.isEmpty() && button->text() == buttonText)
                chosen = button;
        }
        // With no default and no match, the first button is pressed.
        if (!chosen && !buttons.isEmpty())
            chosen = buttons.constFirst();
        // Queued so the click runs from the box's event loop after the handler returns, rather
        // than inside the timer slot.
        QMetaObject::invokeMethod(chosen, &QAbstractButton::click, Qt::QueuedConnection);
    });
}

void ModalDriver::thenChooseFile(const QString& path)
{
    then([path](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        // selectFile() is ignored once the name field has focus; type into it instead.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
    });
}

void ModalDriver::thenCancel()
{
    then([](QWidget* widget) {
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        else
            widget->close();
    });
}

bool ModalDriver::waitUntilDone(int timeoutMs)
{
    // The wait processes events, so the timer keeps polling; the result is false if handlers are
    // still queued after timeoutMs.
    return QTest::qWaitFor([this] { return m_handlers.empty(); }, timeoutMs);
}

void ModalDriver::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A hidden modal is left unmarked, so it is tried again on a later tick once it is visible.
    if (!modal || modal->property(HandledProperty).toBool() || !modal->isVisible())
        return;
    // With no handler queued, the widget stays unmarked, so a handler queued later can still take
    // it.
    if (m_handlers.empty())
        return;
    // The widget is marked before its handler runs, so a nested modal the handler opens is a new,
    // unmarked widget for the next handler.
    modal->setProperty(HandledProperty, true);
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        m_seen << describeMessageBox(box);
    // The handler is removed before it is called, so allHandled() is already true while the last
    // handler runs.
    Handler handler = std::move(m_handlers.front());
    m_handlers.pop_front();
    handler(modal);
}
