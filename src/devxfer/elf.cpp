// Flattening of an ELF program into the memory image the device loads: the .text and
// .data sections placed at their addresses from address 0, gaps zero.
#include "image.h"

#include "devxfer.h"
#include "transport.h"

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace devxfer {

namespace {

// The device's processor, as its toolchain marks it.
constexpr uint16_t kDeviceMachine = 0xE817;
// No device has this much memory; a larger end address means a crafted or broken file.
constexpr uint64_t kMaxFlatImage = 64ull << 20;
// Section names are looked up in a window of this many bytes.
constexpr size_t kNameWindow = 80;
constexpr size_t kCopyChunk = 64 * 1024;

struct Section {
    uint32_t name = 0;
    uint32_t addr = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

bool readSection(const InputFile& f, uint64_t at, Section& s) {
    unsigned char b[sizeof(Elf32_Shdr)];
    if (!f.readExact(at, b, sizeof b))
        return false;
    s.name = getLE32(b + offsetof(Elf32_Shdr, sh_name));
    s.addr = getLE32(b + offsetof(Elf32_Shdr, sh_addr));
    s.offset = getLE32(b + offsetof(Elf32_Shdr, sh_offset));
    s.size = getLE32(b + offsetof(Elf32_Shdr, sh_size));
    return true;
}

// Only 32-bit little-endian version-1 files without OS or ABI marks are the device's.
bool identificationOk(const unsigned char* ident) {
    static const unsigned char expected[EI_NIDENT] = {ELFMAG0, ELFMAG1, ELFMAG2, ELFMAG3, ELFCLASS32, ELFDATA2LSB,
                                                      EV_CURRENT};
    return std::memcmp(ident, expected, EI_NIDENT) == 0;
}

// True when the name at `at` is exactly one of the sections that make up the image. The
// window may be cut short by the end of the file; the name must start inside it.
bool readIsImageSection(const InputFile& f, uint64_t at, bool& isImage) {
    if (at >= f.size())
        return false;
    unsigned char window[kNameWindow] = {};
    size_t len = static_cast<size_t>(std::min<uint64_t>(kNameWindow, f.size() - at));
    if (!f.readExact(at, window, len))
        return false;
    static const char text[] = ".text";
    static const char data[] = ".data";
    isImage = len >= sizeof text &&
              (std::memcmp(window, text, sizeof text) == 0 || std::memcmp(window, data, sizeof data) == 0);
    return true;
}

bool copySection(const InputFile& in, const Section& s, ReplacementFile& out, std::vector<unsigned char>& chunk) {
    for (uint64_t done = 0; done < s.size;) {
        size_t len = static_cast<size_t>(std::min<uint64_t>(chunk.size(), s.size - done));
        if (!in.readExact(uint64_t(s.offset) + done, chunk.data(), len) ||
            !out.writeAt(uint64_t(s.addr) + done, chunk.data(), len))
            return false;
        done += len;
    }
    return true;
}

int elfLoad(char* fileName, unsigned* imageLength) {
    if (imageLength)
        *imageLength = 0;
    if (!fileName)
        return failWith(XFER_ERR_FILE);
    InputFile in;
    if (!in.open(fileName))
        return failWith(XFER_ERR_FILE);

    unsigned char header[sizeof(Elf32_Ehdr)];
    if (!in.readExact(0, header, sizeof header) || !identificationOk(header))
        return failWith(XFER_ERR_FILE);
    const uint64_t tableOffset = getLE32(header + offsetof(Elf32_Ehdr, e_shoff));
    const uint64_t entrySize = getLE16(header + offsetof(Elf32_Ehdr, e_shentsize));
    const unsigned sectionCount = getLE16(header + offsetof(Elf32_Ehdr, e_shnum));
    const unsigned nameTableIndex = getLE16(header + offsetof(Elf32_Ehdr, e_shstrndx));

    Section nameTable;
    if (!readSection(in, tableOffset + entrySize * nameTableIndex, nameTable))
        return failWith(XFER_ERR_FILE);
    if (getLE16(header + offsetof(Elf32_Ehdr, e_machine)) != kDeviceMachine)
        return failWith(XFER_ERR_FILE);

    const std::string outName = elfOutputName(fileName);
    if (outName.size() + 1 > kNameBufferSize)
        return failWith(XFER_ERR_FILE);
    ReplacementFile out(outName);
    if (!out.create())
        return failWith(XFER_ERR_FILE);

    std::vector<unsigned char> chunk;
    if (!allocateZeroed(chunk, kCopyChunk))
        return failWith(XFER_ERR_MEMORY);
    // Each section goes to its own address even when the table lists them out of address
    // order or overlapping; the image ends at the largest end address of them all.
    uint64_t flatLength = 0;
    for (unsigned i = 0; i < sectionCount; ++i) {
        Section s;
        bool isImage = false;
        if (!readSection(in, tableOffset + entrySize * i, s) ||
            !readIsImageSection(in, uint64_t(nameTable.offset) + s.name, isImage))
            return failWith(XFER_ERR_FILE);
        if (!isImage)
            continue;  // .bss and everything else take no room in the image
        const uint64_t end = uint64_t(s.addr) + s.size;
        if (end > kMaxFlatImage || uint64_t(s.offset) + s.size > in.size() || !copySection(in, s, out, chunk))
            return failWith(XFER_ERR_FILE);
        flatLength = std::max(flatLength, end);
    }
    // Extends to the last end address even when that section is empty; holes read as zero.
    if (!out.setLength(flatLength) || !out.commit())
        return failWith(XFER_ERR_FILE);

    std::memcpy(fileName, outName.c_str(), outName.size() + 1);
    if (imageLength)
        *imageLength = static_cast<unsigned>(flatLength);
    return 1;
}

}  // namespace

std::string elfOutputName(const std::string& input) {
    size_t slash = input.rfind('/');
    size_t dot = input.find('.', slash == std::string::npos ? 0 : slash + 1);
    return input.substr(0, dot) + ".ame";
}

}  // namespace devxfer

extern "C" DEVXFER_API int Elf_load(char* fileName, unsigned* imageLength) {
    return devxfer::guardedExport([&] { return devxfer::elfLoad(fileName, imageLength); });
}
