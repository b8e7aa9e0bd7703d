// What the import windows share: the list of address-book rows (1194 of the file window, 1135
// of the device window) with its Name, E-mail Address and Description columns, the e-mail icon
// 243 and 245 for the others, full rows selected, several at once, Ctrl+A selecting all; and
// the text under a list that says what the write will do.
#pragma once

#include "core/addressbook/AddressBookTable.h"

#include <QLabel>
#include <QTreeWidget>

#include <array>
#include <string>
#include <vector>

namespace orvane::gui {

class CBookRowList : public QTreeWidget {
    Q_OBJECT
public:
    // The columns' titles (string numbers) and widths.
    CBookRowList(uint32_t id, const std::vector<uint32_t>& titles, const std::vector<int>& widths, QWidget* parent);
    // The selected rows' positions, in list order.
    std::vector<size_t> SelectedRows() const;
    // After a load: every column but the last as wide as its title and its widest text (never
    // narrower than its first width), unless the user has set the widths; the last column
    // takes the rest of the list's width, also when the window is enlarged.
    void FitColumns();
    // The user has dragged a column's width: loads keep it from then on.
    bool UserWidths() const { return m_userWidths; }

private:
    std::vector<int> m_widths;
    bool m_fitting = false;
    bool m_userWidths = false;
};

// An address-book list: the rows as given (a file's in file order, a device's groups first).
class CAddressBookList : public CBookRowList {
    Q_OBJECT
public:
    CAddressBookList(uint32_t id, const std::array<int, 3>& widths, QWidget* parent);
    void SetRows(const std::vector<AddressBookRow>& rows);
};

// Under an import window's list: the dry run of the write for the rows selected now.
class CWritePlanText : public QLabel {
    Q_OBJECT
public:
    explicit CWritePlanText(QWidget* parent);
    void SetLines(const std::vector<std::string>& lines);
};

}  // namespace orvane::gui
