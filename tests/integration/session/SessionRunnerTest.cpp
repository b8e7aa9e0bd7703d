// The runner around the exchange: the checks before the worker, the retry question, quiet
// runs, and cancellation while connecting, inside a receive and between calls.
#include "DroppingListener.h"
#include "LoopbackPeer.h"
#include "SessionTest.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using namespace orvane;
using namespace sessiontest;
using Stage = ProgressStage;
using Clock = std::chrono::steady_clock;

namespace {

// An address where nothing listens on the management port: connects are refused at once.
std::string refusingAddress() { return mfpsim::findFreeLoopbackAddress(5548); }

// A listener whose queue is full on the management port: a connect waits as it would for a
// switched-off device behind a switch.
struct DroppingListener : testpeer::DroppingListener {
    // The number is the one refusingAddress() searches with: both helpers have to sit on the port
    // the session dials, or the connect would not meet the failure under test.
    DroppingListener() : testpeer::DroppingListener(5548) {}
};

// Calls cancel() until it does something other than NoEffect (the worker may be between
// posting a stage and starting the call), for at most two seconds.
SessionCancel cancelWhenBlocked(SessionRunner& runner) {
    // The deadline keeps a runner that never becomes cancellable from hanging the test. The last
    // NoEffect is then returned, and the caller's comparison with Cancelling fails.
    auto until = Clock::now() + std::chrono::seconds(2);
    for (;;) {
        SessionCancel c = runner.cancel();
        // The result is looked at before the clock, so a cancel that takes effect on the last try
        // still counts. CloseNow ends the loop as well, since repeating it could not turn it into
        // Cancelling.
        if (c != SessionCancel::NoEffect || Clock::now() > until)
            return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Recorded stages add up over a run, so a stage that has already passed is still found. True only
// means that the stage was posted, not that the blocking call after it has begun, which is why the
// tests go on with cancelWhenBlocked(). False comes after five seconds.
bool waitForStage(const fakes::RecordingProgressSink& sink, Stage stage) {
    auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        for (Stage s : sink.stages())
            if (s == stage)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A pause that lasts until the test lets it end.
class GateSleeper : public Sleeper {
public:
    // The number of seconds is ignored. The caller marks itself as sleeping, wakes the test and
    // then waits for m_open. If open() has already run, the wait returns at once, and as nothing
    // closes the gate again, later pauses pass straight through.
    void sleepSeconds(unsigned) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_sleeping = true;
        // One condition variable serves both directions, the test waiting for m_sleeping and the
        // worker waiting for m_open. Each side therefore checks its own flag in a predicate and
        // ignores wake-ups meant for the other.
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        m_sleeping = false;
    }
    // The predicate is checked before waiting, so a worker that fell asleep earlier is not missed.
    // False means that no pause was reached within five seconds.
    bool waitUntilSleeping() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_sleeping; });
    }
    // Has to be called before the test waits for the runner: a worker inside sleepSeconds() has no
    // other way out, and a cancel does not wake it.
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    // Guards both flags, which the worker and the test thread read and write.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_sleeping = false, m_open = false;
};

}  // namespace

TEST(SessionStart, RefusesWithoutAMessageWhatCannotBeASession) {
    struct Case {
        const char* what;
        std::string address;
        int port, operation;
    };
    // Each case breaks one condition and keeps the other two valid, so a refusal can only come
    // from the value that is named.
    const Case cases[] = {
        {"empty address", "", SESSION_PORT, SESSION_OP_GET_DEVICE_INFO},
        {"another port", "127.0.0.1", 5549, SESSION_OP_GET_DEVICE_INFO},
        {"no such operation", "127.0.0.1", SESSION_PORT, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Seams seams;
        int checks = 0;
        // Counts the calls and answers 0, "supported". Were the check reached, it would not itself
        // cause the refusal, and the count would show that start() had come too far.
        seams.services.checkDevice = [&](const std::string&) { return ++checks, 0; };
        auto c = contextFor(k.address, k.operation);
        c->port = k.port;
        c->completed = 1;  // left over from an earlier run
        SessionRunner runner(*c, seams.services);
        EXPECT_FALSE(runner.start());
        EXPECT_EQ(runner.outcome().failure, SessionFailure::NotStarted);
        // A refused start clears the flag too, so a caller that looks only at the context cannot
        // take the earlier run's success for this one.
        EXPECT_EQ(c->completed, 0);
        EXPECT_EQ(checks, 0);
        EXPECT_TRUE(seams.prompter.messages().empty());
        EXPECT_TRUE(seams.progress.events().empty());
        // No worker was started, so there is nothing to wait for and the window may close at once.
        EXPECT_EQ(runner.cancel(), SessionCancel::CloseNow);
    }
}

TEST(SessionStart, DeviceThatDoesNotAnswerTheCheckIsToldAlsoWhenQuiet) {
    for (int quiet : {0, 1}) {
        SCOPED_TRACE(quiet);
        Seams seams;
        // An answer of 2 ends the run as NoAnswer, while the 0 of the default seam lets it go on.
        seams.services.checkDevice = [](const std::string&) { return 2; };
        auto c = contextFor("127.0.0.1", SESSION_OP_GET_DEVICE_INFO);
        c->quiet = quiet;
        SessionOutcome o = RunSession(*c, seams.services);
        EXPECT_EQ(o.failure, SessionFailure::NoAnswer);
        EXPECT_TRUE(o.messageShown);
        auto shown = seams.prompter.messages();
        // An ASSERT, because the lines below index the first message.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].stringId, 61588u);
        EXPECT_EQ(shown[0].text, "127.0.0.1: Cannot connect to the device. Please check the network settings.");
        EXPECT_EQ(shown[0].buttons, MessageButtons::Ok);
        // The check comes before the worker posts its first stage, so not even Connecting is
        // recorded.
        EXPECT_TRUE(seams.progress.events().empty());
    }
}

TEST(SessionStart, TheRealProductCheckLetsAnotherProductGoOn) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState other;
    other.productId = 1234;
    other.name = "Other make";
    // One device keeps the default product ID, the other reports 1234. Both runs must complete: a
    // product that differs does not stop a session, only a missing answer does.
    for (mfpsim::Device* d : {&fleet.add(), &fleet.add(other)}) {
        Seams seams;
        seams.services.checkDevice = nullptr;  // CheckDevice over the transfer port
        auto c = contextFor(d->address(), SESSION_OP_GET_DEVICE_INFO);
        EXPECT_TRUE(RunSession(*c, seams.services).completed);
        EXPECT_EQ(d->state().requests.at(0).command, 31);  // the product query came first
    }
}

TEST(SessionConnect, RefusedConnectionAsksWhetherToRetryUnlessQuiet) {
    const std::string address = refusingAddress();
    struct Case {
        int quiet;
        std::vector<MessageAnswer> answers;
        size_t questions;
    };
    // With the answers Yes and No, the first refusal asks, Yes connects again, the second refusal
    // asks, and No ends the run: two questions. A quiet run asks nothing and fails after the first
    // refusal.
    for (const Case& k : {Case{0, {MessageAnswer::No}, 1}, Case{0, {MessageAnswer::Yes, MessageAnswer::No}, 2},
                          Case{1, {}, 0}}) {
        SCOPED_TRACE(testing::Message() << "quiet " << k.quiet << ", questions " << k.questions);
        Seams seams;
        for (MessageAnswer a : k.answers)
            seams.prompter.queueAnswer(a);
        auto c = contextFor(address, SESSION_OP_GET_DEVICE_INFO);
        c->quiet = k.quiet;
        SessionOutcome o = RunSession(*c, seams.services);
        EXPECT_FALSE(o.completed);
        // The failure is the same whether the user declined or the quiet run never asked.
        EXPECT_EQ(o.failure, SessionFailure::NotConnected);
        auto shown = seams.prompter.messages();
        ASSERT_EQ(shown.size(), k.questions);
        for (const auto& m : shown) {
            EXPECT_EQ(m.stringId, 61470u);
            EXPECT_EQ(m.buttons, MessageButtons::YesNo);
        }
        // Holds for the case with two attempts as well: a retry does not post Connecting a second
        // time, and Close comes once at the end.
        EXPECT_EQ(seams.progress.stages(), (std::vector<Stage>{Stage::Connecting, Stage::Close}));
    }
}

// Yes to the question connects afresh: here the device has come up meanwhile.
TEST(SessionConnect, RetryIsAFreshConnect) {
    // Picked before any device exists, so the first connect is refused. The prompter below later
    // starts a device on this very address.
    const std::string address = refusingAddress();
    mfpsim::Fleet fleet;
    class StartingPrompter : public fakes::ScriptedPrompter {
    public:
        StartingPrompter(mfpsim::Fleet& f, std::string a) : m_fleet(f), m_address(std::move(a)) {}
        // The base class is called for its record, which messageIds() reads later, and its answer
        // is dropped. The device must be added before Yes is returned, since the runner connects
        // again right after that.
        MessageAnswer message(uint32_t id, const std::string& t, MessageIcon i, MessageButtons b) override {
            ScriptedPrompter::message(id, t, i, b);
            mfpsim::DeviceState s;
            s.address = m_address;
            s.name = "Came up";
            m_fleet.add(s);
            return MessageAnswer::Yes;
        }

    private:
        mfpsim::Fleet& m_fleet;
        std::string m_address;
    } prompter(fleet, address);
    Seams seams;
    // Replaces the scripted prompter that Seams has set. The object is declared before the seams
    // and the context, so it outlives the run that uses it.
    seams.services.prompter = &prompter;
    auto c = contextFor(address, SESSION_OP_GET_DEVICE_INFO);
    ASSERT_TRUE(RunSession(*c, seams.services).completed);
    // Exactly one question: a second one would mean that the connect after Yes had failed too.
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61470});
    EXPECT_EQ(DecodeDeviceInfo(c->deviceInfo).name, "Came up");
}

TEST(SessionCancel, CancelWhileConnectingGivesUpWithoutTheRetryQuestion) {
    DroppingListener dropping;
    Seams seams;
    seams.services.connectTimeoutMs = 20000;  // the cancel, not the time-out, ends the wait
    auto c = contextFor(dropping.address(), SESSION_OP_GET_DEVICE_INFO);
    SessionRunner runner(*c, seams.services);
    auto start = Clock::now();
    ASSERT_TRUE(runner.start());
    ASSERT_TRUE(waitForStage(seams.progress, Stage::Connecting));
    // Cancelling says that a blocking call was interrupted. A single cancel() right after the
    // stage might still come too early and get NoEffect.
    EXPECT_EQ(cancelWhenBlocked(runner), SessionCancel::Cancelling);
    runner.wait();
    // Far below the connect time-out of 20 seconds, so a pass shows that the cancel ended the
    // wait.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    SessionOutcome o = runner.outcome();
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(o.failure, SessionFailure::Cancelled);
    EXPECT_TRUE(seams.prompter.messages().empty());
    // A cancelled connect ends in Close, whereas a cancel inside a receive ends in Busy.
    EXPECT_EQ(seams.progress.stages(), (std::vector<Stage>{Stage::Connecting, Stage::Cancelling, Stage::Close}));
    EXPECT_EQ(runner.cancel(), SessionCancel::CloseNow);
}

TEST(SessionCancel, ConnectToADroppingAddressGivesUpAfterTheConnectTimeout) {
    DroppingListener dropping;
    Seams seams;
    seams.services.connectTimeoutMs = 300;
    // One answer is enough: a time-out leads to the same question as a refused connect, and No
    // ends the run before a second wait of 300 ms.
    seams.prompter.queueAnswer(MessageAnswer::No);
    auto c = contextFor(dropping.address(), SESSION_OP_GET_DEVICE_INFO);
    auto start = Clock::now();
    SessionOutcome o = RunSession(*c, seams.services);
    auto took = Clock::now() - start;
    // Ten milliseconds below the time-out, so a wait that ends a touch early still passes, while a
    // connect refused at once does not.
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(o.failure, SessionFailure::NotConnected);
    EXPECT_EQ(seams.prompter.messageIds(), std::vector<uint32_t>{61470});
}

TEST(SessionCancel, CancelInsideAReceiveFailsTheOperationAndShowsBusy) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    // The device takes the connection and the request but does not answer, which leaves the worker
    // blocked in its receive.
    s.sessionFaults.stall = true;
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    seams.services.transferTimeoutMs = 0;  // the device would keep us waiting for ever
    auto c = contextFor(d.address(), SESSION_OP_GET_DEVICE_INFO);
    SessionRunner runner(*c, seams.services);
    ASSERT_TRUE(runner.start());
    ASSERT_TRUE(waitForStage(seams.progress, Stage::Receiving));
    EXPECT_EQ(cancelWhenBlocked(runner), SessionCancel::Cancelling);
    runner.wait();
    SessionOutcome o = runner.outcome();
    EXPECT_EQ(o.failure, SessionFailure::Cancelled);
    EXPECT_EQ(c->completed, 0);
    EXPECT_EQ(seams.progress.stages(), (std::vector<Stage>{Stage::Connecting, Stage::Sending, Stage::Receiving,
                                                            Stage::Cancelling, Stage::Busy}));
    auto events = seams.progress.events();
    // Index 3 is the Cancelling entry of the stage list above; the event names the device whose
    // session is being given up.
    EXPECT_EQ(events[3].address, d.address());
    // The busy text stays until the user closes the window: now there is nothing to cancel.
    EXPECT_EQ(runner.cancel(), SessionCancel::CloseNow);
}

TEST(SessionCancel, CancelDuringThePauseChangesNothing) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    Seams seams;
    GateSleeper gate;
    // Takes the place of the recording sleeper, so that the worker can be held in the pause
    // between two calls for as long as the test needs.
    seams.services.sleeper = &gate;
    auto c = contextFor(d.address(), SESSION_OP_PUT_ADDRESS_BOOK);
    AddressEntry e;
    e.id = 1;
    e.name = "Kept";
    ASSERT_TRUE(EncodeAddressEntries({e}, c->addressEntries));
    // The count travels beside the encoded bytes and has to match the number of entries put in.
    c->addressEntryCount = 1;
    SessionRunner runner(*c, seams.services);
    ASSERT_TRUE(runner.start());
    ASSERT_TRUE(gate.waitUntilSleeping());
    // During the pause no blocking call is open to interrupt. The second call shows that the first
    // was not remembered either, and the run still completes below.
    EXPECT_EQ(runner.cancel(), SessionCancel::NoEffect);
    EXPECT_EQ(runner.cancel(), SessionCancel::NoEffect);
    gate.open();
    runner.wait();
    EXPECT_TRUE(runner.outcome().completed);
    EXPECT_EQ(c->completed, 1);
    // The entry has arrived on the device, so the work after the pause was really done and not
    // just reported.
    EXPECT_EQ(d.state().addressEntries.at(0).name, "Kept");
    for (Stage st : seams.progress.stages())
        EXPECT_NE(st, Stage::Cancelling);
}

// A window that closes (or a front end that goes) gives the session up: the destructor
// interrupts the blocking call and returns at once, with nothing asked.
TEST(SessionCancel, DestroyingTheRunnerEndsAStalledSessionPromptly) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.sessionFaults.stall = true;
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    seams.services.transferTimeoutMs = 0;
    auto c = contextFor(d.address(), SESSION_OP_GET_ADDRESS_BOOK);
    auto start = Clock::now();
    {
        // The inner block ends the runner's life while the worker is still in its receive. The
        // context and the seams are declared outside, because the worker uses them until the
        // destructor has finished.
        SessionRunner runner(*c, seams.services);
        ASSERT_TRUE(runner.start());
        // Without this wait the runner might be destroyed before the session has stalled, and the
        // test would not cover the blocked receive.
        ASSERT_TRUE(waitForStage(seams.progress, Stage::Receiving));
    }
    // With no transfer time-out set, only the destructor can have ended the receive within this
    // time.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(c->completed, 0);
    EXPECT_TRUE(seams.prompter.messages().empty());
}
