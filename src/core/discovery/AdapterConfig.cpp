/*
 * Stores the adapter choice as three text lines and reads it back. Writing cuts each text to one
 * bounded line, so that reading finds the same three fields again; InitialAdapterChoice falls back
 * to the adapter list only when the file cannot be opened.
 */
#include "core/discovery/AdapterConfig.h"

#include "core/devicelist/InstallPath.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    AdapterRecord r;
    std::string* lines[3] = {&r.id, &r.name, &r.info};
    for (std::string* line : lines) {
        if (!std::getline(in, *line))
            break;
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        if (line->size() > kAdapterConfigLineLength)
            line->resize(kAdapterConfigLineLength);
    }
    return r;
}

bool WriteAdapterConfig(const std::string& path, const AdapterRecord& choice) {
    // The process number keeps two running instances from writing the same temporary file.
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << oneLine(choice.id) << '\n' << oneLine(choice.name) << '\n' << oneLine(choice.info) << '\n';
        // Pushes buffered text out now, so that a write error such as a full disk shows in the
        // test below, before the rename.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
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
