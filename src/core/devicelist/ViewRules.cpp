/*
 * Turns stored settings, the current selection and command numbers into plain values for the view,
 * and keeps no state between calls. A missing setting becomes its default, or no value at all for
 * the web port. For sorting, ToggleSortDirection yields a direction, PadIPForSort makes addresses
 * comparable as text, and SortOrder arranges item indexes through CompareSortKeys. RuleOfCommand
 * picks the rule that IsEnabled then evaluates against the selection, while IsOwnProtocolCommand
 * is a separate test. DeviceImportCommand and DecodeDynamicCommand are two directions of one
 * numbering and have to change together.
 */
#include "core/devicelist/ViewRules.h"

#include "core/Commands.h"
#include "core/devicelist/InstallPath.h"

#include <algorithm>
#include <cstdint>

namespace orvane {

uint32_t DeviceHintStringId(int image) {
    for (const DeviceImage& d : g_deviceImages)
        if (d.index == image)
            return d.hint;
    return 0;
}

// ---- settings ---------------------------------------------------------------------------------

uint32_t ReadRefreshInterval(const SettingsStore& settings) {
    // A stored 0 is returned as 0; only a missing value gives the default.
    return settings.readDword(REG_KEY_LISTVIEWSTATUS, REG_VALUE_REFRESH_INTERVAL).value_or(DEFAULT_REFRESH_INTERVAL);
}

int ReadDeviceTimeoutMs(const SettingsStore& settings) {
    uint32_t seconds = settings.readDword(REG_KEY_REFRESH, REG_VALUE_DEVICE_TIMEOUT).value_or(DEFAULT_DEVICE_TIMEOUT);
    // The range check comes before the multiplication, so the largest result is 3600 * 1000 =
    // 3600000, which fits an int.
    if (seconds < 1 || seconds > MAX_DEVICE_TIMEOUT)
        seconds = DEFAULT_DEVICE_TIMEOUT;
    return static_cast<int>(seconds * 1000);
}

ListViewSettings ReadListViewSettings(const SettingsStore& settings) {
    ListViewSettings s;
    s.style = static_cast<int>(settings.readDword(REG_KEY_LISTVIEWSTATUS, REG_VALUE_STYLE).value_or(0));
    bool allZero = true;
    for (int c = 0; c < 4; ++c) {
        const std::string name = std::string(REG_VALUE_COLUMN) + std::to_string(c);
        uint32_t w = settings.readDword(REG_KEY_LISTVIEWSTATUS, name).value_or(DEFAULT_COLUMN_WIDTH);
        // Widths are stored unsigned; capping at INT32_MAX keeps the cast from giving a negative
        // width.
        s.columnWidths[static_cast<size_t>(c)] = static_cast<int>(std::min<uint32_t>(w, INT32_MAX));
        allZero = allZero && w == 0;
    }
    // Only four zeros together are replaced: 0, 0, 0, 0 becomes 150 each, but 0, 200, 200, 200
    // keeps its zero column.
    if (allZero)
        s.columnWidths.fill(DEFAULT_COLUMN_WIDTH);
    s.refreshInterval = ReadRefreshInterval(settings);
    uint32_t askers = settings.readDword(REG_KEY_LISTVIEWSTATUS, REG_VALUE_REFRESH_ASKERS).value_or(DEFAULT_REFRESH_ASKERS);
    // Clamped to the nearest bound rather than reset to the default: 0 gives 1 and 100 gives 64.
    s.refreshAskers = askers < 1 ? 1 : askers > MAX_REFRESH_ASKERS ? MAX_REFRESH_ASKERS : askers;
    return s;
}

bool WriteListViewSettings(SettingsStore& settings, int style, const std::array<int, 4>& widths,
                           uint32_t refreshInterval) {
    bool ok = settings.writeDword(REG_KEY_LISTVIEWSTATUS, REG_VALUE_STYLE, static_cast<uint32_t>(style));
    // The write stands left of && so that it still runs after an earlier one failed; with ok
    // first, one failure would skip the remaining columns.
    for (int c = 0; c < 4; ++c)
        ok = settings.writeDword(REG_KEY_LISTVIEWSTATUS, std::string(REG_VALUE_COLUMN) + std::to_string(c),
                                 static_cast<uint32_t>(widths[static_cast<size_t>(c)])) &&
             ok;
    ok = settings.writeDword(REG_KEY_LISTVIEWSTATUS, REG_VALUE_REFRESH_INTERVAL, refreshInterval) && ok;
    return ok;
}

std::optional<uint16_t> ReadWebPagePort(const SettingsStore& settings) {
    std::optional<uint32_t> port = settings.readDword(REG_KEY_PRICONFIG, REG_VALUE_WEB_PORT);
    // The check has to precede the narrowing to 16 bits, where 65537 would turn into port 1.
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(*port);
}

// ---- labels and sorting --------------------------------------------------------------------------

std::string ItemLabel(int style, const std::string& name, const std::string& ip) {
    return style == VIEW_STYLE_LARGE_ICONS ? name + "\n(" + ip + ")" : name;
}

std::string PadIPForSort(const std::string& ip) {
    if (ip.empty())
        return {};
    std::string rest = ip, out;
    for (int part = 0; part < 4; ++part) {
        size_t dot = rest.find('.');
        std::string piece = dot == std::string::npos ? rest : rest.substr(0, dot);
        rest = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        while (piece.size() < 3)
            piece.insert(piece.begin(), '0');
        out += piece;
        if (dot != std::string::npos)
            out += '.';
    }
    return out;
}

int ToggleSortDirection(SortDirections& d, int column) {
    // Column 1 has no direction of its own and falls to nullptr, which leaves the current
    // directions untouched.
    int* chosen = column == 0 ? &d.name : column == 2 ? &d.ip : column == 3 ? &d.mac : nullptr;
    if (!chosen)
        return 0;
    // Repeated clicks give 1, -1, 1 and so on. The value is taken before the reset below, which
    // clears the clicked column too.
    int next = *chosen == 0 ? 1 : -*chosen;
    d = SortDirections{};
    *chosen = next;
    return next;
}

int CompareSortKeys(const std::string& a, const std::string& b, int direction) {
    // Returned before direction is applied, and also when both keys are empty, so a and b can each
    // come before the other. Such a comparison must not be given to std::sort, which requires a
    // strict weak ordering.
    if (a.empty() || b.empty())
        return -1;
    // std::string compares as char, which is signed here; the keys compare as unsigned bytes.
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = 0;
    for (size_t i = 0; i < n && c == 0; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        c = x < y ? -1 : x > y ? 1 : 0;
    }
    // When one key is the start of the other, the shorter comes first: "ab" against "abc" gives -1
    // before direction is applied.
    if (c == 0)
        c = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    return c * direction;
}

std::vector<size_t> SortOrder(const std::vector<std::string>& keys, int direction) {
    std::vector<size_t> order(keys.size()), buffer(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Bottom-up merge of runs of 1, 2, 4 and so on, moving indexes and never the keys. Keys "b",
    // "a", "c" with direction 1 give 1, 0, 2 after width 1, and width 2 leaves that as it is.
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t lo = 0; lo < order.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, order.size()), hi = std::min(lo + 2 * width, order.size());
            size_t i = lo, j = mid, k = lo;
            // Taking the left item on 0 keeps equal keys in their earlier order. An empty key on
            // either side also gives -1, so the left item goes first there too.
            while (i < mid && j < hi)
                buffer[k++] = CompareSortKeys(keys[order[i]], keys[order[j]], direction) <= 0 ? order[i++] : order[j++];
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        // The runs cover every index, so buffer is completely filled and becomes the input of the
        // next pass.
        order.swap(buffer);
    }
    return order;
}

// ---- enable rules ----------------------------------------------------------------------------------

bool IsSingleDevice(const SelectionState& s) { return s.selectedCount == 1 && s.firstSelected > 0; }

bool IsEnabled(EnableRule rule, bool adminMode, const SelectionState& s) {
    const bool many = s.selectedCount > 1;
    // Admin mode counts only towards a single selection; many does not look at it.
    const bool single = IsSingleDevice(s) && adminMode;
    switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::A: return adminMode;
    case EnableRule::NotA: return !adminMode;
    case EnableRule::B:
    case EnableRule::C: return single;
    case EnableRule::D: return many || single;
    // With several items selected, E and F both hold, since firstIsOffline describes only the
    // first of them.
    case EnableRule::E: return many || (single && s.firstIsOffline);
    case EnableRule::F: return many || (single && !s.firstIsOffline);
    }
    return true;
}

EnableRule RuleOfCommand(uint32_t command) {
    switch (command) {
    case ID_FILE_NEW_DEVICE:
    case ID_FILE_SEARCH_ALL:
    case ID_FILE_SEARCH_RANGE:
    case ID_ADMIN_LOGOFF: return EnableRule::A;
    case ID_ADMIN_LOGON: return EnableRule::NotA;
    case ID_FILE_DELETE: return EnableRule::D;
    case ID_FILE_ONLINE: return EnableRule::E;
    case ID_FILE_OFFLINE: return EnableRule::F;
    case ID_TOOLS_MENU: return EnableRule::C;
    case ID_TOOLS_ADDRESS_BOOK:
    case ID_TOOLS_FOLDER:
    case ID_TOOLS_PHONE_BOOK:
    case ID_TOOLS_ADDITIONAL_SETTINGS:
    case ID_TOOLS_PIN:
    case ID_TOOLS_UPDATE_FIRMWARE:
    case ID_ADDRESS_IMPORT_FILE:
    case ID_ADDRESS_EXPORT:
    case ID_PROFILES_IMPORT_FILE:
    case ID_PROFILES_EXPORT:
    case ID_PHONE_IMPORT_FILE:
    case ID_PHONE_EXPORT:
    case ID_ADDRESS_IMPORT_OUTLOOK:
    case ID_DEVICE_PROPERTIES: return EnableRule::B;
    // A new command stays enabled in every state until it is given a case here.
    default: return EnableRule::Always;
    }
}

bool IsOwnProtocolCommand(uint32_t command) {
    switch (command) {
    case ID_TOOLS_MENU:
    case ID_TOOLS_ADDRESS_BOOK:
    case ID_TOOLS_FOLDER:
    case ID_TOOLS_PHONE_BOOK:
    case ID_TOOLS_ADDITIONAL_SETTINGS:
    case ID_TOOLS_PIN:
    case ID_TOOLS_UPDATE_FIRMWARE:
    case ID_TOOLS_COLOUR_PROFILE:
    case ID_TOOLS_RESTORE_BACKUP:
    case ID_ADDRESS_IMPORT_FILE:
    case ID_ADDRESS_EXPORT:
    case ID_PROFILES_IMPORT_FILE:
    case ID_PROFILES_EXPORT:
    case ID_PHONE_IMPORT_FILE:
    case ID_PHONE_EXPORT:
    case ID_ADDRESS_IMPORT_OUTLOOK:
    case ID_LDAP_NEW: return true;
    // The imports from a device and the LDAP server entries have no fixed cases, so their number
    // ranges decide.
    default: return DecodeDynamicCommand(command).kind != DynamicCommand::None;
    }
}

// ---- dynamic command numbers -----------------------------------------------------------------------

uint32_t DeviceImportBase(DeviceImport kind) {
    switch (kind) {
    case DeviceImport::AddressBook: return ID_IMPORT_MFP_ADDRESS_BASE;
    case DeviceImport::Profiles: return ID_IMPORT_MFP_PROFILES_BASE;
    case DeviceImport::PhoneBook: return ID_IMPORT_MFP_PHONE_BASE;
    }
    return 0;
}

uint32_t DeviceImportCommand(DeviceImport kind, int k) {
    if (k < 1 || k > MAX_DEVICE_MENU_ENTRIES)
        return 0;
    // k counts from 1, so the base number itself is never given out: address book entry 5 is
    // 0xFE05, which DecodeDynamicCommand turns back into position 4.
    return DeviceImportBase(kind) + static_cast<uint32_t>(k);
}

DynamicCommand DecodeDynamicCommand(uint32_t command) {
    DynamicCommand d;
    struct Range {
        uint32_t first;
        DynamicCommand::Kind kind;
    };
    const Range ranges[] = {
        {ID_IMPORT_MFP_ADDRESS_BASE + 1, DynamicCommand::ImportAddressBook},
        {ID_IMPORT_MFP_PROFILES_BASE + 1, DynamicCommand::ImportProfiles},
        {ID_IMPORT_MFP_PHONE_BASE + 1, DynamicCommand::ImportPhoneBook},
        {ID_LDAP_SERVER_BASE, DynamicCommand::LdapServer},
    };
    for (const Range& r : ranges) {
        // Each range spans 255 numbers, such as 0xFE01 to 0xFEFF, matching the two menu entry
        // limits. The ranges do not overlap, so at most one matches; a bare base such as 0xFE00
        // stays None with position -1.
        if (command >= r.first && command < r.first + 255) {
            d.kind = r.kind;
            d.position = static_cast<int>(command - r.first);
        }
    }
    return d;
}

}  // namespace orvane

namespace orvane {

std::string DeviceWebAddress(const std::string& ip, const std::string& path, std::optional<uint16_t> port) {
    // No slash is put in, so path has to bring its own.
    return port ? ip + ":" + std::to_string(*port) + path : ip + path;
}

const char* WebPageOfCommand(uint32_t command) {
    switch (command) {
    case ID_TOOLS_MENU: return WEB_PAGE_MENU;
    case ID_TOOLS_ADDRESS_BOOK: return WEB_PAGE_ADDRESS_BOOK;
    case ID_TOOLS_FOLDER: return WEB_PAGE_PROFILES;
    case ID_TOOLS_PHONE_BOOK: return WEB_PAGE_PHONE_BOOK;
    case ID_TOOLS_ADDITIONAL_SETTINGS: return WEB_PAGE_COPY;
    case ID_TOOLS_PIN: return WEB_PAGE_PIN;
    // Callers must expect nullptr even for some device commands: ID_TOOLS_UPDATE_FIRMWARE is an
    // own-protocol command but has no page here.
    default: return nullptr;
    }
}

}  // namespace orvane
