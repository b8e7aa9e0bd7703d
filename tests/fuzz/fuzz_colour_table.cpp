// GetColortableInfo and ColorTbl256KTo128K on arbitrary bytes: every offset in a table comes
// from the file and must be checked against its length.
#include "devxfer.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzscratch::folder() + "/table.ctb";
    fuzzscratch::writeInput(path, data, size);

    char driver[65];
    char language[32];
    // The nonzero fill gives the memchr tests below their meaning: a zero byte found in either
    // buffer was put there by the call.
    std::memset(driver, 0x7E, sizeof driver);
    std::memset(language, 0x7E, sizeof language);
    // Starts below the accepted range, so a success that never sets it aborts.
    int index = -1;
    unsigned char halves[2] = {};
    unsigned short values[2] = {};
    const int ok = GetColortableInfo(path.c_str(), driver, &index, language, halves, values);
    if (ok && (!std::memchr(driver, 0, sizeof driver) || !std::memchr(language, 0, sizeof language) || index < 0))
        std::abort();
    if (!ok && GetLastTransferError() != XFER_ERR_FILE && GetLastTransferError() != XFER_ERR_NO_DRIVER)
        std::abort();
    // Again with a null values pointer; the result is ignored, so this call only has to return.
    GetColortableInfo(path.c_str(), driver, &index, language, halves, nullptr);

    std::vector<char> table(131072, 0x11);
    const int loaded = ColorTbl256KTo128K(path.c_str(), table.data());
    // A file of 131071 bytes must give 0 and one of 131072 must give 1; a longer file loads too,
    // as its first 131072 bytes unchanged.
    if (loaded != (size >= table.size() ? 1 : 0))
        std::abort();
    if (loaded && std::memcmp(table.data(), data, table.size()) != 0)
        std::abort();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
