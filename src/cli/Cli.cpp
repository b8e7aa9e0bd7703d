// The helpers every command shares: the settings, failure messages, JSON output, error texts.
#include "Cli.h"

#include "BookCli.h"
#include "CliPrompter.h"

#include "core/IPAddress.h"
#include "core/DeviceProblem.h"
#include "core/Services.h"
#include "core/TerminalText.h"
#include "core/UserFiles.h"
#include "devxfer.h"
#include "platform/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvanectl {

namespace {
std::unique_ptr<orvane::platform::QtSettingsStore> g_settings;
orvane::platform::InstallFolderChoice g_installFolder;

// The run's JSON document and messages (beginJsonRun .. finishJsonRun).
struct JsonRun {
    std::mutex mutex;
    const Context* top = nullptr;  // the run's own context; null when --json is not given
    std::optional<nlohmann::json> document;
    bool documentOnStderr = false;  // FILE "-": stdout carries the file, the report goes to stderr
    bool streaming = false;         // streamingJsonRun()
    std::vector<std::string> errors;
    std::vector<std::string> notes;
};
JsonRun g_jsonRun;

std::string dumped(const nlohmann::json& doc) {
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The run's own messages: those of a fleet's device go to its document instead.
bool isRunContext(const Context& ctx) { return ctx.err == &std::cerr && !ctx.jsonOut; }

// Holds a document of the run; true when it was taken (--json and the run's own stdout).
bool holdDocument(const nlohmann::json& doc, bool onStderr) {
    std::lock_guard<std::mutex> lock(g_jsonRun.mutex);
    if (!g_jsonRun.top || !g_jsonRun.top->json)
        return false;
    if (g_jsonRun.document) {
        // A second document of one run (none of our commands makes one): the first goes out as
        // it was, so that nothing is lost.
        std::fprintf(g_jsonRun.documentOnStderr ? stderr : stdout, "%s\n", dumped(*g_jsonRun.document).c_str());
    }
    g_jsonRun.document = doc;
    g_jsonRun.documentOnStderr = onStderr;
    return true;
}
}  // namespace

void beginJsonRun(Context& ctx) {
    std::lock_guard<std::mutex> lock(g_jsonRun.mutex);
    g_jsonRun.top = &ctx;
}

void streamingJsonRun() {
    std::lock_guard<std::mutex> lock(g_jsonRun.mutex);
    g_jsonRun.streaming = true;
}

void recordRunMessage(const Context& ctx, const std::string& text, bool error) {
    if (isRunContext(ctx))
        recordRunMessage(ctx.err, text, error);
}

void recordRunMessage(const std::ostream* err, const std::string& text, bool error) {
    if (err != &std::cerr)
        return;
    std::lock_guard<std::mutex> lock(g_jsonRun.mutex);
    (error ? g_jsonRun.errors : g_jsonRun.notes).push_back(text);
}

int finishJsonRun(Context& ctx) {
    std::lock_guard<std::mutex> lock(g_jsonRun.mutex);
    if (!ctx.json || (g_jsonRun.streaming && ctx.exitCode == kExitOk))
        return ctx.exitCode;
    nlohmann::json doc = g_jsonRun.document ? *g_jsonRun.document : nlohmann::json::object();
    if (ctx.exitCode != kExitOk) {
        // The last message says what failed; the first one, when it is another, often why (as
        // a fleet's table says it).
        // Without an error message, the notes say why (a file the core could not open is told
        // with an information icon, a refused restore as a note).
        const std::vector<std::string>& errors = g_jsonRun.errors.empty() ? g_jsonRun.notes : g_jsonRun.errors;
        std::string message = errors.empty() ? std::string("failed") : errors.back();
        if (errors.size() > 1 && errors.front() != errors.back())
            message += " (" + errors.front() + ")";
        nlohmann::json error = {{"message", message}, {"code", ctx.exitCode}};
        if (errors.size() > 1)
            error["messages"] = errors;
        if (!doc.is_object())
            doc = {{"results", doc}};
        if (!doc.contains("error"))
            doc["error"] = error;
    } else if (!g_jsonRun.document) {
        doc = {{"nothing_to_do", true},
               {"message", g_jsonRun.notes.empty() ? std::string("nothing to do") : g_jsonRun.notes.back()}};
    }
    std::cout.flush();
    const std::string text =
        g_jsonRun.streaming ? doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) : dumped(doc);
    std::fprintf(g_jsonRun.documentOnStderr ? stderr : stdout, "%s\n", text.c_str());
    std::fflush(nullptr);
    g_jsonRun.document.reset();
    g_jsonRun.top = nullptr;
    return ctx.exitCode;
}

void printUsageErrorJson(const std::string& message) {
    std::cout.flush();
    std::fprintf(stdout, "%s\n", dumped({{"error", {{"message", message}, {"code", kExitUsage}}}}).c_str());
    std::fflush(stdout);
}

orvane::SettingsStore& settings(Context& ctx) {
    if (!g_settings) {
        g_settings = std::make_unique<orvane::platform::QtSettingsStore>();
        // ctx.installPath is read on this first call only; a different path in a later context has
        // no effect.
        g_installFolder = orvane::platform::PrepareInstallFolder(*g_settings, ctx.installPath);
    }
    return *g_settings;
}

std::string installFolder(Context& ctx) {
    settings(ctx);
    if (!g_installFolder.usable())
        throw InstallFolderUnusable("the installation folder " + g_installFolder.folder + " cannot be used: " +
                                    g_installFolder.error + " (--install-path DIR names another one)");
    return g_installFolder.folder;
}

void addTimeoutOption(CLI::App& app) {
    app.add_option_function<double>(
           "--timeout",
           [](double seconds) {
               const int ms = static_cast<int>(std::lround(seconds * 1000));
               SetReplyTimeout(ms);
               if (ms < GetConnectTimeout())
                   SetConnectTimeout(ms);
           },
           "Seconds a device has for each whole reply (60 by default; 0.5 and the like allowed): every query and "
           "every step of a management session; also the longest connect when below 5. An upload's waits for the "
           "device's own work (240 to 600 s for firmware) are never shortened by it")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.001, 86400.0));
}

void fail(Context& ctx, const std::string& text) {
    *ctx.err << "orvanectl: " << orvane::TerminalText(text) << std::endl;
    recordRunMessage(ctx, text, true);
    ctx.exitCode = kExitFailure;
}

// A note may name a device's or a file's text: one line, its control characters escaped (the
// JSON document keeps the text exact; its escapes are safe).
void note(Context& ctx, const std::string& text) {
    *ctx.err << "orvanectl: " << orvane::TerminalText(text) << std::endl;
    recordRunMessage(ctx, text, false);
}

std::string shownText(const std::string& text) { return orvane::TerminalText(text); }

// Texts from devices are bytes of their code page, not always UTF-8: such bytes print as
// U+FFFD instead of ending the program.
void printJson(const nlohmann::json& doc) {
    if (!holdDocument(doc, false))
        std::cout << dumped(doc) << '\n';
}

void printJson(Context& ctx, const nlohmann::json& doc) {
    if (ctx.jsonOut)
        *ctx.jsonOut = doc;
    else if (ctx.out != &std::cout || !holdDocument(doc, false))
        *ctx.out << dumped(doc) << '\n';
}

void print(Context& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring call below uses up args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // Zero means empty text and a negative value a formatting error; neither writes anything.
    if (n > 0) {
        // One byte more for the terminating zero, which vsnprintf stores but write leaves out.
        std::vector<char> text(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        ctx.out->write(text.data(), n);
    }
    va_end(again);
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
    // Codes outside the list are taken as the device's own status. The number stays in the text,
    // so an unlisted code such as 250 can still be told apart.
    default: meaning = "status reported by the device"; break;
    }
    return "error " + std::to_string(code) + " (" + meaning + ")";
}

std::string cantCreateFileText(const std::string& reason) {
    return oneLine(orvane::strings().text(61544) + "\n" + reason);
}

std::string cannotConnectText() { return orvane::strings().text(61588); }

const CLI::Validator& ipv4Address() {
    static const CLI::Validator validator(
        [](std::string& text) { return orvane::IsIPText(text) ? std::string() : orvane::NotAnIPText(text); }, "IP");
    return validator;
}

CLI::Validator numberIn(int first, int last, const std::string& what) {
    return CLI::Validator(
        [first, last, what](std::string& text) {
            const bool digits =
                !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
            const int value = digits ? std::stoi(text) : -1;
            if (digits && value >= first && value <= last)
                return std::string();
            return text + " is not " + what + " (" + std::to_string(first) + " to " + std::to_string(last) + ")";
        },
        "");
}

const CLI::Validator& selectRowsText() {
    static const CLI::Validator validator(
        [](std::string& text) {
            if (text.empty())
                return std::string("an empty list selects no row (leave --select out to take every row)");
            std::string error;
            return selectionSyntaxOk(text, error) ? std::string() : error;
        },
        "ROWS");
    return validator;
}

const CLI::Validator& nonEmptyName() {
    static const CLI::Validator validator(
        [](std::string& text) { return text.empty() ? std::string("an empty name selects no entry") : std::string(); },
        "NAME");
    return validator;
}

bool checkInputFile(Context& ctx, const std::string& path) {
    if (const std::optional<std::string> problem = orvane::InputFileProblem(path)) {
        fail(ctx, path + " " + *problem);
        return false;
    }
    // A file that cannot be opened is worded one way by every command, with the reason:
    // "Error opening file: PATH (No such file or directory)".
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(ctx, orvane::strings().text(61503) + ": " + path + " (" + std::strerror(errno) + ")");
        return false;
    }
    ::close(fd);
    return true;
}

bool checkOutputFile(Context& ctx, const std::string& path) {
    const orvane::OutputPath where = orvane::ExamineOutputPath(path);
    if (where.kind != orvane::OutputKind::Refused)
        return true;
    fail(ctx, path + " " + where.reason + ": nothing is written");
    return false;
}

std::FILE* reportStream(const std::string& file) {
    return file == orvane::STANDARD_OUTPUT_NAME ? stderr : stdout;
}

void printReport(const std::string& file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(reportStream(file), format, args);
    va_end(args);
}

void printJsonReport(const std::string& file, const nlohmann::json& doc) {
    if (file != orvane::STANDARD_OUTPUT_NAME) {
        printJson(doc);
        return;
    }
    if (holdDocument(doc, true))
        return;
    std::cout.flush();
    std::fprintf(stderr, "%s\n", doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

std::string lastCallProblemText(const std::string& ip) {
    const orvane::DeviceCallOutcome why = orvane::LastDeviceCallOutcome();
    if (why.problem != orvane::DeviceProblem::StoppedAnswering && why.problem != orvane::DeviceProblem::BrokeOff)
        return cannotConnectText();
    return orvane::DeviceProblemText(ip, why, orvane::strings());
}

std::string transferProblemSuffix(const std::string& ip) {
    const orvane::DeviceCallOutcome why = orvane::NoteTransferOutcome();
    switch (why.problem) {
    case orvane::DeviceProblem::None: return std::string();
    case orvane::DeviceProblem::Refused: return std::string();  // the error code says so
    case orvane::DeviceProblem::CannotConnect: return ": " + cannotConnectText();  // the line names the device
    default: return ": " + orvane::DeviceProblemText(ip, why, orvane::strings());
    }
}

}  // namespace orvanectl
