#include "mainwindowaccess.h"

namespace {
// Null until setCurrentMainWindow registers a window.
MainWindowAccess* openMainWindow = nullptr;
}

MainWindowAccess* currentMainWindow() { return openMainWindow; }
void setCurrentMainWindow(MainWindowAccess* window) { openMainWindow = window; }
