/*
 * Asks one address which kind of printer it is and turns the answer into a list record. The
 * system's own kind is asked with device calls; IPP and SNMP go through AskPrinter, on a record
 * built just for the question. Either way the result has a record when answered is set and an
 * error text when it is not.
 */
#include "core/printers/IdentifyPrinter.h"

#include "core/DeviceProblem.h"
#include "core/Commands.h"
#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/DeviceCheck.h"
#include "core/printers/PrinterReports.h"

namespace orvane {

namespace {

IdentifiedPrinter askOwn(const std::string& ip, bool mustBeOwn) {
    IdentifiedPrinter r;
    static const DeviceCalls calls = DefaultDeviceCalls();
    // With auto, only a device of this product is taken as one of the system's own; asked for
    // this kind alone, the device information decides, as New Device has it.
    if (!mustBeOwn && CheckDevice(ip) != CHECK_DEVICE_SUPPORTED) {
        // This text never reaches the caller: the check runs with auto alone, where the loop in
        // IdentifyPrinter goes on to IPP and replaces the whole result.
        r.error = "not a device of this system's own kind";
        return r;
    }
    std::string mac, name;
    if (!calls.getDeviceInfo(ip, mac, name)) {
        r.error = CannotConnectUnless(strings().text(IDS_CONNECT_FAILED), ip, LastDeviceCallOutcome(), strings());
        return r;
    }
    r.answered = true;
    r.record = std::make_shared<CCorvid>(name, ip, mac);
    return r;
}

IdentifiedPrinter askStandard(const std::string& ip, DeviceKind kind, const PrinterAccessChoice& choice) {
    StandardPrinterEntry e;
    e.ip = ip;
    e.kind = kind;
    if (kind == DeviceKind::Ipp)
        e.uri = choice.ippUri.empty() ? DefaultIppUri(ip) : choice.ippUri;
    else
        e.snmp = choice.snmp;
    // This first record carries only what AskPrinter needs, the address, kind and access. The one
    // returned is built again below, once the report has given name, model and MAC address.
    CorvidPtr record = StandardPrinterRecord(e);
    PrinterReportOptions options;
    options.boundMs = choice.boundMs;
    const stdprint::QueryResult asked = AskPrinter(*record, options);
    IdentifiedPrinter r;
    if (!asked.ok()) {
        r.error = asked.message;
        return r;
    }
    const stdprint::Identity& id = asked.report.identity;
    e.name = !id.name.empty() ? id.name : !id.model.empty() ? id.model : ip;
    e.model = id.model;
    e.mac = id.mac;
    r.answered = true;
    r.record = StandardPrinterRecord(e);
    return r;
}

}  // namespace

std::string DefaultIppUri(const std::string& ip) { return "ipp://" + ip + ":631/ipp/print"; }

IdentifiedPrinter IdentifyPrinter(const std::string& ip, const PrinterAccessChoice& choice) {
    if (choice.kind)
        return *choice.kind == DeviceKind::Mfp ? askOwn(ip, true) : askStandard(ip, *choice.kind, choice);
    IdentifiedPrinter r = askOwn(ip, false);
    // Each try overwrites r, so after three failures the error is the one from SNMP, and a success
    // leaves no text of an earlier failure behind.
    for (DeviceKind k : {DeviceKind::Ipp, DeviceKind::Snmp}) {
        if (r.answered)
            break;
        r = askStandard(ip, k, choice);
    }
    if (!r.answered)
        r.error = "no printer answered at " + ip + " (the system's own protocol, IPP, SNMP): " + r.error;
    return r;
}

}  // namespace orvane
