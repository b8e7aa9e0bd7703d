#include "CliSession.h"

#include "CliPrompter.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <thread>

namespace orvanectl {

namespace {

class ProgressLines : public orvane::ProgressSink {
public:
    explicit ProgressLines(std::ostream& err) : m_err(err) {}
    void post(const orvane::ProgressEvent& event) override {
        // The reason of a failure follows as the command's own message.
        orvane::ProgressEvent shown = event;
        shown.reason.clear();
        std::string text = orvane::SessionProgressText(shown, orvane::strings());
        if (!text.empty())
            m_err << text << std::endl;
    }

private:
    std::ostream& m_err;
};

class UnitSleeper : public orvane::Sleeper {
public:
    explicit UnitSleeper(unsigned unitMs) : m_unitMs(unitMs) {}
    void sleepSeconds(unsigned seconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(uint64_t(seconds) * m_unitMs));
    }

private:
    const unsigned m_unitMs;
};

}  // namespace

// One unit for the whole run (the devices of a fleet run share the command line's), kept by
// value: the sleeper outlives every context that asks for it.
orvane::Sleeper& cliSleeper(Context& ctx) {
    static UnitSleeper sleeper(ctx.pauseUnitMs);
    return sleeper;
}

bool runCliSession(Context& ctx, orvane::SessionContext& session) {
    CliPrompter prompter(CliPrompter::forContext(ctx));
    ProgressLines lines(*ctx.err);
    orvane::SessionServices services;
    services.prompter = &prompter;
    services.sleeper = &cliSleeper(ctx);
    // A fleet run's devices show their progress only when asked to (--verbose).
    if (!ctx.json && (ctx.verbose || (ctx.mayAsk && ::isatty(STDERR_FILENO) == 1)))
        services.progress = &lines;

    orvane::SessionOutcome outcome = orvane::RunSession(session, services);
    if (outcome.completed)
        return true;
    if (outcome.messageShown) {
        ctx.exitCode = kExitFailure;
        return false;
    }
    std::string text = oneLine(outcome.message);
    // The stopped-answering text names the device itself.
    if (outcome.failure == orvane::SessionFailure::NoReply) {
        fail(ctx, text);
        return false;
    }
    if (outcome.failure != orvane::SessionFailure::NoAnswer)
        text = session.deviceAddress + ": " + text;
    if (!outcome.detail.empty())
        text += " (" + outcome.detail + ")";
    fail(ctx, text);
    return false;
}

}  // namespace orvanectl
