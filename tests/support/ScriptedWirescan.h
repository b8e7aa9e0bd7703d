// A Wirescan module of the test's own: it follows the module's contract (wirescan.h) from
// scripted results and records the calls, with the thread each came from. For the search
// model's unit tests and the desktop dialogs' tests, which need no network namespaces.
#pragma once

#include "core/discovery/NetworkSetting.h"
#include "core/discovery/Wirescan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The first byte 0x02 marks the address as locally administered, so it can't match a
// vendor-assigned one; macOf(7) gives 02:00:00:00:00:07.
inline std::array<uint8_t, 6> macOf(uint8_t last) { return {0x02, 0, 0, 0, 0, last}; }

// The parse results are dereferenced unchecked, so all three texts must be ones that ParseIPText
// accepts.
inline orvane::FoundDevice found(uint8_t last, const char* ip, const char* mask, const char* gateway) {
    return {macOf(last), *orvane::ParseIPText(ip), *orvane::ParseIPText(mask), *orvane::ParseIPText(gateway)};
}

class ScriptedWirescan : public orvane::WirescanModule {
public:
    std::vector<orvane::AdapterRecord> adapters = {{"eth0", "eth0 (10.0.0.1)", "52:54:00:00:00:01"},
                                                   {"eth1", "eth1 (192.168.1.5)", "52:54:00:00:00:02"}};
    bool listFails = false, openFails = false, searchFails = false, setFails = false;
    // Makes the count call of search() return 1 even when devices were found, where it otherwise
    // returns 0.
    bool firstCallSucceedsWithCount = false;  // a module unlike ours
    // Checked on the count call and the fill call alike; a test that searches for another duration
    // sets it first.
    int expectedSearchMs = 1000;
    std::vector<orvane::FoundDevice> devices;
    // Called inside the count call of each search, on the thread that searches.
    std::function<void()> duringSearch;
    std::vector<std::string> opened;
    std::vector<orvane::DeviceRecordBytes> changes;

    // Asked twice: size 0 only reports the count, then a call with a buffer fills it. The count is
    // in records but size is in bytes, so the two default adapters need 2 * kAdapterRecordSize.
    int listAdapters(uint32_t* count, uint32_t size, void* buffer) override {
        called();
        if (listFails)
            return 0;
        *count = static_cast<uint32_t>(adapters.size());
        if (size == 0)
            return 1;
        if (size < adapters.size() * orvane::kAdapterRecordSize)
            return 0;
        auto* out = static_cast<char*>(buffer);
        for (const orvane::AdapterRecord& a : adapters) {
            std::memset(out, 0, orvane::kAdapterRecordSize);
            // The texts start at 0, 261 and 522, so id and name may hold at most 260 characters
            // before their terminator.
            std::strcpy(out, a.id.c_str());
            std::strcpy(out + 261, a.name.c_str());
            std::strcpy(out + 522, a.info.c_str());
            out += orvane::kAdapterRecordSize;
        }
        return 1;
    }
    int open(const char* id, const unsigned char* code, int length, const char* model) override {
        called();
        EXPECT_EQ(code[0], 0x20);
        EXPECT_EQ(code[1], 0x23);
        EXPECT_EQ(std::string(model, static_cast<size_t>(length)), "KT450F");
        // Recorded before the outcome is chosen, so refused opens are listed too.
        opened.push_back(id);
        return openFails ? 0 : 1;
    }
    // With three devices the count call sets 3 and returns 0, and the fill call returns 1; with
    // none the count call already returns 1. searchFails affects only the fill call.
    int search(int ms, uint32_t* count, uint32_t size, void* buffer) override {
        called();
        EXPECT_EQ(ms, expectedSearchMs);
        // Runs before devices is counted, so a hook may still change the results, and without
        // m_mutex held, so it may call callThreads().
        if (size == 0 && duringSearch)
            duringSearch();
        *count = static_cast<uint32_t>(devices.size());
        if (size == 0)
            return devices.empty() || firstCallSucceedsWithCount ? 1 : 0;
        if (searchFails || size < devices.size() * orvane::kDeviceRecordSize)
            return 0;
        auto* out = static_cast<uint8_t*>(buffer);
        for (const orvane::FoundDevice& d : devices) {
            // A found record has the same byte layout as a set-address request, so the request
            // builder serves for both.
            orvane::DeviceRecordBytes r = orvane::BuildSetAddressRequest(d.mac, {d.ip, d.mask, d.gateway});
            std::memcpy(out, r.data(), r.size());
            out += r.size();
        }
        return 1;
    }
    int setAddress(const unsigned char* record) override {
        called();
        orvane::DeviceRecordBytes r;
        std::memcpy(r.data(), record, r.size());
        changes.push_back(r);
        return setFails ? 0 : 1;
    }
    std::string lastErrorText() override { return "the module's reason"; }

    // The threads the calls came from, in call order.
    std::vector<std::thread::id> callThreads() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    void called() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::this_thread::get_id());
    }
    mutable std::mutex m_mutex;
    std::vector<std::thread::id> m_threads;
};

}  // namespace testsupport
