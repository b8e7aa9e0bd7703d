// Texts the application and its frame assemble from the string table.
#pragma once

#include "core/Services.h"

#include <cstdint>
#include <string>

namespace orvane {

// The main window's title: string 61454 without its first three characters ("Orvane").
std::string MainWindowTitle(const StringTable& table);

// The About box's licence: strings 61657, 61652, 61653, 61654, 61655, 61656 joined as they are.
std::string AboutLicenceText(const StringTable& table);
// The About box's version line: "Orvane (0.1.0)".
std::string AboutVersionLine(const StringTable& table, const std::string& productVersion);

// The status-bar prompt of a command (its string before "\n") and its tooltip (after it);
// both empty when the table has no string for the command.
std::string CommandPrompt(const StringTable& table, uint32_t command);
std::string CommandTooltip(const StringTable& table, uint32_t command);

// The help: the installation folder's guide.
constexpr const char* HELP_FILE_NAME = "Help.html";
std::string HelpPath(const std::string& installFolder);

// A string with its "%s" filled (the text is a format with exactly one text argument in the
// English set; a text without one is returned as it is).
std::string FormatText(const std::string& format, const std::string& argument);

// A reason as the core gives it ("the file ends inside an entry") as a sentence of a message:
// its first letter upper case, a full stop at the end.
std::string AsSentence(const std::string& reason);

}  // namespace orvane
