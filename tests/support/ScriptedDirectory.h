// A scripted directory module for the core's directory steps: what it was called with, and
// what it answers (codes for Init and Query, the records GetData hands out, the code after
// the last). One script per test process, as the modules keep one session per process.
#pragma once

#include "core/ldap/Directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct DirectoryScript {
    std::vector<std::string> calls;
    std::vector<std::string> initArgs, queryAttributes;  // a null text is recorded as "(null)"
    std::string filter, baseDn;
    unsigned securityFlags = ~0u;  // as setSecurity was last given them (~0: never called)
    std::string caFile;
    int initAuth = -1, queryAuth = -1, queryCount = -1;
    unsigned initError = 0, queryError = 0, finalCode = orvane::DIRECTORY_ERROR_NO_DATA;
    std::vector<std::vector<std::string>> records;
    size_t next = 0;
    unsigned lastError = 0;
    // Runs inside Init (before its answer), as a picker runs inside Query.
    std::function<void()> duringInit, duringQuery;
};

inline DirectoryScript& directoryScript() {
    static DirectoryScript script;
    return script;
}

namespace scripted {

inline std::string text(const char* s) { return s ? s : "(null)"; }

inline int init(const char* server, const char* account, const char* password, uintptr_t window, int auth) {
    DirectoryScript& g = directoryScript();
    g.calls.push_back("init");
    g.initArgs = {text(server), text(account), text(password), std::to_string(window)};
    g.initAuth = auth;
    if (g.duringInit)
        g.duringInit();
    g.lastError = g.initError;
    return g.initError == 0;
}
inline int query(const char* filter, const char* const* attributes, int count, const char* base, int auth) {
    DirectoryScript& g = directoryScript();
    g.calls.push_back("query");
    g.filter = text(filter);
    g.queryCount = count;
    for (int i = 0; i < count; ++i)
        g.queryAttributes.push_back(text(attributes[i]));
    g.baseDn = text(base);
    g.queryAuth = auth;
    if (g.duringQuery)
        g.duringQuery();
    g.lastError = g.queryError;
    return g.queryError == 0;
}
inline int getData(void* buffer, int size) {
    DirectoryScript& g = directoryScript();
    g.calls.push_back("getdata");
    if (g.next >= g.records.size()) {
        g.lastError = g.finalCode;
        return 0;
    }
    const auto& r = g.records[g.next++];
    char* base = static_cast<char*>(buffer);
    size_t at = sizeof(char*) * r.size();
    for (size_t i = 0; i < r.size(); ++i) {
        char* p = base + at;
        std::memcpy(p, r[i].c_str(), r[i].size() + 1);
        std::memcpy(base + i * sizeof(char*), &p, sizeof p);
        at += r[i].size() + 1;
    }
    EXPECT_LE(at, static_cast<size_t>(size));
    return 1;
}
inline int release() {
    directoryScript().calls.push_back("release");
    return 1;
}
inline int uninit() {
    directoryScript().calls.push_back("uninit");
    return 1;
}
inline unsigned lastError() { return directoryScript().lastError; }
inline int setSecurity(unsigned flags, const char* caFile) {
    DirectoryScript& g = directoryScript();
    g.securityFlags = flags;
    g.caFile = text(caFile);
    return 1;
}

}  // namespace scripted

inline const orvane::DirectoryCalls& ScriptedDirectory() {
    static const orvane::DirectoryCalls calls{scripted::init,    scripted::query,  scripted::getData,
                                              scripted::release, scripted::uninit, scripted::lastError,
                                              nullptr,           nullptr,          scripted::setSecurity};
    return calls;
}

}  // namespace testsupport
