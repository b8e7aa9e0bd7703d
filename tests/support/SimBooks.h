// Builders of the books a simulated device holds, for the tests of the book commands.
#pragma once

#include "mfpsim/Fleet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace simbooks {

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

// The names of a device's entries, in its order.
inline std::vector<std::string> entryNames(const std::vector<mfpsim::SimAddressEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

// A device's book of n e-mail entries User1..Usern (IDs 1..n, passwords pw1..pwn) and the groups given.
inline void fillBook(mfpsim::DeviceState& s, int n, std::vector<mfpsim::SimAddressGroup> groups = {}) {
    for (int i = 1; i <= n; ++i)
        s.addressEntries.push_back(
            simEntry(uint16_t(i), "User" + std::to_string(i), "user" + std::to_string(i) + "@example.com", 'e',
                     "pw" + std::to_string(i)));
    s.addressGroups = std::move(groups);
}

}  // namespace simbooks
