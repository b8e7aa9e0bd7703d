// The device-list file byte for byte, its reader's failures, and the document's load and save.
#include "core/devicelist/DeviceListFile.h"
#include "core/devicelist/TessaryDoc.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace orvane;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Joins byte runs in the order given, so an expected file can be written as signature, count,
// class record and bodies, one after the other.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The four bytes the reader checks first. A file that differs in any of them is reported as
// WrongSignature, while one that goes wrong after them is Unreadable.
const Bytes kSignature{0x62, 0x00, 0x63, 0x00};
// The first device's entry starts with this record: tag FF FF, then schema 0 and name length 7 as
// 16-bit low-byte-first words, then the seven letters of the name with no terminator.
const Bytes kClassRecord = cat({{0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00}, bytesOf("CCorvid")});

// Takes its length prefix from AppendArchiveText, the code under test, so expectations built on it
// do not prove the prefix. The literal bytes in OneDeviceIntroducesTheClassAndWritesItOffLine and
// TextLengthPrefixesTakeThreeForms do that.
Bytes text(const std::string& s) {
    Bytes out;
    AppendArchiveText(out, s);
    return out;
}

// What follows an entry's tag: three texts, then the off-line flag and the poll state as 32-bit
// words, low byte first, so 2 becomes 02 00 00 00. The flag defaults to 1 because the writer puts
// 1 there whatever the record holds.
Bytes body(const std::string& name, const std::string& ip, const std::string& mac, uint32_t offline = 1,
           uint32_t poll = 0) {
    Bytes b = cat({text(name), text(ip), text(mac)});
    for (uint32_t v : {offline, poll})
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

CorvidPtr device(const std::string& name, const std::string& ip, const std::string& mac = "") {
    return std::make_shared<CCorvid>(name, ip, mac);
}

// An empty vector may hand over a null pointer with size 0, so the "empty file" case below also
// needs the reader to look at the size before the data.
DeviceListReadResult read(const Bytes& b) { return ReadDeviceListFile(b.data(), b.size()); }

// A file that cannot be opened comes back as an empty vector, the same as an empty file, so
// callers that care check access first.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. Empty bytes still create the file, which the "an empty file" case
// relies on.
void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

// ---- writing ------------------------------------------------------------------------------------------

TEST(DeviceListFile, AnEmptyListIsSixBytes) {
    // Four signature bytes and a 16-bit count of 0; no class record appears when there is no
    // device to introduce it.
    EXPECT_EQ(WriteDeviceListFile(DEVICE_LIST_SIGNATURE, {}), (Bytes{0x62, 0x00, 0x63, 0x00, 0x00, 0x00}));
}

TEST(DeviceListFile, OneDeviceIntroducesTheClassAndWritesItOffLine) {
    CorvidPtr box = device("Box", "10.0.0.5");
    // The poll state goes into the file as it stands, unlike the off-line flag, so a value other
    // than 0 shows that the last word really comes from the record.
    box->m_nPollState = 2;
    // Spelled out rather than built with body(), so that a mistake shared by the helper and the
    // writer cannot hide. The parts add up to 41 bytes: 4 + 2 + 13 for signature, count and class
    // record, then 4 + 9 + 1 + 4 + 4 for the device.
    Bytes expected = cat({kSignature, {0x01, 0x00}, kClassRecord, {0x03}, bytesOf("Box"), {0x08},
                          bytesOf("10.0.0.5"), {0x00}, {0x01, 0x00, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x00}});
    EXPECT_EQ(WriteDeviceListFile(DEVICE_LIST_SIGNATURE, {box}), expected);
}

TEST(DeviceListFile, LaterEntriesStartWith8001AndCarryNoClassName) {
    std::vector<CorvidPtr> three{device("A", "10.0.0.1", "00 11 22 33 44 55"), device("B", "10.0.0.2"),
                                 device("C", "10.0.0.3")};
    // B is on-line here, yet its expected body carries flag 1: the writer does not copy the flag.
    // The tag 01 80 is 0x8001, the class bit 0x8000 plus index 1, which the class got from the
    // first entry.
    three[1]->SetOffline(0);
    Bytes expected = cat({kSignature, {0x03, 0x00}, kClassRecord, body("A", "10.0.0.1", "00 11 22 33 44 55"),
                          {0x01, 0x80}, body("B", "10.0.0.2", ""), {0x01, 0x80}, body("C", "10.0.0.3", "")});
    EXPECT_EQ(WriteDeviceListFile(DEVICE_LIST_SIGNATURE, three), expected);
}

// Lengths up to 254 fit in one byte. FF announces a 16-bit length, used from 255 to 0xFFFD, and FF
// FF FF a 32-bit one. 0xFFFE already needs the long form, because FF FE FF is the mark of
// wide-character text. For 70000, which is 0x11170, the last four bytes are 70 11 01 00.
TEST(DeviceListFile, TextLengthPrefixesTakeThreeForms) {
    struct Case {
        size_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes t = text(std::string(c.length, 'x'));
        // Has to stop the test on a mismatch: the next line slices by the prefix length and would
        // run past the end of a text that came out too short.
        ASSERT_EQ(t.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(t.begin(), t.begin() + static_cast<long>(c.prefix.size())), c.prefix);
        // Read back inside a one-device file.
        std::vector<CorvidPtr> one{device(std::string(c.length, 'x'), "10.0.0.9")};
        DeviceListReadResult r = read(WriteDeviceListFile(DEVICE_LIST_SIGNATURE, one));
        ASSERT_EQ(r.status, DeviceListReadResult::Read) << r.reason;
        EXPECT_EQ(r.records[0]->GetDeviceName().size(), c.length);
    }
}

// 0xFFFF is the smallest count that needs the long form, since as a 16-bit word that value is the
// mark saying a 32-bit count follows. Bytes 4 to 9 are therefore FF FF and then FF FF 00 00.
TEST(DeviceListFile, SixtyFiveThousandDevicesTakeTheLongCount) {
    std::vector<CorvidPtr> many;
    for (int i = 0; i < 0xFFFF; ++i)
        many.push_back(device("", "1"));
    Bytes b = WriteDeviceListFile(DEVICE_LIST_SIGNATURE, many);
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 10), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
    DeviceListReadResult r = read(b);
    ASSERT_EQ(r.status, DeviceListReadResult::Read) << r.reason;
    EXPECT_EQ(r.records.size(), 0xFFFFu);
}

// ---- reading ------------------------------------------------------------------------------------------

TEST(DeviceListFile, ReadsBackEveryFieldInOrderAndEveryDeviceOffLine) {
    std::vector<CorvidPtr> list{device("Front", "10.0.0.1", "00 11 22 33 44 55"), device("", "10.0.0.2"),
                                device("Back", "192.168.1.200", "AA")};
    // One device set on-line, one left as built and one set off-line, so the flag of 1 read back
    // for each cannot come from the records' own values.
    list[0]->SetOffline(0);
    list[2]->SetOffline(1);
    DeviceListReadResult r = read(WriteDeviceListFile(DEVICE_LIST_SIGNATURE, list));
    ASSERT_EQ(r.status, DeviceListReadResult::Read) << r.reason;
    ASSERT_EQ(r.records.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.records[i]->GetDeviceName(), list[i]->GetDeviceName());
        EXPECT_EQ(r.records[i]->GetIPAddress(), list[i]->GetIPAddress());
        EXPECT_EQ(r.records[i]->GetMACAddress(), list[i]->GetMACAddress());
        EXPECT_EQ(r.records[i]->GetOffline(), 1);
    }
}

// The long tag is the mark FF 7F followed by a 32-bit word. Here that word is 0x80000001, so it
// names class index 1, just as 0x8001 does.
TEST(DeviceListFile, AcceptsTheArchivesOtherFormsOfANewObject) {
    // A 32-bit tag with bit 31 set stands for the 16-bit 0x8000 + i; a second class record of
    // CCorvid introduces another index for the same class.
    Bytes b = cat({kSignature, {0x03, 0x00}, kClassRecord, body("A", "10.0.0.1", ""),
                   {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80}, body("B", "10.0.0.2", ""), kClassRecord,
                   body("C", "10.0.0.3", "", 0, 0)});
    DeviceListReadResult r = read(b);
    ASSERT_EQ(r.status, DeviceListReadResult::Read) << r.reason;
    ASSERT_EQ(r.records.size(), 3u);
    EXPECT_EQ(r.records[1]->GetDeviceName(), "B");
    EXPECT_EQ(r.records[2]->GetOffline(), 0);  // the reader takes the flag as the file holds it
}

// The first sample differs from the signature in its fourth byte alone, so a check of fewer bytes
// would let it through. A file too short to hold the signature is a different case and counts as
// Unreadable.
TEST(DeviceListFile, AWrongSignatureIsToldApartFromADamagedList) {
    for (const Bytes& b : {Bytes{0x62, 0x00, 0x63, 0x01, 0x00, 0x00}, Bytes{'P', 'K', 3, 4, 0, 0, 0, 0}}) {
        DeviceListReadResult r = read(b);
        EXPECT_EQ(r.status, DeviceListReadResult::WrongSignature);
        EXPECT_TRUE(r.records.empty());
    }
}

TEST(DeviceListFile, DamagedFilesFailAndKeepNoRecord) {
    const Bytes good = WriteDeviceListFile(
        DEVICE_LIST_SIGNATURE, {device("A", "10.0.0.1"), device("B", "10.0.0.2"), device("C", "10.0.0.3")});
    // Where the third entry starts: everything up to it, minus its 2-byte tag.
    const size_t third = good.size() - body("C", "10.0.0.3", "").size() - 2;
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Declares a count of 1, so a failure has to come from the entry itself and not from a missing
    // neighbour.
    auto withFirstEntry = [](const Bytes& entry) { return cat({kSignature, {0x01, 0x00}, entry}); };
    // Classes and objects draw on one run of indices: the class gets 1 and device A gets 2. That
    // is why 0x8002 names an object where a class is needed, and 0x0002 refers back to A instead
    // of bringing a new device. The overlong text claims 0x7FFFFFFF bytes with none behind it,
    // which the reader must refuse by comparing with what is left.
    const Case cases[] = {
        {"empty file", {}},
        {"signature cut", {0x62, 0x00, 0x63}},
        {"no count", kSignature},
        {"count of 3, two entries", Bytes(good.begin(), good.begin() + static_cast<long>(third))},
        {"ends in the middle of the third entry", Bytes(good.begin(), good.end() - 5)},
        {"ends in the long count", cat({kSignature, {0xFF, 0xFF, 0x01, 0x00}})},
        {"unknown class name", withFirstEntry(cat({{0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00}, bytesOf("CCorvix"),
                                                   body("A", "1", "")}))},
        {"class name of 64 bytes", withFirstEntry(cat({{0xFF, 0xFF, 0x00, 0x00, 0x40, 0x00},
                                                       Bytes(64, 'C'), body("A", "1", "")}))},
        {"schema 1", withFirstEntry(cat({{0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00}, bytesOf("CCorvid"),
                                         body("A", "1", "")}))},
        {"no class introduced", withFirstEntry(cat({{0x01, 0x80}, body("A", "1", "")}))},
        {"class index 0", withFirstEntry(cat({{0x00, 0x80}, body("A", "1", "")}))},
        {"index of an object", cat({kSignature, {0x02, 0x00}, kClassRecord, body("A", "1", ""), {0x02, 0x80},
                                    body("B", "2", "")})},
        {"back-reference", cat({kSignature, {0x02, 0x00}, kClassRecord, body("A", "1", ""), {0x02, 0x00}})},
        {"no object", cat({kSignature, {0x02, 0x00}, kClassRecord, body("A", "1", ""), {0x00, 0x00}})},
        {"big back-reference", cat({kSignature, {0x02, 0x00}, kClassRecord, body("A", "1", ""),
                                    {0xFF, 0x7F, 0x02, 0x00, 0x00, 0x00}})},
        {"big unknown class", cat({kSignature, {0x02, 0x00}, kClassRecord, body("A", "1", ""),
                                   {0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}, body("B", "2", "")})},
        {"text longer than the file", withFirstEntry(cat({kClassRecord, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}))},
        {"wide-character text", withFirstEntry(cat({kClassRecord, {0xFF, 0xFE, 0xFF, 0x02, 0x00, 'A', 0}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceListReadResult r = read(c.bytes);
        EXPECT_EQ(r.status, DeviceListReadResult::Unreadable);
        // Reading is all or nothing: even where the first entries were sound, as in the cut files,
        // none of them is handed out.
        EXPECT_TRUE(r.records.empty());
        EXPECT_FALSE(r.reason.empty());
    }
}

// ---- the document ------------------------------------------------------------------------------------

TEST(TessaryDoc, NoFileStartsEmptyAndTheListIsWrittenAtClose) {
    testsupport::ScratchDir dir("devlist");
    CTessaryDoc doc;
    EXPECT_EQ(doc.OnNewDocument(dir.str()).status, DocumentLoad::NoFile);
    EXPECT_EQ(doc.Count(), 0u);
    doc.Append(device("Box", "10.0.0.5"));
    DocumentSave save = doc.OnCloseDocument(dir.str());
    ASSERT_TRUE(save.ok) << save.error;
    EXPECT_EQ(save.path, dir.str() + "/CrvdDevLst.nx");
    // A successful close also empties the document, so the check that follows needs a second
    // document to show what reached the disk.
    EXPECT_EQ(doc.Count(), 0u);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"CrvdDevLst.nx"});

    CTessaryDoc again;
    EXPECT_EQ(again.OnNewDocument(dir.str()).status, DocumentLoad::Loaded);
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again.List()[0]->GetIPAddress(), "10.0.0.5");
    EXPECT_EQ(again.List()[0]->GetOffline(), 1);  // on-line when closed, off-line after the start
}

TEST(TessaryDoc, AnEmptyFolderMeansTheCurrentFolder) {
    // Joining an empty folder name plainly would give a path in the root folder, hence the leading
    // dot.
    EXPECT_EQ(CTessaryDoc::DeviceListPath(""), "./CrvdDevLst.nx");
}

// Whatever cannot be read as a list fails the load with a reason, and nothing is written over
// it at close: a list written there would lose every device the file holds.
TEST(TessaryDoc, AListThatCannotBeReadFailsAndIsNeverWrittenOver) {
    const Bytes good = WriteDeviceListFile(DEVICE_LIST_SIGNATURE,
                                           {device("A", "10.0.0.1"), device("B", "10.0.0.2"), device("C", "10.0.0.3")});
    struct Case {
        const char* what;
        // Puts the obstacle of this case at the list's path, in a folder that is new for each
        // case.
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"cut in the third entry", [&](const std::string& p) { writeFile(p, Bytes(good.begin(), good.end() - 6)); },
         "the file ends inside an entry"},
        {"another kind of file", [](const std::string& p) { writeFile(p, bytesOf("PK\3\4 not a device list")); },
         "it is not a device list (it begins with 50 4B 03 04, not 62 00 63 00)"},
        {"an empty file", [](const std::string& p) { writeFile(p, {}); }, "too short"},
        {"a folder", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, "it is a folder, not a file"},
        // Never opened: a read would wait for a writer that never comes.
        {"a pipe", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "it is not a regular file"},
        {"not readable",
         [&](const std::string& p) {
             writeFile(p, good);
             ::chmod(p.c_str(), 0);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Permission bits do not stop root from reading, so the load would succeed and the case
        // would prove nothing.
        if (std::string(c.what) == "not readable" && ::geteuid() == 0)
            continue;  // root reads it all the same
        testsupport::ScratchDir dir("devlist");
        const std::string path = dir.file("CrvdDevLst.nx");
        c.make(path);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // Contents are taken just from a regular file that may be read. Opening the pipe here
        // would block the test itself, and a folder has no bytes to compare.
        const Bytes bytes = S_ISREG(before.st_mode) && ::access(path.c_str(), R_OK) == 0 ? readFile(path) : Bytes{};

        CTessaryDoc doc;
        const DocumentLoad load = doc.OnNewDocument(dir.str());
        EXPECT_EQ(load.status, DocumentLoad::Failed);
        EXPECT_NE(load.reason.find(c.reason), std::string::npos) << load.reason;
        EXPECT_EQ(doc.Count(), 0u);
        // Gives the document something to save, so the refusal below cannot be put down to an
        // empty list.
        doc.Append(device("New", "10.0.0.9"));
        const DocumentSave save = doc.OnCloseDocument(dir.str());
        EXPECT_FALSE(save.ok);
        EXPECT_TRUE(save.refused);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A save that writes a new file and renames it over the old one would change the inode.
        // This catches a replacement even for the pipe, the folder and the unreadable file, whose
        // contents are not compared.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(after.st_mode) && ::access(path.c_str(), R_OK) == 0) {
            EXPECT_EQ(readFile(path), bytes);
        }
        EXPECT_EQ(dir.entries(), std::set<std::string>{"CrvdDevLst.nx"});
        ::chmod(path.c_str(), 0600);
    }
}

// The refusal depends on the file still being there, not on the failed load alone: the same
// document saves once the path is free, and the file moved aside keeps its bytes.
TEST(TessaryDoc, AListThatCouldNotBeReadIsWrittenOnceTheFileHasGone) {
    testsupport::ScratchDir dir("devlist");
    const std::string path = dir.file("CrvdDevLst.nx");
    writeFile(path, bytesOf("damaged"));
    CTessaryDoc doc;
    ASSERT_EQ(doc.OnNewDocument(dir.str()).status, DocumentLoad::Failed);
    doc.Append(device("New", "10.0.0.9"));
    ::rename(path.c_str(), (path + ".kept").c_str());
    ASSERT_TRUE(doc.Save(dir.str()).ok);
    CTessaryDoc again;
    ASSERT_EQ(again.OnNewDocument(dir.str()).status, DocumentLoad::Loaded);
    EXPECT_EQ(again.Count(), 1u);
    EXPECT_EQ(readFile(path + ".kept"), bytesOf("damaged"));
}

TEST(TessaryDoc, APassStateSavedMidPassDoesNotCarryIntoTheNextRun) {
    testsupport::ScratchDir dir("devlist");
    CorvidPtr claimed = device("A", "10.0.0.1");
    claimed->m_nPollState = POLL_STATE_CLAIMED;
    // Written with the plain list writer and not through a document, so what the check sees after
    // loading is the work of OnNewDocument.
    writeFile(dir.file("CrvdDevLst.nx"), WriteDeviceListFile(DEVICE_LIST_SIGNATURE, {claimed}));
    CTessaryDoc doc;
    ASSERT_EQ(doc.OnNewDocument(dir.str()).status, DocumentLoad::Loaded);
    EXPECT_EQ(doc.List()[0]->m_nPollState.load(), POLL_STATE_WAITING);
}

TEST(TessaryDoc, ASaveIntoAMissingFolderFails) {
    testsupport::ScratchDir dir("devlist");
    CTessaryDoc doc;
    doc.Append(device("A", "10.0.0.1"));
    EXPECT_FALSE(doc.Save(dir.str() + "/missing-folder").ok);
}

namespace {

// Saves a long list in a child process whose files may not grow past limitBytes: with
// SIGXFSZ at its default the child dies part-way through the write (a crash); ignored, the
// write fails with EFBIG (a full disk). Returns the child's wait status.
int saveInChildWithLimit(const std::string& folder, rlim_t limitBytes, bool crash, bool* reportedFailure) {
    // The child sends one byte through this pipe after its save, '1' for success and '0' for
    // failure. If the signal kills it first, nothing is sent.
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        return -1;
    // The size limit and the signal setting apply to a whole process, so they are set in a child
    // and the test process keeps its own. The child leaves through _exit, which skips the exit
    // handlers it inherited from the test program.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::signal(SIGXFSZ, crash ? SIG_DFL : SIG_IGN);
        CTessaryDoc doc;
        for (int i = 0; i < 2000; ++i)
            doc.Append(device("Device number " + std::to_string(i), "10.1." + std::to_string(i / 250) + "." +
                                                                    std::to_string(i % 250)));
        rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        DocumentSave save = doc.Save(folder);
        char ok = save.ok ? '1' : '0';
        (void)!::write(pipeFd[1], &ok, 1);
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    char ok = 0;
    // Returns 0 when the child died without writing. That end of file arrives because the parent
    // has closed its own write end; with it open, the read would wait for ever.
    ssize_t n = ::read(pipeFd[0], &ok, 1);
    ::close(pipeFd[0]);
    *reportedFailure = n == 1 && ok == '0';
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The raw wait status, to be taken apart with WIFSIGNALED, WIFEXITED and their companions; -1
    // means the pipe could not be made.
    return status;
}

}  // namespace

TEST(TessaryDoc, ASaveInterruptedPartWayLeavesTheOldListWhole) {
    for (bool crash : {true, false}) {
        SCOPED_TRACE(crash ? "crash" : "full disk");
        testsupport::ScratchDir dir("devlist");
        CTessaryDoc before;
        before.Append(device("Old", "10.0.0.1"));
        ASSERT_TRUE(before.Save(dir.str()).ok);
        // The reference copy, taken before the child runs in the same folder.
        const Bytes old = readFile(dir.file("CrvdDevLst.nx"));

        bool reportedFailure = false;
        int status = saveInChildWithLimit(dir.str(), 4096, crash, &reportedFailure);
        if (crash) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_TRUE(reportedFailure);
            // Checked for the failed write alone, where Save still has control and can clean up. A
            // child killed by the signal has no such chance, so the crash case makes no claim
            // about leftovers.
            EXPECT_EQ(dir.entries(), std::set<std::string>{"CrvdDevLst.nx"});  // no temporary file left
        }
        // Holds only if the new list stays out of the old file until it is complete; writing in
        // place would leave a cut or mixed list here.
        EXPECT_EQ(readFile(dir.file("CrvdDevLst.nx")), old);
        CTessaryDoc after;
        ASSERT_EQ(after.OnNewDocument(dir.str()).status, DocumentLoad::Loaded);
        EXPECT_EQ(after.Count(), 1u);
    }
}

TEST(TessaryDoc, ARecordRemovedWhileAPassHoldsItLivesUntilThePassLetsGo) {
    CTessaryDoc doc;
    doc.Append(device("A", "10.0.0.1"));
    doc.Append(device("B", "10.0.0.2"));
    // The snapshot shares ownership of the records with the document, so removing B from the list
    // drops one owner and leaves the pass as the other.
    std::vector<CorvidPtr> pass = doc.Snapshot();
    // A weak pointer watches B without keeping it alive; a shared one would be a further owner and
    // the last expiry check would fail.
    std::weak_ptr<CCorvid> b = pass[1];
    EXPECT_TRUE(doc.Remove(pass[1].get()));
    EXPECT_EQ(doc.Count(), 1u);
    EXPECT_FALSE(b.expired());
    EXPECT_EQ(pass[1]->GetIPAddress(), "10.0.0.2");
    pass.clear();
    EXPECT_TRUE(b.expired());
    EXPECT_FALSE(doc.Remove(nullptr));
}
