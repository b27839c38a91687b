#pragma once
#include <QMainWindow>

// The Settings window: edits the sender signature, the relay folder and the update-at-start
// choice. Each opening is a new window, which shows itself and goes away when closed.
class wGeneralSettings : public QMainWindow {
    Q_OBJECT
public:
    wGeneralSettings();
};
