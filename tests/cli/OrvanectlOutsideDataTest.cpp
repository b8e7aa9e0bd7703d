// orvanectl with data as other programs write it: vCard files of other mail programs (2.1
// with charsets, base64 names, cards without a name) and tables with names of every script.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;

// The names of the book, and the cells each takes on a terminal.
const struct {
    const char* name;
    size_t cells;
} kPeople[] = {
    {"Jo Smith", 8},
    {"J\xC3\xBCrgen M\xC3\xBCller", 13},
    {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2", 11},
    {"\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E", 8},
    {"\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82", 5},
};

// As other programs write them: UTF-8 3.0, a Latin-1 2.1 card, base64, a card with only an
// address, one with only an organisation.
const char* const kBook =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jo Smith\r\nEMAIL:jo@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
    "EMAIL;INTERNET:juergen@example.de\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN;ENCODING=b:0JjQstCw0L0g0J/QtdGC0YDQvtCy\r\nEMAIL:ivan@example.ru\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\r\nEMAIL:taro@example.jp\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-7:\xCD\xDF\xEA\xEF\xF2\r\nEMAIL:nikos@example.gr\r\nEND:"
    "VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:first.nameless@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:second.nameless@example.com\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nORG:Acme GmbH;Sales\r\nEMAIL:info@acme.example\r\nEND:VCARD\r\n";

class OutsideData : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        fs::create_directories(m_home.file("install"));
        std::ofstream(m_book, std::ios::binary) << kBook;
    }
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--install-path", m_home.file("install"), "--pause-unit-ms", "0"});
        return testrun::run(kCtl, args);
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    ScratchDir m_home{"ctl-outside"};
    std::string m_book = m_home.file("people.vcf");
};

}  // namespace

TEST_F(OutsideData, MailListShowsEveryNameWithItsColumnsInLine) {
    auto r = ctl({"--json", "mail", "list", "--source", m_book});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 8u);
    for (size_t i = 0; i < std::size(kPeople); ++i)
        EXPECT_EQ(doc[i]["name"], kPeople[i].name);
    EXPECT_EQ(doc[5]["name"], "first.nameless@example.com");
    EXPECT_EQ(doc[6]["name"], "second.nameless@example.com");
    EXPECT_EQ(doc[7]["name"], "Acme GmbH");

    // The e-mail column begins in the 39th cell of every row, whatever the script of the name.
    r = ctl({"mail", "list", "--source", m_book});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_GE(rows.size(), 1 + std::size(kPeople));
    for (size_t i = 0; i < std::size(kPeople); ++i) {
        const std::string& row = rows[1 + i];
        const std::string name = kPeople[i].name;
        ASSERT_EQ(row.compare(0, name.size(), name), 0) << row;
        const std::string padding = row.substr(name.size(), 36 - kPeople[i].cells + 2);
        EXPECT_EQ(padding, std::string(padding.size(), ' ')) << row;
        EXPECT_NE(row[name.size() + padding.size()], ' ') << row;
    }
}

// Cards without a name were all "" and an import kept only the first: now each is named by its
// address or organisation and each is added.
TEST_F(OutsideData, MailImportAddsEveryCardWithoutAName) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    auto dry = ctl({"--json", "mail", "import", d.address(), "--source", m_book, "--all", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const auto doc = nlohmann::json::parse(dry.out);
    EXPECT_EQ(doc["entriesAdded"], 8);
    for (const auto& picked : doc["picked"])
        EXPECT_EQ(picked["fate"], "added") << picked.dump();

    auto r = ctl({"mail", "import", d.address(), "--source", m_book, "--all"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto entries = d.state().addressEntries;
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[1].name, "J\xC3\xBCrgen M\xC3\xBCller");
    EXPECT_EQ(entries[1].address, "juergen@example.de");
}
