// What the device list view decides without a widget: its settings, the labels, sorting,
// the enable rules of the device commands, the status-bar hints and the numbering of the
// dynamic Import > MFP and LDAP entries.
#pragma once

#include "core/Services.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// ---- images ---------------------------------------------------------------------------------

// The image of an item is its displayed state; the same index in the large and small lists.
constexpr int IMAGE_NEW_DEVICE = 0;
constexpr int IMAGE_ONLINE = 1;
constexpr int IMAGE_BUSY = 2;
constexpr int IMAGE_CANNOT_CONNECT = 3;
constexpr int IMAGE_OFFLINE = 4;

struct DeviceImage {
    int index;
    uint32_t largeIcon;  // icon numbers, 32 x 32
    uint32_t smallIcon;  // 16 x 16
    uint32_t hint;       // status-bar hint string
};
constexpr DeviceImage g_deviceImages[] = {
    {IMAGE_NEW_DEVICE, 137, 131, 61548},
    {IMAGE_ONLINE, 133, 134, 61550},
    {IMAGE_BUSY, 138, 132, 61549},
    {IMAGE_CANNOT_CONNECT, 135, 136, 61551},
    {IMAGE_OFFLINE, 157, 159, 61552},
};

// The hint string for the image under the mouse (-1: no item); 0 means empty text.
uint32_t DeviceHintStringId(int image);

// ---- settings ---------------------------------------------------------------------------------

constexpr int VIEW_STYLE_LARGE_ICONS = 0;
constexpr int VIEW_STYLE_DETAILS = 1;
constexpr int DEFAULT_COLUMN_WIDTH = 150;
constexpr uint32_t DEFAULT_REFRESH_INTERVAL = 10;
// Devices a refresh pass asks side by side; 1 asks them one after the other.
constexpr uint32_t DEFAULT_REFRESH_ASKERS = 8;
constexpr uint32_t MAX_REFRESH_ASKERS = 64;

constexpr const char* REG_VALUE_STYLE = "Style";
constexpr const char* REG_VALUE_COLUMN = "Column";  // followed by the column number
constexpr const char* REG_VALUE_REFRESH_INTERVAL = "RefreshTimeInterval";
constexpr const char* REG_VALUE_REFRESH_ASKERS = "RefreshAskers";
// The port of the devices' web pages; absent: the default web port.
constexpr const char* REG_KEY_PRICONFIG = "SOFTWARE\\Karst\\KarstMFP\\PRICONFIG";
constexpr const char* REG_VALUE_WEB_PORT = "WebPagePort";

struct ListViewSettings {
    int style = VIEW_STYLE_LARGE_ICONS;
    std::array<int, 4> columnWidths{DEFAULT_COLUMN_WIDTH, DEFAULT_COLUMN_WIDTH, DEFAULT_COLUMN_WIDTH,
                                    DEFAULT_COLUMN_WIDTH};
    uint32_t refreshInterval = DEFAULT_REFRESH_INTERVAL;
    uint32_t refreshAskers = DEFAULT_REFRESH_ASKERS;
};

// The bound of one device's whole turn in a refresh pass, the start-up poll, the explicit
// refresh, status --watch and the exporter (the product check, the device information and
// the status word together), in seconds: a device over it counts as not answering for that
// pass. 0 and values above MAX_DEVICE_TIMEOUT take the default: there is no turn without a bound.
constexpr const char* REG_KEY_REFRESH = "Software\\Karst\\Orvane\\Refresh";
constexpr const char* REG_VALUE_DEVICE_TIMEOUT = "DeviceTimeout";
constexpr uint32_t DEFAULT_DEVICE_TIMEOUT = 10;
constexpr uint32_t MAX_DEVICE_TIMEOUT = 3600;
// The bound in milliseconds, as the setting gives it.
int ReadDeviceTimeoutMs(const SettingsStore& settings);

// Missing values take their defaults; four widths of 0 become 150 each.
ListViewSettings ReadListViewSettings(const SettingsStore& settings);
// "RefreshTimeInterval" as read (10 when missing).
uint32_t ReadRefreshInterval(const SettingsStore& settings);
// Writes "Style", "Column0" to "Column3" and "RefreshTimeInterval"; false when a write failed.
bool WriteListViewSettings(SettingsStore& settings, int style, const std::array<int, 4>& widths,
                           uint32_t refreshInterval);
// The web-page port setting, when one is given (1 to 65535).
std::optional<uint16_t> ReadWebPagePort(const SettingsStore& settings);

// ---- labels and sorting --------------------------------------------------------------------------

// Column 0 of a device item: "name\n(ip)" with large icons, the name alone otherwise.
std::string ItemLabel(int style, const std::string& name, const std::string& ip);

// 10.0.0.5 -> 010.000.000.005; an empty text stays empty.
std::string PadIPForSort(const std::string& ip);

// The sort directions of the name, IP and MAC columns (g_nSortName, g_nSortIP, g_nSortMAC).
struct SortDirections {
    int name = 0;
    int ip = 0;
    int mac = 0;
};
// A click on a column header: the clicked column's direction becomes 1 when it was 0, else
// its negation, and the others 0. Returns that direction, or 0 for a column that sorts nothing.
int ToggleSortDirection(SortDirections& directions, int column);

// The comparison of two items' keys: -1 when either key is empty, otherwise the byte-wise
// (unsigned, case-sensitive) comparison times direction.
int CompareSortKeys(const std::string& a, const std::string& b, int direction);

// The order of the items after a sort by keys: a merge sort that takes the left item first
// unless the comparison puts it after the right one. It tolerates a comparison that is not a
// strict ordering (empty keys compare before everything, both ways) and never reads out of range.
std::vector<size_t> SortOrder(const std::vector<std::string>& keys, int direction);

// ---- enable rules ----------------------------------------------------------------------------------

enum class EnableRule { Always, A, NotA, B, C, D, E, F };

// The selection as the rules see it.
struct SelectionState {
    int selectedCount = 0;
    int firstSelected = -1;       // item index, -1 when nothing is selected; 0 is New Device
    bool firstIsOffline = false;  // the first selected item's record is off-line
};

bool IsSingleDevice(const SelectionState& s);
bool IsEnabled(EnableRule rule, bool adminMode, const SelectionState& s);
// The rule of a command of the view; Always for commands it does not gate.
EnableRule RuleOfCommand(uint32_t command);

// The commands that speak the system's own protocol to the selected device (its web pages, its
// books, firmware, colour profile and backups, the imports into it): greyed while a standard
// printer (IPP, SNMP) is the selected device.
bool IsOwnProtocolCommand(uint32_t command);

// ---- dynamic command numbers -----------------------------------------------------------------------

enum class DeviceImport { AddressBook, Profiles, PhoneBook };
constexpr uint32_t ID_IMPORT_MFP_ADDRESS_BASE = 0xFE00;
constexpr uint32_t ID_IMPORT_MFP_PROFILES_BASE = 0xFD00;
constexpr uint32_t ID_IMPORT_MFP_PHONE_BASE = 0xFC00;
constexpr uint32_t ID_LDAP_SERVER_BASE = 0xFF01;  // the i-th server (from 0) is 0xFF01 + i
// A range holds this many devices; later devices get no entries (their numbers would run
// into the next range).
constexpr int MAX_DEVICE_MENU_ENTRIES = 255;
constexpr int MAX_LDAP_MENU_ENTRIES = 255;

uint32_t DeviceImportBase(DeviceImport kind);
// The command of the k-th device (k from 1); 0 when k is outside 1 to 255.
uint32_t DeviceImportCommand(DeviceImport kind, int k);

struct DynamicCommand {
    enum Kind { None, ImportAddressBook, ImportProfiles, ImportPhoneBook, LdapServer };
    Kind kind = None;
    int position = -1;  // 0-based position in the device list, or of the LDAP server
};
DynamicCommand DecodeDynamicCommand(uint32_t command);

}  // namespace orvane

namespace orvane {

// The address a device page opens: the IP text and the path ("10.0.0.5/WEB/menuIndex.htm",
// the default scheme and web port), or with the port setting "10.0.0.5:8080/WEB/...".
std::string DeviceWebAddress(const std::string& ip, const std::string& path, std::optional<uint16_t> port);

// The page paths of the device web commands.
constexpr const char* WEB_PAGE_MENU = "/WEB/menuIndex.htm";
constexpr const char* WEB_PAGE_ADDRESS_BOOK = "/WEB/abIndex.htm";
constexpr const char* WEB_PAGE_PROFILES = "/WEB/pfIndex.htm";
constexpr const char* WEB_PAGE_PHONE_BOOK = "/WEB/phoneIndex.htm";
constexpr const char* WEB_PAGE_COPY = "/WEB/copyIndex.htm";
constexpr const char* WEB_PAGE_PIN = "/pinIndex.htm";
// The page of a page command, or nullptr for another command.
const char* WebPageOfCommand(uint32_t command);

}  // namespace orvane
