// Operation 8 (read the address book) with a full book, 300 entries and 20 groups, from a
// simulated device through the session runner, against a bare exchange of the same bytes
// with the same kind of device in the same run: the two request headers, the two replies.
// The runner's side includes what it does for the operation in its blocking form: the
// connect, the buffered stream, the conversions and the clean close (a line below shows the
// desktop's form, with its worker thread). The product check
// before it is a query of its own on the transfer port; the ratio leaves it out (the seam
// answers it) and a second line shows it with the check. Target: at most 1.3 times the
// bare exchange; operation 8 has no pauses, and the Sleeper would take them.
#include "Comparison.h"
#include "FakeServices.h"
#include "core/session/SessionRunner.h"
#include "mfpsim/Fleet.h"
#include "transport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr size_t kEntryBytes = 300 * 128;
constexpr size_t kGroupBytes = 20 * 256;

mfpsim::DeviceState fullBook() {
    mfpsim::DeviceState s;
    for (uint16_t i = 1; i <= 300; ++i)
        s.addressEntries.push_back({i, "Entry " + std::to_string(i), i % 3 ? 'e' : 'f', 0,
                                    "user" + std::to_string(i) + "@example.org", "pw", "Description"});
    for (uint16_t g = 1; g <= 20; ++g) {
        mfpsim::SimAddressGroup group{g, "Group " + std::to_string(g), 'm', {}, "Team"};
        for (uint16_t m = 0; m < 50; ++m)
            group.members.push_back(static_cast<uint16_t>((g * 50 + m) % 300 + 1));
        s.addressGroups.push_back(group);
    }
    return s;
}

// The blocking form (as the command line and the core run it), or with `worker` the
// desktop's: start() and a worker thread, waited for.
bool runnerOnce(mfpsim::Device& device, bool withCheck, bool worker = false) {
    orvane::fakes::ScriptedPrompter prompter;
    orvane::fakes::RecordingSleeper sleeper;
    orvane::SessionServices services;
    services.prompter = &prompter;
    services.sleeper = &sleeper;
    if (!withCheck)
        services.checkDevice = [](const std::string&) { return 0; };
    auto context = std::make_unique<orvane::SessionContext>();
    context->deviceAddress = device.address();
    context->operation = orvane::SESSION_OP_GET_ADDRESS_BOOK;
    bool completed = false;
    if (worker) {
        orvane::SessionRunner runner(*context, services);
        if (runner.start())
            runner.wait();
        completed = runner.outcome().completed;
    } else {
        completed = orvane::RunSession(*context, services).completed;
    }
    bool ok = completed && context->addressEntryCount == 300 && context->addressGroupCount == 20;
    device.update([](mfpsim::DeviceState& s) {  // keep memory flat
        s.sessions.clear();
        s.requests.clear();
    });
    return ok;
}

std::vector<uint8_t> header(uint8_t section) {
    std::vector<uint8_t> h(20, 0);
    h[0] = 0x10, h[1] = 0x14, h[14] = section;
    return h;
}

// The same two requests and replies, by hand: no check, no thread, no conversion.
bool bareOnce(mfpsim::Device& device) {
    static std::vector<uint8_t> buffer(kEntryBytes);
    devxfer::Connection c;
    bool ok = c.open(device.address().c_str(), 5548);
    for (uint8_t section : {uint8_t(0x80), uint8_t(0x81)}) {
        std::vector<uint8_t> h = header(section);
        unsigned char reply[20];
        ok = ok && c.sendAll(h.data(), h.size()) && c.recvExact(60, reply, sizeof reply) == devxfer::Wait::Ready;
        size_t length = ok ? devxfer::getBE32(reply + 16) : 0;
        ok = ok && length == (section == 0x80 ? kEntryBytes : kGroupBytes) &&
             c.recvExact(60, buffer.data(), length) == devxfer::Wait::Ready;
    }
    c.close();
    device.update([](mfpsim::DeviceState& s) { s.sessions.clear(); });
    return ok;
}

void BM_Operation8(benchmark::State& state) {
    mfpsim::Fleet fleet;
    mfpsim::Device& device = fleet.add(fullBook());
    for (auto _ : state)
        if (!runnerOnce(device, state.range(0) != 0)) {
            state.SkipWithError("operation 8 failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes + kGroupBytes));
}

void BM_BareExchange(benchmark::State& state) {
    mfpsim::Fleet fleet;
    mfpsim::Device& device = fleet.add(fullBook());
    for (auto _ : state)
        if (!bareOnce(device)) {
            state.SkipWithError("bare exchange failed");
            break;
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kEntryBytes + kGroupBytes));
}

// Argument 1: with the product check on the transfer port before the session.
BENCHMARK(BM_Operation8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareExchange)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

constexpr int kRounds = 400;

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_session", [] {
        mfpsim::Fleet fleet;
        mfpsim::Device& a = fleet.add(fullBook());
        mfpsim::Device& b = fleet.add(fullBook());
        benchsupport::Comparison c =
            benchsupport::compareInTurns([&] { return runnerOnce(a, false); }, [&] { return bareOnce(b); }, kRounds);
        benchsupport::Comparison checked =
            benchsupport::compareInTurns([&] { return runnerOnce(a, true); }, [&] { return bareOnce(b); }, kRounds);
        benchsupport::Comparison threaded = benchsupport::compareInTurns(
            [&] { return runnerOnce(a, false, true); }, [&] { return bareOnce(b); }, kRounds);
        if (!c.ok || !checked.ok || !threaded.ok)
            throw std::runtime_error("a compared run failed");
        std::printf("operation 8, full book: %.0f us, bare exchange: %.0f us (medians of %d rounds in turns), "
                    "ratio %.2f (target at most 1.30)\n",
                    c.operationMs * 1000, c.bareMs * 1000, kRounds, 1 / c.ratio);
        std::printf("on a worker thread, as the desktop runs it: %.0f us, ratio %.2f\n", threaded.operationMs * 1000,
                    1 / threaded.ratio);
        std::printf("with the product check before it (a query on the transfer port): %.0f us, ratio %.2f\n",
                    checked.operationMs * 1000, 1 / checked.ratio);
    });
}
