// The outcome of one step: a wirescan error code and the reason in words a person can act on.
#pragma once

#include "wirescan.h"

#include <string>

namespace wirescan {

struct Status {
    int code = WIRESCAN_OK;
    std::string text;

    bool ok() const { return code == WIRESCAN_OK; }
    static Status success() { return {}; }
    static Status failure(int code, std::string text) { return {code, std::move(text)}; }
};

}  // namespace wirescan
