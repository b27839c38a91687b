#pragma once
// The process's resident memory, as every benchmark reports it (Linux /proc/self/status).

#include <fstream>
#include <string>

namespace bench {

// A "Vm...:" field of the status file, in KiB; -1 when it is missing.
inline long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// Peak resident set size (since the start or the last resetPeakRss()), in KiB.
inline long peakRssKiB() {
    return statusKiB("VmHWM");
}
inline long currentRssKiB() {
    return statusKiB("VmRSS");
}

} // namespace bench
