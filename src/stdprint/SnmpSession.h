// The net-snmp side of the SNMP queries: the library set up once per process, sessions opened
// from our targets, the asynchronous loop that runs many exchanges from one thread.
#pragma once

#include "stdprint/Snmp.h"

// net-snmp's configuration first, then its library.
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvane::stdprint::snmp {

// Sets net-snmp up once for this process: no configuration files of the user's, no MIB files
// (we name every object by number), no state written, no log lines on stderr.
void initLibrary();

using Clock = std::chrono::steady_clock;

// One printer's exchanges. The loop opens its session, calls start(), hands it every answer
// and time-out, and closes the session once finished() holds.
class Exchange {
  public:
    virtual ~Exchange() = default;
    // The first request; false when nothing could be sent (result() says why).
    virtual bool start(void* session) = 0;
    // An answer (or a time-out: pdu null) to the request outstanding; returns whether another
    // request went out.
    virtual bool answer(void* session, netsnmp_pdu* pdu, int op) = 0;
    // The bound of the whole exchange ran out with a request outstanding.
    virtual void expire() = 0;
    virtual bool finished() const = 0;

    SnmpTarget target;
    Clock::time_point deadline = Clock::time_point::max();
    // Set by the loop: the session could not be opened.
    virtual void openFailed(QueryError error, const std::string& message) = 0;
};

// Runs every exchange, at most `parallel` at once, each through its own session.
void RunExchanges(std::vector<Exchange*>& exchanges, const SnmpOptions& options, int parallel,
                  const std::function<void(size_t)>& finishedOne);

// A GETBULK (nonRepeaters, maxRepetitions) or GET of the given names, sent on the session with
// the exchange as its callback's magic; false when it could not be sent.
bool SendRequest(void* session, int command, const std::vector<std::vector<oid>>& names, long nonRepeaters,
                 long maxRepetitions, Exchange* exchange);

// "udp:ADDRESS:PORT" and the rest of the session from the target; an empty text when it can
// be opened, else why not.
std::string FillSession(netsnmp_session& session, const SnmpTarget& target, const SnmpOptions& options);

std::vector<oid> ParseOid(const std::string& dotted);

// What a walk makes of these answers, the first to the first request (scalars, then the
// columns' rows), each later one to the columns still open: our decoding alone, for the fuzz
// target.
PrinterReport DecodeSnmpAnswers(const std::vector<netsnmp_pdu*>& answers);

}  // namespace orvane::stdprint::snmp
