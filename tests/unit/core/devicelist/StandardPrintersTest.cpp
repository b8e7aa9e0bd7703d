// The standard printers' file beside the device list: what it keeps, what it refuses whole,
// and that secrets are sealed and one sealed under another key is kept as it was.
#include "core/devicelist/StandardPrinters.h"
#include "core/devicelist/TessaryDoc.h"

#include "ScratchDir.h"
#include "TaggedSealer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

using namespace orvane;
using testsupport::TaggedSealer;

namespace {

// The entries stand in the order of positions 1, 4, 2, so a list that comes back sorted differs
// from one that keeps the order given. The first has no secret, the second one and the third two,
// which covers each secret field the tests look at.
std::vector<StandardPrinterEntry> sample() {
    StandardPrinterEntry ipp;
    ipp.ip = "10.0.0.7";
    ipp.kind = DeviceKind::Ipp;
    ipp.uri = "ipp://10.0.0.7:631/ipp/print";
    ipp.name = "Front desk";
    ipp.model = "Laser 5";
    ipp.position = 1;
    StandardPrinterEntry v2;
    v2.ip = "10.0.0.8";
    v2.kind = DeviceKind::Snmp;
    v2.snmp.community.clear = "s3cret-community";
    v2.offline = true;
    v2.position = 4;
    StandardPrinterEntry v3;
    v3.ip = "10.0.0.9";
    v3.kind = DeviceKind::Snmp;
    v3.snmp.version = "3";
    v3.snmp.port = 1161;
    v3.snmp.user = "ops";
    v3.snmp.auth = "sha256";
    v3.snmp.authPassword.clear = "auth-pass-1";
    v3.snmp.privPassword.clear = "priv-pass-1";
    v3.position = 2;
    return {ipp, v2, v3};
}

}  // namespace

// Positions 1, 4 and 2 go in and 1, 2, 4 come out. The SNMP version 3 printer, last in the sample,
// is therefore at index 1 and the one with the community at index 2.
TEST(StandardPrinters, WhatIsWrittenIsReadBackInPositionOrderWithSecretsSealed) {
    TaggedSealer sealer;
    std::string bytes;
    ASSERT_TRUE(EncodeStandardPrinters(sample(), sealer, bytes));
    // The search runs over the raw bytes, so a clear secret would be found wherever in the file it
    // had slipped in.
    EXPECT_EQ(bytes.find("s3cret-community"), std::string::npos);
    EXPECT_EQ(bytes.find("auth-pass-1"), std::string::npos);
    EXPECT_EQ(bytes.find("priv-pass-1"), std::string::npos);
    StandardPrintersRead r = DecodeStandardPrinters(bytes, &sealer);
    ASSERT_TRUE(r.ok) << r.error;
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(r.printers.size(), 3u);
    EXPECT_EQ(r.printers[0].ip, "10.0.0.7");
    EXPECT_EQ(r.printers[0].uri, "ipp://10.0.0.7:631/ipp/print");
    EXPECT_EQ(r.printers[0].model, "Laser 5");
    EXPECT_EQ(r.printers[1].ip, "10.0.0.9");  // position 2 before position 4
    EXPECT_EQ(r.printers[1].snmp.port, 1161);
    EXPECT_EQ(r.printers[1].snmp.auth, "sha256");
    EXPECT_EQ(r.printers[1].snmp.authPassword.clear, "auth-pass-1");
    EXPECT_EQ(r.printers[1].snmp.privPassword.clear, "priv-pass-1");
    EXPECT_EQ(r.printers[2].snmp.community.clear, "s3cret-community");
    EXPECT_TRUE(r.printers[2].offline);
}

// The list is written with key K1, read and written again with K2, and read once more with K1. The
// secret has to survive the middle step, in which nobody can open it.
TEST(StandardPrinters, ASecretSealedUnderAnotherKeyIsKeptAsItWas) {
    TaggedSealer mine("K1"), other("K2");
    std::string bytes;
    ASSERT_TRUE(EncodeStandardPrinters(sample(), mine, bytes));
    StandardPrintersRead r = DecodeStandardPrinters(bytes, &other);
    ASSERT_TRUE(r.ok);
    // A secret that cannot be opened does not make the file invalid. The entry is kept, with the
    // flag cleared and the clear text empty.
    EXPECT_FALSE(r.printers[2].snmp.community.readable);
    EXPECT_EQ(r.printers[2].snmp.community.clear, "");
    std::string again;
    // The sealed form read before has to be written back as it stands. Sealing the empty clear
    // text under K2 instead would lose the community for good.
    ASSERT_TRUE(EncodeStandardPrinters(r.printers, other, again));
    StandardPrintersRead back = DecodeStandardPrinters(again, &mine);
    EXPECT_EQ(back.printers[2].snmp.community.clear, "s3cret-community");
    // No key to be had: nothing is written.
    TaggedSealer broken;
    broken.m_broken = true;
    std::string none, why;
    // One secret that cannot be sealed fails the whole encoding, and the reason goes to the
    // optional last argument.
    EXPECT_FALSE(EncodeStandardPrinters(sample(), broken, none, &why));
    EXPECT_EQ(why, "a secret cannot be sealed: no key");
}

TEST(StandardPrinters, AFileThatIsNotSuchAListIsRefusedWhole) {
    const std::string ok = R"({"ip": "10.0.0.7", "kind": "ipp", "uri": "ipp://10.0.0.7/ipp/print"})";
    // Pairs the bytes of a file with the exact reason expected. Entries are numbered from 1 in
    // these reasons, so the lone printer of a list is "entry 1".
    struct Case {
        const char* bytes;
        const char* why;
    } cases[] = {
        {"", "not a standard-printer list (no JSON object)"},
        {"[1,2]", "not a standard-printer list (no JSON object)"},
        {R"({"format": 2, "printers": []})", "a standard-printer list of another format"},
        {R"({"format": 1})", "a standard-printer list without its printers"},
        {R"({"format": 1, "printers": [7]})", "entry 1 is not an object"},
        {R"({"format": 1, "printers": [{"ip": "10.0.0", "kind": "ipp", "uri": "x"}]})",
         "entry 1: not an IPv4 address: 10.0.0"},
        {R"({"format": 1, "printers": [{"ip": "10.0.0.7", "kind": "mfp"}]})",
         "entry 1: not a kind of standard printer: \"mfp\""},
        {R"({"format": 1, "printers": [{"ip": "10.0.0.7", "kind": "ipp"}]})",
         "entry 1: an IPP printer without its URI"},
        {R"({"format": 1, "printers": [{"ip": "10.0.0.7", "kind": "snmp", "snmp": {"version": "1"}}]})",
         "entry 1: not an SNMP version: \"1\""},
        {R"({"format": 1, "printers": [{"ip": "10.0.0.7", "kind": "snmp", "snmp": {"version": "2c", "port": 70000}}]})",
         "entry 1: not a port: 70000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // No sealer is needed here, since none of these lists carries a secret.
        StandardPrintersRead r = DecodeStandardPrinters(c.bytes, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.printers.empty());
        EXPECT_EQ(r.error, c.why);
    }
    // Each of the two entries is valid by itself; the repeated address alone makes the list fail,
    // and the second one is named.
    StandardPrintersRead twice =
        DecodeStandardPrinters(std::string(R"({"format": 1, "printers": [)") + ok + "," + ok + "]}", nullptr);
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.error, "entry 2: 10.0.0.7 is listed twice");
}

TEST(StandardPrinters, TheFileIsPrivateAndAnEmptyListRemovesIt) {
    testsupport::ScratchDir dir{"stdprinters"};
    const std::string path = dir.file(STANDARD_PRINTERS_FILE_NAME);
    TaggedSealer sealer;
    StandardPrintersRead none = ReadStandardPrintersFile(path, &sealer);
    // A file that is not there counts as an empty list, not as an error. The missing flag tells it
    // from a file that was read.
    EXPECT_TRUE(none.ok);
    EXPECT_TRUE(none.missing);
    ASSERT_TRUE(WriteStandardPrintersFile(path, sample(), sealer));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from the mode. What is left must be read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadStandardPrintersFile(path, &sealer).printers.size(), 3u);
    // The temporary stream is closed at the end of the statement, so the damaged content is on
    // disk before the next read.
    std::ofstream(path, std::ios::trunc) << "{";
    StandardPrintersRead damaged = ReadStandardPrintersFile(path, &sealer);
    EXPECT_FALSE(damaged.ok);
    // The file reader puts the path before the decoder's own reason.
    EXPECT_EQ(damaged.error, path + ": not a standard-printer list (no JSON object)");
    // Writing an empty list succeeds by removing the file, which the failing stat below confirms.
    ASSERT_TRUE(WriteStandardPrintersFile(path, {}, sealer));
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

// ---- in the document, beside the system's own devices ------------------------------------------

TEST(StandardPrintersInTheList, TheDeviceListKeepsOnlyTheSystemsOwnDevicesAndTheOrderOfAllComesBack) {
    testsupport::ScratchDir dir{"stdprinters-doc"};
    TaggedSealer sealer;
    // The expected bytes of a list holding the two own devices alone. They are encoded in memory
    // from a second document, so they do not depend on how the mixed one is saved.
    std::vector<uint8_t> ownOnly;
    {
        CTessaryDoc reference;
        reference.Append(std::make_shared<CCorvid>("Floor 1", "10.0.0.1", "00 11 22 33 44 55"));
        reference.Append(std::make_shared<CCorvid>("Floor 2", "10.0.0.2", "00 11 22 33 44 66"));
        ownOnly = WriteDeviceListFile(DEVICE_LIST_SIGNATURE, reference.List());
    }
    CTessaryDoc doc;
    // The document gets a pointer to the sealer. The community of the SNMP printer has to be
    // sealed in the save below, and the second document needs the same key to open it.
    doc.SetSealer(&sealer);
    ASSERT_EQ(doc.OnNewDocument(dir.str()).status, DocumentLoad::NoFile);
    doc.Append(std::make_shared<CCorvid>("Floor 1", "10.0.0.1", "00 11 22 33 44 55"));
    std::vector<StandardPrinterEntry> entries = sample();
    // The place in the list comes from the order of the Append calls: the IPP printer is at index
    // 1 and the SNMP one at index 3, with an own device between them. This mixed order must return
    // after loading, although the printers are stored in two files.
    doc.Append(StandardPrinterRecord(entries[0]));  // ipp, second in the list
    doc.Append(std::make_shared<CCorvid>("Floor 2", "10.0.0.2", "00 11 22 33 44 66"));
    doc.Append(StandardPrinterRecord(entries[1]));  // snmp v2c, off-line, last
    ASSERT_TRUE(doc.Save(dir.str()).ok);

    std::ifstream in(CTessaryDoc::DeviceListPath(dir.str()), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, ownOnly);  // byte for byte the list of the two own devices

    CTessaryDoc again;
    again.SetSealer(&sealer);
    DocumentLoad load = again.OnNewDocument(dir.str());
    EXPECT_EQ(load.standardReason, "");
    ASSERT_EQ(again.Count(), 4u);
    EXPECT_EQ(again.List()[0]->GetIPAddress(), "10.0.0.1");
    EXPECT_EQ(again.List()[1]->GetIPAddress(), "10.0.0.7");
    EXPECT_EQ(again.List()[1]->GetKind(), DeviceKind::Ipp);
    EXPECT_EQ(again.List()[1]->GetModel(), "Laser 5");
    EXPECT_EQ(again.List()[2]->GetKind(), DeviceKind::Mfp);
    EXPECT_EQ(again.List()[3]->GetKind(), DeviceKind::Snmp);
    EXPECT_EQ(again.List()[3]->GetOffline(), 1);
    EXPECT_EQ(again.List()[3]->GetStandardAccess()->snmp.community.clear, "s3cret-community");

    // Without standard printers the file beside the list goes.
    again.Remove(again.List()[3].get());
    // The printer at index 3 went first. Removing index 1 before it would have moved the other one
    // down to index 2.
    again.Remove(again.List()[1].get());
    ASSERT_TRUE(again.Save(dir.str()).ok);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"CrvdDevLst.nx"});
}

TEST(StandardPrintersInTheList, ADamagedFileBesideTheListIsReportedLeftOutAndNeverWrittenOver) {
    testsupport::ScratchDir dir{"stdprinters-damaged"};
    const std::string path = CTessaryDoc::StandardPrintersPath(dir.str());
    // The address has only three parts, so the decoder refuses this list whole.
    std::ofstream(path) << R"({"format": 1, "printers": [{"ip": "10.0.0", "kind": "ipp"}]})";
    TaggedSealer sealer;
    CTessaryDoc doc;
    doc.SetSealer(&sealer);
    DocumentLoad load = doc.OnNewDocument(dir.str());
    // The status speaks of the device list alone, which does not exist yet. The damaged neighbour
    // is reported separately in standardReason.
    EXPECT_EQ(load.status, DocumentLoad::NoFile);
    EXPECT_EQ(load.standardReason, path + ": entry 1: not an IPv4 address: 10.0.0");
    doc.Append(std::make_shared<CCorvid>("Floor 1", "10.0.0.1", ""));
    // The document holds no standard printer now, which normally makes a save remove the file
    // beside the list. After a failed read the file has to stay, byte for byte, or its entries
    // would be lost.
    ASSERT_TRUE(doc.Save(dir.str()).ok);
    std::ifstream in(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              R"({"format": 1, "printers": [{"ip": "10.0.0", "kind": "ipp"}]})");
}
