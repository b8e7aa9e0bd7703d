#include "core/discovery/AdapterConfig.h"

#include "core/AtomicFile.h"
#include "core/devicelist/InstallPath.h"

namespace orvane {

namespace {

std::string oneLine(const std::string& text) {
    // Without a line break, find_first_of gives npos and substr takes the whole text. A break left
    // inside would shift the later fields by a line.
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    if (line.size() > kAdapterConfigLineLength)
        line.resize(kAdapterConfigLineLength);
    return line;
}

}  // namespace

std::string AdapterConfigPath(const std::string& installFolder) { return InstallFile(installFolder, "adapter.cfg"); }

std::optional<AdapterRecord> ReadAdapterConfig(const std::string& path) {
    // Only a regular file: a FIFO in its place would hold the dialog.
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return std::nullopt;
    AdapterRecord r;
    std::string* lines[3] = {&r.id, &r.name, &r.info};
    size_t at = 0;
    for (std::string* line : lines) {
        if (at >= bytes.size())
            break;
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            end = bytes.size();
        *line = bytes.substr(at, end - at);
        at = end + 1;
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        if (line->size() > kAdapterConfigLineLength)
            line->resize(kAdapterConfigLineLength);
    }
    return r;
}

bool WriteAdapterConfig(const std::string& path, const AdapterRecord& choice) {
    return WriteFileAtomically(path,
                               oneLine(choice.id) + '\n' + oneLine(choice.name) + '\n' + oneLine(choice.info) + '\n');
}

int PreselectAdapter(const std::vector<AdapterRecord>& adapters, const std::string& name) {
    for (size_t i = 0; i < adapters.size(); ++i)
        if (adapters[i].name == name)
            return static_cast<int>(i);
    return -1;
}

AdapterRecord InitialAdapterChoice(const std::vector<AdapterRecord>& adapters, const std::string& configPath) {
    if (auto saved = ReadAdapterConfig(configPath))
        return *saved;
    return adapters.empty() ? AdapterRecord{} : adapters.front();
}

}  // namespace orvane
