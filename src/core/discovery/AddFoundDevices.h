// What the search's Add does to the device list once the dialog closed with OK.
#pragma once

#include "core/Services.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane {

// The device list and its view as the adds reach them (the document's list, the list view's
// items and its Import > MFP submenus).
class FoundDeviceTarget {
public:
    virtual ~FoundDeviceTarget() = default;
    // FindRecordByIP: whether a record has exactly this IP text.
    virtual bool isListed(const std::string& ip) const = 0;
    // Appends a record (name, IP text, MAC text, off-line 0, pass state 0) at the tail of the
    // list and its item with image 1 (InsertDeviceItem); returns the list's new count, the
    // record's 1-based position.
    virtual size_t appendDevice(const std::string& name, const std::string& ip, const std::string& mac) = 0;
    // AppendDeviceMenus: the three MFP submenu entries of position k, labelled `label`.
    virtual void appendDeviceMenus(const std::string& label, size_t k) = 0;
};

// The device's name and MAC text by its IP text, false when it does not answer.
using DeviceInfoQuery = std::function<bool(const std::string& ip, std::string& name, std::string& mac)>;
// devxfer GetDeviceInfo with zero-filled buffers; success only when it returns 1.
DeviceInfoQuery TransferDeviceInfo();

struct AddedDevice {
    std::string name, ip, mac;
    size_t position = 0;  // 1-based, numbers its submenu entries
};

// For every address in order: skipped when listed; else asked for its information, and on
// an answer appended with its menus numbered by its position. A device that does not answer
// shows 61470 and ends the adds: the devices before it stay added, the rest are not.
std::vector<AddedDevice> AddFoundDevices(const std::vector<std::string>& addresses, FoundDeviceTarget& target,
                                         Prompter& prompter, const DeviceInfoQuery& query = TransferDeviceInfo(),
                                         const StringTable& table = strings());

}  // namespace orvane
