#pragma once
#include <QWidget>

// The About window: one at a time, reached through instance().
class wAbout : public QWidget {
    Q_OBJECT
public:
    // The open About window, or a new one (which shows itself) when none is open.
    static wAbout* instance();

private:
    wAbout();
};
