#include "kestrineapplication.h"

#include "codebasestd.h"
#include "menubar1.h"
#include "programprofile.h"

KestrineApplication::KestrineApplication(int& argc, char** argv)
    : framework::Application(argc, argv)
{
    setApplicationName(programProfile().programName);
    setApplicationVersion(QStringLiteral("2.0.0"));
    MenuBar1::instance();
}

bool KestrineApplication::Event_UnhandledException(const std::exception&)
{
    mCodebaseStd::DisplayUnhandledExceptionMessage();
    return true;
}
