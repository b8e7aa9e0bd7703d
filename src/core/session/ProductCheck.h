// The product check run before talking to a device (the session runs it first; the device
// list's calls use it too).
#pragma once

#include <string>

namespace orvane {

// Results of CheckDevice. Every caller treats CHECK_DEVICE_NO_ANSWER as "cannot connect";
// only the management session tells another product apart.
constexpr int CHECK_DEVICE_SUPPORTED = 0;
constexpr int CHECK_DEVICE_OTHER_PRODUCT = 1;
constexpr int CHECK_DEVICE_NO_ANSWER = 2;

// The product identifier of the devices this program manages.
constexpr int PRODUCT_ID_SUPPORTED = 4501;  // 0x1195

// Asks the device at ip (dotted decimal) for its product identifier over the transfer port.
// Blocks for the exchange; safe to call from several threads at once.
int CheckDevice(const std::string& ip);

}  // namespace orvane
