#include "stdprint/Snmp.h"

#include "SnmpSession.h"
#include "stdprint/Mapping.h"

#include <algorithm>
#include <map>
#include <memory>

namespace orvane::stdprint {

namespace {

using snmp::Clock;
using OidVec = std::vector<oid>;
using RowKey = std::pair<oid, oid>;  // hrDeviceIndex, row

// The scalars of the first request, asked as the next object after each column's name.
enum Scalar {
    kSysDescr,
    kSysName,
    kDeviceDescr,
    kDeviceStatus,
    kPrinterStatus,
    kErrorState,
    kLifeCount,
    kPhysAddress,
    kScalarCount
};
const char* const kScalarNames[kScalarCount] = {
    "1.3.6.1.2.1.1.1",          // sysDescr
    "1.3.6.1.2.1.1.5",          // sysName
    "1.3.6.1.2.1.25.3.2.1.3",   // hrDeviceDescr
    "1.3.6.1.2.1.25.3.2.1.5",   // hrDeviceStatus
    "1.3.6.1.2.1.25.3.5.1.1",   // hrPrinterStatus
    "1.3.6.1.2.1.25.3.5.1.2",   // hrPrinterDetectedErrorState
    "1.3.6.1.2.1.43.10.2.1.4",  // prtMarkerLifeCount
    "1.3.6.1.2.1.2.2.1.6",      // ifPhysAddress
};

// The table columns walked.
enum Column {
    kSupplyColorant,
    kSupplyClass,
    kSupplyType,
    kSupplyDescription,
    kSupplyMax,
    kSupplyLevel,
    kColorantValue,
    kAlertSeverity,
    kAlertCode,
    kAlertDescription,
    kColumnCount
};
const char* const kColumnNames[kColumnCount] = {
    "1.3.6.1.2.1.43.11.1.1.3",  // prtMarkerSuppliesColorantIndex
    "1.3.6.1.2.1.43.11.1.1.4",  // prtMarkerSuppliesClass
    "1.3.6.1.2.1.43.11.1.1.5",  // prtMarkerSuppliesType
    "1.3.6.1.2.1.43.11.1.1.6",  // prtMarkerSuppliesDescription
    "1.3.6.1.2.1.43.11.1.1.8",  // prtMarkerSuppliesMaxCapacity
    "1.3.6.1.2.1.43.11.1.1.9",  // prtMarkerSuppliesLevel
    "1.3.6.1.2.1.43.12.1.1.4",  // prtMarkerColorantValue
    "1.3.6.1.2.1.43.18.1.1.2",  // prtAlertSeverityLevel
    "1.3.6.1.2.1.43.18.1.1.7",  // prtAlertCode
    "1.3.6.1.2.1.43.18.1.1.8",  // prtAlertDescription
};

struct Value {
    bool isNumber = false;
    long long number = 0;
    std::string text;
};

bool readValue(const netsnmp_variable_list* vb, Value& out) {
    switch (vb->type) {
    case ASN_INTEGER:
    case ASN_COUNTER:
    case ASN_GAUGE:
    case ASN_TIMETICKS:
    case ASN_UINTEGER:
        if (!vb->val.integer || vb->val_len < sizeof(long))
            return false;
        out.isNumber = true;
        // Counters and gauges are unsigned 32-bit values.
        out.number = vb->type == ASN_INTEGER
                         ? *vb->val.integer
                         : static_cast<long long>(static_cast<unsigned long>(*vb->val.integer) & 0xFFFFFFFFul);
        return true;
    case ASN_COUNTER64:
        if (!vb->val.counter64 || vb->val_len < sizeof(struct counter64))
            return false;
        out.isNumber = true;
        out.number = static_cast<long long>((static_cast<unsigned long long>(vb->val.counter64->high) << 32) |
                                            (vb->val.counter64->low & 0xFFFFFFFFul));
        return true;
    case ASN_OCTET_STR:
        out.isNumber = false;
        out.text.assign(reinterpret_cast<const char*>(vb->val.string), vb->val.string ? vb->val_len : 0);
        return true;
    default: return false;
    }
}

bool within(const oid* name, size_t length, const OidVec& prefix) {
    return length > prefix.size() && std::equal(prefix.begin(), prefix.end(), name);
}

template <size_t N> std::vector<OidVec> parsed(const char* const (&names)[N]) {
    std::vector<OidVec> out;
    for (const char* n : names)
        out.push_back(snmp::ParseOid(n));
    return out;
}

const std::vector<OidVec>& scalarPrefixes() {
    static const std::vector<OidVec> v = parsed(kScalarNames);
    return v;
}

const std::vector<OidVec>& columnPrefixes() {
    static const std::vector<OidVec> v = parsed(kColumnNames);
    return v;
}

std::string errorText(long status) {
    const char* text = snmp_errstring(static_cast<int>(status));
    return text ? text : "error " + std::to_string(status);
}

class PrinterWalk : public snmp::Exchange {
  public:
    PrinterWalk(const SnmpTarget& t, const SnmpOptions& o) : m_options(o) {
        target = t;
        m_repetitions = std::clamp(o.maxRepetitions, 1, 64);
        for (int c = 0; c < kColumnCount; ++c)
            m_cursor[c] = columnPrefixes()[static_cast<size_t>(c)];
    }

    bool start(void* session) override {
        // The bound counts from the moment this printer's turn begins.
        if (m_options.deadlineMs > 0)
            deadline = Clock::now() + std::chrono::milliseconds(m_options.deadlineMs);
        return sendStep(session);
    }

    bool answer(void* session, netsnmp_pdu* pdu, int op) override {
        if (m_finished)
            return false;
        if (!pdu) {
            fail(m_answers == 0 ? QueryError::NoAnswer : QueryError::StoppedAnswering,
                 noAnswerText(op == NETSNMP_CALLBACK_OP_TIMED_OUT));
            return false;
        }
        if (pdu->command == SNMP_MSG_REPORT) {
            fail(QueryError::AuthFailed, reportText(pdu));
            return false;
        }
        ++m_answers;
        if (pdu->errstat == SNMP_ERR_TOOBIG && m_repetitions > 1) {
            // The same step again with fewer rows.
            m_repetitions = std::max(1, m_repetitions / 2);
            --m_steps;
            return sendStep(session);
        }
        if (pdu->errstat != SNMP_ERR_NOERROR) {
            fail(pdu->errstat == SNMP_ERR_AUTHORIZATIONERROR ? QueryError::AuthFailed : QueryError::Refused,
                 "the printer at " + target.address + " answered with an error: " + errorText(pdu->errstat));
            return false;
        }
        take(pdu);
        return sendStep(session);
    }

    void expire() override {
        fail(m_answers == 0 ? QueryError::NoAnswer : QueryError::StoppedAnswering,
             m_answers == 0 ? "the printer at " + target.address + " did not answer SNMP within " +
                                  std::to_string(m_options.deadlineMs) + " ms"
                            : "the printer at " + target.address + " stopped answering SNMP (the query's bound of " +
                                  std::to_string(m_options.deadlineMs) + " ms ran out)");
    }

    bool finished() const override { return m_finished; }

    void openFailed(QueryError error, const std::string& message) override { fail(error, message); }

    QueryResult result() {
        m_result.report = build();
        return m_result;
    }

    // An answer taken as the answer to the next step, nothing sent (DecodeSnmpAnswers).
    void feed(netsnmp_pdu* pdu) {
        bool first = m_steps == 0;
        m_stepColumns.clear();
        for (int c = 0; c < kColumnCount; ++c)
            if (!m_columnDone[c] && !(first && isProbe(c)))
                m_stepColumns.push_back(c);
        if ((m_stepColumns.empty() && !first) || !pdu)
            return;
        ++m_steps;
        ++m_answers;
        m_stepIsDeviceRow = false;
        take(pdu);
    }

  private:
    std::string noAnswerText(bool timedOut) const {
        std::string wait = std::to_string(m_options.timeoutMs) + " ms";
        if (m_answers > 0)
            return "the printer at " + target.address + " stopped answering SNMP (no answer within " + wait + ")";
        std::string text = "the printer at " + target.address + ":" + std::to_string(target.port) +
                           " did not answer SNMP within " + wait;
        if (timedOut && target.credentials.version == SnmpCredentials::Version::V2c)
            text += " (a printer does not answer a community it does not know)";
        else if (timedOut)
            text += " (a printer may not answer a request it cannot decrypt: check the privacy password)";
        return text;
    }

    std::string reportText(netsnmp_pdu* pdu) const {
        int type = snmpv3_get_report_type(pdu);
        const char* why = snmp_api_errstring(type);
        return "the printer at " + target.address + " refused the SNMPv3 user \"" + target.credentials.user +
               "\": " + (why ? why : "authentication failed");
    }

    void fail(QueryError error, const std::string& message) {
        if (m_finished)
            return;
        m_finished = true;
        m_result.error = error;
        m_result.message = message;
    }

    bool sendStep(void* session) {
        std::vector<OidVec> names;
        long nonRepeaters = 0;
        const bool first = m_steps == 0;
        if (first) {
            // The scalars and the first row of each table that is mostly empty (alerts) are
            // asked once; the tables that have rows are repeated.
            names = scalarPrefixes();
            for (int c = 0; c < kColumnCount; ++c)
                if (isProbe(c))
                    names.push_back(m_cursor[c]);
            nonRepeaters = static_cast<long>(names.size());
        }
        m_stepColumns.clear();
        for (int c = 0; c < kColumnCount; ++c)
            if (!m_columnDone[c] && !(first && isProbe(c))) {
                names.push_back(m_cursor[c]);
                m_stepColumns.push_back(c);
            }
        if (m_stepColumns.empty() && m_steps > 0) {
            if (needsDeviceRow() && !m_deviceRowAsked)
                return sendDeviceRow(session);
            m_finished = true;
            return false;
        }
        if (m_steps >= m_options.maxRequests) {
            fail(QueryError::Protocol, "the printer at " + target.address + " sent tables longer than " +
                                           std::to_string(m_options.maxRequests) + " requests can read");
            return false;
        }
        ++m_steps;
        m_stepIsDeviceRow = false;
        if (!snmp::SendRequest(session, SNMP_MSG_GETBULK, names, nonRepeaters, m_repetitions, this)) {
            fail(QueryError::Protocol, "the request to " + target.address + " could not be sent");
            return false;
        }
        return true;
    }

    // The printer's own hrDevice row when the first answers came from another device's row.
    bool needsDeviceRow() const { return m_printerIndex && (!m_deviceIndex || *m_deviceIndex != *m_printerIndex); }

    bool sendDeviceRow(void* session) {
        m_deviceRowAsked = true;
        m_stepIsDeviceRow = true;
        OidVec descr = scalarPrefixes()[kDeviceDescr], status = scalarPrefixes()[kDeviceStatus];
        descr.push_back(static_cast<oid>(*m_printerIndex));
        status.push_back(static_cast<oid>(*m_printerIndex));
        m_scalars.erase(kDeviceDescr);
        m_scalars.erase(kDeviceStatus);
        ++m_steps;
        if (!snmp::SendRequest(session, SNMP_MSG_GET, {descr, status}, 0, 0, this)) {
            fail(QueryError::Protocol, "the request to " + target.address + " could not be sent");
            return false;
        }
        return true;
    }

    void take(netsnmp_pdu* pdu) {
        const netsnmp_variable_list* vb = pdu->variables;
        if (m_stepIsDeviceRow) {
            for (int s : {kDeviceDescr, kDeviceStatus}) {
                if (!vb)
                    break;
                Value v;
                if (readValue(vb, v))
                    m_scalars[s] = v;
                vb = vb->next_variable;
            }
            return;
        }
        if (m_steps == 1) {
            for (int s = 0; s < kScalarCount && vb; ++s, vb = vb->next_variable) {
                const OidVec& prefix = scalarPrefixes()[static_cast<size_t>(s)];
                Value v;
                if (!within(vb->name, vb->name_length, prefix) || !readValue(vb, v))
                    continue;
                m_scalars[s] = v;
                long index = static_cast<long>(vb->name[prefix.size()]);
                if (s == kPrinterStatus)
                    m_printerIndex = index;
                if (s == kDeviceStatus)
                    m_deviceIndex = index;
            }
            for (int c = 0; c < kColumnCount && vb; ++c)
                if (isProbe(c)) {
                    takeCell(c, vb);
                    vb = vb->next_variable;
                }
        }
        // The repetitions: one name per column of this step, row after row.
        if (m_stepColumns.empty())
            return;
        for (size_t i = 0; vb; vb = vb->next_variable, ++i) {
            int c = m_stepColumns[i % m_stepColumns.size()];
            if (!m_columnDone[c])
                takeCell(c, vb);
        }
    }

    // Alert columns: most printers have no alert, so one look at each tells.
    static bool isProbe(int column) {
        return column == kAlertSeverity || column == kAlertCode || column == kAlertDescription;
    }

    // The next cell of a column, or its end: past the column, or not after the last one (an
    // agent that does not move on).
    void takeCell(int c, const netsnmp_variable_list* vb) {
        const OidVec& prefix = columnPrefixes()[static_cast<size_t>(c)];
        const OidVec& cursor = m_cursor[c];
        bool past = vb->type == SNMP_ENDOFMIBVIEW || vb->type == SNMP_NOSUCHOBJECT || vb->type == SNMP_NOSUCHINSTANCE ||
                    !within(vb->name, vb->name_length, prefix) ||
                    snmp_oid_compare(vb->name, vb->name_length, cursor.data(), cursor.size()) <= 0;
        if (past) {
            m_columnDone[c] = true;
            return;
        }
        m_cursor[c].assign(vb->name, vb->name + vb->name_length);
        // Every table walked is indexed by the hrDeviceIndex and its own row number.
        Value v;
        if (vb->name_length == prefix.size() + 2 && readValue(vb, v))
            m_rows[c].emplace_back(RowKey{vb->name[prefix.size()], vb->name[prefix.size() + 1]}, std::move(v));
    }

    std::string scalarText(int s) const {
        auto it = m_scalars.find(s);
        return it == m_scalars.end() || it->second.isNumber ? "" : it->second.text;
    }
    std::optional<long long> scalarNumber(int s) const {
        auto it = m_scalars.find(s);
        if (it == m_scalars.end() || !it->second.isNumber)
            return std::nullopt;
        return it->second.number;
    }
    // The rows of a column come in order (takeCell only moves forward).
    const Value* cell(int column, const RowKey& index) const {
        const auto& rows = m_rows[column];
        auto it = std::lower_bound(rows.begin(), rows.end(), index,
                                   [](const std::pair<RowKey, Value>& r, const RowKey& k) { return r.first < k; });
        return it != rows.end() && it->first == index ? &it->second : nullptr;
    }
    std::vector<RowKey> rowsOf(std::initializer_list<int> columns) const {
        std::vector<RowKey> keys;
        for (int c : columns)
            for (const auto& row : m_rows[c])
                keys.push_back(row.first);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
    }

    PrinterReport build() const {
        PrinterReport r;
        r.identity.name = CleanText(scalarText(kSysName));
        std::string descr = CleanText(scalarText(kDeviceDescr));
        r.identity.model = descr.empty() ? CleanText(scalarText(kSysDescr)) : descr;
        r.identity.mac = FormatMac(scalarText(kPhysAddress));
        std::optional<long> deviceStatus, printerStatus;
        if (auto v = scalarNumber(kDeviceStatus))
            deviceStatus = static_cast<long>(*v);
        if (auto v = scalarNumber(kPrinterStatus))
            printerStatus = static_cast<long>(*v);
        r.state = SnmpPrinterState(deviceStatus, printerStatus);
        if (m_scalars.count(kErrorState))
            r.reasons = DetectedErrorReasons(scalarText(kErrorState));
        if (auto v = scalarNumber(kLifeCount))
            r.counters.total = *v;

        // Supplies: one per row of any supplies column (description first), in index order.
        for (const RowKey& index : rowsOf({kSupplyDescription, kSupplyLevel, kSupplyMax, kSupplyType})) {
            Supply s;
            if (const Value* v = cell(kSupplyDescription, index); v && !v->isNumber)
                s.name = CleanText(v->text);
            if (const Value* v = cell(kSupplyType, index); v && v->isNumber)
                s.type = SnmpSupplyTypeKeyword(static_cast<long>(v->number));
            else
                s.type = "unknown";
            if (const Value* v = cell(kSupplyClass, index); v && v->isNumber)
                s.receptacle = SnmpSupplyIsReceptacle(static_cast<long>(v->number));
            if (const Value* v = cell(kSupplyLevel, index); v && v->isNumber)
                s.level = static_cast<int>(std::clamp<long long>(v->number, -3, 0x7FFFFFFF));
            if (const Value* v = cell(kSupplyMax, index); v && v->isNumber)
                s.max = static_cast<int>(std::clamp<long long>(v->number, -2, 0x7FFFFFFF));
            // The colorant row: same hrDeviceIndex, the supply's colorant index (0: none).
            if (const Value* v = cell(kSupplyColorant, index); v && v->isNumber && v->number > 0) {
                RowKey colorant{index.first, static_cast<oid>(v->number)};
                if (const Value* name = cell(kColorantValue, colorant); name && !name->isNumber)
                    s.colour = ColourName(name->text);
            }
            if (s.colour.empty())
                s.colour = ColourInName(s.name);
            if (s.name.empty())
                s.name = s.type;
            ClassifySupply(s);
            r.supplies.push_back(s);
        }

        for (const RowKey& alertRow : rowsOf({kAlertSeverity, kAlertCode, kAlertDescription})) {
            Alert a;
            if (const Value* v = cell(kAlertSeverity, alertRow); v && v->isNumber)
                a.severity = SnmpAlertSeverity(static_cast<long>(v->number));
            a.code = "other";
            if (const Value* v = cell(kAlertCode, alertRow); v && v->isNumber)
                a.code = SnmpAlertCodeKeyword(static_cast<long>(v->number));
            if (const Value* v = cell(kAlertDescription, alertRow); v && !v->isNumber)
                a.description = CleanText(v->text);
            if (a.description.empty())
                a.description = a.code;
            r.alerts.push_back(a);
        }
        return r;
    }

    SnmpOptions m_options;
    int m_repetitions = 8;
    int m_steps = 0;
    int m_answers = 0;
    bool m_finished = false;
    bool m_stepIsDeviceRow = false;
    bool m_deviceRowAsked = false;
    std::optional<long> m_printerIndex, m_deviceIndex;
    OidVec m_cursor[kColumnCount];
    bool m_columnDone[kColumnCount] = {};
    std::vector<int> m_stepColumns;
    std::map<int, Value> m_scalars;
    std::vector<std::pair<RowKey, Value>> m_rows[kColumnCount];
    QueryResult m_result;
};

class BareGet : public snmp::Exchange {
  public:
    BareGet(const SnmpTarget& t, const std::vector<OidVec>& names, int deadlineMs)
        : m_names(names), m_deadlineMs(deadlineMs) {
        target = t;
    }
    bool start(void* session) override {
        if (m_deadlineMs > 0)
            deadline = Clock::now() + std::chrono::milliseconds(m_deadlineMs);
        if (!snmp::SendRequest(session, SNMP_MSG_GET, m_names, 0, 0, this)) {
            m_finished = true;
            return false;
        }
        return true;
    }
    bool answer(void*, netsnmp_pdu* pdu, int) override {
        m_answered = pdu && pdu->command == SNMP_MSG_RESPONSE;
        m_finished = true;
        return false;
    }
    void expire() override { m_finished = true; }
    bool finished() const override { return m_finished; }
    void openFailed(QueryError, const std::string&) override { m_finished = true; }
    bool answered() const { return m_answered; }

  private:
    std::vector<OidVec> m_names;
    int m_deadlineMs = 0;
    bool m_finished = false;
    bool m_answered = false;
};

}  // namespace

PrinterReport snmp::DecodeSnmpAnswers(const std::vector<netsnmp_pdu*>& answers) {
    PrinterWalk walk(SnmpTarget{}, SnmpOptions{});
    for (netsnmp_pdu* pdu : answers)
        walk.feed(pdu);
    return walk.result().report;
}

QueryResult QuerySnmp(const SnmpTarget& target, const SnmpOptions& options) {
    return QuerySnmpMany({target}, options, 1).front();
}

std::vector<QueryResult> QuerySnmpMany(const std::vector<SnmpTarget>& targets, const SnmpOptions& options, int parallel,
                                       const std::function<void(size_t, const QueryResult&)>& done) {
    std::vector<std::unique_ptr<PrinterWalk>> walks;
    std::vector<snmp::Exchange*> exchanges;
    walks.reserve(targets.size());
    for (const SnmpTarget& t : targets) {
        walks.push_back(std::make_unique<PrinterWalk>(t, options));
        exchanges.push_back(walks.back().get());
    }
    std::vector<QueryResult> results(targets.size());
    snmp::RunExchanges(exchanges, options, parallel, [&](size_t index) {
        results[index] = walks[index]->result();
        if (done)
            done(index, results[index]);
    });
    return results;
}

size_t SnmpGetMany(const std::vector<SnmpTarget>& targets, const std::vector<std::string>& oids,
                   const SnmpOptions& options, int parallel) {
    std::vector<OidVec> names;
    for (const std::string& o : oids)
        names.push_back(snmp::ParseOid(o));
    std::vector<std::unique_ptr<BareGet>> gets;
    std::vector<snmp::Exchange*> exchanges;
    for (const SnmpTarget& t : targets) {
        gets.push_back(std::make_unique<BareGet>(t, names, options.deadlineMs));
        exchanges.push_back(gets.back().get());
    }
    size_t answered = 0;
    snmp::RunExchanges(exchanges, options, parallel, [&](size_t index) { answered += gets[index]->answered(); });
    return answered;
}

}  // namespace orvane::stdprint
