#pragma once
// Typing any character into a widget. QTest::keyClicks sends Latin-1 only, so a character such
// as U+2028 would arrive as nothing: such a character goes as the text of a key press of its
// own, as an input method delivers it.

#include <QString>
#include <QTest>

inline void typeCharacters(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() < 0x100) {
            QTest::keyClicks(widget, text.mid(i, 1));
            continue;
        }
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        i += length - 1;
    }
}
