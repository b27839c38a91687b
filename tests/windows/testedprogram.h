#pragma once
// The program whose application object and profile a window test runs with. Each window test
// is built once per program (KESTRINE_TEST_QUINDLE set for Quindle's build), so both programs'
// real profiles are tested.

#include <QRect>
#include <QString>

#if defined(KESTRINE_TEST_QUINDLE)
#include "quindle.h"
using TestedApplication = Quindle;
inline ProgramProfile testedProfile() { return quindleProfile(); }
inline constexpr bool TestingQuindle = true;
#else
#include "pelorin.h"
using TestedApplication = Pelorin;
inline ProgramProfile testedProfile() { return pelorinProfile(); }
inline constexpr bool TestingQuindle = false;
#endif

// The file name of a window's picture for the program under test, e.g. "about_pelorin.png".
inline QString shotName(const char* window) {
    return QString::fromLatin1(window) +
           (TestingQuindle ? QStringLiteral("_quindle.png") : QStringLiteral("_pelorin.png"));
}
