// Each device's off-line choice beside the device list: the file keeps 1 for every device, the
// settings keep the choice; a list whose choices were never written loads as its file says.
// And the lock on the installation folder that the list's writers hold.
#include "core/devicelist/OfflineChoices.h"
#include "core/devicelist/InstallPath.h"
#include "core/devicelist/TessaryDoc.h"

#include "FakeServices.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

using namespace orvane;

namespace {

CorvidPtr device(const std::string& ip, int32_t offline = 0) {
    return std::make_shared<CCorvid>("", ip, "", offline, 0);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<int32_t> flags(const CTessaryDoc& doc) {
    std::vector<int32_t> out;
    for (const CorvidPtr& r : doc.List())
        out.push_back(r->GetOffline());
    return out;
}

}  // namespace

TEST(OfflineChoices, TheListKeepsOneInTheFileAndTheChoiceInTheSettings) {
    testsupport::ScratchDir dir("choices");
    fakes::MemorySettingsStore settings;
    CTessaryDoc doc;
    doc.Append(device("10.0.0.1"));
    doc.Append(device("10.0.0.2", 1));
    doc.Append(device("10.0.0.3"));
    ASSERT_TRUE(doc.Save(dir.str(), &settings).ok);
    EXPECT_EQ(settings.readText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES), "10.0.0.2");

    // The file's bytes are those of a list without choices: every device written off-line.
    CTessaryDoc plain;
    for (const CorvidPtr& r : doc.List())
        plain.Append(device(r->GetIPAddress()));
    testsupport::ScratchDir other("choices");
    ASSERT_TRUE(plain.Save(other.str()).ok);
    EXPECT_EQ(slurp(dir.file("CrvdDevLst.nx")), slurp(other.file("CrvdDevLst.nx")));

    CTessaryDoc again;
    ASSERT_EQ(again.OnNewDocument(dir.str(), &settings).status, DocumentLoad::Loaded);
    EXPECT_EQ(flags(again), (std::vector<int32_t>{0, 1, 0}));

    // None off-line: the setting is written empty, and every device loads on-line.
    again.List()[1]->SetOffline(0);
    ASSERT_TRUE(again.Save(dir.str(), &settings).ok);
    EXPECT_EQ(settings.readText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES), "");
    CTessaryDoc third;
    ASSERT_EQ(third.OnNewDocument(dir.str(), &settings).status, DocumentLoad::Loaded);
    EXPECT_EQ(flags(third), (std::vector<int32_t>{0, 0, 0}));
}

TEST(OfflineChoices, AListWhoseChoicesWereNeverWrittenLoadsAsItsFileSays) {
    testsupport::ScratchDir dir("choices");
    fakes::MemorySettingsStore settings;
    CTessaryDoc doc;
    doc.Append(device("10.0.0.1"));
    doc.Append(device("10.0.0.2"));
    ASSERT_TRUE(doc.Save(dir.str()).ok);  // another installation: no choices written
    CTessaryDoc loaded;
    ASSERT_EQ(loaded.OnNewDocument(dir.str(), &settings).status, DocumentLoad::Loaded);
    EXPECT_EQ(flags(loaded), (std::vector<int32_t>{1, 1}));
    EXPECT_FALSE(ReadOfflineChoices(settings).has_value());
}

TEST(OfflineChoices, AddressesOfDevicesNoLongerListedAreDroppedAtTheNextWrite) {
    testsupport::ScratchDir dir("choices");
    fakes::MemorySettingsStore settings;
    settings.writeText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES, "10.0.0.9  10.0.0.2\t10.0.0.7");
    CTessaryDoc doc;
    doc.Append(device("10.0.0.1", 1));
    doc.Append(device("10.0.0.2"));
    ApplyOfflineChoices(doc.List(), ReadOfflineChoices(settings));
    EXPECT_EQ(flags(doc), (std::vector<int32_t>{0, 1}));
    ASSERT_TRUE(doc.Save(dir.str(), &settings).ok);
    EXPECT_EQ(settings.readText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES), "10.0.0.2");
}

TEST(OfflineChoices, NoChoiceIsWrittenWhenTheListIsNot) {
    testsupport::ScratchDir dir("choices");
    fakes::MemorySettingsStore settings;
    settings.writeText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES, "10.0.0.1");
    std::ofstream(dir.file("CrvdDevLst.nx"), std::ios::binary) << "damaged";
    CTessaryDoc doc;
    ASSERT_EQ(doc.OnNewDocument(dir.str(), &settings).status, DocumentLoad::Failed);
    EXPECT_FALSE(doc.OnCloseDocument(dir.str(), &settings).ok);
    // The choices of the devices the damaged file holds stay for the day it is mended.
    EXPECT_EQ(settings.readText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES), "10.0.0.1");

    // A list whose choices cannot be written fails its save, though the file is written.
    testsupport::ScratchDir other("choices");
    CTessaryDoc fresh;
    fresh.Append(device("10.0.0.1"));
    settings.setReadOnly(true);
    const DocumentSave save = fresh.Save(other.str(), &settings);
    EXPECT_FALSE(save.ok);
    EXPECT_NE(save.error.find("off-line"), std::string::npos) << save.error;
}

TEST(InstallFolderLock, ASecondHolderWaitsItsBoundAndThenGetsTheLockOnceTheFirstHasGone) {
    testsupport::ScratchDir dir("lock");
    auto first = std::make_unique<InstallFolderLock>(dir.str(), 0);
    ASSERT_TRUE(first->locked()) << first->error();
    const auto started = std::chrono::steady_clock::now();
    InstallFolderLock second(dir.str(), 100);
    EXPECT_FALSE(second.locked());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_NE(second.error().find("another program"), std::string::npos) << second.error();
    first.reset();
    InstallFolderLock third(dir.str(), 100);
    EXPECT_TRUE(third.locked()) << third.error();

    InstallFolderLock missing(dir.file("missing"), 100);
    EXPECT_FALSE(missing.locked());
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}
