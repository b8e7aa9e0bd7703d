/*
 * Shows a file's address-book rows for import and passes the selected positions to the import
 * object, for the plan text as well as for the write. That object is held by reference and must
 * outlive the window.
 */
#include "gui/addressbook/AddressFileDlg.h"

#include "core/app/BookResources.h"
#include "gui/app/QtPrompter.h"

namespace orvane::gui {

CAddressFileDlg::CAddressFileDlg(AddressBookFileImport& import, const std::string& path, QWidget* parent)
    : CBookImportDlg(IDD_ADDRESS_FILE, tr("File"), IDC_BOOK_FILE_LABEL, tr("File Name:"), IDC_BOOK_FILE_NAME,
                     fromLocal(path), new CAddressBookList(IDC_BOOK_FILE_LIST, {100, 150, 150}, nullptr), parent),
      m_import(import) {
    resize(520, 360);
}

int CAddressFileDlg::DoModal() {
    if (!m_import.open())
        return Rejected;
    // The cast holds because the constructor gave the base a CAddressBookList. Rows exist only
    // after open() has succeeded.
    static_cast<CAddressBookList*>(List())->SetRows(m_import.rows());
    return exec();
}

std::vector<std::string> CAddressFileDlg::DescribeWrite(const std::vector<size_t>& selected) const {
    return DescribeAddressBookPlan(m_import.plan(selected));
}

void CAddressFileDlg::Write(const std::vector<size_t>& selected) { m_import.commit(selected); }

}  // namespace orvane::gui
