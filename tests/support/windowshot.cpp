#include "windowshot.h"

#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

QString windowShotFolder() {
    return qEnvironmentVariable("KESTRINE_SHOTS_DIR");
}

bool saveWindowShot(QWidget* window, const QString& name) {
    const QString folder = windowShotFolder();
    if (folder.isEmpty() || !QTest::qWaitForWindowExposed(window))
        return false;
    // Let the first paints and any fade-in finish before the picture is taken.
    QTest::qWait(200);
    return QDir().mkpath(folder) && window->grab().save(folder + u'/' + name);
}
