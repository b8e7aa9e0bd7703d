/*
 * The list is filled once, in the constructor, from records the import object already holds, so
 * there is no later load step. The dry-run text and the write both ignore the row numbers handed
 * to them and go to that same import object, which is held by reference and must outlive the
 * window.
 */
#include "gui/phonebook/PhoneFileDlg.h"

#include "core/app/BookResources.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"

namespace orvane::gui {

CPhoneFileDlg::CPhoneFileDlg(PhoneBookFileImport& import, const std::string& path, QWidget* parent)
    : CBookImportDlg(IDD_PHONE_FILE, tr("File"), IDC_BOOK_FILE_LABEL, tr("File Name:"), IDC_BOOK_FILE_NAME,
                     fromLocal(path), new CBookRowList(IDC_BOOK_FILE_LIST, {}, {140, 120, 120}, nullptr), parent),
      m_import(import) {
    List()->setHeaderLabels({fromLocal(strings().text(IDS_COLUMN_NAME)), tr("Phone Number"), tr("Group")});
    QList<QTreeWidgetItem*> items;
    const QIcon other = IconByNumber(IDI_BOOK_OTHER);
    // A group's row shows its member count, such as "3 members"; a single entry's row leaves that
    // column empty.
    for (const PhoneFileRow& r : PhoneFileRows(m_import.incoming())) {
        const QString group =
            r.group ? fromLocal(CountText(static_cast<long long>(r.members), "member", "members")) : QString();
        auto* item = new QTreeWidgetItem(QStringList{fromLocal(r.name), fromLocal(r.number), group});
        item->setIcon(0, other);
        items << item;
    }
    List()->addTopLevelItems(items);
    List()->FitColumns();
    SetWholeSource();
    OnSelectionChanged();
    resize(520, 380);
}

std::vector<std::string> CPhoneFileDlg::DescribeWrite(const std::vector<size_t>&) const {
    return DescribePhoneBookPlan(m_import.plan());
}

void CPhoneFileDlg::Write(const std::vector<size_t>&) { m_import.commit(); }

}  // namespace orvane::gui
