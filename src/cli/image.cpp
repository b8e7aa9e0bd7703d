// orvanectl image: preparing firmware images, checking them before an upload and reading
// their trailers back.
#include "Cli.h"

#include "devxfer.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace orvanectl {

namespace {

using Word = std::array<unsigned char, 4>;

// Eight hex digits are the four bytes in the order written: 01020304 is 01 02 03 04.
std::optional<Word> parseHex8(const std::string& text) {
    // The length is checked first, so the indexing below stays inside the text. A 0x prefix is
    // refused: "0x010203" has eight characters, but x is not a digit.
    if (text.size() != 8)
        return std::nullopt;
    Word w{};
    for (size_t i = 0; i < 4; ++i) {
        unsigned byte = 0;
        for (size_t j = 0; j < 2; ++j) {
            const char c = text[2 * i + j];
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                return std::nullopt;
            // The first digit of a pair ends up in the high half: for "A5", 10 is shifted to 0xA0
            // and 5 is added to give 0xA5.
            byte = byte << 4 | digit;
        }
        w[i] = static_cast<unsigned char>(byte);
    }
    return w;
}

// The kinds the image checks know; the library would take any other as kind 1.
const CLI::Validator kImageKind = numberIn(0, 5, "an image kind");

// An empty string tells the parser that the value is accepted. Values that pass are known to
// parse, so the callbacks may use the result of parseHex8 without testing it again.
const CLI::Validator kHex8(
    [](std::string& text) { return parseHex8(text) ? std::string() : "expected 8 hex digits, e.g. 01020304"; },
    "HEX8");

// The check-information word is a number: its little-endian bytes go to the library, which
// stores it big-endian, so `image info` shows the same number that was given.
Word littleEndian(const Word& writtenBigEndian) {
    // 01020304 becomes the bytes 04 03 02 01.
    return {writtenBigEndian[3], writtenBigEndian[2], writtenBigEndian[1], writtenBigEndian[0]};
}

// The extra word is four bytes stored as given; shown in file order.
std::string bytesHex(unsigned storedLittleEndian) {
    // The lowest byte is printed first: the file bytes 01 02 03 04 read as the number 0x04030201
    // come out as "01020304", the form --extra takes.
    char text[16];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", storedLittleEndian & 0xFF, (storedLittleEndian >> 8) & 0xFF,
                  (storedLittleEndian >> 16) & 0xFF, storedLittleEndian >> 24);
    return text;
}

std::string hex32(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The calls that rename their file rewrite a 260-byte name buffer.
bool nameBuffer(Context& ctx, const std::string& file, std::array<char, 260>& buffer) {
    // One place is kept for the closing zero, so 259 characters fit and 260 are refused.
    if (file.size() >= buffer.size()) {
        fail(ctx, file + ": the file name is too long (at most 259 characters)");
        return false;
    }
    // memcpy below copies the name without its closing zero; the zeros filled in here supply it.
    buffer.fill('\0');
    std::memcpy(buffer.data(), file.c_str(), file.size());
    return true;
}

void reportFailure(Context& ctx, const std::string& what, nlohmann::json doc) {
    const int code = GetLastTransferError();
    fail(ctx, what + ": " + describeTransferError(code));
    if (ctx.json) {
        doc["ok"] = false;
        doc["error_code"] = code;
        printJson(doc);
    }
}

// Each subcommand allocates its own ImageArgs. The options write into it by reference and the
// callback runs long after the add function has returned, so the shared pointer captured by the
// callback keeps it alive.
struct ImageArgs {
    int kind = 0;
    std::string file;
    std::string extra;
    std::string checkInfo;
};

void addChecksumCommand(CLI::App& image, Context& ctx) {
    auto a = std::make_shared<ImageArgs>();
    auto* cmd = image.add_subcommand("add-checksum", "Pad FILE to the block size of KIND and write its trailer "
                                                     "(kind 3: flatten and compress an ELF program first)");
    cmd->add_option("KIND", a->kind, "Image kind: 0, 1, 2, 3, 4 or 5")->required()->check(kImageKind);
    cmd->add_option("FILE", a->file, "Image to prepare in place")->required();
    cmd->add_option("--extra", a->extra, "Extra word of kinds 0 and 4: its 4 bytes in file order")->check(kHex8);
    cmd->add_option("--check-info", a->checkInfo, "Check-information word as a hex number (not kinds 3 and 5)")
        ->check(kHex8);
    cmd->callback([&ctx, a] {
        const bool needsExtra = a->kind == 0 || a->kind == 4;
        const bool needsCheckInfo = a->kind != 3 && a->kind != 5;
        if (needsExtra && a->extra.empty()) {
            fail(ctx, "kind " + std::to_string(a->kind) + " needs --extra HEX8");
            return;
        }
        if (needsCheckInfo && a->checkInfo.empty()) {
            fail(ctx, "kind " + std::to_string(a->kind) + " needs --check-info HEX8");
            return;
        }
        std::array<char, 260> name{};
        if (!checkInputFile(ctx, a->file) || !nameBuffer(ctx, a->file, name))
            return;
        const std::optional<Word> extra = a->extra.empty() ? std::nullopt : parseHex8(a->extra);
        const std::optional<Word> info =
            a->checkInfo.empty() ? std::nullopt : std::optional<Word>(littleEndian(*parseHex8(a->checkInfo)));
        nlohmann::json doc{{"kind", a->kind}, {"file", a->file}};
        if (!AddCheckSum(a->kind, name.data(), extra ? extra->data() : nullptr, info ? info->data() : nullptr,
                         nullptr)) {
            reportFailure(ctx, a->file + ": cannot add the checksum", doc);
            return;
        }
        doc["ok"] = true;
        doc["output"] = name.data();
        if (ctx.json)
            printJson(doc);
        else
            std::printf("%s: checksum added\n", name.data());
    });
}

void addVerifyCommand(CLI::App& image, Context& ctx) {
    auto a = std::make_shared<ImageArgs>();
    auto* cmd = image.add_subcommand("verify", "Check FILE as an image of KIND, as done before an upload");
    cmd->add_option("KIND", a->kind, "Image kind: 0, 1, 2 or 4 (5 always fails)")->required()->check(kImageKind);
    cmd->add_option("FILE", a->file, "Image to check")->required();
    cmd->callback([&ctx, a] {
        if (!checkInputFile(ctx, a->file))
            return;
        const bool ok = VerifyCheckSum(a->kind, a->file.c_str()) == 1;
        const int code = ok ? 0 : GetLastTransferError();
        if (ctx.json)
            printJson({{"kind", a->kind}, {"file", a->file}, {"ok", ok}, {"error_code", code}});
        else
            std::printf("%s\n", ok ? "ok" : "failed");
        if (ok)
            return;
        if (code != 0)
            fail(ctx, a->file + ": " + describeTransferError(code));
        else
            ctx.exitCode = kExitFailure;  // the check itself failed: "failed" says it all
    });
}

void addInfoCommand(CLI::App& image, Context& ctx) {
    auto a = std::make_shared<ImageArgs>();
    auto* cmd = image.add_subcommand("info", "Show the words stored in the trailer of FILE, an image of KIND");
    cmd->add_option("KIND", a->kind, "Image kind (0 and 4: .axf files with an extra word; others: .bin)")
        ->required()
        ->check(kImageKind);
    cmd->add_option("FILE", a->file, "Image to read")->required();
    cmd->callback([&ctx, a] {
        if (!checkInputFile(ctx, a->file))
            return;
        unsigned info = 0, extra = 0;
        nlohmann::json doc{{"kind", a->kind}, {"file", a->file}};
        if (!GetCheckInfo(a->kind, a->file.c_str(), &info, &extra)) {
            reportFailure(ctx, a->file + ": cannot read the trailer", doc);
            return;
        }
        const bool hasExtra = a->kind == 0 || a->kind == 4;
        doc["ok"] = true;
        doc["checkInfo"] = hex32(info);
        if (hasExtra)
            doc["extra"] = bytesHex(extra);
        if (ctx.json) {
            printJson(doc);
            return;
        }
        std::printf("check information: %s\n", hex32(info).c_str());
        if (hasExtra)
            std::printf("extra: %s\n", bytesHex(extra).c_str());
    });
}

void addElfCommand(CLI::App& image, Context& ctx) {
    auto a = std::make_shared<ImageArgs>();
    auto* cmd = image.add_subcommand("elf", "Flatten the .text and .data sections of an ELF program into <name>.ame");
    cmd->add_option("FILE", a->file, "ELF program")->required();
    cmd->callback([&ctx, a] {
        std::array<char, 260> name{};
        if (!checkInputFile(ctx, a->file) || !nameBuffer(ctx, a->file, name))
            return;
        unsigned length = 0;
        nlohmann::json doc{{"file", a->file}};
        if (!Elf_load(name.data(), &length)) {
            reportFailure(ctx, a->file + ": cannot flatten the program", doc);
            return;
        }
        doc["ok"] = true;
        doc["output"] = name.data();
        doc["imageLength"] = length;
        if (ctx.json)
            printJson(doc);
        else
            std::printf("%s: %u bytes\n", name.data(), length);
    });
}

}  // namespace

void addImageCommands(CLI::App& app, Context& ctx) {
    auto* image = app.add_subcommand("image", "Firmware image checks: trailers, verification, ELF flattening");
    // Exactly one subcommand has to follow, so "image" alone is a usage error.
    image->require_subcommand(1);
    addChecksumCommand(*image, ctx);
    addVerifyCommand(*image, ctx);
    addInfoCommand(*image, ctx);
    addElfCommand(*image, ctx);
}

}  // namespace orvanectl
