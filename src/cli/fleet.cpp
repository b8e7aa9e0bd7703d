// The fleet forms of the writing commands: targets, devices side by side, the result table.
#include "Fleet.h"
#include "TextTable.h"

#include "DeviceList.h"
#include "Interrupts.h"

#include "core/IPAddress.h"
#include "core/devicelist/DeviceCalls.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <streambuf>

namespace orvanectl {

namespace {

// Runs one operation on many devices side by side and reports how each one ended. The option
// functions fill a FleetTargets, checkFleetPositionals sorts out the positional arguments, and
// runFleet turns the targets into addresses and passes them to runDevice, a first group before the
// rest. runDevice gives the operation a Context whose streams end in a DeviceLog, then reduces the
// logged lines to one DeviceRun. The devices share the printing mutex and the vector of runs, in
// which each has an element of its own. printResults reads that vector once the last device has
// ended.
constexpr const char* kPrefix = "orvanectl: ";

// What one device printed, line by line and in order, each line marked as output or message.
class DeviceLog {
public:
    struct Line {
        bool message = false;
        std::string text;
    };

    // Members are built in declaration order, so the buffers exist before the streams that take
    // their addresses. The buffers refer back to this object, which is why it cannot be copied.
    DeviceLog() : m_outBuf(*this, false), m_errBuf(*this, true), m_out(&m_outBuf), m_err(&m_errBuf) {}
    DeviceLog(const DeviceLog&) = delete;
    DeviceLog& operator=(const DeviceLog&) = delete;

    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }

    // Every line, a last one without its line end included.
    std::vector<Line> lines() {
        // finish() turns a line still without its end into a Line; an unfinished output line lands
        // before an unfinished message. Called while the operation is still writing, it would
        // split a line in two.
        m_outBuf.finish();
        m_errBuf.finish();
        return m_lines;
    }

private:
    // No put area is set up, so characters reach overflow() or xsputn() directly, and both buffers
    // add to the same m_lines in the order in which their lines end.
    class Buffer : public std::streambuf {
    public:
        Buffer(DeviceLog& log, bool message) : m_log(log), m_message(message) {}
        void finish() {
            if (!m_partial.empty())
                m_log.m_lines.push_back({m_message, std::move(m_partial)});
            m_partial.clear();
        }

    protected:
        int overflow(int c) override {
            if (c != traits_type::eof())
                put(static_cast<char>(c));
            // not_eof() returns something other than eof even when c is eof, and that is how a
            // stream buffer reports success.
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            for (std::streamsize i = 0; i < n; ++i)
                put(s[i]);
            return n;
        }

    private:
        void put(char c) {
            if (c != '\n') {
                m_partial += c;
                return;
            }
            m_log.m_lines.push_back({m_message, std::move(m_partial)});
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next line.
            m_partial.clear();
        }
        DeviceLog& m_log;
        bool m_message;
        std::string m_partial;
    };

    std::vector<Line> m_lines;
    Buffer m_outBuf, m_errBuf;
    std::ostream m_out, m_err;
};

// The values index counts in printResults, so Ok, Failed and Skipped have to stay 0, 1 and 2.
enum class Result { Ok, Failed, Skipped };

const char* resultName(Result r) {
    switch (r) {
    case Result::Ok: return "ok";
    case Result::Failed: return "failed";
    case Result::Skipped: return "skipped";
    }
    return "";
}

struct DeviceRun {
    std::string ip;
    Result result = Result::Skipped;
    std::string message;
    nlohmann::json output;  // the device's own JSON document (with --json)
};

// A line as the device's block shows it: without "orvanectl: ", and without the device's
// address where the line starts with it (the block names the device already).
std::string shown(const std::string& ip, const std::string& line) {
    std::string text = line.compare(0, std::string(kPrefix).size(), kPrefix) == 0
                           ? line.substr(std::string(kPrefix).size())
                           : line;
    const std::string own = ip + ": ";
    if (text.compare(0, own.size(), own) == 0)
        text = text.substr(own.size());
    return text;
}

// Runs one device with a Context of its own and prints its lines as one block.
DeviceRun runDevice(const Context& ctx, const std::string& ip, const DeviceOperation& op, std::mutex& printing) {
    DeviceLog log;
    Context device = ctx;
    device.out = &log.out();
    device.err = &log.err();
    device.mayAsk = false;
    device.exitCode = kExitOk;
    device.summary.clear();
    DeviceRun run;
    run.ip = ip;
    device.jsonOut = &run.output;
    try {
        op(device, ip);
    } catch (const std::exception& e) {
        // A usage error found for one device (a selection outside its rows) fails that device.
        note(device, e.what());
        device.exitCode = kExitFailure;
    }
    const std::vector<DeviceLog::Line> lines = log.lines();
    run.result = device.exitCode == kExitOk ? Result::Ok : Result::Failed;
    if (run.result == Result::Ok) {
        run.message = device.summary;
        if (run.message.empty())
            for (auto it = lines.rbegin(); it != lines.rend() && run.message.empty(); ++it)
                if (!it->message)
                    run.message = it->text;
        if (run.message.empty())
            run.message = "done";
    } else {
        // The last message says what failed; the first one, when it is another, often why
        // ("Get Address Book failed" after "Cannot connect to the device ...").
        std::vector<std::string> messages;
        for (const DeviceLog::Line& line : lines)
            if (line.message && !line.text.empty())
                messages.push_back(shown(ip, line.text));
        run.message = messages.empty() ? "failed" : messages.back();
        if (messages.size() > 1 && messages.front() != messages.back())
            run.message += " (" + messages.front() + ")";
    }
    std::lock_guard<std::mutex> lock(printing);
    for (const DeviceLog::Line& line : lines)
        std::cerr << ip << ": " << shownText(shown(ip, line.text)) << '\n';
    std::cerr.flush();
    return run;
}

void printResults(Context& ctx, const std::string& operation, const std::vector<DeviceRun>& runs) {
    size_t counts[3] = {0, 0, 0};
    for (const DeviceRun& r : runs)
        ++counts[static_cast<int>(r.result)];
    if (ctx.json) {
        nlohmann::json devices = nlohmann::json::array();
        for (const DeviceRun& r : runs)
            devices.push_back({{"device", r.ip}, {"result", resultName(r.result)}, {"message", r.message},
                               {"output", r.output}});
        printJson(ctx, {{"operation", operation},
                        {"devices", devices},
                        {"succeeded", counts[0]},
                        {"failed", counts[1]},
                        {"skipped", counts[2]}});
        return;
    }
    size_t width = 15;
    for (const DeviceRun& r : runs)
        width = std::max(width, DisplayWidth(r.ip));
    print(ctx, "%s  %-7s  %s\n", Cell("DEVICE", width).c_str(), "RESULT", "MESSAGE");
    for (const DeviceRun& r : runs)
        print(ctx, "%s  %-7s  %s\n", Cell(r.ip, width).c_str(), resultName(r.result), shownText(r.message).c_str());
    print(ctx, "%s: %zu of %zu devices succeeded", operation.c_str(), counts[0], runs.size());
    if (counts[1])
        print(ctx, ", %zu failed", counts[1]);
    if (counts[2])
        print(ctx, ", %zu skipped", counts[2]);
    print(ctx, "\n");
}

// The devices --all stands for: the list in its order, without those set off-line.
bool listTargets(Context& ctx, std::vector<std::string>& ips) {
    FleetList list;
    if (!readFleetList(ctx, list, false))
        return false;
    size_t offline = 0;
    for (const orvane::CorvidPtr& r : list.records) {
        if (list.isOffline(r->GetIPAddress()))
            ++offline;
        else if (!orvane::IsIPText(r->GetIPAddress()))
            // A list written elsewhere keeps such an entry as it is; it is never worked on.
            note(ctx, "left out: " + r->GetIPAddress() + " of the device list (" +
                          orvane::NotAnIPText(r->GetIPAddress()) + ")");
        else if (std::find(ips.begin(), ips.end(), r->GetIPAddress()) == ips.end())
            ips.push_back(r->GetIPAddress());
    }
    if (ips.empty()) {
        fail(ctx, list.records.empty() ? "the device list holds no device (orvanectl devices add IP adds one)"
                                       : "every device of the list is off-line (orvanectl devices online IP)");
        return false;
    }
    if (offline)
        note(ctx, "left out: " + std::to_string(offline) + (offline == 1 ? " device" : " devices") +
                      " set off-line (orvanectl devices list)");
    return true;
}

}  // namespace

void addFleetOptions(CLI::App* cmd, FleetTargets& targets) {
    auto* to =
        cmd->add_option("--to", targets.to, "Devices to work on, side by side (addresses, blank- or comma-separated)")
            ->delimiter(',')
            ->type_name("IP")
            ->check(CLI::Validator(
                [](std::string& text) {
                    // An empty piece ("a,,b") names nothing and is passed over.
                    return text.empty() || orvane::IsIPText(text) ? std::string() : orvane::NotAnIPText(text);
                },
                "IP"));
    auto* all = cmd->add_flag("--all", targets.all, "Work on every device of the device list (those set off-line left out)");
    to->excludes(all);
    cmd->add_option("--parallel", targets.parallel, "Devices worked side by side with --to or --all")
        ->check(CLI::Range(1u, kMaxParallel))
        ->default_val(kDefaultParallel);
}

void addCanaryOption(CLI::App* cmd, FleetTargets& targets) {
    // runFleet reads 0 as no first group. The range below starts at 1, so a command with this
    // option cannot be given 0.
    targets.canary = 1;
    cmd->add_option("--canary", targets.canary,
                    "With --to or --all: devices that go first; the others follow only when all of them succeeded")
        ->check(CLI::Range(1u, 100000u))
        ->default_val(1);
}

void addFleetPositionals(CLI::App* cmd, std::string& ip, std::string& second, const std::string& secondName,
                         const std::string& secondDescription) {
    // Neither positional is marked as required, since which of them is needed depends on --to and
    // --all; checkFleetPositionals decides that after parsing.
    cmd->add_option("IP", ip, "Device address (left out with --to or --all)");
    cmd->add_option(secondName, second, secondDescription);
}

bool checkFleetPositionals(const FleetTargets& targets, std::string& ip, std::string& second,
                           const std::string& secondName) {
    if (!targets.given()) {
        if (ip.empty())
            throw CLI::RequiredError("IP");
        if (second.empty())
            throw CLI::RequiredError(secondName);
        // Checked here, not by the parser: in the fleet form this positional holds the second.
        if (!orvane::IsIPText(ip))
            throw CLI::ValidationError("IP", orvane::NotAnIPText(ip));
        return false;
    }
    // The parser gives the first positional to IP: with --to or --all it is the second one.
    if (!second.empty())
        throw CLI::ValidationError("IP", "--to and --all name the devices: give " + secondName + " alone");
    if (ip.empty())
        throw CLI::RequiredError(secondName);
    second = ip;
    ip.clear();
    return true;
}

std::vector<std::string> normaliseTargets(const std::vector<std::string>& to) {
    std::vector<std::string> out;
    for (const std::string& text : to) {
        if (text.empty())
            continue;
        if (!orvane::IsIPText(text))
            throw CLI::ValidationError("--to", orvane::NotAnIPText(text));
        // A strict address has one text, the one the device list holds.
        if (std::find(out.begin(), out.end(), text) == out.end())
            out.push_back(text);
    }
    if (out.empty())
        throw CLI::ValidationError("--to", "names no device");
    return out;
}

void runFleet(Context& ctx, const std::string& operation, const FleetTargets& targets, const DeviceOperation& op) {
    std::vector<std::string> ips;
    if (targets.all) {
        if (!listTargets(ctx, ips))
            return;
    } else {
        ips = normaliseTargets(targets.to);
    }
    // The shared settings and the backups (with the device list's MACs) are opened here,
    // before any device's thread may ask for them.
    installFolder(ctx);
    cliBackups(ctx);
    planDevices(ips);  // an interrupt's report names every device, those not started too

    std::vector<DeviceRun> runs(ips.size());
    for (size_t i = 0; i < ips.size(); ++i)
        runs[i].ip = ips[i];
    std::mutex printing;
    auto runRange = [&](size_t from, size_t to) {
        orvane::RunSideBySide(to - from, targets.parallel,
                              [&](size_t i) {
                                  // After an interrupt the run stops before the next device.
                                  if (startDevice(ips[from + i]))
                                      runs[from + i] = runDevice(ctx, ips[from + i], op, printing);
                              });
    };

    const size_t first = targets.canary == 0 || targets.canary >= ips.size() ? ips.size() : targets.canary;
    runRange(0, first);
    size_t firstFailed = 0;
    for (size_t i = 0; i < first; ++i)
        firstFailed += runs[i].result == Result::Ok ? 0 : 1;
    if (firstFailed == 0) {
        runRange(first, ips.size());
    } else {
        const std::string why = first == 1 ? "not started: the first device failed"
                                           : "not started: " + std::to_string(firstFailed) + " of the first " +
                                                 std::to_string(first) + " devices failed";
        for (size_t i = first; i < ips.size(); ++i) {
            runs[i].result = Result::Skipped;
            runs[i].message = why;
        }
    }

    printResults(ctx, operation, runs);
    ctx.exitCode = std::all_of(runs.begin(), runs.end(), [](const DeviceRun& r) { return r.result == Result::Ok; })
                       ? kExitOk
                       : kExitFailure;
}

}  // namespace orvanectl
