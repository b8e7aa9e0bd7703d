// The search dialog's logic over a scripted Wirescan module: adapters and the saved choice,
// the search and its messages, the address change and the rows to add.
#include "FakeServices.h"
#include "ScratchDir.h"
#include "core/discovery/SearchDevices.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvane;
using testsupport::ScratchDir;

namespace {

std::array<uint8_t, 6> macOf(uint8_t last) { return {0x02, 0, 0, 0, 0, last}; }

FoundDevice found(uint8_t last, const char* ip, const char* mask, const char* gateway) {
    return {macOf(last), *ParseIPText(ip), *ParseIPText(mask), *ParseIPText(gateway)};
}

// Follows the module's contract (wirescan.h) from scripted results, and records the calls.
class ScriptedWirescan : public WirescanModule {
public:
    std::vector<AdapterRecord> adapters = {{"eth0", "eth0 (10.0.0.1)", "52:54:00:00:00:01"},
                                           {"eth1", "eth1 (192.168.1.5)", "52:54:00:00:00:02"}};
    bool listFails = false, openFails = false, searchFails = false, setFails = false;
    bool firstCallSucceedsWithCount = false;  // a module unlike ours
    std::vector<FoundDevice> devices;
    std::vector<std::string> opened;
    std::vector<DeviceRecordBytes> changes;

    int listAdapters(uint32_t* count, uint32_t size, void* buffer) override {
        if (listFails)
            return 0;
        *count = static_cast<uint32_t>(adapters.size());
        if (size == 0)
            return 1;
        if (size < adapters.size() * kAdapterRecordSize)
            return 0;
        auto* out = static_cast<char*>(buffer);
        for (const AdapterRecord& a : adapters) {
            std::memset(out, 0, kAdapterRecordSize);
            std::strcpy(out, a.id.c_str());
            std::strcpy(out + 261, a.name.c_str());
            std::strcpy(out + 522, a.info.c_str());
            out += kAdapterRecordSize;
        }
        return 1;
    }
    int open(const char* id, const unsigned char* code, int length, const char* model) override {
        EXPECT_EQ(code[0], 0x20);
        EXPECT_EQ(code[1], 0x23);
        EXPECT_EQ(std::string(model, static_cast<size_t>(length)), "KT450F");
        opened.push_back(id);
        return openFails ? 0 : 1;
    }
    int search(int ms, uint32_t* count, uint32_t size, void* buffer) override {
        EXPECT_EQ(ms, 1000);
        *count = static_cast<uint32_t>(devices.size());
        if (size == 0)
            return devices.empty() || firstCallSucceedsWithCount ? 1 : 0;
        if (searchFails || size < devices.size() * kDeviceRecordSize)
            return 0;
        auto* out = static_cast<uint8_t*>(buffer);
        for (const FoundDevice& d : devices) {
            DeviceRecordBytes r = BuildSetAddressRequest(d.mac, {d.ip, d.mask, d.gateway});
            std::memcpy(out, r.data(), r.size());
            out += r.size();
        }
        return 1;
    }
    int setAddress(const unsigned char* record) override {
        DeviceRecordBytes r;
        std::memcpy(r.data(), record, r.size());
        changes.push_back(r);
        return setFails ? 0 : 1;
    }
    std::string lastErrorText() override { return "the module's reason"; }
};

// The model refers to the module and the prompter, so it is declared last: members are built in
// this order and destroyed in reverse, and both outlive the model.
struct Fixture {
    ScratchDir dir;
    ScriptedWirescan module;
    fakes::ScriptedPrompter prompter;
    SearchDevicesModel model{module, prompter, dir.str()};
};

}  // namespace

TEST(SearchDevicesModel, FirstUsePreselectsTheFirstAdapterAndASearchRemembersTheChoice) {
    Fixture f;
    // The scratch directory holds no saved choice yet, so the first of the two adapters is
    // preselected.
    ASSERT_TRUE(f.model.open());
    EXPECT_EQ(f.model.adapters().size(), 2u);
    EXPECT_EQ(f.model.preselectedAdapter(), 0);
    EXPECT_EQ(f.model.chosenAdapter().id, "eth0");

    ASSERT_TRUE(f.model.search(1));
    EXPECT_EQ(f.module.opened, std::vector<std::string>{"eth1"});
    auto saved = ReadAdapterConfig(AdapterConfigPath(f.dir.str()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, f.module.adapters[1]);

    // A second model on the same directory stands for a later opening of the dialog; it can know
    // about eth1 only from the file the first one wrote.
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
    // The module's own reason is put on a second line below the fixed message text.
    EXPECT_EQ(f.prompter.messages()[0].text, "LAN Adapter enumeration error\nthe module's reason");
    EXPECT_EQ(f.prompter.messages()[0].icon, MessageIcon::Warning);
}

TEST(SearchDevicesModel, RowsInColumnOrderAndTheSearchMessages) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.20", "255.255.255.0", "10.0.0.1"), found(2, "10.0.0.21", "255.0.0.0", "10.9.9.9")};
    ASSERT_TRUE(f.model.search(0));
    ASSERT_EQ(f.model.rows().size(), 2u);
    // found() takes address, mask and gateway, while a row holds address, MAC, gateway and mask.
    // Different masks and gateways in the two devices make a swapped column show.
    EXPECT_EQ(f.model.rows()[0], (FoundRow{"10.0.0.20", "02 00 00 00 00 01", "10.0.0.1", "255.255.255.0"}));
    EXPECT_EQ(f.model.rows()[1], (FoundRow{"10.0.0.21", "02 00 00 00 00 02", "10.9.9.9", "255.0.0.0"}));
    EXPECT_TRUE(f.prompter.messages().empty());

    // The module cannot be prepared, or the search fails: the rows (and their devices) stay.
    std::vector<FoundRow> before = f.model.rows();
    f.module.openFails = true;
    EXPECT_FALSE(f.model.search(0));
    f.module.openFails = false;
    // The scripted device changes before the failing search, so rows replaced too early would show
    // 10.0.0.77.
    f.module.devices = {found(7, "10.0.0.77", "255.0.0.0", "10.0.0.1")};
    f.module.searchFails = true;
    EXPECT_FALSE(f.model.search(0));
    // 61499 is reported when the module cannot be opened, 61497 when the search itself fails.
    EXPECT_EQ(f.prompter.messageIds(), (std::vector<uint32_t>{61499, 61497}));
    EXPECT_EQ(f.model.rows(), before);
    EXPECT_EQ(f.model.foundDevices()[1].mac, macOf(2)) << "each row keeps its own device after a failed search";

    // Nothing found: 61861 and an empty list.
    f.module.searchFails = false;
    f.module.devices.clear();
    // Finding nothing is a success: the call returns true, but it clears the old rows, which a
    // failed search does not.
    EXPECT_TRUE(f.model.search(0));
    EXPECT_EQ(f.prompter.messageIds().back(), 61861u);
    EXPECT_TRUE(f.model.rows().empty());
}

TEST(SearchDevicesModel, AModuleThatReportsSuccessWithACountStillHandsItsRecordsOver) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    // A search asks for the count first and then for the records. Here the first call already
    // reports success, and the search must not take that as the end and come back without the
    // device.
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

    // The values are given as address, mask and gateway. All three differ from the current ones,
    // so each shows up in the request below.
    NetworkSetting change{*ParseIPText("192.168.1.30"), *ParseIPText("255.255.0.0"), *ParseIPText("192.168.0.1")};
    ASSERT_TRUE(f.model.changeAddress(0, change));
    EXPECT_TRUE(f.model.rows().empty()) << "the changed row leaves the list; the device is not added";
    ASSERT_EQ(f.prompter.messages().size(), 1u);
    EXPECT_EQ(f.prompter.messages()[0].text, "Please reboot the device :192.168.1.30");
    EXPECT_EQ(f.prompter.messages()[0].buttons, MessageButtons::Ok);
    // m_setRequest byte for byte, and the module prepared again before the change.
    ASSERT_EQ(f.module.changes.size(), 1u);
    // A zero byte, the six MAC bytes, then address, mask and gateway, each followed by two zero
    // bytes: 1 + 6 + 3 * (4 + 2) = 25 bytes. Each address is stored in the order it is written,
    // 192 first.
    const DeviceRecordBytes expected = {0, 0x02, 0, 0, 0, 0, 5, 192, 168, 1, 30, 0, 0,
                                        255, 255, 0, 0, 0, 0, 192, 168, 0, 1, 0, 0};
    EXPECT_EQ(f.module.changes[0], expected);
    // One open for the search and one for the change.
    EXPECT_EQ(f.module.opened.size(), 2u);
}

TEST(SearchDevicesModel, OtherRowsKeepTheirOwnValuesAndTheirOwnDevices) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.255.0.0", "10.0.9.9"),
                        found(3, "10.0.0.3", "255.255.255.0", "10.0.0.99")};
    ASSERT_TRUE(f.model.search(0));
    // Device 1 takes the address that device 3 already shows. Its row leaves the list, so device 2
    // moves from index 1 to index 0. The message with id 0 is the request to reboot.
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
    // Byte 6 is the last byte of the MAC address in the request, so 2 means device 2. If rows and
    // devices were not removed together, this would still be device 1.
    EXPECT_EQ(f.module.changes[1][6], 2);
}

TEST(SearchDevicesModel, AFailedChangeKeepsTheRows) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254")};
    ASSERT_TRUE(f.model.search(0));
    f.module.setFails = true;
    EXPECT_FALSE(f.model.changeAddress(0, {*ParseIPText("10.0.0.9"), 0xFF000000, *ParseIPText("10.0.0.254")}));
    // Cleared so that the second failure can come only from opening the module. The two messages
    // then tell the cases apart: 61497 for the refused change, 61499 for the open.
    f.module.setFails = false;
    f.module.openFails = true;
    EXPECT_FALSE(f.model.changeAddress(0, {*ParseIPText("10.0.0.9"), 0xFF000000, *ParseIPText("10.0.0.254")}));
    EXPECT_EQ(f.prompter.messageIds(), (std::vector<uint32_t>{61497, 61499}));
    EXPECT_EQ(f.model.rows().size(), 1u);
    // An index past the last row is refused and not used to look up a device.
    EXPECT_FALSE(f.model.changeAddress(5, {})) << "no such row";
}

TEST(SearchDevicesModel, AddTakesTheSelectedRowsInIndexOrder) {
    Fixture f;
    ASSERT_TRUE(f.model.open());
    f.module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.0.0.0", "10.0.0.254"),
                        found(3, "10.0.0.3", "255.0.0.0", "10.0.0.254")};
    ASSERT_TRUE(f.model.search(0));
    // The selection comes unordered, with index 2 twice and no row 9. The result is sorted, has
    // each row once and leaves out the missing one, so rows 0 and 2 remain.
    EXPECT_EQ(f.model.addressesToAdd({2, 0, 2, 9}), (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));
    EXPECT_TRUE(f.model.addressesToAdd({}).empty());
}

TEST(SearchDevicesModel, ButtonsFollowTheSelection) {
    struct Case {
        size_t selected;
        bool changeIP, add;
    };
    // Changing an address needs exactly one selected row, adding needs at least one.
    for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{2, false, true}, Case{5, false, true}}) {
        SelectionButtons b = ButtonsForSelection(c.selected);
        EXPECT_EQ(b.changeIP, c.changeIP) << c.selected;
        EXPECT_EQ(b.add, c.add) << c.selected;
    }
}
