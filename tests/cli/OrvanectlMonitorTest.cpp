// orvanectl status --watch and the exporter as a user runs them, against simulated devices of
// mixed states; the exporter's text is read with the Prometheus client's own parser.
#include "BackgroundProgram.h"
#include "DeviceListBytes.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using testsupport::ScratchDir;

namespace {

// Orvanectl is run as a separate process and judged by its exit code, its output and the metrics
// it serves. The Monitor fixture joins the two sides: a simulated fleet supplies live addresses,
// writeList puts them into a device list, and withFolder points the program at the folder that
// holds it. Short commands go through ctl, while watches and exporters run in the background until
// a signal ends them. An exporter names its port in its first output line, and since it answers
// before its first pass is done, the tests poll /metrics until the wanted line shows.
const std::string kCtl = ORVANECTL_PATH;
const std::string kPython = "/usr/bin/python3";

// Parses a text exposition with prometheus_client and gives every sample as
// [name, {labels}, value].
const std::string kParser = R"(
import json, sys
from prometheus_client.parser import text_string_to_metric_families
out = []
for family in text_string_to_metric_families(sys.stdin.read()):
    for s in family.samples:
        out.append([s.name, s.labels, s.value])
print(json.dumps(out))
)";

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class Monitor : public ::testing::Test {
protected:
    // The last argument of 1 replaces values the test process already has, so settings of whoever
    // runs the tests stay out. Both variables are process-wide and must be set before orvanectl
    // starts.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    }
    // The option goes before the subcommand, so {"status", "--watch"} becomes {"--install-path",
    // folder, "status", "--watch"}. The arguments are taken by value, which leaves the caller's
    // vector as it was.
    std::vector<std::string> withFolder(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--install-path", m_folder.str()});
        return args;
    }
    // The result holds the exit code, so this suits commands that end by themselves; an endless
    // watch or an exporter needs a BackgroundProgram.
    testrun::Result ctl(const std::vector<std::string>& args) const { return testrun::run(kCtl, withFolder(args)); }
    // A list this installation keeps: its off-line choices beside it (none off-line).
    void writeList(const std::vector<testsupport::ListedDevice>& devices) const {
        testsupport::writeDeviceList(m_folder.file("CrvdDevLst.nx"), devices);
        testsupport::keepOfflineChoices(m_home.file("config"));
    }
    // Gives an address at which nothing answers: a scratch fleet assigns it to a device and is
    // stopped before the address is returned. Both callers add their live devices first, so no
    // later add can be handed the freed address.
    static std::string deadAddress() {
        mfpsim::Fleet scratch;
        std::string ip = scratch.add().address();
        scratch.stop();
        return ip;
    }

    ScratchDir m_home{"monitor-cli-home"};
    ScratchDir m_folder{"monitor-cli"};
    mfpsim::Fleet m_fleet;
};

// One sample without its name, which is the key in Samples. That is a multimap because one metric
// has a sample for each of several devices.
struct Sample {
    std::map<std::string, std::string> labels;
    double value = 0;
};
using Samples = std::multimap<std::string, Sample>;

// The samples of name whose device label is ip.
std::vector<Sample> of(const Samples& samples, const std::string& name, const std::string& ip) {
    std::vector<Sample> out;
    // A name that no sample has gives an empty range and so an empty result, which the tests use
    // to show that a metric is left out for a device.
    auto range = samples.equal_range(name);
    // Labels are asked with count before at, because at throws on a missing key; samples without a
    // device label are passed over.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.labels.count("device") && it->second.labels.at("device") == ip)
            out.push_back(it->second);
    return out;
}

}  // namespace

TEST_F(Monitor, WatchPrintsAPassAfterThePassUntilItsCount) {
    mfpsim::DeviceState s;
    s.name = "Floor 1";
    s.status = 9;  // 8 + 1: the periodic pass clears the 8 and shows "Copying"
    mfpsim::Device& d = m_fleet.add(s);
    const std::string dead = deadAddress();

    // The addresses are named directly, so no list is needed yet. Exit code 0 also shows that an
    // address without an answer does not make the watch fail.
    auto text = ctl({"status", "--watch", "--count", "2", "--interval", "1", d.address(), dead});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    size_t tables = 0;
    // Each table has one heading with "IP ", so the headings count the passes. The search resumes
    // at at + 1, or it would find the same heading for ever; a device name holding "IP " would be
    // counted too.
    for (size_t at = text.out.find("IP "); at != std::string::npos; at = text.out.find("IP ", at + 1))
        ++tables;
    EXPECT_EQ(tables, 2u) << text.out;
    EXPECT_TRUE(contains(text.out, "Floor 1")) << text.out;
    EXPECT_TRUE(contains(text.out, "Copying")) << text.out;
    EXPECT_EQ(text.out.find("\x1b["), std::string::npos);  // no redrawing without a terminal

    // The live device is listed as "Listed" but calls itself "Floor 1", so the name in the output
    // tells its source: the device where it answers, the list where it does not.
    writeList({{"Listed", d.address(), "00 11 22 33 44 55"}, {"Gone", dead, ""}});
    auto js = ctl({"--json", "status", "--watch", "--all", "--count", "1"});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    // A pass is one JSON document on one line, so only the text before the first line end is
    // parsed.
    auto pass = nlohmann::json::parse(js.out.substr(0, js.out.find('\n')));
    ASSERT_EQ(pass["devices"].size(), 2u);
    EXPECT_EQ(pass["devices"][0]["name"], "Floor 1");
    // The status stays the raw 9; only the state text is worked out with the 8 cleared, 9 - 8 = 1,
    // "Copying".
    EXPECT_EQ(pass["devices"][0]["status"], 9);
    EXPECT_EQ(pass["devices"][0]["state"], "Copying");
    // A check of 2 stands for no answer, as in the exporter's product check.
    EXPECT_EQ(pass["devices"][1]["check"], 2);
    EXPECT_EQ(pass["devices"][1]["name"], "Gone");  // from the list
    // One line a pass, and nothing after them.
    EXPECT_EQ(js.out.find('\n'), js.out.size() - 1) << js.out;

    // Without --count the watch goes on until it is interrupted.
    testrun::BackgroundProgram watch(kCtl, withFolder({"status", "--watch", "--interval", "1", d.address()}));
    // The first line proves that the watch is running. A SIGINT sent before the program handles it
    // would kill the process by default instead of giving exit code 0.
    ASSERT_FALSE(watch.firstLine().empty());
    watch.signal(SIGINT);
    EXPECT_EQ(watch.exitCode(5000), 0);
}

TEST_F(Monitor, ExporterServesTheLastPassOfAFleetOfMixedStates) {
    // Only the checking needs Python, so a trial import turns a missing package into a skip rather
    // than a failure.
    if (testrun::run(kPython, {"-c", "import prometheus_client.parser"}).exitCode != 0)
        GTEST_SKIP() << "the Prometheus text parser of " << kPython << " (python3-prometheus-client) is not installed";

    // The return type is spelled out because a plain lambda would return a copy, and the requests
    // counted at the end must be those of the fleet's own device. The default product passes the
    // product check; 1234 does not.
    auto add = [&](int status, int32_t product = 4501) -> mfpsim::Device& {
        mfpsim::DeviceState s;
        s.status = status;
        s.productId = product;
        return m_fleet.add(s);
    };
    mfpsim::Device& idle = add(0);
    mfpsim::Device& printing = add(16);
    mfpsim::Device& copying = add(9);
    mfpsim::Device& other = add(32, 1234);
    mfpsim::Device& resting = add(0);
    const std::string dead = deadAddress();
    // Names as the list keeps them: a quote, a backslash, a line end and a byte that is no UTF-8.
    writeList({{"Floor \"1\" \\ east\nwing", idle.address(), "00 11 22 33 44 55"},
               {"Caf\xE9", printing.address(), ""},
               {"C", copying.address(), ""},
               {"O", other.address(), ""},
               {"R", resting.address(), ""},
               {"D", dead, ""}});
    // This has to follow writeList, which leaves no device off-line, and precede the exporter,
    // whose only pass must already leave this device out.
    ASSERT_EQ(ctl({"devices", "offline", resting.address()}).exitCode, 0);

    // Port 0 lets the system pick a free port. The interval of an hour keeps a second pass away,
    // so every scrape below shows the same figures.
    testrun::BackgroundProgram exporter(kCtl, withFolder({"exporter", "--listen", "127.0.0.1:0", "--interval", "3600"}));
    const std::string first = exporter.firstLine();
    // The last colon is the one before the port; the first follows "http". atoi then stops at the
    // first character that is no digit.
    const size_t colon = first.rfind(':');
    ASSERT_NE(colon, std::string::npos) << first << exporter.err();
    EXPECT_TRUE(contains(first, "http://127.0.0.1:")) << first;
    const int port = std::atoi(first.c_str() + colon + 1);
    httplib::Client http("127.0.0.1", port);

    std::string text;
    // Waits up to 500 times 20 ms, about ten seconds, plus the time of the requests. The text
    // would match a count of 10 as well, but with this interval the count stays at 1.
    for (int i = 0; i < 500 && !contains(text, "orvane_exporter_passes_total 1"); ++i) {
        auto res = http.Get("/metrics");
        // httplib gives an empty result when the request fails, so it is tested before it is
        // dereferenced.
        ASSERT_TRUE(res) << exporter.err();
        text = res->body;
        EXPECT_TRUE(contains(res->get_header_value("Content-Type"), "text/plain; version=0.0.4")) << text;
        if (!contains(text, "orvane_exporter_passes_total 1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(contains(text, "orvane_exporter_passes_total 1")) << text;

    // The scraped text becomes the standard input that the script reads.
    auto parsed = testrun::run(kPython, {"-c", kParser}, &text);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err << text;
    Samples samples;
    // A NaN sample would make this parse throw, since Python writes it as NaN, which is not JSON.
    for (const nlohmann::json& s : nlohmann::json::parse(parsed.out)) {
        Sample sample;
        for (auto& [k, v] : s[1].items())
            sample.labels[k] = v.get<std::string>();
        sample.value = s[2].get<double>();
        // The multimap keeps duplicates, so a sample exported twice for one device is noticed by
        // the size check in value.
        samples.emplace(s[0].get<std::string>(), sample);
    }
    // Expects exactly one sample. With none it returns -1, which equals none of the values
    // compared below, and the test goes on to report the other metrics.
    auto value = [&](const std::string& name, const std::string& ip) {
        std::vector<Sample> found = of(samples, name, ip);
        EXPECT_EQ(found.size(), 1u) << name << " " << ip << "\n" << text;
        return found.empty() ? -1.0 : found[0].value;
    };
    // Returns an empty map unless there is exactly one sample; a label looked up in it is then "",
    // so the comparison fails without a throw.
    auto statusLabels = [&](const std::string& ip) {
        std::vector<Sample> found = of(samples, "orvane_device_status", ip);
        return found.size() == 1 ? found[0].labels : std::map<std::string, std::string>{};
    };

    for (const mfpsim::Device* d : {&idle, &printing, &copying, &other})
        EXPECT_EQ(value("orvane_device_up", d->address()), 1) << d->address();
    EXPECT_EQ(value("orvane_device_up", dead), 0);
    EXPECT_TRUE(of(samples, "orvane_device_up", resting.address()).empty());  // off-line: not asked
    EXPECT_EQ(value("orvane_device_offline", resting.address()), 1);
    EXPECT_EQ(value("orvane_device_offline", idle.address()), 0);

    // The three outcomes side by side: 0 for the expected product, 1 for an answer from another
    // product, 2 for no answer.
    EXPECT_EQ(value("orvane_device_product_check", idle.address()), 0);
    EXPECT_EQ(value("orvane_device_product_check", other.address()), 1);
    EXPECT_EQ(value("orvane_device_product_check", dead), 2);

    EXPECT_EQ(statusLabels(idle.address())["state"], "Idle");
    EXPECT_EQ(statusLabels(printing.address())["state"], "Printing");
    EXPECT_EQ(statusLabels(printing.address())["word"], "16");
    EXPECT_EQ(statusLabels(copying.address())["word"], "9");
    EXPECT_EQ(statusLabels(copying.address())["state"], "Copying");
    // A device of another product still has its status exported, although its product check is 1.
    EXPECT_EQ(statusLabels(other.address())["state"], "Scanning");
    // A status of 0 means "Idle", so a dead device has no sample at all rather than a 0 that would
    // look like a resting one.
    EXPECT_TRUE(of(samples, "orvane_device_status", dead).empty());

    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double answered = value("orvane_device_last_answer_timestamp_seconds", idle.address());
    // The lower bound leaves ample room for the polling above, the upper one for a stamp rounded
    // up to the next second.
    EXPECT_GT(answered, now - 60);
    EXPECT_LE(answered, now + 1);
    // It has never answered, so the sample is absent; a 0 would read as an answer in 1970.
    EXPECT_TRUE(of(samples, "orvane_device_last_answer_timestamp_seconds", dead).empty());
    EXPECT_GE(value("orvane_device_query_duration_seconds", idle.address()), 0);
    EXPECT_LT(value("orvane_device_query_duration_seconds", idle.address()), 10);

    std::vector<Sample> info = of(samples, "orvane_device_info", idle.address());
    ASSERT_EQ(info.size(), 1u);
    // The exposition format escapes quotes, backslashes and line ends in labels. The parser undoes
    // that, so the name must come back exactly as listed.
    EXPECT_EQ(info[0].labels["name"], "Floor \"1\" \\ east\nwing");
    EXPECT_EQ(info[0].labels["mac"], "00 11 22 33 44 55");
    // The lone byte E9 is not valid UTF-8 and arrives as the replacement character U+FFFD, bytes
    // EF BF BD.
    EXPECT_EQ(of(samples, "orvane_device_info", printing.address())[0].labels["name"], "Caf\xEF\xBF\xBD");
    auto total = samples.find("orvane_exporter_devices");
    ASSERT_NE(total, samples.end());
    // The total counts the whole list: four devices that answer, one off-line and one dead.
    EXPECT_EQ(total->second.value, 6);

    // Scrapes are answered from the pass: they ask no device.
    const size_t asked = idle.state().requests.size();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(http.Get("/metrics"));
    EXPECT_EQ(idle.state().requests.size(), asked);
    EXPECT_EQ(http.Get("/other")->status, 404);

    exporter.signal(SIGTERM);
    EXPECT_EQ(exporter.exitCode(5000), 0) << exporter.err();
}

TEST_F(Monitor, ExporterListenErrors) {
    // An address that is not HOST:PORT is a usage error; a port in use a failure that says so.
    EXPECT_EQ(ctl({"exporter", "--listen", "9455"}).exitCode, 2);
    // The highest port is 65535, so 70000 is a usage error although it has the form HOST:PORT.
    EXPECT_EQ(ctl({"exporter", "--listen", "127.0.0.1:70000"}).exitCode, 2);
    httplib::Server busy;
    // Takes a free port and holds it while busy lives, so the test needs no fixed port number.
    const int port = busy.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // A run that did bind would serve on: it is stopped at the end of the test.
    testrun::BackgroundProgram second(kCtl, withFolder({"exporter", "--listen", "127.0.0.1:" + std::to_string(port)}));
    EXPECT_EQ(second.exitCode(10000), 1);
    EXPECT_TRUE(contains(second.err(), "cannot listen on 127.0.0.1:" + std::to_string(port))) << second.err();
}

// The list and its off-line choices are read afresh for every pass: two exporters on one list
// agree as soon as `orvanectl devices offline` has run; a list that goes bad turns
// orvane_exporter_device_list_readable to 0 while the exporters serve on, and 1 again once it
// is mended.
TEST_F(Monitor, ExportersReadTheListAndItsOffLineChoicesAfreshForEveryPass) {
    mfpsim::Device& a = m_fleet.add();
    mfpsim::Device& b = m_fleet.add();
    writeList({{"A", a.address(), ""}, {"B", b.address(), ""}});
    const std::string listPath = m_folder.file("CrvdDevLst.nx");
    // Kept so that the list can be mended later with exactly the same bytes.
    const std::string good = testrun::slurp(listPath);

    // The pointers keep each program in place while the vector grows.
    std::vector<std::unique_ptr<testrun::BackgroundProgram>> exporters;
    std::vector<int> ports;
    for (int i = 0; i < 2; ++i) {
        exporters.push_back(std::make_unique<testrun::BackgroundProgram>(
            kCtl, withFolder({"exporter", "--listen", "127.0.0.1:0", "--interval", "1"})));
        const std::string first = exporters.back()->firstLine();
        const size_t colon = first.rfind(':');
        ASSERT_NE(colon, std::string::npos) << first << exporters.back()->err();
        ports.push_back(std::atoi(first.c_str() + colon + 1));
    }
    std::map<int, std::unique_ptr<httplib::Client>> clients;
    for (int port : ports)
        clients[port] = std::make_unique<httplib::Client>("127.0.0.1", port);
    auto scrape = [&](int port) {
        std::string body;
        // A failed request leaves the text empty, so a wait for a line to appear simply tries
        // again.
        if (auto res = clients[port]->Get("/metrics"))
            body = res->body;
        return body;
    };
    // Until every exporter serves the line (passes come every second).
    auto allShow = [&](const std::string& line, bool shown = true) {
        // The ports are waited for in turn, each for up to 400 times 25 ms, ten seconds plus its
        // requests. The first one that runs out of tries ends the wait with false.
        for (int port : ports) {
            bool seen = false;
            for (int i = 0; i < 400 && !seen; ++i) {
                // The added line end makes the value match as a whole: "1" does not fit "10".
                // Comparing with shown lets the same loop wait for a line to come or to go.
                seen = contains(scrape(port), line + "\n") == shown;
                if (!seen)
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (!seen) {
                // The message scrapes once more, so the text it prints is newer than the last one
                // tested.
                ADD_FAILURE() << port << (shown ? " never shows " : " still shows ") << line << "\n" << scrape(port);
                return false;
            }
        }
        return true;
    };
    const std::string upB = "orvane_device_up{device=\"" + b.address() + "\"} 1";
    // Ends before the value, so that "0" or "1" can be appended.
    const std::string offlineB = "orvane_device_offline{device=\"" + b.address() + "\"} ";
    // The device must be seen up first. Otherwise its absence further down could merely mean that
    // no pass had run yet.
    ASSERT_TRUE(allShow(upB));
    ASSERT_TRUE(allShow(offlineB + "0"));

    // A separate process changes the choice and nothing signals the exporters, so only their own
    // rereading can bring it in.
    ASSERT_EQ(ctl({"devices", "offline", b.address()}).exitCode, 0);
    ASSERT_TRUE(allShow(offlineB + "1"));
    EXPECT_TRUE(allShow(upB, false));  // off-line: not asked
    EXPECT_TRUE(allShow("orvane_device_up{device=\"" + a.address() + "\"} 1"));

    // The temporary stream is closed at the end of the statement, so the bytes are on file before
    // the wait begins.
    std::ofstream(listPath, std::ios::binary | std::ios::trunc) << "damaged";
    ASSERT_TRUE(allShow("orvane_exporter_device_list_readable 0"));
    // The exporters must leave a list they cannot read as it is.
    EXPECT_EQ(testrun::slurp(listPath), "damaged");
    for (const auto& e : exporters)
        EXPECT_TRUE(contains(e->err(), "the device list " + listPath + " cannot be read")) << e->err();

    std::ofstream(listPath, std::ios::binary | std::ios::trunc) << good;
    EXPECT_TRUE(allShow("orvane_exporter_device_list_readable 1"));
    for (const auto& e : exporters) {
        e->signal(SIGTERM);
        EXPECT_EQ(e->exitCode(5000), 0) << e->err();
    }
}

// A device that is down when the exporter starts again still has the time it last answered
// (kept in the installation folder), so the "since the last answer" panel is not blank for
// exactly the devices that are down.
TEST_F(Monitor, ExporterKeepsTheLastAnswerAcrossARestart) {
    // A separate fleet can be stopped in mid-test to take the device down.
    mfpsim::Fleet own;
    const std::string ip = own.add().address();
    writeList({{"Goes down", ip, ""}});
    // Runs one exporter from start to exit. The text comes back through a reference because ASSERT
    // macros need a function returning void. It must be empty on entry, or the loop would accept
    // the old text without a scrape.
    auto scrapeAfterAPass = [&](std::string& text) {
        testrun::BackgroundProgram exporter(kCtl,
                                            withFolder({"exporter", "--listen", "127.0.0.1:0", "--interval", "3600"}));
        const std::string first = exporter.firstLine();
        ASSERT_NE(first.rfind(':'), std::string::npos) << first << exporter.err();
        httplib::Client http("127.0.0.1", std::atoi(first.c_str() + first.rfind(':') + 1));
        for (int i = 0; i < 500 && !contains(text, "orvane_exporter_passes_total 1"); ++i) {
            auto res = http.Get("/metrics");
            ASSERT_TRUE(res) << exporter.err();
            text = res->body;
            if (!contains(text, "orvane_exporter_passes_total 1"))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Waiting for the exit means this exporter is gone before the device is stopped and the
        // next one starts.
        exporter.signal(SIGTERM);
        EXPECT_EQ(exporter.exitCode(5000), 0) << exporter.err();
    };
    // Cuts out the value as text, from the end of the key to the line end: a key of 30 characters
    // at 100 with the line end at 131 leaves 131 - 100 - 30 = 1 character. A missing sample gives
    // "".
    auto sample = [&](const std::string& text, const std::string& name) {
        const std::string key = name + "{device=\"" + ip + "\"} ";
        const size_t at = text.find(key);
        return at == std::string::npos ? std::string() : text.substr(at + key.size(), text.find('\n', at) - at - key.size());
    };

    std::string before;
    scrapeAfterAPass(before);
    const std::string answered = sample(before, "orvane_device_last_answer_timestamp_seconds");
    ASSERT_FALSE(answered.empty()) << before;
    EXPECT_EQ(sample(before, "orvane_device_up"), "1");

    own.stop();
    std::string after;
    scrapeAfterAPass(after);
    EXPECT_EQ(sample(after, "orvane_device_up"), "0") << after;
    // The second exporter got no answer itself, so the time can only be the one kept from the
    // first run. Comparing text shows that no digit was lost on the way.
    EXPECT_EQ(sample(after, "orvane_device_last_answer_timestamp_seconds"), answered) << after;
}
