// The output contract of orvanectl: with --json stdout is exactly one JSON document, whatever
// the command and however it ends; a dry run ends with the exit code of the run it stands for.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class Contract : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    }
    testrun::Result ctl(std::vector<std::string> args, bool installPath = true) {
        args.insert(args.begin(), {"--pause-unit-ms", "0", "--timeout", "2"});
        if (installPath)
            args.insert(args.begin(), {"--install-path", m_work.file("install")});
        return testrun::run(kCtl, args);
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = m_work.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // An address where nothing listens: a device started and stopped again.
    std::string deadAddress() {
        mfpsim::Fleet scratch;
        const std::string ip = scratch.add().address();
        scratch.stop();
        return ip;
    }

    ScratchDir m_home{"contract-home"};
    ScratchDir m_work{"contract"};
    mfpsim::Fleet m_fleet;
};

const char* const kAddressHeader =
    "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n";

}  // namespace

// Every command that fails prints its error as a document on stdout, beside what it did.
TEST_F(Contract, EveryFailureIsOneDocumentWithTheErrorAndItsCode) {
    mfpsim::DeviceState s;
    s.name = "Live";
    mfpsim::Device& liveDevice = m_fleet.add(s);
    const std::string live = liveDevice.address();
    const std::string dead = deadAddress();
    const std::string missing = m_work.file("missing.csv");
    const std::string sales = file("sales.csv", std::string(kAddressHeader) + "Ann,ann@example.org,,,E,1,e,0,,,\r\n");
    const std::string notAFolder = file("plain", "x");
    const std::string cannotConnect = "Cannot connect to the device";

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // in error.message
        bool withInstallPath = true;
    };
    const std::vector<Case> cases = {
        {{"status", dead}, 1, cannotConnect},
        {{"info", dead}, 1, cannotConnect},
        {{"addressbook", "show", dead}, 1, "Get Address Book failed"},
        {{"phonebook", "show", dead}, 1, "Get Phone Book failed"},
        {{"profiles", "show", dead}, 1, cannotConnect},
        {{"addressbook", "export", dead, m_work.file("out.csv")}, 1, "Get Address Book failed"},
        {{"addressbook", "import", live, missing}, 1, missing},
        {{"colour", "info", missing}, 1, missing},
        {{"colour", "download", dead, m_work.file("out.bin")}, 1, dead},
        {{"transfer", "download", live, "2", m_work.file("no/such/folder/out.bin")}, 1, "Can't Create File"},
        {{"ldap", "search", "nosuch", "--query", "x"}, 1, "no LDAP server named \"nosuch\""},
        {{"ldap", "remove", "nosuch"}, 1, "no LDAP server named \"nosuch\""},
        {{"mail", "list", "--source", missing}, 1, "address book"},
        {{"discover", "--adapter", "nosuch"}, 1, "no network adapter \"nosuch\""},
        {{"restore", live, sales}, 1, "refusing to restore " + sales},
        {{"firmware", "inspect", missing}, 1, missing},
        {{"--install-path", notAFolder, "devices", "list"}, 1, "it is a file, not a folder", false},
        {{"--install-path", notAFolder + "/below", "devices", "add", live}, 1, "cannot be used", false},
        {{"colour-table", "info", missing}, 1, "Error opening file: " + missing},
        {{"image", "info", "1", missing}, 1, "Error opening file: " + missing},
        {{"set-address", "020000000001", "127.0.1.2", "255.0.0.0", "127.0.0.1", "--adapter", "nosuch"},
         1,
         "no network adapter \"nosuch\""},
        {{"firmware", "update", live, missing}, 1, "Error opening file: " + missing},
        {{"addressbook", "copy", dead, live}, 1, cannotConnect},
        {{"phonebook", "copy", dead, live}, 1, "Get Phone Book failed"},
        {{"profiles", "copy", dead, live}, 1, cannotConnect},
        {{"mail", "import", live, "--source", missing, "--all"}, 1, missing + " is no address book"},
        {{"ldap", "import", live, "nosuch", "--name", "x"}, 1, "no LDAP server named \"nosuch\""},
        {{"devices", "remove", "127.20.9.9", "--yes"}, 1, "127.20.9.9 is not in the device list"},
        {{"devices", "online", "127.20.9.9"}, 1, "127.20.9.9 is not in the device list"},
        {{"exporter", "--listen", "nonsense"}, 2, "is not HOST:PORT"},
        {{"mail", "import", live}, 2, "give --select NAME... or --all"},
        {{"bogus"}, 2, "unknown command 'bogus'"},
        {{"status", "1.2.3"}, 2, "not an IPv4 address: 1.2.3"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        const testrun::Result r = ctl(args, c.withInstallPath);
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.err;
        nlohmann::json doc;
        ASSERT_NO_THROW(doc = nlohmann::json::parse(r.out)) << what << ": stdout is no single document: " << r.out;
        ASSERT_TRUE(doc.is_object()) << what << ": " << r.out;
        ASSERT_TRUE(doc.contains("error") && doc["error"].is_object()) << what << ": " << r.out;
        EXPECT_EQ(doc["error"]["code"], c.exitCode) << what;
        EXPECT_TRUE(contains(doc["error"]["message"].get<std::string>(), c.message)) << what << ": " << r.out;
    }

    // An installation folder that cannot be made fails before any device is asked.
    const size_t asked = liveDevice.state().requests.size();
    EXPECT_EQ(ctl({"--install-path", notAFolder + "/below", "devices", "add", live}, false).exitCode, 1);
    EXPECT_EQ(liveDevice.state().requests.size(), asked);

    // What was done stays beside the error: the device that answered is listed.
    const testrun::Result both = ctl({"--json", "status", live, dead});
    EXPECT_EQ(both.exitCode, 1);
    const nlohmann::json doc = nlohmann::json::parse(both.out);
    ASSERT_EQ(doc["results"].size(), 2u) << both.out;
    EXPECT_EQ(doc["results"][0]["name"], "Live");
    EXPECT_EQ(doc["results"][1]["check"], 2);
}

TEST_F(Contract, SuccessHasNoErrorAndNothingToDoSaysSo) {
    const std::string live = m_fleet.add().address();
    const testrun::Result list = ctl({"--json", "devices", "list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_TRUE(nlohmann::json::parse(list.out).is_array()) << list.out;

    const std::string empty = file("empty.csv", kAddressHeader);
    for (bool dryRun : {false, true}) {
        std::vector<std::string> args = {"--json", "addressbook", "import", live, empty};
        if (dryRun)
            args.push_back("--dry-run");
        const testrun::Result r = ctl(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["nothing_to_do"], true) << r.out;
        EXPECT_TRUE(contains(doc["message"].get<std::string>(), "nothing to import")) << r.out;
        EXPECT_FALSE(doc.contains("error")) << r.out;
    }
}

// A dry run says what the write would do and ends as the write would: a book beyond the
// device's limit fails both, and neither changes the device.
TEST_F(Contract, ADryRunExitsWithTheCodeOfTheRealRun) {
    mfpsim::DeviceState s;
    simbooks::fillBook(s, 3);
    mfpsim::Device& device = m_fleet.add(s);
    std::string many = kAddressHeader;
    for (int i = 0; i < 400; ++i)
        many += "U" + std::to_string(i) + ",u" + std::to_string(i) + "@example.org,,,E," + std::to_string(i + 10) +
                ",e,0,,,\r\n";
    const std::string tooMany = file("many.csv", many);
    const std::string fits = file("fits.csv", std::string(kAddressHeader) + "Zed,zed@example.org,,,E,50,e,0,,,\r\n");
    struct Case {
        std::string file;
        int exitCode;
        std::string said;
    };
    for (const Case& c : {Case{tooMany, 1, "beyond the limits (300 and 20)"}, Case{fits, 0, "after the write"}}) {
        const testrun::Result dry = ctl({"addressbook", "import", device.address(), c.file, "--dry-run"});
        EXPECT_EQ(dry.exitCode, c.exitCode) << dry.out << dry.err;
        EXPECT_TRUE(contains(dry.out, c.said)) << dry.out;
        EXPECT_EQ(device.state().addressEntries.size(), 3u);
        const testrun::Result json = ctl({"--json", "addressbook", "import", device.address(), c.file, "--dry-run"});
        EXPECT_EQ(json.exitCode, c.exitCode);
        EXPECT_EQ(nlohmann::json::parse(json.out).contains("error"), c.exitCode != 0) << json.out;
        const testrun::Result real = ctl({"addressbook", "import", device.address(), c.file});
        EXPECT_EQ(real.exitCode, c.exitCode) << real.err;
    }
    EXPECT_EQ(device.state().addressEntries.size(), 4u);
}

// A phone-book file longer than the book's places: the import says how many rows it took.
TEST_F(Contract, APhoneBookImportCountsTheRowsItLeavesOut) {
    mfpsim::Device& device = m_fleet.add();
    std::string rows = "Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set\r\n";
    for (int i = 0; i < 1000; ++i)
        rows += "P" + std::to_string(i) + ",555" + std::to_string(i) + ",200,0,,\r\n";
    const std::string big = file("big.csv", rows);
    const testrun::Result r = ctl({"--json", "phonebook", "import", device.address(), big, "--dry-run"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, big + ": 1000 rows read, 230 taken: the phone book holds 200 entries")) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["fileRows"], 1000);
    EXPECT_EQ(doc["rowsLeftOut"], 770);
}

// A file that cannot be opened is worded one way by every command that reads one, with the
// reason, and nothing is asked of a device.
TEST_F(Contract, AFileThatCannotBeOpenedIsWordedOneWay) {
    mfpsim::Device& device = m_fleet.add();
    const std::string ip = device.address();
    const std::string missing = m_work.file("missing.bin");
    const std::vector<std::vector<std::string>> commands = {
        {"colour", "info", missing},          {"colour", "upload", ip, missing},
        {"colour-table", "info", missing},    {"firmware", "inspect", missing},
        {"image", "verify", "1", missing},    {"transfer", "upload", ip, "4", missing},
        {"addressbook", "import", ip, missing}, {"phonebook", "import", ip, missing},
        {"profiles", "import", ip, missing},
    };
    const size_t asked = device.state().requests.size();
    for (const std::vector<std::string>& args : commands) {
        const testrun::Result r = ctl(args);
        EXPECT_EQ(r.exitCode, 1) << args[0] << " " << args[1];
        EXPECT_TRUE(contains(r.err, "orvanectl: Error opening file: " + missing + " (No such file or directory)\n"))
            << args[0] << " " << args[1] << ": " << r.err;
    }
    EXPECT_EQ(device.state().requests.size(), asked);
}
