// Search All Devices (dialog 188): the network adapter, the search below the IP layer, the
// address change of a found device (Network Setting, dialog 223) and the choice of the found
// devices to add. It presents SearchDevicesModel: the module's calls run off the
// user-interface thread while the window keeps painting; the choice, the messages and the
// rows stay on it.
#pragma once

#include "core/discovery/SearchDevices.h"
#include "gui/app/DesktopContext.h"

#include <QDialog>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace orvane {

class CTessaryDoc;

constexpr uint32_t IDD_SEARCH_DEVICES = 188;
constexpr uint32_t IDC_SEARCH_ADAPTER = 1167;
constexpr uint32_t IDC_SEARCH_LIST = 1168;
constexpr uint32_t IDC_SEARCH_SEARCH = 1170;
constexpr uint32_t IDC_SEARCH_CHANGE_IP = 1171;
// The list's column headings.
constexpr uint32_t IDS_COLUMN_IP_ADDRESS = 61450;
constexpr uint32_t IDS_COLUMN_MAC_ADDRESS = 61449;
constexpr uint32_t IDS_COLUMN_GATEWAY = 61494;
constexpr uint32_t IDS_COLUMN_SUBNET_MASK = 61495;

}  // namespace orvane

namespace orvane::gui {

class CSearchDevicesDlg : public QDialog {
    Q_OBJECT
public:
    // Opening: the columns, the adapters (61496 when they cannot be read), the saved choice
    // preselected; "&Change IP..." and "Add" disabled.
    CSearchDevicesDlg(DesktopContext& context, QWidget* parent = nullptr);

    // m_addedAddresses: what Add chose, once the dialog closed with OK.
    const std::vector<std::string>& AddedAddresses() const { return m_addedAddresses; }

    SearchDevicesModel& Model() { return m_model; }
    QComboBox* AdapterBox() const { return m_adapterBox; }
    QTreeWidget* DeviceList() const { return m_list; }
    QPushButton* Button(uint32_t id) const;
    std::vector<size_t> SelectedRows() const;

    void OnSearch();
    void OnChangeIP();
    void accept() override;  // Add
    void reject() override;  // Cancel, Esc and the close box

private:
    void FillList();
    void UpdateButtons();  // the selection rule
    void SetBusy(bool busy, std::initializer_list<QPushButton*> buttons);

    DesktopContext& m_ctx;
    SearchDevicesModel m_model;
    std::vector<std::string> m_addedAddresses;
    QComboBox* m_adapterBox;
    QTreeWidget* m_list;
    QPushButton* m_search;
    QPushButton* m_changeIP;
    QPushButton* m_add;
    QPushButton* m_cancel;
    bool m_busy = false;
};

// Command 32801: the dialog, then the adds of the devices it returns (through
// AddFoundDevices: listed ones skipped, each added one's submenu entries numbered by its
// position, 61470 ending the adds). Each device is asked off the user-interface thread.
class CTessaryView;
void SearchAllDevices(DesktopContext& context, CTessaryDoc& document, CTessaryView& view, QWidget* parent);

}  // namespace orvane::gui
