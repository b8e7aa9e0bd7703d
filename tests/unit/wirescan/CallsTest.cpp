// The C interface's own checks, which fail before anything reaches the network, and the
// shared library's exports.
#include "ExportedSymbols.h"
#include "wirescan.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

const unsigned char kCode[2] = {0x20, 0x23};

}  // namespace

TEST(Calls, ArgumentsAreChecked) {
    uint32_t count = 7;
    unsigned char buffer[25 * 4];
    EXPECT_EQ(WirescanListAdapters(nullptr, 0, nullptr), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);
    EXPECT_EQ(WirescanListAdapters(&count, 783, nullptr), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);

    EXPECT_EQ(WirescanOpen(nullptr, kCode, 6, "KT450F"), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);
    EXPECT_EQ(WirescanOpen("eth0", nullptr, 6, "KT450F"), 0);
    EXPECT_EQ(WirescanOpen("eth0", kCode, 0, "KT450F"), 0);
    EXPECT_EQ(WirescanOpen("eth0", kCode, 33, "KT450F"), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);
    EXPECT_NE(std::string(WirescanErrorText()).find("1 to 32"), std::string::npos) << WirescanErrorText();

    EXPECT_EQ(WirescanSearch(1000, nullptr, 0, nullptr), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);
    EXPECT_EQ(WirescanSearch(1000, &count, sizeof buffer, nullptr), 0);
    EXPECT_EQ(WirescanSetAddress(nullptr), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);
}

TEST(Calls, SearchAndChangeNeedAPreparedAdapter) {
    uint32_t count = 0;
    unsigned char record[25] = {0, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    // A failed open leaves nothing prepared.
    EXPECT_EQ(WirescanOpen("no-such-if9", kCode, 6, "KT450F"), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ADAPTER);
    EXPECT_NE(std::string(WirescanErrorText()).find("no-such-if9"), std::string::npos) << WirescanErrorText();
    EXPECT_EQ(WirescanSearch(1000, &count, 0, nullptr), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_NOT_OPEN);
    EXPECT_EQ(WirescanSetAddress(record), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_NOT_OPEN);
    EXPECT_NE(std::string(WirescanErrorText()).find("WirescanOpen"), std::string::npos);
}

TEST(Calls, LoopbackIsNoAdapter) {
    EXPECT_EQ(WirescanOpen("lo", kCode, 6, "KT450F"), 0);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ADAPTER);
}

TEST(Calls, ErrorsBelongToTheirThread) {
    EXPECT_EQ(WirescanOpen(nullptr, kCode, 6, "KT450F"), 0);
    int other = -1;
    std::thread([&] {
        uint32_t count = 0;
        WirescanListAdapters(&count, 0, nullptr);
        other = WirescanGetLastError();
    }).join();
    EXPECT_EQ(other, WIRESCAN_OK);
    EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);
}

TEST(Exports, OnlyTheCallsOfTheInterface) {
    void* lib = ::dlopen(WIRESCAN_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    for (const char* name : {"WirescanListAdapters", "WirescanOpen", "WirescanSearch", "WirescanSetAddress",
                             "WirescanGetLastError", "WirescanErrorText"})
        EXPECT_NE(::dlsym(lib, name), nullptr) << name;
    ::dlclose(lib);

    std::vector<std::string> exported = testsupport::exportedFunctions(WIRESCAN_SO_PATH);
    for (const std::string& name : exported)
        EXPECT_EQ(name.find("wirescan"), std::string::npos) << "internal symbol exported: " << name;
    EXPECT_EQ(exported.size(), 6u);
}
