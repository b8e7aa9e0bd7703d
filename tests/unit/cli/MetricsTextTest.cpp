// The exporter's pieces that need no device: label values as the text format writes them, the
// --listen address, what a scrape shows before the first pass, and the example dashboard.
#include "Monitor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

using orvanectl::EscapeLabelValue;
using orvanectl::ParseListenAddress;

// Quote, backslash and line feed are escaped, while a tab and a zero byte pass through. Each byte
// that belongs to no valid UTF-8 sequence becomes its own U+FFFD (EF BF BD): the three surrogate
// bytes give three of them, the lone \xE9 gives one.
TEST(MetricsText, LabelValuesAreEscapedAndMadeUtf8) {
    const struct {
        // These are strings rather than char pointers so that the case with a zero byte keeps its
        // full length of 3.
        std::string in, out;
    } cases[] = {
        {"Floor 1", "Floor 1"},
        {"a\"b", "a\\\"b"},
        {"a\\b", "a\\\\b"},
        {"two\nlines", "two\\nlines"},
        {"tab\tstays", "tab\tstays"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                  // UTF-8 as it is
        {"Caf\xE9", "Caf\xEF\xBF\xBD"},                  // a Latin-1 byte
        {"\xC3", "\xEF\xBF\xBD"},                        // a sequence cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // an overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},        // four bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeLabelValue(c.in), c.out) << c.in;
}

// An address needs both a host and a port from 0 to 65535, so 65536 is refused. An IPv6 host must
// stand in brackets, which are dropped from the result: "[::1]:9455" gives "::1", while "::1:9455"
// is refused.
TEST(MetricsText, ListenAddresses) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:9455", true, "127.0.0.1", 9455}, {"[::1]:9455", true, "::1", 9455},
        {"localhost:0", true, "localhost", 0},       {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"9455", false, "", 0},                      {":9455", false, "", 0},
        {"127.0.0.1:", false, "", 0},                {"127.0.0.1:65536", false, "", 0},
        {"::1:9455", false, "", 0},                  {"127.0.0.1:9x", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string host, error;
        // Starting from -1 tells a port that was never stored from the valid port 0 of
        // "localhost:0".
        int port = -1;
        EXPECT_EQ(ParseListenAddress(c.text, host, port, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// A default WatchPass has no targets and no samples: the pass counter is still written, as 0, but
// no device metric appears. The text has to end in a line feed even then.
TEST(MetricsText, BeforeTheFirstPassOnlyTheExportersOwnState) {
    const std::string text = orvanectl::RenderMetrics(orvanectl::WatchPass{}, true);
    EXPECT_NE(text.find("orvane_exporter_passes_total 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("orvane_device_up"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

// The example dashboard of docs/ asks only for metrics the exporter writes.
TEST(MetricsText, TheExampleDashboardNamesTheExportersMetrics) {
    std::ifstream in(std::string(ORVANE_DOCS_DIR) + "/grafana-orvane-fleet.json");
    ASSERT_TRUE(in) << "docs/grafana-orvane-fleet.json";
    const nlohmann::json dashboard = nlohmann::json::parse(in);

    // One target with one answered sample makes the renderer write its per-device metrics too,
    // which the dashboard may ask for.
    orvanectl::WatchPass pass;
    pass.passes = 1;
    pass.targets = {{"10.0.0.1", "A", "00 11 22 33 44 55", false}};
    orvanectl::WatchSample s;
    s.answered = true;
    s.check = 0;
    s.status = 16;
    s.state = "Printing";
    s.lastAnswer = 1.0;
    pass.samples = {s};
    const std::string text = orvanectl::RenderMetrics(pass, true);

    std::set<std::string> names;
    // The lambda calls itself, which is why it is held in a std::function. It visits the values of
    // arrays and objects at any depth and collects metric names from inside longer strings such as
    // query expressions; object keys are not searched.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
        if (j.is_string()) {
            const std::string v = j.get<std::string>();
            const std::regex metric("orvane_[a-z_]+");
            for (auto it = std::sregex_iterator(v.begin(), v.end(), metric); it != std::sregex_iterator(); ++it)
                names.insert(it->str());
        }
        if (j.is_structured())
            for (const auto& item : j)
                walk(item);
    };
    // The dashboard is const, and operator[] on a const JSON object requires the key to exist, so
    // both sections must be in the file.
    walk(dashboard["panels"]);
    walk(dashboard["templating"]);
    // Without a minimum, a walk that found no names would let the loop below pass without checking
    // anything.
    EXPECT_GE(names.size(), 6u);
    // The space after the name makes the match exact: a metric whose name merely begins with this
    // one does not count.
    for (const std::string& name : names)
        EXPECT_NE(text.find("# TYPE " + name + " "), std::string::npos) << name;
}

// Supplies, pages and alerts as the pass saw them: a level only when it is known, low and
// empty from the supply's state, a standard printer without a product check.
TEST(MetricsText, SuppliesPagesAndAlertsOfEveryKind) {
    using namespace orvane::stdprint;
    orvanectl::WatchPass pass;
    pass.passes = 1;
    pass.targets = {{"10.0.0.1", "Own", "", false}, {"10.0.0.2", "Hall", "", false}};
    orvanectl::WatchSample own;
    own.answered = true;
    own.check = 0;
    own.status = 0;
    PrinterReport r;
    Supply black;
    black.name = "Black Toner";
    black.type = "toner";
    black.colour = "black";
    black.percent = 4;
    black.state = SupplyState::Low;
    Supply waste;
    waste.name = "Waste \"box\"";
    waste.type = "waste-toner";
    waste.state = SupplyState::Unknown;
    r.supplies = {black, waste};
    r.counters.total = 12345;
    own.report = r;
    orvanectl::WatchSample hall;
    hall.answered = true;
    hall.kind = orvane::DeviceKind::Ipp;
    PrinterReport h;
    Alert jam;
    jam.severity = AlertSeverity::Critical;
    jam.description = "Paper jam";
    h.alerts = {jam};
    Supply cyan;
    cyan.name = "Cyan";
    cyan.type = "toner";
    cyan.colour = "cyan";
    cyan.percent = 0;
    cyan.state = SupplyState::Empty;
    h.supplies = {cyan};
    hall.report = h;
    pass.samples = {own, hall};
    const std::string text = orvanectl::RenderMetrics(pass, true);
    auto has = [&](const std::string& line) { return text.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("orvane_supply_level_ratio{device=\"10.0.0.1\",supply=\"Black Toner\",colour=\"black\",type=\"toner\"} 0.04")) << text;
    EXPECT_EQ(text.find("supply=\"Waste \\\"box\\\"\",colour=\"\",type=\"waste-toner\"} "), std::string::npos) << text;
    EXPECT_TRUE(has("orvane_supply_low{device=\"10.0.0.1\",supply=\"Black Toner\",colour=\"black\",type=\"toner\"} 1")) << text;
    EXPECT_TRUE(has("orvane_supply_empty{device=\"10.0.0.2\",supply=\"Cyan\",colour=\"cyan\",type=\"toner\"} 1")) << text;
    EXPECT_TRUE(has("orvane_page_count_total{device=\"10.0.0.1\",kind=\"mfp\"} 12345")) << text;
    EXPECT_TRUE(has("orvane_printer_alert{device=\"10.0.0.2\",severity=\"critical\",description=\"Paper jam\"} 1")) << text;
    EXPECT_TRUE(has("orvane_device_product_check{device=\"10.0.0.1\"} 0")) << text;
    EXPECT_EQ(text.find("orvane_device_product_check{device=\"10.0.0.2\"}"), std::string::npos) << text;
    EXPECT_TRUE(has("orvane_device_info{device=\"10.0.0.2\",name=\"Hall\",mac=\"\",kind=\"ipp\"} 1")) << text;
}
