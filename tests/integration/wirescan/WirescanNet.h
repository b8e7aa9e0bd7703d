// The library's side of the discovery tests: searches and address changes from the
// searcher's namespace, through the C interface as the program makes them.
#pragma once

#include "DiscoveryLan.h"
#include "frame.h"
#include "wirescan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace wstest {

using testsupport::DevicesSide;
using testsupport::NetnsPair;
using testsupport::device;

// Runs the library's C calls inside the searcher's namespace and hands back what they left as
// plain values, so a test can check them outside it. searchFrom makes the count call, then the
// buffer call, and turns each 25-byte record into text; changeFrom sends a record built by
// changeRecord. Both open the library anew with kCode and a model, and read the last error and its
// text in the same lambda as the calls.
constexpr unsigned char kCode[2] = {0x20, 0x23};
constexpr int kSearchMs = 300;

inline std::string recordText(const wirescan::DeviceRecord& r) {
    // The longest text is 17 + 3 * 16 = 65 characters, so it fits with its terminating zero.
    char t[96];
    std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x %u.%u.%u.%u %u.%u.%u.%u %u.%u.%u.%u", r[1], r[2], r[3],
                  r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[13], r[14], r[15], r[16], r[19], r[20], r[21], r[22]);
    return t;
}

struct SearchOutcome {
    // first and second stay -1 when their call was not made, which keeps that apart from a
    // returned 0.
    int opened = 0, first = -1, second = -1, error = 0;
    uint32_t firstCount = 0, count = 0;
    std::string text;
    std::vector<std::string> devices;  // recordText of each record, in order
};

// Open, then the count call and the buffer call, as the program makes them.
inline SearchOutcome searchFrom(const NetnsPair& net, int ms = kSearchMs, const char* model = "KT450F",
                                int modelLength = 6) {
    SearchOutcome o;
    net.onSearcher([&] {
        o.opened = WirescanOpen(net.searcherInterface().c_str(), kCode, modelLength, model);
        if (!o.opened) {
            o.error = WirescanGetLastError();
            o.text = WirescanErrorText();
            return;
        }
        o.first = WirescanSearch(ms, &o.firstCount, 0, nullptr);
        // Nonzero means there is nothing to fetch, so the buffer call is skipped and devices stays
        // empty.
        if (o.first != 0) {
            o.error = WirescanGetLastError();
            o.text = WirescanErrorText();
            return;
        }
        // One record more than counted: a count of 2 gives 75 bytes, so room is never short by a
        // record.
        std::vector<uint8_t> buffer(25 * (o.firstCount + 1));
        o.count = o.firstCount;
        o.second = WirescanSearch(ms, &o.count, static_cast<uint32_t>(buffer.size()), buffer.data());
        o.error = WirescanGetLastError();
        o.text = WirescanErrorText();
        for (uint32_t i = 0; o.second && i < o.count; ++i) {
            wirescan::DeviceRecord r{};
            std::copy(buffer.begin() + 25 * i, buffer.begin() + 25 * (i + 1), r.begin());
            o.devices.push_back(recordText(r));
        }
    });
    return o;
}

inline wirescan::DeviceRecord changeRecord(const wirescan::Mac& mac, wirescan::IPv4 ip, wirescan::IPv4 mask,
                                           wirescan::IPv4 gateway) {
    wirescan::DeviceRecord r{};
    std::copy(mac.begin(), mac.end(), r.begin() + 1);
    std::copy(ip.begin(), ip.end(), r.begin() + 7);
    std::copy(mask.begin(), mask.end(), r.begin() + 13);
    std::copy(gateway.begin(), gateway.end(), r.begin() + 19);
    return r;
}

struct ChangeOutcome {
    int result = 0, error = 0;
    std::string text;
};

inline ChangeOutcome changeFrom(const NetnsPair& net, const wirescan::DeviceRecord& record) {
    ChangeOutcome o;
    net.onSearcher([&] {
        // If the open fails, result stays 0 and the error read below is the open's.
        if (WirescanOpen(net.searcherInterface().c_str(), kCode, 6, "KT450F"))
            o.result = WirescanSetAddress(record.data());
        o.error = WirescanGetLastError();
        o.text = WirescanErrorText();
    });
    return o;
}

}  // namespace wstest
