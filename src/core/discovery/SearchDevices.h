// What the Search All Devices dialog (188) and its Network Setting dialog (223) know, without
// a widget: the adapters and the saved choice, the search, the result rows, the address
// change and the rows to add. The dialogs show this state and forward their buttons here;
// every message goes through the Prompter.
#pragma once

#include "core/Services.h"
#include "core/discovery/AdapterConfig.h"
#include "core/discovery/NetworkSetting.h"
#include "core/discovery/Wirescan.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane {

// One row of the result list 1168, in column order: 0 IP address, 1 MAC address,
// 2 gateway, 3 subnet mask.
struct FoundRow {
    std::string ip, mac, gateway, mask;
    bool operator==(const FoundRow& o) const {
        return ip == o.ip && mac == o.mac && gateway == o.gateway && mask == o.mask;
    }
};

FoundRow RowOf(const FoundDevice& device);

// Which buttons the selection enables: exactly one row, "&Change IP..." and "Add"; more
// than one, "Add" alone; none, neither.
struct SelectionButtons {
    bool changeIP = false;
    bool add = false;
};
SelectionButtons ButtonsForSelection(size_t selectedRows);

class SearchDevicesModel {
public:
    SearchDevicesModel(WirescanModule& module, Prompter& prompter, std::string installFolder,
                       const StringTable& table = strings());

    // Opening: reads the adapters (61496 and false when they cannot be read: the dialog then
    // has no adapters), the saved choice from "adapter.cfg" or else the first adapter.
    bool open();
    const std::vector<AdapterRecord>& adapters() const { return m_adapters; }
    // The combo box entry to select, -1 for none.
    int preselectedAdapter() const { return PreselectAdapter(m_adapters, m_chosen.name); }
    // m_szAdapterId, m_szAdapterName, m_szAdapterInfo.
    const AdapterRecord& chosenAdapter() const { return m_chosen; }

    // "&Search" with the combo box's selection (-1: none). A selected adapter becomes the
    // choice and is saved in "adapter.cfg" (silently skipped when that fails). Then the
    // search: 61499 or 61497 leave the rows as they were; 61861 when none was found. Returns
    // whether the rows were replaced.
    bool search(int selectedAdapter);
    const std::vector<FoundRow>& rows() const { return m_rows; }
    const std::vector<FoundDevice>& foundDevices() const { return m_found; }

    // "&Change IP..." step 1: the Network Setting dialog's values from the row's texts (0
    // where a text does not parse).
    NetworkSetting networkSettingFor(size_t row) const;
    // After the Network Setting dialog's OK: the change of the row's device. On success the
    // row leaves the list (and its record with it, so later rows keep their devices), a row
    // that already shows the new address gets 61558, and "Please reboot the device :" with
    // the new address is shown; the other rows keep their own mask and gateway. On failure
    // 61499 or 61497 and the rows stay. Returns whether the change was made.
    bool changeAddress(size_t row, const NetworkSetting& setting);

    // "Add": the column-0 texts of the selected rows, in index order, that are not empty
    // (m_addedAddresses).
    std::vector<std::string> addressesToAdd(std::vector<size_t> selectedRows) const;

    // The time a search collects answers (1000 ms); tests shorten it.
    void setSearchTime(int milliseconds) { m_searchMs = milliseconds; }

    // Runs the module calls of a search or an address change and returns once they are done.
    // They touch nothing of the model, so a front end may run them on another thread while
    // its window keeps painting; the choice, the messages and the rows stay on the thread that
    // called search() or changeAddress(), after the calls. By default the calls run in place.
    using ModuleCallRunner = std::function<void(const std::function<void()>& calls)>;
    void setModuleCallRunner(ModuleCallRunner runner) { m_runCalls = std::move(runner); }

private:
    void show(uint32_t id, const std::string& text, MessageIcon icon = MessageIcon::Warning);
    void runModuleCalls(const std::function<void()>& calls);

    WirescanModule& m_module;
    Prompter& m_prompter;
    std::string m_configPath;
    const StringTable& m_table;
    int m_searchMs = kWirescanSearchMs;
    ModuleCallRunner m_runCalls;
    std::vector<AdapterRecord> m_adapters;
    AdapterRecord m_chosen;
    std::vector<FoundDevice> m_found;  // one per row, in row order
    std::vector<FoundRow> m_rows;
};

}  // namespace orvane
