#include "gui/discovery/NetworkSettingDlg.h"

#include "core/Commands.h"
#include "gui/devicelist/IpAddressEdit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::gui {

CNetworkSettingDlg::CNetworkSettingDlg(DesktopContext& context, const NetworkSetting& initial, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_dwIPAddress(initial.ip), m_dwGateway(initial.gateway),
      m_dwSubnetMask(initial.mask) {
    setObjectName(QString::number(IDD_NETWORK_SETTING));
    setWindowTitle(tr("Network Setting"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Network Setting"), this);
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Each edit's object name is its control ID in decimal, so it can be looked up by that number.
    auto addRow = [&](uint32_t id, const QString& label, uint32_t value) {
        auto* edit = new IpAddressEdit(group);
        edit->setObjectName(QString::number(id));
        edit->SetAddress(value);
        form->addRow(new QLabel(label, group), edit);
        return edit;
    };
    m_ip = addRow(IDC_NETWORK_IP, tr("IP Address:"), m_dwIPAddress);
    m_mask = addRow(IDC_NETWORK_MASK, tr("Subnet Mask:"), m_dwSubnetMask);
    m_gateway = addRow(IDC_NETWORK_GATEWAY, tr("Gateway IP:"), m_dwGateway);
    layout->addWidget(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // OK must reach the override of accept(), since a direct QDialog::accept() would close the
    // dialog without the check or the copy into the members.
    connect(buttons, &QDialogButtonBox::accepted, this, &CNetworkSettingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNetworkSettingDlg::reject);
    layout->addWidget(buttons);
    m_ip->setFocus();
}

// Returns nullptr for an ID other than the three address fields, so callers must test the result.
IpAddressEdit* CNetworkSettingDlg::Control(uint32_t id) const {
    switch (id) {
    case IDC_NETWORK_IP: return m_ip;
    case IDC_NETWORK_MASK: return m_mask;
    case IDC_NETWORK_GATEWAY: return m_gateway;
    default: return nullptr;
    }
}

void CNetworkSettingDlg::accept() {
    // A blank field reads as 0.
    const NetworkSetting setting{m_ip->Address(), m_mask->Address(), m_gateway->Address()};
    // On refusal the dialog stays open with the typed text intact and the members unchanged.
    if (!AcceptNetworkSetting(setting, *m_ctx.prompter))
        return;
    m_dwIPAddress = setting.ip;
    m_dwSubnetMask = setting.mask;
    m_dwGateway = setting.gateway;
    QDialog::accept();
}

}  // namespace orvane::gui
