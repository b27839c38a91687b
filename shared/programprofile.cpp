#include "programprofile.h"

#include "programinfo.h"

namespace {
ProgramProfile& storedProfile()
{
    static ProgramProfile profile;
    return profile;
}
} // namespace

void setProgramProfile(const ProgramProfile& profile)
{
    storedProfile() = profile;
    // The program constants take their values before anything else runs.
    mProgramInfo::pProgramName = profile.programName;
    mProgramInfo::pProgramBuild = profile.programBuild;
}

const ProgramProfile& programProfile() { return storedProfile(); }
