#include "mailbook.h"
#include "source.h"
#include "thunderbird.h"

#include "ScratchDir.h"
#include "MailbookFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>

using namespace mailbook;
namespace fs = std::filesystem;

namespace {

// ~/.thunderbird with two profiles, the default one holding three books.
struct ThunderbirdHome {
    testsupport::ScratchDir home{"tbhome"};
    std::string root = home.str() + "/.thunderbird";
    std::string profile = root + "/abcd.default-release";

    ThunderbirdHome() {
        fs::create_directories(profile);
        fs::create_directories(root + "/old.default");
        fixtures::writeText(root + "/profiles.ini",
                            "[Profile1]\nName=default\nIsRelative=1\nPath=old.default\nDefault=1\n\n"
                            "[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\n\n"
                            "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                            "[Install4F96D1932A9F858E]\nDefault=abcd.default-release\nLocked=1\n");
        fixtures::writeText(profile + "/prefs.js",
                            "user_pref(\"ldap_2.servers.work.description\", \"Work \\\"Team\\\"\");\n"
                            "user_pref(\"ldap_2.servers.work.filename\", \"abook-1.sqlite\");\n"
                            "user_pref(\"mail.server.server1.hostname\", \"imap.example.com\");\n");
        fixtures::writeThunderbirdBook(
            profile + "/abook.sqlite",
            {{"c1",
              {{"DisplayName", "Old Style"}, {"PrimaryEmail", "old@example.com"}, {"SecondEmail", "old2@example.com"},
               {"FaxNumber", "+1 555 0100"}, {"Notes", "From before 102"}, {"Department", "Sales"}}},
             {"c2",
              {{"_vCard", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:New Style\r\nEMAIL;PREF=1:new@example.com\r\n"
                          "TEL;TYPE=fax:+1 555 0200\r\nNOTE:Card\\, kept whole\r\nORG:Example;Support\r\nEND:VCARD\r\n"},
               {"DisplayName", "New Style"},
               {"PrimaryEmail", "new@example.com"}}},
             {"c3", {{"FirstName", "Only"}, {"LastName", "Names"}}}});
        fixtures::writeThunderbirdBook(profile + "/history.sqlite",
                                       {{"h1", {{"DisplayName", "Collected One"}, {"PrimaryEmail", "c@x"}}}});
        fixtures::writeThunderbirdBook(profile + "/abook-1.sqlite",
                                       {{"w1", {{"DisplayName", "Work Mate"}, {"PrimaryEmail", "w@x"}}}});
        fixtures::writeText(profile + "/places.sqlite", "not a book");  // other databases of the profile
    }
};

}  // namespace

TEST(Thunderbird, TheDefaultProfileOfProfilesIniAndItsBooks) {
    ThunderbirdHome tb;
    EXPECT_EQ(DefaultThunderbirdProfile(tb.root), tb.profile);
    const std::vector<BookFile> books = ProfileBooks(tb.profile);
    ASSERT_EQ(books.size(), 3u);
    EXPECT_EQ(books[0].name, "Personal Address Book");
    EXPECT_EQ(books[1].name, "Collected Addresses");
    EXPECT_EQ(books[2].name, "Work \"Team\"");
    EXPECT_EQ(books[2].path, tb.profile + "/abook-1.sqlite");

    // Without an installation's default: the profile marked Default=1.
    fixtures::writeText(tb.root + "/profiles.ini",
                        "[Profile0]\nPath=abcd.default-release\n[Profile1]\nPath=old.default\nDefault=1\n");
    EXPECT_EQ(DefaultThunderbirdProfile(tb.root), tb.root + "/old.default");
    fixtures::writeText(tb.root + "/profiles.ini", "[Profile0]\nPath=gone\n");
    EXPECT_EQ(DefaultThunderbirdProfile(tb.root), "");
}

TEST(Thunderbird, CardsOfEverySchemaBecomeContacts) {
    ThunderbirdHome tb;
    std::vector<Contact> contacts;
    ASSERT_EQ(ReadThunderbirdBook({tb.profile + "/abook.sqlite", "Personal"}, contacts), 0u);
    ASSERT_EQ(contacts.size(), 3u);  // the mailing list is no addressee
    EXPECT_EQ(contacts[0].name, "Old Style");
    EXPECT_EQ(MailOf(contacts[0]), "old@example.com");
    EXPECT_EQ(contacts[0].fax, "+1 555 0100");
    EXPECT_EQ(contacts[0].note, "From before 102");
    EXPECT_EQ(contacts[0].department, "Sales");
    EXPECT_EQ(contacts[0].book, "Personal");
    EXPECT_EQ(contacts[1].name, "New Style");
    EXPECT_EQ(MailOf(contacts[1]), "new@example.com");
    EXPECT_EQ(contacts[1].fax, "+1 555 0200");
    EXPECT_EQ(contacts[1].note, "Card, kept whole");
    EXPECT_EQ(contacts[1].department, "Support");
    EXPECT_EQ(contacts[2].name, "Only Names");
    EXPECT_EQ(MailOf(contacts[2]), "");
}

TEST(Thunderbird, ABookInUseIsReadWithoutTouchingIt) {
    ThunderbirdHome tb;
    const std::string book = tb.profile + "/abook.sqlite";
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(book.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto before = fs::last_write_time(book);
    std::vector<Contact> contacts;
    EXPECT_EQ(ReadThunderbirdBook({book, "Personal"}, contacts), 0u);
    EXPECT_EQ(contacts.size(), 3u);
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    EXPECT_EQ(fs::last_write_time(book), before);
    EXPECT_FALSE(fs::exists(book + "-wal"));
    EXPECT_FALSE(fs::exists(book + "-shm"));
}

TEST(Thunderbird, FilesThatAreNoBooksGiveTheirCodes) {
    testsupport::ScratchDir dir("tbbad");
    fixtures::writeText(dir.file("garbage.sqlite"), std::string(4096, 'x'));
    sqlite3* db = nullptr;
    sqlite3_open(dir.file("other.sqlite").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE moz_places (id INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::create_directories(dir.file("folder.sqlite"));
    const struct {
        const char* file;
        uint32_t code;
    } cases[] = {
        {"garbage.sqlite", MAILBOOK_E_SOURCE_FORMAT},
        {"other.sqlite", MAILBOOK_E_SOURCE_FORMAT},
        {"missing.sqlite", MAILBOOK_E_SOURCE_UNREADABLE},
        {"folder.sqlite", MAILBOOK_E_SOURCE_UNREADABLE},
    };
    for (const auto& c : cases) {
        std::vector<Contact> contacts;
        EXPECT_EQ(ReadThunderbirdBook({dir.file(c.file), "x"}, contacts), c.code) << c.file;
        EXPECT_TRUE(contacts.empty());
    }
}

TEST(MailbookSource, PathsAndTheDefaultProfile) {
    ThunderbirdHome tb;
    ::setenv("HOME", tb.home.str().c_str(), 1);
    auto s = ResolveSource("");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, Source::Kind::ThunderbirdProfile);
    EXPECT_EQ(s->path, tb.profile);
    std::vector<Contact> all;
    ASSERT_EQ(LoadSource(*s, all), 0u);
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(all.back().book, "Work \"Team\"");

    EXPECT_EQ(ResolveSource(tb.root)->path, tb.profile);
    EXPECT_EQ(ResolveSource(tb.profile)->kind, Source::Kind::ThunderbirdProfile);
    EXPECT_EQ(ResolveSource(tb.profile + "/history.sqlite")->kind, Source::Kind::ThunderbirdBook);

    fixtures::writeText(tb.home.file("people.vcf"), "BEGIN:VCARD\nFN:A\nEND:VCARD\n");
    EXPECT_EQ(ResolveSource(tb.home.file("people.vcf"))->kind, Source::Kind::VCardFile);
    fs::create_directories(tb.home.file("cards"));
    EXPECT_EQ(ResolveSource(tb.home.file("cards"))->kind, Source::Kind::VCardFolder);
    EXPECT_FALSE(ResolveSource(tb.home.file("nothing-here")));

    fs::remove_all(tb.root);
    EXPECT_FALSE(ResolveSource("")) << "no Thunderbird: no default source";
}

TEST(MailbookSource, AFolderOfVCardFiles) {
    testsupport::ScratchDir dir("vcards");
    fs::create_directories(dir.file("Contacts"));
    fixtures::writeText(dir.file("Contacts/b.vcf"), "BEGIN:VCARD\nFN:Bee\nEMAIL:b@x\nEND:VCARD\n");
    fixtures::writeText(dir.file("Contacts/a.VCF"),
                        "BEGIN:VCARD\nFN:Ay\nEND:VCARD\nBEGIN:VCARD\nFN:Ay Two\nEND:VCARD\n");
    fixtures::writeText(dir.file("Contacts/notes.txt"), "BEGIN:VCARD\nFN:Not a card file\nEND:VCARD\n");
    fixtures::writeText(dir.file("Contacts/empty.vcf"), "");
    std::vector<Contact> contacts;
    ASSERT_EQ(LoadSource({Source::Kind::VCardFolder, dir.file("Contacts") + "/"}, contacts), 0u);
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0].name, "Ay");
    EXPECT_EQ(contacts[2].name, "Bee");
    EXPECT_EQ(contacts[2].book, "Contacts");

    fixtures::writeText(dir.file("plain.vcf"), "this is not a vCard\n");
    contacts.clear();
    EXPECT_EQ(LoadSource({Source::Kind::VCardFile, dir.file("plain.vcf")}, contacts), MAILBOOK_E_SOURCE_FORMAT);
    EXPECT_EQ(LoadSource({Source::Kind::VCardFile, dir.file("gone.vcf")}, contacts), MAILBOOK_E_SOURCE_UNREADABLE);
}

// A FIFO nobody writes to would hold a reader for ever: as the source it fails at once, and in a
// folder of cards it is no card file.
TEST(MailbookSource, AFifoIsNoBook) {
    testsupport::ScratchDir dir("vcards");
    ASSERT_EQ(::mkfifo(dir.file("pipe.vcf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe.sqlite").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    std::vector<Contact> contacts;
    for (const char* name : {"pipe.vcf", "pipe.sqlite", "pipe"}) {
        SCOPED_TRACE(name);
        std::optional<Source> s = ResolveSource(dir.file(name));
        ASSERT_TRUE(s);
        EXPECT_EQ(LoadSource(*s, contacts), MAILBOOK_E_SOURCE_UNREADABLE);
    }
    fixtures::writeText(dir.file("ann.vcf"), "BEGIN:VCARD\nFN:Ann\nEMAIL:a@x\nEND:VCARD\n");
    ASSERT_EQ(LoadSource({Source::Kind::VCardFolder, dir.str()}, contacts), 0u);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].name, "Ann");
}

namespace {

// Every file of a folder with its size and modification time: what "not written to" means.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> folderState(const std::string& folder) {
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> state;
    for (const auto& e : fs::directory_iterator(folder))
        state[e.path().filename().string()] = {fs::file_size(e.path()), fs::last_write_time(e.path())};
    return state;
}

std::vector<std::string> namesOf(const std::vector<Contact>& contacts) {
    std::vector<std::string> out;
    for (const Contact& c : contacts)
        out.push_back(c.name);
    return out;
}

const fixtures::Cards kTwo = {{"a", {{"DisplayName", "Ann Wal"}, {"PrimaryEmail", "ann@x"}}},
                              {"b", {{"DisplayName", "Bob Wal"}, {"PrimaryEmail", "bob@x"}}}};

// The private copies go to a scratch TMPDIR, so a test can see that none is left (the scratch
// folders made after it go there too).
struct ScratchTmp {
    testsupport::ScratchDir dir{"tbtmp"};
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ScratchTmp() { ::setenv("TMPDIR", dir.str().c_str(), 1); }
    ~ScratchTmp() {
        if (saved.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", saved.c_str(), 1);
    }
    bool empty() const {
        for (const auto& e : fs::directory_iterator(dir.str()))
            if (e.path().filename().string().rfind("orvane-book-", 0) == 0)
                return false;
        return true;
    }
};

}  // namespace

// A fresh profile of a running Thunderbird: the book's file holds only its header, every row is
// in the -wal. It is read whole, a contact added meanwhile is seen, one being written is not,
// and neither the profile is written to nor the writer held up.
TEST(Thunderbird, ABookWhoseRowsAreOnlyInItsWriteAheadLog) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "writer in exclusive locking mode" : "writer in normal locking mode");
        ScratchTmp tmp;
        testsupport::ScratchDir profile("tbwal");
        const std::string book = profile.file("abook.sqlite");
        sqlite3* writer = fixtures::openThunderbirdBookInWal(book, kTwo, exclusive);
        ASSERT_GT(fs::file_size(book + "-wal"), 0u);
        {
            // What the book file alone shows: no address book at all.
            sqlite3* alone = nullptr;
            sqlite3_open_v2(("file:" + book + "?immutable=1").c_str(), &alone, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                            nullptr);
            EXPECT_NE(sqlite3_exec(alone, "SELECT 1 FROM properties", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(alone);
        }
        const auto before = folderState(profile.str());

        std::vector<Contact> contacts;
        ASSERT_EQ(ReadThunderbirdBook({book, "Personal"}, contacts), 0u);
        EXPECT_EQ(namesOf(contacts), (std::vector<std::string>{"Ann Wal", "Bob Wal"}));
        EXPECT_EQ(folderState(profile.str()), before) << "the profile was written to";
        EXPECT_TRUE(tmp.empty()) << "the private copy was left behind";

        // Added while it runs: seen at the next read. Being written (not committed): not seen,
        // and the writer commits without waiting for the reader.
        fixtures::addThunderbirdCards(writer, {{"c", {{"DisplayName", "Cy Added"}, {"PrimaryEmail", "cy@x"}}}});
        ASSERT_EQ(sqlite3_exec(writer, "BEGIN; INSERT INTO properties VALUES ('d', 'DisplayName', 'Di Pending');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        contacts.clear();
        ASSERT_EQ(ReadThunderbirdBook({book, "Personal"}, contacts), 0u);
        EXPECT_EQ(namesOf(contacts), (std::vector<std::string>{"Ann Wal", "Bob Wal", "Cy Added"}));
        sqlite3_busy_timeout(writer, 0);
        EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(writer);
        EXPECT_TRUE(tmp.empty());
        sqlite3_close(writer);
    }
}

// The two other states: a book Thunderbird closed in WAL mode (checkpointed, no -wal), and a
// -wal left behind by a Thunderbird that did not close it (no writer, no -shm).
TEST(Thunderbird, ABookClosedInWalModeAndALogLeftBehind) {
    ScratchTmp tmp;
    testsupport::ScratchDir profile("tbwal");
    const std::string closed = profile.file("abook.sqlite");
    sqlite3_close(fixtures::openThunderbirdBookInWal(closed, kTwo));
    ASSERT_FALSE(fs::exists(closed + "-wal"));
    std::vector<Contact> contacts;
    ASSERT_EQ(ReadThunderbirdBook({closed, "Personal"}, contacts), 0u);
    EXPECT_EQ(namesOf(contacts), (std::vector<std::string>{"Ann Wal", "Bob Wal"}));

    const std::string live = profile.file("abook-1.sqlite");
    sqlite3* writer = fixtures::openThunderbirdBookInWal(live, kTwo);
    fs::create_directories(profile.file("crashed"));
    const std::string left = profile.file("crashed/abook.sqlite");
    fs::copy_file(live, left);
    fs::copy_file(live + "-wal", left + "-wal");
    sqlite3_close(writer);
    const auto before = folderState(profile.file("crashed"));
    contacts.clear();
    ASSERT_EQ(ReadThunderbirdBook({left, "Left"}, contacts), 0u);
    EXPECT_EQ(namesOf(contacts), (std::vector<std::string>{"Ann Wal", "Bob Wal"}));
    EXPECT_EQ(folderState(profile.file("crashed")), before) << "the log was recovered in the profile";
    EXPECT_FALSE(fs::exists(left + "-shm"));
    EXPECT_TRUE(tmp.empty());
}

// Cards of the older schema without a display name get one as Thunderbird shows them.
TEST(Thunderbird, CardsWithoutANameAreNamedByCompanyNicknameOrAddress) {
    testsupport::ScratchDir dir("tbnames");
    fixtures::writeThunderbirdBook(
        dir.file("abook.sqlite"),
        {{"1", {{"Company", "Acme GmbH"}, {"PrimaryEmail", "info@acme.example"}}},
         {"2", {{"NickName", "Ace"}, {"PrimaryEmail", "ace@x"}}},
         {"3", {{"PrimaryEmail", "only@x"}}},
         {"4", {{"_vCard", "BEGIN:VCARD\r\nVERSION:4.0\r\nEMAIL:card@x\r\nEND:VCARD\r\n"}, {"DisplayName", "Shown"}}}});
    std::vector<Contact> contacts;
    ASSERT_EQ(ReadThunderbirdBook({dir.file("abook.sqlite"), "P"}, contacts), 0u);
    EXPECT_EQ(namesOf(contacts), (std::vector<std::string>{"Acme GmbH", "Ace", "only@x", "Shown"}));
}
