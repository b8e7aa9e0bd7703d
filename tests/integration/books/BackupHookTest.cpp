// The backup every write saves before it sends, through the copies between devices and the
// restore's own refusals: real sessions to simulated devices.
#include "BooksTest.h"
#include "ScratchDir.h"
#include "core/addressbook/AddressBookCommands.h"
#include "core/backup/DeviceBackups.h"
#include "core/phonebook/PhoneBookCommands.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using namespace bookstest;
using testsupport::ScratchDir;

namespace {

// Binary mode keeps the CSV's \r\n line ends as they are on disk, so the result can be compared
// byte for byte with formatted text. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(BackupHook, ACopyBacksUpTheTargetAsReadAndAFailedSaveSendsNothing) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState src, tgt;
    fillBook(src, 2);
    // The target's one entry differs from the source's two, so a backup taken from the wrong
    // device or after the write would not match.
    tgt.addressEntries.push_back(simEntry(1, "Own", "own@example.com"));
    mfpsim::Device& source = fleet.add(src);
    mfpsim::Device& target = fleet.add(tgt);
    ScratchDir dir;
    DeviceBackups backups(dir.str(), 20, colour::DefaultProfileKey());
    Seams seams;
    seams.books.backups = &backups;

    // Read before the copy, because the write replaces the target's book. This table is what the
    // backup has to contain.
    AddressBookTable asRead;
    ASSERT_TRUE(ReadAddressBook(target.address(), asRead, seams.books));
    DeviceImportCounters counters;
    AddressBookDeviceCopy copy(source.address(), target.address(), counters, seams.books);
    ASSERT_TRUE(copy.open());
    ASSERT_TRUE(copy.commit(all(copy.rows().size())).completed);
    std::vector<BackupInfo> saved = backups.list(target.address());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].operation, "addressbook-copy");
    EXPECT_EQ(slurp(saved[0].path), FormatAddressBookCsv(asRead));
    EXPECT_TRUE(backups.list(source.address()).empty()) << "the source is only read";

    // The phone copy: a dry run saves nothing, a write saves the target's book as read.
    source.update([](mfpsim::DeviceState& s) { s.phoneEntries = {simPhone("Lab", "555", 0)}; });
    // The last argument makes this the dry run: the book is read, and the target's list stays at
    // the one backup from the address book copy.
    ASSERT_TRUE(CopyPhoneBook(source.address(), target.address(), seams.books, true).read);
    EXPECT_EQ(backups.list(target.address()).size(), 1u);
    ASSERT_TRUE(CopyPhoneBook(source.address(), target.address(), seams.books).completed());
    saved = backups.list(target.address());
    ASSERT_EQ(saved.size(), 2u);
    // The list is newest first: index 0 is now the phone book backup, although the address book
    // one was saved before it.
    EXPECT_EQ(saved[0].operation, "phonebook-copy");
    // The target had no phone entries of its own. A count of 1 would mean that the source's Lab
    // entry had got into the backup.
    EXPECT_EQ(saved[0].summary, "0 phone entries, 0 groups");

    // A root that cannot be made: 61725 and the target keeps its book.
    std::ofstream(dir.file("file")) << "x";
    // The root lies below a regular file, so its directory cannot be created and every save
    // through this object fails.
    DeviceBackups blocked(dir.file("file/Backups"), 20, colour::DefaultProfileKey());
    seams.books.backups = &blocked;
    const mfpsim::DeviceState before = target.state();
    // Gives the source an entry the target lacks, so a write that went out in spite of the failed
    // save would show in the target's names.
    source.update([](mfpsim::DeviceState& s) { s.addressEntries.push_back(simEntry(9, "New", "new@example.com")); });
    AddressBookDeviceCopy again(source.address(), target.address(), counters, seams.books);
    ASSERT_TRUE(again.open());
    const PutAddressBookResult put = again.commit(all(again.rows().size()));
    EXPECT_TRUE(put.backupFailed);
    EXPECT_FALSE(put.sent);
    EXPECT_TRUE(seams.prompter.shown(MSG_BACKUP_FAILED));
    EXPECT_EQ(entryNames(target.state().addressEntries), entryNames(before.addressEntries));
    // The phone copy still runs with the blocked backups and has to stop in the same way, before
    // anything is sent.
    const PhoneBookImportResult phone = CopyPhoneBook(source.address(), target.address(), seams.books);
    EXPECT_TRUE(phone.backupFailed);
    EXPECT_FALSE(phone.sent);
}

// The kind and the device are checked separately: first the right device with the wrong kind, then
// the right kind of backup with the wrong device. Only the second refusal is then overridden by
// force.
TEST(BackupHook, RestoreRefusesAnotherKindOrDeviceUnlessForced) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    fillBook(s, 1);
    mfpsim::Device& a = fleet.add(s);
    mfpsim::Device& b = fleet.add();
    ScratchDir dir;
    DeviceBackups backups(dir.str(), 20, colour::DefaultProfileKey());
    Seams seams;
    seams.books.backups = &backups;
    AddressBookTable book;
    ASSERT_TRUE(ReadAddressBook(a.address(), book, seams.books));
    const BackupSaveResult saved = backups.saveAddressBook(a.address(), backup_op::ADDRESS_BOOK_IMPORT, book);
    ASSERT_TRUE(saved.ok);
    const BackupInfo info = backups.list(a.address()).at(0);

    RestoreOptions phone;
    phone.expectedKind = BackupKind::PhoneBook;
    RestoreResult r = RestoreBackup(a.address(), info, seams.books, phone);
    EXPECT_TRUE(r.refused);
    EXPECT_NE(r.message.find("not of the phonebook"), std::string::npos) << r.message;
    // With default options the expected kind plays no part. The refusal comes from the address:
    // the backup was saved for a and is offered to b, which has to stay empty.
    r = RestoreBackup(b.address(), info, seams.books);
    EXPECT_TRUE(r.refused);
    EXPECT_TRUE(b.state().addressEntries.empty());

    RestoreOptions force;
    force.force = true;
    r = RestoreBackup(b.address(), info, seams.books, force);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(entryNames(b.state().addressEntries), entryNames(a.state().addressEntries));
    // The forced restore is a write too, so it first saves the book b had. That backup is listed
    // under b's address with its own operation name.
    EXPECT_EQ(backups.list(b.address()).at(0).operation, "restore");
}
