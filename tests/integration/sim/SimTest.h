// Helpers of the simulator's tests: a raw client for exchanges that devxfer does not (or not
// yet) offer, and the reply bytes a test expects.
#pragma once

#include "mfpsim/Fleet.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace simtest {

// Protocol "seconds" a raw read may wait; with the default unit that is 10 s of real time.
constexpr int kReadSeconds = 10;

inline std::vector<uint8_t> words(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> out;
    for (int32_t v : values) {
        unsigned char b[4];
        devxfer::putLE32(b, static_cast<uint32_t>(v));
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

inline std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Everything the device sends until it closes (or stays silent for the wait).
inline std::vector<uint8_t> readToEnd(devxfer::Connection& c, int seconds = kReadSeconds) {
    std::vector<uint8_t> out;
    unsigned char buf[65536];
    while (c.waitReadable(seconds) == devxfer::Wait::Ready) {
        long n = c.recvSome(buf, sizeof buf);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// Connects to a device, sends the bytes and returns the whole reply.
inline std::vector<uint8_t> roundTrip(const std::string& ip, const std::vector<uint8_t>& request) {
    devxfer::Connection c;
    EXPECT_TRUE(c.open(ip.c_str()));
    EXPECT_TRUE(c.sendAll(request.data(), request.size()));
    return readToEnd(c);
}

inline std::vector<uint8_t> pattern(size_t size, unsigned seed = 1) {
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

// Waits for the device's upload record of a command (set once its handler is done with it).
inline mfpsim::UploadRecord uploadOf(mfpsim::Device& d, int32_t command, int timeoutMs = 5000) {
    EXPECT_TRUE(d.waitUntil([&](const mfpsim::DeviceState& s) { return s.uploads.count(command) > 0; }, timeoutMs));
    mfpsim::UploadRecord r;
    d.update([&](mfpsim::DeviceState& s) {
        auto it = s.uploads.find(command);
        if (it != s.uploads.end())
            r = it->second;
    });
    return r;
}

}  // namespace simtest
