// The functions a shared library exports (nm -D --defined-only, text symbols), for the
// checks that a library shows its C interface and nothing else.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Each exported function's symbol name; empty when nm cannot be run.
inline std::vector<std::string> exportedFunctions(const std::string& library) {
    std::string command = "nm -D --defined-only " + library;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::string> names;
    if (!pipe)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string s(line);
        size_t at = s.find(" T ");
        if (at == std::string::npos)
            continue;
        std::string name = s.substr(at + 3);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.push_back(name);
    }
    return names;
}

}  // namespace testsupport
