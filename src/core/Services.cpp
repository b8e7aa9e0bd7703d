/*
 * Blocks the calling thread for at least the seconds asked.
 */
#include "core/Services.h"

#include <chrono>
#include <thread>

namespace orvane {

void ThreadSleeper::sleepSeconds(unsigned seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

}  // namespace orvane
