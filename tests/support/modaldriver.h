#pragma once
// Answers real modal boxes and dialogs: each handler takes the next modal widget that appears.
// A timer polls the active modal widget; each widget is handled once, so nested boxes are each
// answered by their own handler, in the order they appear.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QWidget;

class ModalDriver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget*)>;
    ModalDriver();
    ~ModalDriver() override;

    // Handles the next modal widget.
    void then(Handler handler);
    // Presses the message box button with this text (or the default button when empty), and
    // notes the texts of all its buttons in buttonTexts when given.
    void thenPress(const QString& buttonText = {}, QStringList* buttonTexts = nullptr);
    // Accepts a file dialog with this path typed into its name field.
    void thenChooseFile(const QString& path);
    void thenCancel();

    // Text and informative text of every message box handled so far, "text|informative".
    const QStringList& seen() const { return m_seen; }
    bool allHandled() const { return m_handlers.empty(); }
    // Waits until every queued handler has run; false on time-out.
    bool waitUntilDone(int timeoutMs = 10000);

private:
    void poll();
    QTimer m_timer;
    std::deque<Handler> m_handlers;
    QStringList m_seen;
};
