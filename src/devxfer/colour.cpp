// Colour table files: the table that travels to the device and the descriptive values in
// a table's header.
#include "image.h"

#include "devxfer.h"
#include "transport.h"

#include <cstring>
#include <vector>

namespace devxfer {

namespace {

constexpr size_t kTableSize = 131072;

constexpr size_t kHalvesAt = 1;
constexpr size_t kDriverAt = 32;
constexpr size_t kDriverField = 64;
constexpr size_t kLanguageAt = 96;
constexpr size_t kHeadSize = 104;
constexpr uint64_t kBlockOffsetAt = 148;
constexpr uint64_t kInnerOffsetInBlock = 16;
constexpr uint64_t kValuesInBlock = 260;
constexpr unsigned char kNoDriverMark = 0xFF;
constexpr char kNoDriverText[] = "No printer driver";
constexpr int kUnknownLanguage = 25;

const char* const kLanguageNames[kUnknownLanguage + 1] = {
    "HBP",           "PJL / PCL 3C",    "Postscript",       "Epson ESC / P2", "PJL / PCL 5C",
    "QMS GDI",       "PJL / PCL 5C",    "Canon BJC",        "Canson BJC",     "Postscript",
    "QMS GDI",       "Epson EscPage",   "Raw Data",         "Reserved",       "Reserved",
    "Epson EscPage", "Postscript",      "Brevik BPS",       "Brevik BPS",     "FujiXerox PclXL",
    "Epson EscPageC", "Casio emulation", "Panasonic Nozomi", "ESCP",           "Canon LIPS IV",
    "Get no printer language",
};

// Bit 15 marks a word that holds the index itself; otherwise the word is a mask whose
// lowest set bit is the index, and an empty mask means index 16.
int languageIndex(uint16_t word) {
    if (word & 0x8000)
        return word & 0x7FFF;
    if (word == 0)
        return 16;
    int bit = 0;
    while (!(word & (1u << bit)))
        ++bit;
    return bit;
}

int loadTable(const char* path, char* table) {
    if (!table)
        return failWith(XFER_ERR_FILE);
    // A longer file (the 256K form) gives its first half as it stands; the caller's buffer
    // is written only once the whole table is there.
    std::vector<unsigned char> buffer;
    if (int code = readLeadingBytes(path, kTableSize, buffer))
        return failWith(code);
    std::memcpy(table, buffer.data(), kTableSize);
    return 1;
}

int tableInfo(const char* path, char* driverName, int* languageIndexOut, char* languageName, unsigned char* halves,
              unsigned short* values) {
    InputFile in;
    if (!path || !in.open(path))
        return failWith(XFER_ERR_FILE);

    // Every offset comes from the file, so each is checked against its length; the sums
    // are taken in 64 bits, where two 32-bit offsets cannot wrap around.
    unsigned char head[kHeadSize];
    unsigned char word[4];
    unsigned char tail[4];
    if (!in.readExact(0, head, sizeof head) || !in.readExact(kBlockOffsetAt, word, sizeof word))
        return failWith(XFER_ERR_FILE);
    const uint64_t block = getBE32(word);
    if (!in.readExact(block + kInnerOffsetInBlock, word, sizeof word))
        return failWith(XFER_ERR_FILE);
    const uint64_t inner = getBE32(word);
    if (!in.readExact(block + inner + kValuesInBlock, tail, sizeof tail))
        return failWith(XFER_ERR_FILE);

    const bool hasDriver = head[kDriverAt] != kNoDriverMark;
    const auto* driverEnd = static_cast<const unsigned char*>(std::memchr(head + kDriverAt, 0, kDriverField));
    if (hasDriver && !driverEnd)
        return failWith(XFER_ERR_FILE);

    if (values) {
        values[0] = getBE16(tail);
        values[1] = getBE16(tail + 2);
    }
    if (halves) {
        halves[0] = static_cast<unsigned char>(head[kHalvesAt] >> 4);
        halves[1] = static_cast<unsigned char>(head[kHalvesAt] & 0x0F);
    }
    if (!hasDriver) {
        if (driverName)
            std::memcpy(driverName, kNoDriverText, sizeof kNoDriverText);
        return failWith(XFER_ERR_NO_DRIVER);
    }
    if (driverName)
        std::memcpy(driverName, head + kDriverAt, static_cast<size_t>(driverEnd - (head + kDriverAt)) + 1);
    const int index = languageIndex(getBE16(head + kLanguageAt));
    if (languageIndexOut)
        *languageIndexOut = index;
    if (languageName) {
        const char* name = kLanguageNames[index < kUnknownLanguage ? index : kUnknownLanguage];
        std::memcpy(languageName, name, std::strlen(name) + 1);
    }
    return 1;
}

}  // namespace

}  // namespace devxfer

extern "C" DEVXFER_API int ColorTbl256KTo128K(const char* path, char* table) {
    return devxfer::guardedExport([&] { return devxfer::loadTable(path, table); });
}

extern "C" DEVXFER_API int GetColortableInfo(const char* path, char* driverName, int* languageIndex,
                                             char* languageName, unsigned char* halves, unsigned short* values) {
    return devxfer::guardedExport(
        [&] { return devxfer::tableInfo(path, driverName, languageIndex, languageName, halves, values); });
}
