/*
 * Keeps a device's state behind one mutex and signals a condition variable after each change,
 * which is what waitUntil() sleeps on. Ports add a request or session record, keep the sequence
 * number they get back, and use it later to refresh that record. Callbacks passed to update(),
 * inspect() and waitUntil() run with the mutex held, so they must not call back into the device's
 * locking methods.
 */
#include "SimDevice.h"

#include <chrono>

namespace mfpsim {

// m_address is declared before m_state, so it is copied before initial is moved from. Numbering
// continues after the highest preloaded record: sequences 3 and 7 make the next one 8.
SimDevice::SimDevice(DeviceState initial) : m_address(initial.address), m_state(std::move(initial)) {
    for (const RequestRecord& r : m_state.requests)
        if (r.sequence >= m_nextSequence)
            m_nextSequence = r.sequence + 1;
    for (const SessionRecord& r : m_state.sessions)
        if (r.sequence >= m_nextSession)
            m_nextSession = r.sequence + 1;
}

std::string SimDevice::address() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_address;
}

// Both copies change under one lock, so no reader sees them disagree.
void SimDevice::moveTo(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_address = address;
    m_state.address = address;
    m_changed.notify_all();
}

DeviceState SimDevice::state() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void SimDevice::update(const std::function<void(DeviceState&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_state);
    m_state.address = m_address;  // the listener stays where it is; the state must not claim otherwise
    m_changed.notify_all();
}

// Returns the condition's final value. It is tested at once and again after changes; a timeout of
// zero or less leaves just the immediate test.
bool SimDevice::waitUntil(const std::function<bool(const DeviceState&)>& condition, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                              [&] { return condition(m_state); });
}

void SimDevice::inspect(const std::function<void(const DeviceState&)>& look) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    look(m_state);
}

uint64_t SimDevice::addRequest(int32_t verb, int32_t command, const std::vector<uint8_t>& received) {
    std::lock_guard<std::mutex> lock(m_mutex);
    RequestRecord r;
    r.verb = verb;
    r.command = command;
    r.received = received;
    r.sequence = m_nextSequence++;
    m_state.requests.push_back(std::move(r));
    m_changed.notify_all();
    // Read while the lock is still held, so the last element is the record just added.
    return m_state.requests.back().sequence;
}

void SimDevice::updateRequest(uint64_t sequence, const std::vector<uint8_t>& received) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Newest first: the record of a running request is almost always the last one. A test
    // may have cleared the list meanwhile; then there is nothing to bring up to date.
    for (auto it = m_state.requests.rbegin(); it != m_state.requests.rend(); ++it) {
        if (it->sequence == sequence) {
            // Comparing sizes avoids a copy when nothing was added; this relies on the buffer only
            // growing, as a Peer's received() does.
            if (it->received.size() != received.size())
                it->received = received;
            m_changed.notify_all();
            return;
        }
    }
}

uint64_t SimDevice::addSession() {
    std::lock_guard<std::mutex> lock(m_mutex);
    SessionRecord r;
    r.sequence = m_nextSession++;
    m_state.sessions.push_back(std::move(r));
    m_changed.notify_all();
    return m_state.sessions.back().sequence;
}

// Does nothing when the record is gone. Count and close flag are overwritten even if no bytes
// arrived.
void SimDevice::updateSession(uint64_t sequence, const std::vector<uint8_t>& received, int requests,
                              bool closedByClient) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_state.sessions.rbegin(); it != m_state.sessions.rend(); ++it) {
        if (it->sequence == sequence) {
            if (it->received.size() != received.size())
                it->received = received;
            it->requests = requests;
            it->closedByClient = closedByClient;
            m_changed.notify_all();
            return;
        }
    }
}

}  // namespace mfpsim
