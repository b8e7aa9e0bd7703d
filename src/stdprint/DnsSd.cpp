/*
 * Browses the local network over DNS-SD for printers that announce IPP or IPPS and returns them
 * sorted. BrowseIppPrinters polls avahi on the calling thread; each new service reaches browsed(),
 * which starts a resolver, and resolved() turns its answer into one AnnouncedPrinter. Both
 * callbacks write to one Browse on the caller's stack, so avahi must be torn down before the
 * function returns. The loop ends once the network has gone quiet or the time is up.
 */
#include "stdprint/DnsSd.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-common/strlst.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <set>

namespace orvane::stdprint {

namespace {

using Clock = std::chrono::steady_clock;

// State of one browse, shared by the loop and the callbacks. It takes no lock because avahi runs
// the callbacks inside avahi_simple_poll_iterate. The set `seen` holds address and port, so a
// printer heard on two interfaces is listed once.
struct Browse {
    AvahiSimplePoll* poll = nullptr;
    AvahiClient* client = nullptr;
    std::vector<AnnouncedPrinter> found;
    std::set<std::pair<std::string, uint16_t>> seen;
    int resolving = 0;
    bool allForNow = 0;  // both browsers said they have sent what they know
    int browsersDone = 0;
    Clock::time_point lastNews = Clock::now();
};

std::vector<std::string> txtRecords(AvahiStringList* txt) {
    std::vector<std::string> out;
    for (AvahiStringList* l = txt; l; l = avahi_string_list_get_next(l))
        out.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(l)), avahi_string_list_get_size(l));
    return out;
}

// Runs once per resolver and frees it at the end, whether or not it found anything; `resolving`
// therefore drops on failure too, or the quiet test could not pass.
void resolved(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
              const char* type, const char*, const char*, const AvahiAddress* address, uint16_t port,
              AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
    auto* b = static_cast<Browse*>(data);
    --b->resolving;
    b->lastNews = Clock::now();
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        if (b->seen.insert({text, port}).second) {
            AnnouncedPrinter p;
            p.name = name ? name : "";
            p.address = text;
            p.port = port;
            const std::vector<std::string> records = txtRecords(txt);
            p.resource = TxtValue(records, "rp");
            // uri() puts its own slash before the resource, so "/ipp/print" is kept as
            // "ipp/print".
            while (!p.resource.empty() && p.resource.front() == '/')
                p.resource.erase(0, 1);
            p.model = TxtValue(records, "ty");
            p.tls = type && std::string(type) == "_ipps._tcp";
            b->found.push_back(p);
        }
    }
    avahi_service_resolver_free(r);
}

void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
             const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* data) {
    auto* b = static_cast<Browse*>(data);
    b->lastNews = Clock::now();
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // Counted only when avahi made the resolver, because resolved() takes one off for each
        // that answers.
        if (avahi_service_resolver_new(b->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                       AvahiLookupFlags(0), resolved, b))
            ++b->resolving;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW: ++b->browsersDone; break;
    case AVAHI_BROWSER_FAILURE:
    case AVAHI_BROWSER_REMOVE:
    case AVAHI_BROWSER_CACHE_EXHAUSTED: break;
    }
}

void clientState(AvahiClient*, AvahiClientState, void*) {}

}  // namespace

std::string AnnouncedPrinter::uri() const {
    return std::string(tls ? "ipps://" : "ipp://") + address + ":" + std::to_string(port) + "/" + resource;
}

// Value of the first record whose key matches without regard to case; empty when there is none.
// Requiring '=' exactly at key.size() also keeps std::equal inside the record: "ty=X" has it at 2,
// so the value starts at 3.
std::string TxtValue(const std::vector<std::string>& records, const std::string& key) {
    for (const std::string& r : records) {
        const size_t eq = r.find('=');
        if (eq != key.size())
            continue;
        if (std::equal(key.begin(), key.end(), r.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return r.substr(eq + 1);
    }
    return "";
}

// Blocks for at most about waitMs; a negative wait counts as 0. `why` may be null and is written
// only when the browse could not start, so an empty list with `why` untouched means that nobody
// answered.
std::vector<AnnouncedPrinter> BrowseIppPrinters(int waitMs, std::string* why) {
    Browse b;
    b.poll = avahi_simple_poll_new();
    if (!b.poll) {
        if (why)
            *why = "no memory for the DNS-SD browse";
        return {};
    }
    int error = 0;
    // AVAHI_CLIENT_NO_FAIL is not asked for: without a daemon the call fails at once.
    b.client = avahi_client_new(avahi_simple_poll_get(b.poll), AvahiClientFlags(0), clientState, nullptr, &error);
    if (!b.client) {
        if (why)
            *why = std::string("no avahi daemon to ask (") + avahi_strerror(error) + ")";
        avahi_simple_poll_free(b.poll);
        return {};
    }
    AvahiServiceBrowser* ipp = avahi_service_browser_new(b.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, "_ipp._tcp",
                                                         nullptr, AvahiLookupFlags(0), browsed, &b);
    AvahiServiceBrowser* ipps = avahi_service_browser_new(b.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, "_ipps._tcp",
                                                          nullptr, AvahiLookupFlags(0), browsed, &b);
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    // Quiet for a quarter of a second after both browsers have told all they know and every
    // resolver has answered: nothing more is coming.
    constexpr auto kQuiet = std::chrono::milliseconds(250);
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        if (b.browsersDone >= 2 && b.resolving == 0 && now - b.lastNews >= kQuiet)
            break;
        // Slices of at most 50 ms let the quiet test run again even when no event arrives.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (avahi_simple_poll_iterate(b.poll, std::min(left, 50)) != 0)
            break;
    }
    if (ipp)
        avahi_service_browser_free(ipp);
    if (ipps)
        avahi_service_browser_free(ipps);
    // Also frees resolvers that have not answered yet, which still point at `b`; the poll object
    // goes last because the client uses it.
    avahi_client_free(b.client);
    avahi_simple_poll_free(b.poll);
    // Answers arrive in any order; sorting by address text, then port, gives a repeatable list.
    std::sort(b.found.begin(), b.found.end(), [](const AnnouncedPrinter& x, const AnnouncedPrinter& y) {
        return std::tie(x.address, x.port) < std::tie(y.address, y.port);
    });
    return b.found;
}

}  // namespace orvane::stdprint
