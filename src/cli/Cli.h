// orvanectl: one file per command family; each registers its subcommands here.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace orvane {
class SettingsStore;
class DeviceBackups;
}

namespace orvanectl {

// Global options and the outcome of the command that ran.
struct Context {
    std::string installPath;
    bool json = false;
    bool yes = false;      // answers Yes to confirmations (never to a retry question; see CliPrompter)
    bool verbose = false;  // progress lines also when stderr is not a terminal
    // Length of one second of the protocol's pauses, in milliseconds. Tests shorten it with the
    // hidden option --pause-unit-ms; every user gets the protocol's own pauses.
    unsigned pauseUnitMs = 1000;
    int exitCode = 0;  // 0 success, 1 failure (usage errors never reach a command)

    // Where the command's output goes: the process's own streams, except for the devices of
    // a fleet run, each of which writes to buffers of its own (fleet.cpp) that are printed
    // once it has finished, so that devices worked side by side never mix their lines.
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr;
    nlohmann::json* jsonOut = nullptr;  // when set, printJson(ctx, ...) keeps the document here
    bool mayAsk = true;                 // false in a fleet run: no question waits for a terminal
    std::string summary;                // what a device's run did, in a few words (the fleet's table)
};

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// The global --timeout SECONDS: the reply wait of every query and every session step of the
// run (the transfer library's SetReplyTimeout, which the management session takes too), and
// the connect time-out when that is longer.
void addTimeoutOption(CLI::App& app);

// The settings the desktop program shares (created on first use), with --install-path laid
// over InstallPath for this run.
orvane::SettingsStore& settings(Context& ctx);
// The installation folder of this run (registered on first use, as the desktop program does).
std::string installFolder(Context& ctx);

// The backups every write of a device saves first (backup.cpp): the installation folder's
// Backups, the settings' Keep, the MAC texts of the device list. Made on first use (once, also
// when devices of a fleet run ask at the same time) and kept for the run.
const orvane::DeviceBackups* cliBackups(Context& ctx);

// Prints a failure to stderr ("orvanectl: <text>") and marks the run as failed.
void fail(Context& ctx, const std::string& text);
// Prints the JSON document (pretty) to stdout.
void printJson(const nlohmann::json& doc);
// The same to the command's output (or into ctx.jsonOut).
void printJson(Context& ctx, const nlohmann::json& doc);
// printf to the command's output.
void print(Context& ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "orvanectl: <text>" on the command's message stream, without failing the run.
void note(Context& ctx, const std::string& text);
// Text of an error code of the transfer library, e.g. "11 (socket creation, connect, a send or a receive failed)".
std::string describeTransferError(int code);

// "Cannot connect to the device. Please check the network settings." from the string table.
std::string cannotConnectText();
// Why the calling thread's last transfer call to ip failed, for the end of a failure line:
// ": Cannot connect to the device. ...", ": The device at ip stopped answering (no whole reply
// in 60 s)", ": The device at ip broke the connection off ..."; empty when it was none of those.
std::string transferProblemSuffix(const std::string& ip);
// The same from the calling thread's last device call of the core (DeviceCalls, CheckDevice),
// where the transfer call has been made already; cannotConnectText() when none is known.
std::string lastCallProblemText(const std::string& ip);

void addStatusCommands(CLI::App& app, Context& ctx);
void addTransferCommands(CLI::App& app, Context& ctx);
void addImageCommands(CLI::App& app, Context& ctx);
void addColourTableCommands(CLI::App& app, Context& ctx);
void addDiscoveryCommands(CLI::App& app, Context& ctx);
void addLdapCommands(CLI::App& app, Context& ctx);
void addMailCommands(CLI::App& app, Context& ctx);
void addInfoCommands(CLI::App& app, Context& ctx);
void addFirmwareCommands(CLI::App& app, Context& ctx);
void addColourProfileCommands(CLI::App& app, Context& ctx);
void addAddressBookCommands(CLI::App& app, Context& ctx);
void addPhoneBookCommands(CLI::App& app, Context& ctx);
void addProfileCommands(CLI::App& app, Context& ctx);
void addDeviceListCommands(CLI::App& app, Context& ctx);
void addExporterCommand(CLI::App& app, Context& ctx);
void addBackupCommands(CLI::App& app, Context& ctx);

}  // namespace orvanectl
