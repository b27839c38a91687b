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
