// Network Setting (dialog 223): a found device's new IP address, subnet mask and gateway in
// three address controls. OK checks them (CheckNetworkSetting) and stays open on a failure.
#pragma once

#include "core/discovery/NetworkSetting.h"
#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <cstdint>

namespace orvane {

constexpr uint32_t IDD_NETWORK_SETTING = 223;
constexpr uint32_t IDC_NETWORK_IP = 1274;
constexpr uint32_t IDC_NETWORK_MASK = 1275;
constexpr uint32_t IDC_NETWORK_GATEWAY = 1276;

}  // namespace orvane

namespace orvane::gui {

class IpAddressEdit;

class CNetworkSettingDlg : public QDialog {
    Q_OBJECT
public:
    // The controls show `initial` (a value of 0 shows as 0.0.0.0).
    CNetworkSettingDlg(DesktopContext& context, const NetworkSetting& initial, QWidget* parent = nullptr);

    // m_dwIPAddress, m_dwSubnetMask, m_dwGateway, as OK read them.
    NetworkSetting Setting() const { return {m_dwIPAddress, m_dwSubnetMask, m_dwGateway}; }
    IpAddressEdit* Control(uint32_t id) const;

    void accept() override;  // OK

private:
    DesktopContext& m_ctx;
    IpAddressEdit* m_ip;
    IpAddressEdit* m_mask;
    IpAddressEdit* m_gateway;
    uint32_t m_dwIPAddress = 0;
    uint32_t m_dwGateway = 0;
    uint32_t m_dwSubnetMask = 0;
};

}  // namespace orvane::gui
