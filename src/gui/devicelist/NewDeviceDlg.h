// New Device (dialog 139): an IP address; OK checks it is complete, not listed yet and that
// the device gives its information, each failure with its message and the dialog open.
#pragma once

#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <string>

class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;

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
    // Cancel, Esc, the close box; during the device's check it abandons the check: nothing is
    // added, whatever the device answers later.
    void reject() override;

    // The device is being asked (the text under the address says so).
    bool Checking() const { return m_busy; }
    QLabel* WaitText() const { return m_waitText; }

private:
    DesktopContext& m_ctx;
    CTessaryView& m_pOwnerView;
    IpAddressEdit* m_address;
    QLineEdit* m_hiddenAddress;  // 1002, exchanged with m_strAddress
    QLabel* m_waitText;
    QPushButton* m_ok;
    QEventLoop* m_checkLoop = nullptr;  // the check's wait, while it runs
    bool m_abandoned = false;
    std::string m_strAddress, m_strName, m_strMAC;
    int m_nImage = 0;
    bool m_busy = false;
};

}  // namespace orvane::gui
