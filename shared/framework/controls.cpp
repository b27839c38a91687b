#include "framework/controls.h"

#include "framework/text.h"

#include <QMimeData>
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
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_enforcing = false;
}

} // namespace framework
