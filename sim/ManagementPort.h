// The device side of the management session (port 5548): 20-byte request headers, each
// followed by its records, answered one after the other on one connection until the client
// closes it. The record layouts here are the simulator's own.
#pragma once

#include "Net.h"
#include "SimDevice.h"
#include "TransferPort.h"

namespace mfpsim {

// Serves one connection of the management port; never throws.
void serveManagementConnection(SimDevice& device, net::Peer& peer, const LogLine& log);

}  // namespace mfpsim
