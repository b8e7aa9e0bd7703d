// The phone-book file reader on any bytes a file can hold, then the merge of what it read
// into a device book (from a file and as from another device) and the file written back.
#include "core/phonebook/PhoneBookCsv.h"
#include "core/phonebook/PhoneBookMerge.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PhoneBook incoming;
    const FileResult r = ParsePhoneBookCsv(bytes, "fuzz.csv", incoming);
    if (!r.ok())
        return 0;
    if (incoming.entries.slots.size() != PHONE_ENTRY_COUNT || incoming.groups.slots.size() != PHONE_GROUP_COUNT)
        std::abort();
    for (const PhoneEntry& e : incoming.entries.slots)
        if (e.name.size() > PHONE_TEXT_WIDTH || e.phoneNo.size() > PHONE_TEXT_WIDTH)
            std::abort();

    PhoneBook device = FreePhoneBook();
    device.entries.slots[3].name = "Smith";
    device.entries.slots[3].phoneNo = "123";
    device.entries.slots[3].newId = 3;
    device.groups.slots[0].name = "Sales";
    device.groups.slots[0].members.fill(uint16_t(PHONE_ID_NONE));
    device.groups.slots[0].members[0] = 3;
    for (PhoneMergeSource source : {PhoneMergeSource::File, PhoneMergeSource::Device}) {
        PhoneMergeResult m = MergePhoneBook(device, incoming, source);
        std::set<uint32_t> ids;
        for (const PhoneEntry& e : m.book.entries.slots) {
            if (IsFreePhoneEntry(e))
                continue;
            if (e.name.size() > PHONE_TEXT_WIDTH || e.newId >= PHONE_ID_NONE || !ids.insert(e.newId).second)
                std::abort();
        }
        if (m.entriesKept + m.entriesAdded > int(PHONE_ENTRY_COUNT))
            std::abort();
        PhoneBook again;
        if (!ParsePhoneBookCsv(FormatPhoneBookCsv(m.book), "again.csv", again).ok())
            std::abort();
    }
    return 0;
}
