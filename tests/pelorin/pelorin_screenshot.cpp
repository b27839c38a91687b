// Shows Pelorin's main window with a sample message and saves a picture of it:
//   pelorin_screenshot OUT.png [window|screen|cube|flip]
// "cube" and "flip" save a frame from the middle of that window transition.
// Run under a real display (xvfb-run) to check the window against its design.
#include "framework/controls.h"
#include "framework/transition.h"
#include "mainwindow.h"
#include "pelorin.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testwindows.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    setProgramProfile(pelorinProfile());
    Pelorin app(argc, argv);
    TestEnvironment environment;
    QTemporaryDir relay;
    environment.writeGeneralSettings(QStringLiteral("Pelorin_Preferences.r10"),
                                     QStringLiteral("Kestrine Sales Desk"),
                                     folderUrl(relay.path()), QStringLiteral("FALSE"));
    wMain* window = wMain::instance();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    if (!activate(window))
        return 1;
    QTest::keyClicks(window->edtNumber(), QStringLiteral("447700900123"));
    window->edtMessage()->setText(
        QStringLiteral("The delivery is at the loading bay. Please sign at the gate."));
    QTest::qWait(200);
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray("window");
    if (mode == "cube" || mode == "flip") {
        framework::TransitionConnection::setTimeScaleForTests(1.0);
        QPixmap frame;
        QTimer::singleShot(450, window, [&] { frame = window->grab(); });
        if (mode == "cube")
            window->fxWindowTransition(QStringLiteral("Cube"), QStringLiteral("Up"), 1, 0);
        else
            window->fxWindowTransition(QStringLiteral("Flip"), QStringLiteral("Left"), 1, 0);
        return frame.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
    }
    const bool wholeScreen = argc > 2 && QByteArray(argv[2]) == "screen";
    const QPixmap picture = wholeScreen ? window->screen()->grabWindow(0) : window->grab();
    return picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
