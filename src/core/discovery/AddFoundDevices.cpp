/*
 * Turns the addresses chosen in a search into list entries: each new one is queried, appended,
 * then given menu entries under the position the append returned.
 */
#include "core/discovery/AddFoundDevices.h"

#include "core/discovery/Wirescan.h"
#include "devxfer.h"

namespace orvane {

DeviceInfoQuery TransferDeviceInfo() {
    return [](const std::string& ip, std::string& name, std::string& mac) {
        // The buffers are larger than the 17 and 21 bytes the call fills, and zero-filled.
        char macText[64] = {}, deviceName[64] = {};
        // The call needs somewhere to put these two numbers; they are not used afterwards.
        int first = 0, second = 0;
        if (GetDeviceInfo(ip.c_str(), &first, &second, macText, deviceName) != 1)
            return false;
        name = deviceName;
        mac = macText;
        return true;
    };
}

std::vector<AddedDevice> AddFoundDevices(const std::vector<std::string>& addresses, FoundDeviceTarget& target,
                                         Prompter& prompter, const DeviceInfoQuery& query, const StringTable& table) {
    std::vector<AddedDevice> added;
    for (const std::string& ip : addresses) {
        // Asked anew for each address, after the earlier appends, so an address given twice is
        // skipped the second time once the target lists it.
        if (target.isListed(ip))
            continue;
        AddedDevice d;
        d.ip = ip;
        if (!query(ip, d.name, d.mac)) {
            prompter.message(MSG_CONNECT_FAILED, table.text(MSG_CONNECT_FAILED), MessageIcon::Warning,
                             MessageButtons::Ok);
            break;
        }
        // The append must come first, since its result numbers the menu entries.
        d.position = target.appendDevice(d.name, d.ip, d.mac);
        target.appendDeviceMenus(d.ip, d.position);
        added.push_back(std::move(d));
    }
    return added;
}

}  // namespace orvane
