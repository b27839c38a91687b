#pragma once
// The program whose application object and profile a window test runs with. Each window test
// is built once per program (KESTRINE_TEST_QUINDLE set for Quindle's build), so both programs'
// real profiles are tested.

#include <QRect>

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
