/*
 * Asks one printer for its attributes over IPP and turns the answer into a PrinterReport. QueryIpp
 * checks the address, connects through libcups, sends one Get-Printer-Attributes request and
 * passes the decoded answer to ReadIppReport. That function picks attributes out with texts() and
 * integers() and leaves the meaning of states, colours, supplies and alerts to the Mapping
 * functions. One deadline, set before the connect, bounds the whole exchange. A query that fails
 * comes back as a QueryError with a message rather than a report.
 */
#include "stdprint/Ipp.h"

#include "IppReport.h"
#include "stdprint/Mapping.h"

#include <cups/cups.h>
#include <cups/ipp.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>

namespace orvane::stdprint {

namespace {

using Clock = std::chrono::steady_clock;

// The printer is asked for these attributes alone, so a name that ReadIppReport or readSupplies
// starts to read must be added here as well.
const char* const kAttributes[] = {
    "printer-name",
    "printer-info",
    "printer-state",
    "printer-state-reasons",
    "printer-alert",
    "printer-alert-description",
    "marker-names",
    "marker-types",
    "marker-colors",
    "marker-levels",
    "marker-low-levels",
    "marker-high-levels",
    "printer-supply",
    "printer-supply-description",
    "printer-make-and-model",
    "printer-uuid",
    "printer-firmware-string-version",
    "printer-impressions-completed",
    "printer-impressions-completed-col",
};

// Never asks anyone for a password: a printer that wants one is refused.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

// Handed to libcups by pointer, so it has to outlive the connection: QueryIpp declares it before
// the http handle, which is therefore closed first.
struct Wait {
    Clock::time_point deadline;
};

// libcups calls this when its wait for the printer ran out: wait on only while the query's
// bound lasts.
int keepWaiting(http_t*, void* data) {
    return Clock::now() < static_cast<Wait*>(data)->deadline ? 1 : 0;
}

// This deleter and the next let unique_ptr own the libcups handles, so each early return in
// QueryIpp releases them.
struct HttpClose {
    void operator()(http_t* h) const { httpClose(h); }
};
struct IppDelete {
    void operator()(ipp_t* i) const { ippDelete(i); }
};

// All values of an attribute as text, or an empty list when the answer lacks it. A value without
// text still adds an empty string, because callers pair lists such as marker-names and
// marker-types by index.
std::vector<std::string> texts(ipp_t* response, const char* name) {
    std::vector<std::string> out;
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    if (!a)
        return out;
    ipp_tag_t tag = ippGetValueTag(a);
    for (int i = 0; i < ippGetCount(a); ++i) {
        // ippGetString gives nothing for an octetString, so those are copied by their explicit
        // length; they need not end in a zero byte.
        if (tag == IPP_TAG_STRING) {
            int length = 0;
            const void* bytes = ippGetOctetString(a, i, &length);
            out.emplace_back(bytes ? static_cast<const char*>(bytes) : "", bytes && length > 0 ? length : 0);
        } else {
            const char* s = ippGetString(a, i, nullptr);
            out.emplace_back(s ? s : "");
        }
    }
    return out;
}

// All values of an integer or enum attribute. One of another type counts as missing, so its values
// are not mistaken for numbers.
std::vector<int> integers(ipp_t* response, const char* name) {
    std::vector<int> out;
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    if (!a)
        return out;
    ipp_tag_t tag = ippGetValueTag(a);
    if (tag != IPP_TAG_INTEGER && tag != IPP_TAG_ENUM)
        return out;
    for (int i = 0; i < ippGetCount(a); ++i)
        out.push_back(ippGetInteger(a, i));
    return out;
}

// First value of a collection member; nullopt keeps "not reported" apart from a count of 0.
std::optional<int64_t> integerMember(ipp_t* collection, const char* name) {
    std::vector<int> v = integers(collection, name);
    if (v.empty())
        return std::nullopt;
    return v.front();
}

// One printer-supply value ("index=1;class=supplyThatIsConsumed;type=toner;maxcapacity=100;
// level=80;colorantname=black;") as a supply.
Supply supplyFromText(const std::string& text, const std::string& description) {
    // Keys are matched with their case as sent, a repeated key keeps its last value, and an item
    // without '=' is dropped.
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(pos, end - pos);
        size_t eq = item.find('=');
        if (eq != std::string::npos)
            fields[CleanText(item.substr(0, eq))] = CleanText(item.substr(eq + 1));
        pos = end + 1;
    }
    // The field as a whole number, or the fallback when it is missing, empty, out of range for
    // long or followed by other characters ("80%" stops at '%'). The clamp keeps the cast to int
    // from overflowing: -9 becomes -3.
    auto number = [&](const char* key, int fallback) {
        auto it = fields.find(key);
        if (it == fields.end() || it->second.empty())
            return fallback;
        // strtol sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(it->second.c_str(), &end, 10);
        if (errno != 0 || *end != '\0')
            return fallback;
        return static_cast<int>(std::clamp<long>(v, -3, 0x7FFFFFFF));
    };
    Supply s;
    s.name = CleanText(description);
    std::string type = fields.count("type") ? fields["type"] : "";
    // The Printer MIB's names ("wasteToner") as IPP keywords ("waste-toner").
    std::string keyword;
    for (char c : type) {
        if (c >= 'A' && c <= 'Z') {
            keyword += '-';
            keyword += static_cast<char>(c - 'A' + 'a');
        } else {
            keyword += c;
        }
    }
    s.type = keyword.empty() ? "unknown" : keyword;
    // In this form the class field decides, not the "waste-" prefix that readSupplies goes by for
    // marker-types.
    s.receptacle = fields.count("class") && fields["class"] == "receptacleThatIsFilled";
    s.max = number("maxcapacity", kLevelUnknown);
    s.level = number("level", kLevelUnknown);
    s.colour = ColourName(fields.count("colorantname") ? fields["colorantname"] : "");
    // The description is searched for a colour before the type stands in for an empty name, so the
    // words of the type are not searched.
    if (s.colour.empty())
        s.colour = ColourInName(s.name);
    if (s.name.empty())
        s.name = s.type;
    // Comes last because it works out percent and state from max, level and receptacle as set
    // above.
    ClassifySupply(s);
    return s;
}

// Fills r.supplies from the marker-* lists or, when the printer sends neither marker names nor
// levels, from printer-supply. The two sources are not mixed, as the same cartridge would then
// show up twice.
void readSupplies(ipp_t* response, PrinterReport& r) {
    std::vector<std::string> names = texts(response, "marker-names");
    std::vector<int> levels = integers(response, "marker-levels");
    if (!names.empty() || !levels.empty()) {
        std::vector<std::string> types = texts(response, "marker-types");
        std::vector<std::string> colours = texts(response, "marker-colors");
        std::vector<int> low = integers(response, "marker-low-levels");
        std::vector<int> high = integers(response, "marker-high-levels");
        // The lists may differ in length. With four names and three levels, the fourth supply is
        // still listed and its level is kLevelUnknown.
        size_t count = std::max(names.size(), levels.size());
        for (size_t i = 0; i < count; ++i) {
            Supply s;
            s.type = i < types.size() ? CleanText(types[i]) : "unknown";
            s.name = i < names.size() ? CleanText(names[i]) : s.type;
            s.colour = i < colours.size() ? ColourName(colours[i]) : "";
            s.level = i < levels.size() ? std::max(levels[i], kLevelSomeRemaining) : kLevelUnknown;
            s.max = 100;  // marker-levels are percentages
            s.receptacle = IppSupplyIsReceptacle(s.type);
            // ClassifySupply compares what is left, and for a receptacle that is the free room, so
            // a high mark is turned round: with a high mark of 90 the low mark is 10, and a waste
            // box at 92 has 8 left and counts as low. A mark outside 0 to 100 leaves the default
            // in place.
            int lowMark = kDefaultLowPercent;
            if (s.receptacle && i < high.size() && high[i] >= 0 && high[i] <= 100)
                lowMark = 100 - high[i];
            else if (!s.receptacle && i < low.size() && low[i] >= 0 && low[i] <= 100)
                lowMark = low[i];
            ClassifySupply(s, lowMark);
            r.supplies.push_back(s);
        }
        return;
    }
    std::vector<std::string> supplies = texts(response, "printer-supply");
    std::vector<std::string> descriptions = texts(response, "printer-supply-description");
    for (size_t i = 0; i < supplies.size(); ++i)
        r.supplies.push_back(supplyFromText(supplies[i], i < descriptions.size() ? descriptions[i] : ""));
}

}  // namespace

// Builds the report from a decoded answer, which stays the caller's to free. A missing attribute
// does not fail the report: texts stay empty, the state is Unknown and the counters stay unset.
PrinterReport ReadIppReport(ipp_t* response) {
    PrinterReport r;
    std::vector<std::string> v = texts(response, "printer-name");
    r.identity.name = v.empty() ? "" : CleanText(v.front());
    v = texts(response, "printer-make-and-model");
    r.identity.model = v.empty() ? "" : CleanText(v.front());
    // Without a make and model, printer-info stands in for the model.
    if (r.identity.model.empty()) {
        v = texts(response, "printer-info");
        r.identity.model = v.empty() ? "" : CleanText(v.front());
    }
    v = texts(response, "printer-uuid");
    r.identity.uuid = v.empty() ? "" : CleanText(v.front());
    v = texts(response, "printer-firmware-string-version");
    r.identity.firmware = v.empty() ? "" : CleanText(v.front());

    std::vector<int> state = integers(response, "printer-state");
    r.state = state.empty() ? PrinterState::Unknown : IppPrinterState(state.front());
    for (const std::string& reason : texts(response, "printer-state-reasons")) {
        std::string clean = CleanText(reason);
        if (!clean.empty() && clean != "none")
            r.reasons.push_back(clean);
    }
    readSupplies(response, r);

    std::vector<std::string> alerts = texts(response, "printer-alert");
    std::vector<std::string> descriptions = texts(response, "printer-alert-description");
    for (size_t i = 0; i < alerts.size(); ++i)
        if (auto a = IppPrinterAlert(alerts[i], i < descriptions.size() ? descriptions[i] : ""))
            r.alerts.push_back(*a);
    // Reasons become alerts only when the printer sent no printer-alert values, so one condition
    // is not reported from both. The test looks at the values sent, not at how many could be read.
    if (alerts.empty())
        for (const std::string& reason : r.reasons)
            if (auto a = IppReasonAlert(reason))
                r.alerts.push_back(*a);

    std::vector<int> total = integers(response, "printer-impressions-completed");
    if (!total.empty())
        r.counters.total = total.front();
    if (ipp_attribute_t* col =
            ippFindAttribute(response, "printer-impressions-completed-col", IPP_TAG_BEGIN_COLLECTION)) {
        if (ipp_t* c = ippGetCollection(col, 0)) {
            r.counters.colour = integerMember(c, "full-color");
            r.counters.monochrome = integerMember(c, "monochrome");
            // Without a total of its own, the collection's integer members are added up:
            // full-color 120 and monochrome 380 give 500. The sum is 64 bits wide, and `any` keeps
            // a collection without integers from reading as 0.
            if (!r.counters.total) {
                int64_t sum = 0;
                bool any = false;
                // ippNextAttribute goes on from a position kept inside `c`, which ippFindAttribute
                // also moves; the lookups by name are therefore done before this loop.
                for (ipp_attribute_t* m = ippFirstAttribute(c); m; m = ippNextAttribute(c))
                    if (ippGetValueTag(m) == IPP_TAG_INTEGER) {
                        sum += ippGetInteger(m, 0);
                        any = true;
                    }
                if (any)
                    r.counters.total = sum;
            }
        }
    }
    return r;
}

namespace {

QueryResult failure(QueryError error, std::string message) {
    QueryResult r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

}  // namespace

// Blocks until the printer has answered or the bound has passed. BadTarget is returned before any
// network traffic. Later failures are told apart by the time used and by the status libcups or the
// printer gives.
QueryResult QueryIpp(const std::string& uri, const IppOptions& options) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    // Statuses above HTTP_URI_STATUS_OK are mere warnings and pass here, which is why scheme, host
    // and port are each checked below.
    if (uri.size() > 1000 || httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                                             host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
        return failure(QueryError::BadTarget, "\"" + uri + "\" is not an IPP address (ipp://ADDRESS/...)");
    std::string s = scheme;
    if (s != "ipp" && s != "ipps")
        return failure(QueryError::BadTarget, "\"" + uri + "\" is not an ipp:// or ipps:// address");
    in_addr parsed{};
    // Accepts a numeric address only, so no name lookup can hold the query up beyond its bound.
    // `parsed` itself is not used further.
    if (inet_pton(AF_INET, host, &parsed) != 1)
        return failure(QueryError::BadTarget, "the printer in \"" + uri + "\" must be given by its IPv4 address");
    // httpSeparateURI fills in 631 for both schemes when the address has no port, so leaving it
    // out is fine.
    if (port <= 0 || port > 65535)
        return failure(QueryError::BadTarget, "\"" + uri + "\" names no port that can be asked");

    // A bound of 0 or less becomes 1 ms, which keeps the wait slices below above zero.
    const int timeoutMs = options.timeoutMs > 0 ? options.timeoutMs : 1;
    Wait wait{Clock::now() + std::chrono::milliseconds(timeoutMs)};
    // libcups keeps this callback per thread, so it is set on the thread that runs the query,
    // before connecting.
    cupsSetPasswordCB2(noPassword, nullptr);
    std::string where = std::string(host) + ":" + std::to_string(port);

    std::unique_ptr<http_t, HttpClose> http(
        httpConnect2(host, port, nullptr, AF_INET, s == "ipps" ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED,
                     1, timeoutMs, nullptr));
    // With a bound of 3000 ms, a connect that fails within the first 2700 ms counts as refused and
    // a later one as no answer.
    if (!http) {
        // libcups keeps no errno of the connect: one that failed before the bound was refused
        // (or the address is unreachable), one that took it all got no answer.
        if (Clock::now() < wait.deadline - std::chrono::milliseconds(timeoutMs / 10))
            return failure(QueryError::Refused, "the printer at " + where + " refused the IPP connection");
        return failure(QueryError::NoAnswer,
                       "cannot connect to the printer at " + where + " within " + std::to_string(timeoutMs) + " ms");
    }
    // libcups waits in slices of a twentieth of the bound (at most a tenth of a second) and asks
    // keepWaiting after each: the request ends within a slice of its bound.
    httpSetTimeout(http.get(), std::min(0.1, timeoutMs / 20000.0), keepWaiting, &wait);

    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "orvane");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(sizeof kAttributes / sizeof kAttributes[0]), nullptr, kAttributes);
    // Sent once and answered once, with no wait for a "100 Continue" and no second try after a
    // wait that ran out (cupsDoRequest does both, past the bound).
    const char* path = resource[0] ? resource : "/";
    std::unique_ptr<ipp_t, IppDelete> response;
    {
        std::unique_ptr<ipp_t, IppDelete> owned(request);
        httpClearFields(http.get());
        httpSetField(http.get(), HTTP_FIELD_CONTENT_TYPE, "application/ipp");
        // The length goes out as Content-Length, so every attribute must be in the request by now.
        httpSetLength(http.get(), ippLength(request));
        bool sent = httpPost(http.get(), path) == 0;
        ipp_state_t state = IPP_STATE_IDLE;
        // ippWrite may need several calls before it reports IPP_STATE_DATA. After a failed POST or
        // write `sent` is false, no answer is read, and the null response leads to the error
        // handling below.
        while (sent && (state = ippWrite(http.get(), request)) != IPP_STATE_DATA)
            if (state == IPP_STATE_ERROR)
                sent = false;
        if (sent)
            response.reset(cupsGetResponse(http.get(), path));
    }
    if (!response) {
        ipp_status_t status = cupsLastError();
        const char* text = cupsLastErrorString();
        std::string why = text ? text : ippErrorString(status);
        // The clock is asked before the status: once the bound has passed, the result is NoAnswer
        // whatever libcups reports.
        if (Clock::now() >= wait.deadline)
            return failure(QueryError::NoAnswer, "the printer at " + where + " did not answer IPP within " +
                                                     std::to_string(timeoutMs) + " ms");
        if (status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_FORBIDDEN ||
            status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED)
            return failure(QueryError::AuthFailed, "the printer at " + where + " asks for a login: " + why);
        return failure(QueryError::Protocol, "no IPP answer from the printer at " + where + ": " + why);
    }
    ipp_status_t status = ippGetStatusCode(response.get());
    // Everything up to this status is a success, including the one that says some requested
    // attributes were ignored, which a printer may send when it does not know all of kAttributes.
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        QueryError error = (status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_FORBIDDEN ||
                            status == IPP_STATUS_ERROR_NOT_AUTHENTICATED)
                               ? QueryError::AuthFailed
                               : QueryError::Refused;
        return failure(error, "the printer at " + where + " answered " + ippErrorString(status));
    }
    QueryResult result;
    result.report = ReadIppReport(response.get());
    return result;
}

}  // namespace orvane::stdprint
