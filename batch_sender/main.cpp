/*
 * Prepares the program profile, creates the application, opens the main window and runs its event
 * loop.
 */
#include "mainwindow.h"
#include "quindle.h"

int main(int argc, char** argv) {
    prepareQuindle();
    Quindle app(argc, argv);
    wMain::instance();
    return app.exec();
}
