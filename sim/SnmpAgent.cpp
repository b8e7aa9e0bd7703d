/*
 * Answers SNMP for the attached devices from one net-snmp agent inside the process, run by a
 * single background thread. attach() and detach() queue a command, wake that thread through a pipe
 * and wait for the outcome, so net-snmp and the record maps are used on one thread. A request is
 * matched to its device by the local address it was sent to, then passes prePase (answer limit),
 * checkInitial (community or user) and answerMib2. That last step looks names up in a sorted table
 * which tableFor builds from the device's state, after counting the pages printed since the last
 * table.
 */
#include "SnmpAgent.h"

// net-snmp's configuration first, then its library, then the agent's.
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/library/snmp_transport.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

namespace mfpsim {

// Adds pages to the life count and moves the supplies by the unit boundaries crossed. The part of
// a unit not yet used up is carried by the life count itself, so many small calls move a supply as
// far as one large call. With 10 pages per unit, going from 18 to 23 gives 23/10 - 18/10 = 1 unit.
void printPages(DeviceState& state, uint32_t pages) {
    SnmpState& s = state.snmp;
    uint64_t before = s.lifeCount;
    // The sum is formed in 64 bits and stops at the largest 32-bit value, so the life count never
    // wraps back to a small number. Once it is there, no further units are counted either.
    uint64_t after = std::min<uint64_t>(before + pages, UINT32_MAX);
    s.lifeCount = static_cast<uint32_t>(after);
    if (s.pagesPerUnit <= 0)
        return;
    const uint64_t per = static_cast<uint64_t>(s.pagesPerUnit);
    const int64_t units = static_cast<int64_t>(after / per - before / per);
    for (SimSupply& supply : s.supplies) {
        if (supply.level < 0)
            continue;  // other, unknown, some remaining: nothing to count down
        // Class 4 fills up as pages are printed, so its level rises towards max, or towards
        // INT32_MAX when no maximum is given. The other classes run down and stop at 0, because a
        // negative level has a meaning of its own.
        if (supply.supplyClass == 4) {
            int64_t top = supply.max > 0 ? supply.max : INT32_MAX;
            supply.level = static_cast<int32_t>(std::min<int64_t>(top, supply.level + units));
        } else {
            supply.level = static_cast<int32_t>(std::max<int64_t>(0, supply.level - units));
        }
    }
}

namespace {

using Clock = std::chrono::steady_clock;
using OidVec = std::vector<oid>;

// One object of the table. The type decides which value member counts: bytes for octet strings and
// object identifiers, number for the rest. number is a long because net-snmp takes its integer
// types in that width.
struct Entry {
    OidVec name;
    u_char type = ASN_INTEGER;
    long number = 0;
    std::string bytes;  // octet strings; object identifiers as their oid array
};

// Takes the prefix by value, so a shared base such as kMib2 stays unchanged while a longer name is
// built from it.
OidVec operator+(OidVec a, std::initializer_list<oid> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const OidVec kMib2{1, 3, 6, 1, 2, 1};

// Every object the device answers, in OID order.
std::vector<Entry> buildTable(const DeviceState& s, long uptimeTicks) {
    std::vector<Entry> t;
    auto number = [&](OidVec name, u_char type, long value) { t.push_back(Entry{std::move(name), type, value, {}}); };
    auto text = [&](OidVec name, const std::string& value) {
        t.push_back(Entry{std::move(name), ASN_OCTET_STR, 0, value});
    };
    // The caller holds the device's state for the whole build, so supplies, alerts and status
    // flags all describe the same moment.
    const SnmpState& n = s.snmp;
    const std::string model = n.model.empty() ? "Orvane MFP " + std::to_string(s.productId) : n.model;

    text(kMib2 + std::initializer_list<oid>{1, 1, 0}, model);                         // sysDescr
    number(kMib2 + std::initializer_list<oid>{1, 3, 0}, ASN_TIMETICKS, uptimeTicks);  // sysUpTime
    text(kMib2 + std::initializer_list<oid>{1, 5, 0}, s.name);                        // sysName

    // The physical address: the MAC text's first twelve hexadecimal digits.
    std::string mac;
    // Takes two characters at a time and stops after six bytes or at the first pair that does not
    // parse. Anything short of six bytes is reported further down as an empty address, not as a
    // partial one.
    for (size_t i = 0; i + 1 < s.mac.size() && mac.size() < 6; i += 2) {
        unsigned value = 0;
        if (std::sscanf(s.mac.substr(i, 2).c_str(), "%2x", &value) != 1)
            break;
        mac += static_cast<char>(value);
    }
    number(kMib2 + std::initializer_list<oid>{2, 1, 0}, ASN_INTEGER, 1);                  // ifNumber
    number(kMib2 + std::initializer_list<oid>{2, 2, 1, 1, 1}, ASN_INTEGER, 1);            // ifIndex.1
    text(kMib2 + std::initializer_list<oid>{2, 2, 1, 2, 1}, "eth0");                      // ifDescr.1
    text(kMib2 + std::initializer_list<oid>{2, 2, 1, 6, 1}, mac.size() == 6 ? mac : "");  // ifPhysAddress.1

    // What the supplies and alerts say about the device as a whole.
    bool anyLow = false, anyEmpty = false;
    // An alert row before it is numbered. Alerts derived from supplies and alerts set in the state
    // are gathered in one list, so both kinds share one run of row numbers.
    struct Raised {
        int32_t severity, code, group;
        std::string description;
        long groupIndex;
    };
    std::vector<Raised> alerts;
    for (size_t i = 0; i < n.supplies.size(); ++i) {
        const SimSupply& su = n.supplies[i];
        // Supplies that fill up, have an unknown level or have no usable maximum raise no alert,
        // since a share of the maximum cannot be read as running out for them.
        if (su.supplyClass == 4 || su.level < 0 || su.max <= 0)
            continue;
        if (su.level == 0) {
            anyEmpty = true;
            // The group index i + 1 is the row this supply gets in the supplies table below, so a
            // client can go from the alert to the supply. Both must keep the same numbering.
            alerts.push_back(
                {3, su.type == 5 || su.type == 6 ? 1102 : 1101, 11, su.name + " empty", static_cast<long>(i + 1)});
        } else if (static_cast<int64_t>(su.level) * 100 <= static_cast<int64_t>(su.max) * 10) {
            anyLow = true;
            alerts.push_back(
                {4, su.type == 5 || su.type == 6 ? 1105 : 1104, 11, su.name + " low", static_cast<long>(i + 1)});
        }
    }
    bool jam = false, door = false, noPaper = false, critical = anyEmpty, warning = anyLow;
    for (const SimAlert& a : n.alerts) {
        // Alerts from the state keep their own severity and code and are all filed under group 1,
        // index 1. They also feed the flags, so a severity of 3 here marks the device down just as
        // an empty supply does.
        alerts.push_back({a.severity, a.code, 1, a.description, 1});
        jam = jam || a.code == 8;
        door = door || a.code == 501 || a.code == 3;
        noPaper = noPaper || a.code == 808;
        critical = critical || a.severity == 3;
        warning = warning || a.severity == 4 || a.severity == 5;
    }
    // hrPrinterDetectedErrorState: lowPaper(0) noPaper(1) lowToner(2) noToner(3) doorOpen(4) jammed(5) ...
    std::string flags(2, '\0');
    // SNMP numbers the bits of such a string from the most significant bit of the first byte. Bit
    // 2 is 0x20 and bit 4 is 0x08, so low toner with an open door gives 0x28 in the first byte.
    auto flag = [&](int bit) { flags[static_cast<size_t>(bit / 8)] |= static_cast<char>(0x80 >> (bit % 8)); };
    if (noPaper)
        flag(1);
    if (anyLow)
        flag(2);
    if (anyEmpty)
        flag(3);
    if (door)
        flag(4);
    if (jam)
        flag(5);
    const long deviceStatus = critical ? 5 : warning ? 3 : 2;         // down, warning, running
    // A critical condition hides the working state: a device with an empty supply reports 1 even
    // while its status word is not zero.
    const long printerStatus = critical ? 1 : s.status != 0 ? 4 : 3;  // other, printing, idle

    const OidVec hrDevice = kMib2 + std::initializer_list<oid>{25, 3, 2, 1};
    number(hrDevice + std::initializer_list<oid>{1, 1}, ASN_INTEGER, 1);  // hrDeviceIndex
    {
        // The value is stored as the raw memory of the oid array, with its length in bytes, which
        // is the form snmp_set_var_typed_value expects for ASN_OBJECT_ID.
        OidVec printerType{1, 3, 6, 1, 2, 1, 25, 3, 1, 5};  // hrDevicePrinter
        t.push_back(
            Entry{hrDevice + std::initializer_list<oid>{2, 1}, ASN_OBJECT_ID, 0,
                  std::string(reinterpret_cast<const char*>(printerType.data()), printerType.size() * sizeof(oid))});
    }
    text(hrDevice + std::initializer_list<oid>{3, 1}, model);
    number(hrDevice + std::initializer_list<oid>{5, 1}, ASN_INTEGER, deviceStatus);
    const OidVec hrPrinter = kMib2 + std::initializer_list<oid>{25, 3, 5, 1};
    number(hrPrinter + std::initializer_list<oid>{1, 1}, ASN_INTEGER, printerStatus);
    text(hrPrinter + std::initializer_list<oid>{2, 1}, flags);

    const OidVec prt = kMib2 + std::initializer_list<oid>{43};
    number(prt + std::initializer_list<oid>{10, 2, 1, 4, 1, 1}, ASN_COUNTER, static_cast<long>(n.lifeCount));

    // Colorants: each colour once, in the order the supplies name them.
    std::vector<std::string> colours;
    // Runs parallel to n.supplies: the colorant row of each supply, counted from 1, or 0 for a
    // supply without a colour. Supplies coloured black, cyan, black give 1, 2, 1 and two colorant
    // rows.
    std::vector<long> colorantOf;
    for (const SimSupply& su : n.supplies) {
        if (su.colour.empty()) {
            colorantOf.push_back(0);
            continue;
        }
        auto it = std::find(colours.begin(), colours.end(), su.colour);
        if (it == colours.end()) {
            colours.push_back(su.colour);
            colorantOf.push_back(static_cast<long>(colours.size()));
        } else {
            colorantOf.push_back(static_cast<long>(it - colours.begin() + 1));
        }
    }
    const OidVec supplies = prt + std::initializer_list<oid>{11, 1, 1};
    for (size_t i = 0; i < n.supplies.size(); ++i) {
        const SimSupply& su = n.supplies[i];
        // Rows count from 1. The 1 in front of the row is the device index, the same one
        // hrDeviceIndex reports, and the alert and colorant tables are indexed the same way.
        const oid row = static_cast<oid>(i + 1);
        number(supplies + std::initializer_list<oid>{2, 1, row}, ASN_INTEGER, 1);  // prtMarkerSuppliesMarkerIndex
        number(supplies + std::initializer_list<oid>{3, 1, row}, ASN_INTEGER, colorantOf[i]);
        number(supplies + std::initializer_list<oid>{4, 1, row}, ASN_INTEGER, su.supplyClass);
        number(supplies + std::initializer_list<oid>{5, 1, row}, ASN_INTEGER, su.type);
        text(supplies + std::initializer_list<oid>{6, 1, row}, su.name);
        number(supplies + std::initializer_list<oid>{7, 1, row}, ASN_INTEGER,
               su.max == 100 ? 19 : 7);  // percent, impressions
        number(supplies + std::initializer_list<oid>{8, 1, row}, ASN_INTEGER, su.max);
        number(supplies + std::initializer_list<oid>{9, 1, row}, ASN_INTEGER, su.level);
    }
    const OidVec colorants = prt + std::initializer_list<oid>{12, 1, 1};
    for (size_t j = 0; j < colours.size(); ++j) {
        const oid row = static_cast<oid>(j + 1);
        number(colorants + std::initializer_list<oid>{2, 1, row}, ASN_INTEGER, 1);  // prtMarkerColorantMarkerIndex
        number(colorants + std::initializer_list<oid>{3, 1, row}, ASN_INTEGER, 3);  // role: process
        text(colorants + std::initializer_list<oid>{4, 1, row}, colours[j]);
        number(colorants + std::initializer_list<oid>{5, 1, row}, ASN_INTEGER, 256);  // tonality
    }
    const OidVec alertTable = prt + std::initializer_list<oid>{18, 1, 1};
    // Row numbers follow the gathered list, supply alerts first, so they are not stable: a supply
    // that becomes low moves the alerts of the state down by one row.
    for (size_t k = 0; k < alerts.size(); ++k) {
        const Raised& a = alerts[k];
        const oid row = static_cast<oid>(k + 1);
        number(alertTable + std::initializer_list<oid>{2, 1, row}, ASN_INTEGER, a.severity);
        number(alertTable + std::initializer_list<oid>{3, 1, row}, ASN_INTEGER, 4);  // training: field service
        number(alertTable + std::initializer_list<oid>{4, 1, row}, ASN_INTEGER, a.group);
        number(alertTable + std::initializer_list<oid>{5, 1, row}, ASN_INTEGER, a.groupIndex);
        number(alertTable + std::initializer_list<oid>{6, 1, row}, ASN_INTEGER, 0);
        number(alertTable + std::initializer_list<oid>{7, 1, row}, ASN_INTEGER, a.code);
        text(alertTable + std::initializer_list<oid>{8, 1, row}, a.description);
        number(alertTable + std::initializer_list<oid>{9, 1, row}, ASN_TIMETICKS, 0);
    }
    // The rows above were added one row at a time, but OID order puts a whole column before the
    // next one. answerMib2 searches with lower_bound and steps to the next entry, and both need
    // this sort.
    std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) {
        return snmp_oid_compare(a.name.data(), a.name.size(), b.name.data(), b.name.size()) < 0;
    });
    return t;
}

// What the agent keeps for one attached device. It is created and deleted by commands on the agent
// thread. The device and the log are borrowed, so both must outlive the record, that is, stay
// alive until detach() has returned.
struct Record {
    SimDevice* device = nullptr;
    uint32_t address = 0;  // network order
    std::string text;
    netsnmp_session* session = nullptr;
    const LogLine* log = nullptr;
    // When pages were last counted, starting at the attach. pageRemainder holds the fraction of a
    // page left over from that count.
    Clock::time_point workClock = Clock::now();
    double pageRemainder = 0;
};

}  // namespace

// State shared between callers and the agent thread. The mutex covers the command queue alone; the
// maps, users and cached table have no lock and may be touched only on the agent thread, which is
// why attach() and detach() go through post().
struct SnmpAgent::Impl {
    std::mutex mutex;  // the command queue
    std::deque<std::function<void()>> commands;
    int wake[2] = {-1, -1};
    std::thread thread;
    Clock::time_point started = Clock::now();

    // The agent thread's own: records by address (network order) and by device.
    std::map<uint32_t, Record*> byAddress;
    std::map<SimDevice*, Record*> byDevice;
    // SNMPv3 users already created in the library, with their authentication and privacy
    // passwords. Entries stay after a detach, so a user name keeps its first passwords for as long
    // as the process runs.
    std::map<std::string, std::pair<std::string, std::string>> users;

    // The table of the request being answered (GETBULK calls the handler once per row).
    const void* cachedFor = nullptr;
    long cachedRequest = -1;
    Record* cachedRecord = nullptr;
    std::vector<Entry> cachedTable;

    // The net-snmp callbacks are registered without a client pointer and find the agent through
    // this one instead.
    static Impl* self;

    void run();
    void post(std::function<void()> command);

    // Finds the device by the local address of the datagram, the one the client sent to, because
    // every device has a socket on its own address. Returns null when the transport data is
    // missing, too short or not IPv4, or when no device is attached there. The key is in network
    // order, as inet_pton delivers it in attach().
    Record* recordFor(const void* transportData, int length) {
        if (!transportData || length < static_cast<int>(sizeof(netsnmp_indexed_addr_pair)))
            return nullptr;
        const auto* pair = static_cast<const netsnmp_indexed_addr_pair*>(transportData);
        const auto* local = reinterpret_cast<const sockaddr_in*>(&pair->local_addr);
        if (local->sin_family != AF_INET)
            return nullptr;
        auto it = byAddress.find(local->sin_addr.s_addr);
        return it == byAddress.end() ? nullptr : it->second;
    }

    // Silent when the device was attached without a log or when the log it was given is empty.
    void logLine(Record* r, const std::string& line) {
        if (r->log && *r->log)
            (*r->log)(r->text + " snmp " + line);
    }

    // Returns the table for this request, building it on the first call and reusing it for later
    // calls with the same session, request id and record. A walk over many rows within one request
    // therefore sees a single state. The reference holds until a call for another request rebuilds
    // the table.
    const std::vector<Entry>& tableFor(Record* r, netsnmp_agent_request_info* reqinfo) {
        const void* asp = reqinfo->asp;
        long request = reqinfo->asp && reqinfo->asp->pdu ? reqinfo->asp->pdu->reqid : -1;
        if (asp == cachedFor && request == cachedRequest && r == cachedRecord)
            return cachedTable;
        // SNMP time ticks are hundredths of a second, so 12345 ms becomes 1234. The count starts
        // with the agent, not with the attach, and is shared by all devices.
        long ticks = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count() / 10);
        r->device->update([&](DeviceState& s) {
            // The device works while its status word says so: pages go by, supplies move.
            Clock::time_point now = Clock::now();
            double seconds = std::chrono::duration<double>(now - r->workClock).count();
            // The clock moves on even when the device is idle, so idle time up to this request is
            // not counted as printing later. The status at this moment decides for the whole
            // interval since the last table.
            r->workClock = now;
            if (s.status != 0 && s.snmp.pagesPerMinute > 0) {
                // At 30 pages a minute, 5 seconds give 2.5 pages: two are printed now and the half
                // waits for the next table. Without the remainder, frequent requests would each
                // round down to nothing and the counters would stand still.
                r->pageRemainder += seconds * s.snmp.pagesPerMinute / 60.0;
                double whole = std::floor(r->pageRemainder);
                r->pageRemainder -= whole;
                // The cap keeps the value within uint32_t, since converting a larger double would
                // be undefined.
                printPages(s, static_cast<uint32_t>(std::min(whole, 4e9)));
            }
            // Built in the same update as the page count, so the table already shows the pages
            // just added.
            cachedTable = buildTable(s, ticks);
        });
        cachedFor = asp;
        cachedRequest = request;
        cachedRecord = r;
        return cachedTable;
    }
};

SnmpAgent::Impl* SnmpAgent::Impl::self = nullptr;

namespace {

const char* commandName(int command) {
    switch (command) {
    case SNMP_MSG_GET: return "get";
    case SNMP_MSG_GETNEXT: return "getnext";
    case SNMP_MSG_GETBULK: return "getbulk";
    case SNMP_MSG_SET: return "set";
    default: return "request";
    }
}

const char* versionName(long version) {
    return version == SNMP_VERSION_3 ? "v3" : version == SNMP_VERSION_2c ? "v2c" : "v1";
}

// Whether a request may reach the device at all: a device told to answer no more drops it
// before anything is read.
int prePase(netsnmp_session*, netsnmp_transport*, void* data, int length) {
    SnmpAgent::Impl* impl = SnmpAgent::Impl::self;
    Record* r = impl ? impl->recordFor(data, length) : nullptr;
    // Returning 0 makes net-snmp drop the datagram without a reply, so the client sees a timeout
    // and no error.
    if (!r)
        return 0;
    bool answer = true;
    r->device->update([&](DeviceState& s) {
        // Counting comes before the access check, so refused requests use up the limit too. With
        // answerRequests at 2 the third request is dropped, 0 drops all of them, and a negative
        // value sets no limit.
        ++s.snmp.requestsSeen;
        if (s.snmp.answerRequests >= 0 && s.snmp.requestsSeen > static_cast<uint64_t>(s.snmp.answerRequests))
            answer = false;
    });
    if (!answer)
        impl->logLine(r, "request not answered (the device answers no more)");
    return answer ? 1 : 0;
}

// The device's own access rule in place of a view table: v1 and v2c only with its community
// (another gets no answer at all), v3 only its user with authentication and privacy.
int checkInitial(int, int, void* serverArg, void*) {
    auto* view = static_cast<view_parameters*>(serverArg);
    SnmpAgent::Impl* impl = SnmpAgent::Impl::self;
    netsnmp_pdu* pdu = view->pdu;
    Record* r = impl ? impl->recordFor(pdu->transport_data, pdu->transport_data_length) : nullptr;
    if (!r) {
        // The verdict travels in errorcode, where 0 lets the request through. The return value of
        // the callback is 0 either way.
        view->errorcode = 1;
        return 0;
    }
    SnmpState snmp;
    // Copies the settings out, so that the comparison and the log line below run without holding
    // the device's lock.
    r->device->inspect([&](const DeviceState& s) { snmp = s.snmp; });
    bool allowed;
    std::string who;
    if (pdu->version == SNMP_VERSION_3) {
        who = std::string("user \"") + (pdu->securityName ? pdu->securityName : "") + "\"";
        // An empty v3User turns SNMPv3 off for the device. The name is compared as well because
        // all devices share one engine: a user created for another device authenticates there but
        // must not get in here.
        allowed = !snmp.v3User.empty() && pdu->securityName && snmp.v3User == pdu->securityName &&
                  pdu->securityLevel == SNMP_SEC_LEVEL_AUTHPRIV;
    } else {
        std::string community(reinterpret_cast<const char*>(pdu->community), pdu->community ? pdu->community_len : 0);
        who = "community \"" + community + "\"";
        allowed = community == snmp.community;
    }
    view->errorcode = allowed ? 0 : 1;
    size_t names = 0;
    for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable)
        ++names;
    impl->logLine(r, std::string(versionName(pdu->version)) + " " + commandName(pdu->command) + " " +
                         std::to_string(names) + (names == 1 ? " name" : " names") +
                         (allowed ? "" : " -> refused: " + who));
    return 0;
}

// Every object of every device is in view once the request got past checkInitial.
int checkView(int, int, void* serverArg, void*) {
    static_cast<view_parameters*>(serverArg)->errorcode = 0;
    return 0;
}

// Answers the names of one request from the device's table. GET wants an exact match and GETNEXT
// the first entry after the name. net-snmp turns GETBULK into a series of GETNEXT steps, so it
// needs no case of its own.
int answerMib2(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* reqinfo,
               netsnmp_request_info* requests) {
    SnmpAgent::Impl* impl = SnmpAgent::Impl::self;
    netsnmp_pdu* pdu = reqinfo->asp ? reqinfo->asp->pdu : nullptr;
    Record* r = impl && pdu ? impl->recordFor(pdu->transport_data, pdu->transport_data_length) : nullptr;
    // Static because table is a reference that may be bound to it. With this empty table a GET
    // yields noSuchInstance and a GETNEXT finds nothing.
    static const std::vector<Entry> none;
    const std::vector<Entry>& table = r ? impl->tableFor(r, reqinfo) : none;
    auto less = [](const Entry& e, const netsnmp_variable_list* vb) {
        return snmp_oid_compare(e.name.data(), e.name.size(), vb->name, vb->name_length) < 0;
    };
    auto set = [](netsnmp_variable_list* vb, const Entry& e) {
        if (e.type == ASN_OCTET_STR || e.type == ASN_OBJECT_ID)
            snmp_set_var_typed_value(vb, e.type, e.bytes.data(), e.bytes.size());
        else
            snmp_set_var_typed_value(vb, e.type, &e.number, sizeof e.number);
    };
    for (netsnmp_request_info* q = requests; q; q = q->next) {
        if (q->processed)
            continue;
        netsnmp_variable_list* vb = q->requestvb;
        // Yields the first entry that is not before the asked name: the object itself if it
        // exists, otherwise its successor.
        auto it = std::lower_bound(table.begin(), table.end(), vb, less);
        switch (reqinfo->mode) {
        case MODE_GET:
            if (it != table.end() && snmp_oid_compare(it->name.data(), it->name.size(), vb->name, vb->name_length) == 0)
                set(vb, *it);
            else
                snmp_set_var_typed_value(vb, SNMP_NOSUCHINSTANCE, nullptr, 0);
            break;
        case MODE_GETNEXT:
            // On an exact match the found entry is the name just asked for, so GETNEXT must step
            // past it. Without this step a walk would return the same object forever.
            if (it != table.end() && snmp_oid_compare(it->name.data(), it->name.size(), vb->name, vb->name_length) == 0)
                ++it;
            // Past the last entry the variable is left untouched, which tells net-snmp that this
            // subtree has nothing more to offer.
            if (it != table.end()) {
                snmp_set_var_objid(vb, it->name.data(), it->name.size());
                set(vb, *it);
            }
            break;
        default: netsnmp_set_request_error(reqinfo, q, SNMP_ERR_NOTWRITABLE); break;
        }
    }
    return SNMP_ERR_NOERROR;
}

int dropLogLine(int, int, void*, void*) {
    return 0;
}

}  // namespace

// Queues a command for the agent thread and may be called from any thread. The command goes in
// before the wake byte, so the thread finds it when it wakes.
void SnmpAgent::Impl::post(std::function<void()> command) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(std::move(command));
    }
    // The result of the write can be ignored: the pipe does not block, and if it is full, bytes
    // that will wake the thread are already waiting in it.
    char byte = 1;
    (void)!::write(wake[1], &byte, 1);
}

void SnmpAgent::Impl::run() {
    // The library as a client of this process would set it up too (no files read or written,
    // no MIB files, no log lines), then the agent part.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    char noMibs[] = "mibs :";
    netsnmp_config_remember(noMibs);
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, dropLogLine, nullptr);
    snmp_enable_calllog();
    // Role 0 makes this a master agent that serves requests itself, not a subagent of another
    // daemon. It must be set before init_agent, which acts on it.
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0);
    init_agent("mfpsim");
    init_snmp("mfpsim");
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_ACM_CHECK_INITIAL, checkInitial, nullptr);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_ACM_CHECK, checkView, nullptr);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_ACM_CHECK_SUBTREE, checkView, nullptr);
    // One read-only registration covers the whole mib-2 subtree for all devices. Which device is
    // meant is worked out for each request in answerMib2.
    netsnmp_handler_registration* reg =
        netsnmp_create_handler_registration("mfpsim", answerMib2, kMib2.data(), kMib2.size(), HANDLER_CAN_RONLY);
    netsnmp_register_handler(reg);

    // Each device adds a UDP socket, and a plain fd_set ends at FD_SETSIZE descriptors. The large
    // set can hold numbers beyond that.
    netsnmp_large_fd_set fds;
    netsnmp_large_fd_set_init(&fds, 65536);
    for (;;) {
        NETSNMP_LARGE_FD_ZERO(&fds);
        int numfds = 0, block = 1;
        timeval tv{1, 0};
        snmp_select_info2(&numfds, &fds, &tv, &block);
        NETSNMP_LARGE_FD_SET(wake[0], &fds);
        numfds = std::max(numfds, wake[0] + 1);
        timeval limit{1, 0};
        // When block stays set, the library has no timer pending and the wait is limited to one
        // second. Otherwise tv holds the time until its next timer is due.
        timeval* wait = block ? &limit : &tv;
        int count = netsnmp_large_fd_set_select(numfds, &fds, nullptr, nullptr, wait);
        if (count > 0) {
            if (NETSNMP_LARGE_FD_ISSET(wake[0], &fds)) {
                char buffer[64];
                // Empties the pipe, so several posts cost one wakeup. The loop ends because the
                // read end does not block; on a blocking pipe it would hang here.
                while (::read(wake[0], buffer, sizeof buffer) > 0) {
                }
                // The queue is taken over in one step and run without the mutex, so callers can
                // post while commands run. Commands run in the order posted and between requests,
                // so a record is not deleted while a request is using it.
                std::deque<std::function<void()>> todo;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    todo.swap(commands);
                }
                for (auto& c : todo)
                    c();
                NETSNMP_LARGE_FD_CLR(wake[0], &fds);
                // Sockets closed by a command may still be marked: ask again.
                continue;
            }
            // Reads the waiting datagrams and calls prePase, checkInitial and answerMib2 from
            // here, on this thread.
            snmp_read2(&fds);
        } else if (count == 0) {
            snmp_timeout();
        }
        netsnmp_check_outstanding_agent_requests();
    }
}

// Created on first use and never destroyed. The detached agent thread loops without an end and
// must find its Impl valid even while the process exits. If the constructor throws, the next call
// tries again.
SnmpAgent& SnmpAgent::instance() {
    static SnmpAgent* agent = new SnmpAgent();
    return *agent;
}

SnmpAgent::SnmpAgent() : m_impl(new Impl()) {
    if (::pipe2(m_impl->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("mfpsim: no pipe for the SNMP agent");
    // The pipe and self must be in place before the thread starts, since run() waits on the pipe
    // and its callbacks read self.
    Impl::self = m_impl;
    m_impl->thread = std::thread([impl = m_impl] { impl->run(); });
    m_impl->thread.detach();
}

// Starts answering for the device at the address and returns once the agent thread has done so, or
// throws with the reason. It must not be called on the agent thread, for example from a log
// function, because it would wait for itself.
void SnmpAgent::attach(SimDevice& device, const std::string& address, uint16_t port, const LogLine* log) {
    SnmpState snmp;
    device.inspect([&](const DeviceState& s) { snmp = s.snmp; });
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        throw std::runtime_error("mfpsim: not an IPv4 address: \"" + address + "\"");
    // Shared because std::function needs a copyable target and a promise can only be moved. The
    // string carries the error back, empty for success, as an exception leaving the command would
    // end the process.
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = done->get_future();
    Impl* impl = m_impl;
    impl->post([impl, &device, address, port, log, snmp, parsed, done] {
        // Records are found by address alone, so a second device on the same address is refused
        // even with another port.
        if (impl->byAddress.count(parsed.s_addr)) {
            done->set_value("mfpsim: " + address + " already answers SNMP");
            return;
        }
        if (!snmp.v3User.empty()) {
            auto known = impl->users.find(snmp.v3User);
            std::pair<std::string, std::string> keys{snmp.v3AuthPassword, snmp.v3PrivPassword};
            if (known != impl->users.end() && known->second != keys) {
                done->set_value("mfpsim: the SNMPv3 user \"" + snmp.v3User +
                                "\" has other passwords on another device (the devices share one SNMP engine)");
                return;
            }
            if (known == impl->users.end()) {
                std::string line = snmp.v3User + " SHA " + snmp.v3AuthPassword + " AES " + snmp.v3PrivPassword;
                // The parser takes a non-const, null-terminated char pointer, hence the copy.
                std::vector<char> writable(line.begin(), line.end());
                writable.push_back('\0');
                usm_parse_create_usmUser(const_cast<char*>("createUser"), writable.data());
                impl->users[snmp.v3User] = keys;
            }
        }
        std::string endpoint = "udp:" + address + ":" + std::to_string(port);
        netsnmp_transport* transport = netsnmp_transport_open_server("snmp", endpoint.c_str());
        if (!transport) {
            done->set_value("mfpsim: cannot answer SNMP on " + address + ":" + std::to_string(port) +
                            " (the UDP port cannot be bound)");
            return;
        }
        // The session settings for an agent's listening side: any version is accepted, and for
        // SNMPv3 this side is the authoritative engine. handle_snmp_packet is the agent library's
        // own entry point, which leads on to the access callbacks and to answerMib2.
        netsnmp_session templ;
        snmp_sess_init(&templ);
        templ.version = SNMP_DEFAULT_VERSION;
        templ.peername = SNMP_DEFAULT_PEERNAME;
        templ.community_len = SNMP_DEFAULT_COMMUNITY_LEN;
        templ.local_port = SNMP_DEFAULT_REMPORT;
        templ.callback = handle_snmp_packet;
        templ.authenticator = nullptr;
        templ.flags = static_cast<u_long>(netsnmp_ds_get_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_FLAGS));
        templ.isAuthoritative = SNMP_SESS_AUTHORITATIVE;
        // prePase is installed as the hook that runs before a datagram is parsed, which is what
        // lets a device stay silent.
        netsnmp_session* session = snmp_add(&templ, transport, prePase, nullptr);
        if (!session) {
            done->set_value("mfpsim: the SNMP agent cannot serve " + address);
            return;
        }
        auto* r = new Record();
        r->device = &device;
        r->address = parsed.s_addr;
        r->text = address;
        r->session = session;
        r->log = log;
        // Entered only after every step has succeeded, so a failed attach leaves no record behind.
        // No request can slip in before this, since requests are read on this same thread.
        impl->byAddress[parsed.s_addr] = r;
        impl->byDevice[&device] = r;
        done->set_value("");
    });
    std::string error = result.get();
    if (!error.empty())
        throw std::runtime_error(error);
}

// Stops answering for the device and waits until that is done; afterwards the agent holds no
// pointer to it and it may be destroyed. A device that is not attached is left alone. The caller
// must not hold the device's lock, because the agent thread may need it to finish a request first.
void SnmpAgent::detach(SimDevice& device) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    Impl* impl = m_impl;
    impl->post([impl, &device, done] {
        auto it = impl->byDevice.find(&device);
        if (it != impl->byDevice.end()) {
            Record* r = it->second;
            snmp_close(r->session);
            impl->byAddress.erase(r->address);
            impl->byDevice.erase(it);
            // A later Record could be allocated at the same address and then match the cached
            // table of this device, so the cache key is cleared before the delete.
            if (impl->cachedRecord == r) {
                impl->cachedRecord = nullptr;
                impl->cachedFor = nullptr;
            }
            delete r;
        }
        done->set_value();
    });
    result.get();
}

}  // namespace mfpsim
