#pragma once
// Small control classes where Qt's own differ from what the windows need.

#include <QPlainTextEdit>

namespace framework {

// A plain multi-line text area whose LimitText counts characters (code points) and holds for
// typing, pasting and text set by code alike; 0 means no limit.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);
    void setLimitText(int limit);
    int limitText() const { return m_limit; }
    QString Text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }

private:
    void enforceLimit(int position, int charsAdded);
    int m_limit = 0;
    bool m_enforcing = false;
};

} // namespace framework
