/*
 * Routes menu commands to the address-book, profile and phone-book functions. File commands have
 * fixed numbers and act on the address they are given; device imports have numbers that decode to
 * a kind and a position in the document's list, and take their target from the view's selection.
 */
#include "gui/app/BookCommands.h"

#include "core/Commands.h"
#include "core/devicelist/ViewRules.h"
#include "gui/addressbook/AddressBookCommands.h"
#include "gui/devicelist/TessaryView.h"
#include "gui/phonebook/PhoneBookCommands.h"
#include "gui/profiles/ProfileCommands.h"

namespace orvane::gui {

// Holds the same six commands as the switch in RunBookCommand; one added here alone would be
// claimed and then do nothing.
bool IsBookCommand(uint32_t command) {
    switch (command) {
    case ID_ADDRESS_EXPORT:
    case ID_ADDRESS_IMPORT_FILE:
    case ID_PROFILES_EXPORT:
    case ID_PROFILES_IMPORT_FILE:
    case ID_PHONE_EXPORT:
    case ID_PHONE_IMPORT_FILE: return true;
    default: return false;
    }
}

void RunBookCommand(uint32_t command, DesktopContext& context, const std::string& ip,
                    AddressBookFileCounters& viewCounters) {
    // Without a device address there is nothing to act on.
    if (ip.empty())
        return;
    switch (command) {
    case ID_ADDRESS_EXPORT: ExportAddressBookCommand(context, ip); break;
    case ID_ADDRESS_IMPORT_FILE: ImportAddressBookFileCommand(context, ip, viewCounters); break;
    case ID_PROFILES_EXPORT: ExportProfilesCommand(context, ip); break;
    case ID_PROFILES_IMPORT_FILE: ImportProfilesFileCommand(context, ip); break;
    case ID_PHONE_EXPORT: ExportPhoneBookCommand(context, ip); break;
    case ID_PHONE_IMPORT_FILE: ImportPhoneBookFileCommand(context, ip); break;
    default: break;
    }
}

// True means the command was one of these imports, not that anything was copied: a missing target
// or source also gives true. False leaves the command to the caller.
bool RunDeviceImportCommand(uint32_t command, DesktopContext& context, const CTessaryDoc& document,
                            CTessaryView& view, DeviceImportCounters& counters) {
    const DynamicCommand d = DecodeDynamicCommand(command);
    if (d.kind != DynamicCommand::ImportAddressBook && d.kind != DynamicCommand::ImportProfiles &&
        d.kind != DynamicCommand::ImportPhoneBook)
        return false;
    // The target: the first selected device of the view (the New Device item is none).
    CorvidPtr target;
    // Row 0 is the New Device item. With rows 0, 2 and 5 selected, 2 is the target if it has a
    // record, otherwise 5 is tried.
    for (int row : view.SelectedRows()) {
        if (row > 0 && (target = view.Model().item(row).record))
            break;
    }
    // The position comes from the command number and may lie outside the list. The negative test
    // must come before the cast, which would turn -1 into a huge index.
    if (!target || d.position < 0 || static_cast<size_t>(d.position) >= document.Count())
        return true;
    const CorvidPtr source = document.List()[static_cast<size_t>(d.position)];
    // A device is not copied onto itself; the address decides, not the record.
    if (!source || source->GetIPAddress() == target->GetIPAddress())
        return true;
    const std::string targetIp = target->GetIPAddress();
    switch (d.kind) {
    case DynamicCommand::ImportAddressBook: ImportAddressBookFromDevice(context, *source, targetIp, counters); break;
    case DynamicCommand::ImportProfiles: ImportProfilesFromDevice(context, *source, targetIp, counters); break;
    case DynamicCommand::ImportPhoneBook: ImportPhoneBookFromDevice(context, *source, targetIp); break;
    default: break;
    }
    return true;
}

}  // namespace orvane::gui
