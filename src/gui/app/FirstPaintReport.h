// The line --report-first-paint prints at the first paint of the main window (the start-up
// benchmark reads it, from this program and from the bare Qt window it compares with).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace orvane::gui {

// The process's resident memory in KiB, -1 when it cannot be read.
inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

inline void PrintFirstPaint(long long elapsedMs) {
    std::printf("first-paint-ms %lld rss-kib %ld\n", elapsedMs, ResidentKiB());
    std::fflush(stdout);
}

}  // namespace orvane::gui
