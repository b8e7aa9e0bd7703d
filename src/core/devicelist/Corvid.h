// One managed device. Records are created and changed on the user-interface thread; the
// refresh askers read the address and the off-line flag and claim records through the pass
// state while that thread runs, so the two integers are atomic, the address never changes
// after creation, and the texts that do change are read and replaced as whole copies under
// a lock. Records are shared (std::shared_ptr): a pass keeps the records it may still use,
// so a record deleted from the list meanwhile is freed only once the pass has let it go.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

// What a device of the list is: one of the system's own (its protocol, "CrvdDevLst.nx"), or a
// standard printer reached over IPP or SNMP (core/devicelist/StandardPrinters.h).
enum class DeviceKind { Mfp, Ipp, Snmp };

struct StandardPrinterEntry;

// States of m_nPollState within a running refresh pass.
constexpr int32_t POLL_STATE_WAITING = 0;
constexpr int32_t POLL_STATE_CLAIMED = 1;
constexpr int32_t POLL_STATE_DONE = 2;

class CCorvid {
public:
    // A record as the file reader makes it: three empty texts, both integers 0.
    CCorvid() = default;
    // A record as the commands that add devices make it: on-line, not claimed.
    CCorvid(std::string name, std::string ipAddress, std::string macAddress);
    // Every field, as the file holds them.
    CCorvid(std::string name, std::string ipAddress, std::string macAddress, int32_t offline, int32_t pollState);
    CCorvid(const CCorvid&) = delete;
    CCorvid& operator=(const CCorvid&) = delete;

    std::string GetDeviceName() const;
    void SetDeviceName(const std::string& name);
    // The device's identity; fixed for the record's life, so any thread may read it.
    const std::string& GetIPAddress() const { return m_strIPAddress; }
    std::string GetMACAddress() const;
    void SetMACAddress(const std::string& mac);

    // The system's own device unless the record was made for a standard printer; how such a
    // printer is reached is fixed for the record's life, so any thread may read it.
    DeviceKind GetKind() const;
    const std::shared_ptr<const StandardPrinterEntry>& GetStandardAccess() const { return m_standard; }
    void SetStandardAccess(std::shared_ptr<const StandardPrinterEntry> access) { m_standard = std::move(access); }
    // The model a standard printer reported (empty for the system's own devices).
    std::string GetModel() const;
    void SetModel(const std::string& model);

    int32_t GetOffline() const { return m_nOffline.load(); }
    void SetOffline(int32_t offline) { m_nOffline.store(offline); }

    // 0 waiting, 1 claimed by an asker, 2 done (read and written directly by the refresh).
    std::atomic<int32_t> m_nPollState{POLL_STATE_WAITING};

private:
    mutable std::mutex m_textMutex;
    std::string m_strDeviceName;
    const std::string m_strIPAddress;
    std::string m_strMACAddress;
    std::string m_strModel;
    std::atomic<int32_t> m_nOffline{0};
    std::shared_ptr<const StandardPrinterEntry> m_standard;
};

using CorvidPtr = std::shared_ptr<CCorvid>;

}  // namespace orvane
