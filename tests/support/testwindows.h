#pragma once
// The top-level windows of a type, and bringing a window to the front.

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>
#include <QWindow>

enum class Visibility { Any, VisibleOnly };

// The top-level windows of type Window, in the order QApplication lists them.
template <typename Window> QList<Window*> topLevelWindows(Visibility visibility = Visibility::Any) {
    QList<Window*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget))
            if (visibility == Visibility::Any || window->isVisible())
                windows << window;
    return windows;
}

// Brings a shown window to the front and waits until it is the active window.
inline bool activate(QWidget* window) {
    window->activateWindow();
    window->raise();
    return QTest::qWaitForWindowActive(window);
}

// As a user who types as soon as a window opens: true once window is the active window and
// still is a moment later (nothing of the program takes the keyboard from it), with the ASCII
// text then typed as keys into the focused window, aimed at no widget.
inline bool typedAtOnceInto(QWidget* window, const char* text) {
    if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
        return false;
    QTest::qWait(200);
    QWindow* focused = QGuiApplication::focusWindow();
    if (QApplication::activeWindow() != window || !focused)
        return false;
    for (const char* c = text; *c; ++c)
        QTest::keyClick(focused, *c);
    return true;
}
