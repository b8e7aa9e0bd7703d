// Watching a fleet: `status --watch` and the exporter ask their devices on a period through the
// desktop program's refresh pass (core/devicelist/Refresh.h: side-by-side askers, one pass at a
// time in the process), here with the product check before the status word and, for the
// status table, the device information. The results of a pass are published whole once it has
// ended, so a reader always sees one complete pass.
#pragma once

#include "Cli.h"

#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/DeviceCheck.h"
#include "core/printers/PrinterReports.h"
#include "stdprint/Model.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <string>
#include <vector>

namespace orvanectl {

// One row of the status table (and of its JSON form), asked afresh or from a pass.
struct StatusRow {
    std::string ip;
    std::optional<int> check;  // nothing for a device set off-line (not asked)
    std::optional<std::string> name, mac;
    std::optional<int> status;
    std::string state;
    std::optional<bool> offline;  // only for the rows of the device list (--all)
    std::string problem;          // why the device's answers did not all come (DeviceProblemText), or empty
    std::string kind = "mfp";     // a standard printer: "ipp" or "snmp" (no check and no status word)
    std::string message;          // a standard printer's state reasons and alerts, joined by ", "
};

void printStatusTable(Context& ctx, const std::vector<StatusRow>& rows);
// A standard printer's state as the desktop shows it ("Idle", "Printing", "Stopped"), "Unknown"
// when it said nothing we can read.
std::string StandardStateText(orvane::stdprint::PrinterState state);
nlohmann::json statusJson(const std::vector<StatusRow>& rows);

// A device to watch: its address, and from the device list its name, MAC text and whether it
// was set off-line (not asked).
struct WatchTarget {
    std::string ip, name, mac;
    bool offline = false;
    // The list's record (its kind and, for a standard printer, its access); none: one of the
    // system's own devices given by its address.
    orvane::CorvidPtr record = nullptr;
};

struct WatchSample {
    bool offline = false;
    bool answered = false;  // the product check and the status word came
    int check = orvane::CHECK_DEVICE_NO_ANSWER;
    std::optional<int> status;
    // The status text as the desktop's periodic pass shows it: the word AND 0xF7 looked up; a
    // code without a text keeps the text of the pass before; no answer, empty.
    std::string state;
    std::optional<std::string> name, mac;  // from the device information, when asked for it
    double seconds = 0;                    // how long the device's query took in this pass
    std::optional<double> lastAnswer;      // Unix time of the device's last answer (kept across passes)
    orvane::DeviceKind kind = orvane::DeviceKind::Mfp;
    // What the device reported of its supplies, counters and alerts in this pass (a standard
    // printer over its protocol, one of the system's own over SNMP); none when it did not.
    std::optional<orvane::stdprint::PrinterReport> report;
};

struct WatchPass {
    std::vector<WatchTarget> targets;
    std::vector<WatchSample> samples;  // one per target
    uint64_t passes = 0;               // passes ended so far; 0: no pass yet
    double startedAt = 0;              // Unix time the pass started
    double seconds = 0;                // how long it took
};

class FleetWatch {
public:
    struct Options {
        unsigned askers = 8;
        bool askInfo = false;  // also the device information (name and MAC) of every device
        // The bound of each device's whole turn (orvane::ReadDeviceTimeoutMs); 0: none.
        int deviceTimeoutMs = 0;
        orvane::DeviceCalls calls = orvane::DefaultDeviceCalls();
        // Also the supplies, counters and alerts of the system's own devices over SNMP (the
        // exporter), each within the device's bound; standard printers always report them.
        bool askReports = false;
        orvane::PrinterReportOptions reports;
        orvane::PrinterAsker asker = orvane::AskPrinter;
    };
    explicit FleetWatch(Options options);

    // The devices of the next passes; what is known of an address that stays (its last answer,
    // its status text) stays with it.
    void setTargets(std::vector<WatchTarget> targets);
    // The bound of each device's turn in the next passes (the setting, read afresh for each).
    void setDeviceTimeoutMs(int ms);
    // Last answer times known from before this run (the exporter's file): a device that has not
    // answered in this run yet keeps the one given here.
    void setKnownLastAnswers(std::map<std::string, double> lastAnswers);
    // One pass over the targets on the calling thread and its askers. False, touching nothing,
    // when another pass of the process still runs.
    bool runPass(const std::atomic<bool>* stop = nullptr);
    // The last complete pass.
    WatchPass last() const;

private:
    Options m_options;
    mutable std::mutex m_mutex;
    std::vector<WatchTarget> m_targets;
    std::map<std::string, double> m_knownLastAnswers;
    // The system's own devices that did not answer SNMP, with the pass that last asked them:
    // asked again only every tenth pass, so that a fleet without SNMP costs its wait seldom.
    std::map<std::string, uint64_t> m_noSnmpSince;
    WatchPass m_last;
};

// The exporter's last answer times, kept across its restarts in the installation folder
// (ExporterLastAnswers.json: {"IP": Unix time, ...}), so that a device that is down when the
// exporter starts still has the time it last answered. A missing or damaged file is no times.
std::string LastAnswersPath(const std::string& installFolder);
std::map<std::string, double> ReadLastAnswers(const std::string& path);
// Written whole (a temporary file renamed over it); false with why.
bool WriteLastAnswers(const std::string& path, const WatchPass& pass, std::string& error);

// The rows of the status table for a pass.
std::vector<StatusRow> statusRows(const WatchPass& pass, bool fromList);

// ---- the exporter -----------------------------------------------------------------------------

// The Prometheus text format (version 0.0.4) of a pass: per device up, the product check, the
// status word and state as labels, the last answer time and the query's duration; per run the
// passes, the pass's time and duration and whether the device list could be read.
std::string RenderMetrics(const WatchPass& pass, bool listReadable);
// A label value as the text format writes it: backslash, double quote and line feed escaped,
// bytes that are not UTF-8 (device texts come in the device's code page) as U+FFFD.
std::string EscapeLabelValue(const std::string& value);

// "HOST:PORT" ("[::1]:9455" for IPv6); false with why for anything else.
bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error);

// The HTTP side of the exporter is MetricsServer (MetricsServer.h).

// status --watch: the table of a pass every interval seconds (redrawn in place on a
// terminal, one after the other otherwise) until a signal or `count` passes (0: no end).
// targets gives the devices before every pass (the device list is read afresh); nothing when
// they cannot be had (the message printed), which ends the watch.
void runWatch(Context& ctx, const std::function<std::optional<std::vector<WatchTarget>>()>& targets, bool fromList,
              unsigned intervalSeconds, unsigned count, unsigned askers);

// SIGINT and SIGTERM raise the flag instead of ending the process.
const std::atomic<bool>& stopRequested();
void catchStopSignals();

}  // namespace orvanectl
