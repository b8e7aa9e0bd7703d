// The fleet description that `mfpsim --config` reads (format: docs/mfpsim.md).
#include "mfpsim/Fleet.h"

#include "DiscoveryConfig.h"
#include "TransferPort.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace mfpsim {

namespace {

using nlohmann::json;

// Ends the reading with a std::runtime_error under a common prefix. Because it is marked noreturn,
// callers need no return or else after it: the checks below simply go on with the valid case.
// Inside a device, wrong() and unknown() call it with the device index and the key added.
[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error("mfpsim: fleet description: " + message);
}

// Maps a JSON key to a pointer to the DeviceState member it fills, so a plain text field needs one
// row here and no branch in read(). The rows are looked up before the named branches, so a key
// listed here never reaches a branch of the same name.
const std::map<std::string, std::string DeviceState::*> kTexts = {
    {"address", &DeviceState::address},
    {"name", &DeviceState::name},
    {"mac", &DeviceState::mac},
    {"statusText", &DeviceState::statusText},
    {"identity1", &DeviceState::identity1},
    {"identity2", &DeviceState::identity2},
};

// The same scheme for int32_t members. Values from this table go through integer(), which accepts
// the whole int32_t range; a field that needs narrower limits has to have its own branch calling
// wide().
const std::map<std::string, int32_t DeviceState::*> kNumbers = {
    {"productId", &DeviceState::productId},   {"productFirst", &DeviceState::productFirst},
    {"productSecond", &DeviceState::productSecond}, {"infoFirst", &DeviceState::infoFirst},
    {"infoSecond", &DeviceState::infoSecond}, {"status", &DeviceState::status},
    {"capacity", &DeviceState::capacity},
};

// Turns the JSON object of one device into a DeviceState. The readers start from a
// default-constructed value, overwrite what the JSON names and throw at the first bad value, so a
// caller never gets a half-read state and a key left out keeps its default. The key passed down
// grows into a full path, such as snmp.supplies[0].level, which lets a message point at the exact
// spot.
class DeviceReader {
public:
    // The index counts from 0, as the position in the "devices" list does, and serves the error
    // messages; the folder is where relative table files are looked up.
    DeviceReader(size_t index, const std::string& baseFolder) : m_index(index), m_base(baseFolder) {}

    // Dispatches each member by its key: first the two tables, then the keys that need a reader of
    // their own, and last unknown(), so a misspelt key is an error and not silently ignored.
    DeviceState read(const json& j) {
        if (!j.is_object())
            fail("device " + std::to_string(m_index) + " must be an object");
        DeviceState s;
        // The library keeps object members sorted by name, not in the order of the text, so no
        // branch may count on another key having been read before it.
        for (const auto& [key, value] : j.items()) {
            if (auto t = kTexts.find(key); t != kTexts.end())
                s.*(t->second) = text(value, key);
            else if (auto n = kNumbers.find(key); n != kNumbers.end())
                s.*(n->second) = integer(value, key);
            else if (key == "tables")
                readTables(value, s.tables);
            else if (key == "faults")
                s.faults = readFaults(value);
            else if (key == "discovery")
                s.discovery = readDiscoveryConfig(value, m_index);
            else if (key == "sessionFaults")
                s.sessionFaults = readSessionFaults(value);
            else if (key == "snmp")
                s.snmp = readSnmp(value);
            else if (key == "addressEntries")
                s.addressEntries = list(value, key, kMaxAddressEntries, &DeviceReader::addressEntry);
            else if (key == "addressGroups")
                s.addressGroups = list(value, key, kMaxAddressGroups, &DeviceReader::addressGroup);
            else if (key == "profiles")
                s.profiles = list(value, key, kMaxProfiles, &DeviceReader::profile);
            else if (key == "phoneEntries")
                s.phoneEntries = list(value, key, kPhoneEntryRows, &DeviceReader::phoneEntry);
            else if (key == "phoneExtra")
                s.phoneExtra = list(value, key, kPhoneExtraRows, &DeviceReader::phoneEntry);
            else if (key == "phoneGroups")
                s.phoneGroups = list(value, key, kPhoneGroupRows, &DeviceReader::phoneGroup);
            else if (key == "phoneEntryPrefix")
                s.phoneEntryPrefix = prefix(value, key);
            else if (key == "phoneExtraPrefix")
                s.phoneExtraPrefix = prefix(value, key);
            else if (key == "phoneGroupPrefix")
                s.phoneGroupPrefix = prefix(value, key);
            else if (key == "copySettings")
                s.copySettings = readTexts(value, key);
            else if (key == "pinRequired")
                s.pinRequired = boolean(value, key);
            else
                unknown(key);
        }
        return s;
    }

private:
    // Reports a bad value of a known key. For device 2 and key faults.stall the text ends in:
    // device 2: "faults.stall" must be true or false.
    [[noreturn]] void wrong(const std::string& key, const std::string& what) const {
        fail("device " + std::to_string(m_index) + ": \"" + key + "\" " + what);
    }
    [[noreturn]] void unknown(const std::string& key) const {
        fail("device " + std::to_string(m_index) + ": unknown key \"" + key + "\"");
    }

    std::string text(const json& v, const std::string& key) const {
        if (!v.is_string())
            wrong(key, "must be a text");
        return v.get<std::string>();
    }
    bool boolean(const json& v, const std::string& key) const {
        if (!v.is_boolean())
            wrong(key, "must be true or false");
        return v.get<bool>();
    }
    // Reads an integer and checks it against low and high, both included; the narrower readers
    // build on it, so their casts cannot lose bits. A number written as 1.0 or 1e3 counts as
    // floating point and is refused. The high limit must not be negative, because the first
    // comparison converts it to unsigned.
    long long wide(const json& v, const std::string& key, long long low, long long high) const {
        if (!v.is_number_integer())
            wrong(key, "must be an integer");
        // A value above the long long range is stored as unsigned and would wrap when read as
        // signed. Without this test 18446744073709551615 would become -1 and pass for a key whose
        // low limit is -1, such as faults.closeAfterBytes.
        if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(high))
            wrong(key, "must be at most " + std::to_string(high));
        // Whatever gets here fits long long, so the range test below compares the number as it was
        // written.
        long long n = v.get<long long>();
        if (n < low || n > high)
            wrong(key, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
        return n;
    }
    // An object of texts by name.
    std::map<std::string, std::string> readTexts(const json& v, const std::string& key) const {
        if (!v.is_object())
            wrong(key, "must be an object of texts");
        // The names are data here, not a fixed set of keys, so any name is accepted and only the
        // values are checked. An error names both, as in copySettings.NAME.
        std::map<std::string, std::string> out;
        for (const auto& [name, value] : v.items())
            out[name] = text(value, key + "." + name);
        return out;
    }
    int32_t integer(const json& v, const std::string& key) const {
        return static_cast<int32_t>(wide(v, key, INT32_MIN, INT32_MAX));
    }

    // Reads the "faults" object. Both delays are limited to 600000 ms, which is ten minutes, and
    // closeAfterBytes starts at -1. A null length clears the optional, while a number may be
    // anything in the int32_t range, negative values included.
    Faults readFaults(const json& j) const {
        if (!j.is_object())
            wrong("faults", "must be an object");
        Faults f;
        for (const auto& [name, value] : j.items()) {
            // The prefix gives messages the full path; the comparisons below use the bare name.
            std::string key = "faults." + name;
            if (name == "refuse")
                f.refuse = boolean(value, key);
            else if (name == "stall")
                f.stall = boolean(value, key);
            else if (name == "closeAfterBytes")
                f.closeAfterBytes = static_cast<long>(wide(value, key, -1, LONG_MAX));
            else if (name == "replyDelayMs")
                f.replyDelayMs = static_cast<int>(wide(value, key, 0, 600000));
            else if (name == "byteDelayMs")
                f.byteDelayMs = static_cast<int>(wide(value, key, 0, 600000));
            else if (name == "length")
                f.length = value.is_null() ? std::nullopt : std::optional<int32_t>(integer(value, key));
            else if (name == "finalStatus")
                f.finalStatus = integer(value, key);
            else
                unknown(key);
        }
        return f;
    }

    // Reads the "snmp" object. pagesPerMinute is stored as a double but must be written as a whole
    // number, so 30 is accepted and 2.5 is not. Supplies and alerts go through list() with at most
    // 64 items each.
    SnmpState readSnmp(const json& j) const {
        if (!j.is_object())
            wrong("snmp", "must be an object");
        SnmpState st;
        for (const auto& [name, value] : j.items()) {
            std::string key = "snmp." + name;
            if (name == "community")
                st.community = text(value, key);
            else if (name == "v3User")
                st.v3User = text(value, key);
            else if (name == "v3AuthPassword")
                st.v3AuthPassword = text(value, key);
            else if (name == "v3PrivPassword")
                st.v3PrivPassword = text(value, key);
            else if (name == "model")
                st.model = text(value, key);
            else if (name == "lifeCount")
                st.lifeCount = static_cast<uint32_t>(wide(value, key, 0, UINT32_MAX));
            else if (name == "pagesPerMinute")
                st.pagesPerMinute = static_cast<double>(wide(value, key, 0, 1000000));
            else if (name == "pagesPerUnit")
                st.pagesPerUnit = static_cast<int32_t>(wide(value, key, 0, INT32_MAX));
            else if (name == "answerRequests")
                st.answerRequests = wide(value, key, -1, INT32_MAX);
            else if (name == "supplies")
                st.supplies = list(value, key, 64, &DeviceReader::supply);
            else if (name == "alerts")
                st.alerts = list(value, key, 64, &DeviceReader::alert);
            else
                unknown(key);
        }
        // This has to wait until the loop is over, since the user and the two passwords are
        // separate members and each may be missing. With a v3User set, passwords of 8 and 7
        // characters fail; with an empty v3User the passwords are not looked at.
        if (!st.v3User.empty() && (st.v3AuthPassword.size() < 8 || st.v3PrivPassword.size() < 8))
            wrong("snmp.v3User", "needs v3AuthPassword and v3PrivPassword of at least 8 characters");
        return st;
    }

    // Reads one item of snmp.supplies, called by list() with a key such as snmp.supplies[0]. The
    // low limits differ on purpose in the code: max goes down to -2 and level down to -3, so the
    // two cannot share one range.
    SimSupply supply(const json& j, const std::string& key) const {
        if (!j.is_object())
            wrong(key, "must be an object");
        SimSupply su;
        for (const auto& [name, value] : j.items()) {
            std::string k = key + "." + name;
            if (name == "name")
                su.name = text(value, k);
            else if (name == "type")
                su.type = static_cast<int32_t>(wide(value, k, 1, 1000));
            else if (name == "class")
                su.supplyClass = static_cast<int32_t>(wide(value, k, 1, 4));
            else if (name == "colour")
                su.colour = text(value, k);
            else if (name == "max")
                su.max = static_cast<int32_t>(wide(value, k, -2, INT32_MAX));
            else if (name == "level")
                su.level = static_cast<int32_t>(wide(value, k, -3, INT32_MAX));
            else
                unknown(k);
        }
        return su;
    }

    // Reads one item of snmp.alerts in the same way; severity must be 1 to 5 and code 1 to 65535.
    SimAlert alert(const json& j, const std::string& key) const {
        if (!j.is_object())
            wrong(key, "must be an object");
        SimAlert a;
        for (const auto& [name, value] : j.items()) {
            std::string k = key + "." + name;
            if (name == "severity")
                a.severity = static_cast<int32_t>(wide(value, k, 1, 5));
            else if (name == "code")
                a.code = static_cast<int32_t>(wide(value, k, 1, 65535));
            else if (name == "description")
                a.description = text(value, k);
            else
                unknown(k);
        }
        return a;
    }

    // Looks like readFaults() but fills another type with other limits, so a change to one does
    // not reach the other. Here length is unsigned and ends at 1 << 20 (1048576), and null again
    // clears it. The two connection members are 64 bits wide, yet accept no more than INT32_MAX.
    SessionFaults readSessionFaults(const json& j) const {
        if (!j.is_object())
            wrong("sessionFaults", "must be an object");
        SessionFaults f;
        for (const auto& [name, value] : j.items()) {
            std::string key = "sessionFaults." + name;
            if (name == "refuseStep")
                f.refuseStep = static_cast<int>(wide(value, key, 0, INT32_MAX));
            else if (name == "stall")
                f.stall = boolean(value, key);
            else if (name == "closeAfterBytes")
                f.closeAfterBytes = static_cast<long>(wide(value, key, -1, LONG_MAX));
            else if (name == "replyDelayMs")
                f.replyDelayMs = static_cast<int>(wide(value, key, 0, 600000));
            else if (name == "byteDelayMs")
                f.byteDelayMs = static_cast<int>(wide(value, key, 0, 600000));
            else if (name == "length")
                f.length = value.is_null() ? std::nullopt
                                           : std::optional<uint32_t>(static_cast<uint32_t>(wide(value, key, 0, 1 << 20)));
            else if (name == "stallStep")
                f.stallStep = static_cast<int>(wide(value, key, 0, INT32_MAX));
            else if (name == "fromConnection")
                f.fromConnection = static_cast<uint64_t>(wide(value, key, 0, INT32_MAX));
            else if (name == "connectionCount")
                f.connectionCount = static_cast<uint64_t>(wide(value, key, 0, INT32_MAX));
            else
                unknown(key);
        }
        return f;
    }

    // A list of at most `most` objects, each read by `item`.
    template <class T>
    std::vector<T> list(const json& j, const std::string& key, size_t most,
                        T (DeviceReader::*item)(const json&, const std::string&) const) const {
        if (!j.is_array())
            wrong(key, "must be a list");
        // Tested before any item is read, so a list that is too long is reported as such even when
        // its items are bad as well.
        if (j.size() > most)
            wrong(key, "holds " + std::to_string(j.size()) + " items, more than the " + std::to_string(most) +
                           " a device keeps");
        // The result replaces the caller's whole vector, so an empty JSON list leaves the device
        // with no items, whatever the default was.
        std::vector<T> out;
        for (size_t i = 0; i < j.size(); ++i) {
            std::string itemKey = key + "[" + std::to_string(i) + "]";
            if (!j[i].is_object())
                wrong(itemKey, "must be an object");
            // The element type follows from the member function passed in. The objects are checked
            // just above, so readers built on members() need no check of their own.
            out.push_back((this->*item)(j[i], itemKey));
        }
        return out;
    }

    // Calls field(name, value, key) for every member of an item; an unknown member is an
    // error naming it.
    template <class Field>
    void members(const json& j, const std::string& key, Field field) const {
        // The callback returns false only to say that it does not know the name. A bad value is
        // reported by the reader it calls, whose exception passes straight through here.
        for (const auto& [name, value] : j.items())
            if (!field(name, value, key + "." + name))
                unknown(key + "." + name);
    }

    // Reads a text of exactly one letter out of those in `allowed`. With "ef", the texts "e" and
    // "f" pass, while "g", "ef" and the empty text fail.
    char kind(const json& v, const std::string& key, const char* allowed) const {
        std::string k = text(v, key);
        // The length comes first: k[0] stands for the whole text only once there is exactly one
        // character.
        if (k.size() != 1 || std::string(allowed).find(k[0]) == std::string::npos)
            wrong(key, std::string("must be one of the letters \"") + allowed + "\"");
        return k[0];
    }

    // Reads a list of 16-bit numbers. An empty list is fine, and order and duplicates are kept;
    // whether an entry with such an id exists is not checked here.
    std::vector<uint16_t> ids(const json& v, const std::string& key, size_t most) const {
        // The type test has to come first, because size() also answers for values that are not
        // lists, for example 1 for a single number.
        if (!v.is_array() || v.size() > most)
            wrong(key, "must be a list of at most " + std::to_string(most) + " numbers");
        std::vector<uint16_t> out;
        for (size_t i = 0; i < v.size(); ++i)
            out.push_back(static_cast<uint16_t>(wide(v[i], key + "[" + std::to_string(i) + "]", 0, 65535)));
        return out;
    }

    uint32_t u32(const json& v, const std::string& key) const {
        return static_cast<uint32_t>(wide(v, key, 0, UINT32_MAX));
    }

    // Reads one item of addressEntries. The limits of id and localUser are those of uint16_t and
    // int8_t, so the casts keep the value.
    SimAddressEntry addressEntry(const json& j, const std::string& key) const {
        SimAddressEntry e;
        // The lambda fills e by reference, with n as the bare name for choosing the field and k as
        // the full path for messages. A new field needs one more branch before the final else.
        members(j, key, [&](const std::string& n, const json& v, const std::string& k) {
            if (n == "id") e.id = static_cast<uint16_t>(wide(v, k, 0, 65535));
            else if (n == "name") e.name = text(v, k);
            else if (n == "kind") e.kind = kind(v, k, "ef");
            else if (n == "localUser") e.localUser = static_cast<int8_t>(wide(v, k, -128, 127));
            else if (n == "address") e.address = text(v, k);
            else if (n == "password") e.password = text(v, k);
            else if (n == "description") e.description = text(v, k);
            else return false;
            // Reached by every branch that matched; only the final else returns false and so makes
            // members() report the name.
            return true;
        });
        return e;
    }

    // Reads one item of addressGroups. Its kind letters are "m" and "e", not the "e" and "f" of an
    // entry, and it holds at most 50 member ids.
    SimAddressGroup addressGroup(const json& j, const std::string& key) const {
        SimAddressGroup g;
        members(j, key, [&](const std::string& n, const json& v, const std::string& k) {
            if (n == "id") g.id = static_cast<uint16_t>(wide(v, k, 0, 65535));
            else if (n == "name") g.name = text(v, k);
            else if (n == "kind") g.kind = kind(v, k, "me");
            else if (n == "members") g.members = ids(v, k, 50);
            else if (n == "description") g.description = text(v, k);
            else return false;
            return true;
        });
        return g;
    }

    SimProfile profile(const json& j, const std::string& key) const {
        SimProfile p;
        members(j, key, [&](const std::string& n, const json& v, const std::string& k) {
            if (n == "name") p.name = text(v, k);
            else if (n == "protocol") p.protocol = u32(v, k);
            else if (n == "value20") p.value20 = u32(v, k);
            else if (n == "url") p.url = text(v, k);
            else if (n == "text216") p.text216 = text(v, k);
            else if (n == "text277") p.text277 = text(v, k);
            else if (n == "text360") p.text360 = text(v, k);
            else if (n == "text376") p.text376 = text(v, k);
            else if (n == "text408") p.text408 = text(v, k);
            else return false;
            return true;
        });
        return p;
    }

    // Serves both phoneEntries and phoneExtra, which differ only in the row limit read() gives to
    // list(); the key tells the two apart in messages.
    SimPhoneEntry phoneEntry(const json& j, const std::string& key) const {
        SimPhoneEntry e;
        members(j, key, [&](const std::string& n, const json& v, const std::string& k) {
            if (n == "name") e.name = text(v, k);
            else if (n == "number") e.number = text(v, k);
            else if (n == "id") e.id = u32(v, k);
            else if (n == "count") e.count = u32(v, k);
            else return false;
            return true;
        });
        return e;
    }

    SimPhoneGroup phoneGroup(const json& j, const std::string& key) const {
        SimPhoneGroup g;
        members(j, key, [&](const std::string& n, const json& v, const std::string& k) {
            if (n == "name") g.name = text(v, k);
            else if (n == "members") g.members = ids(v, k, 50);
            else if (n == "count") g.count = u32(v, k);
            else return false;
            return true;
        });
        return g;
    }

    // Needs exactly four numbers from 0 to 255; a shorter list is an error and is not padded with
    // zeros.
    std::array<uint8_t, 4> prefix(const json& v, const std::string& key) const {
        if (!v.is_array() || v.size() != 4)
            wrong(key, "must be a list of 4 byte values");
        std::array<uint8_t, 4> out{};
        for (size_t i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>(wide(v[i], key + "[" + std::to_string(i) + "]", 0, 255));
        return out;
    }

    // Fills the tables by command number. Fleet::add() puts in the default colour profile only
    // when table 5 is absent, so "5": null keeps that table empty instead of getting the default.
    void readTables(const json& j, std::map<int32_t, std::vector<uint8_t>>& tables) const {
        if (!j.is_object())
            wrong("tables", "must be an object");
        for (const auto& [name, value] : j.items()) {
            std::string key = "tables." + name;
            int32_t command = 0;
            if (!parseCommand(name, command))
                wrong(key, "is not a command number");
            // Leading zeros are dropped by the parsing, so "05" and "5" name the same table.
            // Members come sorted by name, so "5" is read second and its bytes stay.
            tables[command] = readTable(value, key);
        }
    }

    // Accepts decimal digits only, so signs, spaces and hexadecimal are refused, and leaves
    // `command` untouched when it returns false. The largest number accepted is 2147483647.
    static bool parseCommand(const std::string& text, int32_t& command) {
        // Ten digits are enough for INT32_MAX and always fit long long, so std::stoll cannot
        // throw. A text such as 9999999999 passes this line and fails the comparison below.
        if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        long long n = std::stoll(text);
        if (n > INT32_MAX)
            return false;
        command = static_cast<int32_t>(n);
        return true;
    }

    // null: an empty table (announced as 0 bytes); "file:PATH": the file's bytes;
    // {"fill": N, "size": S}: S bytes of value N.
    std::vector<uint8_t> readTable(const json& v, const std::string& key) const {
        if (v.is_null())
            return {};
        if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            // rfind with position 0 matches only at the very start, so it tests for the prefix
            // without searching the rest of the text.
            if (s.rfind("file:", 0) != 0)
                wrong(key, "must be \"file:PATH\", {\"fill\": N, \"size\": S} or null");
            return readFile(s.substr(5), key);
        }
        if (!v.is_object())
            wrong(key, "must be \"file:PATH\", {\"fill\": N, \"size\": S} or null");
        int fill = 0;
        // -1 marks a size that was not given, which the range 0 to kMaxUploadSize can never
        // produce. So {"size": 0} is a valid empty table, while {"fill": 255} alone is an error.
        long long size = -1;
        for (const auto& [name, value] : v.items()) {
            if (name == "fill")
                fill = static_cast<int>(wide(value, key + ".fill", 0, 255));
            else if (name == "size")
                size = wide(value, key + ".size", 0, kMaxUploadSize);
            else
                unknown(key + "." + name);
        }
        if (size < 0)
            wrong(key, "needs a \"size\"");
        // Without a fill the bytes are zero: {"size": 3} gives 0, 0, 0 and {"fill": 255, "size":
        // 2} gives 255, 255.
        return std::vector<uint8_t>(static_cast<size_t>(size), static_cast<uint8_t>(fill));
    }

    // Reads a whole file as the bytes of a table, up to and including kMaxUploadSize bytes.
    std::vector<uint8_t> readFile(const std::string& name, const std::string& key) const {
        std::filesystem::path path(name);
        // An absolute path is used as it stands. With no base folder a relative one is left to the
        // working directory of the process.
        if (path.is_relative() && !m_base.empty())
            path = std::filesystem::path(m_base) / path;
        std::ifstream in(path, std::ios::binary);
        if (!in)
            wrong(key, "cannot read \"" + path.string() + "\": " + std::strerror(errno));
        std::vector<uint8_t> data;
        char buf[65536];
        // The last read usually comes up short and counts as failed, though its bytes are in buf,
        // so gcount() has to be asked too. For 70000 bytes the first read gives 65536, the second
        // fails with 4464, and the third gives 0 and ends the loop.
        while (in.read(buf, sizeof buf) || in.gcount() > 0) {
            data.insert(data.end(), buf, buf + in.gcount());
            // Checked after each block, so reading a huge file stops at most one buffer beyond the
            // limit.
            if (data.size() > static_cast<size_t>(kMaxUploadSize))
                wrong(key, "\"" + path.string() + "\" is larger than " + std::to_string(kMaxUploadSize) + " bytes");
        }
        // Reaching the end also sets the stream's eof and fail bits, so only bad() tells a real
        // read error from a normal end.
        if (in.bad())
            wrong(key, "cannot read \"" + path.string() + "\"");
        return data;
    }

    size_t m_index;
    std::string m_base;
};

}  // namespace

// Reads the whole description and returns the states in the order of the "devices" list. It opens
// no sockets, but table files are read here, so a missing one already fails at this point. An
// object without "devices" gives an empty list.
std::vector<DeviceState> readFleetConfig(const std::string& jsonText, const std::string& baseFolder) {
    json doc;
    try {
        doc = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        // Turns the library's exception into the std::runtime_error that the other mistakes in a
        // description raise, so callers have one type to catch; its text is kept in the message.
        fail(std::string("not valid JSON: ") + e.what());
    }
    if (!doc.is_object())
        fail("the top level must be an object");
    std::vector<DeviceState> states;
    for (const auto& [key, value] : doc.items()) {
        if (key != "devices")
            fail("unknown key \"" + key + "\"");
        if (!value.is_array())
            fail("\"devices\" must be a list");
        // Each device gets a reader of its own, because the reader carries the index that its
        // messages show.
        for (size_t i = 0; i < value.size(); ++i)
            states.push_back(DeviceReader(i, baseFolder).read(value[i]));
    }
    return states;
}

}  // namespace mfpsim
