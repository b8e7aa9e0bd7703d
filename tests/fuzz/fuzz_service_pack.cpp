// The service-pack reader on arbitrary bytes, in memory and from a file: every length comes from
// the file and must be checked against the file's size and the staging buffer.
#include "core/firmware/ServicePack.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace orvane::firmware;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ServicePackInfo info = ReadServicePack(data, size);
    if (info.usable()) {
        uint64_t end = SERVICE_PACK_HEADER_SIZE;
        for (int bit = 0; bit < SERVICE_PACK_COMPONENTS; ++bit) {
            if (!info.present(bit))
                continue;
            if (info.lengths[bit] > FIRMWARE_STAGING_BUFFER_SIZE || info.offsets[bit] != end)
                std::abort();
            end += info.lengths[bit];
        }
        if (end > size)
            std::abort();
    }
    if (info.layout != ServicePackLayout::Ok && DescribeLayout(info).empty())
        std::abort();

    const std::string path = fuzzscratch::folder() + "/pack.spf";
    fuzzscratch::writeInput(path, data, size);
    std::string error;
    const std::optional<ServicePackInfo> fromFile = ReadServicePackFile(path, &error);
    if (!fromFile || fromFile->checkOk != info.checkOk || fromFile->layout != info.layout ||
        fromFile->lengths != info.lengths || fromFile->offsets != info.offsets || fromFile->flags != info.flags)
        std::abort();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
