#pragma once
// Small control classes where Qt's own differ from what the windows need.

#include <QPlainTextEdit>

namespace framework {

// A plain multi-line text area whose LimitText counts characters (code points) and holds for
// typing and pasting; 0 means no limit. Text set by code is cut to the limit too, unless it is
// set whole. Undo and Redo give back exactly the text before and after an edit.
class TextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextArea(QWidget* parent = nullptr);
    void setLimitText(int limit);
    int limitText() const { return m_limit; }
    // Every character as given, no-break spaces and U+2028 included; a line break is "\n".
    QString Text() const;
    void setText(const QString& text) { setPlainText(text); }
    // For a text the program must keep whole, such as a chosen folder's path: it may be longer
    // than the limit, which then holds only for what is typed or pasted into it.
    void setWholeText(const QString& text);

protected:
    // Copy, Cut and dragging put the selection on the clipboard as Text() reads it; Qt's own
    // would turn U+00A0 into a blank and U+2028 into a line break there too.
    QMimeData* createMimeDataFromSelection() const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void keyPressAs(QKeyEvent* event, int key, Qt::KeyboardModifiers modifiers,
                    const QString& text);
    void contentsChanged(int position, int charsAdded);
    void enforceLimit(int position, int charsAdded);
    int m_limit = 0;
    bool m_enforcing = false;
    // What tells an undo or redo from an edit: see contentsChanged.
    bool m_stepAdded = false;
    int m_undoSteps = 0;
};

} // namespace framework
