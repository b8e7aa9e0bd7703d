// orvanectl: one file per command family; each registers its subcommands here.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <stdexcept>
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
// Only the commands that keep files there ask for it (the device list, the LDAP servers, the
// adapter choice, the backups of every write); when it cannot be made or used it throws
// InstallFolderUnusable, which ends the run with its message and exit 1: nothing falls back to
// the current folder.
std::string installFolder(Context& ctx);
struct InstallFolderUnusable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The backups every write of a device saves first (backup.cpp): the installation folder's
// Backups, the settings' Keep, the MAC texts of the device list. Made on first use (once, also
// when devices of a fleet run ask at the same time) and kept for the run.
const orvane::DeviceBackups* cliBackups(Context& ctx);

// Prints a failure to stderr ("orvanectl: <text>") and marks the run as failed.
void fail(Context& ctx, const std::string& text);

// ---- the output contract of --json: stdout carries exactly one JSON document ----
//
// A command's document is held until the run ends (printJson); then finishJsonRun prints it,
// with {"error": {"message": ..., "code": EXIT}} beside what was done when the run failed (a
// document that is a list becomes {"results": [...], "error": ...}), or the error alone when
// the command got no further. A run that succeeded with nothing to do prints
// {"nothing_to_do": true, "message": ...}. The messages come from fail(), note() and the
// errors the core shows through the Prompter, of the run itself (not of a fleet's devices,
// whose documents hold their own).
void beginJsonRun(Context& ctx);
// A message of the run for its document: a failure (error) or a note.
void recordRunMessage(const Context& ctx, const std::string& text, bool error);
// The same for a message written to the stream err (the Prompter's): the run's own when err is stderr.
void recordRunMessage(const std::ostream* err, const std::string& text, bool error);
// A run that prints a JSON line of its own again and again (status --watch) or serves instead of
// printing (the exporter): the end adds nothing after a success, and the error as one line after a failure.
void streamingJsonRun();
// Prints the run's document (when --json) and returns the exit code.
int finishJsonRun(Context& ctx);
// The same for a usage error found by the parser (exit 2), before any command ran.
void printUsageErrorJson(const std::string& message);
// Prints the JSON document (pretty) to stdout.
void printJson(const nlohmann::json& doc);
// The same to the command's output (or into ctx.jsonOut).
void printJson(Context& ctx, const nlohmann::json& doc);
// printf to the command's output.
void print(Context& ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "orvanectl: <text>" on the command's message stream, without failing the run.
void note(Context& ctx, const std::string& text);

// A text from a device, a file or a directory as a terminal line may carry it: control
// characters shown escaped (core/TerminalText.h). JSON output takes the text as it is.
std::string shownText(const std::string& text);
// Text of an error code of the transfer library, e.g. "11 (socket creation, connect, a send or a receive failed)".
std::string describeTransferError(int code);

// A file that cannot be written, worded as every command words it: "Can't Create File. " and
// the reason, which names the file ("cannot create a file beside PATH: No such file or directory").
std::string cantCreateFileText(const std::string& reason);

// "Cannot connect to the device. Please check the network settings." from the string table.
std::string cannotConnectText();
// Why the calling thread's last transfer call to ip failed, for the end of a failure line:
// ": Cannot connect to the device. ...", ": The device at ip stopped answering (no whole reply
// in 60 s)", ": The device at ip broke the connection off ..."; empty when it was none of those.
std::string transferProblemSuffix(const std::string& ip);
// The same from the calling thread's last device call of the core (DeviceCalls, CheckDevice),
// where the transfer call has been made already; cannotConnectText() when none is known.
std::string lastCallProblemText(const std::string& ip);

// ---- arguments every command checks the same way (usage errors: exit 2, nothing touched) ----

// A device address: a strict IPv4 text (core/IPAddress.h); anything else is
// "not an IPv4 address: 1.2.3".
const CLI::Validator& ipv4Address();
// A whole number from first to last, else "<text> is not <what> (first to last)".
CLI::Validator numberIn(int first, int last, const std::string& what);
// --select ROWS ("1,3-5"): an empty text or one that is no list of rows and ranges.
const CLI::Validator& selectRowsText();
// --select NAME: an empty name, which names no entry.
const CLI::Validator& nonEmptyName();

// ---- the files a command is given (core/UserFiles.h) ----

// An input where a file is expected: a FIFO, a folder, a device or a socket fails the run at
// once ("<path> is a FIFO, not a file") before anything else is done, and so does a file that
// cannot be opened ("Error opening file: <path> (<reason>)"). True when it may be read.
bool checkInputFile(Context& ctx, const std::string& path);
// An output: a folder or a block device fails the run at once, before a device is asked.
bool checkOutputFile(Context& ctx, const std::string& path);
// With FILE "-" the file itself goes to stdout: the command's own report (its lines and its
// JSON document) then goes to stderr.
std::FILE* reportStream(const std::string& file);
void printReport(const std::string& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void printJsonReport(const std::string& file, const nlohmann::json& doc);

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
void addSupplyCommands(CLI::App& app, Context& ctx);
void addExporterCommand(CLI::App& app, Context& ctx);
void addBackupCommands(CLI::App& app, Context& ctx);

}  // namespace orvanectl
