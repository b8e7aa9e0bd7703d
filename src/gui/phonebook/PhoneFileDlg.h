// The phone-book window of a file (dialog 206, "File"), the same kind of window as the
// address book's: the file's path beside "File Name:", its entries and groups in list 1194,
// under them the dry run of the import (appended, dropped for the 200 entries and 20 groups,
// what would be written). The import takes the whole file: OK writes it, Cancel writes nothing.
#pragma once

#include "core/phonebook/PhoneBookCommands.h"
#include "gui/addressbook/BookImportDlg.h"

namespace orvane::gui {

class CPhoneFileDlg : public CBookImportDlg {
    Q_OBJECT
public:
    // The device's book and the file have been read (import.readFile was true).
    CPhoneFileDlg(PhoneBookFileImport& import, const std::string& path, QWidget* parent = nullptr);

protected:
    std::vector<std::string> DescribeWrite(const std::vector<size_t>& selected) const override;
    void Write(const std::vector<size_t>& selected) override;

private:
    PhoneBookFileImport& m_import;
};

}  // namespace orvane::gui
