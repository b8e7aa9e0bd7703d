// "adapter.cfg" in the installation folder: the adapter of the last search, so the next
// opening of the search preselects it. Three lines, each ended by a line feed: the adapter
// identifier, its name and its third text, as the Wirescan module lists them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One adapter as the Wirescan module lists it (the three texts of a WirescanAdapterRecord).
struct AdapterRecord {
    std::string id;    // passed to WirescanOpen
    std::string name;  // shown; the key by which the saved choice is found again
    std::string info;  // third text (our module: the MAC address)

    bool operator==(const AdapterRecord& o) const { return id == o.id && name == o.name && info == o.info; }
};

// Longest line kept; the rest of a longer line is dropped.
constexpr size_t kAdapterConfigLineLength = 260;

// installFolder + "/adapter.cfg" (InstallFile: "./adapter.cfg" when the folder is empty, as
// for the installation's other files).
std::string AdapterConfigPath(const std::string& installFolder);

// The three lines; nothing when the file cannot be opened. Missing lines read as empty
// texts; a line feed ends a line, a carriage return before it is dropped, and each line
// keeps its first 260 characters.
std::optional<AdapterRecord> ReadAdapterConfig(const std::string& path);

// Writes the three texts (each cut to 260 characters and at its first line break) through
// a temporary file beside the target that replaces it only when complete. False when the
// file cannot be written; the old file, if any, then stays as it was.
bool WriteAdapterConfig(const std::string& path, const AdapterRecord& choice);

// The combo box entry to select on opening: the first adapter whose name equals `name`
// exactly, or -1.
int PreselectAdapter(const std::vector<AdapterRecord>& adapters, const std::string& name);

// The three texts on opening: those of the file, or of the first adapter when the file
// cannot be opened (empty texts when there is no adapter either).
AdapterRecord InitialAdapterChoice(const std::vector<AdapterRecord>& adapters, const std::string& configPath);

}  // namespace orvane
