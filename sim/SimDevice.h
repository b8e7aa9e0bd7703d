// The state of one simulated device and the lock around it. The ports read and change it
// through here; tests do the same through the Device interface.
#pragma once

#include "mfpsim/Fleet.h"

#include <condition_variable>

namespace mfpsim {

class SimDevice final : public Device {
public:
    explicit SimDevice(DeviceState initial);

    std::string address() const override;
    DeviceState state() const override;
    void update(const std::function<void(DeviceState&)>& change) override;
    bool waitUntil(const std::function<bool(const DeviceState&)>& condition, int timeoutMs) const override;

    // Reads under the lock without copying the whole state.
    void inspect(const std::function<void(const DeviceState&)>& look) const;

    // Appends a request record and returns its sequence number.
    uint64_t addRequest(int32_t verb, int32_t command, const std::vector<uint8_t>& received);
    // Brings the bytes of a request up to date, if the record is still there.
    void updateRequest(uint64_t sequence, const std::vector<uint8_t>& received);

    // The device now listens at another address (Fleet::move, once its listeners are there).
    void moveTo(const std::string& address);

    // The same pair for the connections of the management port.
    uint64_t addSession();
    void updateSession(uint64_t sequence, const std::vector<uint8_t>& received, int requests, bool closedByClient);

    // Who hears of the uploads the device keeps (set once, before the device serves).
    using KeptSink = std::function<void(const std::string&, int32_t, const std::vector<uint8_t>&)>;
    void setKeptSink(KeptSink sink) { m_keptSink = std::move(sink); }
    const KeptSink& keptSink() const { return m_keptSink; }

private:
    std::string m_address;  // under m_mutex: a device moves on an address change
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    DeviceState m_state;
    uint64_t m_nextSequence = 1;
    uint64_t m_nextSession = 1;
    KeptSink m_keptSink;
};

}  // namespace mfpsim
