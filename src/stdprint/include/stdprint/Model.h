// What a standard printer reports, in one form for both protocols (IPP and SNMP) and for the
// system's own devices that also answer SNMP. Front ends (the device list, orvanectl's supplies
// and counters, the exporter) read only this; nothing here names a protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::stdprint {

// The four states every front end shows; Unknown when the printer said nothing we can read.
enum class PrinterState { Unknown, Idle, Processing, Stopped };

enum class SupplyState { Ok, Low, Empty, Unknown };

enum class AlertSeverity { Info, Warning, Critical };

// The special values of a level or a capacity (the Printer MIB's, which IPP shares for levels).
constexpr int kLevelOther = -1;          // level: no restriction / not measurable; capacity: no limit
constexpr int kLevelUnknown = -2;        // not known
constexpr int kLevelSomeRemaining = -3;  // level only: not empty, amount not known

struct Supply {
    std::string name;            // as the printer describes it ("Black Toner Cartridge")
    std::string type;            // a keyword: "toner", "ink", "waste-toner", "opc", ... ("other" when not known)
    std::string colour;          // a colour name ("black", "cyan", ...), else the printer's text; empty when none
    int level = kLevelUnknown;   // as reported: units of max, or one of the special values
    int max = kLevelUnknown;     // as reported: the capacity, or -1 / -2
    std::optional<int> percent;  // 0 to 100 of what is left to use; none when it cannot be told
    SupplyState state = SupplyState::Unknown;
    bool receptacle = false;  // a container that fills up (waste toner): percent is the room left
};

struct Counters {
    std::optional<int64_t> total;
    std::optional<int64_t> colour;
    std::optional<int64_t> monochrome;
};

struct Alert {
    AlertSeverity severity = AlertSeverity::Info;
    std::string code;         // a keyword ("media-jam", "toner-empty", "door-open", ...), "other" when not known
    std::string description;  // the printer's own words where it gives them, else the code
};

struct Identity {
    std::string name;      // sysName, printer-name / printer-info
    std::string model;     // sysDescr, printer-make-and-model
    std::string uuid;      // printer-uuid ("urn:uuid:...")
    std::string firmware;  // printer-firmware-string-version
    std::string mac;       // twelve hexadecimal digits, upper case, where known
};

struct PrinterReport {
    Identity identity;
    PrinterState state = PrinterState::Unknown;
    std::vector<std::string> reasons;  // state reasons as keywords ("media-jam", "toner-low-warning")
    std::vector<Supply> supplies;
    Counters counters;
    std::vector<Alert> alerts;
};

// Why a query gave no report (or only part of one).
enum class QueryError {
    None,
    BadTarget,         // the address, URI or credentials cannot be used
    NoAnswer,          // nothing came back within the bound (also: v2c with a community the printer refuses)
    StoppedAnswering,  // it answered, then a later request of the same query got no answer
    AuthFailed,        // SNMPv3: unknown user, wrong password or key; IPP: authentication asked for
    Refused,           // the connection was refused, or the printer answered with an error
    Protocol,          // the answer could not be read
};

struct QueryResult {
    QueryError error = QueryError::None;
    std::string message;   // a sentence a person can act on; empty on success
    PrinterReport report;  // what came, also after StoppedAnswering
    bool ok() const { return error == QueryError::None; }
};

const char* PrinterStateKeyword(PrinterState state);       // "unknown" "idle" "processing" "stopped"
const char* SupplyStateKeyword(SupplyState state);         // "ok" "low" "empty" "unknown"
const char* AlertSeverityKeyword(AlertSeverity severity);  // "info" "warning" "critical"
const char* QueryErrorKeyword(QueryError error);           // "none" "bad-target" "no-answer" ...

}  // namespace orvane::stdprint
