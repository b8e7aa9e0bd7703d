// The byte transformation that the address-book files and the LDAP server configuration
// apply to passwords: the high and low four bits of every byte change places. Applying it
// twice gives the text back.
#pragma once

#include <string>

namespace orvane {

std::string SwapNibbles(const std::string& text);

}  // namespace orvane
