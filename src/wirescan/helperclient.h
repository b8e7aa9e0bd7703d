// Runs orvane-wirescan-helper for one request and reads its answer.
#pragma once

#include "helperproto.h"

#include <string>
#include <vector>

namespace wirescan::helper {

// Where the helper is looked for, first match wins.
std::vector<std::string> candidatePaths();
// The helper to run: the test switch, else the first candidate that is an executable file,
// else the first that is a file (kept to a group this user is outside of: run() says so);
// empty when there is none.
std::string locate();
// A helper kept to a group (root:orvane 0750) that this user is outside of: the group's name
// (empty when the helper is not kept so, or the user is in the group).
std::string outsideGroup(const std::string& path);
// The failure text of a helper kept to a group: how to join it. isGroupAdvice tells such a text.
std::string groupAdvice(const std::string& path, const std::string& group);
bool isGroupAdvice(const std::string& text);

// Runs the helper at `path` with the request. A helper that cannot be started, ends without
// a well-formed answer or runs past the request's time gives WIRESCAN_ERR_HELPER (or
// WIRESCAN_ERR_PERMISSION when the file cannot be executed).
Status run(const std::string& path, const Request& request, Answer& answer);

}  // namespace wirescan::helper
