// Switches for tests only, reachable through wirescan_static: which way the frames go and
// how long an address change waits. Production never calls them.
#pragma once

#include <string>

namespace wirescan::internal {

enum class Access {
    Automatic,   // the packet socket when the process may open it, else the helper
    DirectOnly,  // never the helper
    HelperOnly,  // always the helper, even with CAP_NET_RAW held
};

void setAccessForTesting(Access access);
// The helper program to run; empty: look for it beside the library.
void setHelperPathForTesting(const std::string& path);
// How long WirescanSetAddress waits for the confirmation; 0 or less: the 3 seconds of the
// interface.
void setAddressWaitForTesting(int milliseconds);

}  // namespace wirescan::internal
