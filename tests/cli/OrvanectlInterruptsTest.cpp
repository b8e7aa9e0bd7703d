// orvanectl where a read does not come whole and where a signal comes during a write: the real
// program against simulated devices, interrupted with real signals at the moment the device
// shows where the write is.
#include "BackgroundProgram.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

using testsupport::ScratchDir;
using namespace simbooks;

namespace {

// Runs the orvanectl binary against simulated devices and checks what it reports, saves and writes
// when a read comes short or a signal arrives around an import. Each test gets a fresh home, work
// folder and fleet; ctl() runs a command to its end with pauses of zero, while start() leaves it
// in the background with pauses long enough to hit. The signal tests keep one order: start, wait
// until the device's recorded state shows the wanted point, signal, then collect the exit code and
// output. The device's own state afterwards shows what was written.
const std::string kCtl = ORVANECTL_PATH;
const std::string kHeader = "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A stat() that fails for whatever reason counts as "not there".
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Whether a connection of the device carried the first section of an address-book write.
bool writeBegun(const mfpsim::DeviceState& s) {
    // The size test comes first, so a connection that has carried little or nothing yet is passed
    // over instead of being indexed past its end.
    for (const mfpsim::SessionRecord& r : s.sessions)
        if (r.received.size() >= 20 && r.received[0] == 0x10 && r.received[1] == 0x15)
            return true;
    return false;
}

class Interrupts : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        // Zed is in none of the simulated books, so after an import that went through the device
        // holds 3 + 1 = 4 entries with Zed last.
        std::ofstream(file("in.csv"), std::ios::binary) << kHeader << "Zed,zed@example.com,,,E,1,e,0,,\r\n";
    }
    std::string file(const std::string& name) const { return m_work.file(name); }
    std::string backups() const { return m_home.file("install") + "/Backups"; }
    std::vector<std::string> base() const { return {"--install-path", m_home.file("install")}; }
    // The global options end up ahead of the command: --install-path, the folder, --pause-unit-ms
    // 0, then the caller's arguments.
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--pause-unit-ms", "0"});
        std::vector<std::string> all = base();
        all.insert(all.end(), args.begin(), args.end());
        return testrun::run(kCtl, all);
    }
    // A run whose pauses take `unitMs` per protocol second: the op-9 pause between the entries
    // and the groups is then 3 units long, time for a signal to come in the middle of the write.
    std::unique_ptr<testrun::BackgroundProgram> start(std::vector<std::string> args, int unitMs) {
        // With 300 the three-unit pause lasts 900 ms, with 1000 it lasts 3 seconds. Too small a
        // unit would let the write end before the signal arrives.
        args.insert(args.begin(), {"--pause-unit-ms", std::to_string(unitMs)});
        std::vector<std::string> all = base();
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<testrun::BackgroundProgram>(kCtl, all);
    }

    ScratchDir m_home{"interrupts-home"};
    ScratchDir m_work{"interrupts"};
    // Declared after the scratch folders, so it is destroyed before them.
    mfpsim::Fleet m_fleet;
};

// The group is needed as much as the entries: it gives an import a second section to send, and the
// signal tests aim at the gap between the two.
mfpsim::DeviceState threeEntries() {
    mfpsim::DeviceState s;
    fillBook(s, 3, {simGroup(1, "Team", {1, 2, 3})});
    return s;
}

// ---- reads that do not come whole -----------------------------------------------------------

TEST_F(Interrupts, ShowAndExportGiveWhatCameWithTheReasonAndExit1) {
    mfpsim::DeviceState s = threeEntries();
    s.sessionFaults.length = 200;  // one entry and 72 bytes of the next
    mfpsim::Device& d = m_fleet.add(s);
    const std::string reason = "Get Address Book failed: the device sent 200 bytes, not a whole number of 128-byte "
                               "entries";
    auto show = ctl({"--json", "addressbook", "show", d.address()});
    EXPECT_EQ(show.exitCode, 1);
    // The run fails, yet stdout must still parse as JSON. Of the 200 bytes only the first 128 make
    // a row; the other 72 are dropped.
    EXPECT_EQ(nlohmann::json::parse(show.out)["results"].size(), 1u) << show.out;
    EXPECT_TRUE(contains(show.err, d.address() + ": " + reason)) << show.err;

    auto ex = ctl({"addressbook", "export", d.address(), file("out.csv")});
    EXPECT_EQ(ex.exitCode, 1);
    EXPECT_TRUE(contains(ex.err, reason)) << ex.err;
    EXPECT_TRUE(contains(testrun::slurp(file("out.csv")), "User1,")) << "what arrived is written";
}

TEST_F(Interrupts, AnImportAfterAReadThatIsNotWholeWritesNothingAndSavesNoBackup) {
    struct Case {
        const char* kind;
        std::vector<std::string> args;
        uint32_t length;
        std::string reason;
    };
    // Each length breaks its read in another way. 200 is 128 + 72 and 500 is 440 + 60, so a record
    // is cut. 512 is exactly 4 x 128 and passes a test of length alone; the book has three
    // entries, so it is the empty fourth record that gives it away. For the phone book, 804 of the
    // 10000 bytes are not counted as phone entries, which leaves 9196.
    const std::vector<Case> cases = {
        {"address book", {"addressbook", "import"}, 200,
         "Get Address Book failed: the device sent 200 bytes, not a whole number of 128-byte entries"},
        {"address book padded", {"addressbook", "import"}, 512, "Get Address Book failed: the device sent an empty record as entry 4 of 4"},
        {"phone book", {"phonebook", "import"}, 10000,
         "Get Phone Book failed: the device sent 9196 bytes of phone entries, not the 16004 of the whole table"},
        {"profiles", {"profiles", "import"}, 500,
         "Get Profiles failed: the device sent 500 bytes, not a whole number of 440-byte profiles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        mfpsim::DeviceState s = threeEntries();
        s.profiles = {simProfile("Scans"), simProfile("Mail")};
        s.sessionFaults.length = c.length;
        mfpsim::Device& d = m_fleet.add(s);
        // Taken before the command runs, as the state to compare with afterwards.
        const mfpsim::DeviceState before = d.state();
        std::vector<std::string> args = c.args;
        args.push_back(d.address());
        args.push_back(file("in.csv"));
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, c.reason)) << r.err;
        const mfpsim::DeviceState after = d.state();
        EXPECT_EQ(entryNames(after.addressEntries), entryNames(before.addressEntries));
        EXPECT_EQ(after.profiles.size(), before.profiles.size());
        // The second byte received on a connection is compared with the write commands, 0x15 being
        // the one writeBegun() looks for. The whole list is tried in each case, so an import of
        // one kind that wrote another would show too.
        for (const mfpsim::SessionRecord& rec : after.sessions)
            for (uint8_t command : {0x15, 0x27, 0x52, 0x54, 0x58})
                EXPECT_FALSE(rec.received.size() >= 2 && rec.received[1] == command) << "a write was sent";
        // The four cases share one home, so a backup saved by an earlier case would still be found
        // here.
        EXPECT_FALSE(exists(backups())) << "the read is not the device's book: no backup of it";
    }
}

// ---- signals ------------------------------------------------------------------------------------

TEST_F(Interrupts, ASignalDuringAWriteLetsItFinishThenExits130WithWhatWasWritten) {
    mfpsim::Device& d = m_fleet.add(threeEntries());
    auto run = start({"addressbook", "import", d.address(), file("in.csv")}, 300);
    // An ASSERT, because a signal sent before the write has begun takes the other path, the one
    // where nothing is written.
    ASSERT_TRUE(d.waitUntil(writeBegun, 20000));
    run->signal(SIGINT);
    // 130 is 128 + 2, the number of SIGINT, even though the write itself was completed.
    ASSERT_EQ(run->exitCode(20000), 130) << run->err();
    const std::string err = run->err();
    EXPECT_TRUE(contains(err, "finishing the write under way to " + d.address())) << err;
    EXPECT_TRUE(contains(err, d.address() + ": address book written; backup " + backups())) << err;
    const mfpsim::DeviceState s = d.state();
    EXPECT_EQ(entryNames(s.addressEntries), (std::vector<std::string>{"User1", "User2", "User3", "Zed"}));
    ASSERT_EQ(s.addressGroups.size(), 1u) << "the groups went too";
}

TEST_F(Interrupts, ASecondSignalStopsTheWriteAtOnceAndNamesTheBackupThatRestoresIt) {
    mfpsim::Device& d = m_fleet.add(threeEntries());
    auto run = start({"--json", "addressbook", "import", d.address(), file("in.csv")}, 1000);
    ASSERT_TRUE(d.waitUntil(writeBegun, 20000));
    // The entries' answer comes before the 3-second pause; both signals come within it.
    ASSERT_TRUE(d.waitUntil([](const mfpsim::DeviceState& s) { return s.addressEntries.size() == 4; }, 20000));
    run->signal(SIGINT);
    // Ordinary signals do not queue: a second SIGINT sent while the first is still pending would
    // merge with it, and the program would see one. The gap lets the first be taken, and 100 ms is
    // short against the 3-second pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run->signal(SIGINT);
    ASSERT_EQ(run->exitCode(20000), 130) << run->err();
    const std::string err = run->err();
    EXPECT_TRUE(contains(err, "the write under way was stopped at once")) << err;
    EXPECT_TRUE(contains(err, "address book write stopped part-way: the entries were taken and the groups were not "
                              "sent; `orvanectl restore " +
                                  d.address() + " " + backups()))
        << err;
    // Parsing starts at the first brace, so text printed ahead of the JSON does no harm.
    const nlohmann::json doc = nlohmann::json::parse(run->out().substr(run->out().find('{')));
    EXPECT_EQ(doc["interrupted"], "SIGINT");
    EXPECT_EQ(doc["devices"][0]["result"], "stopped");
    EXPECT_EQ(doc["devices"][0]["sections"]["entries"], "taken");
    EXPECT_EQ(doc["devices"][0]["sections"]["groups"], "not-sent");
    ASSERT_TRUE(doc["devices"][0]["backup"].is_string());
    // The message tells the user to restore from this path, so the file must really be there.
    EXPECT_TRUE(exists(doc["devices"][0]["backup"].get<std::string>()));
}

TEST_F(Interrupts, ASignalBeforeTheWriteWritesNothingAndExitsWithTheSignalsCode) {
    // The expected codes are 128 + 15 = 143 for SIGTERM and 128 + 1 = 129 for SIGHUP.
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        mfpsim::DeviceState s = threeEntries();
        mfpsim::Device& d = m_fleet.add(s);
        // The import's pause before it connects to write: the book has been read by then.
        auto run = start({"addressbook", "import", d.address(), file("in.csv")}, 2000);
        ASSERT_TRUE(d.waitUntil([](const mfpsim::DeviceState& st) { return !st.sessions.empty(); }, 20000));
        // A recorded session only shows that the import has connected to read. The 200 ms let that
        // read end, and the 2000 ms unit keeps the program in its pause meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run->signal(sig);
        EXPECT_EQ(run->exitCode(20000), 128 + sig) << run->err();
        EXPECT_TRUE(contains(run->err(), "nothing was written")) << run->err();
        EXPECT_FALSE(writeBegun(d.state()));
        EXPECT_EQ(entryNames(d.state().addressEntries), entryNames(s.addressEntries));
    }
}

TEST_F(Interrupts, AFleetRunStopsBeforeTheNextDeviceAndReportsEveryDevice) {
    mfpsim::Device& a = m_fleet.add(threeEntries());
    mfpsim::Device& b = m_fleet.add(threeEntries());
    // With --parallel 1 the devices are taken one after the other, so b is still waiting while a
    // is being written. Run side by side, b could already have a session when the signal comes.
    auto run = start({"addressbook", "import", file("in.csv"), "--to", a.address(), b.address(), "--parallel", "1"}, 300);
    ASSERT_TRUE(a.waitUntil(writeBegun, 20000));
    run->signal(SIGINT);
    ASSERT_EQ(run->exitCode(20000), 130) << run->err();
    const std::string err = run->err();
    EXPECT_TRUE(contains(err, a.address() + ": address book written")) << err;
    EXPECT_TRUE(contains(err, b.address() + ": not started")) << err;
    EXPECT_EQ(a.state().addressEntries.size(), 4u);
    // No session at all means that b was not even read.
    EXPECT_TRUE(b.state().sessions.empty()) << "the next device was not touched";
}

}  // namespace
