// The fleet forms of the commands that write to a device: one operation for several devices
// (--to IP... or --all, the device list the desktop program keeps), worked side by side.
//
// Each device runs the very function the single-device command runs, with a Context of its
// own: its output and messages go to buffers that are printed, whole and prefixed with the
// device's address, once the device has finished, and its questions are answered as without a
// terminal (a confirmation by --yes, else No; a retry always No, so that a device that does
// not answer fails instead of holding the run). At the end a table (or with --json one
// document) gives every device's result and message; the run succeeds only when every
// device did.
#pragma once

#include "Cli.h"

#include <functional>
#include <string>
#include <vector>

namespace orvanectl {

constexpr unsigned kDefaultParallel = 8;
constexpr unsigned kMaxParallel = 64;

struct FleetTargets {
    std::vector<std::string> to;  // --to
    bool all = false;             // --all
    unsigned parallel = kDefaultParallel;
    // How many devices go first; the others only once all of them succeeded. 0: all at once.
    unsigned canary = 0;
    bool given() const { return all || !to.empty(); }
};

// --to IP..., --all and --parallel N.
void addFleetOptions(CLI::App* cmd, FleetTargets& targets);
// --canary N (1 by default), for the operations that go to a few devices first.
void addCanaryOption(CLI::App* cmd, FleetTargets& targets);

// The two positionals of a command that has both forms, "IP SECOND" for one device and
// "SECOND --to IP..." for several. Neither is required by the parser; checkFleetPositionals
// sorts them out in the command's callback.
void addFleetPositionals(CLI::App* cmd, std::string& ip, std::string& second, const std::string& secondName,
                         const std::string& secondDescription);
// True for the fleet form (the one positional given moved into `second`), false for the
// single-device form. Throws the parser's errors (exit 2) for what is missing or too much.
bool checkFleetPositionals(const FleetTargets& targets, std::string& ip, std::string& second,
                           const std::string& secondName);

// One device's part of an operation. It reports through the device's Context: exitCode (0 for
// success), summary (the table's message on success; a failure's message is the last one the
// device printed), and its output and JSON document as the single-device command makes them.
using DeviceOperation = std::function<void(Context& device, const std::string& ip)>;

// Runs the operation for every target and prints the results; sets ctx.exitCode (0 only when
// every device succeeded, 1 otherwise).
void runFleet(Context& ctx, const std::string& operation, const FleetTargets& targets, const DeviceOperation& op);

// The addresses of --to, each once; throws a usage error ("not an IPv4 address: 1.2.3") for a
// text that is no strict IPv4 address.
std::vector<std::string> normaliseTargets(const std::vector<std::string>& to);

}  // namespace orvanectl
