/*
 * Converts the session's records between host and network byte order in place, and on the same
 * pass forces the text terminators that keep later readers inside their fields. The public
 * converters hand a whole area to convertEach, which applies one record function to every slot,
 * filled or not. The record functions build on small helpers that touch a value at a byte offset.
 * Conversion is a byte swap on little-endian hosts, so an area must be converted exactly once per
 * transfer; a second pass would undo the first.
 */
#include "core/session/SessionRecords.h"

#include <arpa/inet.h>

#include <cstring>

namespace orvane {

// On a little-endian host the length 884 (0x374) lies in memory as 74 03 00 00 and becomes 00 00
// 03 74; on a big-endian host both directions leave the value alone.
uint32_t ConvertLong(uint32_t value, int toNetwork) { return toNetwork ? htonl(value) : ntohl(value); }
uint16_t ConvertShort(uint16_t value, int toNetwork) { return toNetwork ? htons(value) : ntohs(value); }

// With width 3, the bytes 41 42 81 reach index 2 on a lead byte and give true. The bytes 41 81 42
// step from index 1 to 3 and give false, because 42 is the second half of a character. A width of
// 0 gives false.
bool EndsWithLeadByte(const uint8_t* field, size_t width) {
    for (size_t i = 0; i < width;) {
        if (field[i] < 0x80) {
            ++i;
            continue;
        }
        if (i == width - 1)
            return true;
        i += 2;
    }
    return false;
}

uint32_t SessionHeader::length() const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + kLength, sizeof v);
    return v;
}

// Stores the value unswapped; the byte order is changed when the header is sent.
void SessionHeader::setLength(uint32_t hostOrderLength) {
    std::memcpy(bytes.data() + kLength, &hostOrderLength, sizeof hostOrderLength);
}

namespace {

// The integers of a record are read and written with memcpy: an area holds them in host
// order in memory and in network order on the wire, at offsets with no alignment.
void convertLongAt(uint8_t* record, size_t offset, int toNetwork) {
    uint32_t v;
    std::memcpy(&v, record + offset, sizeof v);
    v = ConvertLong(v, toNetwork);
    std::memcpy(record + offset, &v, sizeof v);
}

void convertShortAt(uint8_t* record, size_t offset, int toNetwork) {
    uint16_t v;
    std::memcpy(&v, record + offset, sizeof v);
    v = ConvertShort(v, toNetwork);
    std::memcpy(record + offset, &v, sizeof v);
}

void convertShortsAt(uint8_t* record, size_t offset, size_t count, int toNetwork) {
    for (size_t i = 0; i < count; ++i)
        convertShortAt(record, offset + 2 * i, toNetwork);
}

void convertLongsAt(uint8_t* record, size_t offset, size_t count, int toNetwork) {
    for (size_t i = 0; i < count; ++i)
        convertLongAt(record, offset + 4 * i, toNetwork);
}

template <size_t N>
void zeroAt(uint8_t* record, const size_t (&offsets)[N]) {
    for (size_t offset : offsets)
        record[offset] = 0;
}

// Forces the terminator at the field's last byte; when a two-byte character starts on the
// byte before it (the last byte of the text), that byte goes too, so no text ends half a
// character.
void cutText(uint8_t* record, size_t offset, size_t width) {
    // The terminator comes first and the check then covers width - 1 bytes. For a 17-byte name at
    // offset 2, byte 18 becomes 0 and bytes 2 to 17 are walked; if a character starts on byte 17,
    // that byte is cleared too.
    record[offset + width - 1] = 0;
    if (EndsWithLeadByte(record + offset, width - 1))
        record[offset + width - 2] = 0;
}

constexpr size_t kDeviceInfoTerminators[] = {19,  36,  75,  83,  91,  111, 131, 139, 147, 155, 179,
                                             319, 335, 351, 367, 460, 532, 604, 672, 760, 828};
constexpr size_t kDeviceInfoLongs[] = {368, 464, 536, 676, 692};

// The integer ranges and the terminator offsets do not overlap, so the order of these steps is
// free. An offset added to either list must keep it so, or a terminator would damage a number.
void convertDeviceInfoRecord(uint8_t* r, int toNetwork) {
    convertShortAt(r, 196, toNetwork);
    convertLongsAt(r, 236, 11, toNetwork);
    for (size_t offset : kDeviceInfoLongs)
        convertLongAt(r, offset, toNetwork);
    convertLongsAt(r, 848, 8, toNetwork);
    zeroAt(r, kDeviceInfoTerminators);
}

void convertAddressEntryRecord(uint8_t* r, int toNetwork) {
    using R = AddressEntryRecord;
    convertShortAt(r, R::kId, toNetwork);
    cutText(r, R::kName, R::kNameWidth);
    // The kind decides whether byte 104 is a password's last byte or fax data that must pass
    // unchanged.
    const uint8_t kind = r[R::kKind];
    r[R::kAddress + R::kAddressWidth - 1] = 0;
    // A fax entry's bytes 96-107 are not its password: they travel as they are.
    if (kind == 'e')
        r[R::kPassword + R::kPasswordWidth - 1] = 0;
    cutText(r, R::kDescription, R::kDescriptionWidth);
}

void convertAddressGroupRecord(uint8_t* r, int toNetwork) {
    using R = AddressGroupRecord;
    convertShortAt(r, R::kId, toNetwork);
    // Converts all 50 member slots without looking at the member count, so unused slots are
    // swapped as well.
    convertShortsAt(r, R::kMembers, R::kMemberSlots, toNetwork);
    // Runs in both directions, so whatever the caller or the device put in these bytes is lost.
    std::memset(r + R::kReserved, 0, R::kReservedWidth);
    cutText(r, R::kName, R::kNameWidth);
    cutText(r, R::kDescription, R::kDescriptionWidth);
}

constexpr size_t kProfileTerminators[] = {15, 215, 276, 359, 375, 407, 439};

void convertProfileRecord(uint8_t* r, int toNetwork) {
    convertLongAt(r, ProfileRecord::kProtocol, toNetwork);
    convertLongAt(r, ProfileRecord::kValue20, toNetwork);
    zeroAt(r, kProfileTerminators);
}

void convertPhoneEntryRecord(uint8_t* r, int toNetwork) {
    using R = PhoneEntryRecord;
    // The terminator sits at byte 32 of a 36-byte field, so the three bytes behind it travel
    // unchanged.
    r[R::kName + R::kTextMax] = 0;
    r[R::kPhoneNo + R::kTextMax] = 0;
    convertLongAt(r, R::kNewId, toNetwork);
    convertLongAt(r, R::kNewCount, toNetwork);
}

void convertPhoneGroupRecord(uint8_t* r, int toNetwork) {
    using R = PhoneGroupRecord;
    r[R::kName + R::kTextMax] = 0;
    convertLongAt(r, R::kPhoneCount, toNetwork);
    convertShortsAt(r, R::kMembers, R::kMemberSlots, toNetwork);
}

// record() skips the area's prefix, so the 4 bytes ahead of the phone records are not converted.
// Slots past the received count hold zeros, which every record function leaves as zeros.
template <class Area>
void convertEach(Area& area, int toNetwork, void (*convert)(uint8_t*, int)) {
    for (size_t slot = 0; slot < Area::kSlots; ++slot)
        convert(area.record(slot), toNetwork);
}

}  // namespace

void ConvertDeviceInfo(DeviceInfoArea& area, int toNetwork) { convertEach(area, toNetwork, convertDeviceInfoRecord); }
void ConvertAddressEntries(AddressEntryArea& area, int toNetwork) {
    convertEach(area, toNetwork, convertAddressEntryRecord);
}
void ConvertAddressGroups(AddressGroupArea& area, int toNetwork) {
    convertEach(area, toNetwork, convertAddressGroupRecord);
}
void ConvertProfiles(ProfileArea& area, int toNetwork) { convertEach(area, toNetwork, convertProfileRecord); }
void ConvertPhoneEntries(PhoneEntryTable& table, int toNetwork) {
    convertEach(table, toNetwork, convertPhoneEntryRecord);
}
void ConvertPhoneExtra(PhoneExtraTable& table, int toNetwork) { convertEach(table, toNetwork, convertPhoneEntryRecord); }
void ConvertPhoneGroups(PhoneGroupTable& table, int toNetwork) {
    convertEach(table, toNetwork, convertPhoneGroupRecord);
}

}  // namespace orvane
