// Internal: the change-IP listener's state, so that tests can wait for it instead of guessing.
#pragma once

namespace devxfer {

enum class ChangeIPState {
    Stopped,    // no listener thread, or it has ended (its bind failed or its accept failed)
    Starting,   // the thread is being started and has not listened yet
    Listening,  // waiting for a peer
    Serving,    // a peer's connection is open and being served
};

ChangeIPState changeIPState();

}  // namespace devxfer
