// The management session's wire records: the 20-byte header that starts every message and
// every record that an operation carries, as byte areas with named offsets, and the
// converters that turn an area between host and network order in place (forcing each
// text's terminator and clearing the reserved group bytes on the way).
//
// Nothing outside this file and SessionFields.h reads or writes these offsets: code that
// works on the data uses the decoded forms of SessionFields.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvane {

// Direction flags of the converters.
constexpr int SESSION_TO_NETWORK = 1;
constexpr int SESSION_TO_HOST = 0;

// Host-to-network when toNetwork is non-zero, else network-to-host.
uint32_t ConvertLong(uint32_t value, int toNetwork);
uint16_t ConvertShort(uint16_t value, int toNetwork);

// True when a two-byte character starts on the field's last byte (index width - 1). Walks
// every byte from the first, also past an earlier terminator: a byte below 0x80 is one
// character, a byte of 0x80 or above starts a two-byte character whose second byte is skipped.
bool EndsWithLeadByte(const uint8_t* field, size_t width);

// ---- the header --------------------------------------------------------------------------

constexpr uint8_t SESSION_SERVICE_DEVICE = 0x20;        // device information, scan-to profiles
constexpr uint8_t SESSION_SERVICE_ADDRESS_BOOK = 0x10;
constexpr uint8_t SESSION_SERVICE_PHONE_BOOK = 0x50;

constexpr uint8_t SESSION_CMD_GET_DEVICE_INFO = 0x21;
constexpr uint8_t SESSION_CMD_GET_PROFILES = 0x2F;
constexpr uint8_t SESSION_CMD_PUT_PROFILES = 0x27;
constexpr uint8_t SESSION_CMD_GET_ADDRESS_BOOK = 0x14;
constexpr uint8_t SESSION_CMD_PUT_ADDRESS_BOOK = 0x15;
constexpr uint8_t SESSION_CMD_GET_PHONE_BOOK = 0x51;
constexpr uint8_t SESSION_CMD_PUT_PHONE_BOOK = 0x52;
constexpr uint8_t SESSION_CMD_GET_PHONE_GROUPS = 0x53;
constexpr uint8_t SESSION_CMD_PUT_PHONE_GROUPS = 0x54;
constexpr uint8_t SESSION_CMD_PUT_PHONE_EXTRA = 0x58;

constexpr uint8_t SESSION_SECTION_FIRST = 0x80;   // first or only section
constexpr uint8_t SESSION_SECTION_SECOND = 0x81;  // address-book groups

constexpr uint8_t SESSION_STATUS_REFUSED = 3;     // in a reply: the device is busy

struct SessionHeader {
    static constexpr size_t kSize = 20;
    static constexpr size_t kService = 0;
    static constexpr size_t kCommand = 1;
    static constexpr size_t kStatus = 2;
    static constexpr size_t kSection = 14;
    static constexpr size_t kLength = 16;  // u32, big-endian on the wire

    std::array<uint8_t, kSize> bytes{};

    uint8_t service() const { return bytes[kService]; }
    uint8_t command() const { return bytes[kCommand]; }
    uint8_t status() const { return bytes[kStatus]; }
    uint8_t section() const { return bytes[kSection]; }
    // The length in host order (after ReceiveSessionHeader or before the send converts it).
    uint32_t length() const;
    void setLength(uint32_t hostOrderLength);
};

// ---- record layouts ------------------------------------------------------------------------

struct DeviceInfoRecord {
    static constexpr size_t kSize = 884;
    static constexpr size_t kName = 4, kNameWidth = 16;            // byte 19 forced to 0
    static constexpr size_t kIdentity1 = 20, kIdentity1Width = 17; // byte 36 forced to 0
    static constexpr size_t kIdentity2 = 180, kIdentity2Width = 16;  // no forced terminator
    static constexpr size_t kStampWidth = 17;  // what a settings image takes from either identity
    static constexpr size_t kMac = 298, kMacWidth = 6;
};

struct AddressEntryRecord {
    static constexpr size_t kSize = 128;
    static constexpr size_t kId = 0;  // u16
    static constexpr size_t kName = 2, kNameWidth = 17;  // byte 18 forced; lead-byte cut over 16 bytes
    static constexpr size_t kKind = 22;                  // 'e' e-mail, anything else fax ('f')
    static constexpr size_t kLocalUser = 23;             // signed byte
    static constexpr size_t kAddress = 24, kAddressWidth = 61;    // byte 84 forced
    static constexpr size_t kPassword = 96, kPasswordWidth = 9;   // byte 104 forced for e-mail entries
    static constexpr size_t kDescription = 108, kDescriptionWidth = 20;  // byte 127 forced; cut over 19
};

struct AddressGroupRecord {
    static constexpr size_t kSize = 256;
    static constexpr size_t kId = 0;  // u16
    static constexpr size_t kName = 2, kNameWidth = 17;
    static constexpr size_t kKind = 22;         // 'm', anything else reads as 'e'
    static constexpr size_t kMemberCount = 23;  // 0 to 50
    static constexpr size_t kMembers = 24, kMemberSlots = 50;  // u16 each
    static constexpr size_t kReserved = 124, kReservedWidth = 112;  // zero on the wire, both ways
    static constexpr size_t kDescription = 236, kDescriptionWidth = 20;
};

struct ProfileRecord {
    static constexpr size_t kSize = 440;
    static constexpr size_t kName = 0, kNameWidth = 16;
    static constexpr size_t kProtocol = 16;  // u32: 0 FTP, 1 HTTP, 2 CIFS
    static constexpr size_t kValue20 = 20;   // u32, carried
    static constexpr size_t kUrl = 24, kUrlWidth = 192;
    static constexpr size_t kText216 = 216, kText216Width = 61;
    static constexpr size_t kText277 = 277, kText277Width = 83;
    static constexpr size_t kText360 = 360, kText360Width = 16;
    static constexpr size_t kText376 = 376, kText376Width = 32;
    static constexpr size_t kText408 = 408, kText408Width = 32;
};

struct PhoneEntryRecord {
    static constexpr size_t kSize = 80;
    static constexpr size_t kName = 0, kNameWidth = 36;      // byte 32 forced: at most 32 bytes
    static constexpr size_t kPhoneNo = 36, kPhoneNoWidth = 36;  // byte 68 forced
    static constexpr size_t kTextMax = 32;
    static constexpr size_t kNewId = 72;     // u32
    static constexpr size_t kNewCount = 76;  // u32
};

struct PhoneGroupRecord {
    static constexpr size_t kSize = 140;
    static constexpr size_t kName = 0, kNameWidth = 36;  // byte 32 forced
    static constexpr size_t kTextMax = 32;
    static constexpr size_t kMembers = 36, kMemberSlots = 50;  // u16 each
    static constexpr size_t kPhoneCount = 136;                // u32
};

// A fixed number of records of one layout in one zero-filled byte area, after an optional
// prefix that nobody interprets. Received records are read into the start of the area.
template <class Record, size_t Slots, size_t Prefix = 0>
struct RecordArea {
    using Layout = Record;
    static constexpr size_t kRecordSize = Record::kSize;
    static constexpr size_t kSlots = Slots;
    static constexpr size_t kPrefixSize = Prefix;
    static constexpr size_t kSize = Prefix + Record::kSize * Slots;

    std::array<uint8_t, kSize> bytes{};

    uint8_t* record(size_t slot) { return bytes.data() + Prefix + slot * kRecordSize; }
    const uint8_t* record(size_t slot) const { return bytes.data() + Prefix + slot * kRecordSize; }
    void clear() { bytes.fill(0); }
};

constexpr size_t SESSION_MAX_ADDRESS_ENTRIES = 300;
constexpr size_t SESSION_MAX_ADDRESS_GROUPS = 20;
constexpr size_t SESSION_MAX_PROFILES = 40;
constexpr size_t SESSION_PHONE_ENTRIES = 200;
constexpr size_t SESSION_PHONE_EXTRA_ENTRIES = 10;
constexpr size_t SESSION_PHONE_GROUPS = 20;
constexpr size_t SESSION_PHONE_PREFIX = 4;

using DeviceInfoArea = RecordArea<DeviceInfoRecord, 1>;
using AddressEntryArea = RecordArea<AddressEntryRecord, SESSION_MAX_ADDRESS_ENTRIES>;
using AddressGroupArea = RecordArea<AddressGroupRecord, SESSION_MAX_ADDRESS_GROUPS>;
using ProfileArea = RecordArea<ProfileRecord, SESSION_MAX_PROFILES>;
using PhoneEntryTable = RecordArea<PhoneEntryRecord, SESSION_PHONE_ENTRIES, SESSION_PHONE_PREFIX>;
using PhoneExtraTable = RecordArea<PhoneEntryRecord, SESSION_PHONE_EXTRA_ENTRIES, SESSION_PHONE_PREFIX>;
using PhoneGroupTable = RecordArea<PhoneGroupRecord, SESSION_PHONE_GROUPS, SESSION_PHONE_PREFIX>;

static_assert(PhoneEntryTable::kSize == 16004 && PhoneExtraTable::kSize == 804 && PhoneGroupTable::kSize == 2804,
              "phone table sizes are fixed by the device");

// ---- converters: every slot of the area, in place ------------------------------------------

void ConvertDeviceInfo(DeviceInfoArea& area, int toNetwork);
void ConvertAddressEntries(AddressEntryArea& area, int toNetwork);
void ConvertAddressGroups(AddressGroupArea& area, int toNetwork);
void ConvertProfiles(ProfileArea& area, int toNetwork);
void ConvertPhoneEntries(PhoneEntryTable& table, int toNetwork);
void ConvertPhoneExtra(PhoneExtraTable& table, int toNetwork);
void ConvertPhoneGroups(PhoneGroupTable& table, int toNetwork);

}  // namespace orvane
