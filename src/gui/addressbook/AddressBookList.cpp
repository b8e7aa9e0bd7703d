/*
 * Builds the row lists and the plan text that the import windows show. Loading a list replaces its
 * rows and then fits the columns, until the user drags one; from then on the widths stay. A flag
 * held during fitting tells the list's own width changes from the user's. Rows are known outside
 * by position alone, so their order must stay the order they were given in.
 */
#include "gui/addressbook/AddressBookList.h"

#include "core/Services.h"
#include "core/app/BookResources.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"

#include <QHeaderView>
#include <QStringList>

#include <algorithm>

namespace orvane::gui {

CBookRowList::CBookRowList(uint32_t id, const std::vector<uint32_t>& titles, const std::vector<int>& widths,
                           QWidget* parent)
    : QTreeWidget(parent) {
    setObjectName(QString::number(id));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets Qt measure one row instead of each, which keeps long books quick.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);  // Ctrl+A selects every row
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting would break the match between a row's position and its place in the source that
    // SelectedRows relies on.
    setSortingEnabled(false);
    setIconSize(QSize(16, 16));
    QStringList labels;
    for (uint32_t t : titles)
        labels << fromLocal(strings().text(t));
    setHeaderLabels(labels);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    for (size_t c = 0; c < widths.size(); ++c)
        header()->resizeSection(static_cast<int>(c), widths[c]);
    m_widths = widths;
    // Connected after the starting widths are set, so those do not count as the user's. Of three
    // columns, 0 and 1 are watched and 2 is not.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        // The last column follows the window; a width of the others that no load set is the user's.
        if (!m_fitting && column + 1 < header()->count())
            m_userWidths = true;
    });
}

void CBookRowList::FitColumns() {
    if (m_userWidths)
        return;
    // Resizing emits sectionResized at once; without the flag the first fit would pass for a
    // user's drag and stop all later ones.
    m_fitting = true;
    for (int c = 0; c + 1 < columnCount(); ++c) {
        resizeColumnToContents(c);
        // With a first width of 148, a column whose content needs 90 goes back to 148 and one that
        // needs 200 keeps 200. A column without a first width has no lower limit.
        const int first = c < static_cast<int>(m_widths.size()) ? m_widths[static_cast<size_t>(c)] : 0;
        if (header()->sectionSize(c) < first)
            header()->resizeSection(c, first);
    }
    m_fitting = false;
}

std::vector<size_t> CBookRowList::SelectedRows() const {
    std::vector<size_t> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows(0))
        rows.push_back(static_cast<size_t>(i.row()));
    // The selection model gives rows in the order of its ranges, not of the list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

CAddressBookList::CAddressBookList(uint32_t id, const std::array<int, 3>& widths, QWidget* parent)
    : CBookRowList(id, {IDS_COLUMN_NAME, IDS_COLUMN_EMAIL_ADDRESS, IDS_COLUMN_DESCRIPTION},
                   {widths[0], widths[1], widths[2]}, parent) {}

void CAddressBookList::SetRows(const std::vector<AddressBookRow>& rows) {
    clear();
    QList<QTreeWidgetItem*> items;
    const QIcon email = IconByNumber(IDI_BOOK_EMAIL), other = IconByNumber(IDI_BOOK_OTHER);
    for (const AddressBookRow& r : rows) {
        auto* item = new QTreeWidgetItem(
            QStringList{fromLocal(r[COLUMN_NAME]), fromLocal(r[COLUMN_ADDR]), fromLocal(r[COLUMN_DESCRIP])});
        item->setIcon(0, r.isEmail() ? email : other);
        items << item;
    }
    // Added in one go rather than row by row; the tree owns the items from here and deletes them
    // at the next clear().
    addTopLevelItems(items);
    FitColumns();
}

CWritePlanText::CWritePlanText(QWidget* parent) : QLabel(parent) {
    setObjectName(QLatin1String(BOOK_WRITE_PLAN_NAME));
    setWordWrap(true);
    // Text from a book is shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the three lines of an address book's plan, so the window keeps its size.
    setMinimumHeight(fontMetrics().lineSpacing() * 3 + 4);
}

void CWritePlanText::SetLines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& l : lines)
        out << fromLocal(l);
    setText(out.join(QLatin1Char('\n')));
}

}  // namespace orvane::gui
