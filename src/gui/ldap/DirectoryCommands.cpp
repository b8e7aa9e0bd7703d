#include "gui/ldap/DirectoryCommands.h"

#include "core/Commands.h"
#include "core/devicelist/InstallPath.h"
#include "core/devicelist/ViewRules.h"
#include "core/ldap/LdapSecurity.h"
#include "gui/app/MainFrame.h"
#include "gui/app/QtPrompter.h"
#include "gui/devicelist/TessaryView.h"
#include "gui/ldap/LdapConfigDlg.h"
#include "gui/ldap/LdapQueryDlg.h"
#include "gui/mailimport/MailImport.h"

#include <QAction>
#include <QMenu>

namespace orvane::gui {

CDirectoryCommands::CDirectoryCommands(DesktopContext& context, CTessaryView& view, CMainFrame* frame)
    : QObject(&view), m_ctx(context), m_view(view), m_frame(frame) {}

std::string CDirectoryCommands::ConfigPath() const { return InstallFile(m_ctx.installFolder, LDAP_CONFIG_FILE_NAME); }

void CDirectoryCommands::ReadServers() {
    LdapConfigRead read = ReadLdapConfigFile(ConfigPath(), m_ctx.sealer);
    m_fileExists = !read.missing;
    m_fileRefused = !read.ok;
    m_refusal = read.error;
    m_ldapServers = std::move(read.servers);
    if (m_ctx.settings)
        ReadLdapServerSecurity(*m_ctx.settings, m_ldapServers);
}

void CDirectoryCommands::AddConfigurationAction() {
    QAction* a = m_menu->addAction(fromLocal(strings().text(IDS_LDAP_CONFIGURATION)));
    a->setData(ID_LDAP_CONFIGURATION);
    a->setObjectName(QString::number(ID_LDAP_CONFIGURATION));
    CMainFrame* frame = m_frame;
    connect(a, &QAction::triggered, this, [frame] { frame->ExecuteCommand(ID_LDAP_CONFIGURATION); });
}

void CDirectoryCommands::AddServerAction(size_t index) {
    if (!m_menu || index >= static_cast<size_t>(MAX_LDAP_MENU_ENTRIES))
        return;
    const uint32_t command = ID_LDAP_SERVER_BASE + static_cast<uint32_t>(index);
    QAction* a = m_menu->addAction(MenuItemText(fromLocal(m_ldapServers[index].m_strServerName)));
    a->setData(command);
    a->setObjectName(QString::number(command));
    CMainFrame* frame = m_frame;
    connect(a, &QAction::triggered, this, [frame, command] { frame->ExecuteCommand(command); });
}

// The list is read even when menu is null; only the entries are left out.
void CDirectoryCommands::BuildLdapMenu(QMenu* menu) {
    m_menu = menu;
    ReadServers();
    if (!m_menu)
        return;
    // Everything after "New" goes; what the file holds comes back.
    const QList<QAction*> actions = m_menu->actions();
    // The list of actions is a copy, so the indexes hold while deleting a QAction takes it out of
    // the menu.
    for (int i = 1; i < actions.size(); ++i)
        delete actions[i];
    if (!m_fileExists)
        return;
    AddConfigurationAction();
    for (size_t i = 0; i < m_ldapServers.size(); ++i)
        AddServerAction(i);
}

bool CDirectoryCommands::OnCommand(uint32_t command) {
    switch (command) {
    case ID_LDAP_NEW: OnLdapNew(); return true;
    case ID_LDAP_CONFIGURATION: OnLdapConfiguration(); return true;
    case ID_ADDRESS_IMPORT_OUTLOOK: OnImportMailClient(); return true;
    default: return false;
    }
}

std::optional<std::string> CDirectoryCommands::SelectedDeviceIP() const {
    // Rows without a record are passed over; nullopt means that no selected row has one.
    for (int row : m_view.SelectedRows())
        if (const CorvidPtr& record = m_view.Model().item(row).record)
            return record->GetIPAddress();
    return std::nullopt;
}

void CDirectoryCommands::OnLdapNew() {
    const std::optional<std::string> ip = SelectedDeviceIP();
    if (!ip)
        return;
    QWidget* owner = m_view.window();
    CLdapConfigDlg config(m_ctx, owner);
    if (config.exec() != QDialog::Accepted)
        return;
    const LdapServerConfig server = config.Config();
    {
        CLdapQueryDlg query(m_ctx, *ip, server, m_nLdapEntryNumber, owner);
        query.DoModal();
        if (query.Completed())
            m_nLdapEntryNumber = query.EntryNumber();
    }
    m_ldapServers.push_back(server);
    if (m_fileRefused) {
        // A file that could not be read is not replaced by this one server: the server stays for
        // this run, without an entry.
        m_ctx.prompter->message(MSG_CANT_CREATE_FILE, strings().text(MSG_CANT_CREATE_FILE) + "\n" + m_refusal,
                                MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    const LdapConfigWrite w = m_ctx.sealer ? WriteLdapConfigFile(ConfigPath(), m_ldapServers, *m_ctx.sealer)
                                           : LdapConfigWrite{false, MSG_CANT_CREATE_FILE, {}};
    if (!w.ok) {
        std::string message = strings().text(MSG_CANT_CREATE_FILE);
        if (!w.error.empty())
            message += "\n" + w.error;
        m_ctx.prompter->message(MSG_CANT_CREATE_FILE, message, MessageIcon::Information, MessageButtons::Ok);
        return;
    }
    if (m_ctx.settings && !WriteLdapServerSecurity(*m_ctx.settings, {server}))
        m_ctx.prompter->message(0, "The settings cannot be written: the server's transport choices are not kept.",
                                MessageIcon::Warning, MessageButtons::Ok);
    m_fileExists = true;
    if (!m_menu)
        return;
    if (m_menu->actions().size() == 1)  // only "New"
        AddConfigurationAction();
    AddServerAction(m_ldapServers.size() - 1);
}

void CDirectoryCommands::OnLdapConfiguration() {
    CLdapConfigDlg dlg(m_ctx, ConfigPath(), m_view.window());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The dialog saves to the file, not to this list, so both list and menu are built again from
    // the file.
    BuildLdapMenu(m_menu);
}

// True means the number named a server, even if no device is selected and nothing was searched.
// The count goes in and out through counters, apart from the number that New keeps.
bool CDirectoryCommands::OnServerCommand(uint32_t command, DeviceImportCounters& counters) {
    const DynamicCommand d = DecodeDynamicCommand(command);
    if (d.kind != DynamicCommand::LdapServer || d.position < 0 ||
        static_cast<size_t>(d.position) >= m_ldapServers.size())
        return false;
    const std::optional<std::string> ip = SelectedDeviceIP();
    if (!ip)
        return true;
    {
        CLdapQueryDlg query(m_ctx, *ip, m_ldapServers[static_cast<size_t>(d.position)], counters.m_nEntryCount,
                            m_view.window());
        query.DoModal();
        if (query.Completed())
            counters.m_nEntryCount = query.EntryNumber();
    }
    WarnAddressBookLimits(counters, *m_ctx.prompter, strings());
    return true;
}

void CDirectoryCommands::OnImportMailClient() {
    if (const std::optional<std::string> ip = SelectedDeviceIP())
        OnImportMailClientAddresses(m_ctx, *ip, m_view.window());
}

bool OnLdapServerCommand(CMainFrame& frame, uint32_t command) {
    if (DecodeDynamicCommand(command).kind != DynamicCommand::LdapServer || !frame.View())
        return false;
    return frame.View()->Directories().OnServerCommand(command, frame.ImportCounters());
}

}  // namespace orvane::gui
