/*
 * Builds the main menu and the context menus as trees of command, popup and separator entries, and
 * changes such trees to suit a device's state or a language. MainMenu and ContextMenus return a
 * fresh tree by value, so removed entries come back only by building another. Entries are reached
 * by command number or by position. The position paths, the popup texts and the trimming of the
 * icon popup depend on the order written here, so texts go in before entries are removed.
 */
#include "core/app/MenuModel.h"

#include "core/Commands.h"
#include "core/devicelist/ViewRules.h"

#include <algorithm>
#include <optional>

namespace orvane {

MenuEntry MenuEntry::item(uint32_t command, std::string text, bool greyed) {
    MenuEntry e;
    e.kind = Command;
    e.command = command;
    e.text = std::move(text);
    e.greyed = greyed;
    return e;
}

MenuEntry MenuEntry::separator() {
    MenuEntry e;
    e.kind = Separator;
    return e;
}

MenuEntry MenuEntry::popup(std::string text, std::vector<MenuEntry> items, bool greyed) {
    MenuEntry e;
    e.kind = Popup;
    e.text = std::move(text);
    e.items = std::move(items);
    e.greyed = greyed;
    return e;
}

// Searches depth first, so a command that occurs twice yields the earlier entry; popups and
// separators themselves do not match. The pointer leads into the tree and is lost once the list
// holding the entry is changed.
const MenuEntry* MenuEntry::find(uint32_t cmd) const {
    if (kind == Command && command == cmd)
        return this;
    for (const MenuEntry& e : items)
        if (const MenuEntry* found = e.find(cmd))
            return found;
    return nullptr;
}

// Each number picks a child of the popup reached so far, separators counted; an empty path stays
// at this entry. A step through a command, a position out of range or an end that is no popup
// gives nullptr.
MenuEntry* MenuEntry::at(const std::vector<int>& path) {
    MenuEntry* e = this;
    for (int pos : path) {
        if (e->kind != Popup || pos < 0 || static_cast<size_t>(pos) >= e->items.size())
            return nullptr;
        e = &e->items[static_cast<size_t>(pos)];
    }
    return e->kind == Popup ? e : nullptr;
}

namespace {

using E = MenuEntry;

std::vector<MenuEntry> mfpSubmenu() { return {E::item(ID_IMPORT_MFP_EMPTY, "Empty", true)}; }

}  // namespace

// The order is data: the paths below and the popup texts count positions, separators included. A
// new entry ahead of Address Book Manager would move that popup from 1 to 2, and the Folder
// Manager path would then lead to the address book's MFP submenu.
MenuEntry MainMenu() {
    E file = E::popup("&File", {
        E::item(ID_FILE_NEW_DEVICE, "&New Device..."),
        E::item(ID_FILE_SEARCH_ALL, "&Search All Devices..."),
        E::item(ID_FILE_SEARCH_RANGE, "Search &Address Range..."),
        E::item(ID_FILE_DELETE, "&Delete\tDel"),
        E::separator(),
        E::item(ID_FILE_REFRESH_FREQUENCY, "&Refresh Frequency..."),
        E::separator(),
        E::item(ID_FILE_ONLINE, "&On-line"),
        E::item(ID_FILE_OFFLINE, "O&ff-line"),
        E::separator(),
        E::item(ID_APP_EXIT, "&Exit"),
        // Administrator mode: after the items above, so their positions stay.
        E::separator(),
        E::item(ID_ADMIN_LOGOFF, "Administrator Lo&goff"),
        E::item(ID_ADMIN_LOGON, "Administrator &Logon"),
    });
    E view = E::popup("&View", {
        E::item(ID_VIEW_TOOLBAR, "&Toolbar"),
        E::item(ID_VIEW_STATUS_BAR, "&Status Bar"),
        E::separator(),
        E::item(ID_VIEW_LARGEICON, "&Large Icon"),
        E::item(ID_VIEW_DETAILS, "&Details"),
    });
    E tools = E::popup("&Tools", {
        E::item(ID_TOOLS_MENU, "&Menu..."),
        E::popup("Address &Book Manager...", {
            E::item(ID_TOOLS_ADDRESS_BOOK, "Address Book"),
            E::popup("Import", {
                E::item(ID_ADDRESS_IMPORT_FILE, "File"),
                E::popup("MFP", mfpSubmenu()),
                E::item(ID_ADDRESS_IMPORT_OUTLOOK, "Outlook"),
                E::popup("LDAP", {E::item(ID_LDAP_NEW, "New")}),
            }),
            E::item(ID_ADDRESS_EXPORT, "Export"),
        }),
        E::popup("&Folder Manager...", {
            E::item(ID_TOOLS_FOLDER, "Folder"),
            E::popup("Import", {
                E::item(ID_PROFILES_IMPORT_FILE, "File"),
                E::popup("MFP", mfpSubmenu()),
            }),
            E::item(ID_PROFILES_EXPORT, "Export"),
        }),
        E::popup("Phone Book Manager", {
            E::item(ID_TOOLS_PHONE_BOOK, "Phone Book"),
            E::popup("Import", {
                E::item(ID_PHONE_IMPORT_FILE, "File"),
                E::popup("MFP", mfpSubmenu()),
            }),
            E::item(ID_PHONE_EXPORT, "Export"),
        }),
        E::separator(),
        E::item(ID_TOOLS_UPDATE_FIRMWARE, "Update &Firmware..."),
        // The copier colour profile tool: after the items above, so their positions stay.
        E::item(ID_TOOLS_COLOUR_PROFILE, "Copier &Colour Profile..."),
        // R: B is Address Book Manager's.
        E::item(ID_TOOLS_RESTORE_BACKUP, "&Restore from Backup..."),
    });
    E help = E::popup("&Help", {
        E::item(ID_HELP_CONTENTS, "&Contents"),
        E::separator(),
        E::item(ID_APP_ABOUT, "&About Orvane"),
    });
    return E::popup("", {file, view, tools, help});
}

// Entry 1 of Tools is Address Book Manager, entry 1 of that is Import, and entry 1 of Import is
// MFP. The numbers start at 0 and have the form MenuEntry::at takes from the root of MainMenu.
const std::vector<int>& AddressImportMfpPath() {
    static const std::vector<int> path{MENU_TOOLS, 1, 1, 1};
    return path;
}
const std::vector<int>& ProfilesImportMfpPath() {
    static const std::vector<int> path{MENU_TOOLS, 2, 1, 1};
    return path;
}
const std::vector<int>& PhoneImportMfpPath() {
    static const std::vector<int> path{MENU_TOOLS, 3, 1, 1};
    return path;
}
// LDAP is entry 3 of the address book's Import, after File, MFP and Outlook.
const std::vector<int>& LdapSubmenuPath() {
    static const std::vector<int> path{MENU_TOOLS, 1, 1, 3};
    return path;
}

MenuEntry ContextMenus() {
    E update = E::popup("&Update", {E::item(ID_TOOLS_UPDATE_FIRMWARE, "&Firmware...")});
    // adjustOwnEntries drops entries from the end of this popup by count. An entry added near the
    // end must either be one AdjustIconPopup sets aside or be allowed for in those counts.
    E icon = E::popup("ICON", {
        E::item(ID_TOOLS_MENU, "&Menu..."),
        E::item(ID_TOOLS_ADDRESS_BOOK, "&Address Book Manager..."),
        E::item(ID_TOOLS_FOLDER, "&Folder Manager..."),
        E::item(ID_TOOLS_PHONE_BOOK, "PhoneBook Manager"),
        E::separator(),
        update,
        E::separator(),
        E::item(ID_REFRESH_ALL, "R&efresh"),
        E::item(ID_FILE_DELETE, "&Delete"),
        E::separator(),
        E::item(ID_FILE_ONLINE, "&On-line"),
        E::item(ID_FILE_OFFLINE, "Off-lin&e"),
        // After the items above, so their positions stay (AdjustIconPopup keeps them last).
        E::item(ID_TOOLS_RESTORE_BACKUP, "&Restore from Backup..."),
        E::item(ID_DEVICE_PROPERTIES, "&Properties..."),
    });
    // A copy, so greying it leaves the Update popup already placed in ICON usable.
    E greyedUpdate = update;
    greyedUpdate.greyed = true;
    E others = E::popup("OTHERS", {
        E::item(ID_FILE_ONLINE, "&On-line"),
        E::item(ID_FILE_OFFLINE, "Off-lin&e"),
        E::separator(),
        E::item(ID_REFRESH, "&Refresh"),
        E::item(ID_FILE_DELETE, "&Delete"),
        E::separator(),
        greyedUpdate,
    });
    E background = E::popup("BackGround", {
        E::item(ID_FILE_NEW_DEVICE, "&New Device..."),
        E::separator(),
        E::item(ID_SELECT_ALL, "&Select All"),
        E::item(ID_REFRESH_ALL, "&Refresh All"),
    });
    E backup = E::popup("BACKUP", {});  // never shown
    return E::popup("", {icon, others, background, backup});
}

namespace {

// Looks only at the popup's own entries, not inside nested popups, and removes the first match; a
// command that is absent changes nothing.
void removeCommand(MenuEntry& popup, uint32_t command) {
    auto& items = popup.items;
    auto it = std::find_if(items.begin(), items.end(),
                           [command](const MenuEntry& e) { return e.kind == MenuEntry::Command && e.command == command; });
    if (it != items.end())
        items.erase(it);
}

void removeLast(MenuEntry& popup, int times) {
    // A separator or a nested popup counts as one entry. The empty check matters because pop_back
    // on an empty vector is undefined.
    for (int i = 0; i < times && !popup.items.empty(); ++i)
        popup.items.pop_back();
}

bool adjustOwnEntries(MenuEntry& icon, int image) {
    switch (image) {
    case IMAGE_NEW_DEVICE:
    case IMAGE_BUSY: return false;
    case IMAGE_ONLINE: removeCommand(icon, ID_FILE_ONLINE); return true;
    case IMAGE_CANNOT_CONNECT:
        for (uint32_t c : {ID_FILE_ONLINE, ID_TOOLS_MENU, ID_TOOLS_ADDRESS_BOOK, ID_TOOLS_FOLDER})
            removeCommand(icon, c);
        // Runs after the removals above, which leave Off-line at the end. The three dropped are
        // therefore Off-line, the separator before it and Delete, and the popup's own entries end
        // with Refresh.
        removeLast(icon, 3);
        return true;
    case IMAGE_OFFLINE:
        removeCommand(icon, ID_REFRESH_ALL);
        removeCommand(icon, ID_FILE_OFFLINE);
        // With Off-line already gone, the last two are On-line and its separator, so the list ends
        // with Delete. Counting first would take the two commands and leave a separator at the
        // end.
        removeLast(icon, 2);
        return true;
    default: return true;
    }
}

}  // namespace

bool AdjustIconPopup(MenuEntry& icon, int image) {
    // The restore and properties entries follow the popup's own entries, which the removals
    // below count from the end: they are set aside while those are made and stay the last
    // entries in every state.
    std::vector<MenuEntry> trailing;
    while (!icon.items.empty() && icon.items.back().kind == MenuEntry::Command &&
           (icon.items.back().command == ID_TOOLS_RESTORE_BACKUP ||
            icon.items.back().command == ID_DEVICE_PROPERTIES)) {
        // Entries come off from the back, so each goes in at the front to keep Restore ahead of
        // Properties.
        trailing.insert(trailing.begin(), std::move(icon.items.back()));
        icon.items.pop_back();
    }
    const bool shown = adjustOwnEntries(icon, image);
    for (MenuEntry& e : trailing)
        icon.items.push_back(std::move(e));
    return shown;
}

// Reaches the popups and their direct entries only: Update is greyed as an entry, while the
// Firmware command inside it is left as it was.
void GreyAllEntries(MenuEntry& contextMenus) {
    for (MenuEntry& popup : contextMenus.items)
        for (MenuEntry& e : popup.items)
            if (e.kind != MenuEntry::Separator)
                e.greyed = true;
}

const std::vector<uint32_t>& ToolbarCommands() {
    static const std::vector<uint32_t> commands{ID_FILE_NEW_DEVICE, ID_FILE_DELETE,      0,
                                                ID_TOOLS_MENU,      ID_TOOLS_ADDRESS_BOOK, ID_TOOLS_FOLDER,
                                                ID_TOOLS_PHONE_BOOK, 0,                  ID_APP_ABOUT,
                                                ID_TOOLS_ADDITIONAL_SETTINGS};
    return commands;
}

const std::vector<Accelerator>& Accelerators() {
    static const std::vector<Accelerator> accelerators{
        {"Ctrl+N", ID_FILE_NEW_DEVICE}, {"Del", ID_FILE_DELETE},      {"Ctrl+P", ID_FILE_PRINT},
        {"F6", ID_NEXT_PANE},           {"Shift+F6", ID_PREV_PANE},
    };
    return accelerators;
}

// Commands are matched by number wherever they occur, popups by position path. An empty prefix
// gives "2" for Tools and "2.1" for its Address Book Manager; a prefix ending in a colon, such as
// "202:", gives "202:0" and then "202:0.5". Entries without a text of their own keep the present
// one.
void ApplyMenuTexts(MenuEntry& menu, const MenuTexts& texts, const std::string& prefix) {
    for (size_t i = 0; i < menu.items.size(); ++i) {
        MenuEntry& e = menu.items[i];
        const std::string path =
            prefix.empty() || prefix.back() == ':' ? prefix + std::to_string(i) : prefix + "." + std::to_string(i);
        if (e.kind == MenuEntry::Command) {
            auto it = texts.commands.find(e.command);
            // The whole text is replaced, shortcut part included: a new text for Delete needs its
            // own tab and key name to go on showing them.
            if (it != texts.commands.end())
                e.text = it->second;
        } else if (e.kind == MenuEntry::Popup) {
            auto it = texts.popups.find(path);
            if (it != texts.popups.end())
                e.text = it->second;
            // Runs whether or not the popup itself had a text, so entries below an untranslated
            // popup are still reached.
            ApplyMenuTexts(e, texts, path);
        }
    }
}

}  // namespace orvane
