#pragma once
// Pictures of windows to look at by eye, saved only when KESTRINE_SHOTS_DIR names a folder.

#include <QString>

class QWidget;

// The folder the pictures go to; empty when none was asked for.
QString windowShotFolder();

// Waits until the window is on screen and has settled, then saves its picture under this name
// in the folder. False when the window never showed or the picture could not be saved.
bool saveWindowShot(QWidget* window, const QString& name);

// Skips the calling test unless pictures were asked for.
#define KESTRINE_SKIP_UNLESS_SHOTS_WANTED()                                                        \
    do {                                                                                           \
        if (windowShotFolder().isEmpty())                                                          \
            QSKIP("set KESTRINE_SHOTS_DIR to save a picture of the window");                       \
    } while (false)
