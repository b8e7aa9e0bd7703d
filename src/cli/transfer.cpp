// orvanectl transfer: raw downloads and uploads by type on the transfer port.
#include "Cli.h"
#include "CliPrompter.h"

#include "core/UserFiles.h"
#include "devxfer.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace orvanectl {

namespace {

// Upload type 12 is none (the library does nothing for it), like every type above 32.
const CLI::Validator kUploadType(
    [](std::string& text) {
        std::string number = text;
        if (numberIn(0, 32, "")(number).empty() && text != "12")
            return std::string();
        return text + " is not an upload type (0 to 32, but not 12)";
    },
    "");

}  // namespace

void addTransferCommands(CLI::App& app, Context& ctx) {
    auto* transfer = app.add_subcommand("transfer", "Downloads and uploads on the device's transfer port");
    transfer->require_subcommand(1);

    struct DownloadArgs {
        std::string ip, file;
        unsigned type = 0;
        int size = 131072;
    };
    auto d = std::make_shared<DownloadArgs>();
    auto* down = transfer->add_subcommand("download", "Read one of the device's tables (type 0 to 10) into FILE");
    down->add_option("IP", d->ip, "Device address")->required()->check(ipv4Address());
    down->add_option("TYPE", d->type, "Download type, 0 to 10 (2: copier colour profile)")
        ->required()
        ->check(numberIn(0, 10, "a download type"));
    down->add_option("FILE", d->file, "File to write (-: standard output)")->required();
    down->add_option("--size", d->size, "Buffer size in bytes")->check(CLI::Range(1, 64 * 1024 * 1024));
    down->callback([&ctx, d] {
        if (!checkOutputFile(ctx, d->file))
            return;
        std::vector<char> buffer(static_cast<size_t>(d->size));
        int received = 0, error = 0;
        if (!DownLoad(d->ip.c_str(), d->type, buffer.data(), d->size, &received, &error)) {
            fail(ctx, d->ip + ": download failed, " + describeTransferError(error) + transferProblemSuffix(d->ip));
            return;
        }
        CliPrompter prompter(CliPrompter::forTerminal(ctx.yes));
        if (!orvane::ConfirmOutputFile(d->file, prompter)) {
            fail(ctx, d->file + " exists: nothing written");
            return;
        }
        std::string why;
        if (!orvane::WriteOutputFile(d->file, std::string(buffer.data(), static_cast<size_t>(received)), &why)) {
            fail(ctx, cantCreateFileText(why));
            return;
        }
        if (ctx.json)
            printJsonReport(d->file, {{"ip", d->ip}, {"type", d->type}, {"file", d->file}, {"bytes", received}});
        else
            printReport(d->file, "%d bytes written to %s\n", received, d->file.c_str());
    });

    struct UploadArgs {
        std::string ip, file;
        unsigned type = 0;
    };
    auto u = std::make_shared<UploadArgs>();
    auto* up = transfer->add_subcommand("upload", "Send FILE to the device as upload type TYPE (0 to 32)");
    up->add_option("IP", u->ip, "Device address")->required()->check(ipv4Address());
    up->add_option("TYPE", u->type, "Upload type, 0 to 32 (12 is none)")->required()->check(kUploadType);
    up->add_option("FILE", u->file, "File to send")->required();
    up->callback([&ctx, u] {
        if (!checkInputFile(ctx, u->file))
            return;
        int error = 0;
        if (!UpLoad(u->ip.c_str(), u->type, u->file.c_str(), &error)) {
            fail(ctx, u->ip + ": upload failed, " + describeTransferError(error) + transferProblemSuffix(u->ip));
            if (ctx.json)
                printJson({{"ip", u->ip}, {"type", u->type}, {"file", u->file}, {"ok", false}, {"error_code", error}});
            return;
        }
        if (ctx.json)
            printJson({{"ip", u->ip}, {"type", u->type}, {"file", u->file}, {"ok", true}, {"error_code", 0}});
        else
            std::printf("%s sent to %s\n", u->file.c_str(), u->ip.c_str());
    });
}

}  // namespace orvanectl
