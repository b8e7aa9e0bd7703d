// The device side of the word-framed transfer protocol (port 7777): one request per
// connection, queries and downloads (verb 2) and uploads (verb 1).
#pragma once

#include "Net.h"
#include "SimDevice.h"

#include <functional>
#include <string>

namespace mfpsim {

using LogLine = std::function<void(const std::string&)>;

// Serves one connection of the transfer port; never throws.
void serveTransferConnection(SimDevice& device, net::Peer& peer, const LogLine& log);

}  // namespace mfpsim
