/*
 * Keeps the counts that decide whether an import has outgrown a device's limits and raises the
 * warnings through the prompter. File imports carry counters that run one above the real totals,
 * while the device and LDAP counters are compared as they are. The warnings only inform; no import
 * is undone here.
 */
#include "core/addressbook/ImportCounters.h"

#include "core/addressbook/AddressBookTable.h"
#include "core/session/SessionRecords.h"

namespace orvane {

namespace {
void warn(uint32_t id, Prompter& prompter, const StringTable& table) {
    prompter.message(id, table.text(id), MessageIcon::Warning, MessageButtons::Ok);
}
}  // namespace

AddressBookFileCounters AddressBookFileCounters::afterRead(size_t entries, size_t groups) {
    return {int(entries) + 1, int(groups) + 1};
}

void AddressBookFileCounters::addAppended(int entries, int groups) {
    entryCounter += entries;
    groupCounter += groups;
}

bool WarnAfterFileImport(AddressBookFileCounters& view, const AddressBookFileCounters& window, Prompter& prompter,
                         const StringTable& table) {
    if (window.entryCounter == view.entryCounter)
        return false;
    view = window;
    // The first counter value that warns is 302, which stands for 301 entries.
    if (view.entryCounter - 1 > ADDRESS_MAX_ENTRIES)
        warn(MSG_EMAIL_SIZE_EXCEEDS, prompter, table);
    if (view.groupCounter - 1 > ADDRESS_MAX_GROUPS)
        warn(MSG_GROUP_SIZE_EXCEEDS, prompter, table);
    return true;
}

bool DeviceImportCounters::addImportedProfiles(const std::vector<Profile>& chosen) {
    // Copies are added without a duplicate check and stay in the list even when the result is
    // true.
    m_importedProfiles.insert(m_importedProfiles.end(), chosen.begin(), chosen.end());
    return m_importedProfiles.size() > SESSION_MAX_PROFILES;
}

void WarnAddressBookLimits(const DeviceImportCounters& counters, Prompter& prompter, const StringTable& table) {
    if (counters.m_nEntryCount > ADDRESS_MAX_ENTRIES)
        warn(MSG_EMAIL_SIZE_EXCEEDS, prompter, table);
    if (counters.m_nGroupCount > ADDRESS_MAX_GROUPS)
        warn(MSG_GROUP_SIZE_EXCEEDS, prompter, table);
}

}  // namespace orvane
