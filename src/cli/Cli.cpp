// The helpers every command shares: the settings, failure messages, JSON output, error texts.
#include "Cli.h"

#include "core/Services.h"
#include "devxfer.h"
#include "platform/Settings.h"

#include <iostream>
#include <memory>

namespace orvanectl {

namespace {
std::unique_ptr<orvane::platform::QtSettingsStore> g_settings;
std::string g_installFolder;
}  // namespace

orvane::SettingsStore& settings(Context& ctx) {
    if (!g_settings) {
        g_settings = std::make_unique<orvane::platform::QtSettingsStore>();
        g_installFolder = orvane::platform::PrepareInstallFolder(*g_settings, ctx.installPath);
    }
    return *g_settings;
}

std::string installFolder(Context& ctx) {
    settings(ctx);
    return g_installFolder;
}

void fail(Context& ctx, const std::string& text) {
    std::cerr << "orvanectl: " << text << '\n';
    ctx.exitCode = kExitFailure;
}

// Texts from devices are bytes of their code page, not always UTF-8: such bytes print as
// U+FFFD instead of ending the program.
void printJson(const nlohmann::json& doc) {
    std::cout << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

std::string describeTransferError(int code) {
    const char* meaning = nullptr;
    switch (code) {
    case XFER_ERR_NONE: meaning = "no error"; break;
    case XFER_ERR_FILE: meaning = "the file cannot be opened, read or written, or has the wrong name, size or content"; break;
    case XFER_ERR_SOCKET: meaning = "the connection failed or broke off"; break;
    case XFER_ERR_TIMEOUT: meaning = "the device did not answer in time"; break;
    case XFER_ERR_CHECKSUM: meaning = "the image check failed"; break;
    case XFER_ERR_MEMORY: meaning = "out of memory"; break;
    case XFER_ERR_REFUSED: meaning = "the device refused the request"; break;
    case XFER_ERR_NO_DRIVER: meaning = "the colour table holds no printer driver"; break;
    default: meaning = "status reported by the device"; break;
    }
    return "error " + std::to_string(code) + " (" + meaning + ")";
}

std::string cannotConnectText() { return orvane::strings().text(61588); }

}  // namespace orvanectl
