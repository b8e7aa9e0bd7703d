#include "gui/app/RunOffThread.h"

#include <atomic>

namespace orvane::gui {

namespace {

std::atomic<int>& running() {
    static std::atomic<int> count{0};
    return count;
}

}  // namespace

void StartAbandonableCall(std::function<void()> work) {
    ++running();
    std::thread([work = std::move(work)] {
        work();
        --running();
    }).detach();
}

int AbandonableCallsRunning() { return running().load(); }

}  // namespace orvane::gui
