#include "framework/controls.h"

#include "framework/text.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace framework {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] { m_stepAdded = true; });
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int charsAdded) { contentsChanged(position, charsAdded); });
}

void TextArea::setLimitText(int limit)
{
    m_limit = limit;
    enforceLimit(0, document()->characterCount());
}

namespace {

// The raw text of the document keeps U+00A0 and U+2028 and separates blocks, the lines of the
// area, with U+2029; the rest of the program knows a line break as "\n".
QString withLineBreaks(QString raw) {
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

} // namespace

// Not toPlainText(), which turns U+00A0 into a blank and U+2028 into a line break.
QString TextArea::Text() const {
    return withLineBreaks(document()->toRawText());
}

QMimeData* TextArea::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    data->setText(withLineBreaks(textCursor().selectedText()));
    return data;
}

void TextArea::setWholeText(const QString& text) {
    m_enforcing = true;
    setPlainText(text);
    m_enforcing = false;
}

void TextArea::keyPressEvent(QKeyEvent* event) {
    // Qt types U+2028 for Shift+Enter, where the user sees the line break that Enter makes.
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        keyPressAs(event, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        return;
    }
    // Typed text is no edit block that the cut in enforceLimit could join: an Undo would take
    // back only the cut and leave the text past the limit. So what does not fit is never
    // typed; the key still does what its code and modifiers make it do.
    const QString text = event->text();
    if (m_limit > 0 && !text.isEmpty()) {
        const qsizetype room = m_limit - Len(Text()) + Len(textCursor().selectedText());
        if (Len(text) > room) {
            keyPressAs(event, event->key(), event->modifiers(), Mid(text, 1, room));
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextArea::keyPressAs(QKeyEvent* event, int key, Qt::KeyboardModifiers modifiers,
                          const QString& text) {
    QKeyEvent changed(event->type(), key, modifiers, event->nativeScanCode(),
                      event->nativeVirtualKey(), event->nativeModifiers(), text,
                      event->isAutoRepeat(), event->count(), event->device());
    QPlainTextEdit::keyPressEvent(&changed);
    event->setAccepted(changed.isAccepted());
}

// An undo or a redo gives back a text this area already took, and must not be cut again, even
// when the program set it past the limit. Qt does not say that a change is one; but an edit
// always either adds a step to the undo stack or grows the last one, while an undo or a redo
// moves along the stack and adds nothing. Text set by code comes with undo turned off.
void TextArea::contentsChanged(int position, int charsAdded) {
    const bool undoOrRedo = document()->isUndoRedoEnabled() && !m_stepAdded &&
                            document()->availableUndoSteps() != m_undoSteps;
    if (!undoOrRedo)
        enforceLimit(position, charsAdded);
    m_stepAdded = false;
    m_undoSteps = document()->availableUndoSteps();
}

void TextArea::enforceLimit(int position, int charsAdded)
{
    if (m_limit <= 0 || m_enforcing || charsAdded <= 0)
        return;
    const QString text = Text();
    qsizetype excess = Len(text) - m_limit;
    if (excess <= 0)
        return;
    // Cut the newest characters: the end of what was just inserted.
    int end = std::min<int>(position + charsAdded, int(text.size()));
    int start = end;
    while (excess > 0 && start > position) {
        --start;
        if (start > position && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate())
            --start;
        --excess;
    }
    m_enforcing = true;
    QTextCursor cursor(document());
    // The cut belongs to the edit that went past the limit (a paste, a drop, Enter: each one
    // edit block), so one Undo takes back both and gives back the text before it.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    m_enforcing = false;
}

} // namespace framework
