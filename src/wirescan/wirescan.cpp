// The exported calls. Each thread keeps its own prepared adapter, kept search results and
// last error; no exception leaves a call.
#include "wirescan.h"

#include "adapters.h"
#include "exchange.h"
#include "helperclient.h"
#include "internal.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace wirescan {

namespace {

// Lists adapters, searches the LAN for devices and sends a device its new address for a C caller,
// over a packet socket of this process or through a helper program. WirescanOpen has to succeed
// first on the same thread: it finds the adapter, stores the selection and settles the route, and
// the search and the address change work from that session. Below the exported calls, outcomes
// travel as Status; guarded turns one into the returned 1 or 0 and stores it for the two error
// getters.
constexpr int kSetAddressWaitMs = 3000;

// Shared by the whole process, unlike the session. It is read while a session is opened, so a
// later change does not reroute a session already open.
std::atomic<internal::Access> g_access{internal::Access::Automatic};
// Read at each address change, so a new value counts without another WirescanOpen.
std::atomic<int> g_setAddressWaitMs{0};

struct Session {
    bool open = false;
    Adapter adapter;
    Selection selection;
    std::string helperPath;  // non-empty: the frames go through the helper
    // True from a successful search until its records are copied out, or until the search turns
    // out to be empty. While it is set, WirescanSearch answers from records and sends nothing.
    bool kept = false;
    std::vector<DeviceRecord> records;
};

thread_local Session t_session;
thread_local Status t_last;

// Success is stored as well, so the getters describe the latest guarded call of this thread and
// not the latest failure.
int finish(Status s) {
    t_last = std::move(s);
    return t_last.ok() ? 1 : 0;
}

Status argument(const std::string& why) { return Status::failure(WIRESCAN_ERR_ARGUMENT, why); }

// What to tell a person when neither this process nor the helper may open packet sockets.
Status permissionAdvice(const std::string& helperPath, const std::string& helperReason) {
    std::string text = "searching the LAN below the IP layer needs the capability CAP_NET_RAW, which this program "
                       "does not hold";
    // An empty path means that no helper was found, so the text lists the places searched.
    // Otherwise the helper exists but lacks the right, and the text gives the command that grants
    // it.
    if (helperPath.empty()) {
        text += ", and the helper program orvane-wirescan-helper is not installed beside the library (looked for";
        for (const std::string& p : helper::candidatePaths())
            text += " " + p;
        text += "): reinstall Orvane, or run this program as root";
    } else {
        text += ", and the helper program " + helperPath + " cannot provide it";
        if (!helperReason.empty())
            text += " (" + helperReason + ")";
        text += ": grant it with \"sudo setcap cap_net_raw+ep " + helperPath + "\", or run this program as root";
    }
    return Status::failure(WIRESCAN_ERR_PERMISSION, text);
}

// Two outcomes are checked in turn: the Status of run itself, then the one inside the answer. A
// permission failure from either becomes advice naming the helper's path; other failures pass
// through unchanged.
Status throughHelper(const std::string& path, const helper::Request& request, helper::Answer& answer) {
    Status s = helper::run(path, request, answer);
    // Has to come before the general permission test, which matches the same code and would wrap
    // this text in setcap advice.
    if (s.code == WIRESCAN_ERR_PERMISSION && helper::isGroupAdvice(s.text))
        return s;
    if (s.code == WIRESCAN_ERR_PERMISSION)
        return permissionAdvice(path, s.text);
    if (!s.ok())
        return s;
    if (answer.status.code == WIRESCAN_ERR_PERMISSION)
        return permissionAdvice(path, "");
    return answer.status;
}

// Fills what the three kinds of request share. The probe is sent like this; search adds the time,
// and setAddress adds the time and the record.
helper::Request requestFor(helper::Kind kind, const Session& session) {
    helper::Request r;
    r.kind = kind;
    r.adapterId = session.adapter.id;
    r.selection = session.selection;
    return r;
}

// Decides how this session reaches the wire: the packet socket itself, or the helper.
Status chooseAccess(Session& session) {
    internal::Access access = g_access.load();
    if (access != internal::Access::HelperOnly) {
        int fd = -1;
        // Opened as a trial and closed again at once: a session holds no descriptor, and search
        // and setAddress open their own.
        Status s = openPacketSocket(session.adapter, fd);
        if (fd >= 0)
            ::close(fd);
        // Under Automatic, a permission failure alone leads on to the helper. Success returns with
        // helperPath still empty, which search and setAddress read as the direct route.
        if (s.ok() || s.code != WIRESCAN_ERR_PERMISSION || access == internal::Access::DirectOnly)
            return s;
    }
    std::string path = helper::locate();
    if (path.empty())
        return permissionAdvice("", "");
    helper::Answer answer;
    // The path is stored after the probe succeeds, so a helper without the right is reported by
    // WirescanOpen and not first by a search.
    Status s = throughHelper(path, requestFor(helper::kProbe, session), answer);
    if (s.ok())
        session.helperPath = path;
    return s;
}

Status search(Session& session, int waitMs) {
    if (session.helperPath.empty()) {
        int fd = -1;
        Status s = openPacketSocket(session.adapter, fd);
        if (!s.ok())
            return s;
        s = runSearch(fd, session.adapter, session.selection, waitMs, session.records);
        ::close(fd);
        return s;
    }
    helper::Request r = requestFor(helper::kSearch, session);
    // WirescanSearch has already limited waitMs to 1 up to kMaxWaitMs, so the conversion cannot
    // wrap a negative number.
    r.timeMs = static_cast<uint32_t>(waitMs);
    helper::Answer answer;
    Status s = throughHelper(session.helperPath, r, answer);
    // Moved even when s is a failure; WirescanSearch clears the records in that case.
    session.records = std::move(answer.records);
    return s;
}

Status setAddress(Session& session, const DeviceRecord& record) {
    // With the default 0 the wait is 3000 ms; a test value of 50 gives 50. A negative value also
    // falls back to 3000.
    int waitMs = g_setAddressWaitMs.load() > 0 ? g_setAddressWaitMs.load() : kSetAddressWaitMs;
    if (session.helperPath.empty()) {
        int fd = -1;
        Status s = openPacketSocket(session.adapter, fd);
        if (!s.ok())
            return s;
        s = runSetAddress(fd, session.adapter, session.selection, record, waitMs);
        ::close(fd);
        return s;
    }
    helper::Request r = requestFor(helper::kSetAddress, session);
    r.timeMs = static_cast<uint32_t>(waitMs);
    r.record = record;
    helper::Answer answer;
    return throughHelper(session.helperPath, r, answer);
}

// The body runs inside the try block, so its allocations are covered too. Both handlers report
// WIRESCAN_ERR_MEMORY, and the text alone tells them apart.
template <class Body>
int guarded(Body body) {
    try {
        return finish(body());
    } catch (const std::bad_alloc&) {
        return finish(Status::failure(WIRESCAN_ERR_MEMORY, "out of memory"));
    } catch (...) {
        return finish(Status::failure(WIRESCAN_ERR_MEMORY, "an internal failure"));
    }
}

}  // namespace

namespace internal {

void setAccessForTesting(Access access) { g_access = access; }
void setAddressWaitForTesting(int milliseconds) { g_setAddressWaitMs = milliseconds; }

}  // namespace internal

}  // namespace wirescan

using namespace wirescan;

extern "C" {

// Meant for two calls: with size 0 it reports just the count, then with a buffer it fills in the
// records. The count is written before the size check, so a caller refused with
// WIRESCAN_ERR_MORE_DATA learns how many there are.
WIRESCAN_API int WirescanListAdapters(uint32_t* count, uint32_t bufferSize, void* buffer) {
    return guarded([&]() -> Status {
        if (count == nullptr)
            return argument("no place for the count of adapters");
        if (bufferSize > 0 && buffer == nullptr)
            return argument("a buffer size without a buffer");
        std::vector<Adapter> adapters;
        Status s = listAdapters(adapters);
        if (!s.ok())
            return s;
        *count = static_cast<uint32_t>(adapters.size());
        if (bufferSize == 0)
            return Status::success();
        // Dividing rounds down, so a buffer one byte short of two records counts as one.
        // Multiplying the count instead could overflow.
        if (bufferSize / WIRESCAN_ADAPTER_RECORD_SIZE < adapters.size())
            return Status::failure(WIRESCAN_ERR_MORE_DATA, "the buffer holds fewer adapter records than there are");
        auto* out = static_cast<unsigned char*>(buffer);
        for (const Adapter& a : adapters) {
            // The zeros end each text: at most WIRESCAN_ADAPTER_TEXT_SIZE - 1 bytes are copied, so
            // a longer text is cut and its last byte stays 0. The record must have room for three
            // such fields.
            std::memset(out, 0, WIRESCAN_ADAPTER_RECORD_SIZE);
            const std::string* texts[3] = {&a.id, &a.name, &a.info};
            for (int i = 0; i < 3; ++i)
                std::memcpy(out + i * WIRESCAN_ADAPTER_TEXT_SIZE, texts[i]->data(),
                            std::min<size_t>(texts[i]->size(), WIRESCAN_ADAPTER_TEXT_SIZE - 1));
            out += WIRESCAN_ADAPTER_RECORD_SIZE;
        }
        return Status::success();
    });
}

WIRESCAN_API int WirescanOpen(const char* adapterId, const unsigned char* modelCode, int modelLength,
                              const char* modelName) {
    return guarded([&]() -> Status {
        // Dropped before the arguments are checked: after a failed open the thread has no session
        // and no kept records, and later calls report WIRESCAN_ERR_NOT_OPEN.
        t_session = Session{};
        if (adapterId == nullptr || *adapterId == '\0')
            return argument("no network adapter given");
        if (modelCode == nullptr)
            return argument("no model code given");
        if (modelName == nullptr || modelLength < 1 || modelLength > WIRESCAN_MAX_MODEL_LENGTH)
            return argument("the model name must be 1 to " + std::to_string(WIRESCAN_MAX_MODEL_LENGTH) + " bytes");
        // Built aside and moved into t_session at the end, so a half-prepared session is never
        // visible to the other calls.
        Session session;
        Status s = findAdapter(adapterId, session.adapter);
        if (!s.ok())
            return s;
        // Exactly two bytes are read from modelCode. The name is copied by its length, so it needs
        // no terminating zero.
        session.selection.code = {modelCode[0], modelCode[1]};
        session.selection.model.assign(modelName, static_cast<size_t>(modelLength));
        s = chooseAccess(session);
        if (!s.ok())
            return s;
        session.open = true;
        t_session = std::move(session);
        return Status::success();
    });
}

// With three devices and size 0, the first call searches, sets the count to 3 and fails with
// WIRESCAN_ERR_MORE_DATA. A second call with room for three records copies them without searching
// again, and its milliseconds are not looked at.
WIRESCAN_API int WirescanSearch(int milliseconds, uint32_t* count, uint32_t bufferSize, void* buffer) {
    return guarded([&]() -> Status {
        if (count == nullptr)
            return argument("no place for the count of devices");
        if (bufferSize > 0 && buffer == nullptr)
            return argument("a buffer size without a buffer");
        Session& session = t_session;
        if (!session.open)
            return Status::failure(WIRESCAN_ERR_NOT_OPEN, "the search was not prepared: call WirescanOpen first");
        if (!session.kept) {
            *count = 0;
            if (milliseconds < 1 || milliseconds > kMaxWaitMs)
                return argument("the search time must lie between 1 and " + std::to_string(kMaxWaitMs) + " ms");
            Status s = search(session, milliseconds);
            if (!s.ok()) {
                session.records.clear();
                return s;
            }
            session.kept = true;
        }
        size_t n = session.records.size();
        *count = static_cast<uint32_t>(n);
        // With nothing to collect, the call succeeds even without a buffer, and the next one
        // searches anew.
        if (n == 0) {
            session.kept = false;
            return Status::success();
        }
        if (bufferSize / WIRESCAN_DEVICE_RECORD_SIZE < n)
            return Status::failure(WIRESCAN_ERR_MORE_DATA, std::to_string(n) +
                                                               " devices answered; call again with a buffer for them");
        auto* out = static_cast<unsigned char*>(buffer);
        for (const DeviceRecord& r : session.records) {
            std::memcpy(out, r.data(), r.size());
            out += r.size();
        }
        // Records are handed out once; after this the next call starts a new search.
        session.kept = false;
        session.records.clear();
        return Status::success();
    });
}

WIRESCAN_API int WirescanSetAddress(const unsigned char* record) {
    return guarded([&]() -> Status {
        if (record == nullptr)
            return argument("no device record given");
        Session& session = t_session;
        if (!session.open)
            return Status::failure(WIRESCAN_ERR_NOT_OPEN, "the address change was not prepared: call WirescanOpen first");
        DeviceRecord r{};
        std::memcpy(r.data(), record, r.size());
        // Bytes 1 to 6 are the MAC address. All zeros name no device, and a set lowest bit in the
        // first byte marks a group address: 01 or FF is refused, 0A passes.
        bool zero = std::all_of(r.begin() + 1, r.begin() + 7, [](uint8_t b) { return b == 0; });
        if (zero || (r[1] & 0x01))
            return argument("the record does not hold a device's MAC address");
        return setAddress(session, r);
    });
}

// The two getters bypass guarded, so reading the error does not overwrite it.
WIRESCAN_API int WirescanGetLastError(void) { return t_last.code; }

// The pointer leads into this thread's t_last and holds until the thread's next guarded call; a
// caller that needs the text longer must copy it.
WIRESCAN_API const char* WirescanErrorText(void) { return t_last.text.c_str(); }

}  // extern "C"
