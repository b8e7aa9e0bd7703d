// The address-book window of a file (dialog 206, "File"): the file's path beside "File Name:",
// its rows in list 1194, and on OK the merge into the device's book and the write-back.
#pragma once

#include "core/addressbook/AddressBookCommands.h"
#include "gui/addressbook/BookImportDlg.h"
#include "gui/app/DesktopContext.h"

namespace orvane::gui {

class CAddressFileDlg : public CBookImportDlg {
    Q_OBJECT
public:
    CAddressFileDlg(AddressBookFileImport& import, const std::string& path, QWidget* parent = nullptr);
    // Reads the device's book and the file first: when either fails (the messages are shown)
    // the window does not show and the result is Rejected. Otherwise the window runs until OK
    // or Cancel.
    int DoModal();

protected:
    std::vector<std::string> DescribeWrite(const std::vector<size_t>& selected) const override;
    void Write(const std::vector<size_t>& selected) override;

private:
    AddressBookFileImport& m_import;
};

}  // namespace orvane::gui
