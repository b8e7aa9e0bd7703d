/*
 * Runs the address-book export and the two imports for the desktop, tying the core's work to file
 * choosers, windows and messages. Each import builds the services, then the core's import or copy
 * object, then the window, which holds only a reference to that object and so must not outlive it.
 */
#include "gui/addressbook/AddressBookCommands.h"

#include "core/addressbook/AddressBookCommands.h"
#include "gui/addressbook/AddressDeviceDlg.h"
#include "gui/addressbook/AddressFileDlg.h"
#include "gui/session/BookSession.h"

#include <QApplication>

namespace orvane::gui {

void ExportAddressBookCommand(DesktopContext& context, const std::string& ip) {
    DesktopBookServices books(context);
    std::optional<std::string> path;
    AddressBookTable book;
    // The lambda keeps the chosen path while passing it on, because the message needs it
    // afterwards. Reading *path relies on Written being reported only when a file was chosen.
    if (ExportAddressBook(
            ip, [&] { return path = ChooseBookTextFile(context, true); }, books.services(), &book) ==
        ExportOutcome::Written)
        ShowExported(context,
                     CountText(static_cast<long long>(book.entryCount()), "entry", "entries") + " and " +
                         CountText(static_cast<long long>(book.groupCount()), "group", "groups"),
                     *path);
}

void ImportAddressBookFileCommand(DesktopContext& context, const std::string& ip,
                                  AddressBookFileCounters& viewCounters) {
    const std::optional<std::string> path = ChooseBookTextFile(context, false);
    if (!path)
        return;
    DesktopBookServices books(context);
    AddressBookFileImport import(ip, *path, books.services());
    CAddressFileDlg dlg(import, *path, QApplication::activeWindow());
    // Covers Cancel as well as a failed read, after which no warning is shown and no page opens.
    if (dlg.DoModal() != QDialog::Accepted)
        return;
    WarnAfterFileImport(viewCounters, import.counters(), *context.prompter, strings());
    OpenBookPage(context, ip, ADDRESS_BOOK_PAGE);
}

void ImportAddressBookFromDevice(DesktopContext& context, const CCorvid& source, const std::string& targetIp,
                                 DeviceImportCounters& counters) {
    DesktopBookServices books(context);
    AddressBookDeviceCopy copy(source.GetIPAddress(), targetIp, counters, books.services());
    CAddressDeviceDlg dlg(copy, source.GetDeviceName(), source.GetIPAddress(), QApplication::activeWindow());
    // The result is not looked at: unlike the file import, a cancelled copy still goes on to
    // finish() and the target's page.
    dlg.DoModal();
    copy.finish();  // the limit warnings, whatever the window ended with
    OpenBookPage(context, targetIp, ADDRESS_BOOK_PAGE);
}

}  // namespace orvane::gui
