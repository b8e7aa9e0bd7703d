/*
 * Runs the core's phone-book export, file import and device-to-device copy with desktop services
 * built for the one command. The file choice goes to the core as a callback, and the imports open
 * the target's page by what the core reports back.
 */
#include "gui/phonebook/PhoneBookCommands.h"

#include "core/phonebook/PhoneBookCommands.h"
#include "gui/session/BookSession.h"

namespace orvane::gui {

void ExportPhoneBookCommand(DesktopContext& context, const std::string& ip) {
    // Must outlive the call below, since the services can point to the sleeper inside it.
    DesktopBookServices books(context);
    ExportPhoneBook(ip, [&] { return ChooseBookTextFile(context, true); }, books.services());
}

void ImportPhoneBookFileCommand(DesktopContext& context, const std::string& ip) {
    DesktopBookServices books(context);
    const PhoneBookImportResult r =
        ImportPhoneBookFile(ip, [&] { return ChooseBookTextFile(context, false); }, books.services());
    if (r.deviceRead)
        OpenBookPage(context, ip, PHONE_BOOK_PAGE);
}

void ImportPhoneBookFromDevice(DesktopContext& context, const CCorvid& source, const std::string& targetIp) {
    DesktopBookServices books(context);
    if (CopyPhoneBook(source.GetIPAddress(), targetIp, books.services()).deviceRead)
        OpenBookPage(context, targetIp, PHONE_BOOK_PAGE);
}

}  // namespace orvane::gui
