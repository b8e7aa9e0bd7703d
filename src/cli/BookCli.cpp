#include "BookCli.h"

#include "CliPrompter.h"
#include "CliSession.h"
#include "core/backup/DeviceBackups.h"

#include <cstdio>
#include <iostream>

namespace orvanectl {

BookRun::BookRun(Context& ctx, Access access) : m_prompter(CliPrompter::forContext(ctx)) {
    m_services.prompter = &m_prompter;
    m_services.sleeper = &cliSleeper(ctx);
    m_services.runSession = [&ctx](orvane::SessionContext& session) { return runCliSession(ctx, session); };
    // Every write of a book saves what the device held first.
    if (access == Writes)
        m_services.backups = cliBackups(ctx);
}

namespace {

struct RowRange {
    unsigned long first = 0, last = 0;
};

// "1,3-5" as ranges of 1-based rows; false with why in error for anything else.
bool parseRanges(const std::string& text, std::vector<RowRange>& ranges, std::string& error) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(at, end - at);
        const size_t dash = piece.find('-');
        auto number = [&](const std::string& digits, unsigned long& value) {
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            value = std::stoul(digits);
            return value >= 1;
        };
        RowRange r;
        const bool ok = dash == std::string::npos
                            ? number(piece, r.first) && (r.last = r.first, true)
                            : number(piece.substr(0, dash), r.first) && number(piece.substr(dash + 1), r.last);
        if (!ok || r.last < r.first) {
            error = "--select: \"" + piece + "\" is not a row number or a range such as 3-5";
            return false;
        }
        ranges.push_back(r);
        at = end + 1;
    }
    return true;
}

}  // namespace

bool selectionSyntaxOk(const std::string& text, std::string& error) {
    std::vector<RowRange> ranges;
    return parseRanges(text, ranges, error);
}

std::optional<std::vector<size_t>> parseSelection(const std::string& text, size_t count, std::string& error) {
    std::vector<bool> chosen(count, text.empty());
    if (!text.empty()) {
        std::vector<RowRange> ranges;
        if (!parseRanges(text, ranges, error))
            return std::nullopt;
        for (const RowRange& r : ranges) {
            if (r.last > count) {
                error = "--select: row " + std::to_string(r.last) + " is outside the list (" +
                        (count == 0 ? std::string("which is empty") : "rows 1 to " + std::to_string(count)) + ")";
                return std::nullopt;
            }
            for (unsigned long i = r.first; i <= r.last; ++i)
                chosen[i - 1] = true;
        }
    }
    std::vector<size_t> rows;
    for (size_t i = 0; i < count; ++i)
        if (chosen[i])
            rows.push_back(i);
    return rows;
}

std::optional<std::vector<size_t>> selectRows(Context& ctx, const std::string& text, size_t count) {
    std::string error;
    std::optional<std::vector<size_t>> rows = parseSelection(text, count, error);
    // The exit code is already set when nothing is returned, so the caller just has to stop.
    if (!rows) {
        note(ctx, error);
        ctx.exitCode = kExitUsage;
    }
    return rows;
}

std::string devicePage(const std::string& ip, const char* path) { return "http://" + ip + path; }

void printDevicePage(Context& ctx, const std::string& ip, const char* path) {
    if (!ctx.json)
        print(ctx, "Device page: %s\n", devicePage(ip, path).c_str());
}

bool sameDevice(Context& ctx, const std::string& source, const std::string& target) {
    if (source != target)
        return false;
    std::cerr << "orvanectl: " << source << " is both source and target: nothing to copy\n";
    if (ctx.json)
        printJson({{"source", source}, {"target", target}, {"copied", false}});
    return true;
}

std::string counted(long long n, const char* one, const char* many) { return orvane::CountText(n, one, many); }

void addDryRunFlag(CLI::App* cmd, bool& dryRun) {
    // The flag is bound by reference, so dryRun must outlive the parsing of the command line.
    cmd->add_flag("--dry-run", dryRun,
                  "Read everything and show what would be written (rows and counts); write nothing to any device");
}

void warnIncompleteRead(Context& ctx, const std::string& ip, uint32_t messageId, const std::string& reason) {
    if (reason.empty())
        return;
    fail(ctx, ip + ": " + oneLine(orvane::IncompleteReadText(orvane::BookServices{}, messageId, reason)));
}

}  // namespace orvanectl
