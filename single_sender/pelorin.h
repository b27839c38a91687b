#pragma once
#include "kestrineapplication.h"
#include "programprofile.h"

// Pelorin's application class.
class Pelorin : public KestrineApplication {
    Q_OBJECT
public:
    using KestrineApplication::KestrineApplication;
};

// What makes the shared code Pelorin's.
ProgramProfile pelorinProfile();
