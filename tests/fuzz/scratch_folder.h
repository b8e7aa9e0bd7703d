// A scratch folder for fuzz targets that must hand the library a file, and the writing of
// each input into it.
#pragma once

#include "ScratchDir.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzscratch {

// One folder per run, removed at exit.
inline const std::string& folder() {
    static const testsupport::ScratchDir scratch("fuzz-devxfer");
    static const std::string path = scratch.str();
    return path;
}

inline void writeInput(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size))
        std::abort();
    std::fclose(f);
}

}  // namespace fuzzscratch
