/*
 * Starts Pelorin: the profile is set before the application object is built, then the main window
 * opens and the event loop runs.
 */
#include "mainwindow.h"
#include "pelorin.h"

int main(int argc, char** argv)
{
    setProgramProfile(pelorinProfile());
    Pelorin app(argc, argv);
    wMain::instance();
    return app.exec();
}
