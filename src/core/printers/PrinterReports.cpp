/*
 * Asks devices for their reports, one with AskPrinter or many with AskPrinters, and reads the
 * fleet's SNMP settings. AskPrinter chooses the protocol from the device's standard access: IPP by
 * URI, SNMP with its own credentials, or, without an access, SNMP with the port and community in
 * the options. ReadSnmpCommunity and ReadSnmpPort give usable values for those options even when a
 * setting is missing.
 */
#include "core/printers/PrinterReports.h"

#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/OfflineChoices.h"
#include "core/devicelist/StandardPrinters.h"
#include "stdprint/Ipp.h"
#include "stdprint/Snmp.h"

namespace orvane {

namespace {

// Version "3" is the one value that selects v3; any other text means v2c. Within v3, an
// unrecognised auth falls back to SHA-1 and an unrecognised priv to AES-128.
stdprint::SnmpCredentials credentialsOf(const SnmpAccess& access) {
    stdprint::SnmpCredentials c;
    if (access.version == "3") {
        c.version = stdprint::SnmpCredentials::Version::V3;
        c.user = access.user;
        c.auth = access.auth == "sha256" ? stdprint::SnmpCredentials::Auth::Sha256
                 : access.auth == "md5"  ? stdprint::SnmpCredentials::Auth::Md5
                                         : stdprint::SnmpCredentials::Auth::Sha1;
        c.authPassword = std::string(access.authPassword.clear.view());
        c.priv = access.priv == "des" ? stdprint::SnmpCredentials::Priv::Des : stdprint::SnmpCredentials::Priv::Aes128;
        c.privPassword = std::string(access.privPassword.clear.view());
    } else {
        c.version = stdprint::SnmpCredentials::Version::V2c;
        c.community = std::string(access.community.clear.view());
    }
    return c;
}

stdprint::SnmpOptions snmpOptions(int boundMs) {
    stdprint::SnmpOptions o;
    o.deadlineMs = boundMs;
    // One wait takes at most half the bound, so a single lost answer cannot use up the deadline.
    // The lower limit of 1 matters for a bound of 1, where the half is 0.
    o.timeoutMs = std::max(1, std::min(o.timeoutMs, boundMs / 2));
    return o;
}

}  // namespace

std::string ReadSnmpCommunity(const SettingsStore& settings) {
    std::optional<std::string> c = settings.readText(REG_KEY_FLEET, REG_VALUE_SNMP_COMMUNITY);
    return c && !c->empty() ? *c : std::string(DEFAULT_SNMP_COMMUNITY);
}

uint16_t ReadSnmpPort(const SettingsStore& settings) {
    const uint32_t port = settings.readDword(REG_KEY_FLEET, REG_VALUE_SNMP_PORT).value_or(161);
    // The range is checked before the cast: 70000 cut to 16 bits would become port 4464 instead of
    // falling back to 161.
    return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 161;
}

stdprint::QueryResult AskPrinter(const CCorvid& device, const PrinterReportOptions& options) {
    const std::shared_ptr<const StandardPrinterEntry>& access = device.GetStandardAccess();
    if (access && access->kind == DeviceKind::Ipp) {
        stdprint::IppOptions o;
        o.timeoutMs = options.boundMs;
        return stdprint::QueryIpp(access->uri, o);
    }
    stdprint::SnmpTarget target;
    target.address = device.GetIPAddress();
    if (access) {
        // Only the secrets the chosen version uses are checked: both passwords for v3, the
        // community otherwise. Returning here keeps a query from going out with credentials that
        // could not be read.
        if ((access->snmp.version == "3" && (!access->snmp.authPassword.readable || !access->snmp.privPassword.readable)) ||
            (access->snmp.version != "3" && !access->snmp.community.readable)) {
            stdprint::QueryResult r;
            r.error = stdprint::QueryError::BadTarget;
            r.message = "the printer's SNMP secrets were sealed with another user's key: give them again "
                        "(orvanectl devices add)";
            return r;
        }
        target.port = access->snmp.port;
        target.credentials = credentialsOf(access->snmp);
    } else {
        target.port = options.mfpPort;
        target.credentials.community = options.mfpCommunity;
    }
    return stdprint::QuerySnmp(target, snmpOptions(options.boundMs));
}

std::vector<DeviceReport> AskPrinters(const std::vector<CorvidPtr>& devices, const PrinterReportOptions& options,
                                      const PrinterAsker& asker) {
    // The vector has its full size before the work starts, and each call writes only its own
    // element. That gives the devices' order without a lock, whichever answer comes first. The
    // asker can run for several devices at once, so it must allow that.
    std::vector<DeviceReport> reports(devices.size());
    RunSideBySide(devices.size(), options.parallel, [&](size_t i) {
        reports[i].ip = devices[i]->GetIPAddress();
        reports[i].kind = devices[i]->GetKind();
        reports[i].result = asker(*devices[i], options);
    });
    return reports;
}

}  // namespace orvane
