// Helpers of the book tests: the services a command runs with over real sessions to simulated
// devices, with scripted answers and recorded pauses.
#pragma once

#include "FakeServices.h"
#include "core/BookServices.h"
#include "core/session/SessionRunner.h"
#include "mfpsim/Fleet.h"

#include <functional>
#include <string>
#include <vector>

namespace bookstest {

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

inline mfpsim::SimAddressEntry simEntry(uint16_t id, const std::string& name, const std::string& address,
                                        char kind = 'e', const std::string& password = "") {
    mfpsim::SimAddressEntry e;
    e.id = id;
    e.name = name;
    e.kind = kind;
    e.address = address;
    e.password = password;
    return e;
}

inline mfpsim::SimAddressGroup simGroup(uint16_t id, const std::string& name, std::vector<uint16_t> members,
                                        char kind = 'm') {
    mfpsim::SimAddressGroup g;
    g.id = id;
    g.name = name;
    g.kind = kind;
    g.members = std::move(members);
    return g;
}

inline mfpsim::SimProfile simProfile(const std::string& name, uint32_t protocol = 0, const std::string& url = "") {
    mfpsim::SimProfile p;
    p.name = name;
    p.protocol = protocol;
    p.url = url.empty() ? "ftp://files/" + name : url;
    return p;
}

inline mfpsim::SimPhoneEntry simPhone(const std::string& name, const std::string& number, uint32_t id) {
    mfpsim::SimPhoneEntry e;
    e.name = name;
    e.number = number;
    e.id = id;
    return e;
}

// A device's book of n e-mail entries User1..Usern (IDs 1..n) and the groups given.
inline void fillBook(mfpsim::DeviceState& s, int n, std::vector<mfpsim::SimAddressGroup> groups = {}) {
    for (int i = 1; i <= n; ++i)
        s.addressEntries.push_back(
            simEntry(uint16_t(i), "User" + std::to_string(i), "user" + std::to_string(i) + "@example.com"));
    s.addressGroups = std::move(groups);
}

}  // namespace bookstest
