/*
 * Translates what printers report, SNMP numbers on one side and IPP keywords and texts on the
 * other, into the shared states, alerts, supplies and keywords, so that both protocols give the
 * same vocabulary. The functions keep no state between calls and can be called in any order;
 * ClassifySupply is the one that changes its argument. CleanText comes first wherever free text is
 * read, since the comparisons after it expect no padding. Input that is not recognised gives a
 * neutral result such as "other", Unknown or nothing, not an error.
 */
#include "stdprint/Mapping.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace orvane::stdprint {

// The pointer is to a string literal, so nobody frees it. This switch and the three after it have
// no default, which lets the compiler warn when an enumerator is added without a keyword; a value
// outside the enum gets the text after the switch.
const char* PrinterStateKeyword(PrinterState state) {
    switch (state) {
    case PrinterState::Idle: return "idle";
    case PrinterState::Processing: return "processing";
    case PrinterState::Stopped: return "stopped";
    case PrinterState::Unknown: break;
    }
    return "unknown";
}

const char* SupplyStateKeyword(SupplyState state) {
    switch (state) {
    case SupplyState::Ok: return "ok";
    case SupplyState::Low: return "low";
    case SupplyState::Empty: return "empty";
    case SupplyState::Unknown: break;
    }
    return "unknown";
}

const char* AlertSeverityKeyword(AlertSeverity severity) {
    switch (severity) {
    case AlertSeverity::Critical: return "critical";
    case AlertSeverity::Warning: return "warning";
    case AlertSeverity::Info: break;
    }
    return "info";
}

// Protocol shares its text with values outside the enum, so an unforeseen error reads as a
// protocol error.
const char* QueryErrorKeyword(QueryError error) {
    switch (error) {
    case QueryError::None: return "none";
    case QueryError::BadTarget: return "bad-target";
    case QueryError::NoAnswer: return "no-answer";
    case QueryError::StoppedAnswering: return "stopped-answering";
    case QueryError::AuthFailed: return "auth-failed";
    case QueryError::Refused: return "refused";
    case QueryError::Protocol: break;
    }
    return "protocol";
}

// Sets percent and state from level, max and receptacle, which must be filled in beforehand.
// Percent tells what is left: ink for a consumable, free room for a receptacle. A level of 30 out
// of 200 gives 15 for ink but 85 for a waste box. A low mark outside 0 to 100 is replaced by the
// default.
void ClassifySupply(Supply& supply, int lowPercent) {
    if (lowPercent < 0 || lowPercent > 100)
        lowPercent = kDefaultLowPercent;
    // Cleared first, so the early returns below leave no percentage from an earlier call.
    supply.percent.reset();
    const int level = supply.level;
    const int max = supply.max;
    // Something is left but the amount is not known, so the supply is Ok without a percentage.
    // This has to come before the next test, which makes every negative level Unknown.
    if (level == kLevelSomeRemaining) {
        supply.state = SupplyState::Ok;
        return;
    }
    if (level < 0) {
        supply.state = SupplyState::Unknown;
        return;
    }
    if (max <= 0) {
        // A count without a capacity: only nothing left can be told.
        supply.state = (level == 0 && !supply.receptacle) ? SupplyState::Empty : SupplyState::Unknown;
        return;
    }
    // A level above the capacity counts as full, so the room left in a receptacle cannot go below
    // zero. 64 bits are needed because left * 100 can exceed an int when the capacity is large.
    const int64_t used = std::min<int64_t>(level, max);
    const int64_t left = supply.receptacle ? max - used : used;
    // Rounded down, so only a truly empty supply (or a full receptacle) shows 0.
    int percent = static_cast<int>(left * 100 / max);
    // One sheet's worth out of 300 would round down to 0 and look empty, so it shows as 1.
    if (left > 0 && percent == 0)
        percent = 1;
    supply.percent = percent;
    // Tests the exact remainder and not the percentage. For a receptacle, Empty means that no room
    // is left: 100 of 100 gives left 0.
    if (left == 0)
        supply.state = SupplyState::Empty;
    else if (percent <= lowPercent)
        supply.state = SupplyState::Low;
    else
        supply.state = SupplyState::Ok;
}

// Keyword for a supply type number of the Printer MIB. The number is the index: 3 gives "toner"
// and 4 "waste-toner". The entries must therefore keep their order, and a new one goes at the end.
// Entry 0 is a null filler that the range check keeps from being returned; 0, negative numbers and
// 37 upwards give "other".
std::string SnmpSupplyTypeKeyword(long type) {
    static const char* const names[] = {nullptr,          "other",
                                        "unknown",        "toner",
                                        "waste-toner",    "ink",
                                        "ink-cartridge",  "ink-ribbon",
                                        "waste-ink",      "opc",
                                        "developer",      "fuser-oil",
                                        "solid-wax",      "ribbon-wax",
                                        "waste-wax",      "fuser",
                                        "corona-wire",    "fuser-oil-wick",
                                        "cleaner-unit",   "fuser-cleaning-pad",
                                        "transfer-unit",  "toner-cartridge",
                                        "fuser-oiler",    "water",
                                        "waste-water",    "glue-water-additive",
                                        "waste-paper",    "binding-supply",
                                        "banding-supply", "stitching-wire",
                                        "shrink-wrap",    "paper-wrap",
                                        "staples",        "inserts",
                                        "covers",         "matte-toner",
                                        "matte-ink"};
    if (type >= 1 && type < static_cast<long>(sizeof names / sizeof names[0]))
        return names[type];
    return "other";
}

// Class 4 is receptacleThatIsFilled in the Printer MIB, the class that printer-supply texts spell
// out by name.
bool SnmpSupplyIsReceptacle(long supplyClass) {
    return supplyClass == 4;
}

// An rfind limited to position 0 is a test for a prefix: "waste-toner" matches, "toner-waste" does
// not. Case matters, as IPP keywords are lower case.
bool IppSupplyIsReceptacle(std::string_view type) {
    return type.rfind("waste-", 0) == 0;
}

namespace {

// Lower-cases byte by byte. The cast to unsigned char is needed because tolower is undefined for
// negative values, which bytes above 0x7F can be where char is signed.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct NamedColour {
    uint32_t rgb;
    const char* name;
};

// Looked up by exact value, so a shade that is one step off has no name here. Two values may share
// a name, as both light cyans do.
constexpr NamedColour kColours[] = {{0x000000, "black"},         {0x00FFFF, "cyan"},          {0xFF00FF, "magenta"},
                                    {0xFFFF00, "yellow"},        {0xFF0000, "red"},           {0x00FF00, "green"},
                                    {0x0000FF, "blue"},          {0xFFFFFF, "white"},         {0x808080, "grey"},
                                    {0xE0FFFF, "light-cyan"},    {0xFF77FF, "light-magenta"}, {0x99FFFF, "light-cyan"},
                                    {0xFF99FF, "light-magenta"}, {0xC0C0C0, "light-grey"}};

// Words a colorant text may hold, longest first so "light cyan" is not "cyan".
constexpr const char* kColourWords[][2] = {{"light cyan", "light-cyan"},
                                           {"light-cyan", "light-cyan"},
                                           {"photo cyan", "light-cyan"},
                                           {"light magenta", "light-magenta"},
                                           {"light-magenta", "light-magenta"},
                                           {"photo magenta", "light-magenta"},
                                           {"photo black", "photo-black"},
                                           {"photo-black", "photo-black"},
                                           {"matte black", "matte-black"},
                                           {"matte-black", "matte-black"},
                                           {"light grey", "light-grey"},
                                           {"light gray", "light-grey"},
                                           {"black", "black"},
                                           {"cyan", "cyan"},
                                           {"magenta", "magenta"},
                                           {"yellow", "yellow"},
                                           {"red", "red"},
                                           {"green", "green"},
                                           {"blue", "blue"},
                                           {"white", "white"},
                                           {"grey", "grey"},
                                           {"gray", "grey"}};

// Value of one hexadecimal digit in either case, or -1, which hexColourName takes as "not a
// colour".
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" as a name, or nothing when it is no such text or no colour we name.
std::optional<std::string> hexColourName(std::string_view text) {
    // The size is tested first, so text[0] is not read from an empty view.
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        int d = hexDigit(text[i]);
        if (d < 0)
            return std::nullopt;
        // Each digit moves the earlier ones up four bits; six digits fill 24 bits, so "#00FFFF"
        // ends as 0x00FFFF and is found as "cyan".
        rgb = rgb << 4 | static_cast<uint32_t>(d);
    }
    for (const NamedColour& c : kColours)
        if (c.rgb == rgb)
            return std::string(c.name);
    return std::nullopt;
}

}  // namespace

// Cuts zero bytes, blanks, tabs and line ends from the end, but only blanks and tabs from the
// front. Text inside is left alone, and text that is all padding becomes empty. Zero bytes matter
// because octet strings are copied by length and may carry them at the end.
std::string CleanText(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        unsigned char c = static_cast<unsigned char>(text[end - 1]);
        if (c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            --end;
        else
            break;
    }
    size_t begin = 0;
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    return std::string(text.substr(begin, end - begin));
}

// The first table entry found anywhere in the text wins, whatever its place in the text: "Light
// Cyan Toner" gives "light-cyan", and "cyan and black" gives "black" because black is listed
// before cyan. Empty when no entry occurs.
std::string ColourInName(std::string_view name) {
    std::string low = lower(name);
    for (const auto& word : kColourWords)
        if (low.find(word[0]) != std::string::npos)
            return word[1];
    return "";
}

// A colour as the printer words it, brought to one of our names where possible. Empty means that
// no colour was given, and supplyFromText then looks in the supply's description. Text that is
// neither hexadecimal nor holds a known word is returned cleaned, with its case kept.
std::string ColourName(std::string_view text) {
    std::string clean = CleanText(text);
    if (clean.empty() || lower(clean) == "none" || lower(clean) == "unknown")
        return "";
    if (clean[0] == '#') {
        // One colour or several of seven characters each.
        if (clean.size() % 7 == 0) {
            // "#00FFFF#FF00FF" has 14 characters and becomes "cyan+magenta". A single part without
            // a name drops the joined result, and the whole text is returned in lower case, so
            // names and raw values are not mixed.
            std::string joined;
            bool all = true;
            for (size_t i = 0; i < clean.size(); i += 7) {
                std::optional<std::string> name = hexColourName(std::string_view(clean).substr(i, 7));
                if (!name) {
                    all = false;
                    break;
                }
                if (!joined.empty())
                    joined += '+';
                joined += *name;
            }
            if (all)
                return joined;
        }
        return lower(clean);
    }
    std::string known = ColourInName(clean);
    return known.empty() ? clean : known;
}

// Joins two SNMP status values, either of which may be missing. A device that is down counts as
// Stopped whatever the printer status says; otherwise the printer status decides if it is specific
// enough, and the device status is the last resort.
PrinterState SnmpPrinterState(std::optional<long> deviceStatus, std::optional<long> printerStatus) {
    // hrDeviceStatus: unknown(1) running(2) warning(3) testing(4) down(5).
    if (deviceStatus && *deviceStatus == 5)
        return PrinterState::Stopped;
    if (printerStatus) {
        switch (*printerStatus) {
        case 3: return PrinterState::Idle;        // idle
        case 4: return PrinterState::Processing;  // printing
        case 5: return PrinterState::Processing;  // warmup
        case 1:                                   // other: a printer that cannot print says so
            // Printer status "other" counts as Stopped only together with a device warning. With a
            // running device (2) it leaves the switch and ends as Idle below.
            if (deviceStatus && (*deviceStatus == 3 || *deviceStatus == 5))
                return PrinterState::Stopped;
            break;
        default: break;
        }
    }
    // Reached when the printer status is missing or says nothing definite. A running device, or
    // one with a mere warning, is taken as Idle, because neither value shows that a job is
    // printing.
    if (deviceStatus && (*deviceStatus == 2 || *deviceStatus == 3))
        return PrinterState::Idle;
    return PrinterState::Unknown;
}

// Reasons for the bits set in an SNMP error octet string. The table order is the bit order, and
// bit 0 is the highest bit of the first byte: 0x40 gives "media-empty", and the bytes 0x00 0x80
// give "input-tray-missing" (bit 8).
std::vector<std::string> DetectedErrorReasons(std::string_view flags) {
    static const char* const names[] = {"media-low",
                                        "media-empty",
                                        "toner-low",
                                        "toner-empty",
                                        "door-open",
                                        "media-jam",
                                        "offline",
                                        "service-requested",
                                        "input-tray-missing",
                                        "output-tray-missing",
                                        "marker-supply-missing",
                                        "output-area-almost-full",
                                        "output-area-full",
                                        "input-tray-empty",
                                        "overdue-preventive-maintenance"};
    std::vector<std::string> out;
    const size_t known = sizeof names / sizeof names[0];
    // Stops at whichever ends first, names or bytes. A printer that sends one byte is read for
    // eight flags, an empty string gives no reasons, and bits past the table are ignored.
    for (size_t bit = 0; bit < known && bit / 8 < flags.size(); ++bit) {
        unsigned char byte = static_cast<unsigned char>(flags[bit / 8]);
        if (byte & (0x80u >> (bit % 8)))
            out.push_back(names[bit]);
    }
    return out;
}

// Both warning levels of the Printer MIB, 4 and 5, become Warning. Any number not listed is Info,
// so an unknown level does not raise an alarm.
AlertSeverity SnmpAlertSeverity(long level) {
    switch (level) {
    case 3: return AlertSeverity::Critical;
    case 4:
    case 5: return AlertSeverity::Warning;
    default: return AlertSeverity::Info;
    }
}

// Keyword for an alert code of the Printer MIB. The numbers have wide gaps, so the table holds
// pairs and is searched, unlike the indexed one for supply types. Where DetectedErrorReasons has a
// matching condition the keyword is spelled the same, as with "toner-low" (1104) and "media-jam"
// (8). Codes not listed give "other".
std::string SnmpAlertCodeKeyword(long code) {
    struct Code {
        long value;
        const char* name;
    };
    static const Code codes[] = {{3, "cover-open"},
                                 {4, "cover-closed"},
                                 {5, "interlock-open"},
                                 {6, "interlock-closed"},
                                 {7, "configuration-change"},
                                 {8, "media-jam"},
                                 {9, "subunit-missing"},
                                 {10, "subunit-life-almost-over"},
                                 {11, "subunit-life-over"},
                                 {12, "subunit-almost-empty"},
                                 {13, "subunit-empty"},
                                 {14, "subunit-almost-full"},
                                 {15, "subunit-full"},
                                 {16, "subunit-near-limit"},
                                 {17, "subunit-at-limit"},
                                 {18, "subunit-opened"},
                                 {19, "subunit-closed"},
                                 {20, "subunit-turned-on"},
                                 {21, "subunit-turned-off"},
                                 {22, "subunit-offline"},
                                 {23, "subunit-power-saver"},
                                 {24, "subunit-warming-up"},
                                 {25, "subunit-added"},
                                 {26, "subunit-removed"},
                                 {27, "subunit-resource-added"},
                                 {28, "subunit-resource-removed"},
                                 {29, "subunit-recoverable-failure"},
                                 {30, "subunit-unrecoverable-failure"},
                                 {31, "subunit-recoverable-storage-error"},
                                 {32, "subunit-unrecoverable-storage-error"},
                                 {33, "subunit-motor-failure"},
                                 {34, "subunit-memory-exhausted"},
                                 {35, "subunit-under-temperature"},
                                 {36, "subunit-over-temperature"},
                                 {37, "subunit-timing-failure"},
                                 {38, "subunit-thermistor-failure"},
                                 {501, "door-open"},
                                 {502, "door-closed"},
                                 {503, "power-up"},
                                 {504, "power-down"},
                                 {505, "printer-nms-reset"},
                                 {506, "printer-manual-reset"},
                                 {507, "printer-ready-to-print"},
                                 {801, "input-tray-missing"},
                                 {802, "input-media-tray-failure"},
                                 {803, "input-media-feed-error"},
                                 {804, "input-media-size-change"},
                                 {805, "input-media-type-change"},
                                 {806, "input-media-color-change"},
                                 {807, "media-low"},
                                 {808, "media-empty"},
                                 {809, "input-media-supply-empty"},
                                 {901, "output-tray-missing"},
                                 {902, "output-area-almost-full"},
                                 {903, "output-area-full"},
                                 {1001, "marker-fuser-under-temperature"},
                                 {1002, "marker-fuser-over-temperature"},
                                 {1003, "marker-fuser-timing-failure"},
                                 {1004, "marker-fuser-thermistor-failure"},
                                 {1005, "marker-adjusting-print-quality"},
                                 {1101, "toner-empty"},
                                 {1102, "marker-ink-empty"},
                                 {1103, "marker-print-ribbon-empty"},
                                 {1104, "toner-low"},
                                 {1105, "marker-ink-almost-empty"},
                                 {1106, "marker-print-ribbon-almost-empty"},
                                 {1107, "marker-waste-toner-receptacle-almost-full"},
                                 {1108, "marker-waste-ink-receptacle-almost-full"},
                                 {1109, "marker-waste-toner-receptacle-full"},
                                 {1110, "marker-waste-ink-receptacle-full"},
                                 {1111, "marker-opc-life-almost-over"},
                                 {1112, "marker-opc-life-over"},
                                 {1113, "marker-developer-almost-empty"},
                                 {1114, "marker-developer-empty"},
                                 {1115, "marker-toner-cartridge-missing"},
                                 {1301, "media-path-media-tray-missing"},
                                 {1302, "media-path-media-tray-almost-full"},
                                 {1303, "media-path-media-tray-full"},
                                 {1304, "media-path-cannot-duplex-media-selected"},
                                 {1501, "interpreter-memory-increase"},
                                 {1502, "interpreter-memory-decrease"},
                                 {1503, "interpreter-cartridge-added"},
                                 {1504, "interpreter-cartridge-deleted"},
                                 {1505, "interpreter-resource-added"},
                                 {1506, "interpreter-resource-deleted"},
                                 {1507, "interpreter-resource-unavailable"},
                                 {1509, "interpreter-complex-page-encountered"},
                                 {1801, "alert-removal-of-binary-change-entry"}};
    for (const Code& c : codes)
        if (c.value == code)
            return c.name;
    return "other";
}

// The values of IPP's printer-state. They look like the SNMP printer status but differ from it: 5
// is Stopped here and warmup there, so the two functions cannot share a table.
PrinterState IppPrinterState(long state) {
    switch (state) {
    case 3: return PrinterState::Idle;
    case 4: return PrinterState::Processing;
    case 5: return PrinterState::Stopped;
    default: return PrinterState::Unknown;
    }
}

namespace {

// Comparing the sizes first keeps the subtraction from wrapping round when the text is shorter
// than the suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Splits a printer-state-reasons keyword into severity and code: "toner-low-warning" gives Warning
// and "toner-low". A reason without a suffix counts as Critical. Empty text and "none" give no
// alert.
std::optional<Alert> IppReasonAlert(std::string_view reason) {
    std::string clean = CleanText(reason);
    if (clean.empty() || clean == "none")
        return std::nullopt;
    Alert alert;
    // A view into `clean`, shortened below without copying; `clean` must stay unchanged until the
    // code is copied into the alert.
    std::string_view code = clean;
    if (endsWith(code, "-error")) {
        alert.severity = AlertSeverity::Critical;
        // The count is the length of the suffix just matched, as in the two branches below; a
        // changed suffix needs a changed count.
        code.remove_suffix(6);
    } else if (endsWith(code, "-warning")) {
        alert.severity = AlertSeverity::Warning;
        code.remove_suffix(8);
    } else if (endsWith(code, "-report")) {
        alert.severity = AlertSeverity::Info;
        code.remove_suffix(7);
    } else {
        alert.severity = AlertSeverity::Critical;
    }
    // A reason that is nothing but a suffix, such as "-error", leaves no code and becomes "other".
    // A reason brings no text of its own, so the code also serves as the description.
    alert.code = code.empty() ? "other" : std::string(code);
    alert.description = alert.code;
    return alert;
}

// Reads one printer-alert value, a list of key=value items parted by semicolons.
// "code=coverOpen;severity=critical" gives Critical with the code "coverOpen", spelled as the
// printer sent it. Without a code that is not empty there is no alert, whatever else the text
// holds.
std::optional<Alert> IppPrinterAlert(std::string_view alertText, std::string_view description) {
    Alert alert;
    bool haveCode = false;
    size_t pos = 0;
    // After a closing semicolon `pos` equals the size, so one more pass sees an empty item and
    // skips it; the step past the end then stops the loop before substr could be given a position
    // out of range.
    while (pos <= alertText.size()) {
        size_t end = alertText.find(';', pos);
        if (end == std::string_view::npos)
            end = alertText.size();
        std::string_view item = alertText.substr(pos, end - pos);
        size_t eq = item.find('=');
        if (eq != std::string_view::npos) {
            // Keys are compared in lower case here, whereas supplyFromText takes them as sent.
            std::string key = lower(CleanText(item.substr(0, eq)));
            std::string value = CleanText(item.substr(eq + 1));
            if (key == "code" && !value.empty()) {
                alert.code = value;
                haveCode = true;
            } else if (key == "severity") {
                std::string v = lower(value);
                // A severity word that is not known counts as Info; without a severity item the
                // alert keeps its default.
                alert.severity = v == "critical"  ? AlertSeverity::Critical
                                 : v == "warning" ? AlertSeverity::Warning
                                                  : AlertSeverity::Info;
            }
        }
        pos = end + 1;
    }
    if (!haveCode)
        return std::nullopt;
    // The matching printer-alert-description is used when it holds text, otherwise the code is
    // shown.
    std::string words = CleanText(description);
    alert.description = words.empty() ? alert.code : words;
    return alert;
}

// Six raw bytes as twelve capital hexadecimal digits without separators. Any other length gives an
// empty string, and so do six zero bytes, which name no real interface.
std::string FormatMac(std::string_view bytes) {
    if (bytes.size() != 6)
        return "";
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    bool any = false;
    for (char ch : bytes) {
        // As a signed char, a byte above 0x7F would be negative and index outside `digits`. The
        // high half is written first: 0x1F gives '1', then 'F'.
        unsigned char b = static_cast<unsigned char>(ch);
        any = any || b != 0;
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return any ? out : "";
}

}  // namespace orvane::stdprint
