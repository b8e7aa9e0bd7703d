// The record one GetData call writes, shared by mailbook and lookup: one text pointer per
// requested attribute, then the texts, each ended by a zero and packed one after the other,
// every pointer pointing into the same buffer.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace directory {

// The bytes the record of these texts takes.
inline size_t RecordSize(const std::vector<std::string>& texts) {
    size_t n = sizeof(char*) * texts.size();
    for (const std::string& t : texts)
        n += t.size() + 1;
    return n;
}

// Writes the record; false (nothing written) when it does not fit in size bytes.
inline bool WriteRecord(void* buffer, int size, const std::vector<std::string>& texts) {
    if (!buffer || size < 0 || RecordSize(texts) > static_cast<size_t>(size))
        return false;
    char* base = static_cast<char*>(buffer);
    size_t at = sizeof(char*) * texts.size();
    for (size_t i = 0; i < texts.size(); ++i) {
        char* p = base + at;
        std::memcpy(p, texts[i].c_str(), texts[i].size() + 1);
        std::memcpy(base + i * sizeof(char*), &p, sizeof p);
        at += texts[i].size() + 1;
    }
    return true;
}

}  // namespace directory
