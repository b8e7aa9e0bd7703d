#include "gui/addressbook/AddressDeviceDlg.h"

#include "core/Services.h"
#include "core/app/BookResources.h"
#include "gui/app/QtPrompter.h"

namespace orvane::gui {

CAddressDeviceDlg::CAddressDeviceDlg(AddressBookDeviceCopy& copy, const std::string& sourceName,
                                     const std::string& sourceIp, QWidget* parent)
    : CBookImportDlg(IDD_ADDRESS_DEVICE, tr("MFP"), 0, tr("Device Name:"), IDC_BOOK_DEVICE_NAME,
                     fromLocal(FillText("%s(%s)", {sourceName, sourceIp})),
                     new CAddressBookList(IDC_BOOK_DEVICE_LIST, {148, 150, 140}, nullptr), parent),
      m_copy(copy) {
    resize(520, 360);
}

int CAddressDeviceDlg::DoModal() {
    LoadWhenIdle();
    return exec();
}

// The other device's book, then the target's; a read that does not complete closes the
// window (the session window has said why).
void CAddressDeviceDlg::LoadSource() {
    if (!m_copy.open()) {
        reject();
        return;
    }
    static_cast<CAddressBookList*>(List())->SetRows(m_copy.rows());
}

std::vector<std::string> CAddressDeviceDlg::DescribeWrite(const std::vector<size_t>& selected) const {
    return DescribeAddressBookPlan(m_copy.plan(selected));
}

void CAddressDeviceDlg::Write(const std::vector<size_t>& selected) { m_copy.commit(selected); }

}  // namespace orvane::gui
