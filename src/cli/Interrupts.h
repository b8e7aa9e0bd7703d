// orvanectl and its signals (SIGINT, SIGTERM, SIGHUP).
//
// A signal never cuts a write to a device short: while writes run (core/session/DeviceWrites.h), the
// first signal only lets no new write begin; each running write sends its sections to the end
// (and puts its book back should the device break off), then the command stops before the next
// device. A second signal while writes still run ends them at once. Either way the command
// prints per device what was written, what was not started, and the backup a restore takes,
// and exits with 128 + the signal's number (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
// A signal while no write runs stops the command at once: nothing was being written.
//
// Commands that stop on a signal of their own accord (status --watch, the exporter) hand a
// stop function instead; a second signal then ends the process at once.
#pragma once

#include "Cli.h"

#include <functional>
#include <string>
#include <vector>

namespace orvanectl {

// Installs the handlers and the thread that acts on them; once, before any command runs.
// When *json (read at the signal) is true the report also goes to stdout as one JSON document.
void installInterruptHandling(const bool* json = nullptr);

// The command stops on a signal by itself: stop() is called (on the watcher's thread) at the
// first one. An empty function puts the default back.
void onInterruptStop(std::function<void()> stop);

// The devices a fleet run will work on, in order (for the report's "not started").
void planDevices(const std::vector<std::string>& ips);
// A fleet run is about to start this device: false once an interrupt has come (it is not
// started).
bool startDevice(const std::string& ip);

// The report's lines (without the "orvanectl: " the watcher puts before each), for the given
// signal; aborted: the second signal came while writes ran. Exposed for the tests.
std::vector<std::string> InterruptReport(int signal, bool aborted);

}  // namespace orvanectl
