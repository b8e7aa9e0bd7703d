// The directory commands of the device list view: the view's list of LDAP servers (read from
// "LDAPCfg.cfg" at start and after the configuration changes) with the LDAP submenu that
// shows it, Import > LDAP > "New" (32843), "LDAP Server Configuration" (32853), a configured
// server's entry (0xFF01 + i, reached through CMainFrame::OnCommand) and Import > "Outlook"
// (32839, the mail client's address book).
#pragma once

#include "gui/app/BookHeaders.h"
#include "core/ldap/LdapServerConfig.h"
#include "gui/app/DesktopContext.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace orvane::gui {

class CMainFrame;
class CTessaryView;

class CDirectoryCommands : public QObject {
    Q_OBJECT
public:
    CDirectoryCommands(DesktopContext& context, CTessaryView& view, CMainFrame* frame);

    // Reads the file into the list and fills the LDAP submenu after its "New": "LDAP Server
    // Configuration" and one entry per server while the file exists (a damaged one gives the
    // configuration entry only).
    void BuildLdapMenu(QMenu* menu);
    // 32843, 32853 and 32839; false for every other command.
    bool OnCommand(uint32_t command);
    // A server's entry of the submenu (0xFF01 + i): the search window for the first selected
    // device with that server's settings and the main window's entry count, which it takes
    // back after OK; then the limit warnings. False for a number that names no server.
    bool OnServerCommand(uint32_t command, DeviceImportCounters& counters);

    const std::vector<LdapServerConfig>& Servers() const { return m_ldapServers; }
    // The entry number New hands to the search window (1 when the program starts).
    int LdapEntryNumber() const { return m_nLdapEntryNumber; }

private:
    std::string ConfigPath() const;
    std::optional<std::string> SelectedDeviceIP() const;
    void ReadServers();
    void AddConfigurationAction();
    void AddServerAction(size_t index);
    void OnLdapNew();
    void OnLdapConfiguration();
    void OnImportMailClient();

    DesktopContext& m_ctx;
    CTessaryView& m_view;
    CMainFrame* m_frame;
    QMenu* m_menu = nullptr;
    std::vector<LdapServerConfig> m_ldapServers;
    bool m_fileExists = false;
    bool m_fileRefused = false;  // the file could not be read: New does not write over it
    std::string m_refusal;
    int m_nLdapEntryNumber = 1;
};

// CMainFrame::OnCommand's piece for the LDAP server range.
bool OnLdapServerCommand(CMainFrame& frame, uint32_t command);

}  // namespace orvane::gui
