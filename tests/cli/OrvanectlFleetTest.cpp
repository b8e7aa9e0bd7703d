// orvanectl's fleet forms as a user runs them: one operation for several simulated devices
// (--to, --all), side by side, each with its own result in the table; the firmware rollout's
// first devices. The protocol's pauses are shortened with the internal --pause-unit-ms.
#include "DeviceListBytes.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "ServicePackBuilder.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using testsupport::ScratchDir;
using testsupport::ServicePackBuilder;
using namespace simbooks;

namespace {

const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class Fleet : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    }
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--pause-unit-ms", "0", "--install-path", m_home.str()});
        return testrun::run(kCtl, args);
    }
    std::string file(const std::string& name) const { return m_work.file(name); }
    // An address where nothing listens: a device started and stopped again.
    static std::string deadAddress() {
        mfpsim::Fleet scratch;
        std::string ip = scratch.add().address();
        scratch.stop();
        return ip;
    }
    // The results of a --json fleet run by device.
    static std::map<std::string, nlohmann::json> byDevice(const std::string& out) {
        std::map<std::string, nlohmann::json> results;
        const nlohmann::json doc = nlohmann::json::parse(out);
        for (const nlohmann::json& d : doc["devices"])
            results[d["device"].get<std::string>()] = d;
        return results;
    }

    ScratchDir m_home{"fleet-cli-home"};
    ScratchDir m_work{"fleet-cli"};
    mfpsim::Fleet m_fleet;
};

}  // namespace

// Three devices that take the write, one where nothing answers and one whose management port
// answers status 3: every writing command with --to works each device on its own and says
// which failed.
TEST_F(Fleet, EveryWriteGoesToEachDeviceAndTheTableSaysWhichFailed) {
    mfpsim::DeviceState source;
    fillBook(source, 2);
    source.phoneEntries = {simPhone("Reception", "100", 0)};
    source.profiles = {simProfile("Scans")};
    mfpsim::Device& src = m_fleet.add(source);
    ASSERT_EQ(ctl({"addressbook", "export", src.address(), file("book.csv")}).exitCode, 0);
    ASSERT_EQ(ctl({"phonebook", "export", src.address(), file("phone.csv")}).exitCode, 0);
    ASSERT_EQ(ctl({"profiles", "export", src.address(), file("p.pr")}).exitCode, 0);
    ASSERT_EQ(ctl({"colour", "download", src.address(), file("colour.bin")}).exitCode, 0);

    std::vector<mfpsim::Device*> good;
    for (int i = 0; i < 3; ++i)
        good.push_back(&m_fleet.add());
    mfpsim::DeviceState refusing;
    refusing.sessionFaults.refuseStep = 1;
    mfpsim::Device& refused = m_fleet.add(refusing);
    const std::string dead = deadAddress();
    const std::string targets =
        good[0]->address() + "," + good[1]->address() + "," + refused.address() + "," + dead + "," + good[2]->address();

    struct Case {
        std::vector<std::string> args;
        bool managementPort;  // the refusing device fails only where the management port is used
        std::function<bool(const mfpsim::DeviceState&)> written;
        std::string deadMessage = "Cannot connect to the device. Please check the network settings.";
    };
    const Case cases[] = {
        {{"addressbook", "import", file("book.csv")}, true,
         [](const mfpsim::DeviceState& s) { return s.addressEntries.size() == 2; }},
        {{"phonebook", "import", file("phone.csv")}, true,
         [](const mfpsim::DeviceState& s) { return !s.phoneEntries.empty() && s.phoneEntries[0].name == "Reception"; }},
        {{"profiles", "import", file("p.pr")}, true,
         [](const mfpsim::DeviceState& s) { return s.profiles.size() == 1 && s.profiles[0].name == "Scans"; }},
        {{"colour", "upload", file("colour.bin")}, false,
         [](const mfpsim::DeviceState& s) { return s.kept.count(5) == 1; },
         // The backup's download of the device's profile is the first thing that fails.
         "error 11 (the connection failed or broke off) (No backup of " + dead +
             " could be saved, so nothing was written to the device: its copier profile could not be downloaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--to", targets});
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        auto results = byDevice(r.out);
        ASSERT_EQ(results.size(), 5u) << r.out;
        for (mfpsim::Device* d : good) {
            EXPECT_EQ(results[d->address()]["result"], "ok") << results[d->address()];
            EXPECT_TRUE(c.written(d->state()));
            EXPECT_TRUE(results[d->address()]["output"].is_object());  // the single command's own document
        }
        EXPECT_EQ(results[dead]["result"], "failed");
        EXPECT_TRUE(contains(results[dead]["message"].get<std::string>(), c.deadMessage)) << results[dead];
        EXPECT_EQ(results[refused.address()]["result"], c.managementPort ? "failed" : "ok");
        EXPECT_EQ(c.written(refused.state()), !c.managementPort);
        EXPECT_EQ(nlohmann::json::parse(r.out)["succeeded"], c.managementPort ? 3 : 4);
        // Each device's lines come as one block, named by its address.
        EXPECT_TRUE(contains(r.err, dead + ": " + c.deadMessage.substr(0, 20))) << r.err;
    }

    // The table names the failed devices; the devices of a good write are left as they are.
    auto table = ctl({"addressbook", "import", file("book.csv"), "--to", targets});
    EXPECT_EQ(table.exitCode, 1);
    EXPECT_TRUE(contains(table.out, "DEVICE")) << table.out;
    for (const std::string& ip : {dead, refused.address()}) {
        const size_t row = table.out.find(ip);
        ASSERT_NE(row, std::string::npos) << table.out;
        EXPECT_EQ(table.out.substr(row, table.out.find('\n', row) - row).find("failed") != std::string::npos, true)
            << table.out;
    }
    EXPECT_TRUE(contains(table.out, "addressbook import: 3 of 5 devices succeeded, 2 failed")) << table.out;

    // Only the good ones: exit 0.
    mfpsim::Device& fresh1 = m_fleet.add();
    mfpsim::Device& fresh2 = m_fleet.add();
    auto ok = ctl({"profiles", "import", file("p.pr"), "--dry-run", "--to", fresh1.address(), fresh2.address()});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_TRUE(contains(ok.out, "dry run: would write 1 profile")) << ok.out;
}

TEST_F(Fleet, FirmwareGoesToTheFirstDevicesAndStopsWhenOneFails) {
    const std::vector<uint8_t> ame(3968, 0x5C);
    ServicePackBuilder(4501).component(7, ame).write(file("pack.spf"));
    mfpsim::DeviceState otherProduct;
    otherProduct.productId = 1234;  // "Product ID error!": the update stops before it sends anything

    struct Case {
        std::vector<bool> fails;  // per device, in --to order
        std::vector<std::string> extra;
        std::vector<std::string> results;
    };
    const Case cases[] = {
        {{true, false, false}, {}, {"failed", "skipped", "skipped"}},
        {{false, false, false}, {}, {"ok", "ok", "ok"}},
        {{false, true, false, false}, {"--canary", "2"}, {"ok", "failed", "skipped", "skipped"}},
        {{false, false, true}, {}, {"ok", "ok", "failed"}},  // after the first, the others each on their own
    };
    for (const Case& c : cases) {
        mfpsim::Fleet fleet;
        std::vector<mfpsim::Device*> devices;
        std::string targets;
        for (bool fails : c.fails) {
            devices.push_back(&fleet.add(fails ? otherProduct : mfpsim::DeviceState{}));
            targets += (targets.empty() ? "" : ",") + devices.back()->address();
        }
        std::vector<std::string> args = {"--json", "firmware", "update", file("pack.spf"), "--to", targets};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 1 - (c.results == std::vector<std::string>(c.results.size(), "ok"))) << r.err;
        auto results = byDevice(r.out);
        for (size_t i = 0; i < devices.size(); ++i) {
            const nlohmann::json& res = results[devices[i]->address()];
            EXPECT_EQ(res["result"], c.results[i]) << i << ": " << r.out;
            EXPECT_EQ(devices[i]->state().kept.count(42), c.results[i] == "ok" ? 1u : 0u) << i;
            if (c.results[i] == "skipped") {
                EXPECT_TRUE(contains(res["message"].get<std::string>(), "not started")) << res;
            }
        }
    }
}

TEST_F(Fleet, AllIsTheDeviceListWithoutTheDevicesSetOffLine) {
    mfpsim::DeviceState source;
    source.profiles = {simProfile("Scans")};
    mfpsim::Device& src = m_fleet.add(source);
    ASSERT_EQ(ctl({"profiles", "export", src.address(), file("p.pr")}).exitCode, 0);
    mfpsim::Device& a = m_fleet.add();
    mfpsim::Device& b = m_fleet.add();
    mfpsim::Device& c = m_fleet.add();
    testsupport::writeDeviceList(m_home.file("CrvdDevLst.nx"),
                                 {{"A", a.address(), ""}, {"B", b.address(), ""}, {"C", c.address(), ""}});
    testsupport::keepOfflineChoices(m_home.file("config"));
    ASSERT_EQ(ctl({"devices", "offline", b.address()}).exitCode, 0);

    auto r = ctl({"--json", "profiles", "import", file("p.pr"), "--all", "--parallel", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto results = byDevice(r.out);
    EXPECT_EQ(results.size(), 2u) << r.out;
    EXPECT_EQ(results.count(b.address()), 0u);
    EXPECT_EQ(a.state().profiles.size(), 1u);
    EXPECT_EQ(b.state().profiles.size(), 0u);
    EXPECT_EQ(c.state().profiles.size(), 1u);
    EXPECT_TRUE(contains(r.err, "left out: 1 device set off-line")) << r.err;

    // An empty list names nobody: a failure, not a success over no device.
    testsupport::writeDeviceList(m_home.file("CrvdDevLst.nx"), {});
    auto none = ctl({"profiles", "import", file("p.pr"), "--all"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(contains(none.err, "the device list holds no device")) << none.err;
}

TEST_F(Fleet, UsageErrorsOfTheFleetForms) {
    const std::vector<std::vector<std::string>> usage = {
        {"addressbook", "import", "10.0.0.1", file("book.csv"), "--to", "10.0.0.2"},  // IP and --to
        {"addressbook", "import", "--to", "10.0.0.2"},                              // no FILE
        {"phonebook", "import", file("phone.csv"), "--to", "10.0.0"},               // not an address
        {"colour", "upload", file("c.bin"), "--to", "10.0.0.2", "--all"},           // both
        {"firmware", "update", file("pack.spf"), "--to", "10.0.0.2", "--canary", "0"},
        {"profiles", "import", file("p.pr"), "--all", "--parallel", "0"},
        {"addressbook", "import", "10.0.0.1"},  // the single-device form keeps its FILE
    };
    for (const auto& args : usage) {
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 2) << args[0] << " " << args.back() << ": " << r.err;
    }
}
