#pragma once
#include "kestrineapplication.h"
#include "programprofile.h"

// Quindle's application class.
class Quindle : public KestrineApplication {
    Q_OBJECT
public:
    using KestrineApplication::KestrineApplication;
};

// What makes the shared code Quindle's.
ProgramProfile quindleProfile();

// What must happen before the application object exists: the profile, then the file types.
void prepareQuindle();
