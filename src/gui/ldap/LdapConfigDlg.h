// The LDAP server configuration window (dialog 168). New mode ("LDAP New Configuration"):
// the settings of one new server, the name and e-mail attributes fixed at "cn" and "mail";
// OK needs a server name. Edit mode ("LDAP Server Configuration"): the servers of
// "LDAPCfg.cfg", one at a time through the server list, each change of a field kept in the
// selected server, "&Delete", and OK writing the whole list (or deleting the file when none is
// left). Passwords sealed under another key are never shown; the field stays empty until a new
// one is typed, and the sealed text is kept until then.
#pragma once

#include "core/BookFiles.h"
#include "core/ldap/LdapServerConfig.h"
#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace orvane::gui {

constexpr uint32_t IDD_LDAP_CONFIG = 168;
constexpr uint32_t IDC_LDAP_SERVER_NAME = 1118;
constexpr uint32_t IDC_LDAP_ACCOUNT = 1119;
constexpr uint32_t IDC_LDAP_PASSWORD = 1120;
constexpr uint32_t IDC_LDAP_NAME_ATTRIBUTE = 1113;
constexpr uint32_t IDC_LDAP_MAIL_ATTRIBUTE = 1114;
constexpr uint32_t IDC_LDAP_FAX_ATTRIBUTE = 1115;
constexpr uint32_t IDC_LDAP_DESCRIPTION_ATTRIBUTE = 1116;
constexpr uint32_t IDC_LDAP_DEPARTMENT_ATTRIBUTE = 1117;
constexpr uint32_t IDC_LDAP_SERVER_ECHO = 1277;
constexpr uint32_t IDC_LDAP_SERVER_LIST = 1267;
constexpr uint32_t IDC_LDAP_DELETE = 1279;
// After the window's own controls: the server's transport, kept in the settings under its name.
constexpr uint32_t IDC_LDAP_USE_STARTTLS = 1760;
constexpr uint32_t IDC_LDAP_ALLOW_PLAIN_BIND = 1761;

class CLdapConfigDlg : public QDialog {
    Q_OBJECT
public:
    // New mode.
    CLdapConfigDlg(DesktopContext& context, QWidget* parent = nullptr);
    // Edit mode over the file at path (read now; a damaged file is reported and left alone).
    CLdapConfigDlg(DesktopContext& context, std::string path, QWidget* parent = nullptr);

    bool IsEditMode() const { return m_edit; }
    // New mode, after OK: the server as entered.
    const LdapServerConfig& Config() const { return m_new; }
    // Edit mode: the dialog's list as it stands.
    const std::vector<LdapServerConfig>& Servers() const { return m_servers; }
    int Selected() const { return m_selected; }
    void SelectServer(int index);
    void OnDelete();

    // New mode: closes only with a server name. Edit mode: writes the list (61544 when the
    // file cannot be created, and nothing is written).
    void accept() override;

private:
    void Build();
    void ShowServer(int index);
    void OnFieldEdited(uint32_t control, const QString& text);
    void OnPasswordEdited(const QString& text);
    void OnTransportChanged();
    LdapServerConfig* Current();
    void EnableServerFields(bool enable);
    QLineEdit* Field(uint32_t control) const;

    DesktopContext& m_ctx;
    bool m_edit;
    std::string m_path;
    bool m_fileRefused = false;  // the file could not be read: OK writes nothing over it
    bool m_filling = false;      // fields being refilled from a record
    LdapServerConfig m_new;
    std::vector<LdapServerConfig> m_servers;
    int m_selected = -1;

    std::vector<std::pair<uint32_t, QLineEdit*>> m_fields;
    QLineEdit* m_echo = nullptr;
    QComboBox* m_list = nullptr;
    QPushButton* m_delete = nullptr;
    QCheckBox* m_startTls = nullptr;
    QCheckBox* m_allowPlainBind = nullptr;
    std::vector<std::string> m_namesRead;  // edit mode: the servers as the file had them
};

}  // namespace orvane::gui
