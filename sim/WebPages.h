// The device's own web pages (HTTP, cpp-httplib): the menu with links to the others, the
// address book, the scan-to profiles, the phone book, the copy settings and the PIN page,
// each rendered from the device's state when it is asked for. The port is one of the
// device's ports (Fleet.cpp), so it listens where the device listens and moves with it.
#pragma once

#include "Net.h"
#include "SimDevice.h"

#include <cstdint>
#include <functional>
#include <string>

namespace mfpsim {

using LogLine = std::function<void(const std::string&)>;

// The page for a path ("/WEB/menuIndex.htm" ...): the HTML, or an empty text for a path the
// device has no page for.
std::string renderWebPage(const DeviceState& state, const std::string& path);

// Serves one connection of the web-page port: one request, answered by cpp-httplib's request
// handling, then the connection closes. Never throws.
void serveWebConnection(SimDevice& device, net::Peer& peer, const LogLine& log);

}  // namespace mfpsim
