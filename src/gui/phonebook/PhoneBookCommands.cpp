/*
 * Runs the phone book's export, file import and device-to-device copy for the GUI. The core
 * functions do the reading and writing through DesktopBookServices, which lives as long as the
 * command; this code supplies the file choice, the preview window and the device's page at the
 * end.
 */
#include "gui/phonebook/PhoneBookCommands.h"

#include "core/phonebook/PhoneBookCommands.h"
#include "gui/phonebook/PhoneFileDlg.h"
#include "gui/session/BookSession.h"

#include <QApplication>

namespace orvane::gui {

void ExportPhoneBookCommand(DesktopContext& context, const std::string& ip) {
    DesktopBookServices books(context);
    std::optional<std::string> path;
    PhoneBook book;
    // The lambda also keeps the chosen path in the outer variable, so *path can be shown once the
    // outcome is Written.
    if (ExportPhoneBook(
            ip, [&] { return path = ChooseBookTextFile(context, true); }, books.services(), &book) ==
        ExportOutcome::Written)
        ShowExported(context,
                     CountText(static_cast<long long>(PhoneEntriesInUse(book)), "entry", "entries") + " and " +
                         CountText(static_cast<long long>(PhoneGroupsInUse(book)), "group", "groups"),
                     *path);
}

void ImportPhoneBookFileCommand(DesktopContext& context, const std::string& ip) {
    DesktopBookServices books(context);
    PhoneBookFileImport import(ip, books.services());
    if (!import.readDevice())
        return;
    // The file's rows and what the write would do first; OK writes.
    if (std::optional<std::string> path = ChooseBookTextFile(context, false); path && import.readFile(*path)) {
        CPhoneFileDlg dlg(import, *path, QApplication::activeWindow());
        dlg.exec();
    }
    // Reached as soon as the device was read, even when no file was chosen or the preview was
    // cancelled.
    OpenBookPage(context, ip, PHONE_BOOK_PAGE);
}

void ImportPhoneBookFromDevice(DesktopContext& context, const CCorvid& source, const std::string& targetIp) {
    DesktopBookServices books(context);
    if (CopyPhoneBook(source.GetIPAddress(), targetIp, books.services()).deviceRead)
        OpenBookPage(context, targetIp, PHONE_BOOK_PAGE);
}

}  // namespace orvane::gui
