// orvanectl firmware: what a service pack holds, and the update of a device from it.
#include "Cli.h"
#include "CliPrompter.h"
#include "CliSession.h"
#include "Fleet.h"

#include "core/firmware/FirmwareUpdate.h"
#include "core/firmware/ServicePack.h"
#include "core/session/SessionContext.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace orvanectl {

namespace {

using namespace orvane::firmware;

// Shows the low byte only: 0x1F7 gives "0xF7". The text takes four characters and a terminating
// zero, so it fits the buffer.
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

// One line on the message stream for each step that takes time.
void progress(std::ostream& err, const FirmwareUpdateEvent& e) {
    using Kind = FirmwareUpdateEvent::Kind;
    switch (e.kind) {
    case Kind::Sending:
        err << "orvanectl: component " << e.component << ": sending " << e.length << " bytes as "
                  << e.stagingName << " (upload type " << e.uploadType << ")\n";
        break;
    case Kind::ReadingIdentity:
        err << "orvanectl: component " << e.component << ": reading the device information\n";
        break;
    case Kind::IdentityMissing:
        err << "orvanectl: component " << e.component << ": left out, the device information could not be read\n";
        break;
    case Kind::Pausing: err << "orvanectl: waiting " << e.seconds << " s\n"; break;
    case Kind::Started:
    case Kind::Session:  // its own session prints its lines itself
    case Kind::Sent:
    case Kind::Finished: break;
    }
}

// The device information for the settings image: the management session's blocking form as
// every command of the command line runs it (its messages, its progress lines, its bounded waits).
DeviceInfoReader deviceInfoReader(Context& ctx) {
    // The returned function keeps a reference to ctx, so it must not be used after that context
    // ends. Each call makes a session of its own, so nothing carries over from one device to the
    // next.
    return [&ctx](const std::string& ip) -> std::optional<orvane::DeviceInfoArea> {
        auto session = std::make_unique<orvane::SessionContext>();
        session->deviceAddress = ip;
        session->port = orvane::SESSION_PORT;
        session->operation = orvane::SESSION_OP_GET_DEVICE_INFO;
        // A failed session gives no value at all, so the caller can tell it from information that
        // was read but is blank.
        if (!runCliSession(ctx, *session))
            return std::nullopt;
        return session->deviceInfo;
    };
}

// One device's update: the single-device command, and what a fleet run does on each device.
void update(Context& ctx, const std::string& ip, const std::string& path) {
    CliPrompter prompter(CliPrompter::forContext(ctx));
    std::ostream& err = *ctx.err;
    FirmwareUpdateServices services{prompter, cliSleeper(ctx), orvane::strings(), deviceInfoReader(ctx),
                                    [&err](const FirmwareUpdateEvent& e) { progress(err, e); }};
    const FirmwareUpdateResult r = UpdateFirmware(ip, path, services);

    switch (r.outcome) {
    case FirmwareUpdateOutcome::FormatIncorrect:
        if (!r.detail.empty())
            note(ctx, path + ": " + r.detail);
        break;
    case FirmwareUpdateOutcome::ProductMismatch:
        note(ctx, "the pack is for product " + std::to_string(r.pack.productId) + ", " +
                      (r.deviceProductId ? "the device reports " + std::to_string(r.deviceProductId)
                                         : ip + " did not answer the product query"));
        break;
    case FirmwareUpdateOutcome::UploadFailed:
        note(ctx, "component " + std::to_string(r.failedComponent) + " not sent: " +
                      (r.detail.empty() ? describeTransferError(r.error) : r.detail));
        break;
    case FirmwareUpdateOutcome::Interrupted: note(ctx, "interrupted before the first component: nothing sent"); break;
    case FirmwareUpdateOutcome::FileError:
    case FirmwareUpdateOutcome::NoStaging:
    case FirmwareUpdateOutcome::Finished: break;
    }
    if (ctx.json) {
        printJson(ctx, {{"ip", ip},
                   {"sent", r.sent},
                   {"skipped", r.skipped},
                   {"failedComponent", r.failedComponent >= 0 ? nlohmann::json(r.failedComponent) : nlohmann::json()},
                   {"error_code", r.error},
                   {"complete", r.complete()}});
    }
    if (!r.complete())
        ctx.exitCode = kExitFailure;
    else
        ctx.summary = "updated: " + std::to_string(r.sent.size()) + (r.sent.size() == 1 ? " component" : " components") + " sent";
}

}  // namespace

void addFirmwareCommands(CLI::App& app, Context& ctx) {
    auto* firmware = app.add_subcommand("firmware", "Service packs and firmware updates");
    firmware->require_subcommand(1);

    auto pack = std::make_shared<std::string>();
    auto* inspectCmd = firmware->add_subcommand("inspect", "Check byte, product, flags and components of PACK");
    inspectCmd->add_option("PACK", *pack, "Service pack (.spf)")->required();
    inspectCmd->callback([&ctx, pack] {
        if (checkInputFile(ctx, *pack))
            inspect(ctx, *pack);
    });

    auto ip = std::make_shared<std::string>();
    auto updatePack = std::make_shared<std::string>();
    auto fleet = std::make_shared<FleetTargets>();
    auto* updateCmd = firmware->add_subcommand("update", "Update the device at IP from PACK, component by component");
    addFleetPositionals(updateCmd, *ip, *updatePack, "PACK", "Service pack (.spf)");
    addFleetOptions(updateCmd, *fleet);
    addCanaryOption(updateCmd, *fleet);
    updateCmd->callback([&ctx, ip, updatePack, fleet] {
        const bool several = checkFleetPositionals(*fleet, *ip, *updatePack, "PACK");
        if (!checkInputFile(ctx, *updatePack))
            return;
        if (!several)
            return update(ctx, *ip, *updatePack);
        runFleet(ctx, "firmware update", *fleet,
                 [updatePack](Context& device, const std::string& target) { update(device, target, *updatePack); });
    });
}

}  // namespace orvanectl
