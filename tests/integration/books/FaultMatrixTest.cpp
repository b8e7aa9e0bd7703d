// The fault matrix: every read-modify-write of a device (the address book from a file and from
// another device, the phone book, the scan-to profiles, the copier profile, a restore) against
// every fault a simulated device can make at each of its steps. Whatever happens, the device
// afterwards holds what it held before or the intended result, never anything else; the
// outcome says which; and wherever a write began, a backup of what the device held exists.
#include "BooksTest.h"
#include "ScratchDir.h"
#include "core/session/DeviceWrites.h"
#include "core/addressbook/AddressBookCommands.h"
#include "core/addressbook/AddressBookCsv.h"
#include "core/backup/DeviceBackups.h"
#include "core/colour/CopierProfile.h"
#include "core/colour/CopierProfileTool.h"
#include "core/phonebook/PhoneBookCommands.h"
#include "core/profiles/ProfileCommands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace bookstest;
using testsupport::ScratchDir;

namespace {

// What a device holds of everything the operations write, as one text to compare.
std::string holdings(const mfpsim::DeviceState& s) {
    std::ostringstream o;
    for (const auto& e : s.addressEntries)
        o << "E" << e.id << ':' << e.name << ':' << e.address << ';';
    for (const auto& g : s.addressGroups) {
        o << "G" << g.id << ':' << g.name << ':';
        for (uint16_t m : g.members)
            o << m << ',';
        o << ';';
    }
    // Phone rows and groups in use: a device lists its free rows (ID 200) once a table was
    // written whole, and its free member slots as 200.
    for (const auto& p : s.phoneEntries)
        if (!p.name.empty() || !p.number.empty())
            o << "P" << p.name << ':' << p.number << ':' << p.id << ';';
    for (const auto& g : s.phoneGroups) {
        if (g.name.empty())
            continue;
        o << "PG" << g.name << ':';
        for (auto m : g.members)
            if (m != 200)
                o << m << ',';
        o << ';';
    }
    for (const auto& p : s.profiles)
        o << "F" << p.name << ':' << p.url << ';';
    auto kept = s.kept.find(5);
    if (kept != s.kept.end())
        o << "C" << std::hash<std::string>()(std::string(kept->second.begin(), kept->second.end()));
    return o.str();
}

// Whether any connection of the device's management port carried a write request, or its
// transfer port an upload of the copier profile.
bool writeBegan(const mfpsim::DeviceState& s) {
    for (const mfpsim::SessionRecord& r : s.sessions)
        for (size_t at = 0; at + 20 <= r.received.size();) {
            const uint8_t command = r.received[at + 1];
            if (command == 0x15 || command == 0x27 || command == 0x52 || command == 0x54 || command == 0x58)
                return true;
            const uint32_t length = uint32_t(r.received[at + 16]) << 24 | uint32_t(r.received[at + 17]) << 16 |
                                    uint32_t(r.received[at + 18]) << 8 | r.received[at + 19];
            at += 20 + length;
        }
    return s.uploads.count(5) > 0;
}

uint64_t nextConnection(const mfpsim::DeviceState& s) { return s.sessions.empty() ? 1 : s.sessions.back().sequence + 1; }

// One run: the devices, the services with short waits and recorded pauses, the backups.
struct Env {
    mfpsim::Fleet fleet;
    mfpsim::Device* target = nullptr;
    mfpsim::Device* source = nullptr;
    Seams seams;
    ScratchDir dir{"fault-matrix"};
    std::unique_ptr<DeviceBackups> backups;
    std::string file;  // the operation's input file, if any
    int failedSessions = 0;  // the front ends report these (the CLI prints, the desktop's window shows busy)

    Env() {
        seams.session.transferTimeoutMs = 300;  // a stalled step costs this, not a minute
        seams.books = BookServicesOver(seams.session);
        auto run = seams.books.runSession;
        seams.books.runSession = [this, run](SessionContext& c) {
            const bool done = run(c);
            failedSessions += done ? 0 : 1;
            return done;
        };
        backups = std::make_unique<DeviceBackups>(dir.file("Backups"), 20, colour::DefaultProfileKey());
        seams.books.backups = backups.get();
    }
};

struct Operation {
    const char* name;
    bool hasPauseInWrite;  // a pause between the write's sections, where an interrupt can come
    std::function<void(Env&)> setup;
    std::function<bool(Env&)> run;  // true: it reported the write done
};

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const std::string kAddressHeader =
    "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n";

mfpsim::DeviceState threeEntriesAndAGroup() {
    mfpsim::DeviceState s;
    fillBook(s, 3, {simGroup(1, "Team", {1, 2, 3})});
    return s;
}

std::vector<Operation> operations() {
    std::vector<Operation> ops;
    ops.push_back({"AddressBookFromFile", true,
                   [](Env& e) {
                       e.target = &e.fleet.add(threeEntriesAndAGroup());
                       e.file = e.dir.file("in.csv");
                       writeFile(e.file, kAddressHeader + "Zed,zed@example.com,,,E,1,e,0,,\r\n");
                   },
                   [](Env& e) {
                       AddressBookFileImport import(e.target->address(), e.file, e.seams.books);
                       if (!import.open())
                           return false;
                       return import.commit(all(import.rows().size())).completed;
                   }});
    ops.push_back({"AddressBookFromDevice", true,
                   [](Env& e) {
                       mfpsim::DeviceState src;
                       src.addressEntries.push_back(simEntry(1, "Other", "other@example.com"));
                       e.source = &e.fleet.add(src);
                       e.target = &e.fleet.add(threeEntriesAndAGroup());
                   },
                   [](Env& e) {
                       DeviceImportCounters counters;
                       AddressBookDeviceCopy copy(e.source->address(), e.target->address(), counters, e.seams.books);
                       if (!copy.open())
                           return false;
                       return copy.commit(all(copy.rows().size())).completed;
                   }});
    ops.push_back({"PhoneBookFromFile", true,
                   [](Env& e) {
                       mfpsim::DeviceState s;
                       s.phoneEntries = {simPhone("Desk", "100", 0), simPhone("Lab", "200", 1)};
                       mfpsim::SimPhoneGroup g;
                       g.name = "All";
                       g.members = {0, 1};
                       g.count = 2;
                       s.phoneGroups = {g};
                       e.target = &e.fleet.add(s);
                       // The device's own book exported, with one more entry.
                       PhoneBook book;
                       ASSERT_TRUE(ReadPhoneBook(e.target->address(), book, e.seams.books));
                       book.entries.slots[2].name = "Hall";
                       book.entries.slots[2].phoneNo = "300";
                       book.entries.slots[2].newId = 2;
                       e.file = e.dir.file("phone.csv");
                       ASSERT_TRUE(WritePhoneBookCsv(book, e.file).ok());
                   },
                   [](Env& e) { return ImportPhoneBookFile(e.target->address(), e.file, e.seams.books).completed(); }});
    ops.push_back({"ProfilesFromFile", false,
                   [](Env& e) {
                       mfpsim::DeviceState s;
                       s.profiles = {simProfile("Scans"), simProfile("Invoices")};
                       e.target = &e.fleet.add(s);
                       e.file = e.dir.file("in.pr");
                       Profile p;
                       p.name = "Archive";
                       p.url = "ftp://files/archive";
                       ASSERT_TRUE(WriteProfileFile({p}, e.file).ok());
                   },
                   [](Env& e) {
                       ProfileImport import(e.target->address(), e.seams.books);
                       if (!import.openTarget() || import.loadFile(e.file) != ProfileImport::Load::Loaded)
                           return false;
                       return import.commit({0}).completed;
                   }});
    ops.push_back({"Restore", true,
                   [](Env& e) {
                       e.target = &e.fleet.add(threeEntriesAndAGroup());
                       e.file = e.dir.file("saved.csv");
                       writeFile(e.file, kAddressHeader + "Old,old@example.com,,,E,1,e,0,,\r\n");
                   },
                   [](Env& e) {
                       std::optional<BackupInfo> backup = e.backups->find(e.target->address(), e.file);
                       if (!backup)
                           return false;
                       RestoreOptions options;
                       options.force = true;  // the file lies outside the device's folder
                       return RestoreBackup(e.target->address(), *backup, e.seams.books, options).ok;
                   }});
    ops.push_back({"CopierProfile", false,
                   [](Env& e) {
                       e.target = &e.fleet.add();
                       std::vector<uint8_t> bytes = mfpsim::defaultColourProfile();
                       bytes[2] ^= 0x01;  // one adjustment value another than the device's
                       colour::CopierProfileImage image(bytes);
                       e.file = e.dir.file("profile.bin");
                       ASSERT_TRUE(colour::WriteCopierProfileFile(e.file, image, colour::DefaultProfileKey()));
                   },
                   [](Env& e) {
                       colour::CopierProfileTool tool(e.target->address(), e.seams.prompter, strings(),
                                                      colour::DefaultProfileKey());
                       tool.setBackups(e.backups.get(), backup_op::COLOUR_UPLOAD);
                       return tool.loadFile(e.file) && tool.sendAsLoaded();
                   }});
    return ops;
}

enum class Interrupt { None, Before, During, After };

struct Fault {
    std::string name;
    // Applied once the setup is done; `first` is the target's next connection number.
    std::function<void(mfpsim::DeviceState&, uint64_t first)> apply;
    Interrupt interrupt = Interrupt::None;
    bool onSource = false;  // the fault is the source device's (the copy from another device)
};

struct Case {
    size_t op;
    Fault fault;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.fault.name; }

std::vector<Fault> faultsFor(const Operation& op, uint64_t connections) {
    std::vector<Fault> faults;
    if (std::string(op.name) == "CopierProfile") {
        // The transfer port's faults hit the download of the backup and the upload alike.
        faults.push_back({"refused", [](mfpsim::DeviceState& s, uint64_t) { s.faults.refuse = true; }});
        faults.push_back({"finalStatus5", [](mfpsim::DeviceState& s, uint64_t) { s.faults.finalStatus = 5; }});
        faults.push_back({"closedAfter100Bytes", [](mfpsim::DeviceState& s, uint64_t) { s.faults.closeAfterBytes = 100; }});
    } else {
        faults.push_back({"lengthNotWhole", [](mfpsim::DeviceState& s, uint64_t) { s.sessionFaults.length = 200; }});
        faults.push_back({"shortSection", [](mfpsim::DeviceState& s, uint64_t) { s.sessionFaults.closeAfterBytes = 120; }});
        faults.push_back({"stall", [](mfpsim::DeviceState& s, uint64_t) { s.sessionFaults.stall = true; }});
        for (uint64_t c = 0; c < connections; ++c) {
            const std::string at = "OnConnection" + std::to_string(c + 1);
            auto only = [c](mfpsim::DeviceState& s, uint64_t first) {
                s.sessionFaults.fromConnection = first + c;
                s.sessionFaults.connectionCount = 1;
            };
            for (int step = 1; step <= 2; ++step) {
                faults.push_back({"refusedStep" + std::to_string(step) + at,
                                  [only, step](mfpsim::DeviceState& s, uint64_t first) {
                                      only(s, first);
                                      s.sessionFaults.refuseStep = step;
                                  }});
                faults.push_back({"stalledStep" + std::to_string(step) + at,
                                  [only, step](mfpsim::DeviceState& s, uint64_t first) {
                                      only(s, first);
                                      s.sessionFaults.stallStep = step;
                                  }});
            }
            faults.push_back({"closedAfter10Bytes" + at, [only](mfpsim::DeviceState& s, uint64_t first) {
                                  only(s, first);
                                  s.sessionFaults.closeAfterBytes = 10;
                              }});
            // The same fault for every connection from this one on: the book cannot be put back.
            faults.push_back({"refusedStep2From" + at.substr(2), [c](mfpsim::DeviceState& s, uint64_t first) {
                                  s.sessionFaults.fromConnection = first + c;
                                  s.sessionFaults.refuseStep = 2;
                              }});
        }
    }
    if (std::string(op.name) == "AddressBookFromDevice")
        faults.push_back({"sourceLengthNotWhole",
                          [](mfpsim::DeviceState& s, uint64_t) { s.sessionFaults.length = 200; }, Interrupt::None, true});
    faults.push_back({"interruptBefore", nullptr, Interrupt::Before});
    if (op.hasPauseInWrite)
        faults.push_back({"interruptDuring", nullptr, Interrupt::During});
    faults.push_back({"interruptAfter", nullptr, Interrupt::After});
    return faults;
}

// The intended result and the connections an operation makes, from a run without faults.
struct Baseline {
    std::string before, intended;
    uint64_t connections = 0;
};

Baseline baselineOf(const Operation& op) {
    Env e;
    op.setup(e);
    Baseline b;
    const mfpsim::DeviceState before = e.target->state();
    b.before = holdings(before);
    const uint64_t first = nextConnection(before);
    EXPECT_TRUE(op.run(e)) << op.name << " without a fault";
    const mfpsim::DeviceState after = e.target->state();
    b.intended = holdings(after);
    b.connections = nextConnection(after) - first;
    return b;
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    const std::vector<Operation> ops = operations();
    for (size_t i = 0; i < ops.size(); ++i) {
        // The connections of an operation are known from its code: counted here once would
        // need devices at registration time, so they are listed.
        static const std::map<std::string, uint64_t> kConnections = {
            {"AddressBookFromFile", 2}, {"AddressBookFromDevice", 3}, {"PhoneBookFromFile", 5},
            {"ProfilesFromFile", 2},    {"Restore", 2},              {"CopierProfile", 0}};
        for (Fault& f : faultsFor(ops[i], kConnections.at(ops[i].name)))
            cases.push_back({i, std::move(f)});
    }
    return cases;
}

class FaultMatrix : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { device_writes::ResetForTesting(); }
};

TEST_P(FaultMatrix, TheDeviceHoldsWhatItHeldOrTheResultAndTheOutcomeSaysWhich) {
    const Case& c = GetParam();
    const Operation op = operations()[c.op];
    const Baseline base = baselineOf(op);
    ASSERT_NE(base.before, base.intended) << "the operation must change something";

    Env e;
    op.setup(e);
    ASSERT_EQ(holdings(e.target->state()), base.before);
    const uint64_t first = nextConnection(e.target->state());
    if (c.fault.apply) {
        mfpsim::Device* d = c.fault.onSource ? e.source : e.target;
        d->update([&](mfpsim::DeviceState& s) { c.fault.apply(s, first); });
    }
    if (c.fault.interrupt == Interrupt::Before)
        device_writes::Interrupt();
    if (c.fault.interrupt == Interrupt::During)
        e.seams.sleeper.onPause = [](unsigned) {
            if (device_writes::Active() > 0)
                device_writes::Interrupt();
        };

    const bool reported = op.run(e);
    if (c.fault.interrupt == Interrupt::After)
        device_writes::Interrupt();

    const mfpsim::DeviceState after = e.target->state();
    const std::string now = holdings(after);
    EXPECT_TRUE(now == base.before || now == base.intended)
        << "the device holds something else:\n  before   " << base.before << "\n  intended " << base.intended
        << "\n  now      " << now;
    if (reported) {
        EXPECT_EQ(now, base.intended) << "reported written";
    } else {
        // A failed session is reported by the front end; an interrupt before the write by its
        // signal report; everything else through the Prompter.
        const bool said = !e.seams.prompter.messages().empty() || e.failedSessions > 0 ||
                          c.fault.interrupt == Interrupt::Before;
        EXPECT_TRUE(said) << "a failure says why";
    }
    if (!reported && now == base.intended) {
        // Only a write whose answer never came may have been taken unseen; it says so.
        bool said = false;
        for (const auto& m : e.seams.prompter.messages())
            said = said || m.stringId == MSG_WRITE_NOT_WHOLE;
        EXPECT_TRUE(said) << "the device holds the result, the outcome must not say it does not";
    }
    switch (c.fault.interrupt) {
    case Interrupt::Before: EXPECT_EQ(now, base.before); break;
    case Interrupt::During:
    case Interrupt::After: EXPECT_EQ(now, base.intended); break;
    case Interrupt::None: break;
    }
    if (writeBegan(after)) {
        EXPECT_FALSE(e.backups->list(e.target->address()).empty()) << "a write began without a backup";
    }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(operations()[info.param.op].name) + "_" + info.param.fault.name;
}

INSTANTIATE_TEST_SUITE_P(EveryOperationAndFault, FaultMatrix, ::testing::ValuesIn(allCases()), caseName);

// The matrix's connection counts are those the operations make.
TEST(FaultMatrixConnections, AreThoseTheOperationsMake) {
    const std::map<std::string, uint64_t> expected = {{"AddressBookFromFile", 2}, {"AddressBookFromDevice", 3},
                                                       {"PhoneBookFromFile", 5},   {"ProfilesFromFile", 2},
                                                       {"Restore", 2},             {"CopierProfile", 0}};
    for (const Operation& op : operations())
        EXPECT_EQ(baselineOf(op).connections, expected.at(op.name)) << op.name;
    device_writes::ResetForTesting();
}

}  // namespace
