// Elf_load on arbitrary bytes: it must fail cleanly or write a bounded flat image, never read
// past the file or leave a temporary file behind.
#include "devxfer.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzzscratch::folder() + "/fw.in.axf";
    const std::string output = fuzzscratch::folder() + "/fw.ame";
    fuzzscratch::writeInput(input, data, size);

    char name[260] = {};
    std::memcpy(name, input.c_str(), input.size() + 1);
    unsigned length = 0xFFFFFFFFu;
    const int ok = Elf_load(name, &length);
    std::error_code ec;
    if (ok) {
        // The name was rewritten and the file holds exactly the reported image.
        if (output != name || std::filesystem::file_size(output, ec) != length)
            std::abort();
    } else if (length != 0 || GetLastTransferError() == 0 || input != name) {
        std::abort();
    }
    std::filesystem::remove(output, ec);
    std::filesystem::remove(input, ec);
    if (!std::filesystem::is_empty(fuzzscratch::folder(), ec))
        std::abort();  // a temporary file was left behind
    return 0;
}
