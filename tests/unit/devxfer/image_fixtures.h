// Test fixtures for the image, ELF and colour-table files: a scratch folder per test, file
// helpers and a builder of small ELF programs for the device's processor.
#pragma once

#include "ScratchDir.h"

#include <elf.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace imagefixtures {

using Bytes = std::vector<uint8_t>;

using testsupport::ScratchDir;

// The 260-byte name buffer that the calls which rename their file rewrite.
using NameBuffer = std::array<char, 260>;
inline NameBuffer nameBuffer(const std::string& path) {
    NameBuffer b{};
    std::memcpy(b.data(), path.c_str(), std::min(path.size(), b.size() - 1));
    return b;
}

inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes that change from position to position, so a shifted or cut copy shows.
inline Bytes pattern(size_t size, uint32_t seed = 1) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

inline Bytes firstBytes(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

inline uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

inline uint32_t sumOf(const Bytes& b, size_t from, size_t to) {
    uint32_t s = 0;
    for (size_t i = from; i < to; ++i)
        s += b[i];
    return s;
}

inline void putLE(Bytes& b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t getLE(const Bytes& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint32_t(b[at + static_cast<size_t>(i)]) << (8 * i);
    return v;
}

constexpr uint16_t kDeviceMachine = 0xE817;

struct ElfSection {
    std::string name;
    uint32_t type = SHT_PROGBITS;
    uint32_t addr = 0;
    Bytes data;               // the file contents (none for SHT_NOBITS)
    uint32_t memorySize = 0;  // SHT_NOBITS only: the size it claims
};

// A 32-bit little-endian ELF file: header, section contents, then either the section
// headers followed by the name table (nameTableLast) or the name table followed by the
// headers. Section 0 is the null section; the name table is the last section.
inline Bytes buildElf(const std::vector<ElfSection>& sections, bool nameTableLast = false) {
    Bytes names(1, 0);
    std::vector<uint32_t> nameOffsets;
    for (const auto& s : sections) {
        nameOffsets.push_back(static_cast<uint32_t>(names.size()));
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    const uint32_t shstrtabName = static_cast<uint32_t>(names.size());
    const std::string shstrtab = ".shstrtab";
    names.insert(names.end(), shstrtab.begin(), shstrtab.end());
    names.push_back(0);

    Bytes file(sizeof(Elf32_Ehdr), 0);
    std::vector<uint32_t> dataOffsets;
    for (const auto& s : sections) {
        dataOffsets.push_back(static_cast<uint32_t>(file.size()));
        file.insert(file.end(), s.data.begin(), s.data.end());
    }
    const size_t count = sections.size() + 2;
    const uint32_t headersSize = static_cast<uint32_t>(count * sizeof(Elf32_Shdr));
    uint32_t namesAt = 0;
    uint32_t headersAt = 0;
    if (nameTableLast) {
        headersAt = static_cast<uint32_t>(file.size());
        namesAt = headersAt + headersSize;
    } else {
        namesAt = static_cast<uint32_t>(file.size());
        headersAt = namesAt + static_cast<uint32_t>(names.size());
    }
    file.resize(file.size() + headersSize + names.size(), 0);
    std::memcpy(file.data() + namesAt, names.data(), names.size());

    const unsigned char ident[EI_NIDENT] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2LSB, EV_CURRENT};
    std::memcpy(file.data(), ident, EI_NIDENT);
    putLE(file, offsetof(Elf32_Ehdr, e_type), ET_EXEC, 2);
    putLE(file, offsetof(Elf32_Ehdr, e_machine), kDeviceMachine, 2);
    putLE(file, offsetof(Elf32_Ehdr, e_version), EV_CURRENT, 4);
    putLE(file, offsetof(Elf32_Ehdr, e_shoff), headersAt, 4);
    putLE(file, offsetof(Elf32_Ehdr, e_ehsize), sizeof(Elf32_Ehdr), 2);
    putLE(file, offsetof(Elf32_Ehdr, e_shentsize), sizeof(Elf32_Shdr), 2);
    putLE(file, offsetof(Elf32_Ehdr, e_shnum), static_cast<uint32_t>(count), 2);
    putLE(file, offsetof(Elf32_Ehdr, e_shstrndx), static_cast<uint32_t>(count - 1), 2);

    auto header = [&](size_t index, uint32_t name, uint32_t type, uint32_t addr, uint32_t offset, uint32_t size) {
        size_t at = headersAt + index * sizeof(Elf32_Shdr);
        putLE(file, at + offsetof(Elf32_Shdr, sh_name), name, 4);
        putLE(file, at + offsetof(Elf32_Shdr, sh_type), type, 4);
        putLE(file, at + offsetof(Elf32_Shdr, sh_addr), addr, 4);
        putLE(file, at + offsetof(Elf32_Shdr, sh_offset), offset, 4);
        putLE(file, at + offsetof(Elf32_Shdr, sh_size), size, 4);
    };
    for (size_t i = 0; i < sections.size(); ++i) {
        const auto& s = sections[i];
        uint32_t size = s.type == SHT_NOBITS ? s.memorySize : static_cast<uint32_t>(s.data.size());
        header(i + 1, nameOffsets[i], s.type, s.addr, dataOffsets[i], size);
    }
    header(count - 1, shstrtabName, SHT_STRTAB, 0, namesAt, static_cast<uint32_t>(names.size()));
    return file;
}

// File offset of section header `index` of a file made by buildElf.
inline size_t sectionHeaderAt(const Bytes& elf, size_t index) {
    return getLE(elf, offsetof(Elf32_Ehdr, e_shoff), 4) + index * sizeof(Elf32_Shdr);
}

// A program with code at 0, data after a gap and an uninitialised area that takes no room.
inline std::vector<ElfSection> typicalProgram() {
    return {
        {".text", SHT_PROGBITS, 0x0, pattern(0x120, 7), 0},
        {".bss", SHT_NOBITS, 0x400, {}, 0x800},
        {".data", SHT_PROGBITS, 0x200, pattern(0x40, 9), 0},
        {".comment", SHT_PROGBITS, 0x0, Bytes(16, 0xCC), 0},
    };
}

// The flat memory image of typicalProgram().
inline Bytes typicalFlatImage() {
    Bytes flat(0x240, 0);
    Bytes text = pattern(0x120, 7), data = pattern(0x40, 9);
    std::copy(text.begin(), text.end(), flat.begin());
    std::copy(data.begin(), data.end(), flat.begin() + 0x200);
    return flat;
}

}  // namespace imagefixtures
