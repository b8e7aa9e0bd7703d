// Feeds arbitrary device replies to every session operation through a socket pair. The
// first input byte picks the operation, the second sets the record counts of a write (also
// impossible ones); the rest is what the "device" sends.
#include "core/session/SessionRunner.h"
#include "socket_pair.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class NoPause : public orvane::Sleeper {
public:
    void sleepSeconds(unsigned) override {}
};

constexpr int kOperations[] = {0, 6, 7, 8, 9, 20, 21, 22, 23, 24};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    if (size < 2 || size > 128 * 1024)
        return 0;
    auto context = std::make_unique<SessionContext>();
    context->operation = kOperations[data[0] % (sizeof kOperations / sizeof kOperations[0])];
    const int hint = data[1];
    const bool writes = context->operation == SESSION_OP_PUT_ADDRESS_BOOK || context->operation == SESSION_OP_PUT_PROFILES;
    if (writes) {
        context->addressEntryCount = hint * 2 - 20;  // -20 to 490: outside the area at both ends
        context->addressGroupCount = hint % 25 - 2;
        context->profileCount = hint % 45 - 2;
        context->addressEntries.bytes.fill(static_cast<uint8_t>(hint));
    }

    int pair[2];
    if (!fuzzsupport::socketPairWithReply(data + 2, size - 2, pair))
        return 0;

    {
        SessionConnection connection(pair[0]);
        connection.setTransferTimeoutMs(2000);
        SessionArchive store(connection, SessionArchive::Mode::Store);
        SessionArchive load(connection, SessionArchive::Mode::Load);
        NoPause sleeper;
        SessionOutcome why;
        bool ok = RunSessionOperation(*context, store, load, sleeper, [](ProgressStage) {}, &why);
        // Counts taken from replies never claim more records than their areas hold.
        if (context->addressEntryCount > 300 && context->operation == SESSION_OP_GET_ADDRESS_BOOK)
            std::abort();
        if (context->addressGroupCount > 20 && context->operation == SESSION_OP_GET_ADDRESS_BOOK)
            std::abort();
        if (context->profileCount > 40 && context->operation == SESSION_OP_GET_PROFILES)
            std::abort();
        if (ok != (why.failure == SessionFailure::None))
            std::abort();
    }
    ::close(pair[1]);
    return 0;
}
