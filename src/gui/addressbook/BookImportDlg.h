// The frame of the three import windows (the address book of a file or of another device,
// the profiles of a file or of another device): a name line, the list of the source's rows,
// under it what the write will do for the rows selected now, OK (enabled only while a row is
// selected) and Cancel. OK writes, then closes the window with OK. A window may load its
// source once it shows (PostWhenIdle with WM_LOAD_BOOK_SOURCE).
#pragma once

#include "gui/addressbook/AddressBookList.h"

#include <QDialog>

#include <string>
#include <vector>

class QPushButton;

namespace orvane::gui {

class CBookImportDlg : public QDialog {
    Q_OBJECT
public:
    CBookRowList* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    CWritePlanText* PlanText() const { return m_plan; }
    QLabel* NameLabel() const { return m_label; }
    QLabel* NameText() const { return m_name; }

    void accept() override;  // OK: the write, then the window closes with OK
    void reject() override;  // Cancel, Esc, the close box: nothing is written

signals:
    // The source has been loaded (or failed to load) on the idle message.
    void sourceLoaded();

protected:
    // The list is the window's own from here on.
    CBookImportDlg(uint32_t dialogId, const QString& title, uint32_t labelId, const QString& labelText, uint32_t nameId,
                   const QString& name, CBookRowList* list, QWidget* parent);

    // What a write of the selected rows does (the dry run), for the text under the list.
    virtual std::vector<std::string> DescribeWrite(const std::vector<size_t>& selected) const = 0;
    // OK's write of the selected rows (list order).
    virtual void Write(const std::vector<size_t>& selected) = 0;
    // The source, loaded on WM_LOAD_BOOK_SOURCE once the window shows.
    virtual void LoadSource() {}

    // The write takes every row of the source (the list shows them, nothing is selected):
    // OK is enabled while there are rows, and the plan is the whole source's.
    void SetWholeSource();
    // The rows a write takes now: the selected ones, or every row of a whole source.
    std::vector<size_t> RowsToWrite() const;

    // Posts WM_LOAD_BOOK_SOURCE to this window for when the program is idle.
    void LoadWhenIdle();
    // The rows changed: the selection rules and the plan again.
    void OnSelectionChanged();

    bool event(QEvent* event) override;

private:
    CBookRowList* m_list;
    CWritePlanText* m_plan;
    QLabel* m_label;
    QLabel* m_name;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    bool m_writing = false;
    bool m_wholeSource = false;
};

}  // namespace orvane::gui
