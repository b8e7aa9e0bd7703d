/*
 * Turns a service pack, in memory or in a file, into a ServicePackInfo without keeping the
 * component bytes. Both readers set the file size and the byte sum first, because readHeader
 * compares the check byte and measures the components against them. Check byte and layout are
 * judged separately, so a pack can fail one and pass the other. DescribeLayout words the layout
 * result alone.
 */
#include "core/firmware/ServicePack.h"

#include "core/PrivateTempFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace orvane::firmware {

namespace {

constexpr size_t kProductOffset = 1;
constexpr size_t kFlagsOffset = 5;
constexpr size_t kLengthsOffset = 6;

// Built byte by byte, so neither the host's byte order nor the odd offsets matter: 01 02 00 00
// gives 513.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Fills the header fields and the layout from the first bytes of the file (header holds
// min(fileSize, 38) of them); the check byte and the sum are the caller's.
void readHeader(ServicePackInfo& info, const uint8_t* header) {
    // Must come before header[0] is touched: an empty pack in memory has no byte to read.
    if (info.fileSize == 0) {
        info.layout = ServicePackLayout::Empty;
        return;
    }
    info.checkByte = header[0];
    info.checkOk = info.checkByte == info.sum;
    if (info.fileSize < SERVICE_PACK_HEADER_SIZE) {
        info.layout = ServicePackLayout::ShortHeader;
        return;
    }
    info.headerRead = true;
    info.productId = le32(header + kProductOffset);
    info.flags = header[kFlagsOffset];
    for (int n = 0; n < SERVICE_PACK_COMPONENTS; ++n)
        info.lengths[n] = le32(header + kLengthsOffset + 4 * n);

    info.layout = ServicePackLayout::Ok;
    uint64_t at = SERVICE_PACK_HEADER_SIZE;
    for (int n = 0; n < SERVICE_PACK_COMPONENTS; ++n) {
        // An absent component takes no room, whatever its length field says. With flags 0x05 and
        // lengths 700 and 300 for components 0 and 2, the offsets are 38 and 738.
        if (!info.present(n))
            continue;
        info.offsets[n] = at;
        // Tested before the file size, so a huge length counts as Oversized even in a tiny file.
        if (info.lengths[n] > FIRMWARE_STAGING_BUFFER_SIZE) {
            info.layout = ServicePackLayout::Oversized;
            info.badComponent = n;
            return;
        }
        at += info.lengths[n];
        // Ending exactly at the file's end is fine, and bytes after the last component are
        // accepted.
        if (at > info.fileSize) {
            info.layout = ServicePackLayout::Truncated;
            info.badComponent = n;
            return;
        }
    }
}

}  // namespace

ServicePackInfo ReadServicePack(const uint8_t* data, size_t size) {
    ServicePackInfo info;
    info.fileSize = size;
    uint8_t sum = 0;
    // Starts at 1 because the check byte is not part of its own sum, which wraps at 256: 200 + 100
    // gives 44.
    for (size_t i = 1; i < size; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    info.sum = sum;
    readHeader(info, data);
    return info;
}

std::optional<ServicePackInfo> ReadServicePackFile(const std::string& path, std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> owned(OpenRegularFile(path, error), std::fclose);
    if (!owned)
        return std::nullopt;
    return ReadServicePackFrom(owned.get(), error);
}

std::optional<ServicePackInfo> ReadServicePackFrom(std::FILE* file, std::string* error) {
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        if (error)
            *error = std::strerror(errno);
        return std::nullopt;
    }
    ServicePackInfo info;
    uint8_t header[SERVICE_PACK_HEADER_SIZE] = {};
    std::vector<uint8_t> chunk(64 * 1024);
    uint8_t sum = 0;
    uint64_t total = 0;
    for (;;) {
        size_t n = std::fread(chunk.data(), 1, chunk.size(), file);
        for (size_t i = 0; i < n; ++i) {
            // Position in the file, not in the chunk: otherwise the first byte of each later chunk
            // would be left out of the sum.
            uint64_t at = total + i;
            if (at < SERVICE_PACK_HEADER_SIZE)
                header[at] = chunk[i];
            if (at > 0)
                sum = static_cast<uint8_t>(sum + chunk[i]);
        }
        total += n;
        // A short count means end of file or an error, and only ferror tells them apart. A file of
        // exactly 65,536 bytes takes a second pass that reads nothing.
        if (n < chunk.size()) {
            if (std::ferror(file)) {
                if (error)
                    *error = std::strerror(errno ? errno : EIO);
                return std::nullopt;
            }
            break;
        }
    }
    info.fileSize = total;
    info.sum = sum;
    readHeader(info, header);
    return info;
}

std::string DescribeLayout(const ServicePackInfo& info) {
    switch (info.layout) {
    case ServicePackLayout::Ok: return {};
    case ServicePackLayout::Empty: return "the file is empty";
    case ServicePackLayout::ShortHeader:
        return "the file holds " + std::to_string(info.fileSize) + " bytes, fewer than its " +
               std::to_string(SERVICE_PACK_HEADER_SIZE) + "-byte header";
    case ServicePackLayout::Oversized:
        return "component " + std::to_string(info.badComponent) + " is " +
               std::to_string(info.lengths[info.badComponent]) + " bytes long, more than the " +
               std::to_string(FIRMWARE_STAGING_BUFFER_SIZE) + " bytes a component may have";
    case ServicePackLayout::Truncated: {
        const int n = info.badComponent;
        // readHeader leaves no offset past the end; the test keeps the unsigned subtraction from
        // wrapping for an info filled in otherwise.
        const uint64_t left = info.fileSize > info.offsets[n] ? info.fileSize - info.offsets[n] : 0;
        return "component " + std::to_string(n) + " needs " + std::to_string(info.lengths[n]) + " bytes, the file has " +
               std::to_string(left) + " left";
    }
    }
    return {};
}

}  // namespace orvane::firmware
