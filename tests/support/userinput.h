#pragma once
// What a user can give that tests find awkward to produce: any character typed, every key that
// breaks a line, and a folder whose path is very long, chosen in the Settings window.

#include "modaldriver.h"
#include "settingswindow.h"
#include "testwindows.h"

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTest>

// QTest::keyClicks sends Latin-1 only, so a character such as U+2028 would arrive as nothing:
// such a character goes as the text of a key press of its own, as an input method delivers it.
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

// Every key that breaks a line in a text area, as rows of a table of cases: Return and Enter,
// on the keypad too, and with Shift, where Qt's own text areas type U+2028 instead.
inline void lineBreakKeyRows() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const Qt::KeyboardModifiers none;
    QTest::newRow("Return") << int(Qt::Key_Return) << none;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << (none | Qt::KeypadModifier);
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << (none | Qt::ShiftModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Enter) << (none | Qt::ShiftModifier);
    QTest::newRow("Shift+keypad Enter")
        << int(Qt::Key_Enter) << (Qt::ShiftModifier | Qt::KeypadModifier);
}

// Types "ab", the row's key, "cd", Return, "ef": three lines, "ab\ncd\nef" as the area gives
// them back.
inline void typeThreeLines(QWidget* widget) {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QTest::keyClicks(widget, QStringLiteral("ab"));
    QTest::keyClick(widget, Qt::Key(key), modifiers);
    QTest::keyClicks(widget, QStringLiteral("cd"));
    QTest::keyClick(widget, Qt::Key_Return);
    QTest::keyClicks(widget, QStringLiteral("ef"));
}

// Nested folders under base whose file URL path is well over 1000 characters (the relay
// field's limit): each CJK character takes nine characters percent-encoded, each Cyrillic one
// six, and each name stays within 255 bytes. Empty when they cannot be made.
inline QString makeLongNamedFolder(const QString& base) {
    const auto repeated = [](const QString& pattern, int times) {
        QString text;
        for (int i = 0; i < times; ++i)
            text += pattern;
        return text;
    };
    const QString cjk = repeated(QStringLiteral("\u4E2D\u7EE7\u6587\u4EF6\u5939"), 16);
    const QString cyrillic = repeated(QStringLiteral("\u0440\u0435\u043B\u0435"), 30);
    const QString folder = base + u'/' + cjk + u'/' + cyrillic + QStringLiteral(" relay");
    return QDir().mkpath(folder) ? folder : QString();
}

// In an open Settings window: Select, the real folder dialog answered with folder, then Save.
// True once the window has closed.
inline bool selectFolderAndSave(wGeneralSettings* window, const QString& folder) {
    QPointer<wGeneralSettings> open = window;
    if (!activate(window))
        return false;
    ModalDriver driver;
    driver.thenChooseFile(folder);
    QTest::mouseClick(window->pbSelect(), Qt::LeftButton);
    if (!driver.allHandled())
        return false;
    QTest::mouseClick(window->btnSave(), Qt::LeftButton);
    return QTest::qWaitFor([&open] { return open.isNull(); });
}
