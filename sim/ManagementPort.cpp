#include "ManagementPort.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace mfpsim {

namespace {

// ---- the wire as the device lays it out ----
// Integers are big-endian on the wire; texts are fixed-width and zero-filled.

constexpr size_t kHead = 20;
constexpr size_t kInfoSize = 884;
constexpr size_t kEntrySize = 128;
constexpr size_t kGroupSize = 256;
constexpr size_t kProfileSize = 440;
constexpr size_t kPhoneRowSize = 80;
constexpr size_t kPhoneGroupSize = 140;
constexpr size_t kPrefix = 4;
// The prefix stands once per table, not once per row: 4 + 200 * 80 = 16,004. The three table sizes
// must stay different from one another, because putPhoneTable tells the tables apart by size.
constexpr size_t kPhoneEntryTable = kPrefix + kPhoneEntryRows * kPhoneRowSize;   // 16,004
constexpr size_t kPhoneExtraTable = kPrefix + kPhoneExtraRows * kPhoneRowSize;   // 804
constexpr size_t kPhoneGroupTable = kPrefix + kPhoneGroupRows * kPhoneGroupSize;  // 2,804
// Fifty 16-bit ids take 100 bytes: 24 to 123 in an address group, and 36 to 135 in a phone group,
// directly before its count at 136.
constexpr size_t kGroupMembers = 50;
// The largest request payload the device reads; a longer announcement closes the connection.
constexpr uint32_t kMaxRequest = 1 << 20;

constexpr uint8_t kReplyDone = 1;     // any status but 3 is success; the device says 1
constexpr uint8_t kReplyRefused = 3;

using Bytes = std::vector<uint8_t>;

// Cuts a text longer than room and writes no terminator. The zeros after it come from the
// zero-filled buffer, so callers leave at least one byte free behind room where the reader needs
// an end. The range must lie inside b; nothing here checks it.
void putText(Bytes& b, size_t at, size_t room, const std::string& text) {
    std::copy_n(text.begin(), std::min(text.size(), room), b.begin() + static_cast<long>(at));
}
// Stops at the first zero byte or after width bytes, so a field filled to its end, with no zero,
// is still read within its bounds.
std::string getText(const uint8_t* p, size_t width) {
    const uint8_t* end = std::find(p, p + width, uint8_t(0));
    return std::string(p, end);
}
// Keeps the low 16 bits, high byte first: 0x1234 is written as 12 34.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    // Shifts by 24, 16, 8 and 0, so the most significant byte lands at the lowest offset.
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// The casts come before the shifts because a uint8_t is promoted to int, and a top byte of 0x80 or
// more shifted by 24 would not fit a signed 32-bit int.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The six bytes of a MAC text: its first twelve hexadecimal digits, whatever separates them.
std::array<uint8_t, 6> macBytes(const std::string& text) {
    std::array<uint8_t, 6> mac{};
    size_t digits = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) || digits == 12)
            continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        // The first digit of a pair moves up four bits when the second arrives: "1A" gives 0x01,
        // then 0x1A. With fewer than twelve digits the remaining bytes stay 0.
        mac[digits / 2] = static_cast<uint8_t>(mac[digits / 2] << 4 | v);
        ++digits;
    }
    return mac;
}

Bytes deviceInfoRecord(const DeviceState& s) {
    Bytes b(kInfoSize, 0);
    put32(b, 0, 0x4F52564Eu);  // bytes nobody reads, so that a shifted record shows
    // The name starts at 4 and may take 15 bytes, so byte 19 stays zero and ends the text before
    // identity1 begins at 20.
    putText(b, 4, 15, s.name);
    putText(b, 20, 16, s.identity1);
    putText(b, 180, 16, s.identity2);
    std::array<uint8_t, 6> mac = macBytes(s.mac);
    // The MAC goes in as six raw bytes, 298 to 303, not as text.
    std::copy(mac.begin(), mac.end(), b.begin() + 298);
    return b;
}

// Lays the entries end to end, 128 bytes each. The texts are written one byte shorter than
// parseEntries reads them, so the zero left behind each one ends it there; the description, for
// example, takes 108 to 126 and leaves 127 zero.
Bytes entryRecords(const std::vector<SimAddressEntry>& entries) {
    Bytes b(entries.size() * kEntrySize, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SimAddressEntry& e = entries[i];
        size_t r = i * kEntrySize;
        put16(b, r, e.id);
        putText(b, r + 2, 16, e.name);
        b[r + 22] = static_cast<uint8_t>(e.kind);
        b[r + 23] = static_cast<uint8_t>(e.localUser);
        putText(b, r + 24, 60, e.address);
        // For another kind the password bytes stay zero, so a password held in the state for such
        // an entry is not sent.
        if (e.kind == 'e')
            putText(b, r + 96, 8, e.password);
        putText(b, r + 108, 19, e.description);
    }
    return b;
}

// The caller must provide count * 128 bytes at p. With a count of 0 the pointer is not read, so
// that of an empty payload will do.
std::vector<SimAddressEntry> parseEntries(const uint8_t* p, size_t count) {
    std::vector<SimAddressEntry> out;
    for (size_t i = 0; i < count; ++i, p += kEntrySize) {
        SimAddressEntry e;
        e.id = get16(p);
        e.name = getText(p + 2, 17);
        // Stored as it arrives: the letters that the fleet description insists on are not enforced
        // for entries a client writes.
        e.kind = static_cast<char>(p[22]);
        // The byte is taken as signed, so 0xFF becomes -1, the reverse of the cast in
        // entryRecords.
        e.localUser = static_cast<int8_t>(p[23]);
        e.address = getText(p + 24, 61);
        if (e.kind == 'e')
            e.password = getText(p + 96, 9);
        e.description = getText(p + 108, 20);
        out.push_back(std::move(e));
    }
    return out;
}

Bytes groupRecords(const std::vector<SimAddressGroup>& groups) {
    Bytes b(groups.size() * kGroupSize, 0);
    for (size_t i = 0; i < groups.size(); ++i) {
        const SimAddressGroup& g = groups[i];
        size_t r = i * kGroupSize;
        put16(b, r, g.id);
        putText(b, r + 2, 16, g.name);
        b[r + 22] = static_cast<uint8_t>(g.kind);
        // The count byte and the ids written must agree, so both use the capped number. Ids beyond
        // the fiftieth are left out.
        size_t members = std::min(g.members.size(), kGroupMembers);
        b[r + 23] = static_cast<uint8_t>(members);
        for (size_t m = 0; m < members; ++m)
            put16(b, r + 24 + 2 * m, g.members[m]);
        putText(b, r + 236, 19, g.description);
    }
    return b;
}

std::vector<SimAddressGroup> parseGroups(const uint8_t* p, size_t count) {
    std::vector<SimAddressGroup> out;
    for (size_t i = 0; i < count; ++i, p += kGroupSize) {
        SimAddressGroup g;
        g.id = get16(p);
        g.name = getText(p + 2, 17);
        g.kind = static_cast<char>(p[22]);
        // The count comes from the client and can be as high as 255, which would read up to 24 +
        // 510 bytes, past the 256-byte record. The cap keeps the loop inside it.
        size_t members = std::min<size_t>(p[23], kGroupMembers);
        for (size_t m = 0; m < members; ++m)
            g.members.push_back(get16(p + 24 + 2 * m));
        g.description = getText(p + 236, 20);
        out.push_back(std::move(g));
    }
    return out;
}

Bytes profileRecords(const std::vector<SimProfile>& profiles) {
    Bytes b(profiles.size() * kProfileSize, 0);
    for (size_t i = 0; i < profiles.size(); ++i) {
        const SimProfile& p = profiles[i];
        size_t r = i * kProfileSize;
        // Each text leaves its last byte zero before the next field: the url takes 24 to 214 and
        // text216 starts at 216. The last one, text408, ends at 438 in a record of 440.
        putText(b, r, 15, p.name);
        put32(b, r + 16, p.protocol);
        put32(b, r + 20, p.value20);
        putText(b, r + 24, 191, p.url);
        putText(b, r + 216, 60, p.text216);
        putText(b, r + 277, 82, p.text277);
        putText(b, r + 360, 15, p.text360);
        putText(b, r + 376, 31, p.text376);
        putText(b, r + 408, 31, p.text408);
    }
    return b;
}

std::vector<SimProfile> parseProfiles(const uint8_t* q, size_t count) {
    std::vector<SimProfile> out;
    for (size_t i = 0; i < count; ++i, q += kProfileSize) {
        SimProfile p;
        p.name = getText(q, 16);
        p.protocol = get32(q + 16);
        p.value20 = get32(q + 20);
        p.url = getText(q + 24, 192);
        p.text216 = getText(q + 216, 61);
        p.text277 = getText(q + 277, 83);
        p.text360 = getText(q + 360, 16);
        p.text376 = getText(q + 376, 32);
        p.text408 = getText(q + 408, 32);
        out.push_back(std::move(p));
    }
    return out;
}

// A phone table: the prefix, then `rows` rows from the list, free rows after it.
Bytes phoneEntryTable(const std::array<uint8_t, 4>& prefix, const std::vector<SimPhoneEntry>& list, size_t rows) {
    // The size depends on rows alone, so the table has its full length even for an empty list, and
    // a longer list is cut.
    Bytes b(kPrefix + rows * kPhoneRowSize, 0);
    std::copy(prefix.begin(), prefix.end(), b.begin());
    for (size_t i = 0; i < rows; ++i) {
        // A free row is written from a default SimPhoneEntry, so its id and count are the defaults
        // of that type.
        SimPhoneEntry e = i < list.size() ? list[i] : SimPhoneEntry{};
        size_t r = kPrefix + i * kPhoneRowSize;
        putText(b, r, 32, e.name);
        putText(b, r + 36, 32, e.number);
        put32(b, r + 72, e.id);
        put32(b, r + 76, e.count);
    }
    return b;
}

void parsePhoneEntries(const uint8_t* p, size_t rows, std::array<uint8_t, 4>& prefix,
                       std::vector<SimPhoneEntry>& list) {
    std::copy(p, p + kPrefix, prefix.begin());
    list.clear();
    // Keeps free rows as well, so after a write the list has exactly `rows` items and a later read
    // returns them at the same positions.
    for (size_t i = 0; i < rows; ++i) {
        const uint8_t* r = p + kPrefix + i * kPhoneRowSize;
        list.push_back({getText(r, 33), getText(r + 36, 33), get32(r + 72), get32(r + 76)});
    }
}

Bytes phoneGroupTable(const std::array<uint8_t, 4>& prefix, const std::vector<SimPhoneGroup>& list) {
    Bytes b(kPhoneGroupTable, 0);
    std::copy(prefix.begin(), prefix.end(), b.begin());
    for (size_t i = 0; i < list.size() && i < kPhoneGroupRows; ++i) {
        const SimPhoneGroup& g = list[i];
        size_t r = kPrefix + i * kPhoneGroupSize;
        putText(b, r, 32, g.name);
        // In a row that is in use, the free places hold 200: with three members, places 3 to 49
        // do. Rows past the end of the list are not touched and hold zeros there.
        for (size_t m = 0; m < kGroupMembers; ++m)
            put16(b, r + 36 + 2 * m, m < g.members.size() ? g.members[m] : 200);
        put32(b, r + 136, g.count);
    }
    return b;
}

void parsePhoneGroups(const uint8_t* p, std::array<uint8_t, 4>& prefix, std::vector<SimPhoneGroup>& list) {
    std::copy(p, p + kPrefix, prefix.begin());
    list.clear();
    for (size_t i = 0; i < kPhoneGroupRows; ++i) {
        const uint8_t* r = p + kPrefix + i * kPhoneGroupSize;
        SimPhoneGroup g;
        g.name = getText(r, 33);
        // Takes all fifty places, including those that hold 200, so a group written by a client
        // always has fifty members and is sent back with the same ids.
        for (size_t m = 0; m < kGroupMembers; ++m)
            g.members.push_back(get16(r + 36 + 2 * m));
        g.count = get32(r + 136);
        list.push_back(std::move(g));
    }
}

std::string hex(uint8_t v) {
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", v);
    return t;
}

// ---- one connection ----

class ManagementExchange {
public:
    // Keeps references to the device, the peer and the log, so all three must outlive the
    // exchange.
    ManagementExchange(SimDevice& device, net::Peer& peer, const LogLine& log)
        : m_device(device), m_peer(peer), m_log(log), m_who(device.address()) {}

    void run() {
        m_sequence = m_device.addSession();
        m_device.inspect([this](const DeviceState& s) { m_faults = s.sessionFaults; });
        const uint64_t from = m_faults.fromConnection, count = m_faults.connectionCount;
        if (from > 0 && (m_sequence < from || (count > 0 && m_sequence >= from + count)))
            m_faults = SessionFaults{};
        // The delay comes before each piece sent: a reply's header and its records.
        m_peer.setReplyFaults(m_faults.replyDelayMs, m_faults.closeAfterBytes, m_faults.byteDelayMs);
        bool byClient = false;
        for (;;) {
            uint8_t head[kHead];
            const size_t before = m_peer.received().size();
            if (!m_peer.readExact(head, sizeof head)) {
                byClient = true;
                if (m_peer.received().size() > before)
                    say("incomplete request header (" + std::to_string(m_peer.received().size() - before) +
                        " bytes) -> closed");
                break;
            }
            ++m_requests;
            m_service = head[0];
            m_command = head[1];
            m_section = head[14];
            m_length = get32(head + 16);
            if (m_faults.stall) {
                say("stalled " + request());
                m_peer.drainUntilClosed();
                byClient = true;
                break;
            }
            if (m_length > kMaxRequest) {
                say(request() + " announces " + std::to_string(m_length) + " bytes -> closed");
                break;
            }
            m_payload.assign(m_length, 0);
            if (m_length > 0 && !m_peer.readExact(m_payload.data(), m_length)) {
                say(request() + " closed after " + std::to_string(m_peer.received().size()) + " bytes in all");
                byClient = true;
                break;
            }
            m_device.updateSession(m_sequence, m_peer.received(), m_requests, false);
            if (m_faults.stallStep == m_requests) {
                // The request is served (a write is taken), and its answer never goes out.
                m_muted = true;
                serve();
                say("stalled after " + request());
                m_peer.drainUntilClosed();
                byClient = true;
                break;
            }
            if (!serve())
                break;
        }
        m_peer.finish();
        m_device.updateSession(m_sequence, m_peer.received(), m_requests, byClient);
    }

private:
    std::string request() const {
        return "session " + hex(m_service) + ' ' + hex(m_command) + ' ' + hex(m_section);
    }
    void say(const std::string& line) const {
        if (m_log)
            m_log(m_who + ' ' + line);
    }

    // Sends a reply header and its records; false when the connection is to end.
    // `read` marks the reply to a read, whose length the length fault changes.
    bool reply(uint8_t status, const Bytes& records, const std::string& what, bool read = false) {
        if (m_muted)
            return true;
        Bytes body = records;
        if (m_faults.length && read)
            body.resize(*m_faults.length, 0);
        uint8_t head[kHead] = {};
        head[0] = m_service;
        head[1] = m_command;
        head[2] = status;
        head[14] = m_section;
        uint32_t length = static_cast<uint32_t>(body.size());
        for (int i = 0; i < 4; ++i)
            head[16 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        bool sent = m_peer.sendPiece(head, sizeof head);
        if (sent && !body.empty())
            sent = m_peer.sendPiece(body.data(), body.size());
        std::string line = request() + ' ' + what;
        if (m_peer.cut())
            line += " (closed after " + std::to_string(m_peer.sentBytes()) + " bytes)";
        else if (!sent)
            line += " (client gone)";
        say(line);
        return sent;
    }

    bool refuse(const std::string& why) { return reply(kReplyRefused, {}, "-> refused (" + why + ")"); }
    bool done(const std::string& what) { return reply(kReplyDone, {}, "-> " + what); }

    // Whole records of a write; the rest of a length that is not a multiple is ignored.
    size_t records(size_t size) const { return m_payload.size() / size; }

    bool serve() {
        // Comes before the dispatch, so the refused request changes nothing in the device. Just
        // the one request with that number is affected; the next is served as usual.
        if (m_faults.refuseStep == m_requests)
            return refuse("step " + std::to_string(m_requests));
        // Joins the two bytes into one number: service 0x20 with command 0x21 gives 0x2021. For
        // 0x1014 and 0x1015 the section decides as well: 0x81 means groups, any other value means
        // entries.
        switch (m_service << 8 | m_command) {
        case 0x2021: return getDeviceInfo();
        case 0x202F: return getProfiles();
        case 0x2027: return putProfiles();
        case 0x1014: return m_section == 0x81 ? getGroups() : getEntries();
        case 0x1015: return m_section == 0x81 ? putGroups() : putEntries();
        case 0x5051: return getPhoneBook();
        case 0x5052: return putPhoneTable(kPhoneEntryTable, "phone entries");
        case 0x5053: return getPhoneGroups();
        case 0x5054: return putPhoneTable(kPhoneGroupTable, "phone groups");
        case 0x5058: return putPhoneTable(kPhoneExtraTable, "phone extra entries");
        default: return refuse("unknown request");
        }
    }

    template <class T>
    T read(T DeviceState::*member) const {
        T value;
        // Copies the field out, so the records are laid out and sent after inspect has returned
        // and not while the state is being looked at.
        m_device.inspect([&](const DeviceState& s) { value = s.*member; });
        return value;
    }

    bool getDeviceInfo() {
        Bytes record;
        std::string name;
        // Record and name are taken in one call, so the log line names the same state that was
        // sent.
        m_device.inspect([&](const DeviceState& s) {
            record = deviceInfoRecord(s);
            name = s.name;
        });
        return reply(kReplyDone, record, "device info -> \"" + name.substr(0, 15) + "\"", true);
    }

    // The first `most` records of a list, in the device's layout.
    template <class T>
    bool getRecords(std::vector<T> DeviceState::*list, size_t most, Bytes (*layout)(const std::vector<T>&),
                    const char* what) {
        // An empty list gives a reply with length 0, which is a header without records.
        std::vector<T> items = read(list);
        items.resize(std::min(items.size(), most));
        return reply(kReplyDone, layout(items), std::string(what) + " -> " + std::to_string(items.size()), true);
    }
    bool getEntries() { return getRecords(&DeviceState::addressEntries, kMaxAddressEntries, entryRecords, "address entries"); }
    bool getGroups() { return getRecords(&DeviceState::addressGroups, kMaxAddressGroups, groupRecords, "address groups"); }
    bool getProfiles() { return getRecords(&DeviceState::profiles, kMaxProfiles, profileRecords, "profiles"); }

    bool getPhoneBook() {
        Bytes body;
        // One request returns both tables, entries first, in 16,004 + 804 = 16,808 bytes, taken
        // from the same state. Writing them takes two requests, 0x5052 and 0x5058.
        m_device.inspect([&](const DeviceState& s) {
            body = phoneEntryTable(s.phoneEntryPrefix, s.phoneEntries, kPhoneEntryRows);
            Bytes extra = phoneEntryTable(s.phoneExtraPrefix, s.phoneExtra, kPhoneExtraRows);
            body.insert(body.end(), extra.begin(), extra.end());
        });
        return reply(kReplyDone, body, "phone book -> " + std::to_string(body.size()) + " bytes", true);
    }
    bool getPhoneGroups() {
        Bytes body;
        m_device.inspect([&](const DeviceState& s) { body = phoneGroupTable(s.phoneGroupPrefix, s.phoneGroups); });
        return reply(kReplyDone, body, "phone groups -> " + std::to_string(body.size()) + " bytes", true);
    }

    // A write of whole records replaces the list; more than the device keeps is refused.
    template <class T>
    bool putRecords(std::vector<T> DeviceState::*list, size_t size, size_t most,
                    std::vector<T> (*parse)(const uint8_t*, size_t), const char* what) {
        // With entries of 128 bytes, a payload of 300 holds 2 and the last 44 bytes are dropped. A
        // payload shorter than one record gives 0, which empties the list and is still answered as
        // done.
        size_t n = records(size);
        if (n > most)
            return refuse(std::to_string(n) + " " + what);
        // Parsing is finished before the state is touched, so update just swaps in the complete
        // list.
        std::vector<T> items = parse(m_payload.data(), n);
        m_device.update([&](DeviceState& s) { s.*list = std::move(items); });
        return done(std::string(what) + " written: " + std::to_string(n));
    }
    bool putEntries() {
        return putRecords(&DeviceState::addressEntries, kEntrySize, kMaxAddressEntries, parseEntries, "address entries");
    }
    bool putGroups() {
        return putRecords(&DeviceState::addressGroups, kGroupSize, kMaxAddressGroups, parseGroups, "address groups");
    }
    bool putProfiles() { return putRecords(&DeviceState::profiles, kProfileSize, kMaxProfiles, parseProfiles, "profiles"); }

    bool putPhoneTable(size_t size, const char* what) {
        // Unlike the record lists, a phone table must have its exact size. The parsers rely on
        // this, as they read the full number of rows without looking at the payload length.
        if (m_payload.size() != size)
            return refuse(std::string(what) + ": " + std::to_string(m_payload.size()) + " bytes, not " +
                          std::to_string(size));
        const uint8_t* p = m_payload.data();
        m_device.update([&](DeviceState& s) {
            // The size passed in selects the table, and whatever is neither of the first two is
            // treated as phone groups, so a further table needs a branch of its own. Prefix and
            // rows are replaced together.
            if (size == kPhoneEntryTable)
                parsePhoneEntries(p, kPhoneEntryRows, s.phoneEntryPrefix, s.phoneEntries);
            else if (size == kPhoneExtraTable)
                parsePhoneEntries(p, kPhoneExtraRows, s.phoneExtraPrefix, s.phoneExtra);
            else
                parsePhoneGroups(p, s.phoneGroupPrefix, s.phoneGroups);
        });
        return done(std::string(what) + " written");
    }

    SimDevice& m_device;
    net::Peer& m_peer;
    const LogLine& m_log;
    const std::string m_who;
    SessionFaults m_faults;
    uint64_t m_sequence = 0;
    int m_requests = 0;
    bool m_muted = false;  // a stalled step: served, never answered
    // These describe the request being served and are overwritten by the next one; reply and the
    // log lines read them.
    uint8_t m_service = 0, m_command = 0, m_section = 0;
    uint32_t m_length = 0;
    Bytes m_payload;
};

}  // namespace

void serveManagementConnection(SimDevice& device, net::Peer& peer, const LogLine& log) {
    try {
        // The exchange is made for this one connection, so request count, faults and payload start
        // fresh each time.
        ManagementExchange(device, peer, log).run();
    } catch (...) {
        // Out of memory or a throwing log sink: this connection ends, the device goes on.
    }
}

}  // namespace mfpsim
