/*
 * Turns a signal into an orderly end of the command. The handler only puts the signal's number
 * into a pipe; a detached thread reads it and decides, under g_mutex, whether to call the
 * command's own stop function, let running writes finish, or print the report and end the process.
 * When writes were left to finish, the idle listener ends the process after the last one.
 */
#include "Interrupts.h"

#include "core/session/DeviceWrites.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

namespace orvanectl {

namespace {

int g_pipe[2] = {-1, -1};
const bool* g_json = nullptr;
// The first signal handled, 0 before that. It sets the exit code even when a different one
// follows: SIGTERM and then SIGINT still give 128 + 15 = 143.
std::atomic<int> g_signal{0};

// Everything below is the watcher's and the writing threads' state, under one lock.
std::mutex g_mutex;
int g_count = 0;
std::function<void()> g_stop;
std::vector<std::string> g_planned;
std::set<std::string> g_started;
bool g_finishing = false;

// Runs in signal context, where taking a lock or allocating could deadlock, so it calls nothing
// but write(). errno is restored because the interrupted code may be about to read it.
void onSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (::write(g_pipe[1], &byte, 1) < 0) {
        // a full pipe already holds a signal the watcher has still to read
    }
    errno = saved;
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

const char* endName(orvane::WriteEnd end) {
    switch (end) {
    case orvane::WriteEnd::Running: return "stopped";
    case orvane::WriteEnd::NotWritten: return "not-written";
    case orvane::WriteEnd::Written: return "written";
    case orvane::WriteEnd::PutBack: return "put-back";
    case orvane::WriteEnd::Inconsistent: return "partial";
    case orvane::WriteEnd::Unknown: return "unknown";
    }
    return "";
}

const char* sectionName(orvane::WriteSection s) {
    switch (s) {
    case orvane::WriteSection::NotSent: return "not-sent";
    case orvane::WriteSection::Unanswered: return "unanswered";
    case orvane::WriteSection::Refused: return "refused";
    case orvane::WriteSection::Acknowledged: return "taken";
    }
    return "";
}

// Needs g_mutex held, for g_planned and g_started. A device with several records gets an entry for
// each.
nlohmann::json reportJson(int signal, bool aborted) {
    nlohmann::json devices = nlohmann::json::array();
    std::set<std::string> seen;
    for (const orvane::DeviceWriteRecord& r : orvane::device_writes::Records()) {
        nlohmann::json sections = nlohmann::json::object();
        for (const orvane::WriteSectionState& s : r.sections)
            sections[s.name] = sectionName(s.state);
        devices.push_back({{"device", r.ip},
                           {"write", r.what},
                           {"result", endName(r.end)},
                           {"sections", sections},
                           {"backup", r.backup.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.backup)}});
        seen.insert(r.ip);
    }
    for (const std::string& ip : g_planned)
        if (!seen.count(ip))
            devices.push_back({{"device", ip}, {"result", g_started.count(ip) ? "not-written" : "not-started"}});
    return {{"interrupted", signalName(signal)}, {"aborted", aborted}, {"devices", devices}};
}

// Prints the report and ends the process. Called with g_mutex held, once.
[[noreturn]] void finish(int signal, bool aborted) {
    g_finishing = true;
    std::string text;
    for (const std::string& line : InterruptReport(signal, aborted))
        text += "orvanectl: " + line + "\n";
    // Output still buffered must go out before the direct writes below; _exit() would drop it.
    std::cout.flush();
    std::fflush(stdout);
    if (g_json && *g_json) {
        // Text that is not valid UTF-8 gets replacement characters; the default handler would
        // throw here and lose the report.
        const std::string doc =
            reportJson(signal, aborted).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (::write(STDOUT_FILENO, doc.data(), doc.size()) < 0) {
            // nowhere left to say it
        }
    }
    std::cerr.flush();
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
        // nowhere left to say it
    }
    ::_exit(128 + signal);
}

void handle(int signal) {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (g_finishing)
        return;
    if (g_signal == 0)
        g_signal = signal;
    ++g_count;
    if (g_stop) {
        if (g_count == 1) {
            // Copied and called without the lock, so stop() may itself use functions that take
            // g_mutex. It runs on the watcher's thread: a second signal waits in the pipe until it
            // returns.
            std::function<void()> stop = g_stop;
            lock.unlock();
            stop();
            return;
        }
        std::cout.flush();
        std::fflush(nullptr);
        ::_exit(128 + g_signal);
    }
    // finish() does not return, so what follows the two checks is reached only for a first signal
    // with writes running.
    const size_t active = orvane::device_writes::Interrupt();
    if (active == 0)
        finish(g_signal, false);
    if (g_count > 1)
        finish(g_signal, true);
    std::string devices;
    for (const orvane::DeviceWriteRecord& r : orvane::device_writes::Records())
        if (r.end == orvane::WriteEnd::Running)
            devices += (devices.empty() ? "" : ", ") + r.ip;
    const std::string text = std::string("orvanectl: interrupted (") + signalName(signal) +
                             "): no further write begins; finishing the write under way to " + devices +
                             " (interrupt again to stop it at once)\n";
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
        // nowhere to say it; the write goes on all the same
    }
}

void watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(g_pipe[0], &byte, 1);
        if (n == 1) {
            handle(byte);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

// The last write under way has ended: after an interrupt the command stops here.
void onIdle() {
    if (!orvane::device_writes::Interrupted())
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // With a stop function the command ends by itself. Otherwise finish() keeps g_mutex until the
    // process is gone, so a startDevice() call meanwhile blocks and starts nothing.
    if (g_finishing || g_stop || g_signal == 0)
        return;
    finish(g_signal, false);
}

}  // namespace

void installInterruptHandling(const bool* json) {
    static std::once_flag once;
    // Later calls change nothing: the first json pointer stays in use and must remain valid until
    // the process ends.
    std::call_once(once, [json] {
        g_json = json;
        // Only the write end becomes non-blocking, so the handler cannot hang on a full pipe while
        // the watcher still sleeps in read().
        if (::pipe2(g_pipe, O_CLOEXEC) != 0)
            return;  // the signals keep their default: the process ends at once
        ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL, 0) | O_NONBLOCK);
        orvane::device_writes::SetIdleListener(onIdle);
        std::thread(watch).detach();
        // The handlers go in last: pipe and watcher must exist before a signal can reach
        // onSignal().
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            ::sigaction(s, &action, nullptr);
    });
}

void onInterruptStop(std::function<void()> stop) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stop = std::move(stop);
}

void planDevices(const std::vector<std::string>& ips) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_planned = ips;
}

bool startDevice(const std::string& ip) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Checked and recorded under the lock handle() holds while it raises the interrupt, so a
    // device is either in g_started before that or refused.
    if (orvane::device_writes::Interrupted() || g_finishing)
        return false;
    g_started.insert(ip);
    return true;
}

// Takes no lock: finish() calls it with g_mutex held, and locking that again would deadlock.
std::vector<std::string> InterruptReport(int signal, bool aborted) {
    std::vector<std::string> lines;
    lines.push_back(std::string("interrupted (") + signalName(signal) + ")" +
                    (aborted ? ": the write under way was stopped at once" : ""));
    std::set<std::string> seen;
    for (const orvane::DeviceWriteRecord& r : orvane::device_writes::Records()) {
        std::string line = r.ip + ": " + orvane::DescribeDeviceWrite(r);
        if (!r.backup.empty()) {
            // In these three states the device may hold something other than before, so the
            // restore command is spelled out; otherwise the backup is only named.
            const bool mayDiffer = r.end == orvane::WriteEnd::Running || r.end == orvane::WriteEnd::Inconsistent ||
                                   r.end == orvane::WriteEnd::Unknown;
            line += mayDiffer ? "; `orvanectl restore " + r.ip + " " + r.backup + "` puts back what it held"
                              : "; backup " + r.backup;
        }
        lines.push_back(line);
        seen.insert(r.ip);
    }
    // With A, B and C planned, a record for A and only B started besides, this adds "B: nothing
    // written" and "C: not started".
    for (const std::string& ip : g_planned)
        if (!seen.count(ip))
            lines.push_back(ip + (g_started.count(ip) ? ": nothing written" : ": not started"));
    if (lines.size() == 1 && g_planned.empty())
        lines[0] += ": nothing was written";
    return lines;
}

}  // namespace orvanectl
