// The passes of status --watch and the exporter, over the desktop program's refresh pass, and
// the status table both status forms print.
#include "Monitor.h"
#include "TextTable.h"

#include "Interrupts.h"

#include "core/AtomicFile.h"
#include "core/IPAddress.h"
#include "core/devicelist/Refresh.h"
#include "core/devicelist/ViewRules.h"
#include "core/printers/PrinterDisplay.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace orvanectl {

namespace {

// Runs refresh passes over a set of devices and presents the results as table rows, JSON or a
// repeating watch. FleetWatch::runPass copies its inputs under the object's mutex, asks the
// devices without holding it, and stores the finished pass for last() to hand out. Each pass
// builds on the one before, which supplies last-answer times, earlier state texts and the list of
// devices silent over SNMP. runWatch sets the targets, runs each pass on its own thread, and
// converts it with statusRows before printing. The last-answer times can also be kept in a JSON
// file, to be handed back through setKnownLastAnswers.
double unixNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Set by the interrupt handler and polled by the watch loop and the running pass, hence atomic.
// Nothing here resets it: once set, the stop is final.
std::atomic<bool> g_stop{false};

// Local time, with fractions of a second dropped. The long form takes 24 characters for a
// four-digit year, offset included, so it fits the buffer with its terminator.
std::string clockText(double unixTime, bool withDate) {
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, withDate ? "%Y-%m-%dT%H:%M:%S%z" : "%H:%M:%S", &local);
    return text;
}

}  // namespace

const std::atomic<bool>& stopRequested() { return g_stop; }

void catchStopSignals() {
    // The signal watcher of the run calls the stop instead of ending the process; a second
    // signal ends it at once.
    installInterruptHandling();
    onInterruptStop([] { g_stop = true; });
}

// ---- the status table ----------------------------------------------------------------------------

void printStatusTable(Context& ctx, const std::vector<StatusRow>& rows) {
    print(ctx, "%-15s  %-5s  %-20s  %-17s  %-6s  %s\n", "IP", "CHECK", "NAME", "MAC", "STATUS", "STATE");
    for (const StatusRow& r : rows) {
        const std::string check = r.check ? std::to_string(*r.check) : "-";
        const std::string status = r.status ? std::to_string(*r.status) : "-";
        // A device marked off-line shows that word in place of its state; a message is still added
        // behind it in brackets.
        std::string state = r.offline.value_or(false) ? "off-line" : r.state;
        if (!r.message.empty())
            state += " (" + r.message + ")";
        print(ctx, "%s  %-5s  %s  %s  %-6s  %s\n", Cell(r.ip, 15).c_str(), check.c_str(),
              Cell(r.name ? shownText(*r.name) : "-", 20).c_str(), Cell(r.mac ? shownText(*r.mac) : "-", 17).c_str(),
              status.c_str(), shownText(state).c_str());
    }
}

// A value not known is written as null, so check, name, mac and status are present in every
// object. The keys offline, error, kind and message appear only where they apply, and a reader
// must expect them to be missing.
nlohmann::json statusJson(const std::vector<StatusRow>& rows) {
    auto doc = nlohmann::json::array();
    for (const StatusRow& r : rows) {
        nlohmann::json o;
        o["ip"] = r.ip;
        o["check"] = r.check ? nlohmann::json(*r.check) : nlohmann::json(nullptr);
        o["name"] = r.name ? nlohmann::json(*r.name) : nlohmann::json(nullptr);
        o["mac"] = r.mac ? nlohmann::json(*r.mac) : nlohmann::json(nullptr);
        o["status"] = r.status ? nlohmann::json(*r.status) : nlohmann::json(nullptr);
        o["state"] = r.state;
        if (r.offline)
            o["offline"] = *r.offline;
        if (!r.problem.empty())
            o["error"] = r.problem;
        // Rows of the kind "mfp" carry neither key, so a missing kind means mfp.
        if (r.kind != "mfp") {
            o["kind"] = r.kind;
            o["message"] = r.message;
        }
        doc.push_back(o);
    }
    return doc;
}

// An empty text from the string table becomes "Unknown", so the state of a printer that answered
// is never blank.
std::string StandardStateText(orvane::stdprint::PrinterState state) {
    const std::string text = orvane::PrinterStateText(state, orvane::strings());
    return text.empty() ? "Unknown" : text;
}

// ---- the passes -------------------------------------------------------------------------------------

FleetWatch::FleetWatch(Options options) : m_options(std::move(options)) {}

// Takes effect with the next pass; one already running works on the copy it took at its start.
void FleetWatch::setTargets(std::vector<WatchTarget> targets) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_targets = std::move(targets);
}

void FleetWatch::setDeviceTimeoutMs(int ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.deviceTimeoutMs = ms;
}

// Times from before this run, used by runPass for a device whose previous sample has none.
void FleetWatch::setKnownLastAnswers(std::map<std::string, double> lastAnswers) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_knownLastAnswers = std::move(lastAnswers);
}

// Returns a copy, so the caller can read it while another pass replaces the stored one.
WatchPass FleetWatch::last() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_last;
}

// Returns false when the refresh pass did not complete; the stored pass and the SNMP memory then
// stay as they were. Probes and outcomes are keyed by IP, so targets sharing an address share one
// result.
bool FleetWatch::runPass(const std::atomic<bool>* stop) {
    std::vector<WatchTarget> targets;
    WatchPass previous;
    std::map<std::string, double> known;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        targets = m_targets;
        previous = m_last;
        known = m_knownLastAnswers;
    }

    // What the query learns beyond the status number that the refresh pass itself carries. Each is
    // built locally and stored under probeMutex when complete.
    struct Probe {
        int check = orvane::CHECK_DEVICE_NO_ANSWER;
        std::optional<std::string> name, mac;
        double seconds = 0;
        double answeredAt = 0;
        std::optional<orvane::stdprint::PrinterReport> report;
    };
    // Guards both probes and outcomes, which the query and the sink fill while the pass runs.
    std::mutex probeMutex;
    std::map<std::string, Probe> probes;
    std::map<std::string, orvane::RefreshOutcome> outcomes;

    std::vector<orvane::RefreshListItem> items;
    for (const WatchTarget& t : targets)
        items.push_back({std::make_shared<orvane::CCorvid>(t.name, t.ip, t.mac, t.offline ? 1 : 0, 0), false});
    orvane::RefreshItemsMirror mirror;
    mirror.Set(std::move(items));

    const orvane::DeviceCalls& calls = m_options.calls;
    const bool askInfo = m_options.askInfo;
    // Filled before the pass and only looked up during it, so the query reads it without a lock.
    // Targets without a record are treated as Mfp.
    std::map<std::string, orvane::CorvidPtr> records;
    for (const WatchTarget& t : targets)
        if (t.record)
            records[t.ip] = t.record;
    int turnMs = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        turnMs = m_options.deviceTimeoutMs;
    }
    const bool askReports = m_options.askReports;
    // A device that failed over SNMP in pass 5 is left alone in passes 6 to 14 and asked again in
    // pass 15, as 15 - 5 is no longer below 10.
    constexpr uint64_t kSnmpRetryPasses = 10;
    // Maps an IP to the pass in which SNMP last failed. The query changes this copy, which goes
    // back to the member only if the pass completes.
    std::map<std::string, uint64_t> noSnmp;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        noSnmp = m_noSnmpSince;
    }
    const uint64_t thisPass = previous.passes + 1;
    std::mutex snmpMutex;
    const orvane::PrinterReportOptions reportOptions = m_options.reports;
    const orvane::PrinterAsker& asker = m_options.asker;
    // The pass's status query is the probe every front end makes (a device that does not answer
    // the product check costs no further connection), with the device information when asked for;
    // a standard printer is asked for its report instead, within the same bound.
    orvane::StatusQuery query = [&](const std::string& ip, int& status) {
        // Measured from the start of the query, so the product check and status count against the
        // same turn as the SNMP request.
        const auto started = std::chrono::steady_clock::now();
        Probe p;
        auto found = records.find(ip);
        const orvane::CorvidPtr record = found != records.end() ? found->second : nullptr;
        bool answered = false;
        auto elapsedMs = [&] {
            return static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count());
        };
        if (record && record->GetKind() != orvane::DeviceKind::Mfp) {
            orvane::PrinterReportOptions o = reportOptions;
            // A device timeout of zero or less leaves the bound of the report options in force.
            o.boundMs = turnMs > 0 ? turnMs : o.boundMs;
            const orvane::stdprint::QueryResult r = asker(*record, o);
            answered = r.ok();
            if (answered) {
                p.report = r.report;
                if (!r.report.identity.name.empty())
                    p.name = r.report.identity.name;
            }
            // There is no status number for a standard printer. The sample built below leaves its
            // status empty for this kind, so the 0 is not shown as a reading.
            status = 0;
        } else {
            const orvane::DeviceProbe asked = orvane::ProbeDevice(ip, calls, {askInfo, false});
            p.check = asked.check;
            if (asked.infoAnswered) {
                p.name = orvane::SubstituteDeviceName(asked.name, orvane::strings());
                p.mac = asked.mac;
            }
            answered = asked.statusAnswered;
            status = asked.status;
            // The supplies over SNMP, in what is left of the turn: at most half of it, so that a
            // device that does not answer SNMP still answers the pass in time.
            const int left = (turnMs > 0 ? turnMs : reportOptions.boundMs) - elapsedMs();
            // The lock covers just the lookup and is released before the device is asked, so one
            // slow device does not hold up the others.
            bool skip = false;
            {
                std::lock_guard<std::mutex> lock(snmpMutex);
                auto silent = noSnmp.find(ip);
                skip = silent != noSnmp.end() && thisPass - silent->second < kSnmpRetryPasses;
            }
            // Reports are extra: a device that gave no status, or has 100 ms or less left, is not
            // asked for one.
            if (answered && askReports && left > 100 && !skip) {
                orvane::PrinterReportOptions o = reportOptions;
                // Half of what is left, and 3 seconds at most: 2000 ms left gives 1000 ms, while
                // 9600 ms left gives 3000 ms.
                o.boundMs = std::min(left / 2, 3000);
                // The asker needs a record, so a target without one gets a bare record holding
                // just its address.
                const orvane::CorvidPtr own = record ? record : std::make_shared<orvane::CCorvid>("", ip, "");
                const orvane::stdprint::QueryResult r = asker(*own, o);
                std::lock_guard<std::mutex> lock(snmpMutex);
                // A failure here leaves answered as it was: the device still counts as answering,
                // only without a report. Success removes the entry, so the next pass asks again.
                if (r.ok()) {
                    p.report = r.report;
                    noSnmp.erase(ip);
                } else {
                    noSnmp[ip] = thisPass;
                }
            }
        }
        p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The time of the answer itself, not of the end of the pass; 0 stands for no answer.
        p.answeredAt = answered ? unixNow() : 0;
        std::lock_guard<std::mutex> lock(probeMutex);
        probes[ip] = p;
        return answered;
    };
    orvane::RefreshSink sink = [&](const orvane::RefreshOutcome& o) {
        std::lock_guard<std::mutex> lock(probeMutex);
        outcomes[o.ip] = o;
    };

    orvane::RefreshPassOptions options;
    options.askers = m_options.askers;
    options.stop = stop;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        options.deviceTimeoutMs = m_options.deviceTimeoutMs;
    }
    WatchPass next;
    next.startedAt = unixNow();
    const auto started = std::chrono::steady_clock::now();
    if (!orvane::RunRefreshPass(mirror, query, sink, options))
        return false;
    next.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Counts completed passes only, so a pass that was broken off gives its number to the next
    // one. This equals thisPass, the number noted for SNMP failures.
    next.passes = previous.passes + 1;
    next.targets = targets;

    // Points into previous, this function's own copy, so the samples stay valid even if m_last is
    // replaced.
    std::map<std::string, const WatchSample*> before;
    for (size_t i = 0; i < previous.targets.size() && i < previous.samples.size(); ++i)
        before[previous.targets[i].ip] = &previous.samples[i];
    // Gives one sample for each target in the same order, the pairing by index that statusRows and
    // WriteLastAnswers rely on.
    for (const WatchTarget& t : targets) {
        WatchSample s;
        auto b = before.find(t.ip);
        if (b != before.end()) {
            // Carried over first and overwritten only by a new answer, so a silent device keeps
            // the time it last answered.
            s.lastAnswer = b->second->lastAnswer;
            s.state = b->second->state;
        }
        // The previous pass takes precedence over the times handed in from outside, which may be
        // older.
        if (!s.lastAnswer) {
            auto k = known.find(t.ip);
            if (k != known.end())
                s.lastAnswer = k->second;
        }
        s.offline = t.offline;
        auto p = probes.find(t.ip);
        if (p != probes.end()) {
            s.check = p->second.check;
            s.seconds = p->second.seconds;
            s.name = p->second.name;
            s.mac = p->second.mac;
        }
        s.kind = t.record ? t.record->GetKind() : orvane::DeviceKind::Mfp;
        if (p != probes.end())
            s.report = p->second.report;
        auto o = outcomes.find(t.ip);
        // A target marked off-line never counts as answered, even if an outcome exists for its
        // address.
        if (!t.offline && o != outcomes.end() && o->second.kind == orvane::RefreshOutcome::Answered) {
            s.answered = true;
            if (s.kind != orvane::DeviceKind::Mfp) {
                s.state = StandardStateText(s.report ? s.report->state : orvane::stdprint::PrinterState::Unknown);
            } else {
                s.status = o->second.status;
                // A status without a text of its own leaves the state carried over from the
                // previous pass.
                if (std::optional<std::string> text = orvane::StatusStateText(o->second.status, orvane::strings()))
                    s.state = *text;
            }
            if (p != probes.end())
                s.lastAnswer = p->second.answeredAt;
        } else {
            // Without an answer the old state would pass for a current one, so it is cleared;
            // lastAnswer is kept.
            s.state.clear();
            s.report.reset();
        }
        next.samples.push_back(s);
    }
    // Both members change under one lock, after all the work is done, so last() sees either the
    // old pass or the complete new one.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_last = std::move(next);
    m_noSnmpSince = std::move(noSnmp);
    return true;
}

// With fromList unset the off-line mark is left out of the rows, and so out of the table and the
// JSON.
std::vector<StatusRow> statusRows(const WatchPass& pass, bool fromList) {
    std::vector<StatusRow> rows;
    for (size_t i = 0; i < pass.targets.size() && i < pass.samples.size(); ++i) {
        const WatchTarget& t = pass.targets[i];
        const WatchSample& s = pass.samples[i];
        StatusRow r;
        r.ip = t.ip;
        // An off-line target gets no check value, which the table prints as "-" and the JSON as
        // null.
        if (!s.offline)
            r.check = s.check;
        // What the device reported wins over the name in the list. If both are missing the field
        // stays empty rather than holding an empty string.
        r.name = s.name ? s.name : (t.name.empty() ? std::nullopt : std::optional<std::string>(t.name));
        r.mac = s.mac ? s.mac : (t.mac.empty() ? std::nullopt : std::optional<std::string>(t.mac));
        r.status = s.status;
        r.state = s.state;
        if (fromList)
            r.offline = s.offline;
        rows.push_back(r);
    }
    return rows;
}

// ---- status --watch -------------------------------------------------------------------------------

void runWatch(Context& ctx, const std::function<std::optional<std::vector<WatchTarget>>()>& targets, bool fromList,
              unsigned intervalSeconds, unsigned count, unsigned askers) {
    catchStopSignals();
    streamingJsonRun();  // one line a pass
    FleetWatch::Options options;
    options.askers = askers;
    options.askInfo = true;
    options.deviceTimeoutMs = orvane::ReadDeviceTimeoutMs(settings(ctx));
    auto watch = std::make_shared<FleetWatch>(options);
    // Cursor codes belong only on a terminal; output to a pipe, a file or another stream is
    // appended page after page.
    const bool redraw = !ctx.json && ctx.out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
    // The pass runs on a thread of its own, so that a signal ends the watch at once even while
    // a silent device holds an asker for its whole wait.
    auto interrupted = [&ctx] {
        // _exit neither flushes streams nor runs destructors. Output is therefore flushed by hand,
        // and the detached pass cannot run into static objects being destroyed.
        std::cout.flush();
        std::fflush(nullptr);
        ::_exit(ctx.exitCode);
    };
    for (unsigned done = 0; !g_stop;) {
        const auto started = std::chrono::steady_clock::now();
        std::optional<std::vector<WatchTarget>> devices = targets();
        // The list is fetched anew for each pass, so changes to it are picked up; no list at all
        // ends the watch.
        if (!devices)
            return;
        watch->setTargets(std::move(*devices));
        // The flag and the watch are shared with the thread, which keeps its own hold on both
        // after being detached.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread pass([watch, finished] {
            watch->runPass(&g_stop);
            *finished = true;
        });
        while (!*finished && !g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Joining here could wait out a silent device, so the thread is detached and the process
        // ended instead.
        if (g_stop) {
            pass.detach();
            interrupted();
        }
        pass.join();
        const WatchPass p = watch->last();
        const std::vector<StatusRow> rows = statusRows(p, fromList);
        // The endl flushes, so a reader on a pipe gets each pass as it ends. Bytes that are not
        // valid UTF-8 are replaced, where dump would otherwise throw.
        if (ctx.json) {
            *ctx.out << nlohmann::json({{"time", clockText(p.startedAt, true)}, {"devices", statusJson(rows)}})
                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                     << std::endl;
        } else {
            // The whole page is gathered through a copy of the context that prints into this
            // stream, then written in one piece.
            std::ostringstream page;
            Context pageCtx = ctx;
            pageCtx.out = &page;
            print(pageCtx, "%s  every %u s, pass of %.0f ms%s\n", clockText(p.startedAt, !redraw).c_str(),
                  intervalSeconds, p.seconds * 1000, redraw ? "  (Ctrl+C ends)" : "");
            printStatusTable(pageCtx, rows);
            std::string text = page.str();
            if (redraw) {
                // Over the table before, from the top: each line cleared to its end, then the rest of
                // the screen, so the table changes in place without flickering.
                std::string over = done == 0 ? "\x1b[2J\x1b[H" : "\x1b[H";
                for (char c : text)
                    over += c == '\n' ? std::string("\x1b[K\n") : std::string(1, c);
                text = over + "\x1b[J";
            } else {
                text += "\n";
            }
            *ctx.out << text << std::flush;
        }
        // A count of 0 sets no limit. The check stands before the wait, so the last pass is not
        // followed by an idle interval.
        if (count && ++done >= count)
            return;
        // Counted from the start of the pass: with an interval of 30 s, a pass of 12 s is followed
        // by 18 s of waiting, and one of 40 s by the next at once.
        const auto next = started + std::chrono::seconds(intervalSeconds);
        while (!g_stop && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace orvanectl

namespace orvanectl {

std::string LastAnswersPath(const std::string& installFolder) {
    return installFolder + "/ExporterLastAnswers.json";
}

// Gives an empty map when the file is missing, over 4 MiB or not a JSON object, so a damaged file
// only loses the history.
std::map<std::string, double> ReadLastAnswers(const std::string& path) {
    std::map<std::string, double> out;
    std::string bytes;
    if (!orvane::ReadWholeFile(path, bytes) || bytes.size() > (1u << 22))
        return out;
    // Parsing with exceptions off yields a discarded value for bad input, which the is_object test
    // then turns away.
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (!doc.is_object())
        return out;
    // Entries are judged one by one: a key that is no IP address or a value that is no number is
    // skipped and the rest kept.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.value().is_number() && orvane::IsIPText(it.key()))
            out[it.key()] = it.value().get<double>();
    return out;
}

// Merges the pass into the file's present content. The result and the error text are those of the
// atomic write.
bool WriteLastAnswers(const std::string& path, const WatchPass& pass, std::string& error) {
    // Starts as an object, so that with no times at all the file holds {} and not null.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [ip, time] : ReadLastAnswers(path))
        doc[ip] = time;  // devices that left the list keep theirs: they may come back
    // Runs after the file's entries are copied, so a time from this pass replaces the older one
    // for the same address. A sample without a time leaves the file's entry alone.
    for (size_t i = 0; i < pass.targets.size() && i < pass.samples.size(); ++i)
        if (pass.samples[i].lastAnswer)
            doc[pass.targets[i].ip] = *pass.samples[i].lastAnswer;
    return orvane::WriteFileAtomically(path, doc.dump() + "\n", &error);
}

}  // namespace orvanectl
