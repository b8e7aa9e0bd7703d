// mfpsim: simulated multi-function devices for tests, benchmarks and the demo.
//
// One Fleet runs any number of devices in this process, each on its own IPv4 address
// (loopback) with its own state. Tests start devices, talk to them through the real
// libraries over real sockets, and read or change a device's state directly.
#pragma once

#include "mfpsim/DiscoveryState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mfpsim {

// Faults a device can be told to show, for tests.
struct Faults {
    bool refuse = false;               // accept word 0 for every request
    bool stall = false;                // accept the connection, read the head, never answer
    long closeAfterBytes = -1;         // close the connection after sending this many reply bytes (-1: never)
    int replyDelayMs = 0;              // pause before each reply word or piece
    int byteDelayMs = 0;               // send every reply byte on its own, this long after the one before
    std::optional<int32_t> length;     // announce this length word in every query and download reply
    int32_t finalStatus = 0;           // final status word after an upload's data
};

// Largest upload a device takes (and largest table a fleet description makes); a larger or
// negative size word closes the connection.
constexpr int32_t kMaxUploadSize = 64 * 1024 * 1024;

// What the device saw of one upload (verb 1).
struct UploadRecord {
    int32_t command = 0;
    int32_t announcedSize = -1;        // the size word, -1 when none arrived
    std::vector<uint8_t> data;         // the data bytes that arrived
    bool complete = false;             // all announced bytes arrived and the final status went out
};

// One request as the device saw it.
struct RequestRecord {
    int32_t verb = 0;
    int32_t command = 0;
    std::vector<uint8_t> received;     // every byte the client sent on that connection
    uint64_t sequence = 0;             // numbers the device's requests from 1, so a record can be found again
};

// ---- the management port (5548): the device's records, in its own terms ----

// Faults of the management port, for tests.
struct SessionFaults {
    int refuseStep = 0;              // answer status 3 to the N-th request of each connection (1-based; 0: never)
    bool stall = false;              // read the first request header, never answer
    long closeAfterBytes = -1;       // close the connection after this many reply bytes in all (-1: never)
    int replyDelayMs = 0;            // pause before each reply header and each reply payload
    int byteDelayMs = 0;             // send every reply byte on its own, this long after the one before
    std::optional<uint32_t> length;  // announce this length in every reply that carries records and
                                     // send exactly that many bytes (the records cut or zero-padded)
    int stallStep = 0;               // serve the N-th request of each connection (take what it writes),
                                     // then never answer (1-based; 0: never)
    // Which connections the faults above apply to: those whose sequence number (SessionRecord::
    // sequence, 1 for a device's first connection) is fromConnection or later (0: every one),
    // and of those only the first connectionCount (0: all of them).
    uint64_t fromConnection = 0;
    uint64_t connectionCount = 0;
};

// One address-book destination as the device keeps it.
struct SimAddressEntry {
    uint16_t id = 0;
    std::string name;          // 16 bytes go on the wire
    char kind = 'e';           // 'e' e-mail, 'f' fax
    int8_t localUser = 0;
    std::string address;       // 60
    std::string password;      // 8, e-mail entries only
    std::string description;   // 19
};

struct SimAddressGroup {
    uint16_t id = 0;
    std::string name;          // 16
    char kind = 'm';           // 'm' or 'e'
    std::vector<uint16_t> members;  // at most 50 go on the wire
    std::string description;   // 19
};

// One row of a phone table. A free row has empty texts, ID 200 and count 0.
struct SimPhoneEntry {
    std::string name;    // 32
    std::string number;  // 32
    uint32_t id = 200;
    uint32_t count = 0;
};

struct SimPhoneGroup {
    std::string name;               // 32
    std::vector<uint16_t> members;  // 50 slots on the wire; those not listed go out as 200 (free)
    uint32_t count = 0;
};

struct SimProfile {
    std::string name;      // 15
    uint32_t protocol = 0; // 0 FTP, 1 HTTP, 2 CIFS
    uint32_t value20 = 0;
    std::string url;       // 191
    std::string text216, text277, text360, text376, text408;  // the other texts of a profile, carried
};

// What the management port saw of one connection.
struct SessionRecord {
    std::vector<uint8_t> received;  // every byte the client sent on it
    int requests = 0;               // request headers that arrived whole
    bool closedByClient = false;    // the client ended the connection (not the device's fault or stop)
    uint64_t sequence = 0;
};

// ---- SNMP (FleetOptions::snmpPort): the Printer MIB and Host Resources MIB of a device ----

// One marker supply (a row of prtMarkerSuppliesTable).
struct SimSupply {
    std::string name = "Black Toner";  // prtMarkerSuppliesDescription
    int32_t type = 3;                  // prtMarkerSuppliesType: 3 toner, 4 wasteToner, 5 ink, 9 opc, ...
    int32_t supplyClass = 3;           // 3 consumed, 4 receptacle that is filled
    std::string colour = "black";      // its colorant's prtMarkerColorantValue; empty: no colorant
    int32_t max = 100;                 // prtMarkerSuppliesMaxCapacity (-1 no limit, -2 unknown)
    int32_t level = 100;               // prtMarkerSuppliesLevel (-1 other, -2 unknown, -3 some remaining)
};

// One row of prtAlertTable besides those the device raises itself (supplies low or empty).
struct SimAlert {
    int32_t severity = 3;     // prtAlertSeverityLevel: 3 critical, 4 warning, 1 other
    int32_t code = 8;         // prtAlertCode: 8 jam, 501 door open, 808 input media supply empty, ...
    std::string description = "Paper jam";
};

struct SnmpState {
    std::string community = "public";  // v2c (and v1): the one community the device answers
    std::string v3User;                // v3 authPriv with SHA and AES-128; empty: no v3 user
    std::string v3AuthPassword;
    std::string v3PrivPassword;
    std::string model;                 // sysDescr and hrDeviceDescr; empty: "Orvane MFP <productId>"
    std::vector<SimSupply> supplies = defaultSupplies();
    uint32_t lifeCount = 0;            // prtMarkerLifeCount: pages printed
    // While the status word says the device works (any value but 0), it prints this many pages
    // a minute; every pagesPerUnit pages take one unit from each supply that is consumed and
    // add one to each receptacle (0: levels stay).
    double pagesPerMinute = 30;
    int32_t pagesPerUnit = 20;
    std::vector<SimAlert> alerts;
    int64_t answerRequests = -1;       // answer this many SNMP requests, then none (-1: all)
    uint64_t requestsSeen = 0;         // SNMP requests that reached the device

    static std::vector<SimSupply> defaultSupplies() {
        return {{"Black Toner", 3, 3, "black", 100, 80},
                {"Cyan Toner", 3, 3, "cyan", 100, 60},
                {"Magenta Toner", 3, 3, "magenta", 100, 40},
                {"Yellow Toner", 3, 3, "yellow", 100, 20}};
    }
};

constexpr size_t kMaxAddressEntries = 300;
constexpr size_t kMaxAddressGroups = 20;
constexpr size_t kMaxProfiles = 40;
constexpr size_t kPhoneEntryRows = 200;
constexpr size_t kPhoneExtraRows = 10;
constexpr size_t kPhoneGroupRows = 20;

struct DeviceState {
    std::string address;               // dotted-decimal IPv4 address the device listens on
    std::string name = "Orvane MFP";   // at most 20 bytes go on the wire
    std::string mac = "001122334455";  // at most 16 bytes go on the wire
    int32_t productId = 4501;
    int32_t productFirst = 1;
    int32_t productSecond = 0;
    int32_t infoFirst = 1;
    int32_t infoSecond = 0;
    int32_t status = 0;
    std::string statusText = "Ready";
    int32_t capacity = 300;            // capacity word for upload command 6
    std::map<int32_t, std::vector<uint8_t>> tables;  // download data by command code (5: colour profile)
    std::map<int32_t, UploadRecord> uploads;         // last upload by command code
    // What the device has taken: the data of the last upload of each command code that arrived
    // whole and was answered with status 0 (the firmware components of a service pack, the
    // colour profile). A colour profile taken this way (command 5, 131,072 bytes) is also what
    // later downloads of table 5 return.
    std::map<int32_t, std::vector<uint8_t>> kept;
    std::vector<RequestRecord> requests;             // every request, oldest first
    Faults faults;
    DiscoveryState discovery;                        // what the LAN discovery port answers (DiscoveryPort.h)

    // The management port. The name and the MAC address above are the device's on both ports
    // (the MAC text's first twelve hexadecimal digits give the six bytes of the record).
    std::string identity1;                 // 16 bytes go on the wire
    std::string identity2;                 // 16
    std::vector<SimAddressEntry> addressEntries;  // at most 300
    std::vector<SimAddressGroup> addressGroups;   // at most 20
    std::array<uint8_t, 4> phoneEntryPrefix{}, phoneExtraPrefix{}, phoneGroupPrefix{};
    std::vector<SimPhoneEntry> phoneEntries;  // rows from the first; rows past them are free (200 in all)
    std::vector<SimPhoneEntry> phoneExtra;    // the same for the 10 further entries
    std::vector<SimPhoneGroup> phoneGroups;   // the same for the 20 groups
    std::vector<SimProfile> profiles;         // at most 40
    SessionFaults sessionFaults;
    std::vector<SessionRecord> sessions;      // every connection to the management port, oldest first
    // Shown by the web pages: the copy settings page and the PIN page.
    std::map<std::string, std::string> copySettings{
        {"Copies", "1"}, {"Density", "Auto"}, {"Duplex", "Off"}, {"Paper", "Auto"}};
    bool pinRequired = false;
    SnmpState snmp;
};

// Prints `pages` pages on the device: the life count grows and the supplies move by the
// device's pagesPerUnit rule (consumed ones fall to 0, receptacles rise to their capacity;
// special levels stay).
void printPages(DeviceState& state, uint32_t pages);

class Device {
public:
    virtual ~Device() = default;
    virtual std::string address() const = 0;
    // A copy of the state, taken under the device's lock.
    virtual DeviceState state() const = 0;
    // Changes the state under the device's lock.
    virtual void update(const std::function<void(DeviceState&)>& change) = 0;
    // Waits until condition holds for the state (checked under the lock, at once and after
    // every change) or timeoutMs has passed; returns whether it held. A device's handlers
    // finish their bookkeeping after the client has seen the end of the connection, so tests
    // that look at a record of an aborted exchange wait for it here instead of sleeping.
    virtual bool waitUntil(const std::function<bool(const DeviceState&)>& condition, int timeoutMs) const = 0;
};

struct FleetOptions {
    uint16_t transferPort = 7777;
    uint16_t managementPort = 5548;
    // The port of every device's web pages (HTTP); 0 serves none.
    uint16_t webPort = 0;
    // The UDP port on which every device answers SNMP (the agent is net-snmp's, one per
    // process, shared by every fleet of it); 0 answers none.
    uint16_t snmpPort = 0;
    // When set, a device whose SNMP port cannot be bound is told here and serves the other
    // ports; else add() throws.
    std::function<void(const std::string& address, const std::string& reason)> snmpUnavailable;
    // Called with one line for every request served (the mfpsim program prints them).
    std::function<void(const std::string&)> log;
    // Called with every upload a device keeps (see DeviceState::kept), from the device's
    // connection thread, after the state has it and before the client reads the final status.
    std::function<void(const std::string& address, int32_t command, const std::vector<uint8_t>& data)> kept;
};

class Fleet {
public:
    explicit Fleet(FleetOptions options = {});
    ~Fleet();  // stops every device
    Fleet(const Fleet&) = delete;
    Fleet& operator=(const Fleet&) = delete;

    // Starts a device. An empty address picks a free loopback address of its own, so
    // test programs running side by side never collide. Throws std::runtime_error when
    // the address cannot be bound. A state without a table 5 gets defaultColourProfile()
    // (give tables[5] an empty vector for a device that announces 0 bytes for it).
    Device& add(DeviceState initial = {});
    std::vector<Device*> devices() const;
    void stop();

    // Moves a device of this fleet to another address: every listener of the device stops and
    // starts again at `address`, through the same steps as add(), so each port the device
    // serves moves with it; the state (records included) stays. The new address is bound
    // before the old listeners stop, so a move that cannot happen (a bad address, one in use)
    // throws std::runtime_error and leaves the device where it was. Moving to its own address
    // restarts the listeners in place.
    void move(Device& device, const std::string& address);
    // Whether every port of a device could be bound at `address` now; else the reason.
    bool canMoveTo(const std::string& address, std::string& reason) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The 131,072-byte colour profile a new device serves for download command 5: neutral
// adjustment values, the identity colour matrix, straight tone curves, a fixed pattern
// elsewhere and a valid checksum.
std::vector<uint8_t> defaultColourProfile();

// Reads a fleet description (JSON, see docs/mfpsim.md) into device states; throws
// std::runtime_error with a readable message on a bad file. Relative "file:" table paths
// are taken from baseFolder (the current folder when empty).
std::vector<DeviceState> readFleetConfig(const std::string& jsonText, const std::string& baseFolder = "");

// A loopback address in 127.1.0.0 - 127.254.255.254 where `count` consecutive addresses
// (from the one returned upward) can bind `port`, and the management port 5548 that every
// device serves as well, at the moment of the call. The search
// starts at an offset derived from the process id, so test programs running side by side
// rarely probe the same addresses. Throws std::runtime_error when none is found.
std::string findFreeLoopbackAddress(uint16_t port, int count = 1);

}  // namespace mfpsim
