/*
 * Turns the C interface of the Wirescan library into checked call sequences that yield plain
 * records and an outcome. Each list is fetched in two calls, one for the count and one with a
 * buffer sized from it, and the fixed-size records are then unpacked by byte offset. Searching and
 * changing an address first open the module on the given adapter. When a module call fails, its
 * error text is fetched at once and travels with the message number to WirescanMessageText().
 */
#include "core/discovery/Wirescan.h"

#include "wirescan.h"

#include <cstring>

namespace orvane {

// The public header repeats these sizes so that its users need not include wirescan.h. The build
// stops here if the two drift apart, since the buffers and offsets below depend on them.
static_assert(kAdapterRecordSize == WIRESCAN_ADAPTER_RECORD_SIZE && kAdapterTextSize == WIRESCAN_ADAPTER_TEXT_SIZE &&
                  kDeviceRecordSize == WIRESCAN_DEVICE_RECORD_SIZE,
              "the record sizes of the module's interface");

namespace {

// A count no LAN reaches; a module that reports more is not believed.
constexpr uint32_t kMaxRecords = 65536;

class LibraryWirescan final : public WirescanModule {
public:
    int listAdapters(uint32_t* count, uint32_t bufferSize, void* buffer) override {
        return WirescanListAdapters(count, bufferSize, buffer);
    }
    int open(const char* adapterId, const unsigned char* modelCode, int modelLength, const char* modelName) override {
        return WirescanOpen(adapterId, modelCode, modelLength, modelName);
    }
    int search(int milliseconds, uint32_t* count, uint32_t bufferSize, void* buffer) override {
        return WirescanSearch(milliseconds, count, bufferSize, buffer);
    }
    int setAddress(const unsigned char* record) override { return WirescanSetAddress(record); }
    std::string lastErrorText() override { return WirescanErrorText(); }
};

// A text field of a record: up to its first zero byte, never past the field.
std::string textField(const uint8_t* field, size_t size) {
    // A field without a zero byte is taken at its full size, so the result never needs a
    // terminator in the record.
    const void* end = std::memchr(field, 0, size);
    size_t length = end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - field) : size;
    return std::string(reinterpret_cast<const char*>(field), length);
}

WirescanOutcome failed(uint32_t messageId, WirescanModule& module) { return {messageId, module.lastErrorText()}; }

bool openModule(WirescanModule& module, const std::string& adapterId) {
    return module.open(adapterId.c_str(), kWirescanModelCode, kWirescanModelLength, kWirescanModelName) != 0;
}

}  // namespace

WirescanModule& systemWirescan() {
    // Created on the first call and shared by all callers; the object has no data of its own and
    // just forwards to the library.
    static LibraryWirescan module;
    return module;
}

FoundDevice FoundDeviceFromRecord(const uint8_t* r) {
    FoundDevice d;
    // The MAC fills bytes 1 to 6 and each address takes four bytes, so bytes 11, 12, 17 and 18 are
    // passed over. C0 A8 01 0A at byte 7 gives the address 0xC0A8010A.
    std::memcpy(d.mac.data(), r + 1, 6);
    d.ip = AddressFromBytes(r + 7);
    d.mask = AddressFromBytes(r + 13);
    d.gateway = AddressFromBytes(r + 19);
    return d;
}

DeviceRecordBytes BuildSetAddressRequest(const std::array<uint8_t, 6>& mac, const NetworkSetting& s) {
    // The braces zero the whole record, which sets byte 0 and the gaps between the fields, as
    // nothing below writes them.
    DeviceRecordBytes r{};
    std::memcpy(r.data() + 1, mac.data(), 6);
    AddressToBytes(s.ip, r.data() + 7);
    AddressToBytes(s.mask, r.data() + 13);
    AddressToBytes(s.gateway, r.data() + 19);
    return r;
}

WirescanOutcome ReadWirescanAdapters(WirescanModule& module, std::vector<AdapterRecord>& adapters) {
    adapters.clear();
    uint32_t count = 0;
    if (!module.listAdapters(&count, 0, nullptr) || count > kMaxRecords)
        return failed(MSG_ADAPTER_ENUMERATION_ERROR, module);
    // Two adapters need 2 * 783 = 1566 bytes. The limit checked above keeps this size within the
    // 32 bits of the second call's argument.
    std::vector<uint8_t> buffer(static_cast<size_t>(count) * kAdapterRecordSize);
    uint32_t filled = count;
    if (!module.listAdapters(&filled, static_cast<uint32_t>(buffer.size()), buffer.empty() ? nullptr : buffer.data()))
        return failed(MSG_ADAPTER_ENUMERATION_ERROR, module);
    // The second call may only report fewer adapters than the buffer holds.
    size_t n = std::min<size_t>(filled, count);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = buffer.data() + i * kAdapterRecordSize;
        adapters.push_back({textField(r, kAdapterTextSize), textField(r + kAdapterTextSize, kAdapterTextSize),
                            textField(r + 2 * kAdapterTextSize, kAdapterTextSize)});
    }
    return {};
}

WirescanOutcome SearchWirescanDevices(WirescanModule& module, const std::string& adapterId,
                                      std::vector<FoundDevice>& found, int milliseconds) {
    found.clear();
    if (!openModule(module, adapterId))
        return failed(MSG_WIRESCAN_INIT_FAILED, module);
    uint32_t count = 0;
    int first = module.search(milliseconds, &count, 0, nullptr);
    if (first != 0 && count == 0)
        return {};  // none answered
    // The first call returns 0 with the count. A module that reports success with a count
    // instead has kept its records all the same: they are asked for with a buffer just as well.
    if (count > kMaxRecords)
        return {MSG_ENUMERATE_ERROR, "the module reported " + std::to_string(count) + " devices"};
    // The spare record keeps the buffer non-empty when the first call returned 0 with a count of
    // 0; the second call then decides between success and failure. A count of 3 gives 100 bytes,
    // room for 4 records.
    std::vector<uint8_t> buffer((static_cast<size_t>(count) + 1) * kDeviceRecordSize);
    uint32_t filled = count;
    if (!module.search(milliseconds, &filled, static_cast<uint32_t>(buffer.size()), buffer.data()))
        return failed(MSG_ENUMERATE_ERROR, module);
    // The module's second count is cut to what the buffer holds, so the loop cannot read past its
    // end.
    size_t n = std::min<size_t>(filled, buffer.size() / kDeviceRecordSize);
    for (size_t i = 0; i < n; ++i)
        found.push_back(FoundDeviceFromRecord(buffer.data() + i * kDeviceRecordSize));
    return {};
}

WirescanOutcome ChangeWirescanAddress(WirescanModule& module, const std::string& adapterId,
                                      const DeviceRecordBytes& request) {
    if (!openModule(module, adapterId))
        return failed(MSG_WIRESCAN_INIT_FAILED, module);
    if (!module.setAddress(request.data()))
        return failed(MSG_ENUMERATE_ERROR, module);
    return {};
}

std::string WirescanMessageText(const WirescanOutcome& outcome, const StringTable& table) {
    std::string text = table.text(outcome.messageId);
    if (!outcome.reason.empty())
        text += "\n" + outcome.reason;
    return text;
}

}  // namespace orvane
