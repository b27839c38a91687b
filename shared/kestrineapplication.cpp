/*
 * Takes its name and version from the program profile and program info, and creates the menu bar
 * during construction.
 */
#include "kestrineapplication.h"

#include "codebasestd.h"
#include "menubar1.h"
#include "programinfo.h"
#include "programprofile.h"

KestrineApplication::KestrineApplication(int& argc, char** argv)
    : framework::Application(argc, argv)
{
    setApplicationName(programProfile().programName);
    setApplicationVersion(mProgramInfo::pProgramVersion);
    // Builds the one menu bar before any window exists.
    MenuBar1::instance();
}

bool KestrineApplication::Event_UnhandledException(const std::exception&)
{
    mCodebaseStd::DisplayUnhandledExceptionMessage();
    return true;
}
