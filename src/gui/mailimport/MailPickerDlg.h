// The address-selection window of the mail-client import: every entry of the mail client's
// address book with the address the import takes from it and its book, a search box that
// narrows the list to the entries whose name or address holds its text, and several entries
// picked at once (Ctrl+A picks every shown one). Handed to mailbook as its picker.
#pragma once

#include "mailbook.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace orvane::gui {

class CMailPickerDlg : public QDialog {
    Q_OBJECT
public:
    CMailPickerDlg(const MAILBOOK_Contact* contacts, int count, QWidget* parent = nullptr);

    // The picked entries' indexes, in the book's order.
    std::vector<int> Picked() const;

    QLineEdit* SearchBox() const { return m_search; }
    QTreeWidget* List() const { return m_list; }
    // Only the entries whose name or address holds text (any letter case) stay shown.
    void Filter(const QString& text);
    // Picks every shown entry (Ctrl+A in the list).
    void SelectShown();

    // mailbook's picker: shows the window over the widget given as context; -1 when cancelled.
    static int Pick(void* context, uintptr_t window, const MAILBOOK_Contact* contacts, int count, int* picks,
                    int capacity);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateCount();

    QLineEdit* m_search;
    QTreeWidget* m_list;
    QLabel* m_count;
    QPushButton* m_ok;
};

}  // namespace orvane::gui
