// What the desktop's device list shows of a printer's report: a standard printer's state
// image and status text (its printer-state / hrPrinterStatus in the list's own four states),
// the lowest supply of the "Supplies" column, the "Pages" column, the colour of a supply's
// bar. No widget here: the view and the properties window present it.
#pragma once

#include "core/Services.h"
#include "stdprint/Model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The desktop's strings of standard printers and of the range search.
constexpr uint32_t IDS_PRINTER_IDLE = 61840;          // "Idle"
constexpr uint32_t IDS_PRINTER_PROCESSING = 61841;    // "Printing"
constexpr uint32_t IDS_PRINTER_STOPPED = 61842;       // "Stopped"
constexpr uint32_t IDS_COLUMN_SUPPLIES = 61843;       // "Supplies"
constexpr uint32_t IDS_COLUMN_PAGES = 61844;          // "Pages"
constexpr uint32_t IDS_ASKING_REPORT = 61845;         // "Asking %s for its supplies, counters and alerts ..."
constexpr uint32_t IDS_PROPERTIES_TITLE = 61846;      // "Properties of %s"
constexpr uint32_t IDS_NOT_AVAILABLE = 61848;         // "Not available"
constexpr uint32_t IDS_PROPERTY_MODEL = 61862;        // "Model"
constexpr uint32_t IDS_PROPERTY_KIND = 61863;         // "Kind"
constexpr uint32_t IDS_PROPERTY_FIRMWARE = 61864;     // "Firmware"
constexpr uint32_t IDS_PROPERTY_UUID = 61865;         // "UUID"
constexpr uint32_t IDS_PAGES_TOTAL = 61866;           // "Total pages"
constexpr uint32_t IDS_PAGES_COLOUR = 61867;          // "Colour pages"
constexpr uint32_t IDS_PAGES_MONOCHROME = 61868;      // "Monochrome pages"
constexpr uint32_t IDS_PROPERTY_ALERTS = 61869;       // "Alerts"
constexpr uint32_t IDS_RANGE_TITLE = 61870;           // "Search Address Range"
constexpr uint32_t IDS_RANGE_ADDRESSES = 61871;       // "Address range (A.B.C.D/N):"
constexpr uint32_t IDS_RANGE_KINDS = 61872;           // "Kinds:"
constexpr uint32_t IDS_RANGE_LIMIT = 61873;           // "Addresses asked side by side:"
constexpr uint32_t IDS_RANGE_WAIT = 61874;            // "Wait per address (ms):"
constexpr uint32_t IDS_RANGE_SEARCH = 61875;          // "&Search"
constexpr uint32_t IDS_RANGE_ADD = 61876;             // "&Add"
constexpr uint32_t IDS_RANGE_PROGRESS = 61877;        // "%s of %s addresses asked, %s printers found"
constexpr uint32_t IDS_PROPERTY_STATE = 61878;        // "State"
constexpr uint32_t IDS_RANGE_ALREADY_LISTED = 61879;  // "Already in the list: %s"

struct PrinterListState {
    int image = 3;           // IMAGE_ONLINE, IMAGE_BUSY (stopped) or IMAGE_CANNOT_CONNECT
    std::string statusText;  // the state, and the reasons it gives ("Stopped: media-jam")
};

// A standard printer's item after it was asked: idle and processing are on-line; stopped is
// shown with the busy image (it answers but needs someone); no report is "cannot connect".
PrinterListState StandardPrinterListState(const stdprint::QueryResult& asked, const StringTable& table);

// The state's text ("Idle", "Printing", "Stopped"; empty when unknown).
std::string PrinterStateText(stdprint::PrinterState state, const StringTable& table);

// The supply the "Supplies" column shows: the lowest percent, an empty or low one before an
// unknown one; none without supplies. Receptacles (waste toner) count by the room left.
std::optional<size_t> LowestSupply(const std::vector<stdprint::Supply>& supplies);
// "Black 12 %", or "Black low" / "Black empty" / "Black" when the amount is not known.
std::string SupplyCellText(const stdprint::Supply& supply);
// The total pages as a number, empty when not given.
std::string PagesCellText(const stdprint::Counters& counters);

// The bar's colour of a supply (0xRRGGBB) from its colour name ("cyan", "black", "photo
// magenta", "#4a90d9"); none for a name that is not a colour.
std::optional<uint32_t> SupplyColourRgb(const std::string& colour);

}  // namespace orvane
