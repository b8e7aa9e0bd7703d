// The address-book window of another device (dialog 179, "MFP"): the other device's name and
// address, its rows in list 1135 once they are read (on the idle message after the window
// shows, with the target's book after them), and on OK the merge into the target's book and
// the write-back.
#pragma once

#include "core/addressbook/AddressBookCommands.h"
#include "gui/addressbook/BookImportDlg.h"

namespace orvane::gui {

class CAddressDeviceDlg : public CBookImportDlg {
    Q_OBJECT
public:
    // The other device's name and address as "%s(%s)".
    CAddressDeviceDlg(AddressBookDeviceCopy& copy, const std::string& sourceName, const std::string& sourceIp,
                      QWidget* parent = nullptr);
    int DoModal();

protected:
    std::vector<std::string> DescribeWrite(const std::vector<size_t>& selected) const override;
    void Write(const std::vector<size_t>& selected) override;
    void LoadSource() override;

private:
    AddressBookDeviceCopy& m_copy;
};

}  // namespace orvane::gui
