/*
 * Writes the device list as a little-endian object archive and parses such an archive back into
 * records. The writer emits one class record, then refers to it by index for each later entry. The
 * parser takes every value through a bounds-checked cursor and numbers classes and objects as it
 * meets them, so that those indexes can be resolved. It also accepts forms the writer does not
 * produce, such as 32-bit tags, and any damage discards the records read so far.
 */
#include "core/devicelist/DeviceListFile.h"

namespace orvane {

namespace {

// Tags of the object archive.
constexpr uint16_t kNewClassTag = 0xFFFF;     // a class record follows
constexpr uint16_t kClassTag = 0x8000;        // with an index: a new object of that class
constexpr uint16_t kBigObjectTag = 0x7FFF;    // a 32-bit tag follows
constexpr uint32_t kBigClassTag = 0x80000000; // the class bit of a 32-bit tag
constexpr uint16_t kMaxClassNameLength = 63;  // a name of 64 bytes or more is refused
constexpr const char* kClassName = "CCorvid";

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads from a byte range; every read fails (and stays failed) instead of passing the end.
class Reader {
public:
    // Keeps the pointer and copies nothing, so the bytes must outlive the reader.
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool u16(uint16_t& v) {
        if (!need(2))
            return false;
        v = static_cast<uint16_t>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (!need(4))
            return false;
        v = 0;
        // Starts at the highest byte, because the lowest is stored first: 62 00 63 00 gives
        // 0x00630062.
        for (int i = 3; i >= 0; --i)
            v = v << 8 | m_data[m_pos + static_cast<size_t>(i)];
        m_pos += 4;
        return true;
    }
    bool u8(uint8_t& v) {
        if (!need(1))
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool bytes(size_t n, std::string& out) {
        if (!need(n))
            return false;
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }
    // A length-prefixed text. 0xFF FEFF would announce a wide-character text, which this
    // archive never holds.
    bool text(std::string& out, std::string& reason) {
        // A first byte below 0xFF is the length itself. 0xFF means a 16-bit length follows, and
        // 0xFFFF in that field means a 32-bit one follows.
        uint8_t b = 0;
        if (!u8(b))
            return ended(reason);
        size_t length = b;
        if (b == 0xFF) {
            uint16_t w = 0;
            if (!u16(w))
                return ended(reason);
            length = w;
            if (w == 0xFFFE) {
                reason = "a wide-character text";
                return false;
            }
            if (w == 0xFFFF) {
                uint32_t d = 0;
                if (!u32(d))
                    return ended(reason);
                length = d;
            }
        }
        // The length is compared with the bytes left before anything is copied, so a huge length
        // in a damaged file fails without a matching allocation.
        if (!bytes(length, out))
            return ended(reason);
        return true;
    }
    // The result is false in every case, so a failed read can set the reason and leave in one
    // statement.
    bool ended(std::string& reason) const {
        reason = "the file ends inside an entry";
        return false;
    }

private:
    // m_pos never exceeds m_size, so the subtraction cannot wrap. A test of m_pos + n could, with
    // a large 32-bit length where size_t has 32 bits.
    bool need(size_t n) const { return n <= m_size - m_pos; }
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// What an archive index stands for.
enum class Slot { None, Class, Object };

}  // namespace

void AppendArchiveText(std::vector<uint8_t>& out, const std::string& text) {
    const size_t n = text.size();
    // A text of 254 bytes gets the prefix FE, one of 255 gets FF FF 00, and one of 65534 gets FF
    // FF FF FE FF 00 00. The 16-bit form stops below 0xFFFE because the reader takes that value as
    // the mark of a wide-character text.
    if (n < 0xFF) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        out.push_back(0xFF);
        put16(out, static_cast<uint16_t>(n));
    } else {
        out.push_back(0xFF);
        put16(out, 0xFFFF);
        put32(out, static_cast<uint32_t>(n));
    }
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<uint8_t> WriteDeviceListFile(uint32_t signature, const std::vector<CorvidPtr>& records) {
    std::vector<uint8_t> out;
    put32(out, signature);
    const size_t n = records.size();
    // A count of exactly 65535 already needs the long form, since 0xFFFF in the short field
    // announces a 32-bit count.
    if (n < 0xFFFF) {
        put16(out, static_cast<uint16_t>(n));
    } else {
        put16(out, 0xFFFF);
        put32(out, static_cast<uint32_t>(n));
    }
    bool first = true;
    for (const CorvidPtr& r : records) {
        // The class record takes index 1 and the first device index 2, which is why every later
        // entry can name its class with 0x8001. An empty list holds no class record at all.
        if (first) {
            put16(out, kNewClassTag);
            put16(out, 0);  // schema
            const std::string name = kClassName;
            put16(out, static_cast<uint16_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
            first = false;
        } else {
            put16(out, kClassTag | 1);  // a new object of the class with index 1
        }
        AppendArchiveText(out, r->GetDeviceName());
        AppendArchiveText(out, r->GetIPAddress());
        AppendArchiveText(out, r->GetMACAddress());
        put32(out, 1);  // every device of a reloaded list starts off-line
        put32(out, static_cast<uint32_t>(r->m_nPollState.load()));
    }
    return out;
}

DeviceListReadResult ReadDeviceListFile(const uint8_t* data, size_t size) {
    DeviceListReadResult result;
    Reader in(data, size);
    // Clears the records as well, so a caller gets either the whole list or none of it. The lambda
    // changes the shared result and returns a copy of it.
    auto fail = [&result](std::string reason) {
        result.status = DeviceListReadResult::Unreadable;
        result.records.clear();
        result.reason = std::move(reason);
        return result;
    };

    uint32_t signature = 0;
    if (!in.u32(signature))
        return fail("the file is too short to hold a device list");
    if (signature != DEVICE_LIST_SIGNATURE) {
        result.status = DeviceListReadResult::WrongSignature;
        return result;
    }
    uint16_t count16 = 0;
    if (!in.u16(count16))
        return fail("the file ends before the device count");
    uint32_t count = count16;
    if (count16 == 0xFFFF && !in.u32(count))
        return fail("the file ends before the device count");

    // Index 0 is "no object"; classes and objects take the following indexes as they are read.
    std::vector<Slot> slots{Slot::None};
    std::string reason;
    // Nothing is reserved from the count. If it promises more entries than the file holds, the
    // loop ends with a failure at the first missing tag.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t tag = 0;
        if (!in.u16(tag))
            return fail("the file ends inside an entry");
        if (tag == kNewClassTag) {
            uint16_t schema = 0, nameLength = 0;
            std::string name;
            if (!in.u16(schema) || !in.u16(nameLength))
                return fail("the file ends inside an entry");
            if (nameLength > kMaxClassNameLength)
                return fail("a class name of " + std::to_string(nameLength) + " bytes");
            if (!in.bytes(nameLength, name))
                return fail("the file ends inside an entry");
            if (name != kClassName)
                return fail("an unknown class \"" + name + "\"");
            if (schema != 0)
                return fail("schema " + std::to_string(schema) + " of class " + name);
            // The class takes its index before the object that follows it. After two devices the
            // slots are None, Class, Object, Object, and the second device's tag 0x8001 led to
            // slot 1.
            slots.push_back(Slot::Class);
        } else {
            uint32_t index = 0;
            bool isNew = false;
            if (tag == kBigObjectTag) {
                uint32_t big = 0;
                if (!in.u32(big))
                    return fail("the file ends inside an entry");
                // The wide form carries the same two facts as the short one: 0x80000001 means a
                // new object of class 1, just like 0x8001.
                isNew = (big & kBigClassTag) != 0;
                index = big & ~kBigClassTag;
            } else {
                isNew = (tag & kClassTag) != 0;
                index = tag & ~kClassTag;
            }
            if (!isNew)
                return fail(index == 0 ? "\"no object\" in place of an entry" : "a back-reference in place of an entry");
            // The range test has to come first, as it keeps slots[index] inside the vector. Index
            // 0 and the indexes of objects are refused by the second test.
            if (index >= slots.size() || slots[index] != Slot::Class)
                return fail("an unknown class index " + std::to_string(index));
        }
        std::string name, ip, mac;
        uint32_t offline = 0, pollState = 0;
        // The fields must be read in the order the writer puts them out. Evaluation stops at the
        // first text that fails, so reason describes that one.
        if (!in.text(name, reason) || !in.text(ip, reason) || !in.text(mac, reason))
            return fail(reason);
        if (!in.u32(offline) || !in.u32(pollState))
            return fail("the file ends inside an entry");
        // Each object uses up an index too. Without this step, a class record later in the file
        // would be numbered too low.
        slots.push_back(Slot::Object);
        result.records.push_back(std::make_shared<CCorvid>(std::move(name), std::move(ip), std::move(mac),
                                                           static_cast<int32_t>(offline),
                                                           static_cast<int32_t>(pollState)));
    }
    result.status = DeviceListReadResult::Read;
    return result;
}

}  // namespace orvane
