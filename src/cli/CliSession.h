// Running one management-session operation from the command line: the CLI's Prompter, the
// progress lines and the failure message, shared by every command that talks to port 5548.
#pragma once

#include "Cli.h"

#include "core/session/SessionRunner.h"

namespace orvanectl {

// Runs the context's operation to its end. Progress lines (the progress window's texts) go to
// stderr when stderr is a terminal or --verbose was given, never with --json. When the
// operation does not complete, prints the runner's message (unless the Prompter showed it
// already), marks the run as failed and returns false.
bool runCliSession(Context& ctx, orvane::SessionContext& session);

// The protocol's pauses for this run: a second is ctx.pauseUnitMs milliseconds.
orvane::Sleeper& cliSleeper(Context& ctx);

}  // namespace orvanectl
