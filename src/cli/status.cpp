// orvanectl status: what the device list shows for each address, asked afresh.
#include "Cli.h"

#include "core/Services.h"
#include "core/devicelist/DeviceCheck.h"
#include "devxfer.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>
#include <vector>

namespace orvanectl {

namespace {

constexpr size_t kMaxParallelQueries = 16;

struct DeviceReport {
    std::string ip;
    int check = 2;
    std::optional<std::string> name, mac;
    std::optional<int> status;
    std::string state;
};

// The same steps as an explicit refresh of one device: product check, device information,
// then the status word, whose text is looked up by its exact value.
DeviceReport queryDevice(const std::string& ip) {
    DeviceReport r;
    r.ip = ip;
    r.check = orvane::CheckDevice(ip);
    if (r.check == 2)
        return r;
    char mac[260] = {}, name[260] = {};
    int first = 0, second = 0;
    if (GetDeviceInfo(ip.c_str(), &first, &second, mac, name)) {
        r.name = orvane::SubstituteDeviceName(name, orvane::strings());
        r.mac = mac;
    }
    int status = 0;
    char text[260] = {};
    if (GetRemoteStatus(ip.c_str(), &status, text)) {
        r.status = status;
        r.state = orvane::StatusTextExact(status, orvane::strings());
    }
    return r;
}

std::vector<DeviceReport> queryAll(const std::vector<std::string>& ips) {
    // Each call has its own connection, so devices are asked side by side: a fleet with a
    // few switched-off devices costs one connect time-out, not one per device.
    std::vector<DeviceReport> reports(ips.size());
    for (size_t start = 0; start < ips.size(); start += kMaxParallelQueries) {
        size_t end = std::min(ips.size(), start + kMaxParallelQueries);
        std::vector<std::future<DeviceReport>> running;
        for (size_t i = start; i < end; ++i)
            running.push_back(std::async(std::launch::async, queryDevice, ips[i]));
        for (size_t i = start; i < end; ++i)
            reports[i] = running[i - start].get();
    }
    return reports;
}

void printTable(const std::vector<DeviceReport>& reports) {
    std::printf("%-15s  %-5s  %-20s  %-17s  %-6s  %s\n", "IP", "CHECK", "NAME", "MAC", "STATUS", "STATE");
    for (const auto& r : reports) {
        std::string status = r.status ? std::to_string(*r.status) : "-";
        std::printf("%-15s  %-5d  %-20s  %-17s  %-6s  %s\n", r.ip.c_str(), r.check,
                    r.name ? r.name->c_str() : "-", r.mac ? r.mac->c_str() : "-", status.c_str(), r.state.c_str());
    }
}

nlohmann::json toJson(const std::vector<DeviceReport>& reports) {
    auto doc = nlohmann::json::array();
    for (const auto& r : reports) {
        nlohmann::json o;
        o["ip"] = r.ip;
        o["check"] = r.check;
        o["name"] = r.name ? nlohmann::json(*r.name) : nlohmann::json(nullptr);
        o["mac"] = r.mac ? nlohmann::json(*r.mac) : nlohmann::json(nullptr);
        o["status"] = r.status ? nlohmann::json(*r.status) : nlohmann::json(nullptr);
        o["state"] = r.state;
        doc.push_back(o);
    }
    return doc;
}

}  // namespace

void addStatusCommands(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("status", "Product check, name, MAC address and operating status of devices");
    auto ips = std::make_shared<std::vector<std::string>>();
    cmd->add_option("IP", *ips, "Device addresses (dotted decimal)")->required();
    cmd->callback([&ctx, ips] {
        auto reports = queryAll(*ips);
        if (ctx.json)
            printJson(toJson(reports));
        else
            printTable(reports);
        for (const auto& r : reports)
            if (r.check == 2)
                fail(ctx, r.ip + ": " + cannotConnectText());
    });
}

}  // namespace orvanectl
