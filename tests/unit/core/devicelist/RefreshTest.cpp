// The refresh pass with its side-by-side askers, against a status query of the test's own.
#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/Refresh.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

using namespace orvane;

namespace {

std::vector<RefreshListItem> items(int count, const std::string& prefix = "10.0.0.") {
    std::vector<RefreshListItem> out;
    for (int i = 1; i <= count; ++i)
        out.push_back({std::make_shared<CCorvid>("D" + std::to_string(i), prefix + std::to_string(i), ""), false});
    return out;
}

// A status query that counts calls per address and how many run at once.
struct CountingQuery {
    // Guards the counters, the map and the order, because several askers are inside the call at
    // once. The tests read those fields without the lock, and only after the pass has returned.
    std::mutex mutex;
    std::map<std::string, int> calls;
    std::vector<std::string> order;
    int running = 0, maxRunning = 0;
    // The pause keeps each call open long enough for calls of different askers to overlap.
    int delayMs = 2;

    bool operator()(const std::string& ip, int& status) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++calls[ip];
            order.push_back(ip);
            // The increment comes first, so the call counts itself and a lone call records 1.
            // Raising the count and noting the peak happen under one lock, so no peak is lost
            // between them.
            maxRunning = std::max(maxRunning, ++running);
        }
        // Sleeping happens outside both locked blocks. With the mutex held here the calls would
        // run one after another and maxRunning could never pass 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        {
            std::lock_guard<std::mutex> lock(mutex);
            --running;
        }
        status = 9;
        return true;
    }
};

// Collects outcomes under a lock, so askers on different threads may report at the same time. The
// mutex makes this type, like CountingQuery, impossible to copy, which is why the tests hand the
// pass lambdas that refer to the one object.
struct Outcomes {
    std::mutex mutex;
    std::vector<RefreshOutcome> all;
    void operator()(const RefreshOutcome& o) {
        std::lock_guard<std::mutex> lock(mutex);
        all.push_back(o);
    }
    size_t count(RefreshOutcome::Kind kind) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<size_t>(
            std::count_if(all.begin(), all.end(), [kind](const RefreshOutcome& o) { return o.kind == kind; }));
    }
};

}  // namespace

// At 2 ms a call, 120 devices take at least 240 ms one after another. That leaves eight askers
// ample time to be inside the query together.
TEST(RefreshPass, AskersSideBySideAskEveryDeviceExactlyOnce) {
    RefreshItemsMirror mirror;
    mirror.Set(items(120));
    CountingQuery query;
    Outcomes outcomes;
    ASSERT_TRUE(RunRefreshPass(
        mirror, [&](const std::string& ip, int& s) { return query(ip, s); },
        [&](const RefreshOutcome& o) { outcomes(o); }, 8));
    EXPECT_EQ(query.calls.size(), 120u);
    for (const auto& c : query.calls)
        EXPECT_EQ(c.second, 1) << c.first;
    // The upper bound is the number of askers given to the pass. The lower bound shows that calls
    // really did overlap, which the count of one call per address cannot tell.
    EXPECT_LE(query.maxRunning, 8);
    EXPECT_GT(query.maxRunning, 1);
    EXPECT_EQ(outcomes.count(RefreshOutcome::Answered), 120u);
    // A record left in another state would still look claimed after the pass, so each must be back
    // to waiting.
    for (const RefreshListItem& item : mirror.Get())
        EXPECT_EQ(item.record->m_nPollState.load(), POLL_STATE_WAITING);
}

TEST(RefreshPass, OneAskerGoesThroughTheItemsInOrder) {
    RefreshItemsMirror mirror;
    mirror.Set(items(5));
    CountingQuery query;
    query.delayMs = 0;
    Outcomes outcomes;
    RunRefreshPass(
        mirror, [&](const std::string& ip, int& s) { return query(ip, s); },
        [&](const RefreshOutcome& o) { outcomes(o); }, 1);
    EXPECT_EQ(query.order, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}));
}

TEST(RefreshPass, SelectedItemsAreNeverAskedAndOffLineOnesAreClearedOnce) {
    RefreshItemsMirror mirror;
    std::vector<RefreshListItem> list = items(6);
    list[1].selected = true;
    list[2].record->SetOffline(1);
    list[4].record->SetOffline(1);
    list.insert(list.begin() + 3, RefreshListItem{nullptr, false});  // an item without a record
    mirror.Set(list);
    CountingQuery query;
    Outcomes outcomes;
    RunRefreshPass(
        mirror, [&](const std::string& ip, int& s) { return query(ip, s); },
        [&](const RefreshOutcome& o) { outcomes(o); }, 4);
    EXPECT_EQ(query.calls.size(), 3u);
    EXPECT_EQ(query.calls.count("10.0.0.2"), 0u);
    EXPECT_EQ(query.calls.count("10.0.0.3"), 0u);
    EXPECT_EQ(outcomes.count(RefreshOutcome::ClearStatus), 2u);
    EXPECT_EQ(outcomes.count(RefreshOutcome::Answered), 3u);
}

TEST(RefreshPass, ASilentDeviceHoldsOneAskerWhileTheOthersGoOn) {
    RefreshItemsMirror mirror;
    mirror.Set(items(40));
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> answered{0};
    auto query = [&](const std::string& ip, int& status) {
        if (ip == "10.0.0.1") {  // switched off: holds its asker until released
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return release; });
            return false;
        }
        status = 0;
        ++answered;
        cv.notify_all();
        return true;
    };
    Outcomes outcomes;
    // The pass needs a thread of its own: it cannot return while the silent device holds an asker,
    // and this thread is the one that releases it.
    std::thread pass([&] { RunRefreshPass(mirror, query, [&](const RefreshOutcome& o) { outcomes(o); }, 4); });
    {
        std::unique_lock<std::mutex> lock(m);
        // This is an EXPECT, not an ASSERT, because the release and the join below must be reached
        // even on failure. Leaving the test with the thread still joinable would end the whole
        // program.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return answered == 39; }));
        // Set under the mutex the held query waits with. Otherwise the change could fall between
        // its check of the flag and its going to sleep, and the wake-up would be missed.
        release = true;
    }
    cv.notify_all();
    pass.join();
    // A query that returns false is reported as NoAnswer, so the silent device still gets its
    // outcome once released: 1 + 39 makes 40.
    EXPECT_EQ(outcomes.count(RefreshOutcome::NoAnswer), 1u);
    EXPECT_EQ(outcomes.count(RefreshOutcome::Answered), 39u);
}

// Five of the 30 devices are silent. A fixed group of three askers would end up held by three of
// them, so the 25 others can all be answered only if more askers join in. The second round, with
// one asker, shows that no others join there.
TEST(RefreshPass, MoreSwitchedOffDevicesThanAskersDoNotHoldUpTheOthers) {
    for (unsigned askers : {3u, 1u}) {
        SCOPED_TRACE(askers);
        RefreshItemsMirror mirror;
        mirror.Set(items(30));
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::atomic<int> answered{0}, running{0}, maxRunning{0};
        auto query = [&](const std::string& ip, int& status) {
            int now = ++running;
            // Raises the peak to this call's count unless a larger one is stored already. A failed
            // exchange loads the current value into seen and the test is made again: with now 3
            // and seen 2, if another thread stores 4 first, seen becomes 4 and the loop ends.
            for (int seen = maxRunning; now > seen && !maxRunning.compare_exchange_weak(seen, now);) {
            }
            const int n = std::stoi(ip.substr(ip.rfind('.') + 1));
            if (n % 6 == 1) {  // 1, 7, 13, 19, 25: switched off until released
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return release; });
                // A held call counts as running until it is released, so maxRunning covers the
                // waiting askers as well as the busy ones.
                --running;
                return false;
            }
            status = 0;
            ++answered;
            --running;
            cv.notify_all();
            return true;
        };
        RefreshPassOptions options;
        options.askers = askers;
        options.heldAfterMs = 20;
        options.maxAskers = 16;
        Outcomes outcomes;
        std::thread pass([&] { RunRefreshPass(mirror, query, [&](const RefreshOutcome& o) { outcomes(o); }, options); });
        {
            std::unique_lock<std::mutex> lock(m);
            const bool allFast = cv.wait_for(lock, std::chrono::milliseconds(askers == 1 ? 200 : 10000), [&] { return answered == 25; });
            EXPECT_EQ(allFast, askers > 1);  // one asker is the one-after-the-other pass: it waits
            release = true;
        }
        cv.notify_all();
        pass.join();
        EXPECT_EQ(outcomes.count(RefreshOutcome::Answered), 25u);
        EXPECT_EQ(outcomes.count(RefreshOutcome::NoAnswer), 5u);
        // The bound is maxAskers, not the three askers the pass starts with, since others may join
        // while some are held.
        EXPECT_LE(maxRunning.load(), askers == 1 ? 1 : 16);
    }
}

TEST(RefreshPass, PassesNeverOverlap) {
    RefreshItemsMirror mirror;
    mirror.Set(items(2));
    std::mutex m;
    std::condition_variable cv;
    // The first flag tells the test that the first pass has reached its query, the second lets
    // that query return. Both are read and written under m.
    bool inside = false, release = false;
    auto blocking = [&](const std::string&, int&) {
        std::unique_lock<std::mutex> lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return true;
    };
    std::thread first([&] { RunRefreshPass(mirror, blocking, [](const RefreshOutcome&) {}, 1); });
    {
        std::unique_lock<std::mutex> lock(m);
        // Without this wait the second pass could get in before the first and would then rightly
        // run.
        cv.wait(lock, [&] { return inside; });
    }
    int calls = 0;
    // The refusal has to come at once. The first pass is released only further down, so a second
    // pass that queued behind it would hang the test.
    EXPECT_FALSE(RunRefreshPass(
        mirror, [&](const std::string&, int&) { return ++calls, true; }, [](const RefreshOutcome&) {}, 1));
    EXPECT_EQ(calls, 0);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    first.join();
}

// The second device is taken from the mirror while its own query is running. Its answer arrives,
// yet two outcomes are reported instead of three.
TEST(RefreshPass, ADeviceThatLeavesTheListMeanwhileShowsNothing) {
    RefreshItemsMirror mirror;
    std::vector<RefreshListItem> list = items(3);
    mirror.Set(list);
    CorvidPtr second = list[1].record;
    Outcomes outcomes;
    auto query = [&](const std::string& ip, int& status) {
        // The mirror is replaced from inside the query, so Set has to work in the middle of a
        // pass.
        if (ip == "10.0.0.2")  // deleted while its status is on the way
            mirror.Set({list[0], list[2]});
        status = 0;
        return true;
    };
    // One asker keeps the outcomes in list order, so they can be checked by index below.
    RunRefreshPass(mirror, query, [&](const RefreshOutcome& o) { outcomes(o); }, 1);
    ASSERT_EQ(outcomes.all.size(), 2u);
    EXPECT_EQ(outcomes.all[0].ip, "10.0.0.1");
    EXPECT_EQ(outcomes.all[1].ip, "10.0.0.3");
    EXPECT_EQ(second->m_nPollState.load(), POLL_STATE_WAITING);  // its claim ends with the pass
}

TEST(RefreshWorker, RunsOnePassAtATimeOnItsOwnThread) {
    auto mirror = std::make_shared<RefreshItemsMirror>();
    mirror->Set(items(10));
    std::atomic<int> calls{0};
    std::atomic<int> outcomes{0};
    RefreshWorker worker(
        mirror, [&](const std::string&, int&) { return std::this_thread::sleep_for(std::chrono::milliseconds(5)), ++calls, true; },
        [&](const RefreshOutcome&) { ++outcomes; });
    worker.SetAskers(2);
    EXPECT_TRUE(worker.Start());
    // The first pass is surely still running here: ten calls of 5 ms shared by two askers need at
    // least 25 ms.
    EXPECT_FALSE(worker.Start());
    EXPECT_TRUE(worker.WaitIdle(10000));
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(outcomes, 10);
    // Once idle the worker can be started again, and it asks the same ten items anew, which brings
    // the calls from 10 to 20.
    EXPECT_TRUE(worker.Start());
    EXPECT_TRUE(worker.WaitIdle(10000));
    EXPECT_EQ(calls, 20);
}

// ---- the steps of the explicit commands -------------------------------------------------------------

namespace {

// Builds a set of calls with fixed answers. The info flag governs both ways of reading the device
// information. The output arguments are filled even when the call returns false, so code that
// ignores the return value would show values it must not.
DeviceCalls scripted(int check, bool info, bool status, int statusWord) {
    DeviceCalls c;
    c.checkDevice = [check](const std::string&) { return check; };
    c.getDeviceInfo = [info](const std::string&, std::string& mac, std::string& name) {
        mac = "001122334455";
        // A name of one blank: the explicit refresh puts a substitute text in its place, while
        // going on-line passes it on.
        name = " ";
        return info;
    };
    c.getRemoteStatus = [status, statusWord](const std::string&, int& s) {
        s = statusWord;
        return status;
    };
    c.readDeviceInfoQuietly = [info](const std::string&, int, std::vector<uint8_t>& record) {
        // The name starts at byte 4 and the six MAC bytes at byte 298. The zeros around them end
        // the ten-character name. Both values differ from those of getDeviceInfo, so a test can
        // tell which call was used.
        record.assign(DEVICE_INFO_RECORD_SIZE, 0);
        std::memcpy(record.data() + 4, "Front desk", 10);
        const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0xFF};
        std::memcpy(record.data() + 298, mac, 6);
        return info;
    };
    return c;
}

}  // namespace

TEST(DeviceSteps, ExplicitRefreshShowsTheStateAsThePassDoes) {
    fakes::MapStringTable table{{61525, "Idle"}, {61526, "Copying"}, {61857, "(no name)"}, {61858, " "}};
    ExplicitRefreshResult r = RefreshDeviceNow("10.0.0.1", scripted(0, true, true, 9), table);
    EXPECT_EQ(r.image, 1);
    EXPECT_EQ(r.statusText, "Copying");  // 9 is 8 + 1, as the timer's pass shows it
    EXPECT_EQ(RefreshDeviceNow("10.0.0.1", scripted(0, true, true, 3), table).statusText, "");  // no state
    EXPECT_EQ(r.name, "(no name)");  // the name substitution
    // A check result of 1 does not stop the refresh, whereas 2 does and gives image 3, as two
    // lines further down.
    EXPECT_EQ(RefreshDeviceNow("10.0.0.1", scripted(1, true, true, 1), table).statusText, "Copying");
    // The status word is 1 here as well, but the call reports failure, so the word is ignored and
    // the text stays empty.
    EXPECT_EQ(RefreshDeviceNow("10.0.0.1", scripted(0, true, false, 1), table).statusText, "");
    EXPECT_EQ(RefreshDeviceNow("10.0.0.1", scripted(2, true, true, 1), table).image, 3);
    EXPECT_EQ(RefreshDeviceNow("10.0.0.1", scripted(0, false, true, 1), table).image, 3);
}

// The probe every front end makes: which calls it makes after each kind of failure, and why it
// says the answers stopped.
TEST(DeviceSteps, TheProbeAsksNothingMoreOfADeviceThatStoppedAnswering) {
    using P = DeviceProblem;
    // The first fields script the fake calls, with the reason each one leaves behind. After the
    // steps come the expectations: whether the status is asked, and which problem the probe names.
    struct Case {
        const char* what;
        int check;
        P checkWhy;
        bool info;
        P infoWhy;
        ProbeSteps steps;
        bool statusAsked;
        P problem;
    };
    // A check of 2 with no reason recorded is reported as CannotConnect. In the last row the
    // information call would leave StoppedAnswering, but that step is switched off, so the reason
    // must not appear.
    const Case cases[] = {
        {"every step answered", 0, P::None, true, P::None, {}, true, P::None},
        {"no answer to the product check", 2, P::None, true, P::None, {}, false, P::CannotConnect},
        {"the check stopped answering", 2, P::StoppedAnswering, true, P::None, {}, false, P::StoppedAnswering},
        {"information refused: status still asked", 0, P::None, false, P::Refused, {}, true, P::None},
        {"information refused, status only after it", 0, P::None, false, P::Refused, {true, true}, false, P::None},
        {"information stopped answering", 0, P::None, false, P::StoppedAnswering, {}, false, P::StoppedAnswering},
        {"information broke off", 0, P::None, false, P::BrokeOff, {}, false, P::BrokeOff},
        {"no information asked", 1, P::None, false, P::StoppedAnswering, {false, false}, true, P::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int infoCalls = 0, statusCalls = 0;
        DeviceCalls calls;
        calls.checkDevice = [&c](const std::string&) {
            // The return value only says that a call failed. Why it failed travels in this
            // per-thread outcome, which has to be set before the call returns.
            SetLastDeviceCallOutcome({c.checkWhy, 0});
            return c.check;
        };
        calls.getDeviceInfo = [&](const std::string&, std::string& mac, std::string& name) {
            ++infoCalls;
            mac = "00 11 22 33 44 55";
            name = "Front desk";
            SetLastDeviceCallOutcome({c.infoWhy, 0});
            return c.info;
        };
        calls.getRemoteStatus = [&](const std::string&, int& s) {
            ++statusCalls;
            s = 9;
            return true;
        };
        // An outcome left by an earlier call on this thread is no reason for this probe.
        SetLastDeviceCallOutcome({P::StoppedAnswering, 60000});
        const DeviceProbe p = ProbeDevice("10.0.0.1", calls, c.steps);
        EXPECT_EQ(p.check, c.check);
        // The information is asked unless the check gave 2 or the step is switched off, so a check
        // of 1 goes on.
        EXPECT_EQ(infoCalls, c.check != 2 && c.steps.info ? 1 : 0);
        EXPECT_EQ(statusCalls, c.statusAsked ? 1 : 0);
        EXPECT_EQ(p.statusAnswered, c.statusAsked);
        EXPECT_EQ(p.status, c.statusAsked ? 9 : 0);
        EXPECT_EQ(p.infoAnswered, infoCalls == 1 && c.info);
        // The fake fills in the name even when it returns false, and the probe must then leave its
        // own name empty.
        EXPECT_EQ(p.name, p.infoAnswered ? "Front desk" : "");
        EXPECT_EQ(p.problem.problem, c.problem);
    }
}

TEST(DeviceSteps, OnLineTakesTheNameAsReported) {
    OnlineResult r = BringOnline("10.0.0.1", scripted(0, true, true, 0));
    EXPECT_EQ(r.image, 1);
    EXPECT_EQ(r.name, " ");
    EXPECT_EQ(r.mac, "001122334455");
    EXPECT_EQ(BringOnline("10.0.0.1", scripted(2, true, true, 0)).image, 3);
}

// "Front desk" and the spaced MAC can only come from the information record, since the other
// information call would give a blank and "001122334455".
TEST(DeviceSteps, StartupPollReadsNameAndMacFromTheDeviceInformation) {
    BuiltinStringTable table;
    StartupPollResult r = PollAtStartup("10.0.0.1", false, scripted(0, true, true, 0), table);
    EXPECT_EQ(r.image, 1);
    EXPECT_EQ(r.name, "Front desk");
    EXPECT_EQ(r.mac, "00 1A 2B C3 D4 FF");
    // An off-line flag, a check of 2 and a failed information read all end in image 4, where the
    // other steps show 3.
    EXPECT_EQ(PollAtStartup("10.0.0.1", true, scripted(0, true, true, 0), table).image, 4);
    EXPECT_EQ(PollAtStartup("10.0.0.1", false, scripted(2, true, true, 0), table).image, 4);
    EXPECT_EQ(PollAtStartup("10.0.0.1", false, scripted(0, false, true, 0), table).image, 4);
    int checks = 0;
    DeviceCalls c = scripted(0, true, true, 0);
    c.checkDevice = [&](const std::string&) { return ++checks, 0; };
    PollAtStartup("10.0.0.1", true, c, table);
    EXPECT_EQ(checks, 0);  // an off-line device is not contacted
}

// A record full of 'x' has no zero byte to end the name, so only the length of the field can stop
// the reading.
TEST(DeviceSteps, TheNameFieldEndsAtItsSixteenthByte) {
    std::vector<uint8_t> record(DEVICE_INFO_RECORD_SIZE, 'x');
    std::string name, mac;
    ASSERT_TRUE(DeviceInfoNameAndMac(record, name, mac));
    EXPECT_EQ(name, std::string(16, 'x'));
    EXPECT_FALSE(DeviceInfoNameAndMac(std::vector<uint8_t>(883), name, mac));
}

TEST(DeviceSteps, SideBySideRunsEveryIndexOnce) {
    for (unsigned askers : {1u, 3u, 16u}) {
        // Atomic elements can be neither copied nor moved, so the vector gets its full size at
        // once. They are read right after the call, which therefore must not return before every
        // index has run.
        std::vector<std::atomic<int>> seen(50);
        RunSideBySide(seen.size(), askers, [&](size_t i) { ++seen[i]; });
        for (auto& s : seen)
            EXPECT_EQ(s.load(), 1);
    }
}
