// orvanectl firmware: what a service pack holds, and the update of a device from it.
#include "Cli.h"
#include "CliPrompter.h"
#include "CliSession.h"

#include "core/firmware/FirmwareUpdate.h"
#include "core/firmware/ServicePack.h"
#include "core/session/SessionContext.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace orvanectl {

namespace {

using namespace orvane::firmware;

std::string hex8(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
    return text;
}

void inspect(Context& ctx, const std::string& path) {
    std::string error;
    std::optional<ServicePackInfo> info = ReadServicePackFile(path, &error);
    if (!info) {
        fail(ctx, path + ": " + error);
        return;
    }
    nlohmann::json components = nlohmann::json::array();
    if (info->headerRead) {
        for (const FirmwareComponent& c : g_firmwareComponents)
            if (info->present(c.bit))
                components.push_back({{"bit", c.bit},
                                      {"length", info->lengths[c.bit]},
                                      {"type", c.uploadType},
                                      {"name", c.stagingName}});
    }
    if (ctx.json) {
        nlohmann::json doc = {{"checkOk", info->checkOk},
                              {"product", info->headerRead ? nlohmann::json(info->productId) : nlohmann::json()},
                              {"flags", info->headerRead ? nlohmann::json(info->flags) : nlohmann::json()},
                              {"components", components}};
        if (!info->usable())
            doc["error"] = orvane::strings().text(IDS_FILE_FORMAT_INCORRECT);
        printJson(doc);
    } else {
        if (info->fileSize > 0)
            std::printf("check byte: %s (%s, the bytes after it sum to %s)\n", info->checkOk ? "ok" : "wrong",
                        hex8(info->checkByte).c_str(), hex8(info->sum).c_str());
        if (info->headerRead) {
            std::printf("product: %u\n", info->productId);
            std::printf("flags: %s\n", hex8(info->flags).c_str());
            for (const auto& c : components)
                std::printf("component %d: %u bytes, upload type %u, %s\n", c["bit"].get<int>(),
                            c["length"].get<unsigned>(), c["type"].get<unsigned>(),
                            c["name"].get<std::string>().c_str());
        }
    }
    if (!info->usable()) {
        std::string why = info->checkOk ? DescribeLayout(*info) : "the check byte does not match";
        fail(ctx, path + ": " + orvane::strings().text(IDS_FILE_FORMAT_INCORRECT) + " (" + why + ")");
    }
}

// One line on stderr for each step that takes time.
void progress(const FirmwareUpdateEvent& e) {
    using Kind = FirmwareUpdateEvent::Kind;
    switch (e.kind) {
    case Kind::Sending:
        std::cerr << "orvanectl: component " << e.component << ": sending " << e.length << " bytes as "
                  << e.stagingName << " (upload type " << e.uploadType << ")\n";
        break;
    case Kind::ReadingIdentity:
        std::cerr << "orvanectl: component " << e.component << ": reading the device information\n";
        break;
    case Kind::IdentityMissing:
        std::cerr << "orvanectl: component " << e.component << ": left out, the device information could not be read\n";
        break;
    case Kind::Pausing: std::cerr << "orvanectl: waiting " << e.seconds << " s\n"; break;
    case Kind::Started:
    case Kind::Sent:
    case Kind::Finished: break;
    }
}

// The device information for the settings image: the management session's blocking form as
// every command of the command line runs it (its messages, its progress lines, its bounded waits).
DeviceInfoReader deviceInfoReader(Context& ctx) {
    return [&ctx](const std::string& ip) -> std::optional<orvane::DeviceInfoArea> {
        auto session = std::make_unique<orvane::SessionContext>();
        session->deviceAddress = ip;
        session->port = orvane::SESSION_PORT;
        session->operation = orvane::SESSION_OP_GET_DEVICE_INFO;
        if (!runCliSession(ctx, *session))
            return std::nullopt;
        return session->deviceInfo;
    };
}

void update(Context& ctx, const std::string& ip, const std::string& path) {
    CliPrompter prompter(CliPrompter::forTerminal(ctx.yes));
    orvane::ThreadSleeper sleeper;
    FirmwareUpdateServices services{prompter, sleeper, orvane::strings(), deviceInfoReader(ctx), progress};
    const FirmwareUpdateResult r = UpdateFirmware(ip, path, services);

    switch (r.outcome) {
    case FirmwareUpdateOutcome::FormatIncorrect:
        if (!r.detail.empty())
            std::cerr << "orvanectl: " << path << ": " << r.detail << '\n';
        break;
    case FirmwareUpdateOutcome::ProductMismatch:
        std::cerr << "orvanectl: the pack is for product " << r.pack.productId << ", "
                  << (r.deviceProductId ? "the device reports " + std::to_string(r.deviceProductId)
                                        : ip + " did not answer the product query")
                  << '\n';
        break;
    case FirmwareUpdateOutcome::UploadFailed:
        std::cerr << "orvanectl: component " << r.failedComponent << " not sent: "
                  << (r.detail.empty() ? describeTransferError(r.error) : r.detail) << '\n';
        break;
    case FirmwareUpdateOutcome::FileError:
    case FirmwareUpdateOutcome::NoStaging:
    case FirmwareUpdateOutcome::Finished: break;
    }
    if (ctx.json) {
        printJson({{"ip", ip},
                   {"sent", r.sent},
                   {"skipped", r.skipped},
                   {"failedComponent", r.failedComponent >= 0 ? nlohmann::json(r.failedComponent) : nlohmann::json()},
                   {"error", r.error},
                   {"complete", r.complete()}});
    }
    if (!r.complete())
        ctx.exitCode = kExitFailure;
}

}  // namespace

void addFirmwareCommands(CLI::App& app, Context& ctx) {
    auto* firmware = app.add_subcommand("firmware", "Service packs and firmware updates");
    firmware->require_subcommand(1);

    auto pack = std::make_shared<std::string>();
    auto* inspectCmd = firmware->add_subcommand("inspect", "Check byte, product, flags and components of PACK");
    inspectCmd->add_option("PACK", *pack, "Service pack (.spf)")->required();
    inspectCmd->callback([&ctx, pack] { inspect(ctx, *pack); });

    auto ip = std::make_shared<std::string>();
    auto updatePack = std::make_shared<std::string>();
    auto* updateCmd = firmware->add_subcommand("update", "Update the device at IP from PACK, component by component");
    updateCmd->add_option("IP", *ip, "Device address")->required();
    updateCmd->add_option("PACK", *updatePack, "Service pack (.spf)")->required();
    updateCmd->callback([&ctx, ip, updatePack] { update(ctx, *ip, *updatePack); });
}

}  // namespace orvanectl
