#include "core/devicelist/Corvid.h"

#include "core/devicelist/StandardPrinters.h"

#include <utility>

namespace orvane {

CCorvid::CCorvid(std::string name, std::string ipAddress, std::string macAddress)
    : CCorvid(std::move(name), std::move(ipAddress), std::move(macAddress), 0, POLL_STATE_WAITING) {}

// The address member is const, so this list is the one place where it can be given a value.
CCorvid::CCorvid(std::string name, std::string ipAddress, std::string macAddress, int32_t offline, int32_t pollState)
    : m_nPollState(pollState),
      m_strDeviceName(std::move(name)),
      m_strIPAddress(std::move(ipAddress)),
      m_strMACAddress(std::move(macAddress)),
      m_nOffline(offline) {}

// Returns a copy, because a reference would be read after the lock is released.
std::string CCorvid::GetDeviceName() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_strDeviceName;
}

void CCorvid::SetDeviceName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_strDeviceName = name;
}

std::string CCorvid::GetMACAddress() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_strMACAddress;
}

void CCorvid::SetMACAddress(const std::string& mac) {
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_strMACAddress = mac;
}

DeviceKind CCorvid::GetKind() const { return m_standard ? m_standard->kind : DeviceKind::Mfp; }

std::string CCorvid::GetModel() const {
    std::lock_guard<std::mutex> lock(m_textMutex);
    return m_strModel;
}

void CCorvid::SetModel(const std::string& model) {
    std::lock_guard<std::mutex> lock(m_textMutex);
    m_strModel = model;
}

}  // namespace orvane
