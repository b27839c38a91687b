#include "framework/controls.h"

#include "framework/text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace framework {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int charsAdded) { enforceLimit(position, charsAdded); });
}

void TextArea::setLimitText(int limit)
{
    m_limit = limit;
    enforceLimit(0, document()->characterCount());
}

void TextArea::enforceLimit(int position, int charsAdded)
{
    if (m_limit <= 0 || m_enforcing || charsAdded <= 0)
        return;
    const QString text = toPlainText();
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
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_enforcing = false;
}

} // namespace framework
