// New Device (dialog 139): an IP address; OK checks it is complete, not listed yet and that
// the device gives its information, each failure with its message and the dialog open.
#pragma once

#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <string>

class QLineEdit;

namespace orvane::gui {

class CTessaryView;
class IpAddressEdit;

struct NewDeviceData {
    std::string name, ip, mac;
    int image = 0;
};

class CNewDeviceDlg : public QDialog {
    Q_OBJECT
public:
    CNewDeviceDlg(DesktopContext& context, CTessaryView& ownerView, QWidget* parent = nullptr);

    NewDeviceData GetDeviceData() const;
    IpAddressEdit* AddressControl() const { return m_address; }

    void accept() override;  // OK
    void reject() override;

private:
    DesktopContext& m_ctx;
    CTessaryView& m_pOwnerView;
    IpAddressEdit* m_address;
    QLineEdit* m_hiddenAddress;  // 1002, exchanged with m_strAddress
    std::string m_strAddress, m_strName, m_strMAC;
    int m_nImage = 0;
    bool m_busy = false;
};

}  // namespace orvane::gui
