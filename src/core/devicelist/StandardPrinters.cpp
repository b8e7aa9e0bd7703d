/*
 * Keeps the IPP and SNMP printers in a JSON file and converts its entries to and from list
 * records. Reading checks every entry and refuses the whole list at the first bad one, so a caller
 * gets all printers or an error. Secrets are sealed in the file, and one that cannot be opened is
 * carried along in sealed form so that saving does not lose it. A record keeps its entry as
 * standard access, from which StandardPrinterOf rebuilds the entry for saving.
 */
#include "core/devicelist/StandardPrinters.h"

#include "core/AtomicFile.h"
#include "core/IPAddress.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unistd.h>

namespace orvane {

namespace {

constexpr int kFormat = 1;

using nlohmann::json;

StandardPrintersRead refused(const std::string& why) {
    StandardPrintersRead r;
    r.error = why;
    return r;
}

// A key that is absent, not a string or empty gives an empty secret. When there is no sealer or it
// cannot open the text, readable turns false and sealedAsRead holds the only copy, which
// writeSecret puts back.
StoredSecret readSecret(const json& object, const char* key, SecretSealer* sealer) {
    StoredSecret s;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return s;
    s.sealedAsRead = it->get<std::string>();
    if (s.sealedAsRead.empty())
        return s;
    std::optional<SecretText> clear = sealer ? sealer->open(s.sealedAsRead) : std::nullopt;
    if (clear)
        s.clear = *clear;
    else
        s.readable = false;
    return s;
}

bool writeSecret(json& object, const char* key, const StoredSecret& s, SecretSealer& sealer, std::string* error) {
    // Both tests matter: an unreadable secret that has since been given a new clear text is sealed
    // below like any other.
    if (!s.readable && s.clear.empty()) {
        object[key] = s.sealedAsRead;  // cannot be opened here: kept as it was
        return true;
    }
    if (s.clear.empty()) {
        object[key] = "";
        return true;
    }
    std::string why;
    std::optional<std::string> sealed = sealer.seal(s.clear, &why);
    if (!sealed) {
        if (error)
            *error = "a secret cannot be sealed: " + why;
        return false;
    }
    object[key] = *sealed;
    return true;
}

// A value of the wrong type reads like a missing one, as empty text, so callers need to check only
// for emptiness.
std::string text(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

const char* DeviceKindKeyword(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Mfp: return "mfp";
    case DeviceKind::Ipp: return "ipp";
    case DeviceKind::Snmp: return "snmp";
    }
    return "mfp";
}

std::optional<DeviceKind> ParseDeviceKind(const std::string& keyword) {
    // Compares with DeviceKindKeyword's own words, so the two directions cannot drift apart. The
    // match is exact, including case.
    for (DeviceKind k : {DeviceKind::Mfp, DeviceKind::Ipp, DeviceKind::Snmp})
        if (keyword == DeviceKindKeyword(k))
            return k;
    return std::nullopt;
}

StandardPrintersRead DecodeStandardPrinters(const std::string& bytes, SecretSealer* sealer) {
    // With exceptions switched off, malformed text comes back as a discarded value, tested next.
    json doc = json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return refused("not a standard-printer list (no JSON object)");
    auto format = doc.find("format");
    // The type is tested before get, and a format written as 1.0 or "1" is refused.
    if (format == doc.end() || !format->is_number_integer() || format->get<int64_t>() != kFormat)
        return refused("a standard-printer list of another format");
    auto printers = doc.find("printers");
    if (printers == doc.end() || !printers->is_array())
        return refused("a standard-printer list without its printers");
    StandardPrintersRead r;
    std::set<std::string> seen;
    size_t index = 0;
    for (const json& p : *printers) {
        // Counted from 1, so the first entry is "entry 1" in the messages.
        const std::string where = "entry " + std::to_string(++index);
        if (!p.is_object())
            return refused(where + " is not an object");
        StandardPrinterEntry e;
        e.ip = text(p, "ip");
        if (!IsIPText(e.ip))
            return refused(where + ": " + NotAnIPText(e.ip));
        // Addresses are compared as text, and a repeated one refuses the list instead of being
        // dropped.
        if (!seen.insert(e.ip).second)
            return refused(where + ": " + e.ip + " is listed twice");
        std::optional<DeviceKind> kind = ParseDeviceKind(text(p, "kind"));
        // "mfp" is a valid keyword but does not belong in this file, so it is refused like an
        // unknown one.
        if (!kind || *kind == DeviceKind::Mfp)
            return refused(where + ": not a kind of standard printer: \"" + text(p, "kind") + "\"");
        e.kind = *kind;
        e.name = text(p, "name");
        e.mac = text(p, "mac");
        e.model = text(p, "model");
        auto off = p.find("offline");
        e.offline = off != p.end() && off->is_boolean() && off->get<bool>();
        auto pos = p.find("position");
        // A missing, negative or fractional position becomes SIZE_MAX, which sorts the entry to
        // the end.
        e.position = pos != p.end() && pos->is_number_unsigned() ? pos->get<size_t>() : SIZE_MAX;
        if (e.kind == DeviceKind::Ipp) {
            e.uri = text(p, "uri");
            if (e.uri.empty())
                return refused(where + ": an IPP printer without its URI");
        } else {
            auto s = p.find("snmp");
            if (s == p.end() || !s->is_object())
                return refused(where + ": an SNMP printer without its access");
            e.snmp.version = text(*s, "version");
            if (e.snmp.version != "2c" && e.snmp.version != "3")
                return refused(where + ": not an SNMP version: \"" + e.snmp.version + "\"");
            auto port = s->find("port");
            if (port != s->end()) {
                // The order keeps get away from a value of the wrong type. 0, 65536 and -1 are
                // refused, while an absent port leaves the default of the entry.
                if (!port->is_number_unsigned() || port->get<uint64_t>() < 1 || port->get<uint64_t>() > 65535)
                    return refused(where + ": not a port: " + port->dump());
                e.snmp.port = static_cast<uint16_t>(port->get<uint64_t>());
            }
            e.snmp.community = readSecret(*s, "community", sealer);
            e.snmp.user = text(*s, "user");
            // An absent key keeps the entry's default, which text() alone would replace with an
            // empty string.
            if (s->contains("auth"))
                e.snmp.auth = text(*s, "auth");
            e.snmp.authPassword = readSecret(*s, "authPassword", sealer);
            if (s->contains("priv"))
                e.snmp.priv = text(*s, "priv");
            e.snmp.privPassword = readSecret(*s, "privPassword", sealer);
        }
        r.printers.push_back(std::move(e));
    }
    // Entries of equal position keep their file order: positions 3, none, 1, none come out as 1, 3
    // and then the two without one, as they stood.
    std::stable_sort(r.printers.begin(), r.printers.end(),
                     [](const StandardPrinterEntry& a, const StandardPrinterEntry& b) { return a.position < b.position; });
    r.ok = true;
    return r;
}

StandardPrintersRead ReadStandardPrintersFile(const std::string& path, SecretSealer* sealer) {
    std::string bytes, why;
    bool missing = false;
    if (!ReadWholeFile(path, bytes, &missing, &why)) {
        // No file is a valid state, an empty list, since WriteStandardPrintersFile removes the
        // file when no printer is left.
        if (missing) {
            StandardPrintersRead r;
            r.ok = true;
            r.missing = true;
            return r;
        }
        return refused(path + ": " + why);
    }
    StandardPrintersRead r = DecodeStandardPrinters(bytes, sealer);
    if (!r.ok)
        r.error = path + ": " + r.error;
    return r;
}

// Assigns bytes only at the end, so when a secret cannot be sealed the caller's buffer is
// unchanged.
bool EncodeStandardPrinters(const std::vector<StandardPrinterEntry>& printers, SecretSealer& sealer,
                            std::string& bytes, std::string* error) {
    json list = json::array();
    for (const StandardPrinterEntry& e : printers) {
        json p = {{"ip", e.ip},     {"kind", DeviceKindKeyword(e.kind)}, {"name", e.name}, {"mac", e.mac},
                  {"model", e.model}, {"offline", e.offline},         {"position", e.position}};
        if (e.kind == DeviceKind::Ipp) {
            p["uri"] = e.uri;
        } else {
            json s = {{"version", e.snmp.version}, {"port", e.snmp.port}};
            // Only the fields of the version in use are written: user, protocols and passwords for
            // "3", the community otherwise.
            if (e.snmp.version == "3") {
                s["user"] = e.snmp.user;
                s["auth"] = e.snmp.auth;
                s["priv"] = e.snmp.priv;
                if (!writeSecret(s, "authPassword", e.snmp.authPassword, sealer, error) ||
                    !writeSecret(s, "privPassword", e.snmp.privPassword, sealer, error))
                    return false;
            } else if (!writeSecret(s, "community", e.snmp.community, sealer, error)) {
                return false;
            }
            p["snmp"] = s;
        }
        list.push_back(p);
    }
    // Texts read from printers may hold any bytes: invalid UTF-8 is written as U+FFFD rather
    // than refused.
    bytes = json{{"format", kFormat}, {"printers", list}}.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    return true;
}

bool WriteStandardPrintersFile(const std::string& path, const std::vector<StandardPrinterEntry>& printers,
                               SecretSealer& sealer, std::string* error) {
    if (printers.empty()) {
        // A file that is already gone counts as removed.
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return true;
        if (error)
            *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    // Encoding is finished before the file is touched, so a sealing failure leaves the existing
    // file as it was.
    if (!EncodeStandardPrinters(printers, sealer, bytes, error))
        return false;
    std::string why;
    if (!WriteFileAtomically(path, bytes, &why, FileAccess::Private)) {
        if (error)
            *error = path + ": " + why;
        return false;
    }
    return true;
}

CorvidPtr StandardPrinterRecord(const StandardPrinterEntry& entry) {
    auto record = std::make_shared<CCorvid>(entry.name, entry.ip, entry.mac, entry.offline ? 1 : 0, POLL_STATE_WAITING);
    record->SetModel(entry.model);
    // The record gets its own constant copy of the whole entry, because the URI, SNMP access and
    // kind have no other place in it.
    record->SetStandardAccess(std::make_shared<const StandardPrinterEntry>(entry));
    return record;
}

StandardPrinterEntry StandardPrinterOf(const CCorvid& record, size_t position) {
    StandardPrinterEntry e;
    // Starts from the stored entry for the kind, URI and SNMP access, then overwrites what the
    // record itself holds, as that may have changed since loading. The position comes from the
    // caller, so the saved order follows the present list.
    if (const std::shared_ptr<const StandardPrinterEntry>& access = record.GetStandardAccess())
        e = *access;
    e.ip = record.GetIPAddress();
    e.name = record.GetDeviceName();
    e.mac = record.GetMACAddress();
    e.model = record.GetModel();
    e.offline = record.GetOffline() != 0;
    e.position = position;
    return e;
}

}  // namespace orvane
