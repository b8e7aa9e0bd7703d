// orvanectl transfer: raw downloads and uploads by type on the transfer port.
#include "Cli.h"

#include "devxfer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

namespace orvanectl {

namespace {


// Writes beside the target and renames over it, so a failed write never leaves half a file
// where a good one was.
bool writeWhole(const std::string& path, const char* data, size_t size, std::string& why) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            why = "cannot create " + tmp;
            return false;
        }
        out.write(data, static_cast<std::streamsize>(size));
        out.flush();
        if (!out) {
            why = "cannot write " + tmp;
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        why = "cannot replace " + path + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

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
    down->add_option("IP", d->ip, "Device address")->required();
    down->add_option("TYPE", d->type, "Download type, 0 to 10 (2: copier colour profile)")->required();
    down->add_option("FILE", d->file, "File to write")->required();
    down->add_option("--size", d->size, "Buffer size in bytes")->check(CLI::Range(1, 64 * 1024 * 1024));
    down->callback([&ctx, d] {
        std::vector<char> buffer(static_cast<size_t>(d->size));
        int received = 0, error = 0;
        if (!DownLoad(d->ip.c_str(), d->type, buffer.data(), d->size, &received, &error)) {
            fail(ctx, d->ip + ": download failed, " + describeTransferError(error) + transferProblemSuffix(d->ip));
            return;
        }
        std::string why;
        if (!writeWhole(d->file, buffer.data(), static_cast<size_t>(received), why)) {
            fail(ctx, why);
            return;
        }
        if (ctx.json)
            printJson({{"ip", d->ip}, {"type", d->type}, {"file", d->file}, {"bytes", received}});
        else
            std::printf("%d bytes written to %s\n", received, d->file.c_str());
    });

    struct UploadArgs {
        std::string ip, file;
        unsigned type = 0;
    };
    auto u = std::make_shared<UploadArgs>();
    auto* up = transfer->add_subcommand("upload", "Send FILE to the device as upload type TYPE (0 to 32)");
    up->add_option("IP", u->ip, "Device address")->required();
    up->add_option("TYPE", u->type, "Upload type, 0 to 32")->required();
    up->add_option("FILE", u->file, "File to send")->required();
    up->callback([&ctx, u] {
        int error = 0;
        if (!UpLoad(u->ip.c_str(), u->type, u->file.c_str(), &error)) {
            fail(ctx, u->ip + ": upload failed, " + describeTransferError(error) + transferProblemSuffix(u->ip));
            if (ctx.json)
                printJson({{"ip", u->ip}, {"type", u->type}, {"file", u->file}, {"ok", false}, {"error", error}});
            return;
        }
        if (ctx.json)
            printJson({{"ip", u->ip}, {"type", u->type}, {"file", u->file}, {"ok", true}, {"error", 0}});
        else
            std::printf("%s sent to %s\n", u->file.c_str(), u->ip.c_str());
    });
}

}  // namespace orvanectl
