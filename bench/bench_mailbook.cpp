// Reading the mail client's books: a Thunderbird book of 5,000 contacts alone (read in place)
// and in use, its rows in the write-ahead log (read from a private copy of book and log); a
// vCard file of 5,000 vCard 2.1 cards in Latin-1 with quoted-printable names.
#include "MailbookFixtures.h"
#include "ScratchDir.h"
#include "source.h"
#include "thunderbird.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kContacts = 5000;

fixtures::Cards cards() {
    fixtures::Cards out;
    for (int i = 0; i < kContacts; ++i) {
        const std::string n = std::to_string(i);
        out.push_back({"c" + n,
                       {{"_vCard", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person " + n + "\r\nEMAIL;PREF=1:p" + n +
                                       "@example.com\r\nTEL;TYPE=fax:+1 555 " + n + "\r\nEND:VCARD\r\n"},
                        {"DisplayName", "Person " + n},
                        {"PrimaryEmail", "p" + n + "@example.com"}}});
    }
    return out;
}

void readBook(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        std::vector<mailbook::Contact> contacts;
        if (mailbook::ReadThunderbirdBook({path, "Personal"}, contacts) != 0 || contacts.size() != kContacts)
            state.SkipWithError("the book was not read whole");
        benchmark::DoNotOptimize(contacts);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}

void BM_ThunderbirdBookAlone(benchmark::State& state) {
    testsupport::ScratchDir dir("bench-tb");
    fixtures::writeThunderbirdBook(dir.file("abook.sqlite"), cards());
    readBook(state, dir.file("abook.sqlite"));
}

void BM_ThunderbirdBookInItsWriteAheadLog(benchmark::State& state) {
    testsupport::ScratchDir dir("bench-tb");
    sqlite3* writer = fixtures::openThunderbirdBookInWal(dir.file("abook.sqlite"), cards());
    readBook(state, dir.file("abook.sqlite"));
    sqlite3_close(writer);
}

void BM_VCard21Latin1(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < kContacts; ++i)
        text += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller" +
                std::to_string(i) + ";J=FCrgen\r\nEMAIL;INTERNET:j" + std::to_string(i) +
                "@example.de\r\nEND:VCARD\r\n";
    for (auto _ : state) {
        const auto contacts = mailbook::ContactsFromVCardText(text, "book");
        if (contacts.size() != kContacts)
            state.SkipWithError("the cards were not read");
        benchmark::DoNotOptimize(contacts);
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}

}  // namespace

BENCHMARK(BM_ThunderbirdBookAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThunderbirdBookInItsWriteAheadLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VCard21Latin1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
