// What we decode from standard printers beyond the protocol libraries, on arbitrary bytes:
// a Get-Printer-Attributes answer (read by libcups, then by us), the variables of SNMP answers
// as a walk takes them, and our mapping of levels, colours, states and alerts. The first byte
// chooses: even, the rest is an IPP message; odd, the rest is a list of variables (below).
#include "IppReport.h"
#include "SnmpSession.h"
#include "stdprint/Mapping.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace orvane::stdprint;

namespace {

// A cursor over the input whose pos never passes size. next() answers 0 once the bytes are gone,
// so readers of single bytes need no length checks of their own; more() is what tells the end from
// a real zero byte.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool more() const { return pos < size; }
    uint8_t next() { return pos < size ? data[pos++] : 0; }
};

// The read callback for ippReadIO. A request for more than is left gets a short count, and 0 at
// the end; moving pos here is what lets the caller's loop see through more() that the input is
// used up.
ssize_t readBytes(void* context, ipp_uchar_t* buffer, size_t wanted) {
    Bytes* b = static_cast<Bytes*>(context);
    size_t n = std::min(wanted, b->size - b->pos);
    std::memcpy(buffer, b->data + b->pos, n);
    b->pos += n;
    return static_cast<ssize_t>(n);
}

// The bound most is the number of values the decoder was given, so a report cannot hold more
// supplies or alerts than its source had values. A supply without a percentage passes.
void checkReport(const PrinterReport& r, size_t most) {
    if (r.supplies.size() > most || r.alerts.size() > most)
        std::abort();
    for (const Supply& s : r.supplies)
        if (s.percent && (*s.percent < 0 || *s.percent > 100))
            std::abort();
}

// The names a variable may start with: the scalars and columns a walk asks for.
const char* const kPrefixes[] = {
    "1.3.6.1.2.1.1.1",         "1.3.6.1.2.1.1.5",         "1.3.6.1.2.1.25.3.2.1.3",  "1.3.6.1.2.1.25.3.2.1.5",
    "1.3.6.1.2.1.25.3.5.1.1",  "1.3.6.1.2.1.25.3.5.1.2",  "1.3.6.1.2.1.43.10.2.1.4", "1.3.6.1.2.1.2.2.1.6",
    "1.3.6.1.2.1.43.11.1.1.3", "1.3.6.1.2.1.43.11.1.1.4", "1.3.6.1.2.1.43.11.1.1.5", "1.3.6.1.2.1.43.11.1.1.6",
    "1.3.6.1.2.1.43.11.1.1.8", "1.3.6.1.2.1.43.11.1.1.9", "1.3.6.1.2.1.43.12.1.1.4", "1.3.6.1.2.1.43.18.1.1.2",
    "1.3.6.1.2.1.43.18.1.1.7", "1.3.6.1.2.1.43.18.1.1.8",
};

// Variables: [flags: 0x80 starts another answer, low 5 bits a prefix (past the table: none)]
// [suffix length, at most 8] [suffix components] [type] [value length] [value bytes].
void snmpAnswers(Bytes& in) {
    static const u_char types[] = {ASN_INTEGER, ASN_COUNTER,   ASN_GAUGE,         ASN_COUNTER64,     ASN_OCTET_STR,
                                   ASN_NULL,    ASN_TIMETICKS, SNMP_ENDOFMIBVIEW, SNMP_NOSUCHOBJECT, ASN_OBJECT_ID};
    // The first answer exists before any flag is read, so answers.back() is valid from the start.
    std::vector<netsnmp_pdu*> answers{snmp_pdu_create(SNMP_MSG_RESPONSE)};
    size_t variables = 0;
    // The sixteenth answer still receives the variable being read, then the loop stops.
    while (in.more() && answers.size() < 16) {
        uint8_t flags = in.next();
        // On the first variable the 0x80 flag is ignored, which keeps the first answer from
        // staying empty.
        if ((flags & 0x80) && variables > 0)
            answers.push_back(snmp_pdu_create(SNMP_MSG_RESPONSE));
        std::vector<oid> name;
        size_t prefix = flags & 0x1F;
        // The table has 18 names, so 0x83 starts another answer under entry 3, while low bits of
        // 18 to 31 leave the name to the suffix alone.
        if (prefix < sizeof kPrefixes / sizeof kPrefixes[0])
            name = snmp::ParseOid(kPrefixes[prefix]);
        size_t suffix = in.next() % 9;
        for (size_t i = 0; i < suffix; ++i)
            name.push_back(in.next());
        // No prefix and no suffix would leave a variable without a name, so it gets the single
        // component 1.
        if (name.empty())
            name.push_back(1);
        u_char type = types[in.next() % (sizeof types)];
        size_t length = in.next() % 64;
        std::string value;
        for (size_t i = 0; i < length; ++i)
            value += static_cast<char>(in.next());
        long number = 0;
        counter64 big{};
        const void* bytes = value.data();
        size_t size = value.size();
        if (type == ASN_INTEGER || type == ASN_COUNTER || type == ASN_GAUGE || type == ASN_TIMETICKS) {
            // The first four bytes, high byte first: 00 00 01 02 gives 258. A shorter value uses
            // what it has, and an empty one gives 0.
            for (char c : value.substr(0, 4))
                number = static_cast<long>(static_cast<uint32_t>(number) << 8 | static_cast<uint8_t>(c));
            // Sign-extends from 32 bits where long is wider, so FF FF FF FE becomes -2 and not
            // 4294967294.
            number = static_cast<int32_t>(number);
            bytes = &number;
            size = sizeof number;
        } else if (type == ASN_COUNTER64) {
            big.high = static_cast<u_long>(number);
            big.low = static_cast<u_long>(length);
            bytes = &big;
            size = sizeof big;
        } else if (type == ASN_OBJECT_ID) {
            bytes = name.data();
            // The size is in bytes, not in components.
            size = name.size() * sizeof(oid);
        } else if (type != ASN_OCTET_STR) {
            bytes = nullptr;
            size = 0;
        }
        // The library copies name and value, so these locals may go at the end of the round.
        snmp_pdu_add_variable(answers.back(), name.data(), name.size(), type, bytes, size);
        ++variables;
    }
    PrinterReport r = snmp::DecodeSnmpAnswers(answers);
    checkReport(r, variables);
    for (netsnmp_pdu* pdu : answers)
        snmp_free_pdu(pdu);
}

void ippAnswer(Bytes& in) {
    ipp_t* ipp = ippNew();
    ipp_state_t state;
    do {
        // Input that runs out or turns bad ends the loop, and the attributes read until then are
        // still reported on.
        state = ippReadIO(&in, readBytes, 1, nullptr, ipp);
    } while (state != IPP_STATE_DATA && state != IPP_STATE_ERROR && in.more());
    size_t attributes = 0;
    for (ipp_attribute_t* a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp))
        attributes += static_cast<size_t>(std::max(1, ippGetCount(a)));
    checkReport(ReadIppReport(ipp), attributes);
    ippDelete(ipp);
}

void mapping(const std::string& text) {
    ColourName(text);
    ColourInName(text);
    CleanText(text);
    FormatMac(text.substr(0, 6));
    if (DetectedErrorReasons(text).size() > 15)
        std::abort();
    size_t line = text.find('\n');
    // "a\nb" is passed as "a" and "b"; without a line break the whole text goes first, with an
    // empty second part.
    IppPrinterAlert(text.substr(0, line), line == std::string::npos ? "" : text.substr(line + 1));
    IppReasonAlert(text);
    Supply s;
    if (text.size() >= 8) {
        std::memcpy(&s.level, text.data(), 4);
        std::memcpy(&s.max, text.data() + 4, 4);
        s.receptacle = text.size() % 2 == 0;
        // The second argument runs from -20 to 235, so values below 0 and above 100 are tried too.
        ClassifySupply(s, static_cast<unsigned char>(text[0]) - 20);
        if (s.percent && (*s.percent < 0 || *s.percent > 100))
            std::abort();
    }
}

}  // namespace

// The bytes after the first are used twice: by the chosen decoder, and again in full by mapping,
// however far the decoder got.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    snmp::initLibrary();
    Bytes in{data + 1, size - 1};
    if (data[0] % 2 == 0)
        ippAnswer(in);
    else
        snmpAnswers(in);
    mapping(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
