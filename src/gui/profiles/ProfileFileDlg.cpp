/*
 * Work is split in stages: the constructor builds an empty list, DoModal opens the target and
 * arranges the load, and LoadSource then reads the source and fills the rows. The selected row
 * numbers go unchanged to the import, for the dry run and for the write, so the rows must stay in
 * the order of its source().
 */
#include "gui/profiles/ProfileFileDlg.h"

#include "core/app/BookResources.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"

namespace orvane::gui {

CProfileFileDlg::CProfileFileDlg(ProfileImport& import, int fromDevice, const std::string& source,
                                 const std::string& shownName, QWidget* parent)
    : CBookImportDlg(IDD_PROFILE_FILE, tr("File"), IDC_BOOK_FILE_LABEL, tr("File Name:"), IDC_BOOK_FILE_NAME,
                     fromLocal(shownName),
                     new CBookRowList(IDC_BOOK_FILE_LIST,
                                      {IDS_COLUMN_PROFILE_NAME, IDS_COLUMN_PROTOCOL, IDS_COLUMN_TARGET_URL},
                                      {120, 60, 200}, nullptr),
                     parent),
      m_bFromDevice(fromDevice), m_import(import), m_source(source) {
    resize(460, 340);
}

int CProfileFileDlg::DoModal() {
    if (!m_import.openTarget())
        return Rejected;
    // The constructor set the file mode's title and label; device mode replaces them before the
    // window shows.
    if (m_bFromDevice) {
        NameLabel()->setText(fromLocal(strings().text(IDS_DEVICE_NAME)) + QLatin1Char(':'));
        setWindowTitle(fromLocal(strings().text(IDS_PRODUCT_NAME)));
    }
    LoadWhenIdle();
    return exec();
}

void CProfileFileDlg::LoadSource() {
    if (m_bFromDevice) {
        // A source that cannot be read leaves the list empty; the window stays.
        if (m_import.loadDevice(m_source))
            FillList();
        return;
    }
    // Only a file that cannot be opened closes the window by itself.
    switch (m_import.loadFile(m_source)) {
    case ProfileImport::Load::Loaded: FillList(); break;
    case ProfileImport::Load::CannotOpen: reject(); break;
    case ProfileImport::Load::FormatIncorrect: break;  // an empty list: only Cancel is of use
    }
}

// Clearing first keeps a repeated call from doubling the rows. The items are created without a
// parent and belong to the list once they are added together.
void CProfileFileDlg::FillList() {
    List()->clear();
    QList<QTreeWidgetItem*> items;
    const QIcon icon = IconByNumber(IDI_BOOK_PROFILE);
    for (const Profile& p : m_import.source()) {
        auto* item = new QTreeWidgetItem(
            QStringList{fromLocal(p.name), fromLocal(ProfileProtocolName(p.protocol)), fromLocal(p.url)});
        item->setIcon(0, icon);
        items << item;
    }
    List()->addTopLevelItems(items);
    List()->FitColumns();
}

// The plan is worked out from the same row numbers that Write later commits.
std::vector<std::string> CProfileFileDlg::DescribeWrite(const std::vector<size_t>& selected) const {
    return {DescribeProfilePlan(m_import.plan(selected))};
}

void CProfileFileDlg::Write(const std::vector<size_t>& selected) { m_import.commit(selected); }

}  // namespace orvane::gui
