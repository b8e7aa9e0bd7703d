// Texts from devices and files are data on a terminal: a device named with escape sequences,
// a name with CR LF in it, and raw bytes imported as profiles print their control characters
// escaped, while JSON keeps every byte (its own escapes are safe).
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>

using testrun::run;
using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;
const std::string kTitleAndRed = "\x1b]0;PWNED\x07\x1b[31m";  // retitles and recolours a terminal

// The loopback addresses of this file's devices: 127.29.<pid>.n.
std::string address(int n) {
    return "127.29." + std::to_string(::getpid() % 200 + 10) + "." + std::to_string(n);
}

// No byte that a terminal takes for a control, other than the line ends of the output itself.
::testing::AssertionResult noControls(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The tests' texts hold no character whose UTF-8 has a byte 0x80-0x9f but C1 controls.
        if ((c < 0x20 && c != '\n') || c == 0x7f || (c >= 0x80 && c <= 0x9f))
            return ::testing::AssertionFailure()
                   << "control byte 0x" << std::hex << int(c) << " at " << std::dec << i << " in: " << text;
    }
    return ::testing::AssertionSuccess();
}

class OrvanectlTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        std::filesystem::create_directories(m_home.file("install"));
    }
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--install-path", m_home.file("install")});
        return run(kCtl, args);
    }
    mfpsim::Device& device(int n, const std::string& name) {
        mfpsim::DeviceState s;
        s.address = address(n);
        s.name = name;
        return m_fleet.add(s);
    }

    ScratchDir m_home{"ctl-texts"};
    mfpsim::Fleet m_fleet;
};

}  // namespace

TEST_F(OrvanectlTexts, ADeviceNamedWithEscapeSequencesCannotCommandTheTerminal) {
    const std::string ip = device(1, kTitleAndRed).address();
    auto r = ctl({"status", ip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(noControls(r.out));
    EXPECT_NE(r.out.find("\\x1b]0;PWNED\\x07\\x1b[31m"), std::string::npos) << r.out;

    r = ctl({"--json", "status", ip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(noControls(r.out)) << "JSON escapes them itself";
    EXPECT_EQ(nlohmann::json::parse(r.out)[0]["name"], kTitleAndRed) << "every byte, exactly";

    ASSERT_EQ(ctl({"devices", "add", ip}).exitCode, 0);
    r = ctl({"devices", "list"});
    EXPECT_TRUE(noControls(r.out));
    EXPECT_NE(r.out.find("\\x1b]0;PWNED"), std::string::npos) << r.out;
}

TEST_F(OrvanectlTexts, ANameWithCrLfStaysOnItsOwnRow) {
    const std::string ip = device(2, "Lobby\r\nFAKE 1.2.3.4").address();
    auto r = ctl({"devices", "add", ip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(noControls(r.out));
    r = ctl({"devices", "list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(noControls(r.out));
    EXPECT_NE(r.out.find("Lobby\\x0d\\x0aFAKE 1.2.3.4"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << "the heading and one row:\n" << r.out;
    r = ctl({"--json", "devices", "list"});
    EXPECT_EQ(nlohmann::json::parse(r.out)[0]["name"], "Lobby\r\nFAKE 1.2.3.4");
}

TEST_F(OrvanectlTexts, RawBytesImportedAsProfilesPrintEscaped) {
    const std::string ip = device(3, "Profiles").address();
    // One record of 440 bytes: controls of every kind among letters, C1 as raw bytes and as UTF-8.
    std::string record;
    const std::string pieces[] = {"\x1b[2J",
                                  "\x9b"
                                  "31m",
                                  "\xc2\x9b",
                                  "\r\n",
                                  "\x7f",
                                  "\x07",
                                  "ok",
                                  "\xc3\xbc"};
    for (size_t i = 0; record.size() < 440; ++i)
        record += pieces[i % (sizeof pieces / sizeof pieces[0])];
    record.resize(440);
    const std::string file = m_home.file("random.pr");
    std::ofstream(file, std::ios::binary) << record;
    auto r = ctl({"profiles", "import", ip, file, "--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(noControls(r.out));
    EXPECT_TRUE(noControls(r.err));
    EXPECT_NE(r.out.find("\\x1b[2J"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\x9b31m"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\xc3\xbc"), std::string::npos) << "text that is no control stays: " << r.out;
}
