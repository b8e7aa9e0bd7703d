// The numbers of the program's commands, window messages, timers, dialogs and controls.
// They are the identifiers everywhere: a menu entry or toolbar button carries its command
// number, a control its number, a message its string number.
#pragma once

#include <cstdint>

namespace orvane {

// ---- commands ---------------------------------------------------------------------------------

// File
constexpr uint32_t ID_FILE_NEW_DEVICE = 32773;
constexpr uint32_t ID_FILE_SEARCH_ALL = 32801;
// Search Address Range...: printers of every kind over the IP layer, address by address.
constexpr uint32_t ID_FILE_SEARCH_RANGE = 32962;
constexpr uint32_t ID_FILE_DELETE = 32775;
constexpr uint32_t ID_FILE_REFRESH_FREQUENCY = 32804;
constexpr uint32_t ID_FILE_ONLINE = 32783;
constexpr uint32_t ID_FILE_OFFLINE = 32782;
constexpr uint32_t ID_APP_EXIT = 57665;
constexpr uint32_t ID_ADMIN_LOGON = 32771;
constexpr uint32_t ID_ADMIN_LOGOFF = 32772;

// View
constexpr uint32_t ID_VIEW_TOOLBAR = 59392;
constexpr uint32_t ID_VIEW_STATUS_BAR = 59393;
constexpr uint32_t ID_VIEW_LARGEICON = 59409;
constexpr uint32_t ID_VIEW_DETAILS = 59411;

// Tools and the device's web pages
constexpr uint32_t ID_TOOLS_MENU = 32774;
constexpr uint32_t ID_TOOLS_ADDRESS_BOOK = 32779;
constexpr uint32_t ID_TOOLS_FOLDER = 32865;
constexpr uint32_t ID_TOOLS_PHONE_BOOK = 32884;
constexpr uint32_t ID_TOOLS_ADDITIONAL_SETTINGS = 32877;
constexpr uint32_t ID_TOOLS_PIN = 32882;
constexpr uint32_t ID_TOOLS_COLOUR_PROFILE = 32881;
constexpr uint32_t ID_TOOLS_UPDATE_FIRMWARE = 1174;
// Restore from Backup... (the device's context menu and Tools, each time as the last entry).
constexpr uint32_t ID_TOOLS_RESTORE_BACKUP = 32960;
// Properties... (the device's context menu, after Restore from Backup...): identity, supplies,
// counters and alerts of one device.
constexpr uint32_t ID_DEVICE_PROPERTIES = 32961;
constexpr uint32_t ID_ADDRESS_IMPORT_FILE = 32914;
constexpr uint32_t ID_ADDRESS_EXPORT = 32890;
constexpr uint32_t ID_ADDRESS_IMPORT_OUTLOOK = 32839;
constexpr uint32_t ID_LDAP_NEW = 32843;
constexpr uint32_t ID_LDAP_CONFIGURATION = 32853;
constexpr uint32_t ID_PROFILES_IMPORT_FILE = 32904;
constexpr uint32_t ID_PROFILES_EXPORT = 32892;
constexpr uint32_t ID_PHONE_IMPORT_FILE = 32906;
constexpr uint32_t ID_PHONE_EXPORT = 32894;
constexpr uint32_t ID_IMPORT_MFP_EMPTY = 32917;

// The list
constexpr uint32_t ID_REFRESH = 32852;
constexpr uint32_t ID_REFRESH_ALL = 32821;
constexpr uint32_t ID_SELECT_ALL = 32818;

// Help
constexpr uint32_t ID_HELP_CONTENTS = 57670;
constexpr uint32_t ID_HELP_INDEX = 57666;
constexpr uint32_t ID_APP_ABOUT = 57664;

// Accelerator-only commands of the frame
constexpr uint32_t ID_FILE_PRINT = 57607;
constexpr uint32_t ID_NEXT_PANE = 57680;
constexpr uint32_t ID_PREV_PANE = 57681;

// ---- window messages and timers ------------------------------------------------------------------

constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_STARTUP_POLL = WM_USER + 0x1000;  // 0x1400
constexpr uint32_t WM_SHOW_DEVICE_HINT = 0x9403;
constexpr uint32_t ID_TIMER_STARTUP = 37889;  // 0x9401
constexpr uint32_t ID_TIMER_REFRESH = 37890;  // 0x9402
constexpr int STARTUP_WINDOW_MS = 3000;

// ---- resources -------------------------------------------------------------------------------------

constexpr uint32_t IDR_MAINFRAME = 128;     // main menu, toolbar, accelerators, main icon, template text
constexpr uint32_t IDR_CONTEXT_MENUS = 202; // the "ICON", "OTHERS", "BackGround" and "BACKUP" popups
constexpr uint32_t IDD_ABOUTBOX = 100;
constexpr uint32_t IDD_NEW_DEVICE = 139;
constexpr uint32_t IDD_SESSION = 171;
constexpr uint32_t IDD_REFRESH = 208;
constexpr uint32_t IDD_DEVICE_WEB = 317;
constexpr uint32_t IDD_RESTORE_BACKUP = 331;
constexpr uint32_t IDD_DEVICE_PROPERTIES = 332;
constexpr uint32_t IDD_SEARCH_RANGE = 333;

// Controls
constexpr uint32_t IDOK = 1;
constexpr uint32_t IDCANCEL = 2;
constexpr uint32_t IDC_ABOUT_WARNING = 1466;
constexpr uint32_t IDC_ABOUT_LICENCE = 1656;
constexpr uint32_t IDC_ABOUT_VERSION = 1289;
constexpr uint32_t IDC_NEW_DEVICE_IP = 1003;
constexpr uint32_t IDC_NEW_DEVICE_MAC = 1002;
constexpr uint32_t IDC_REFRESH_INTERVAL = 1201;
constexpr uint32_t IDC_SESSION_TEXT = 1471;
constexpr uint32_t IDC_DEVICE_WEB_BROWSER = 1667;
// The restore window: the device, its backups, the line about the selected one, the buttons.
constexpr uint32_t IDC_RESTORE_DEVICE = 1750;
constexpr uint32_t IDC_RESTORE_LIST = 1751;
constexpr uint32_t IDC_RESTORE_DETAIL = 1752;
constexpr uint32_t IDC_RESTORE_RESTORE = 1753;
constexpr uint32_t IDC_RESTORE_OPEN_FOLDER = 1754;
// The properties window: the identity's grid, the supplies' bars, the counters, the alerts.
constexpr uint32_t IDC_PROPERTIES_IDENTITY = 1760;
constexpr uint32_t IDC_PROPERTIES_SUPPLIES = 1761;
constexpr uint32_t IDC_PROPERTIES_COUNTERS = 1762;
constexpr uint32_t IDC_PROPERTIES_ALERTS = 1763;
constexpr uint32_t IDC_PROPERTIES_ERROR = 1764;
// The range search: the range, the kinds, the limit, the wait, the buttons, the progress, the list.
constexpr uint32_t IDC_RANGE_TEXT = 1770;
constexpr uint32_t IDC_RANGE_KIND_MFP = 1771;
constexpr uint32_t IDC_RANGE_KIND_IPP = 1772;
constexpr uint32_t IDC_RANGE_KIND_SNMP = 1773;
constexpr uint32_t IDC_RANGE_LIMIT = 1774;
constexpr uint32_t IDC_RANGE_WAIT = 1775;
constexpr uint32_t IDC_RANGE_SEARCH = 1776;
constexpr uint32_t IDC_RANGE_PROGRESS = 1777;
constexpr uint32_t IDC_RANGE_LIST = 1778;
constexpr uint32_t IDC_RANGE_ADD = 1779;
constexpr uint32_t ID_TOOLBAR = 0xE800;
constexpr uint32_t ID_STATUS_BAR = 0xE801;

// ---- strings the desktop program shows ---------------------------------------------------------

constexpr uint32_t IDS_MAIN_TITLE = 61454;            // "%s Orvane": the title is the text after "%s "
constexpr uint32_t IDS_NEW_DEVICE_ITEM = 61448;
constexpr uint32_t IDS_INCOMPLETE_IP = 61453;
constexpr uint32_t IDS_SOCKETS_FAILED = 61469;
constexpr uint32_t IDS_CONNECT_FAILED = 61470;
constexpr uint32_t IDS_DELETE_ONE = 61474;
constexpr uint32_t IDS_DELETE_MANY = 61501;
constexpr uint32_t IDS_DUPLICATE_IP = 61558;
constexpr uint32_t IDS_CANNOT_CONNECT = 61588;
constexpr uint32_t IDS_LDAP_CONFIGURATION = 61545;
constexpr uint32_t IDS_ABOUT_WARNING = 61658;
constexpr uint32_t IDS_ASKING_NEW_DEVICE = 61790;   // "Asking %s for its name and MAC address..."
constexpr uint32_t IDS_WAITING_NEXT_STEP = 61791;   // "Waiting %s before the next step ..."
constexpr uint32_t IDS_EXPORTED_TO = 61813;         // "Exported %s to %s" (what, the file)
constexpr uint32_t IDS_WAITING_FOR_DEVICE = 61814;  // "Waiting for %s to answer ..."
constexpr uint32_t IDS_WAITING_FOR_DEVICES = 61815; // "Waiting for the selected devices to answer ..."
// The platform's own messages of this program (the failed open and save of the device list,
// the range check of a number field).
constexpr uint32_t IDS_LIST_OPEN_FAILED = 61720;
constexpr uint32_t IDS_LIST_SAVE_FAILED = 61721;
constexpr uint32_t IDS_RANGE_CHECK = 61722;
constexpr uint32_t IDS_NEED_ADMINISTRATOR = 61723;
// The second paragraphs of the failed open and of the refused save of a list that could not be
// read; the installation folder that cannot be used.
constexpr uint32_t IDS_LIST_KEPT_AS_IT_IS = 61760;
constexpr uint32_t IDS_LIST_NOT_SAVED_OVER = 61761;
constexpr uint32_t IDS_INSTALL_FOLDER_UNUSABLE = 61762;
constexpr uint32_t IDS_NEED_ADMINISTRATOR_TITLE = 61724;
// The restore window: the question before a restore, the outcome.
constexpr uint32_t IDS_RESTORE_CONFIRM = 61726;
constexpr uint32_t IDS_RESTORE_DONE = 61727;
constexpr uint32_t IDS_RESTORE_FAILED = 61728;

}  // namespace orvane
