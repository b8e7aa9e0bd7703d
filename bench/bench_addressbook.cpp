// The preparation of an address-book import from a file: ReadAddressBookCsv, MergeAddressBook
// of every row into a full device book (300 entries, 20 groups) and the clean-up, renumbering,
// limit check and sort of PutAddressBook, without the pauses and the device run. The file is
// the device's own export, so every row is a duplicate or a group that is already there (the
// heaviest clean-up a full book can meet). Beside it, a plain read of the same file's bytes;
// the time per import and the ratio are printed at the end (target: under 2 ms per import).
#include "AddressBookRows.h"
#include "ScratchDir.h"
#include "core/addressbook/AddressBookCsv.h"
#include "core/addressbook/AddressBookMerge.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Book {
    testsupport::ScratchDir folder{"bench-addressbook"};
    std::string path;
    orvane::AddressBookTable device;

    Book() {
        device = bookrows::deviceBook(300, 20);
        // Descriptions and passwords of their full widths, some names with commas.
        for (size_t i = 0; i < device.rows.size(); ++i) {
            device.rows[i][orvane::COLUMN_DESCRIP] = "Description " + std::to_string(1000000 + i);
            if (i % 7 == 0)
                device.rows[i][orvane::COLUMN_NAME] += ", Jr";
        }
        path = folder.file("book.csv");
        if (!orvane::WriteAddressBookCsv(device, path).ok())
            throw std::runtime_error("cannot write the book");
    }
};

Book& book() {
    static Book b;
    return b;
}

void BM_PrepareImport(benchmark::State& state) {
    const Book& b = book();
    size_t entries = 0;
    for (auto _ : state) {
        std::vector<orvane::AddressBookRow> rows;
        if (!orvane::ReadAddressBookCsv(b.path, rows).ok()) {
            state.SkipWithError("cannot read the book");
            break;
        }
        orvane::AddressBookTable target = b.device;
        orvane::MergeAddressBook(rows, bookrows::all(rows.size()), target);
        orvane::AddressBookWritePlan plan = orvane::PrepareAddressBookWrite(target);
        entries = size_t(plan.entries);
        benchmark::DoNotOptimize(target);
    }
    if (entries != 300)
        state.SkipWithError("the clean-up did not come back to 300 entries");
}

void BM_ReadFileBytes(benchmark::State& state) {
    const Book& b = book();
    for (auto _ : state) {
        std::string bytes;
        if (!orvane::ReadWholeFile(b.path, bytes)) {
            state.SkipWithError("cannot read the file");
            break;
        }
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(BM_PrepareImport)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Prints as usual and keeps each benchmark's time per iteration for the comparison.
class TimeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.iterations > 0)
                m_seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
    }
    double find(const std::string& prefix) const {
        for (const auto& [name, s] : m_seconds)
            if (name.rfind(prefix, 0) == 0)
                return s;
        return 0;
    }

  private:
    std::map<std::string, double> m_seconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TimeReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_addressbook: %s\n", e.what());
        return 1;
    }
    const double prepare = reporter.find("BM_PrepareImport"), read = reporter.find("BM_ReadFileBytes");
    if (prepare > 0 && read > 0)
        std::printf("address-book import preparation: %.3f ms per import (target under 2 ms), plain read of the "
                    "file: %.3f ms, ratio %.1f\n",
                    prepare * 1e3, read * 1e3, prepare / read);
    benchmark::Shutdown();
    return 0;
}
