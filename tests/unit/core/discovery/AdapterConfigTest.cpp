// "adapter.cfg": three lines, written whole or not at all, and the preselection it drives.
#include "ScratchDir.h"
#include "core/discovery/AdapterConfig.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane;
using testsupport::ScratchDir;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(AdapterConfig, PathInTheInstallationFolder) {
    EXPECT_EQ(AdapterConfigPath("/opt/orvane"), "/opt/orvane/adapter.cfg");
    EXPECT_EQ(AdapterConfigPath(""), "./adapter.cfg");
}

TEST(AdapterConfig, ThreeLinesEachEndedByALineFeed) {
    ScratchDir dir;
    std::string path = AdapterConfigPath(dir.str());
    ASSERT_TRUE(WriteAdapterConfig(path, {"eth1", "eth1 (10.0.0.2)", "52:54:00:00:00:02"}));
    EXPECT_EQ(slurp(path), "eth1\neth1 (10.0.0.2)\n52:54:00:00:00:02\n");
    EXPECT_EQ(dir.entries(), std::set<std::string>{"adapter.cfg"}) << "no temporary file stays behind";
    auto back = ReadAdapterConfig(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (AdapterRecord{"eth1", "eth1 (10.0.0.2)", "52:54:00:00:00:02"}));
}

TEST(AdapterConfig, ReadingIsLenientAndBounded) {
    ScratchDir dir;
    std::string path = dir.file("adapter.cfg");
    EXPECT_FALSE(ReadAdapterConfig(path)) << "no file";
    std::ofstream(path, std::ios::binary) << "eth0\r\n" << std::string(300, 'n') << "\n";
    auto r = ReadAdapterConfig(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, "eth0");
    EXPECT_EQ(r->name, std::string(260, 'n')) << "a line keeps its first 260 characters; the rest is dropped";
    EXPECT_EQ(r->info, "") << "a missing line reads as empty";
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(ReadAdapterConfig(path)) << "an empty file opens";
}

TEST(AdapterConfig, WritesFailCleanlyAndCannotAddLines) {
    ScratchDir dir;
    EXPECT_FALSE(WriteAdapterConfig(dir.file("missing-folder/adapter.cfg"), {"a", "b", "c"}));
    EXPECT_TRUE(dir.entries().empty());
    std::string path = dir.file("adapter.cfg");
    ASSERT_TRUE(WriteAdapterConfig(path, {"eth0", "eth0 (x)", "m"}));
    // A text with a line break cannot add a line.
    ASSERT_TRUE(WriteAdapterConfig(path, {"eth0\nevil", "n", "i"}));
    EXPECT_EQ(slurp(path), "eth0\nn\ni\n");
}

TEST(AdapterConfig, PreselectionByExactName) {
    std::vector<AdapterRecord> adapters = {{"eth0", "eth0 (10.0.0.1)", "m0"}, {"eth1", "eth1 (10.0.0.2)", "m1"}};
    EXPECT_EQ(PreselectAdapter(adapters, "eth1 (10.0.0.2)"), 1);
    EXPECT_EQ(PreselectAdapter(adapters, "eth1"), -1);
    EXPECT_EQ(PreselectAdapter({}, ""), -1);

    ScratchDir dir;
    std::string path = AdapterConfigPath(dir.str());
    EXPECT_EQ(InitialAdapterChoice(adapters, path), adapters[0]) << "first use: the first adapter";
    EXPECT_EQ(InitialAdapterChoice({}, path), AdapterRecord{});
    ASSERT_TRUE(WriteAdapterConfig(path, {"gone0", "gone0 (1.2.3.4)", "x"}));
    EXPECT_EQ(InitialAdapterChoice(adapters, path).id, "gone0") << "the file's texts, listed or not";
}
