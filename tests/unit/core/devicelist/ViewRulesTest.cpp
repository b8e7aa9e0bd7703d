// The view's decisions without a widget: settings, labels, sorting, enable rules, numbering.
#include "core/Commands.h"
#include "core/devicelist/InstallPath.h"
#include "core/devicelist/ViewRules.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

using namespace orvane;

// Nothing is stored, so each value read here is the default the reader falls back on.
TEST(ListViewSettings, AFirstStartHasLargeIconsFourColumnsOf150AndTenSeconds) {
    fakes::MemorySettingsStore store;
    ListViewSettings s = ReadListViewSettings(store);
    EXPECT_EQ(s.style, VIEW_STYLE_LARGE_ICONS);
    EXPECT_EQ(s.columnWidths, (std::array<int, 4>{150, 150, 150, 150}));
    EXPECT_EQ(s.refreshInterval, 10u);
    EXPECT_EQ(s.refreshAskers, DEFAULT_REFRESH_ASKERS);
}

// The 150 replaces the widths only when all four are 0. With 0, 0, 80, 0 stored, the three zeros
// are kept as real widths.
TEST(ListViewSettings, FourZeroWidthsBecome150ButOneNonZeroKeepsThemAll) {
    struct Case {
        std::array<uint32_t, 4> stored;
        std::array<int, 4> expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {150, 150, 150, 150}},
        {{0, 0, 80, 0}, {0, 0, 80, 0}},
        {{90, 100, 110, 120}, {90, 100, 110, 120}},
    };
    for (const Case& c : cases) {
        // A new store for each case, so no width of an earlier case can be read. The columns are
        // stored one by one as Column0 to Column3.
        fakes::MemorySettingsStore store;
        for (int i = 0; i < 4; ++i)
            store.writeDword(REG_KEY_LISTVIEWSTATUS, "Column" + std::to_string(i), c.stored[static_cast<size_t>(i)]);
        EXPECT_EQ(ReadListViewSettings(store).columnWidths, c.expected);
    }
}

TEST(ListViewSettings, WrittenValuesReadBack) {
    fakes::MemorySettingsStore store;
    EXPECT_TRUE(WriteListViewSettings(store, VIEW_STYLE_DETAILS, {10, 20, 30, 40}, 30));
    ListViewSettings s = ReadListViewSettings(store);
    EXPECT_EQ(s.style, VIEW_STYLE_DETAILS);
    EXPECT_EQ(s.columnWidths, (std::array<int, 4>{10, 20, 30, 40}));
    EXPECT_EQ(s.refreshInterval, 30u);
    EXPECT_EQ(ReadRefreshInterval(store), 30u);
    store.setReadOnly(true);
    // A store that refuses to write must show in the return value.
    EXPECT_FALSE(WriteListViewSettings(store, 0, {1, 2, 3, 4}, 10));
}

TEST(ListViewSettings, AskersAndWebPortAreBounded) {
    fakes::MemorySettingsStore store;
    EXPECT_FALSE(ReadWebPagePort(store).has_value());
    store.writeDword(REG_KEY_PRICONFIG, REG_VALUE_WEB_PORT, 8080);
    EXPECT_EQ(ReadWebPagePort(store), 8080);
    // A port ends at 65535, so 70000 is treated like no port at all and not cut down to fit.
    store.writeDword(REG_KEY_PRICONFIG, REG_VALUE_WEB_PORT, 70000);
    EXPECT_FALSE(ReadWebPagePort(store).has_value());
    // Unlike the port, the number of askers is moved to the nearest bound: 0 becomes 1, since a
    // pass needs at least one, and 1000 becomes the maximum.
    store.writeDword(REG_KEY_LISTVIEWSTATUS, REG_VALUE_REFRESH_ASKERS, 0);
    EXPECT_EQ(ReadListViewSettings(store).refreshAskers, 1u);
    store.writeDword(REG_KEY_LISTVIEWSTATUS, REG_VALUE_REFRESH_ASKERS, 1000);
    EXPECT_EQ(ReadListViewSettings(store).refreshAskers, MAX_REFRESH_ASKERS);
}

TEST(ItemLabel, NameAndAddressWithLargeIconsNameAloneOtherwise) {
    EXPECT_EQ(ItemLabel(VIEW_STYLE_LARGE_ICONS, "Box", "10.0.0.5"), "Box\n(10.0.0.5)");
    EXPECT_EQ(ItemLabel(VIEW_STYLE_DETAILS, "Box", "10.0.0.5"), "Box");
}

TEST(Sorting, PadIPForSort) {
    const std::pair<const char*, const char*> cases[] = {
        {"10.0.0.5", "010.000.000.005"}, {"192.168.1.200", "192.168.001.200"}, {"", ""},
        {"1.2", "001.002000000"},        {"abcd.1.2.3", "abcd.001.002.003"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PadIPForSort(c.first), c.second) << c.first;
}

// Repeated clicks on column 2 give 1, -1, 1. Sorting by another column sets the former one back to
// 0, so its next click starts ascending again. Column 1 returns 0 and leaves the others alone,
// which is why the name is still at 1 after it.
TEST(Sorting, DirectionsToggleAndResetTheOtherColumns) {
    SortDirections d;
    EXPECT_EQ(ToggleSortDirection(d, 2), 1);
    EXPECT_EQ(ToggleSortDirection(d, 2), -1);
    EXPECT_EQ(ToggleSortDirection(d, 2), 1);
    EXPECT_EQ(ToggleSortDirection(d, 0), 1);
    EXPECT_EQ(d.ip, 0);
    EXPECT_EQ(ToggleSortDirection(d, 1), 0);  // the status column sorts nothing
    EXPECT_EQ(d.name, 1);
    EXPECT_EQ(ToggleSortDirection(d, 3), 1);
    EXPECT_EQ(d.name, 0);
}

TEST(Sorting, TheIPColumnTwiceSortsAscendingThenDescending) {
    std::vector<std::string> keys;
    for (const char* ip : {"10.0.0.20", "10.0.0.3", "9.1.1.1"})
        keys.push_back(PadIPForSort(ip));
    EXPECT_EQ(SortOrder(keys, 1), (std::vector<size_t>{2, 1, 0}));
    EXPECT_EQ(SortOrder(keys, -1), (std::vector<size_t>{0, 1, 2}));
}

TEST(Sorting, KeysCompareAsUnsignedBytesAndEmptyKeysCompareLess) {
    EXPECT_EQ(CompareSortKeys("a", "b", 1), -1);
    EXPECT_EQ(CompareSortKeys("a", "b", -1), 1);
    EXPECT_EQ(CompareSortKeys("B", "a", 1), -1);  // case-sensitive
    // The first byte is 0xC3, or 195, against 122 for 'z'. Compared as signed characters it would
    // be negative and come out smaller.
    EXPECT_EQ(CompareSortKeys("\xC3\xA9", "z", 1), 1);  // a byte above 0x7F is larger
    EXPECT_EQ(CompareSortKeys("ab", "a", 1), 1);
    EXPECT_EQ(CompareSortKeys("", "a", 1), -1);
    EXPECT_EQ(CompareSortKeys("a", "", -1), -1);
    // An order that is no ordering still sorts every item exactly once.
    std::vector<std::string> keys{"c", "", "a", "", "b"};
    std::vector<size_t> order = SortOrder(keys, 1);
    // The indexes are sorted only to show that each appears once. The order itself is left
    // unchecked, because with empty keys among them it is not well defined.
    std::vector<size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(EnableRules, TheTableOfRulesAToF) {
    struct Case {
        const char* what;
        SelectionState sel;
        bool admin;
        // A, NotA, B, C, D, E, F
        std::array<bool, 7> enabled;
    };
    // The values are the number of selected items, an index and the off-line flag. Index 0 is the
    // New Device item, which counts as selected but is no device.
    const SelectionState none{0, -1, false};
    const SelectionState newDevice{1, 0, false};
    const SelectionState onlineDevice{1, 2, false};
    const SelectionState offlineDevice{1, 2, true};
    const SelectionState two{2, 1, false};
    // A follows the administrator flag and NotA is its opposite. B and C want an administrator and
    // exactly one real device. With one device, E holds when it is off-line and F when it is
    // on-line. With two items D, E and F hold whatever the flags, even without an administrator.
    const Case cases[] = {
        {"nothing, admin", none, true, {true, false, false, false, false, false, false}},
        {"New Device item, admin", newDevice, true, {true, false, false, false, false, false, false}},
        {"on-line device, admin", onlineDevice, true, {true, false, true, true, true, false, true}},
        {"off-line device, admin", offlineDevice, true, {true, false, true, true, true, true, false}},
        {"on-line device, no admin", onlineDevice, false, {false, true, false, false, false, false, false}},
        {"two items, no admin", two, false, {false, true, false, false, true, true, true}},
        {"two items, admin", two, true, {true, false, false, false, true, true, true}},
    };
    // The order has to match the columns of the enabled arrays, since both are read with the same
    // index.
    const EnableRule rules[] = {EnableRule::A, EnableRule::NotA, EnableRule::B, EnableRule::C,
                                EnableRule::D, EnableRule::E,    EnableRule::F};
    for (const Case& c : cases)
        for (size_t r = 0; r < 7; ++r)
            EXPECT_EQ(IsEnabled(rules[r], c.admin, c.sel), c.enabled[r]) << c.what << ", rule " << r;
}

// A command is only mapped to its rule here; whether it can be used follows from IsEnabled with
// the current selection.
TEST(EnableRules, CommandsCarryTheirRules) {
    EXPECT_EQ(RuleOfCommand(ID_FILE_NEW_DEVICE), EnableRule::A);
    EXPECT_EQ(RuleOfCommand(ID_FILE_DELETE), EnableRule::D);
    EXPECT_EQ(RuleOfCommand(ID_FILE_ONLINE), EnableRule::E);
    EXPECT_EQ(RuleOfCommand(ID_FILE_OFFLINE), EnableRule::F);
    EXPECT_EQ(RuleOfCommand(ID_ADMIN_LOGON), EnableRule::NotA);
    EXPECT_EQ(RuleOfCommand(ID_TOOLS_MENU), EnableRule::C);
    for (uint32_t b : {ID_TOOLS_ADDRESS_BOOK, ID_TOOLS_PIN, ID_TOOLS_UPDATE_FIRMWARE, ID_ADDRESS_IMPORT_OUTLOOK})
        EXPECT_EQ(RuleOfCommand(b), EnableRule::B) << b;
    for (uint32_t always : {ID_REFRESH, ID_REFRESH_ALL, ID_SELECT_ALL, ID_FILE_REFRESH_FREQUENCY, ID_LDAP_NEW,
                            ID_LDAP_CONFIGURATION, ID_TOOLS_COLOUR_PROFILE, ID_VIEW_DETAILS})
        EXPECT_EQ(RuleOfCommand(always), EnableRule::Always) << always;
}

// The high byte stands for the kind of command and the low byte for the device, counted from 1:
// phone book 255 is 0xFCFF, and 256 would give 0xFD00, which belongs to the profiles. Numbers
// outside the range give 0. Decoding returns a position counted from 0, so 0xFE02 is position 1,
// and a low byte of 0 names no device.
TEST(DynamicCommands, NumbersOfTheKthDeviceAndBack) {
    EXPECT_EQ(DeviceImportCommand(DeviceImport::AddressBook, 1), 0xFE01u);
    EXPECT_EQ(DeviceImportCommand(DeviceImport::Profiles, 3), 0xFD03u);
    EXPECT_EQ(DeviceImportCommand(DeviceImport::PhoneBook, 255), 0xFCFFu);
    EXPECT_EQ(DeviceImportCommand(DeviceImport::PhoneBook, 256), 0u);  // would run into the next range
    EXPECT_EQ(DeviceImportCommand(DeviceImport::PhoneBook, 0), 0u);
    DynamicCommand d = DecodeDynamicCommand(0xFE02);
    EXPECT_EQ(d.kind, DynamicCommand::ImportAddressBook);
    EXPECT_EQ(d.position, 1);
    d = DecodeDynamicCommand(0xFF01);
    EXPECT_EQ(d.kind, DynamicCommand::LdapServer);
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(DecodeDynamicCommand(0xFD00).kind, DynamicCommand::None);
    EXPECT_EQ(DecodeDynamicCommand(ID_FILE_NEW_DEVICE).kind, DynamicCommand::None);
}

// Images 1 and 2 have their texts in crossed order, 61550 and 61549, so the number cannot be had
// by adding the index to a base. An index without a text gives 0.
TEST(Hints, ImageIndexToStatusBarText) {
    EXPECT_EQ(DeviceHintStringId(0), 61548u);
    EXPECT_EQ(DeviceHintStringId(1), 61550u);
    EXPECT_EQ(DeviceHintStringId(2), 61549u);
    EXPECT_EQ(DeviceHintStringId(3), 61551u);
    EXPECT_EQ(DeviceHintStringId(4), 61552u);
    EXPECT_EQ(DeviceHintStringId(-1), 0u);
    EXPECT_EQ(DeviceHintStringId(7), 0u);
}
