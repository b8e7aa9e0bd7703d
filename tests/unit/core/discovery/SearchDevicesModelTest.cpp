// The search dialog's logic over a scripted Wirescan module: adapters and the saved choice,
// the search and its messages, the address change and the rows to add.
#include "FakeServices.h"
#include "ScratchDir.h"
#include "ScriptedWirescan.h"
#include "core/discovery/SearchDevices.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;
using testsupport::ScratchDir;

namespace {

using testsupport::found;
using testsupport::macOf;
using testsupport::ScriptedWirescan;

struct Fixture {
    ScratchDir dir;
    ScriptedWirescan module;
    fakes::ScriptedPrompter prompter;
    SearchDevicesModel model{module, prompter, dir.str()};
};

}  // namespace

TEST(SearchDevicesModel, FirstUsePreselectsTheFirstAdapterAndASearchRemembersTheChoice) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    EXPECT_EQ(f.model.adapters().size(), 2u);
    EXPECT_EQ(f.model.preselectedAdapter(), 0);
    EXPECT_EQ(f.model.chosenAdapter().id, "eth0");

    ASSERT_TRUE(f.model.search(1));
    EXPECT_EQ(f.module.opened, std::vector<std::string>{"eth1"});
    auto saved = ReadAdapterConfig(AdapterConfigPath(f.dir.str()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, f.module.adapters[1]);

    SearchDevicesModel again(f.module, f.prompter, f.dir.str());
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.preselectedAdapter(), 1);
    // Without a combo box selection the search runs on the saved choice and writes nothing.
    ASSERT_TRUE(again.search(-1));
    EXPECT_EQ(f.module.opened.back(), "eth1");
}

TEST(SearchDevicesModel, AnAdapterListThatCannotBeReadLeavesTheDialogWithoutAdapters) {
    Fixture f;
    f.module.listFails = true;
    EXPECT_FALSE(f.model.open());
    EXPECT_TRUE(f.model.adapters().empty());
    EXPECT_EQ(f.model.preselectedAdapter(), -1);
    ASSERT_EQ(f.prompter.messageIds(), std::vector<uint32_t>{61496});
    EXPECT_EQ(f.prompter.messages()[0].text, "LAN Adapter enumeration error\nthe module's reason");
    EXPECT_EQ(f.prompter.messages()[0].icon, MessageIcon::Warning);
}

TEST(SearchDevicesModel, RowsInColumnOrderAndTheSearchMessages) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.20", "255.255.255.0", "10.0.0.1"), found(2, "10.0.0.21", "255.0.0.0", "10.9.9.9")};
    ASSERT_TRUE(f.model.search(0));
    ASSERT_EQ(f.model.rows().size(), 2u);
    EXPECT_EQ(f.model.rows()[0], (FoundRow{"10.0.0.20", "02 00 00 00 00 01", "10.0.0.1", "255.255.255.0"}));
    EXPECT_EQ(f.model.rows()[1], (FoundRow{"10.0.0.21", "02 00 00 00 00 02", "10.9.9.9", "255.0.0.0"}));
    EXPECT_TRUE(f.prompter.messages().empty());

    // The module cannot be prepared, or the search fails: the rows (and their devices) stay.
    std::vector<FoundRow> before = f.model.rows();
    f.module.openFails = true;
    EXPECT_FALSE(f.model.search(0));
    f.module.openFails = false;
    f.module.devices = {found(7, "10.0.0.77", "255.0.0.0", "10.0.0.1")};
    f.module.searchFails = true;
    EXPECT_FALSE(f.model.search(0));
    EXPECT_EQ(f.prompter.messageIds(), (std::vector<uint32_t>{61499, 61497}));
    EXPECT_EQ(f.model.rows(), before);
    EXPECT_EQ(f.model.foundDevices()[1].mac, macOf(2)) << "each row keeps its own device after a failed search";

    // Nothing found: 61861 and an empty list.
    f.module.searchFails = false;
    f.module.devices.clear();
    EXPECT_TRUE(f.model.search(0));
    EXPECT_EQ(f.prompter.messageIds().back(), 61861u);
    EXPECT_TRUE(f.model.rows().empty());
}

TEST(SearchDevicesModel, AModuleThatReportsSuccessWithACountStillHandsItsRecordsOver) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.firstCallSucceedsWithCount = true;
    f.module.devices = {found(1, "10.0.0.20", "255.255.255.0", "10.0.0.1")};
    ASSERT_TRUE(f.model.search(0));
    EXPECT_EQ(f.model.rows().size(), 1u);
}

TEST(SearchDevicesModel, ChangingTheOnlyFoundDevice) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(5, "192.168.1.20", "255.255.255.0", "192.168.1.1")};
    ASSERT_TRUE(f.model.search(0));
    NetworkSetting initial = f.model.networkSettingFor(0);
    EXPECT_EQ(FormatIPText(initial.ip), "192.168.1.20");
    EXPECT_EQ(FormatIPText(initial.gateway), "192.168.1.1");
    EXPECT_EQ(FormatIPText(initial.mask), "255.255.255.0");

    NetworkSetting change{*ParseIPText("192.168.1.30"), *ParseIPText("255.255.0.0"), *ParseIPText("192.168.0.1")};
    ASSERT_TRUE(f.model.changeAddress(0, change));
    EXPECT_TRUE(f.model.rows().empty()) << "the changed row leaves the list; the device is not added";
    ASSERT_EQ(f.prompter.messages().size(), 1u);
    EXPECT_EQ(f.prompter.messages()[0].text, "Please reboot the device :192.168.1.30");
    EXPECT_EQ(f.prompter.messages()[0].buttons, MessageButtons::Ok);
    // m_setRequest byte for byte, and the module prepared again before the change.
    ASSERT_EQ(f.module.changes.size(), 1u);
    const DeviceRecordBytes expected = {0, 0x02, 0, 0, 0, 0, 5, 192, 168, 1, 30, 0, 0,
                                        255, 255, 0, 0, 0, 0, 192, 168, 0, 1, 0, 0};
    EXPECT_EQ(f.module.changes[0], expected);
    EXPECT_EQ(f.module.opened.size(), 2u);
}

TEST(SearchDevicesModel, OtherRowsKeepTheirOwnValuesAndTheirOwnDevices) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.255.0.0", "10.0.9.9"),
                        found(3, "10.0.0.3", "255.255.255.0", "10.0.0.99")};
    ASSERT_TRUE(f.model.search(0));
    ASSERT_TRUE(f.model.changeAddress(0, {*ParseIPText("10.0.0.3"), *ParseIPText("255.255.255.252"),
                                          *ParseIPText("10.0.0.1")}));
    // The new address is shown by another row already: 61558, and the change stands.
    EXPECT_EQ(f.prompter.messageIds(), (std::vector<uint32_t>{61558, 0}));
    ASSERT_EQ(f.model.rows().size(), 2u);
    EXPECT_EQ(f.model.rows()[0], (FoundRow{"10.0.0.2", "02 00 00 00 00 02", "10.0.9.9", "255.255.0.0"}));
    EXPECT_EQ(f.model.rows()[1], (FoundRow{"10.0.0.3", "02 00 00 00 00 03", "10.0.0.99", "255.255.255.0"}));
    // The row that moved up is changed as its own device, not as the one that left.
    ASSERT_TRUE(f.model.changeAddress(0, f.model.networkSettingFor(0)));
    ASSERT_EQ(f.module.changes.size(), 2u);
    EXPECT_EQ(f.module.changes[1][6], 2);
}

TEST(SearchDevicesModel, AFailedChangeKeepsTheRows) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254")};
    ASSERT_TRUE(f.model.search(0));
    f.module.setFails = true;
    EXPECT_FALSE(f.model.changeAddress(0, {*ParseIPText("10.0.0.9"), 0xFF000000, *ParseIPText("10.0.0.254")}));
    f.module.setFails = false;
    f.module.openFails = true;
    EXPECT_FALSE(f.model.changeAddress(0, {*ParseIPText("10.0.0.9"), 0xFF000000, *ParseIPText("10.0.0.254")}));
    EXPECT_EQ(f.prompter.messageIds(), (std::vector<uint32_t>{61497, 61499}));
    EXPECT_EQ(f.model.rows().size(), 1u);
    EXPECT_FALSE(f.model.changeAddress(5, {})) << "no such row";
}

TEST(SearchDevicesModel, AddTakesTheSelectedRowsInIndexOrder) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.0.0.0", "10.0.0.254"),
                        found(3, "10.0.0.3", "255.0.0.0", "10.0.0.254")};
    ASSERT_TRUE(f.model.search(0));
    EXPECT_EQ(f.model.addressesToAdd({2, 0, 2, 9}), (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));
    EXPECT_TRUE(f.model.addressesToAdd({}).empty());
}

TEST(SearchDevicesModel, ButtonsFollowTheSelection) {
    struct Case {
        size_t selected;
        bool changeIP, add;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}, Case{5, false, true}}) {
        SelectionButtons b = ButtonsForSelection(c.selected);
        EXPECT_EQ(b.changeIP, c.changeIP) << c.selected;
        EXPECT_EQ(b.add, c.add) << c.selected;
    }
}

TEST(SearchDevicesModel, ARunnerTakesOnlyTheModuleCallsElsewhere) {
    // As the desktop runs them: the module calls on a thread of their own, the choice, the
    // messages and the rows on the caller's.
    Fixture f;
    ASSERT_TRUE(f.model.open());
    int runs = 0;
    f.model.setModuleCallRunner([&](const std::function<void()>& calls) {
        ++runs;
        std::thread(calls).join();
    });
    f.module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254")};
    ASSERT_TRUE(f.model.search(0));
    ASSERT_EQ(f.model.rows().size(), 1u);
    ASSERT_TRUE(f.model.changeAddress(0, {*ParseIPText("10.0.0.9"), 0xFF000000, *ParseIPText("10.0.0.254")}));
    f.module.openFails = true;
    EXPECT_FALSE(f.model.search(0));
    EXPECT_EQ(runs, 3);
    std::vector<std::thread::id> threads = f.module.callThreads();
    ASSERT_EQ(threads.size(), 1u + 1 + 3 + 2 + 1) << "list, list; open, count, records; open, change; open";
    EXPECT_EQ(threads[0], std::this_thread::get_id()) << "the adapters are listed in place";
    for (size_t i = 2; i < threads.size(); ++i)
        EXPECT_NE(threads[i], std::this_thread::get_id()) << "call " << i;
    EXPECT_EQ(f.prompter.messageIds(), (std::vector<uint32_t>{0, 61499}));
    EXPECT_TRUE(f.model.rows().empty());
}
