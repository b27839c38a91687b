#pragma once
#include "framework/application.h"

// The application object of both programs: it carries the one menu bar and shows the
// last-resort message for an error that no code of the program handled.
class KestrineApplication : public framework::Application {
    Q_OBJECT
public:
    // The program profile must be set before the application object is created.
    KestrineApplication(int& argc, char** argv);

protected:
    bool Event_UnhandledException(const std::exception& error) override;
};
