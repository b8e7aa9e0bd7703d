// The steps of every session operation: which headers go out, which replies come back, the
// pauses between them, and where the records land.
#include "core/session/SessionRunner.h"

#include "core/session/DeviceWrites.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace orvane {

// SessionRunner::check() asks this before it connects, while Exchange::run() switches on the same
// values. A new operation has to go into both: listed here alone it would connect and then end
// with NotStarted, listed in run() alone it would be turned away before connecting.
bool IsSessionOperation(int operation) {
    switch (operation) {
    case SESSION_OP_GET_DEVICE_INFO:
    case SESSION_OP_GET_PROFILES:
    case SESSION_OP_PUT_PROFILES:
    case SESSION_OP_GET_ADDRESS_BOOK:
    case SESSION_OP_PUT_ADDRESS_BOOK:
    case SESSION_OP_GET_PHONE_BOOK:
    case SESSION_OP_PUT_PHONE_BOOK:
    case SESSION_OP_GET_PHONE_GROUPS:
    case SESSION_OP_PUT_PHONE_GROUPS:
    case SESSION_OP_PUT_PHONE_EXTRA: return true;
    default: return false;
    }
}

namespace {

// A failure of a step that is not the connection's: the device's refusal or a reply that
// does not fit. Caught with the stream's errors at the end of the operation.
struct StepFailure {
    SessionFailure failure;
    std::string detail;
};

// Area appears in no parameter, so callers name it explicitly. Calls come after the reply's header
// and before its body, so the announced bytes are still unread when this throws and the connection
// cannot carry another request.
template <class Area>
[[noreturn]] void tooLong(uint32_t length, const char* what) {
    throw StepFailure{SessionFailure::BadReply, "the reply announced " + std::to_string(length) + " bytes of " +
                                                    what + ", more than the " + std::to_string(Area::kSize) +
                                                    " there is room for"};
}

class Exchange {
public:
    Exchange(SessionContext& c, SessionArchive& store, SessionArchive& load, Sleeper& sleeper,
             const std::function<void(ProgressStage)>& post)
        : m_c(c), m_store(store), m_load(load), m_sleeper(sleeper), m_post(post) {}

    void run() {
        switch (m_c.operation) {
        case SESSION_OP_GET_DEVICE_INFO: return getDeviceInfo();
        case SESSION_OP_GET_PROFILES: return getProfiles();
        case SESSION_OP_PUT_PROFILES: return putProfiles();
        case SESSION_OP_GET_ADDRESS_BOOK: return getAddressBook();
        case SESSION_OP_PUT_ADDRESS_BOOK: return putAddressBook();
        case SESSION_OP_GET_PHONE_BOOK: return getPhoneBook();
        case SESSION_OP_PUT_PHONE_BOOK: return putTable(SESSION_CMD_PUT_PHONE_BOOK, m_c.phoneEntries, ConvertPhoneEntries);
        case SESSION_OP_GET_PHONE_GROUPS: return getPhoneGroups();
        case SESSION_OP_PUT_PHONE_GROUPS: return putTable(SESSION_CMD_PUT_PHONE_GROUPS, m_c.phoneGroups, ConvertPhoneGroups);
        case SESSION_OP_PUT_PHONE_EXTRA: return putTable(SESSION_CMD_PUT_PHONE_EXTRA, m_c.phoneExtra, ConvertPhoneExtra);
        default: throw StepFailure{SessionFailure::NotStarted, "no such operation"};
        }
    }

private:
    void sendHeader(uint8_t service, uint8_t command, uint8_t section, uint32_t length) {
        SendSessionHeader(m_header, service, command, section, length, m_store);
    }

    // The reply's length; a refusal ends the operation.
    uint32_t receiveHeader() {
        // The reply is read into the same m_header that carried the request, so the request's
        // fields are gone after this call.
        if (!ReceiveSessionHeader(m_header, m_load))
            throw StepFailure{SessionFailure::Refused, "the device refused the request"};
        // The number comes from the device. Callers that use it to size a read compare it with
        // their area first, because receiveRecords() does no bounds check of its own.
        return m_header.length();
    }

    // The first `count` records of an area, converted on a copy: the caller's area stays in
    // host order, so the same context can be sent again.
    template <class Area>
    void sendRecords(const Area& area, size_t bytes, void (*convert)(Area&, int)) {
        // The copy lives on the heap because an area can be large: 300 address entries of 128
        // bytes make 38400. The converter also forces terminators, so the copy keeps the caller's
        // texts unchanged as well as its byte order.
        std::unique_ptr<Area> wire(new Area(area));
        // Converts every slot of the copy, though the next step may send just the leading ones.
        convert(*wire, SESSION_TO_NETWORK);
        // `bytes` must equal the length in the header sent just before, or the two sides disagree
        // on where this message ends.
        CNexoArchive(wire->bytes.data(), static_cast<uint32_t>(bytes)).Serialize(m_store);
    }

    // Exactly `length` bytes into the start of the cleared area, then converted. Of a length
    // that is not a whole number of records, the whole records are kept and the rest of the
    // bytes, read all the same, cleared, so every slot past the count stays zero; the context
    // then says why the read is not whole, and so does a record of nothing but zero bytes
    // among those counted (what a device that pads its reply sends).
    template <class Area>
    void receiveRecords(Area& area, uint32_t length, void (*convert)(Area&, int), const char* what,
                        const char* one) {
        area.clear();
        CNexoArchive(area.bytes.data(), length).Serialize(m_load);
        size_t keep = length;
        if (length > Area::kPrefixSize)
            keep = Area::kPrefixSize + (length - Area::kPrefixSize) / Area::kRecordSize * Area::kRecordSize;
        std::fill(area.bytes.begin() + keep, area.bytes.begin() + length, uint8_t(0));
        if (keep != length)
            incomplete("the device sent " + std::to_string(length) + " bytes, not a whole number of " +
                       std::to_string(Area::kRecordSize) + "-byte " + what);
        const size_t count = (keep - std::min(keep, Area::kPrefixSize)) / Area::kRecordSize;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* r = area.record(i);
            if (std::all_of(r, r + Area::kRecordSize, [](uint8_t b) { return b == 0; })) {
                incomplete("the device sent an empty record as " + std::string(one) + " " + std::to_string(i + 1) +
                           " of " + std::to_string(count));
                break;
            }
        }
        convert(area, SESSION_TO_HOST);
    }

    // A table the device always sends whole (the phone book's three): anything else is not
    // the device's table, and writing it back would clear the rows that did not come.
    template <class Table>
    void receiveTable(Table& table, uint32_t length, void (*convert)(Table&, int), const char* what) {
        table.clear();
        CNexoArchive(table.bytes.data(), length).Serialize(m_load);
        if (length != Table::kSize)
            incomplete("the device sent " + std::to_string(length) + " bytes of " + what + ", not the " +
                       std::to_string(Table::kSize) + " of the whole table");
        convert(table, SESSION_TO_HOST);
    }

    void incomplete(const std::string& why) {
        if (m_c.incomplete.empty())
            m_c.incomplete = why;
    }

    // One section of a write: the header, the records, the device's answer. How far it came is
    // kept in the context (and told to the write it belongs to) before any failure is raised.
    template <class Area>
    void putSection(size_t index, uint8_t service, uint8_t command, uint8_t section, const Area& area, size_t bytes,
                    void (*convert)(Area&, int), bool postSending) {
        mark(index, WriteSection::Unanswered);
        sendHeader(service, command, section, static_cast<uint32_t>(bytes));
        sendRecords(area, bytes, convert);
        if (postSending)
            m_post(ProgressStage::Sending);
        if (!ReceiveSessionHeader(m_header, m_load)) {
            mark(index, WriteSection::Refused);
            throw StepFailure{SessionFailure::Refused, "the device refused the request"};
        }
        mark(index, WriteSection::Acknowledged);
    }

    void mark(size_t index, WriteSection state) {
        if (index < m_c.written.size())
            m_c.written[index] = state;
        NoteWriteSection(m_c.operation, index, state);
    }

    void pause(unsigned seconds) { m_sleeper.sleepSeconds(seconds); }

    // ---- the operations ----

    void getDeviceInfo() {
        sendHeader(SESSION_SERVICE_DEVICE, SESSION_CMD_GET_DEVICE_INFO, SESSION_SECTION_FIRST, 0);
        m_post(ProgressStage::Receiving);
        receiveHeader();  // the record is always 884 bytes, whatever the length says
        m_c.deviceInfo.clear();
        CNexoArchive(m_c.deviceInfo.bytes.data(), DeviceInfoArea::kSize).Serialize(m_load);
        ConvertDeviceInfo(m_c.deviceInfo, SESSION_TO_HOST);
    }

    void getProfiles() {
        sendHeader(SESSION_SERVICE_DEVICE, SESSION_CMD_GET_PROFILES, SESSION_SECTION_FIRST, 0);
        m_post(ProgressStage::Receiving);
        uint32_t length = receiveHeader();
        if (length > ProfileArea::kSize)
            tooLong<ProfileArea>(length, "profiles");
        m_c.profileCount = static_cast<int>(length / ProfileRecord::kSize);
        receiveRecords(m_c.profiles, length, ConvertProfiles, "profiles", "profile");
    }

    void putProfiles() {
        size_t bytes = checkedCount(m_c.profileCount, SESSION_MAX_PROFILES, "profiles") * ProfileRecord::kSize;
        putSection(0, SESSION_SERVICE_DEVICE, SESSION_CMD_PUT_PROFILES, SESSION_SECTION_FIRST, m_c.profiles, bytes,
                   ConvertProfiles, true);
    }

    void getAddressBook() {
        sendHeader(SESSION_SERVICE_ADDRESS_BOOK, SESSION_CMD_GET_ADDRESS_BOOK, SESSION_SECTION_FIRST, 0);
        m_post(ProgressStage::Receiving);
        uint32_t length = receiveHeader();
        if (length > AddressEntryArea::kSize)
            tooLong<AddressEntryArea>(length, "address entries");
        m_c.addressEntryCount = static_cast<int>(length / AddressEntryRecord::kSize);
        receiveRecords(m_c.addressEntries, length, ConvertAddressEntries, "entries", "entry");

        sendHeader(SESSION_SERVICE_ADDRESS_BOOK, SESSION_CMD_GET_ADDRESS_BOOK, SESSION_SECTION_SECOND, 0);
        m_post(ProgressStage::Receiving);
        length = receiveHeader();
        if (length > AddressGroupArea::kSize)
            tooLong<AddressGroupArea>(length, "address groups");
        m_c.addressGroupCount = static_cast<int>(length / AddressGroupRecord::kSize);
        receiveRecords(m_c.addressGroups, length, ConvertAddressGroups, "groups", "group");
    }

    void putAddressBook() {
        size_t entries =
            checkedCount(m_c.addressEntryCount, SESSION_MAX_ADDRESS_ENTRIES, "address entries") * AddressEntryRecord::kSize;
        size_t groups =
            checkedCount(m_c.addressGroupCount, SESSION_MAX_ADDRESS_GROUPS, "address groups") * AddressGroupRecord::kSize;
        putSection(0, SESSION_SERVICE_ADDRESS_BOOK, SESSION_CMD_PUT_ADDRESS_BOOK, SESSION_SECTION_FIRST,
                   m_c.addressEntries, entries, ConvertAddressEntries, false);
        pause(3);
        putSection(1, SESSION_SERVICE_ADDRESS_BOOK, SESSION_CMD_PUT_ADDRESS_BOOK, SESSION_SECTION_SECOND,
                   m_c.addressGroups, groups, ConvertAddressGroups, false);
    }

    // Read twice on the same connection; the second reply replaces the first.
    void getPhoneBook() {
        for (int round = 0; round < 2; ++round) {
            m_c.incomplete.clear();  // the second reply replaces the first, and so does its verdict
            sendHeader(SESSION_SERVICE_PHONE_BOOK, SESSION_CMD_GET_PHONE_BOOK, SESSION_SECTION_FIRST, 0);
            uint32_t length = receiveHeader();
            // The reply is the entry table and then the extra table of exactly 804 bytes:
            // anything shorter has no place for the extra table.
            if (length < PhoneExtraTable::kSize)
                throw StepFailure{SessionFailure::BadReply, "the phone-book reply announced " + std::to_string(length) +
                                                                " bytes, fewer than the " +
                                                                std::to_string(PhoneExtraTable::kSize) +
                                                                " of its extra table"};
            uint32_t entries = length - static_cast<uint32_t>(PhoneExtraTable::kSize);
            if (entries > PhoneEntryTable::kSize)
                throw StepFailure{SessionFailure::BadReply,
                                  "the phone-book reply announced " + std::to_string(length) + " bytes, more than the " +
                                      std::to_string(PhoneEntryTable::kSize + PhoneExtraTable::kSize) +
                                      " of its two tables"};
            receiveTable(m_c.phoneEntries, entries, ConvertPhoneEntries, "phone entries");
            receiveTable(m_c.phoneExtra, static_cast<uint32_t>(PhoneExtraTable::kSize), ConvertPhoneExtra,
                         "extra entries");
        }
    }

    void getPhoneGroups() {
        sendHeader(SESSION_SERVICE_PHONE_BOOK, SESSION_CMD_GET_PHONE_GROUPS, SESSION_SECTION_FIRST, 0);
        uint32_t length = receiveHeader();
        if (length > PhoneGroupTable::kSize)
            tooLong<PhoneGroupTable>(length, "phone groups");
        pause(1);
        receiveTable(m_c.phoneGroups, length, ConvertPhoneGroups, "phone groups");
        m_c.incomplete.clear();  // the second reply replaces the first
        sendHeader(SESSION_SERVICE_PHONE_BOOK, SESSION_CMD_GET_PHONE_GROUPS, SESSION_SECTION_FIRST, 0);
        m_post(ProgressStage::Receiving);
        length = receiveHeader();
        if (length > PhoneGroupTable::kSize)
            tooLong<PhoneGroupTable>(length, "phone groups");
        receiveTable(m_c.phoneGroups, length, ConvertPhoneGroups, "phone groups");
    }

    template <class Table>
    void putTable(uint8_t command, const Table& table, void (*convert)(Table&, int)) {
        putSection(0, SESSION_SERVICE_PHONE_BOOK, command, SESSION_SECTION_FIRST, table, Table::kSize, convert, false);
        pause(1);
    }

    // Bounds a caller-supplied count before it is multiplied into a byte length. Both ends are
    // allowed: of 40 profiles at most, 0 and 40 pass, -1 and 41 throw. It reports NotStarted, so
    // it belongs before an operation's first send.
    static size_t checkedCount(int count, size_t capacity, const char* what) {
        if (count < 0 || static_cast<size_t>(count) > capacity)
            throw StepFailure{SessionFailure::NotStarted, std::to_string(count) + " " + what + " to send, of at most " +
                                                              std::to_string(capacity)};
        return static_cast<size_t>(count);
    }

    SessionContext& m_c;
    SessionArchive& m_store;
    SessionArchive& m_load;
    Sleeper& m_sleeper;
    const std::function<void(ProgressStage)>& m_post;
    // One buffer for requests and replies, which works because each request is answered before the
    // next is built.
    SessionHeader m_header;
};

}  // namespace

bool RunSessionOperation(SessionContext& context, SessionArchive& store, SessionArchive& load, Sleeper& sleeper,
                         const std::function<void(ProgressStage)>& post, SessionOutcome* why) {
    SessionOutcome problem;
    context.incomplete.clear();
    context.written = {};
    context.cancelled = 0;
    post(ProgressStage::Sending);
    try {
        Exchange(context, store, load, sleeper, post).run();
        if (why)
            *why = problem;
        return true;
    } catch (const StepFailure& f) {
        problem.failure = f.failure;
        problem.detail = f.detail;
    } catch (const SessionStreamError& e) {
        problem.failure = e.result() == SocketResult::Interrupted ? SessionFailure::Cancelled
                          : e.result() == SocketResult::TimedOut  ? SessionFailure::NoReply
                                                                  : SessionFailure::ConnectionLost;
        problem.detail = e.result() == SocketResult::Interrupted ? "cancelled" : e.what();
        context.cancelled = e.result() == SocketResult::Interrupted ? 1 : 0;
        problem.replyWaitMs = e.waitMs();
    } catch (const std::bad_alloc&) {
        problem.failure = SessionFailure::ConnectionLost;
        problem.detail = "out of memory";
    }
    if (why)
        *why = problem;
    return false;
}

}  // namespace orvane
