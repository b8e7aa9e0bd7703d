// The standard printers of the fleet (IPP and SNMP), kept beside the device list in a file of
// our own ("StdPrinters.json" in the installation folder): "CrvdDevLst.nx" holds only the
// system's own devices and stays as it is. Each entry names its kind, how it is reached and
// what was last read of it; community strings and SNMPv3 passwords are sealed with the user's
// key (SecretSealer) as the LDAP servers' passwords are, and the file is 0600.
//
//   {"format": 1, "printers": [
//     {"ip": "10.0.0.7", "kind": "ipp", "uri": "ipp://10.0.0.7:631/ipp/print",
//      "name": "Front desk", "mac": "", "model": "...", "offline": false, "position": 3},
//     {"ip": "10.0.0.8", "kind": "snmp", "snmp": {"version": "2c", "port": 161, "community": "$sb1$..."}, ...},
//     {"ip": "10.0.0.9", "kind": "snmp", "snmp": {"version": "3", "user": "ops", "auth": "sha1",
//      "authPassword": "$sb1$...", "priv": "aes128", "privPassword": "$sb1$..."}, ...}]}
//
// `position` is the entry's place in the whole list as the user sees it (0 based), so that the
// two files together keep one order.
#pragma once

#include "core/Secrets.h"
#include "core/devicelist/Corvid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

constexpr const char* STANDARD_PRINTERS_FILE_NAME = "StdPrinters.json";

const char* DeviceKindKeyword(DeviceKind kind);  // "mfp" "ipp" "snmp"
std::optional<DeviceKind> ParseDeviceKind(const std::string& keyword);

// A secret as a file holds it: the clear text once known, and the sealed text as it was read
// (kept and written back unchanged when it cannot be opened, e.g. sealed under another key).
struct StoredSecret {
    SecretText clear;  // locked, never dumped, wiped when it goes
    std::string sealedAsRead;
    bool readable = true;  // false: sealed under another key or damaged; clear is empty
};

struct SnmpAccess {
    std::string version = "2c";  // "2c" or "3"
    uint16_t port = 161;
    StoredSecret community;      // v2c
    std::string user;            // v3 (always authPriv)
    std::string auth = "sha1";   // "sha1" "sha256" "md5"
    StoredSecret authPassword;
    std::string priv = "aes128";  // "aes128" "des"
    StoredSecret privPassword;
};

struct StandardPrinterEntry {
    std::string ip;
    DeviceKind kind = DeviceKind::Ipp;
    std::string uri;  // ipp: how it is reached
    SnmpAccess snmp;  // snmp: how it is reached
    std::string name, mac, model;
    bool offline = false;
    size_t position = 0;
};

struct StandardPrintersRead {
    bool ok = false;       // false: the file was refused (error says why) or cannot be read
    bool missing = false;  // no file: no standard printers, ok stays true
    std::vector<StandardPrinterEntry> printers;  // in position order
    std::string error;
};

// The entries of the file's bytes. Anything that is not such a file (not JSON, another format
// number, an entry without a strict address or a known kind, an ipp entry without a URI, two
// entries for one address) is refused whole: nothing is given and the file is never written over.
// sealer may be null: sealed texts then read as unreadable.
StandardPrintersRead DecodeStandardPrinters(const std::string& bytes, SecretSealer* sealer);
StandardPrintersRead ReadStandardPrintersFile(const std::string& path, SecretSealer* sealer);

// The file's bytes; false with *error when a secret cannot be sealed.
bool EncodeStandardPrinters(const std::vector<StandardPrinterEntry>& printers, SecretSealer& sealer,
                            std::string& bytes, std::string* error = nullptr);
// Writes the whole file (through a temporary file beside it, mode 0600; the old file stays as
// it was on any failure). An empty list removes the file.
bool WriteStandardPrintersFile(const std::string& path, const std::vector<StandardPrinterEntry>& printers,
                               SecretSealer& sealer, std::string* error = nullptr);

// A record of the list for an entry (its name, MAC text, model and off-line choice), and the
// entry of a record of a standard printer at a position of the list.
CorvidPtr StandardPrinterRecord(const StandardPrinterEntry& entry);
StandardPrinterEntry StandardPrinterOf(const CCorvid& record, size_t position);

}  // namespace orvane
