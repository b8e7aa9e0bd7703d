// The English menus, toolbar and accelerators of the program as data: the front end builds
// its widgets from them, tests compare them by position and command number, and a language
// pack may replace their texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane {

struct MenuEntry {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    uint32_t command = 0;  // Command only
    std::string text;      // "&New Device..." ("\t" precedes a shortcut's text); empty for a separator
    bool greyed = false;   // greyed in the resource
    std::vector<MenuEntry> items;  // Popup only

    static MenuEntry item(uint32_t command, std::string text, bool greyed = false);
    static MenuEntry separator();
    static MenuEntry popup(std::string text, std::vector<MenuEntry> items, bool greyed = false);

    // The first entry (this one or below it) with the command; nullptr when there is none.
    const MenuEntry* find(uint32_t command) const;
    // The popup at a path of positions from this one (every step must be a popup).
    MenuEntry* at(const std::vector<int>& path);
};

// Main menu 128: the popups File, View, Tools, Help at positions 0 to 3.
MenuEntry MainMenu();

// Positions in the main menu that other parts reach submenus by.
constexpr int MENU_FILE = 0;
constexpr int MENU_VIEW = 1;
constexpr int MENU_TOOLS = 2;
constexpr int MENU_HELP = 3;
// Tools > Address Book Manager > Import > MFP, and the others.
const std::vector<int>& AddressImportMfpPath();
const std::vector<int>& ProfilesImportMfpPath();
const std::vector<int>& PhoneImportMfpPath();
const std::vector<int>& LdapSubmenuPath();
// The manager popups of Tools whose state follows rule C: positions 1, 2, 3.
constexpr int TOOLS_MANAGER_POPUPS[] = {1, 2, 3};

// Context menus 202: "ICON", "OTHERS", "BackGround", "BACKUP" at positions 0 to 3.
MenuEntry ContextMenus();
constexpr int POPUP_ICON = 0;
constexpr int POPUP_OTHERS = 1;
constexpr int POPUP_BACKGROUND = 2;
constexpr int POPUP_BACKUP = 3;

// "ICON" as shown for an item of the given image; false when no menu is shown at all.
bool AdjustIconPopup(MenuEntry& icon, int image);
// Greys every entry of every popup (by position), as when administrator mode is off.
void GreyAllEntries(MenuEntry& contextMenus);

// Toolbar 128: command numbers in order, 0 for a separator.
const std::vector<uint32_t>& ToolbarCommands();

struct Accelerator {
    std::string key;  // "Ctrl+N", "Del", "F6", "Shift+F6" (portable key text)
    uint32_t command;
};
const std::vector<Accelerator>& Accelerators();

// A language pack's menu texts: by command number, and popups by their path of positions
// ("2.1" is Tools > Address Book Manager; "202:0" the ICON popup of the context menus).
struct MenuTexts {
    std::map<uint32_t, std::string> commands;
    std::map<std::string, std::string> popups;
};
// Main menu: prefix "" ; context menus: prefix "202:".
void ApplyMenuTexts(MenuEntry& menu, const MenuTexts& texts, const std::string& prefix = "");

}  // namespace orvane
