#pragma once
// The top-level windows of a type, and bringing a window to the front.

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>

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
