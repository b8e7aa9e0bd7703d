#include "CliSession.h"

#include "CliPrompter.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <thread>

namespace orvanectl {

namespace {

// A device that accepts the connection and then says nothing would hold a script for ever:
// the command line, which has no cancel button, bounds each wait.
constexpr int kTransferTimeoutMs = 60000;

class ProgressLines : public orvane::ProgressSink {
public:
    void post(const orvane::ProgressEvent& event) override {
        std::string text = orvane::SessionProgressText(event, orvane::strings());
        if (!text.empty())
            std::cerr << text << std::endl;
    }
};

class UnitSleeper : public orvane::Sleeper {
public:
    explicit UnitSleeper(const Context& ctx) : m_ctx(ctx) {}
    void sleepSeconds(unsigned seconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(uint64_t(seconds) * m_ctx.pauseUnitMs));
    }

private:
    const Context& m_ctx;
};

}  // namespace

orvane::Sleeper& cliSleeper(Context& ctx) {
    static UnitSleeper sleeper(ctx);
    return sleeper;
}

bool runCliSession(Context& ctx, orvane::SessionContext& session) {
    CliPrompter prompter(CliPrompter::forTerminal(ctx.yes));
    ProgressLines lines;
    orvane::SessionServices services;
    services.prompter = &prompter;
    services.sleeper = &cliSleeper(ctx);
    if (!ctx.json && (ctx.verbose || ::isatty(STDERR_FILENO) == 1))
        services.progress = &lines;
    services.transferTimeoutMs = kTransferTimeoutMs;

    orvane::SessionOutcome outcome = orvane::RunSession(session, services);
    if (outcome.completed)
        return true;
    if (outcome.messageShown) {
        ctx.exitCode = kExitFailure;
        return false;
    }
    std::string text = oneLine(outcome.message);
    if (outcome.failure != orvane::SessionFailure::NoAnswer)
        text = session.deviceAddress + ": " + text;
    if (!outcome.detail.empty())
        text += " (" + outcome.detail + ")";
    fail(ctx, text);
    return false;
}

}  // namespace orvanectl
