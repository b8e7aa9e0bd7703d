// The two exchanges on the wire, on a packet socket bound to one adapter. The library runs
// them itself when the process may open the socket, and the helper program runs the same
// code for it otherwise.
#pragma once

#include "adapters.h"
#include "frame.h"
#include "status.h"

#include <vector>

namespace wirescan {

// A packet socket for our EtherType, bound to the adapter. PERMISSION when the process lacks
// CAP_NET_RAW (the caller then tries the helper).
Status openPacketSocket(const Adapter& adapter, int& fd);

// Broadcasts a search and collects the answers for waitMs, once per MAC, in arrival order.
Status runSearch(int fd, const Adapter& adapter, const Selection& selection, int waitMs,
                 std::vector<DeviceRecord>& found);

// Sends the address change to the record's MAC and waits up to waitMs for its confirmation
// (sending it again a few times on the way, as a frame may be lost).
Status runSetAddress(int fd, const Adapter& adapter, const Selection& selection, const DeviceRecord& record,
                     int waitMs);

}  // namespace wirescan
