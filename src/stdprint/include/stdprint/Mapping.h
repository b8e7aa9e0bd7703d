// Our reading of what IPP and SNMP answers mean: levels, colours, supply types, states and
// alerts. Pure functions over values the protocol libraries have already decoded, so they are
// tested by table and fuzzed without a network.
#pragma once

#include "stdprint/Model.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::stdprint {

// A supply at or below this percentage of its capacity is low, unless the printer gives its
// own low mark (IPP's marker-low-levels).
constexpr int kDefaultLowPercent = 10;

// Sets percent and state from level and max (and receptacle). The special values: a level of
// -3 is some remaining (ok, no percent), -1 and -2 say nothing (unknown); a capacity of -1 or
// -2 or 0 gives no percent; a level above the capacity counts as full. A receptacle's percent
// is the room left, so a full waste container is empty of room. lowPercent outside 0 to 100
// takes the default.
void ClassifySupply(Supply& supply, int lowPercent = kDefaultLowPercent);

// prtMarkerSuppliesType (PrtMarkerSuppliesTypeTC) as the keyword IPP's marker-types uses.
std::string SnmpSupplyTypeKeyword(long type);
// prtMarkerSuppliesClass: receptacleThatIsFilled(4).
bool SnmpSupplyIsReceptacle(long supplyClass);
// IPP marker-types keywords that name a container that fills.
bool IppSupplyIsReceptacle(std::string_view type);

// A colour name from what a printer says: IPP's "#RRGGBB" (also several, "#00FFFF#FF00FF"),
// "none", or a colorant's text ("Black", "cyan toner"). Known colours come back as lower-case
// names ("black", "cyan", "magenta", "yellow", "red", "green", "blue", "white", "grey",
// "light-cyan", "light-magenta", "photo-black", "matte-black"); several as one text joined
// with "+"; anything else as the printer's text, cleaned; "none" and empty as empty.
std::string ColourName(std::string_view text);
// The known colour a supply's name mentions ("Cyan Toner Cartridge": "cyan"); empty when none.
std::string ColourInName(std::string_view name);

// hrDeviceStatus and hrPrinterStatus (either may be missing) as one of the four states.
PrinterState SnmpPrinterState(std::optional<long> deviceStatus, std::optional<long> printerStatus);
// hrPrinterDetectedErrorState (an octet string of flags, the first bit the high bit of the
// first byte) as IPP-style reason keywords ("media-low", "media-empty", "toner-low",
// "toner-empty", "door-open", "media-jam", "offline", "service-requested",
// "input-tray-missing", "output-tray-missing", "marker-supply-missing", "output-area-almost-full",
// "output-area-full", "input-tray-empty", "overdue-preventive-maintenance").
std::vector<std::string> DetectedErrorReasons(std::string_view flags);
// prtAlertSeverityLevel: critical(3), warning(4), warningBinaryChangeEvent(5); else info.
AlertSeverity SnmpAlertSeverity(long level);
// prtAlertCode (PrtAlertCodeTC) as a keyword; "other" for codes we do not name.
std::string SnmpAlertCodeKeyword(long code);

// printer-state: idle(3), processing(4), stopped(5).
PrinterState IppPrinterState(long state);
// A printer-state-reasons keyword as an alert: the suffix gives the severity ("-error" and none:
// critical, "-warning": warning, "-report": info); "none" gives nothing.
std::optional<Alert> IppReasonAlert(std::string_view reason);
// One printer-alert value (PWG 5100.9: "code=media-jam;severity=critical;index=1;...") with its
// printer-alert-description (may be empty). Nothing when it has no code.
std::optional<Alert> IppPrinterAlert(std::string_view alert, std::string_view description);

// A text from a printer: trailing NUL bytes, line ends and blanks cut, other control
// characters kept for the front ends to escape.
std::string CleanText(std::string_view text);
// Six bytes of a physical address as twelve upper-case hexadecimal digits; empty for any other
// length or all zeros.
std::string FormatMac(std::string_view bytes);

}  // namespace orvane::stdprint
