#include "gui/mailimport/MailImport.h"

#include "gui/app/BookHeaders.h"
#include "gui/mailimport/MailPickerDlg.h"
#include "gui/session/BookSession.h"
#include "mailbook.h"

#include <QWidget>

namespace orvane::gui {

namespace {

// The picker is the library's for this command only.
class PickerInstalled {
public:
    explicit PickerInstalled(QWidget* parent) { MAILBOOK_SetPicker(&CMailPickerDlg::Pick, parent); }
    ~PickerInstalled() { MAILBOOK_SetPicker(nullptr, nullptr); }
    PickerInstalled(const PickerInstalled&) = delete;
    PickerInstalled& operator=(const PickerInstalled&) = delete;
};

}  // namespace

void OnImportMailClientAddresses(DesktopContext& context, const std::string& ip, QWidget* parent) {
    UseMailAddressBookSource(*context.settings);
    PickerInstalled picker(parent);
    DesktopBookServices sessions(context);
    // No address book set and none of Thunderbird's found: the user may point at one (a vCard
    // file or a Thunderbird book), which is kept for the next imports.
    auto chooseSource = [&context] {
        FileChoice choice;
        choice.title = "Mail client's address book";
        choice.filter = "Address books (*.vcf;*.vcard;*.sqlite)|*.vcf;*.vcard;*.sqlite|All files|*";
        const std::optional<std::string> path = context.prompter->chooseFile(choice);
        if (!path)
            return false;
        context.settings->writeText(REG_KEY_MAIL_CLIENT, REG_VALUE_ADDRESS_BOOK, *path);
        UseMailAddressBookSource(*context.settings);
        return true;
    };
    const MailImportResult result = ImportMailClientAddresses(ip, sessions.services(), LookupDirectory(), chooseSource);
    if (result.openPage)
        OpenBookPage(context, ip, ADDRESS_BOOK_PAGE);
}

}  // namespace orvane::gui
