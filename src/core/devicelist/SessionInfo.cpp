// The quiet device-information read of the start-up poll, through the management session:
// operation 0, quiet (no retry question, no socket message), with the product check's result
// passed in instead of asking the device again. Each reply is bounded by the reply wait (and
// the asker's turn in a poll by its deadline), so a device that accepts the connection and
// then says nothing holds its asker no longer than that.
#include "core/devicelist/DeviceCalls.h"
#include "core/session/SessionRunner.h"

#include <memory>

namespace orvane {

namespace {

// A quiet session asks nothing; the one message it may still show (the product check's) does
// not arise with the check's result passed in. Nothing is shown from a poll.
class SilentPrompter : public Prompter {
public:
    MessageAnswer message(uint32_t, const std::string&, MessageIcon, MessageButtons buttons) override {
        return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? MessageAnswer::No
                                                                                          : MessageAnswer::Ok;
    }
    std::optional<std::string> chooseFile(const FileChoice&) override { return std::nullopt; }
};

}  // namespace

bool ReadDeviceInfoQuietlyThroughSession(const std::string& ip, int checkResult, std::vector<uint8_t>& record) {
    record.clear();
    auto context = std::make_unique<SessionContext>();
    context->quiet = 1;
    context->deviceAddress = ip;
    context->port = SESSION_PORT;
    context->operation = SESSION_OP_GET_DEVICE_INFO;
    SilentPrompter prompter;
    ThreadSleeper sleeper;
    SessionServices services;
    services.prompter = &prompter;
    services.sleeper = &sleeper;
    services.checkDevice = [checkResult](const std::string&) { return checkResult; };
    SessionOutcome outcome = RunSession(*context, services);
    if (!outcome.completed || context->completed != 1)
        return false;
    record.assign(context->deviceInfo.bytes.begin(), context->deviceInfo.bytes.end());
    return true;
}

}  // namespace orvane
