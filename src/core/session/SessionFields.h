// The decoded forms of the session records: fields by name, texts as byte strings (the bytes
// up to the field's first 0, in the device's multi-byte code page), integers in host order.
// Decoding reads an area in host order (after a receive's conversion); encoding writes one
// in host order (before a send's conversion). The layouts stay in SessionRecords.h.
//
// Address-book records are rebuilt field by field: encoding starts from a zero record.
// Profiles and phone records are copied whole, so their decoded forms keep the record's
// bytes (`carried`); encoding starts from those and writes the named fields over them, so
// bytes nobody names travel unchanged from a read to a later write.
#pragma once

#include "core/session/SessionRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// ---- device information -------------------------------------------------------------------

struct DeviceInfo {
    std::string name;       // at most 15 bytes
    std::string identity1;  // at most 16 bytes
    std::string identity2;  // at most 16 bytes
    std::array<uint8_t, DeviceInfoRecord::kMacWidth> mac{};
    // The 17 bytes from the start of each identity text, as a settings image is stamped with
    // them (the second one reaches one byte past its text). Decoding fills them; encoding
    // ignores them.
    std::array<uint8_t, DeviceInfoRecord::kStampWidth> identity1Stamp{};
    std::array<uint8_t, DeviceInfoRecord::kStampWidth> identity2Stamp{};
};

DeviceInfo DecodeDeviceInfo(const DeviceInfoArea& area);
// Writes the name, the identity texts and the MAC address; every other byte stays.
void EncodeDeviceInfo(const DeviceInfo& info, DeviceInfoArea& area);
// "%02X %02X %02X %02X %02X %02X"
std::string FormatMacAddress(const std::array<uint8_t, DeviceInfoRecord::kMacWidth>& mac);

// ---- address book -------------------------------------------------------------------------

constexpr uint8_t ADDRESS_KIND_EMAIL = 'e';
constexpr uint8_t ADDRESS_KIND_FAX = 'f';
constexpr uint8_t GROUP_KIND_MAIL = 'm';
constexpr uint8_t GROUP_KIND_EMAIL = 'e';
constexpr size_t ADDRESS_GROUP_MAX_MEMBERS = AddressGroupRecord::kMemberSlots;

struct AddressEntry {
    uint16_t id = 0;             // 1-based, unique among the entries
    std::string name;            // at most 16 bytes
    uint8_t kind = ADDRESS_KIND_EMAIL;  // 'e' e-mail; any other value is a fax entry
    int8_t localUser = 0;
    std::string address;         // e-mail address or fax number, at most 60 bytes
    std::string password;        // e-mail entries only, at most 8 bytes; empty for a fax entry
    std::string description;     // at most 19 bytes

    bool isEmail() const { return kind == ADDRESS_KIND_EMAIL; }
};

struct AddressGroup {
    uint16_t id = 0;             // 1-based, unique among the groups
    std::string name;            // at most 16 bytes
    uint8_t kind = GROUP_KIND_MAIL;  // decoded as 'm' or 'e' (any value other than 'm' reads as 'e')
    std::vector<uint16_t> members;   // entry IDs, at most 50
    std::string description;     // at most 19 bytes
};

AddressEntry DecodeAddressEntry(const AddressEntryArea& area, size_t slot);
// Rebuilds the slot from zero; texts longer than their field are cut to it.
void EncodeAddressEntry(const AddressEntry& entry, AddressEntryArea& area, size_t slot);
AddressGroup DecodeAddressGroup(const AddressGroupArea& area, size_t slot);
// Rebuilds the slot from zero; more than 50 members are cut to 50.
void EncodeAddressGroup(const AddressGroup& group, AddressGroupArea& area, size_t slot);

// The first `count` slots (at most the area's), and the other way: the area is cleared and
// filled from the front; false (and the area cleared) when there are more than it holds.
std::vector<AddressEntry> DecodeAddressEntries(const AddressEntryArea& area, size_t count);
bool EncodeAddressEntries(const std::vector<AddressEntry>& entries, AddressEntryArea& area);
std::vector<AddressGroup> DecodeAddressGroups(const AddressGroupArea& area, size_t count);
bool EncodeAddressGroups(const std::vector<AddressGroup>& groups, AddressGroupArea& area);

// ---- scan-to profiles -----------------------------------------------------------------------

constexpr uint32_t PROFILE_PROTOCOL_FTP = 0;
constexpr uint32_t PROFILE_PROTOCOL_HTTP = 1;
constexpr uint32_t PROFILE_PROTOCOL_CIFS = 2;

struct Profile {
    std::string name;  // at most 15 bytes
    uint32_t protocol = PROFILE_PROTOCOL_FTP;
    uint32_t value20 = 0;  // carried; its meaning is the device's
    std::string url;       // at most 191 bytes
    // The record's other texts, carried; their meanings are the device's.
    std::string text216, text277, text360, text376, text408;
    std::array<uint8_t, ProfileRecord::kSize> carried{};  // the whole record as decoded
};

Profile DecodeProfile(const ProfileArea& area, size_t slot);
void EncodeProfile(const Profile& profile, ProfileArea& area, size_t slot);
std::vector<Profile> DecodeProfiles(const ProfileArea& area, size_t count);
bool EncodeProfiles(const std::vector<Profile>& profiles, ProfileArea& area);

// ---- phone book -----------------------------------------------------------------------------

constexpr uint32_t PHONE_ID_NONE = 200;
constexpr size_t PHONE_GROUP_MAX_MEMBERS = PhoneGroupRecord::kMemberSlots;

struct PhoneEntry {
    std::string name;     // at most 32 bytes
    std::string phoneNo;  // at most 32 bytes
    uint32_t newId = 0;
    uint32_t newCount = 0;
    std::array<uint8_t, PhoneEntryRecord::kSize> carried{};
};

struct PhoneGroup {
    std::string name;  // at most 32 bytes
    std::array<uint16_t, PHONE_GROUP_MAX_MEMBERS> members{};  // every slot; PHONE_ID_NONE marks a free one
    uint32_t phoneCount = 0;
    std::array<uint8_t, PhoneGroupRecord::kSize> carried{};
};

// A phone table decoded whole: its prefix and every slot. (The desktop's toolkit defines
// `slots` as a macro; these declarations stay clear of it wherever they are included.)
#pragma push_macro("slots")
#undef slots
struct PhoneEntries {
    std::array<uint8_t, SESSION_PHONE_PREFIX> prefix{};
    std::vector<PhoneEntry> slots;
};
struct PhoneGroups {
    std::array<uint8_t, SESSION_PHONE_PREFIX> prefix{};
    std::vector<PhoneGroup> slots;
};
#pragma pop_macro("slots")

PhoneEntries DecodePhoneEntries(const PhoneEntryTable& table);
PhoneEntries DecodePhoneExtra(const PhoneExtraTable& table);
PhoneGroups DecodePhoneGroups(const PhoneGroupTable& table);
// The prefix and the slots given, from the first; slots past those given are cleared.
// False (and the table cleared) when more slots are given than the table has.
bool EncodePhoneEntries(const PhoneEntries& entries, PhoneEntryTable& table);
bool EncodePhoneExtra(const PhoneEntries& entries, PhoneExtraTable& table);
bool EncodePhoneGroups(const PhoneGroups& groups, PhoneGroupTable& table);

}  // namespace orvane
