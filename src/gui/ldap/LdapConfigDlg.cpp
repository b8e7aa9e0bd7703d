#include "gui/ldap/LdapConfigDlg.h"

#include "core/Commands.h"
#include "core/ldap/LdapSecurity.h"
#include "core/ldap/LdapServerEntry.h"
#include "gui/app/QtPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::gui {

namespace {

QString text(uint32_t id) { return fromLocal(strings().text(id)); }

std::string* fieldOf(LdapServerConfig& c, uint32_t control) {
    switch (control) {
    case IDC_LDAP_SERVER_NAME: return &c.m_strServerName;
    case IDC_LDAP_ACCOUNT: return &c.m_strAccount;
    // The password is no std::string: ShowServer and OnPasswordEdited handle it.
    case IDC_LDAP_NAME_ATTRIBUTE: return &c.m_strNameAttribute;
    case IDC_LDAP_MAIL_ATTRIBUTE: return &c.m_strMailAttribute;
    case IDC_LDAP_FAX_ATTRIBUTE: return &c.m_strFaxAttribute;
    case IDC_LDAP_DESCRIPTION_ATTRIBUTE: return &c.m_strDescriptionAttribute;
    case IDC_LDAP_DEPARTMENT_ATTRIBUTE: return &c.m_strDepartmentAttribute;
    default: return nullptr;
    }
}

const QString kUnreadablePassword = QStringLiteral("(stored, cannot be read here: type it again)");

}  // namespace

CLdapConfigDlg::CLdapConfigDlg(DesktopContext& context, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_edit(false) {
    setWindowTitle(QStringLiteral("LDAP New Configuration"));
    Build();
    ShowServer(-1);
    Field(IDC_LDAP_SERVER_NAME)->setFocus();
}

CLdapConfigDlg::CLdapConfigDlg(DesktopContext& context, std::string path, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_edit(true), m_path(std::move(path)) {
    setWindowTitle(text(IDS_LDAP_CONFIGURATION));
    Build();
    LdapConfigRead read = ReadLdapConfigFile(m_path, m_ctx.sealer);
    if (!read.ok) {
        m_fileRefused = true;
        m_ctx.prompter->message(0, read.error, MessageIcon::Warning, MessageButtons::Ok);
    }
    m_servers = std::move(read.servers);
    if (m_ctx.settings)
        ReadLdapServerSecurity(*m_ctx.settings, m_servers);
    for (const LdapServerConfig& s : m_servers) {
        m_list->addItem(fromLocal(s.m_strServerName));
        m_namesRead.push_back(s.m_strServerName);
    }
    SelectServer(m_servers.empty() ? -1 : 0);
}

void CLdapConfigDlg::Build() {
    setObjectName(QString::number(IDD_LDAP_CONFIG));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("LDAP Server:"), this), 0, 0);
    if (m_edit) {
        m_list = new QComboBox(this);
        m_list->setObjectName(QString::number(IDC_LDAP_SERVER_LIST));
        top->addWidget(m_list, 0, 1);
        m_delete = new QPushButton(QStringLiteral("&Delete"), this);
        m_delete->setObjectName(QString::number(IDC_LDAP_DELETE));
        m_delete->setAutoDefault(false);
        top->addWidget(m_delete, 0, 2);
        connect(m_list, qOverload<int>(&QComboBox::activated), this, &CLdapConfigDlg::SelectServer);
        connect(m_delete, &QPushButton::clicked, this, &CLdapConfigDlg::OnDelete);
    } else {
        m_echo = new QLineEdit(this);
        m_echo->setObjectName(QString::number(IDC_LDAP_SERVER_ECHO));
        m_echo->setReadOnly(true);
        m_echo->setFocusPolicy(Qt::NoFocus);
        top->addWidget(m_echo, 0, 1, 1, 2);
    }
    layout->addLayout(top);

    // The bounds a new server is given with, on the command line as here.
    const size_t passwordMost = LdapPasswordMost(m_ctx.sealer);
    auto addFields = [this, passwordMost](QGridLayout* grid,
                                          std::initializer_list<std::pair<uint32_t, const char*>> fields) {
        int row = 0;
        for (const auto& [control, label] : fields) {
            auto* edit = new QLineEdit(this);
            edit->setObjectName(QString::number(control));
            edit->setMaxLength(static_cast<int>(control == IDC_LDAP_PASSWORD ? passwordMost : LDAP_TEXT_MAX));
            grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
            grid->addWidget(edit, row++, 1);
            m_fields.emplace_back(control, edit);
            if (control == IDC_LDAP_PASSWORD) {
                edit->setEchoMode(QLineEdit::Password);
                connect(edit, &QLineEdit::textEdited, this, &CLdapConfigDlg::OnPasswordEdited);
            } else {
                const uint32_t c = control;
                connect(edit, &QLineEdit::textChanged, this, [this, c](const QString& t) { OnFieldEdited(c, t); });
            }
        }
    };
    auto* server = new QGroupBox(QStringLiteral("Server"), this);
    auto* serverGrid = new QGridLayout(server);
    addFields(serverGrid, {{IDC_LDAP_SERVER_NAME, "Server Name:"},
                           {IDC_LDAP_ACCOUNT, "Account:"},
                           {IDC_LDAP_PASSWORD, "Password:"}});
    layout->addWidget(server);
    auto* attributes = new QGroupBox(QStringLiteral("Attributes"), this);
    auto* attributeGrid = new QGridLayout(attributes);
    addFields(attributeGrid, {{IDC_LDAP_NAME_ATTRIBUTE, "Name:"},
                              {IDC_LDAP_MAIL_ATTRIBUTE, "E-mail:"},
                              {IDC_LDAP_FAX_ATTRIBUTE, "Fax:"},
                              {IDC_LDAP_DESCRIPTION_ATTRIBUTE, "Description:"},
                              {IDC_LDAP_DEPARTMENT_ATTRIBUTE, "Department:"}});
    layout->addWidget(attributes);
    // The name and e-mail attributes are the searches' own ("cn" and "mail"): shown, not edited.
    Field(IDC_LDAP_NAME_ATTRIBUTE)->setEnabled(false);
    Field(IDC_LDAP_MAIL_ATTRIBUTE)->setEnabled(false);

    m_startTls = new QCheckBox(text(IDS_LDAP_USE_STARTTLS), this);
    m_startTls->setObjectName(QString::number(IDC_LDAP_USE_STARTTLS));
    m_allowPlainBind = new QCheckBox(text(IDS_LDAP_ALLOW_PLAIN_BIND), this);
    m_allowPlainBind->setObjectName(QString::number(IDC_LDAP_ALLOW_PLAIN_BIND));
    layout->addWidget(m_startTls);
    layout->addWidget(m_allowPlainBind);
    connect(m_startTls, &QCheckBox::toggled, this, &CLdapConfigDlg::OnTransportChanged);
    connect(m_allowPlainBind, &QCheckBox::toggled, this, &CLdapConfigDlg::OnTransportChanged);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    connect(buttons, &QDialogButtonBox::accepted, this, &CLdapConfigDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLdapConfigDlg::reject);
    layout->addWidget(buttons);
    resize(440, sizeHint().height());
}

QLineEdit* CLdapConfigDlg::Field(uint32_t control) const {
    for (const auto& [c, edit] : m_fields)
        if (c == control)
            return edit;
    return nullptr;
}

// Shows a record's eight texts (index -1 in new mode: the new record). Every field change
// writes into the selected record, so refilling the fields marks it changed, as typing does.
void CLdapConfigDlg::ShowServer(int index) {
    LdapServerConfig* c = m_edit ? (index >= 0 ? &m_servers[static_cast<size_t>(index)] : nullptr) : &m_new;
    m_filling = true;
    for (const auto& [control, edit] : m_fields) {
        if (control == IDC_LDAP_PASSWORD) {
            edit->setText(c ? fromLocal(c->m_strPassword) : QString());
            edit->setPlaceholderText(c && c->m_bPasswordUnreadable ? kUnreadablePassword : QString());
            continue;
        }
        const std::string* value = c ? fieldOf(*c, control) : nullptr;
        edit->setText(value ? fromLocal(*value) : QString());
    }
    m_startTls->setChecked(c && c->m_bStartTls);
    m_allowPlainBind->setChecked(c && c->m_bAllowPlainBind);
    m_filling = false;
    if (c)
        for (const auto& [control, edit] : m_fields)
            if (control != IDC_LDAP_PASSWORD)
                OnFieldEdited(control, edit->text());
}

void CLdapConfigDlg::SelectServer(int index) {
    if (!m_edit)
        return;
    // Must be set before ShowServer, whose write-back goes to m_servers[m_selected]; with the old
    // value the new record's texts would land in the previous record. An index out of range
    // becomes -1.
    m_selected = index >= 0 && index < static_cast<int>(m_servers.size()) ? index : -1;
    if (m_list->currentIndex() != m_selected)
        m_list->setCurrentIndex(m_selected);
    ShowServer(m_selected);
    EnableServerFields(m_selected >= 0);
}

void CLdapConfigDlg::EnableServerFields(bool enable) {
    m_list->setEnabled(enable);
    m_delete->setEnabled(enable);
    for (const auto& [control, edit] : m_fields)
        if (control != IDC_LDAP_NAME_ATTRIBUTE && control != IDC_LDAP_MAIL_ATTRIBUTE)
            edit->setEnabled(enable);
    m_startTls->setEnabled(enable);
    m_allowPlainBind->setEnabled(enable);
}

LdapServerConfig* CLdapConfigDlg::Current() {
    if (!m_edit)
        return &m_new;
    return m_selected >= 0 ? &m_servers[static_cast<size_t>(m_selected)] : nullptr;
}

void CLdapConfigDlg::OnTransportChanged() {
    if (m_filling)
        return;
    if (LdapServerConfig* c = Current()) {
        c->m_bStartTls = m_startTls->isChecked();
        c->m_bAllowPlainBind = m_allowPlainBind->isChecked();
    }
}

void CLdapConfigDlg::OnFieldEdited(uint32_t control, const QString& t) {
    if (m_filling)
        return;
    if (!m_edit) {
        if (std::string* field = fieldOf(m_new, control))
            *field = toLocal(t);
        if (control == IDC_LDAP_SERVER_NAME)
            m_echo->setText(t);
        return;
    }
    if (m_selected < 0)
        return;
    LdapServerConfig& c = m_servers[static_cast<size_t>(m_selected)];
    if (std::string* field = fieldOf(c, control))
        *field = toLocal(t);
    if (control == IDC_LDAP_SERVER_NAME)
        m_list->setItemText(m_selected, t);
}

void CLdapConfigDlg::OnPasswordEdited(const QString& t) {
    LdapServerConfig* c = m_edit ? (m_selected >= 0 ? &m_servers[static_cast<size_t>(m_selected)] : nullptr) : &m_new;
    if (!c)
        return;
    c->m_strPassword = secretFromText(t);
    // A password typed anew replaces the one that could not be read.
    c->m_bPasswordUnreadable = false;
    c->m_strSealedPassword.clear();
    Field(IDC_LDAP_PASSWORD)->setPlaceholderText(QString());
}

void CLdapConfigDlg::OnDelete() {
    if (!m_edit || m_selected < 0)
        return;
    const int at = m_selected;
    m_servers.erase(m_servers.begin() + at);
    m_list->removeItem(at);
    const int count = static_cast<int>(m_servers.size());
    if (count == 0) {
        m_list->clear();
        SelectServer(-1);
        return;
    }
    // The next server moves up into the gap, or the last one is taken: of three, deleting index 0
    // selects 0 again, and deleting index 2 leaves two and selects 1.
    SelectServer(at < count ? at : count - 1);
}

void CLdapConfigDlg::accept() {
    // A server that looks like an address must be a strict one ("1.2.3" would be read as
    // 1.2.0.3): the dialog stays open on it.
    auto refused = [this](const LdapServerConfig& s) {
        const std::optional<std::string> problem = ServerAddressProblem(s.m_strServerName);
        if (problem)
            m_ctx.prompter->message(0, *problem, MessageIcon::Information, MessageButtons::Ok);
        return problem.has_value();
    };
    if (!m_edit) {
        if (m_new.m_strServerName.empty() || refused(m_new))
            return;  // the dialog stays open
        QDialog::accept();
        return;
    }
    for (size_t i = 0; i < m_servers.size(); ++i) {
        if (refused(m_servers[i])) {
            SelectServer(static_cast<int>(i));
            return;
        }
    }
    if (!m_fileRefused) {
        if (!m_ctx.sealer) {
            m_ctx.prompter->message(MSG_CANT_CREATE_FILE, strings().text(MSG_CANT_CREATE_FILE),
                                    MessageIcon::Information, MessageButtons::Ok);
        } else {
            const LdapConfigWrite w = StoreLdapConfigFile(m_path, m_servers, *m_ctx.sealer);
            if (w.ok && m_ctx.settings) {
                // The servers gone (deleted or renamed) leave no choices behind for a later one of
                // their name.
                for (const std::string& name : m_namesRead)
                    if (FindLdapServer(m_servers, name) < 0)
                        ForgetLdapServerSecurity(*m_ctx.settings, name);
                if (!WriteLdapServerSecurity(*m_ctx.settings, m_servers))
                    m_ctx.prompter->message(
                        0, "The settings cannot be written: the servers' transport choices are not kept.",
                        MessageIcon::Warning, MessageButtons::Ok);
            }
            if (!w.ok) {
                const uint32_t id = w.messageId ? w.messageId : MSG_CANT_CREATE_FILE;
                std::string message = strings().text(id);
                if (!w.error.empty())
                    message += "\n" + w.error;
                m_ctx.prompter->message(id, message, MessageIcon::Information, MessageButtons::Ok);
            }
        }
    }
    QDialog::accept();
}

}  // namespace orvane::gui
