// orvanectl firmware as a user runs it: inspecting service packs and updating a simulated device.
#include "RunProgram.h"
#include "ScratchHome.h"
#include "ServicePackBuilder.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using testrun::run;
using testsupport::ServicePackBuilder;

namespace {

const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class OrvanectlFirmware : public testsupport::ScratchHomeTest {
protected:
    std::string pack(const ServicePackBuilder& builder, const std::string& name = "pack.spf") {
        const std::string path = m_home.file(name);
        builder.write(path);
        return path;
    }
    std::string packBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
        const std::string path = m_home.file(name);
        ServicePackBuilder::writeBytes(path, bytes);
        return path;
    }
};

}  // namespace

TEST_F(OrvanectlFirmware, InspectShowsTheHeaderAndTheComponents) {
    const std::string path = pack(ServicePackBuilder(4501).component(1, 300).component(3, 20).component(7, 64));
    auto text = run(kCtl, {"firmware", "inspect", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "check byte: ok")) << text.out;
    EXPECT_TRUE(contains(text.out, "product: 4501"));
    EXPECT_TRUE(contains(text.out, "flags: 0x8A"));
    EXPECT_TRUE(contains(text.out, "component 1: 300 bytes, upload type 27, tmp.axf"));
    EXPECT_TRUE(contains(text.out, "component 3: 20 bytes, upload type 25, tmp.ldf"));

    auto js = run(kCtl, {"--json", "firmware", "inspect", path});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    const auto doc = nlohmann::json::parse(js.out);
    EXPECT_EQ(doc["checkOk"], true);
    EXPECT_EQ(doc["product"], 4501);
    EXPECT_EQ(doc["flags"], 0x8A);
    ASSERT_EQ(doc["components"].size(), 3u);
    EXPECT_EQ(doc["components"][2], (nlohmann::json{{"bit", 7}, {"length", 64}, {"type", 19}, {"name", "tmp.bin"}}));
}

TEST_F(OrvanectlFirmware, InspectOfABadPackFails) {
    auto changed = ServicePackBuilder().component(0, 100).bytes();
    changed[50] ^= 4;
    auto bad = run(kCtl, {"--json", "firmware", "inspect", packBytes(changed, "changed.spf")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(bad.out)["checkOk"], false);
    EXPECT_TRUE(contains(bad.err, "File format incorrect (the check byte does not match)")) << bad.err;

    auto cut = ServicePackBuilder().component(0, 100).component(4, 100).bytes();
    cut.resize(cut.size() - 10);
    ServicePackBuilder::seal(cut);
    auto truncated = run(kCtl, {"firmware", "inspect", packBytes(cut, "cut.spf")});
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_TRUE(contains(truncated.err, "component 4 needs 100 bytes, the file has 90 left")) << truncated.err;

    auto missing = run(kCtl, {"firmware", "inspect", m_home.file("none.spf")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "Error opening file: " + m_home.file("none.spf") + " (No such file or directory)"))
        << missing.err;
}

TEST_F(OrvanectlFirmware, UpdateSendsTheComponentAndSaysSo) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    const std::vector<uint8_t> ame(3968, 0x5C);
    auto r = run(kCtl, {"firmware", "update", d.address(), pack(ServicePackBuilder().component(7, ame))});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "component 7: sending 3968 bytes as tmp.bin (upload type 19)")) << r.err;
    EXPECT_TRUE(contains(r.err, "Update was successful")) << r.err;
    EXPECT_EQ(d.state().kept.at(42), ame);
}

TEST_F(OrvanectlFirmware, UpdateFailuresExitWithOne) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    struct Case {
        ServicePackBuilder pack;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {ServicePackBuilder(4502).component(7, 10), {"Product ID error!", "the pack is for product 4502, the device reports 4501"}},
        {ServicePackBuilder().component(7, 3969),
         {"E1 AME update failed.", "component 7 not sent: error 10"}},  // above the type's 3,968 bytes
    };
    for (const Case& c : cases) {
        auto r = run(kCtl, {"firmware", "update", d.address(), pack(c.pack)});
        EXPECT_EQ(r.exitCode, 1);
        for (const std::string& m : c.messages)
            EXPECT_TRUE(contains(r.err, m)) << r.err;
    }
    EXPECT_EQ(d.state().kept.count(42), 0u);

    auto js = run(kCtl, {"--json", "firmware", "update", d.address(), pack(ServicePackBuilder().component(7, 3969))});
    const auto doc = nlohmann::json::parse(js.out);
    EXPECT_EQ(doc["complete"], false);
    EXPECT_EQ(doc["failedComponent"], 7);
    EXPECT_EQ(doc["error_code"], 10);
    EXPECT_EQ(run(kCtl, {"firmware", "update", d.address()}).exitCode, 2);
}
