// The monitoring files of docs/ beside other scrapes: the alerting rules checked and tested with
// promtool (Debian's prometheus package; skipped without it), the dashboard's join evaluated
// with two jobs scraping one exporter, and the exporter's last answer times across restarts.
#include "Monitor.h"

#include "RunProgram.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>

namespace {

const std::string kRules = std::string(ORVANE_DOCS_DIR) + "/prometheus-orvane-rules.yml";

bool havePromtool() { return testrun::run("sh", {"-c", "command -v promtool"}).exitCode == 0; }

// The dashboard's expression of the product-check table, its variables set to "everything".
std::string productCheckExpression() {
    std::ifstream in(std::string(ORVANE_DOCS_DIR) + "/grafana-orvane-fleet.json");
    const nlohmann::json dashboard = nlohmann::json::parse(in);
    for (const nlohmann::json& panel : dashboard["panels"])
        if (panel.contains("targets"))
            for (const nlohmann::json& t : panel["targets"]) {
                std::string expr = t.value("expr", "");
                if (expr.find("orvane_device_product_check") == std::string::npos)
                    continue;
                for (const std::string var : {"$job", "$device"})
                    for (size_t at; (at = expr.find(var)) != std::string::npos;)
                        expr.replace(at, var.size(), ".*");
                return expr;
            }
    return {};
}

}  // namespace

TEST(MonitoringFiles, RulesPassPromtoolsCheck) {
    if (!havePromtool())
        GTEST_SKIP() << "promtool is not installed (prometheus)";
    const testrun::Result r = testrun::run("promtool", {"check", "rules", kRules});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("SUCCESS: 4 rules found"), std::string::npos) << r.out;
}

// Two jobs scrape one exporter: each alert fires once per job after its 5 minutes, not before,
// and the dashboard's join keeps the jobs apart instead of failing with many-to-many matching.
TEST(MonitoringFiles, RulesAndTheDashboardsJoinHoldWithTwoJobs) {
    if (!havePromtool())
        GTEST_SKIP() << "promtool is not installed (prometheus)";
    const std::string expr = productCheckExpression();
    ASSERT_FALSE(expr.empty());
    testsupport::ScratchDir dir("monitoring-rules");
    nlohmann::json series = nlohmann::json::array();
    for (const char* job : {"orvane", "orvane-backup"}) {
        const std::string labels = std::string("{job=\"") + job + "\", instance=\"127.0.0.1:9455\", device=\"10.0.0.1\"";
        series.push_back({{"series", "orvane_device_up" + labels + "}"}, {"values", "0x20"}});
        series.push_back({{"series", "orvane_device_product_check" + labels + "}"}, {"values", "1x20"}});
        series.push_back({{"series", "orvane_device_info" + labels + ", name=\"Front\", mac=\"00 11\"}"},
                          {"values", "1x20"}});
        const std::string exporter = std::string("{job=\"") + job + "\", instance=\"127.0.0.1:9455\"}";
        series.push_back({{"series", "orvane_exporter_device_list_readable" + exporter}, {"values", "0x20"}});
        // The last pass began at time 0 and none came after.
        series.push_back({{"series", "orvane_exporter_last_pass_timestamp_seconds" + exporter}, {"values", "0x40"}});
    }
    const std::map<std::string, std::string> summaries = {
        {"OrvaneDeviceDown", "Device 10.0.0.1 has not answered for 5 minutes"},
        {"OrvaneProductCheckFailing", "Device 10.0.0.1 answers as another product"},
        {"OrvaneDeviceListUnreadable", "The exporter 127.0.0.1:9455 cannot read its device list"},
        {"OrvaneExporterPassesStalled", "The exporter 127.0.0.1:9455 has ended no pass for 15 minutes"}};
    auto firing = [&summaries](const char* alert, const char* at, bool fires) {
        const std::string severity = std::string(alert) == "OrvaneDeviceListUnreadable" ? "critical" : "warning";
        nlohmann::json alerts = nlohmann::json::array();
        if (fires)
            for (const char* job : {"orvane", "orvane-backup"})
                alerts.push_back({{"exp_labels",
                                   {{"severity", severity},
                                    {"job", job},
                                    {"instance", "127.0.0.1:9455"},
                                    {"device", "10.0.0.1"}}},
                                  {"exp_annotations", {{"summary", summaries.at(alert)}}}});
        return nlohmann::json{{"eval_time", at}, {"alertname", alert}, {"exp_alerts", alerts}};
    };
    nlohmann::json alerts = nlohmann::json::array({firing("OrvaneDeviceDown", "4m", false),
                                                   firing("OrvaneDeviceDown", "6m", true),
                                                   firing("OrvaneProductCheckFailing", "6m", true)});
    // The exporter's own alerts carry no device label.
    for (const char* alert : {"OrvaneDeviceListUnreadable"}) {
        nlohmann::json a = firing(alert, "6m", true);
        for (nlohmann::json& e : a["exp_alerts"])
            e["exp_labels"].erase("device");
        alerts.push_back(a);
    }
    nlohmann::json stalled = firing("OrvaneExporterPassesStalled", "21m", true);
    for (nlohmann::json& e : stalled["exp_alerts"])
        e["exp_labels"].erase("device");
    alerts.push_back(stalled);
    alerts.push_back(firing("OrvaneExporterPassesStalled", "14m", false));
    const nlohmann::json joined = {
        {"expr", expr},
        {"eval_time", "1m"},
        {"exp_samples",
         {{{"labels", "{job=\"orvane\", instance=\"127.0.0.1:9455\", device=\"10.0.0.1\", name=\"Front\", mac=\"00 11\"}"},
           {"value", 1}},
          {{"labels",
            "{job=\"orvane-backup\", instance=\"127.0.0.1:9455\", device=\"10.0.0.1\", name=\"Front\", mac=\"00 11\"}"},
           {"value", 1}}}}};
    const nlohmann::json test = {
        {"rule_files", {kRules}},
        {"evaluation_interval", "1m"},
        {"tests",
         {{{"interval", "1m"}, {"input_series", series}, {"alert_rule_test", alerts}, {"promql_expr_test", {joined}}}}}};
    // JSON is YAML: promtool reads the test as it is written here.
    const std::string file = dir.file("orvane-rules-test.yml");
    std::ofstream(file) << test.dump(2);
    const testrun::Result r = testrun::run("promtool", {"test", "rules", file});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(MonitoringFiles, LastAnswersSurviveARestartAndADamagedFileIsNone) {
    testsupport::ScratchDir dir("last-answers");
    const std::string path = orvanectl::LastAnswersPath(dir.str());
    EXPECT_TRUE(orvanectl::ReadLastAnswers(path).empty());

    orvanectl::WatchPass pass;
    pass.targets = {{"10.0.0.1", "A", "", false}, {"10.0.0.2", "B", "", false}};
    orvanectl::WatchSample answered, silent;
    answered.lastAnswer = 1700000000.5;
    pass.samples = {answered, silent};
    std::string error;
    ASSERT_TRUE(orvanectl::WriteLastAnswers(path, pass, error)) << error;
    auto known = orvanectl::ReadLastAnswers(path);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_DOUBLE_EQ(known["10.0.0.1"], 1700000000.5);

    // A device that left the list keeps its time; one that answered again gets the new one.
    pass.targets = {{"10.0.0.2", "B", "", false}};
    answered.lastAnswer = 1700000100;
    pass.samples = {answered};
    ASSERT_TRUE(orvanectl::WriteLastAnswers(path, pass, error)) << error;
    known = orvanectl::ReadLastAnswers(path);
    EXPECT_EQ(known.size(), 2u);
    EXPECT_DOUBLE_EQ(known["10.0.0.2"], 1700000100);

    for (const char* damaged : {"{not json", "[1, 2]", "{\"not an address\": 5, \"10.0.0.9\": \"x\"}"}) {
        std::ofstream(path, std::ios::trunc) << damaged;
        EXPECT_TRUE(orvanectl::ReadLastAnswers(path).empty()) << damaged;
    }
}
