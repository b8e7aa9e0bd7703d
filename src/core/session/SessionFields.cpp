/*
 * Turns the fixed-size records of a session area into structures with named fields, and back.
 * Helpers read and write one text or integer at a byte offset, the per-record functions supply the
 * offsets, and slot loops carry a whole area into a vector or out of one. Integers are copied
 * without swapping, so decoding has to follow a receive's conversion and encoding has to come
 * before a send's. Encoding a whole area clears it first and returns false when given too many
 * records. No state is kept between calls; everything lives in the arguments.
 */
#include "core/session/SessionFields.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvane {

namespace {

// The bytes up to the first 0 within [offset, offset + max).
std::string readText(const uint8_t* record, size_t offset, size_t max) {
    const uint8_t* begin = record + offset;
    // When no 0 lies within max, find returns the end of the range, so a field filled to its last
    // byte yields exactly max bytes and nothing past it is read.
    const uint8_t* end = std::find(begin, begin + max, uint8_t(0));
    return std::string(begin, end);
}

// At most `max` bytes of the text, then a 0 when the field has room for it; the bytes after
// that are left as they are. A UTF-8 character that the cut would split is left out whole, so
// that the device never holds half of one.
void writeText(uint8_t* record, size_t offset, size_t width, size_t max, const std::string& text) {
    size_t n = Utf8CutLength(text, max);
    std::memcpy(record + offset, text.data(), n);
    // With max one below width there is room for the 0 even after a full text. With max equal to
    // width, as for identity2, a 16-byte text fills the 16-byte field and goes without a 0;
    // readText copes because it stops at its max.
    if (n < width)
        record[offset + n] = 0;
}

uint16_t readShort(const uint8_t* record, size_t offset) {
    uint16_t v;
    // Copied bytewise because a field may start at an offset that is not aligned for its type; a
    // cast pointer would need alignment that a raw record does not promise.
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}
void writeShort(uint8_t* record, size_t offset, uint16_t v) { std::memcpy(record + offset, &v, sizeof v); }
uint32_t readLong(const uint8_t* record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}
void writeLong(uint8_t* record, size_t offset, uint32_t v) { std::memcpy(record + offset, &v, sizeof v); }

// T appears only in the return type, so callers have to name it. The count comes from outside the
// area and is cut to kSlots, so a larger one cannot lead the loop past the last record.
template <class T, class Area, class Decode>
std::vector<T> decodeSlots(const Area& area, size_t count, Decode decode) {
    std::vector<T> out;
    count = std::min(count, Area::kSlots);
    out.reserve(count);
    for (size_t slot = 0; slot < count; ++slot)
        out.push_back(decode(area, slot));
    return out;
}

template <class T, class Area, class Encode>
bool encodeSlots(const std::vector<T>& items, Area& area, Encode encode) {
    // Cleared before the size check, so a refused list leaves no earlier records behind that could
    // be taken for the new ones. It also empties the slots after the last item.
    area.clear();
    if (items.size() > Area::kSlots)
        return false;
    for (size_t slot = 0; slot < items.size(); ++slot)
        encode(items[slot], area, slot);
    return true;
}

// The prefix is the first SESSION_PHONE_PREFIX bytes of a phone table. It is kept as plain bytes,
// without interpretation, and encodePrefix puts it back in the same place.
template <class Table>
void decodePrefix(const Table& table, std::array<uint8_t, SESSION_PHONE_PREFIX>& prefix) {
    std::copy(table.bytes.begin(), table.bytes.begin() + SESSION_PHONE_PREFIX, prefix.begin());
}
template <class Table>
void encodePrefix(const std::array<uint8_t, SESSION_PHONE_PREFIX>& prefix, Table& table) {
    std::copy(prefix.begin(), prefix.end(), table.bytes.begin());
}

PhoneEntry decodePhoneEntry(const uint8_t* r) {
    using R = PhoneEntryRecord;
    PhoneEntry e;
    // The copy takes in the named fields too. Their old bytes do no harm, since encoding writes
    // the named values over them.
    std::copy(r, r + R::kSize, e.carried.begin());
    e.name = readText(r, R::kName, R::kTextMax);
    e.phoneNo = readText(r, R::kPhoneNo, R::kTextMax);
    e.newId = readLong(r, R::kNewId);
    e.newCount = readLong(r, R::kNewCount);
    return e;
}

void encodePhoneEntry(const PhoneEntry& e, uint8_t* r) {
    using R = PhoneEntryRecord;
    // This copy must come first: done later, it would put the old name, number and integers back
    // over the edited ones. A shorter text leaves the old tail behind its 0: "Bob" over
    // "Reception" gives "Bob", 0, "ption", which readText reads as "Bob".
    std::copy(e.carried.begin(), e.carried.end(), r);
    writeText(r, R::kName, R::kNameWidth, R::kTextMax, e.name);
    writeText(r, R::kPhoneNo, R::kPhoneNoWidth, R::kTextMax, e.phoneNo);
    writeLong(r, R::kNewId, e.newId);
    writeLong(r, R::kNewCount, e.newCount);
}

template <class Table>
PhoneEntries decodePhoneTable(const Table& table) {
    PhoneEntries out;
    decodePrefix(table, out.prefix);
    out.slots.reserve(Table::kSlots);
    // No count is consulted here: the result has kSlots elements, used or not, so an element's
    // index is its slot number in the table.
    for (size_t slot = 0; slot < Table::kSlots; ++slot)
        out.slots.push_back(decodePhoneEntry(table.record(slot)));
    return out;
}

template <class Table>
bool encodePhoneTable(const PhoneEntries& entries, Table& table) {
    table.clear();
    if (entries.slots.size() > Table::kSlots)
        return false;
    // Follows clear(), which would otherwise wipe the prefix again.
    encodePrefix(entries.prefix, table);
    for (size_t slot = 0; slot < entries.slots.size(); ++slot)
        encodePhoneEntry(entries.slots[slot], table.record(slot));
    return true;
}

}  // namespace

// ---- device information -------------------------------------------------------------------

DeviceInfo DecodeDeviceInfo(const DeviceInfoArea& area) {
    using R = DeviceInfoRecord;
    const uint8_t* r = area.record(0);
    DeviceInfo info;
    info.name = readText(r, R::kName, R::kNameWidth - 1);
    info.identity1 = readText(r, R::kIdentity1, R::kIdentity1Width - 1);
    // Read to the full width, unlike the two texts above, because this field may hold 16 bytes
    // with no 0 behind them.
    info.identity2 = readText(r, R::kIdentity2, R::kIdentity2Width);
    std::copy(r + R::kMac, r + R::kMac + R::kMacWidth, info.mac.begin());
    // The stamps are raw copies that do not stop at a 0, so they include whatever bytes follow the
    // text within the 17.
    std::copy(r + R::kIdentity1, r + R::kIdentity1 + R::kStampWidth, info.identity1Stamp.begin());
    std::copy(r + R::kIdentity2, r + R::kIdentity2 + R::kStampWidth, info.identity2Stamp.begin());
    return info;
}

void EncodeDeviceInfo(const DeviceInfo& info, DeviceInfoArea& area) {
    using R = DeviceInfoRecord;
    uint8_t* r = area.record(0);
    // The area is not cleared here, so each text field is zeroed before it is written. Without
    // that, the tail of a longer old text would stay behind the new 0 and show up in the raw
    // stamps.
    std::memset(r + R::kName, 0, R::kNameWidth);
    writeText(r, R::kName, R::kNameWidth, R::kNameWidth - 1, info.name);
    std::memset(r + R::kIdentity1, 0, R::kIdentity1Width);
    writeText(r, R::kIdentity1, R::kIdentity1Width, R::kIdentity1Width - 1, info.identity1);
    // Only the field's own width is zeroed; the byte after it, which the second stamp also covers,
    // keeps its value.
    std::memset(r + R::kIdentity2, 0, R::kIdentity2Width);
    writeText(r, R::kIdentity2, R::kIdentity2Width, R::kIdentity2Width, info.identity2);
    std::copy(info.mac.begin(), info.mac.end(), r + R::kMac);
}

std::string FormatMacAddress(const std::array<uint8_t, DeviceInfoRecord::kMacWidth>& mac) {
    // Three characters for each byte: two digits and a space, with the last space's place taken by
    // the closing 0. Six bytes make 12 digits, 5 spaces and the 0, which is 18.
    char text[3 * DeviceInfoRecord::kMacWidth];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

// ---- address book -------------------------------------------------------------------------

AddressEntry DecodeAddressEntry(const AddressEntryArea& area, size_t slot) {
    using R = AddressEntryRecord;
    const uint8_t* r = area.record(slot);
    AddressEntry e;
    e.id = readShort(r, R::kId);
    e.name = readText(r, R::kName, R::kNameWidth - 1);
    e.kind = r[R::kKind];
    // The byte is read as signed, so 0xFF becomes -1; encoding casts it back to the same byte.
    e.localUser = static_cast<int8_t>(r[R::kLocalUser]);
    e.address = readText(r, R::kAddress, R::kAddressWidth - 1);
    // isEmail looks at e.kind, so the kind has to be decoded before this test. For another kind
    // the password stays empty, whatever the record holds there.
    if (e.isEmail())
        e.password = readText(r, R::kPassword, R::kPasswordWidth - 1);
    e.description = readText(r, R::kDescription, R::kDescriptionWidth - 1);
    return e;
}

void EncodeAddressEntry(const AddressEntry& e, AddressEntryArea& area, size_t slot) {
    using R = AddressEntryRecord;
    uint8_t* r = area.record(slot);
    // Zeroing the slot removes the former occupant's data, including a password that would
    // otherwise remain when a fax entry takes the place of an e-mail entry.
    std::memset(r, 0, R::kSize);
    writeShort(r, R::kId, e.id);
    writeText(r, R::kName, R::kNameWidth, R::kNameWidth - 1, e.name);
    r[R::kKind] = e.kind;
    r[R::kLocalUser] = static_cast<uint8_t>(e.localUser);
    writeText(r, R::kAddress, R::kAddressWidth, R::kAddressWidth - 1, e.address);
    if (e.isEmail())
        writeText(r, R::kPassword, R::kPasswordWidth, R::kPasswordWidth - 1, e.password);
    writeText(r, R::kDescription, R::kDescriptionWidth, R::kDescriptionWidth - 1, e.description);
}

AddressGroup DecodeAddressGroup(const AddressGroupArea& area, size_t slot) {
    using R = AddressGroupRecord;
    const uint8_t* r = area.record(slot);
    AddressGroup g;
    g.id = readShort(r, R::kId);
    g.name = readText(r, R::kName, R::kNameWidth - 1);
    // Unlike an entry's kind, which is kept as read, an unknown group kind is folded into 'e', so
    // decoding and encoding such a group changes that byte.
    g.kind = r[R::kKind] == GROUP_KIND_MAIL ? GROUP_KIND_MAIL : GROUP_KIND_EMAIL;
    // A count above the slots cannot be all members: the slots there are, are.
    size_t count = std::min<size_t>(r[R::kMemberCount], R::kMemberSlots);
    // Member IDs lie two bytes apart: the third one (i = 2) is at kMembers + 4. A stored count of
    // 60 has been cut to 50 by now, so the loop stays within the member slots.
    for (size_t i = 0; i < count; ++i)
        g.members.push_back(readShort(r, R::kMembers + 2 * i));
    g.description = readText(r, R::kDescription, R::kDescriptionWidth - 1);
    return g;
}

void EncodeAddressGroup(const AddressGroup& g, AddressGroupArea& area, size_t slot) {
    using R = AddressGroupRecord;
    uint8_t* r = area.record(slot);
    std::memset(r, 0, R::kSize);
    writeShort(r, R::kId, g.id);
    writeText(r, R::kName, R::kNameWidth, R::kNameWidth - 1, g.name);
    // Written as given; the folding to 'm' or 'e' happens only on decoding.
    r[R::kKind] = g.kind;
    // Cut before the cast to one byte, and the same count bounds the loop below. Uncut, 260
    // members would be stored as a count of 4.
    size_t count = std::min(g.members.size(), R::kMemberSlots);
    r[R::kMemberCount] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i)
        writeShort(r, R::kMembers + 2 * i, g.members[i]);
    writeText(r, R::kDescription, R::kDescriptionWidth, R::kDescriptionWidth - 1, g.description);
}

std::vector<AddressEntry> DecodeAddressEntries(const AddressEntryArea& area, size_t count) {
    return decodeSlots<AddressEntry>(area, count, DecodeAddressEntry);
}
bool EncodeAddressEntries(const std::vector<AddressEntry>& entries, AddressEntryArea& area) {
    return encodeSlots(entries, area, EncodeAddressEntry);
}
std::vector<AddressGroup> DecodeAddressGroups(const AddressGroupArea& area, size_t count) {
    return decodeSlots<AddressGroup>(area, count, DecodeAddressGroup);
}
bool EncodeAddressGroups(const std::vector<AddressGroup>& groups, AddressGroupArea& area) {
    return encodeSlots(groups, area, EncodeAddressGroup);
}

// ---- scan-to profiles -----------------------------------------------------------------------

Profile DecodeProfile(const ProfileArea& area, size_t slot) {
    using R = ProfileRecord;
    const uint8_t* r = area.record(slot);
    Profile p;
    std::copy(r, r + R::kSize, p.carried.begin());
    p.name = readText(r, R::kName, R::kNameWidth - 1);
    // The protocol is not checked against the PROFILE_PROTOCOL values, so an unknown number
    // survives a read and a later write.
    p.protocol = readLong(r, R::kProtocol);
    p.value20 = readLong(r, R::kValue20);
    p.url = readText(r, R::kUrl, R::kUrlWidth - 1);
    p.text216 = readText(r, R::kText216, R::kText216Width - 1);
    p.text277 = readText(r, R::kText277, R::kText277Width - 1);
    p.text360 = readText(r, R::kText360, R::kText360Width - 1);
    p.text376 = readText(r, R::kText376, R::kText376Width - 1);
    p.text408 = readText(r, R::kText408, R::kText408Width - 1);
    return p;
}

void EncodeProfile(const Profile& p, ProfileArea& area, size_t slot) {
    using R = ProfileRecord;
    uint8_t* r = area.record(slot);
    // The carried bytes go down first and the named fields over them. A profile made from scratch
    // has zeros in carried, so its unnamed bytes are sent as zeros.
    std::copy(p.carried.begin(), p.carried.end(), r);
    writeText(r, R::kName, R::kNameWidth, R::kNameWidth - 1, p.name);
    writeLong(r, R::kProtocol, p.protocol);
    writeLong(r, R::kValue20, p.value20);
    writeText(r, R::kUrl, R::kUrlWidth, R::kUrlWidth - 1, p.url);
    writeText(r, R::kText216, R::kText216Width, R::kText216Width - 1, p.text216);
    writeText(r, R::kText277, R::kText277Width, R::kText277Width - 1, p.text277);
    writeText(r, R::kText360, R::kText360Width, R::kText360Width - 1, p.text360);
    writeText(r, R::kText376, R::kText376Width, R::kText376Width - 1, p.text376);
    writeText(r, R::kText408, R::kText408Width, R::kText408Width - 1, p.text408);
}

std::vector<Profile> DecodeProfiles(const ProfileArea& area, size_t count) {
    return decodeSlots<Profile>(area, count, DecodeProfile);
}
bool EncodeProfiles(const std::vector<Profile>& profiles, ProfileArea& area) {
    return encodeSlots(profiles, area, EncodeProfile);
}

// ---- phone book -----------------------------------------------------------------------------

PhoneEntries DecodePhoneEntries(const PhoneEntryTable& table) { return decodePhoneTable(table); }
// The extra table shares the entry's record layout; the template takes the number of slots from
// the table type.
PhoneEntries DecodePhoneExtra(const PhoneExtraTable& table) { return decodePhoneTable(table); }
bool EncodePhoneEntries(const PhoneEntries& entries, PhoneEntryTable& table) { return encodePhoneTable(entries, table); }
bool EncodePhoneExtra(const PhoneEntries& entries, PhoneExtraTable& table) { return encodePhoneTable(entries, table); }

PhoneGroups DecodePhoneGroups(const PhoneGroupTable& table) {
    using R = PhoneGroupRecord;
    PhoneGroups out;
    decodePrefix(table, out.prefix);
    out.slots.reserve(PhoneGroupTable::kSlots);
    for (size_t slot = 0; slot < PhoneGroupTable::kSlots; ++slot) {
        const uint8_t* r = table.record(slot);
        PhoneGroup g;
        std::copy(r, r + R::kSize, g.carried.begin());
        g.name = readText(r, R::kName, R::kTextMax);
        // Reads each member slot, not just the first phoneCount, so free slots keep their mark and
        // their position.
        for (size_t i = 0; i < R::kMemberSlots; ++i)
            g.members[i] = readShort(r, R::kMembers + 2 * i);
        // Taken as stored and not compared with the members that are in use.
        g.phoneCount = readLong(r, R::kPhoneCount);
        out.slots.push_back(std::move(g));
    }
    return out;
}

bool EncodePhoneGroups(const PhoneGroups& groups, PhoneGroupTable& table) {
    using R = PhoneGroupRecord;
    table.clear();
    if (groups.slots.size() > PhoneGroupTable::kSlots)
        return false;
    encodePrefix(groups.prefix, table);
    for (size_t slot = 0; slot < groups.slots.size(); ++slot) {
        const PhoneGroup& g = groups.slots[slot];
        uint8_t* r = table.record(slot);
        std::copy(g.carried.begin(), g.carried.end(), r);
        writeText(r, R::kName, R::kNameWidth, R::kTextMax, g.name);
        // Each slot is written as it stands. A fresh PhoneGroup has 0 in its members, which is not
        // the free mark PHONE_ID_NONE (200), so whoever builds a group has to fill the free slots
        // with that mark.
        for (size_t i = 0; i < R::kMemberSlots; ++i)
            writeShort(r, R::kMembers + 2 * i, g.members[i]);
        // The count is not worked out from the members; code that adds or removes one has to
        // update phoneCount itself.
        writeLong(r, R::kPhoneCount, g.phoneCount);
    }
    return true;
}

}  // namespace orvane
