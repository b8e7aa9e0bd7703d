// Runs orvane-wirescan-helper for one request and reads its answer.
#pragma once

#include "helperproto.h"

#include <string>
#include <vector>

namespace wirescan::helper {

// Where the helper is looked for, first match wins.
std::vector<std::string> candidatePaths();
// The helper to run: the test switch, else the first candidate that is an executable file;
// empty when there is none.
std::string locate();

// Runs the helper at `path` with the request. A helper that cannot be started, ends without
// a well-formed answer or runs past the request's time gives WIRESCAN_ERR_HELPER (or
// WIRESCAN_ERR_PERMISSION when the file cannot be executed).
Status run(const std::string& path, const Request& request, Answer& answer);

}  // namespace wirescan::helper
