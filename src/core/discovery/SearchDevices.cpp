/*
 * Holds the state behind the search and address-change dialogs: the adapters, the chosen one, the
 * found devices and the row texts made from them. open() fills the adapter list and the choice,
 * search() uses that choice to fill the two result lists, and the later calls address a device by
 * its row index. Entry i of m_found and of m_rows describes the same device, so both lists change
 * together. Module calls run through runModuleCalls(), while messages and list changes stay
 * outside it.
 */
#include "core/discovery/SearchDevices.h"

#include <algorithm>

namespace orvane {

FoundRow RowOf(const FoundDevice& d) {
    return {FormatIPText(d.ip), FormatMacText(d.mac), FormatIPText(d.gateway), FormatIPText(d.mask)};
}

SelectionButtons ButtonsForSelection(size_t selectedRows) {
    SelectionButtons b;
    b.changeIP = selectedRows == 1;
    b.add = selectedRows >= 1;
    return b;
}

SearchDevicesModel::SearchDevicesModel(WirescanModule& module, Prompter& prompter, std::string installFolder,
                                       const StringTable& table)
    : m_module(module), m_prompter(prompter), m_configPath(AdapterConfigPath(installFolder)), m_table(table) {}

void SearchDevicesModel::show(uint32_t id, const std::string& text, MessageIcon icon) {
    m_prompter.message(id, text, icon, MessageButtons::Ok);
}

void SearchDevicesModel::runModuleCalls(const std::function<void()>& calls) {
    if (m_runCalls)
        m_runCalls(calls);
    else
        calls();
}

bool SearchDevicesModel::open() {
    WirescanOutcome listed = ReadWirescanAdapters(m_module, m_adapters);
    if (!listed.ok()) {
        m_adapters.clear();
        show(listed.messageId, WirescanMessageText(listed, m_table));
        return false;
    }
    m_chosen = InitialAdapterChoice(m_adapters, m_configPath);
    return true;
}

bool SearchDevicesModel::search(int selectedAdapter) {
    // An index outside the list, such as -1, keeps the adapter chosen by open() or by an earlier
    // search.
    if (selectedAdapter >= 0 && static_cast<size_t>(selectedAdapter) < m_adapters.size()) {
        m_chosen = m_adapters[static_cast<size_t>(selectedAdapter)];
        WriteAdapterConfig(m_configPath, m_chosen);  // a file that cannot be written is skipped
    }
    std::vector<FoundDevice> found;
    WirescanOutcome outcome;
    // The id and the time are copied to locals, so the lambda reads no member that could change
    // while the runner has it on another thread.
    const std::string adapterId = m_chosen.id;
    const int milliseconds = m_searchMs;
    runModuleCalls([&] { outcome = SearchWirescanDevices(m_module, adapterId, found, milliseconds); });
    if (!outcome.ok()) {
        show(outcome.messageId, WirescanMessageText(outcome, m_table));
        return false;
    }
    // An empty result still counts as a finished search: after the message the old rows are
    // cleared and true is returned.
    if (found.empty())
        show(MSG_DEVICE_NOT_FOUND, m_table.text(MSG_DEVICE_NOT_FOUND));
    // The records are replaced together with the rows, so each row keeps its device's MAC
    // even when a later search fails.
    m_found = std::move(found);
    m_rows.clear();
    for (const FoundDevice& d : m_found)
        m_rows.push_back(RowOf(d));
    return true;
}

NetworkSetting SearchDevicesModel::networkSettingFor(size_t row) const {
    NetworkSetting s;
    if (row >= m_rows.size())
        return s;
    s.ip = ParseIPText(m_rows[row].ip).value_or(0);
    s.gateway = ParseIPText(m_rows[row].gateway).value_or(0);
    s.mask = ParseIPText(m_rows[row].mask).value_or(0);
    return s;
}

bool SearchDevicesModel::changeAddress(size_t row, const NetworkSetting& setting) {
    if (row >= m_rows.size() || row >= m_found.size())
        return false;
    const std::string remembered = m_rows[row].ip;
    // The MAC comes from the record, not from the row, which holds it only as text.
    DeviceRecordBytes request = BuildSetAddressRequest(m_found[row].mac, setting);
    WirescanOutcome outcome;
    const std::string adapterId = m_chosen.id;
    runModuleCalls([&] { outcome = ChangeWirescanAddress(m_module, adapterId, request); });
    if (!outcome.ok()) {
        show(outcome.messageId, WirescanMessageText(outcome, m_table));
        return false;
    }
    std::string newAddress = FormatIPText(setting.ip);
    // FormatIPText spells each address one way, so equal texts mean equal addresses. The device
    // has already accepted the change here: this warns and undoes nothing.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (i != row && m_rows[i].ip == newAddress)
            show(MSG_SAME_IP_EXISTS, m_table.text(MSG_SAME_IP_EXISTS));
    if (m_rows[row].ip == remembered) {
        // Erasing index 1 of A, B, C leaves C at index 1 in both lists.
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
        m_found.erase(m_found.begin() + static_cast<std::ptrdiff_t>(row));
    }
    show(0, kRebootText + newAddress, MessageIcon::Information);
    return true;
}

std::vector<std::string> SearchDevicesModel::addressesToAdd(std::vector<size_t> selectedRows) const {
    // unique() drops only neighbouring duplicates, hence the sort first: 3, 1, 3 becomes 1, 3.
    std::sort(selectedRows.begin(), selectedRows.end());
    selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
    std::vector<std::string> out;
    for (size_t r : selectedRows)
        if (r < m_rows.size() && !m_rows[r].ip.empty())
            out.push_back(m_rows[r].ip);
    return out;
}

}  // namespace orvane
