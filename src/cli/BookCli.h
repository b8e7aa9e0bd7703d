// What the addressbook, phonebook and profiles commands share: the services the core's book
// commands run with, the --select rows, the device page, and the texts of the rows.
#pragma once

#include "Cli.h"
#include "CliPrompter.h"

#include "core/session/BookServices.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanectl {

// The services of one command: the CLI's Prompter for the core's messages and questions, the
// session run by runCliSession, the pauses as the protocol has them, the run's backups.
class BookRun {
public:
    // A command that only reads the device (show, export) saves no backups, and so needs no
    // installation folder.
    enum Access { Reads, Writes };
    explicit BookRun(Context& ctx, Access access = Writes);
    const orvane::BookServices& services() const { return m_services; }

private:
    CliPrompter m_prompter;
    orvane::BookServices m_services;
};

// The 0-based positions of "1,3-5" in a list of `count` rows, ascending, each once; every row
// when text is empty. Nothing, with why in error, for a malformed list or a position outside
// the list.
std::optional<std::vector<size_t>> parseSelection(const std::string& text, size_t count, std::string& error);

// True when text is a list of rows and ranges ("1,3-5"), whatever the list; why in error else.
bool selectionSyntaxOk(const std::string& text, std::string& error);

// Parses --select for a list of count rows; on an error prints it and marks the run as a usage
// error (exit 2).
std::optional<std::vector<size_t>> selectRows(Context& ctx, const std::string& text, size_t count);

// The device page the desktop opens after an import or a copy: the address followed by path,
// as a web address.
std::string devicePage(const std::string& ip, const char* path);
// Prints the device page (text: "Device page: ..."); the JSON forms carry it as "page".
void printDevicePage(Context& ctx, const std::string& ip, const char* path);

// Copying a device onto itself does nothing; says so and returns true when source and
// target are the same address text.
bool sameDevice(Context& ctx, const std::string& source, const std::string& target);

// "1 entry", "3 entries".
std::string counted(long long n, const char* one, const char* many);

// Adds --dry-run to an import or copy command.
void addDryRunFlag(CLI::App* cmd, bool& dryRun);

// After a read-only command (show, export) showed what arrived: when the read was not whole
// (reason not empty), the read's failure message with the reason on stderr, and exit 1.
void warnIncompleteRead(Context& ctx, const std::string& ip, uint32_t messageId, const std::string& reason);

}  // namespace orvanectl
