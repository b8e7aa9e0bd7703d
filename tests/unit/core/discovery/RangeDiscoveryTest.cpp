// The search over an address range: which texts are ranges, which addresses they hold, and how
// the probes of the kinds decide each address.
#include "core/IPAddress.h"
#include "core/discovery/RangeDiscovery.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>

using namespace orvane;

TEST(AddressRanges, TextsAndTheAddressesTheyHold) {
    struct Case {
        const char* text;
        bool taken;
        const char* first;
        const char* last;
    } cases[] = {
        {"192.168.1.0/24", true, "192.168.1.1", "192.168.1.254"},  // network and broadcast left out
        {"192.168.1.77/24", true, "192.168.1.1", "192.168.1.254"},  // host bits are allowed
        {"10.1.2.3", true, "10.1.2.3", "10.1.2.3"},
        {"10.1.2.3/32", true, "10.1.2.3", "10.1.2.3"},
        {"10.1.2.2/31", true, "10.1.2.2", "10.1.2.3"},  // both addresses of a /31
        {"10.1.2.0/30", true, "10.1.2.1", "10.1.2.2"},
        {"172.16.0.0/16", true, "172.16.0.1", "172.16.255.254"},
        {"172.16.0.0/15", false, "", ""},  // more than a /16
        {"10.0.0.0/8", false, "", ""},
        {"10.1.2.3/33", false, "", ""},
        {"10.1.2.3/", false, "", ""},
        {"10.1.2.3/024", false, "", ""},
        {"10.1.2.3/+24", false, "", ""},
        {"10.1.2/24", false, "", ""},  // no strict address
        {"010.1.2.3/24", false, "", ""},
        {"10.1.2.3/24 ", false, "", ""},
        {"", false, "", ""},
        {"/24", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AddressRange r;
        std::string why;
        ASSERT_EQ(ParseAddressRange(c.text, r, &why), c.taken);
        if (!c.taken) {
            EXPECT_EQ(why, std::string("not an address range (A.B.C.D/N, N from 16 to 32): ") + c.text);
            continue;
        }
        EXPECT_EQ(FormatIPText(r.first), c.first);
        EXPECT_EQ(FormatIPText(r.last), c.last);
    }
}

namespace {

KindProbe answering(const std::string& kind, std::set<std::string> ips, std::vector<std::string>* asked,
                    std::mutex* m) {
    return {kind, [=](const std::string& ip, int leftMs) -> std::optional<FoundPrinter> {
                EXPECT_GT(leftMs, 0);
                {
                    std::lock_guard<std::mutex> lock(*m);
                    asked->push_back(kind + " " + ip);
                }
                if (!ips.count(ip))
                    return std::nullopt;
                FoundPrinter f;
                f.name = kind + " at " + ip;
                return f;
            }};
}

}  // namespace

TEST(AddressRanges, EveryAddressAskedOnceTheFirstKindThatAnswersDecidesAndTheListIsInAddressOrder) {
    AddressRange range;
    ASSERT_TRUE(ParseAddressRange("10.9.8.0/28", range));  // 10.9.8.1 to 10.9.8.14
    std::vector<std::string> asked;
    std::mutex m;
    std::vector<KindProbe> probes{answering("mfp", {"10.9.8.3", "10.9.8.12"}, &asked, &m),
                                  answering("ipp", {"10.9.8.3", "10.9.8.5"}, &asked, &m)};
    RangeScanOptions options;
    options.limit = 4;
    std::atomic<uint64_t> lastDone{0};
    options.progress = [&](uint64_t done, uint64_t total) {
        EXPECT_EQ(total, 14u);
        lastDone = done;
    };
    const std::vector<FoundPrinter> found = ScanAddressRange(range, probes, options);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].ip, "10.9.8.3");
    EXPECT_EQ(found[0].kind, "mfp");  // the first kind given wins
    EXPECT_EQ(found[1].ip, "10.9.8.5");
    EXPECT_EQ(found[1].kind, "ipp");
    EXPECT_EQ(found[1].name, "ipp at 10.9.8.5");
    EXPECT_EQ(found[2].ip, "10.9.8.12");
    EXPECT_EQ(lastDone.load(), 14u);
    // mfp asked at every address; ipp only where mfp did not answer.
    EXPECT_EQ(asked.size(), 14u + 12u);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "ipp 10.9.8.3"), 0);
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "ipp 10.9.8.12"), 0);
}

TEST(AddressRanges, AStopBeginsNoFurtherAddress) {
    AddressRange range;
    ASSERT_TRUE(ParseAddressRange("10.9.8.0/24", range));
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    KindProbe p{"mfp", [&](const std::string&, int) -> std::optional<FoundPrinter> {
                    if (++calls == 10)
                        stop = true;
                    return std::nullopt;
                }};
    RangeScanOptions options;
    options.limit = 1;
    options.stop = &stop;
    EXPECT_TRUE(ScanAddressRange(range, {p}, options).empty());
    EXPECT_EQ(calls.load(), 10);
}

TEST(AddressRanges, AnnouncedPrintersInTheRangeJoinAsIppAtTheirOwnUri) {
    AddressRange range;
    ASSERT_TRUE(ParseAddressRange("10.9.8.0/24", range));
    FoundPrinter scanned;
    scanned.ip = "10.9.8.20";
    scanned.kind = "mfp";
    std::vector<FoundPrinter> found{scanned};
    stdprint::AnnouncedPrinter inside{"Laser", "10.9.8.7", 8631, "ipp/print", "Karst L5", false};
    stdprint::AnnouncedPrinter secure{"Secure", "10.9.8.30", 443, "printers/a", "", true};
    stdprint::AnnouncedPrinter twice{"Same box", "10.9.8.20", 631, "ipp/print", "", false};
    stdprint::AnnouncedPrinter outside{"Far", "10.9.9.7", 631, "ipp/print", "", false};
    AddAnnouncedPrinters(found, {inside, secure, twice, outside}, range);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].ip, "10.9.8.7");
    EXPECT_EQ(found[0].kind, "ipp");
    EXPECT_EQ(found[0].uri, "ipp://10.9.8.7:8631/ipp/print");
    EXPECT_EQ(found[0].model, "Karst L5");
    EXPECT_EQ(found[1].ip, "10.9.8.20");
    EXPECT_EQ(found[1].kind, "mfp");  // what the search found stays
    EXPECT_EQ(found[2].uri, "ipps://10.9.8.30:443/printers/a");
}

TEST(AddressRanges, TxtRecordsAndABrowseWithoutADaemon) {
    EXPECT_EQ(stdprint::TxtValue({"txtvers=1", "RP=ipp/print", "ty=Karst"}, "rp"), "ipp/print");
    EXPECT_EQ(stdprint::TxtValue({"rpx=1", "r=2"}, "rp"), "");
    EXPECT_EQ(stdprint::TxtValue({"rp="}, "rp"), "");
    // Where no avahi daemon runs (as on a build machine) the browse says so at once.
    if (::access("/run/avahi-daemon/socket", F_OK) == 0)
        GTEST_SKIP() << "an avahi daemon runs here";
    std::string why;
    EXPECT_TRUE(stdprint::BrowseIppPrinters(5000, &why).empty());
    EXPECT_NE(why.find("no avahi daemon to ask"), std::string::npos) << why;
}
