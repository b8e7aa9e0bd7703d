// An address-book import to 50 simulated devices with one `orvanectl addressbook import FILE
// --to ...` (8 devices side by side), against 50 single `orvanectl addressbook import IP FILE`
// in a row, in the same run. Both run the real program; the protocol's pauses are shortened
// alike through its internal pause unit, so the pauses still weigh as they do on a real
// network, where they are most of an import. Target: the fleet form at least 6 times faster.
#include "Comparison.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kDevices = 50;
constexpr const char* kPauseUnitMs = "10";  // a protocol second; an import pauses for about 10 of them

struct FleetUnderTest {
    testsupport::ScratchDir home{"bench-fleet"};
    mfpsim::Fleet fleet;
    std::vector<std::string> ips;
    std::string targets, book;

    FleetUnderTest() {
        ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
        for (int i = 0; i < kDevices; ++i) {
            mfpsim::DeviceState s;
            simbooks::fillBook(s, 20, {simbooks::simGroup(1, "Team", {1, 2, 3})});
            ips.push_back(fleet.add(s).address());
            targets += (targets.empty() ? "" : ",") + ips.back();
        }
        // The file: another device's book of three entries, as export writes it.
        mfpsim::DeviceState source;
        source.addressEntries = {simbooks::simEntry(1, "Alice", "alice@example.com"),
                                 simbooks::simEntry(2, "Bob", "bob@example.com"),
                                 simbooks::simEntry(3, "Office", "123456", 'f')};
        const std::string from = fleet.add(source).address();
        book = home.file("book.csv");
        if (ctl({"addressbook", "export", from, book}).exitCode != 0)
            throw std::runtime_error("cannot export the book to import");
    }
    testrun::Result ctl(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--pause-unit-ms", kPauseUnitMs, "--install-path", home.str()});
        return testrun::run(ORVANECTL_PATH, args);
    }
};

FleetUnderTest& fleet() {
    static FleetUnderTest f;
    return f;
}

bool fleetImport() {
    const FleetUnderTest& f = fleet();
    return f.ctl({"addressbook", "import", f.book, "--to", f.targets, "--parallel", "8"}).exitCode == 0;
}

bool singleImportsInARow() {
    const FleetUnderTest& f = fleet();
    for (const std::string& ip : f.ips)
        if (f.ctl({"addressbook", "import", ip, f.book}).exitCode != 0)
            return false;
    return true;
}

void BM_FleetImport(benchmark::State& state) {
    for (auto _ : state)
        if (!fleetImport())
            state.SkipWithError("an import failed");
}
BENCHMARK(BM_FleetImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_fleet", [] {
        benchsupport::Comparison c = benchsupport::compareInTurns(fleetImport, singleImportsInARow, 2);
        if (!c.ok)
            throw std::runtime_error("an import failed");
        std::printf("address-book import to %d devices: --to with 8 side by side %.0f ms, %d single imports in a row "
                    "%.0f ms\n",
                    kDevices, c.operationMs, kDevices, c.bareMs);
        std::printf("single imports / fleet import = %.2f (target at least 6): %s\n", c.ratio,
                    c.ratio >= 6 ? "met" : "NOT MET");
    });
}
