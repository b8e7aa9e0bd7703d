// The SNMP side of the simulated devices: net-snmp's agent, one per process on a thread of its
// own, with a UDP socket on every device's address. A request is answered from the state of
// the device whose address it came to (the Printer MIB's supplies, colorants, life count and
// alerts, the Host Resources MIB's printer row, sysName and sysDescr, the physical address).
#pragma once

#include "Net.h"
#include "SimDevice.h"

#include <cstdint>
#include <string>

namespace mfpsim {

using LogLine = std::function<void(const std::string&)>;

class SnmpAgent {
  public:
    static SnmpAgent& instance();

    // The device answers SNMP on address:port from now on. Throws std::runtime_error when the
    // port cannot be bound there, or when its v3 user is already known with other passwords
    // (all devices of a process share one SNMP engine and so one user table).
    void attach(SimDevice& device, const std::string& address, uint16_t port, const LogLine* log);
    // It answers no more (once the call returns, no request reaches the device).
    void detach(SimDevice& device);

    struct Impl;  // the agent thread's state, reached by net-snmp's callbacks

  private:
    SnmpAgent();
    Impl* m_impl;  // lives as long as the process: the agent's thread may still run at exit
};

}  // namespace mfpsim
