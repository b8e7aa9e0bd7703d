// orvanectl info: the device information record, read over the management session.
#include "Cli.h"
#include "CliSession.h"

#include "core/devicelist/DeviceCheck.h"
#include "core/session/SessionFields.h"

#include <cstdio>
#include <memory>

namespace orvanectl {

void addInfoCommands(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("info", "Name, MAC address and identity texts from the device's management port");
    auto ip = std::make_shared<std::string>();
    cmd->add_option("IP", *ip, "Device address (dotted decimal)")->required()->check(ipv4Address());
    cmd->callback([&ctx, ip] {
        auto session = std::make_unique<orvane::SessionContext>();
        session->deviceAddress = *ip;
        session->port = orvane::SESSION_PORT;
        session->operation = orvane::SESSION_OP_GET_DEVICE_INFO;
        if (!runCliSession(ctx, *session))
            return;
        orvane::DeviceInfo info = orvane::DecodeDeviceInfo(session->deviceInfo);
        const std::string name = orvane::SubstituteDeviceName(info.name, orvane::strings());
        const std::string mac = orvane::FormatMacAddress(info.mac);
        if (ctx.json) {
            printJson({{"ip", *ip}, {"name", name}, {"mac", mac}, {"identity1", info.identity1},
                       {"identity2", info.identity2}});
            return;
        }
        std::printf("IP:          %s\nName:        %s\nMAC:         %s\nIdentity 1:  %s\nIdentity 2:  %s\n", ip->c_str(),
                    shownText(name).c_str(), shownText(mac).c_str(), shownText(info.identity1).c_str(),
                    shownText(info.identity2).c_str());
    });
}

}  // namespace orvanectl
