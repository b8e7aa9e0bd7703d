// The LDAP search window (dialog 169, "LDAP Server Query"): one server searched for people,
// the matches listed, and on OK the chosen ones added to the device's address book as e-mail
// entries and the device's address-book page opened. The work is core/ldap/LdapImport; the
// window presents it: the two tabs, the Operation list, the wait window while the directory is
// asked (off this thread, so the windows keep painting), the result list in its order, Ctrl+A,
// and the layout that follows the window's size.
#pragma once

#include "gui/app/BookHeaders.h"
#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidget;

namespace orvane::gui {

class DesktopBookServices;

constexpr uint32_t IDD_LDAP_QUERY = 169;
constexpr uint32_t IDD_LDAP_WAIT = 262;
constexpr uint32_t IDC_LDAP_QUERY_SERVER = 1126;
constexpr uint32_t IDC_LDAP_BASE_DN = 1471;
constexpr uint32_t IDC_LDAP_USING_AUTH = 1682;
constexpr uint32_t IDC_LDAP_TABS = 1629;
constexpr uint32_t IDC_LDAP_NAME_LABEL = 1506;
constexpr uint32_t IDC_LDAP_NAME = 1318;
constexpr uint32_t IDC_LDAP_EMAIL_LABEL = 1507;
constexpr uint32_t IDC_LDAP_EMAIL = 1631;
constexpr uint32_t IDC_LDAP_QUERY_LABEL = 1632;
constexpr uint32_t IDC_LDAP_QUERY = 1319;
constexpr uint32_t IDC_LDAP_OPERATION_LABEL = 1646;
constexpr uint32_t IDC_LDAP_OPERATION = 1121;
constexpr uint32_t IDC_LDAP_SEARCH = 1122;
constexpr uint32_t IDC_LDAP_RESULTS = 1124;
constexpr uint32_t IDC_ADDRESS_BOOK_HIDDEN = 1092;

// The wait window (dialog 262): "Loading... Please Wait.", modeless, centred on its owner.
class CLdapWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLdapWaitDlg(QWidget* owner);
};

class CLdapQueryDlg : public QDialog {
    Q_OBJECT
public:
    // ip: the device; server: its settings; entryNumber: the ID of the first added entry.
    CLdapQueryDlg(DesktopContext& context, std::string ip, const LdapServerConfig& server, int entryNumber,
                  QWidget* parent = nullptr, const DirectoryCalls& calls = LookupDirectory());
    ~CLdapQueryDlg() override;

    // Reads the device's book (the session window), then shows the window until it closes.
    // When the read does not complete the window closes as if cancelled, without a message.
    int DoModal();
    // Set when OK was pressed with a result selected.
    bool Completed() const { return m_import.completed(); }
    // The entry number after the last added entry.
    int EntryNumber() const { return m_import.entryNumber(); }

    // The Search button's work (also for tests).
    void OnSearch();
    // The current tab: 0 People, 1 Advanced.
    void SetTab(int tab);

    // OK: the chosen rows written into the device's book, then its page.
    void accept() override;

    QTreeWidget* ResultList() const { return m_results; }
    const LdapImport& Import() const { return m_import; }

signals:
    void searchFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void OnTabChanged(int tab);
    void OnOperation(int index);
    void UpdateOkButton();
    void FillResults();
    void CloseWaitWindow();
    void FillDeviceBook();
    void LayoutControls();
    bool AskPasswordIfUnreadable();

    DesktopContext& m_ctx;
    std::unique_ptr<DesktopBookServices> m_sessions;
    LdapImport m_import;

    QLabel* m_serverName;
    QLineEdit* m_baseDn;
    QCheckBox* m_usingAuth;
    QTabBar* m_tabs;
    QLabel *m_nameLabel, *m_emailLabel, *m_queryLabel, *m_operationLabel;
    QLineEdit *m_name, *m_email, *m_query;
    QComboBox* m_operation;
    QPushButton* m_search;
    QTreeWidget* m_results;
    QTreeWidget* m_deviceBook;
    QPushButton *m_ok, *m_cancel;
    CLdapWaitDlg* m_wait = nullptr;
};

}  // namespace orvane::gui
