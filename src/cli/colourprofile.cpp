// orvanectl colour: the copier colour profile of a device and in files, adjusted and previewed
// as the colour profile tool does it.
#include "Cli.h"
#include "CliPrompter.h"
#include "Fleet.h"

#include "core/UserFiles.h"
#include "core/backup/DeviceBackups.h"
#include "core/colour/CopierProfileTool.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <cstdio>
#include <memory>

namespace orvanectl {

namespace {

using namespace orvane::colour;

// The value options of adjust and preview: -667 to 667 as the dialog shows them.
struct ValueOptions {
    std::string space;  // "rgb", "cmyk" or empty
    // A key exists once its option was on the command line, so an explicit 0 differs from an
    // option left out: it still counts in chosenSpace and still moves its slider in adjust.
    std::map<int, int> given;  // value index -> shown value
    std::string file;
    std::string out;
};

// Ties an option name to its place in the adjustment values (index) and to its slider in the
// colour space step (row). Rows restart at 0 for each space, so a row means nothing without its
// space.
struct ValueOption {
    const char* name;
    int index;
    int space;
    int row;
};
constexpr ValueOption kValueOptions[] = {
    {"red", ADJ_RED, COLOR_SPACE_RGB, 0},          {"green", ADJ_GREEN, COLOR_SPACE_RGB, 1},
    {"blue", ADJ_BLUE, COLOR_SPACE_RGB, 2},        {"saturation", ADJ_SATURATION, COLOR_SPACE_RGB, 3},
    {"cyan", ADJ_CYAN, COLOR_SPACE_CMYK, 0},       {"magenta", ADJ_MAGENTA, COLOR_SPACE_CMYK, 1},
    {"yellow", ADJ_YELLOW, COLOR_SPACE_CMYK, 2},   {"black", ADJ_BLACK, COLOR_SPACE_CMYK, 3},
};
// Looked up by position in printValues, so the order must follow the value indices. kValueOptions
// has an order of its own, with saturation fourth, and carries the index explicitly.
const char* const kValueNames[ADJUSTMENT_VALUES] = {"red",     "green",  "blue",  "cyan",
                                                    "magenta", "yellow", "black", "saturation"};

void addValueOptions(CLI::App* cmd, const std::shared_ptr<ValueOptions>& o) {
    for (const ValueOption& v : kValueOptions) {
        // The lambda owns a share of o and a copy of v, because parsing runs it after this
        // function has returned. The range check comes before it, so 700 is refused and does not
        // reach given.
        cmd->add_option_function<int>(
               std::string("--") + v.name, [o, v](const int& n) { o->given[v.index] = n; },
               std::string("The ") + v.name + " value as the dialog shows it (0 neutral)")
            ->check(CLI::Range(-667, 667));
    }
}

// The colour space of the run: --space, else the one the values given belong to. A value of the
// other space is a usage error.
int chosenSpace(const ValueOptions& o, bool spaceRequired) {
    // 0 stands for "not decided yet", which relies on neither COLOR_SPACE constant being 0.
    int space = 0;
    if (o.space == "rgb")
        space = COLOR_SPACE_RGB;
    else if (o.space == "cmyk")
        space = COLOR_SPACE_CMYK;
    // Taken before the loop, because the loop may set space from a value; it picks the wording of
    // the error.
    const bool fromOption = space != 0;
    for (const ValueOption& v : kValueOptions) {
        if (!o.given.count(v.index))
            continue;
        // The first value in table order decides, not the first on the command line. With "--cyan
        // 10 --red 5" and no --space, red sets RGB and cyan is then the one reported.
        if (space == 0 && !spaceRequired) {
            space = v.space;
            continue;
        }
        if (space == v.space)
            continue;
        const std::string mine = v.space == COLOR_SPACE_RGB ? "an RGB value" : "a CMYK value";
        const std::string other = space == COLOR_SPACE_RGB ? "--red, --green, --blue and --saturation"
                                                           : "--cyan, --magenta, --yellow and --black";
        // Thrown while the arguments of the command's function are still being worked out, so a
        // mixed command line ends before a profile file is opened.
        throw CLI::ValidationError("--" + std::string(v.name),
                                   "is " + mine + "; " +
                                       (fromOption ? "--space " + o.space + " takes " + other
                                                   : "give the values of one colour space only (" + other + ")"));
    }
    // Still 0 when preview got neither --space nor a value; RGB is then used with no slider moved.
    return space == 0 ? COLOR_SPACE_RGB : space;
}

// The tool's colour-space step with the sliders set to the values given, ended with OK.
void adjust(CopierProfileTool& tool, int space, const ValueOptions& o) {
    std::optional<ColourSpaceAdjustment> adj = tool.selectColourSpace(space);
    if (!adj)
        return;
    for (const ValueOption& v : kValueOptions) {
        auto it = o.given.find(v.index);
        if (v.space != space || it == o.given.end())
            continue;
        // Sliders count from an offset: a shown 0 lands on ADJUSTMENT_NEUTRAL and -20 lands 20
        // below it.
        adj->sliderMoved(v.row, it->second + ADJUSTMENT_NEUTRAL);
        // Move and release go in pairs, finishing one slider before the next is touched.
        adj->sliderReleased(v.row);
    }
    // Hands the accepted result back to the tool; callers read its values, matrix code and
    // pictures after this.
    tool.acceptAdjustment(adj->accept());
}

// Two upper-case digits per byte, with the separator put before each byte but the first, so none
// trails. Bytes 10 and 255 give "0A FF" with a space and "0AFF" with an empty separator.
std::string hexText(const ColorMatrixCode& code, const char* separator) {
    std::string out;
    for (size_t i = 0; i < code.size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", code[i]);
        if (i)
            out += separator;
        out += b;
    }
    return out;
}

void printValues(const AdjustmentValues& values, std::FILE* to = stdout) {
    for (int i = 0; i < ADJUSTMENT_VALUES; ++i)
        std::fprintf(to, "%-11s %5d (%s)\n", (std::string(kValueNames[i]) + ":").c_str(), values[i],
                     ValueText(values[i]).c_str());
}

// Bare numbers in value index order, without names; a reader of the JSON has to match them by
// position, in the order of kValueNames.
nlohmann::json valuesJson(const AdjustmentValues& values) {
    nlohmann::json out = nlohmann::json::array();
    for (int16_t v : values)
        out.push_back(v);
    return out;
}

// The prompter is passed by reference, and callers declare it before the tool so that it is
// destroyed after it. ip stays empty for the commands that work on files alone.
CopierProfileTool makeTool(Context& ctx, CliPrompter& prompter, const std::string& ip = {}) {
    return CopierProfileTool(ip, prompter, orvane::strings(), ReadProfileKey(settings(ctx)));
}

void download(Context& ctx, const std::string& ip, const std::string& file) {
    CliPrompter prompter(CliPrompter::forTerminal(ctx.yes));
    CopierProfileTool tool = makeTool(ctx, prompter, ip);
    bool ok = tool.onLoadFromDevice();
    if (!ok) {
        fail(ctx, ip + ": " + (tool.lastTransferError() ? describeTransferError(tool.lastTransferError())
                                                        : std::string("the device sent less than a whole profile")));
    } else if (!(ok = tool.saveAsLoaded(file))) {
        ctx.exitCode = kExitFailure;
    }
    if (ctx.json)
        printJsonReport(file, {{"ip", ip}, {"file", file}, {"ok", ok}});
    else if (ok)
        printReport(file, "%s: copier profile saved to %s\n", ip.c_str(), file.c_str());
}

// One device's upload: the single-device command, and what a fleet run does on each device.
void upload(Context& ctx, const std::string& ip, const std::string& file) {
    CliPrompter prompter(CliPrompter::forContext(ctx));
    CopierProfileTool tool = makeTool(ctx, prompter, ip);
    // Set before sendAsLoaded, so the backup setting is in place when the device is written.
    tool.setBackups(cliBackups(ctx));
    bool ok = tool.loadFile(file);
    // The send runs only if the file loaded, and ok takes its result. A transfer message is added
    // when the send failed with a code other than 0.
    if (ok && !(ok = tool.sendAsLoaded()) && tool.lastTransferError())
        note(ctx, ip + ": " + describeTransferError(tool.lastTransferError()));
    if (!ok)
        ctx.exitCode = kExitFailure;
    else
        ctx.summary = "profile sent";
    // In a fleet run ctx is the context handed over for this device, so the result goes through
    // that one.
    if (ctx.json)
        printJson(ctx, {{"ip", ip}, {"file", file}, {"ok", ok}});
}

void info(Context& ctx, const std::string& file) {
    const ProfileFile p = ReadCopierProfileFile(file, ReadProfileKey(settings(ctx)));
    // Without a decoded image there are no values to show. A file that cannot be read gives its
    // detail alone; other cases get the format message with the detail in brackets.
    if (!p.decoded) {
        fail(ctx, file + ": " +
                      (p.status == ProfileFileStatus::CannotRead ? p.detail
                                                                : orvane::strings().text(IDS_PROFILE_FORMAT_INCORRECT) +
                                                                      " (" + p.detail + ")"));
        return;
    }
    // A decoded profile with a status other than Ok is still printed in full, marked as having a
    // wrong checksum, and fails the run at the end.
    const bool checksumOk = p.status == ProfileFileStatus::Ok;
    if (ctx.json) {
        printJson({{"file", file},
                   {"values", valuesJson(p.image.values())},
                   {"matrixCode", hexText(p.image.matrixCode(), "")},
                   {"checksumOk", checksumOk}});
    } else {
        printValues(p.image.values());
        std::printf("matrix code: %s\n", hexText(p.image.matrixCode(), " ").c_str());
        std::printf("checksum: %s\n", checksumOk ? "ok" : "wrong");
    }
    if (!checksumOk)
        fail(ctx, file + ": " + orvane::strings().text(IDS_PROFILE_FORMAT_INCORRECT) + " (" + p.detail + ")");
}

// Loads o.file into the tool and adjusts it; false (the run failed) when the file cannot be used.
bool loadAndAdjust(Context& ctx, CopierProfileTool& tool, const ValueOptions& o, int space) {
    if (!tool.loadFile(o.file)) {
        ctx.exitCode = kExitFailure;
        return false;
    }
    adjust(tool, space, o);
    return true;
}

void adjustFile(Context& ctx, const ValueOptions& o, int space) {
    CliPrompter prompter(CliPrompter::forTerminal(ctx.yes));
    CopierProfileTool tool = makeTool(ctx, prompter);
    if (!loadAndAdjust(ctx, tool, o, space))
        return;
    if (!tool.saveToFile(o.out)) {
        ctx.exitCode = kExitFailure;
        return;
    }
    if (ctx.json) {
        printJsonReport(o.out, {{"file", o.out},
                                {"values", valuesJson(tool.currentValues())},
                                {"matrixCode", hexText(tool.matrixCode(), "")}});
    } else {
        printValues(tool.currentValues(), reportStream(o.out));
        printReport(o.out, "matrix code: %s\n", hexText(tool.matrixCode(), " ").c_str());
        printReport(o.out, "saved to %s\n", o.out.c_str());
    }
}

// The original and the modified picture side by side, with a white gap between them, as PNG.
bool encodePreview(const PreviewPicture& original, const PreviewPicture& modified, std::string& png,
                   std::string& error) {
    constexpr int kGap = 10;
    QImage image(2 * PREVIEW_WIDTH + kGap, PREVIEW_HEIGHT, QImage::Format_RGB888);
    image.fill(Qt::white);
    const PreviewPicture* pictures[2] = {&original, &modified};
    for (int p = 0; p < 2; ++p) {
        for (int y = 0; y < PREVIEW_HEIGHT; ++y) {
            for (int x = 0; x < PREVIEW_WIDTH; ++x) {
                const size_t at = (static_cast<size_t>(y) * PREVIEW_WIDTH + x) * 4;
                const PreviewPicture& pic = *pictures[p];
                image.setPixel(p * (PREVIEW_WIDTH + kGap) + x, y, qRgb(pic[at + 2], pic[at + 1], pic[at]));
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        error = writer.errorString().toStdString();
        return false;
    }
    png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

void preview(Context& ctx, const ValueOptions& o, int space) {
    CliPrompter prompter(CliPrompter::forTerminal(ctx.yes));
    CopierProfileTool tool = makeTool(ctx, prompter);
    if (!loadAndAdjust(ctx, tool, o, space))
        return;
    std::string png, error;
    if (!encodePreview(tool.originalPicture(), tool.modifiedPicture(), png, error)) {
        fail(ctx, o.out + ": " + error);
        return;
    }
    // No file dialog has asked: an existing file is replaced only after 61563.
    if (!orvane::ConfirmOutputFile(o.out, prompter)) {
        fail(ctx, o.out + " exists: nothing written");
        return;
    }
    if (!orvane::WriteOutputFile(o.out, png, &error)) {
        fail(ctx, cantCreateFileText(error));
        return;
    }
    if (ctx.json)
        printJsonReport(o.out, {{"file", o.out}, {"values", valuesJson(tool.currentValues())}});
    else
        printReport(o.out, "preview (original, modified) written to %s\n", o.out.c_str());
}

}  // namespace

void addColourProfileCommands(CLI::App& app, Context& ctx) {
    auto* colour = app.add_subcommand("colour", "The copier colour profile of a device and in profile files");
    colour->require_subcommand(1);

    auto ip = std::make_shared<std::string>();
    auto file = std::make_shared<std::string>();
    auto* downloadCmd = colour->add_subcommand("download", "Save the device's copier profile as a profile file");
    downloadCmd->add_option("IP", *ip, "Device address")->required()->check(ipv4Address());
    downloadCmd->add_option("FILE", *file, "Profile file to write (-: standard output)")->required();
    downloadCmd->callback([&ctx, ip, file] {
        if (checkOutputFile(ctx, *file))
            download(ctx, *ip, *file);
    });

    auto uploadIp = std::make_shared<std::string>();
    auto uploadFile = std::make_shared<std::string>();
    auto fleet = std::make_shared<FleetTargets>();
    auto* uploadCmd = colour->add_subcommand("upload", "Send a profile file to the device");
    addFleetPositionals(uploadCmd, *uploadIp, *uploadFile, "FILE", "Profile file");
    addFleetOptions(uploadCmd, *fleet);
    uploadCmd->callback([&ctx, uploadIp, uploadFile, fleet] {
        const bool several = checkFleetPositionals(*fleet, *uploadIp, *uploadFile, "FILE");
        if (!checkInputFile(ctx, *uploadFile))
            return;
        if (!several)
            return upload(ctx, *uploadIp, *uploadFile);
        // The profile key is read here, before the devices' threads start.
        settings(ctx);
        runFleet(ctx, "colour upload", *fleet,
                 [uploadFile](Context& device, const std::string& target) { upload(device, target, *uploadFile); });
    });

    auto* infoCmd = colour->add_subcommand("info", "Adjustment values, matrix code and checksum of a profile file");
    infoCmd->add_option("FILE", *file, "Profile file")->required();
    infoCmd->callback([&ctx, file] {
        if (checkInputFile(ctx, *file))
            info(ctx, *file);
    });

    auto adjustOptions = std::make_shared<ValueOptions>();
    auto* adjustCmd = colour->add_subcommand("adjust", "Adjust a profile file in one colour space and save it");
    adjustCmd->add_option("FILE", adjustOptions->file, "Profile file")->required();
    adjustCmd->add_option("--space", adjustOptions->space, "Colour space")
        ->required()
        ->check(CLI::IsMember({"rgb", "cmyk"}));
    addValueOptions(adjustCmd, adjustOptions);
    adjustCmd->add_option("--out", adjustOptions->out, "Profile file to write (-: standard output)")->required();
    adjustCmd->callback([&ctx, adjustOptions] {
        const int space = chosenSpace(*adjustOptions, true);
        if (checkInputFile(ctx, adjustOptions->file) && checkOutputFile(ctx, adjustOptions->out))
            adjustFile(ctx, *adjustOptions, space);
    });

    auto previewOptions = std::make_shared<ValueOptions>();
    auto* previewCmd =
        colour->add_subcommand("preview", "The sample picture before and after an adjustment, side by side, as PNG");
    previewCmd->add_option("FILE", previewOptions->file, "Profile file")->required();
    previewCmd->add_option("--space", previewOptions->space, "Colour space (else the one of the values given)")
        ->check(CLI::IsMember({"rgb", "cmyk"}));
    addValueOptions(previewCmd, previewOptions);
    previewCmd->add_option("--out", previewOptions->out, "PNG file to write (-: standard output)")->required();
    previewCmd->callback([&ctx, previewOptions] {
        const int space = chosenSpace(*previewOptions, false);
        if (checkInputFile(ctx, previewOptions->file) && checkOutputFile(ctx, previewOptions->out))
            preview(ctx, *previewOptions, space);
    });
}

}  // namespace orvanectl
