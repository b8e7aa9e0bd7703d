// Helpers of the session tests: the seams a run gets, the bytes of request headers as the
// device must see them, and contexts allocated as the callers allocate them.
#pragma once

#include "FakeServices.h"
#include "core/session/SessionFields.h"
#include "core/session/SessionRunner.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace sessiontest {

using Bytes = std::vector<uint8_t>;

// A header as the client sends it: service, command, section, big-endian length, the rest 0.
inline Bytes head(uint8_t service, uint8_t command, uint8_t section, uint32_t length = 0) {
    Bytes h(20, 0);
    h[0] = service;
    h[1] = command;
    h[14] = section;
    h[16] = uint8_t(length >> 24);
    h[17] = uint8_t(length >> 16);
    h[18] = uint8_t(length >> 8);
    h[19] = uint8_t(length);
    return h;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The seams of one run: scripted answers, recorded pauses and progress, and a product check
// that says "supported" without asking the transfer port (tests that need the real check
// clear it).
struct Seams {
    orvane::fakes::ScriptedPrompter prompter;
    orvane::fakes::RecordingProgressSink progress;
    orvane::fakes::RecordingSleeper sleeper;
    orvane::SessionServices services;

    Seams() {
        services.prompter = &prompter;
        services.progress = &progress;
        services.sleeper = &sleeper;
        services.connectTimeoutMs = 2000;
        services.transferTimeoutMs = 10000;  // a broken test fails instead of hanging
        services.checkDevice = [](const std::string&) { return 0; };
    }
};

inline std::unique_ptr<orvane::SessionContext> contextFor(const std::string& address, int operation) {
    auto c = std::make_unique<orvane::SessionContext>();
    c->deviceAddress = address;
    c->operation = operation;
    return c;
}

// The device's record of its last management connection, once the client has closed it.
inline mfpsim::SessionRecord lastSession(mfpsim::Device& device) {
    EXPECT_TRUE(device.waitUntil(
        [](const mfpsim::DeviceState& s) { return !s.sessions.empty() && s.sessions.back().closedByClient; }, 5000));
    mfpsim::DeviceState s = device.state();
    return s.sessions.empty() ? mfpsim::SessionRecord{} : s.sessions.back();
}

}  // namespace sessiontest
