// Helpers of the book tests: the services a command runs with over real sessions to simulated
// devices, with scripted answers and recorded pauses.
#pragma once

#include "FakeServices.h"
#include "core/session/BookServices.h"
#include "core/session/SessionRunner.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <functional>
#include <string>
#include <vector>

namespace bookstest {

using namespace simbooks;

// Records the pauses; a test may act at each one (for example change a device's faults
// between two runs).
class HookSleeper : public orvane::Sleeper {
public:
    void sleepSeconds(unsigned seconds) override {
        m_log.push(seconds);
        if (onPause)
            onPause(seconds);
    }
    std::vector<unsigned> requests() const { return m_log.all(); }
    std::function<void(unsigned)> onPause;

private:
    orvane::fakes::RecordLog<unsigned> m_log;
};

// The indexes 0 to n - 1: every row of a list selected.
inline std::vector<size_t> all(size_t n) {
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

struct Seams {
    orvane::fakes::ScriptedPrompter prompter;
    HookSleeper sleeper;
    orvane::SessionServices session;
    orvane::BookServices books;

    Seams() {
        session.prompter = &prompter;
        session.sleeper = &sleeper;
        session.connectTimeoutMs = 2000;
        session.transferTimeoutMs = 10000;
        session.checkDevice = [](const std::string&) { return 0; };
        books = orvane::BookServicesOver(session);
    }
};

}  // namespace bookstest
