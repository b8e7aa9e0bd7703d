// orvanectl's file commands as a user runs them: image checks and colour tables.
#include "../unit/devxfer/image_fixtures.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace imagefixtures;
using testrun::run;

namespace {
const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}
}  // namespace

TEST(OrvanectlImage, AddVerifyAndReadBackTheTrailer) {
    ScratchDir dir;
    std::string file = dir.file("fw.BIN");
    writeFile(file, pattern(5000));

    auto add = run(kCtl, {"image", "add-checksum", "1", file, "--check-info", "01020304"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    EXPECT_EQ(readFile(file).size(), 3145728u);

    auto verify = run(kCtl, {"image", "verify", "1", file});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_TRUE(contains(verify.out, "ok"));

    // The trailer reader wants a lower-case extension; a copy named so reads back the word.
    std::string lower = dir.file("fw.bin");
    writeFile(lower, readFile(file));
    auto info = run(kCtl, {"--json", "image", "info", "1", lower});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["checkInfo"], "0x01020304");
    auto upper = run(kCtl, {"image", "info", "1", file});
    EXPECT_EQ(upper.exitCode, 1);
    EXPECT_TRUE(contains(upper.err, "error 10")) << upper.err;

    Bytes changed = readFile(file);
    changed[10] ^= 0xFF;
    writeFile(file, changed);
    auto bad = run(kCtl, {"image", "verify", "1", file});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(contains(bad.out, "failed"));
}

TEST(OrvanectlImage, ExtraWordKeepsItsByteOrder) {
    ScratchDir dir;
    std::string file = dir.file("boot.axf");
    writeFile(file, pattern(300));
    auto add = run(kCtl, {"image", "add-checksum", "0", file, "--extra", "A1B2C3D4", "--check-info", "0000BEEF"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    Bytes image = readFile(file);
    ASSERT_EQ(image.size(), 1048576u);
    EXPECT_EQ(Bytes(image.end() - 12, image.end() - 4), (Bytes{0x00, 0x00, 0xBE, 0xEF, 0xA1, 0xB2, 0xC3, 0xD4}));
    auto info = run(kCtl, {"--json", "image", "info", "0", file});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    auto doc = nlohmann::json::parse(info.out);
    EXPECT_EQ(doc["checkInfo"], "0x0000BEEF");
    EXPECT_EQ(doc["extra"], "A1B2C3D4");
}

TEST(OrvanectlImage, ArgumentsAreCheckedBeforeAnythingIsWritten) {
    ScratchDir dir;
    std::string file = dir.file("fw.axf");
    Bytes original = pattern(100);
    writeFile(file, original);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"image", "add-checksum", "0", file}, 1, "needs --extra"},
        {{"image", "add-checksum", "0", file, "--extra", "0102030"}, 2, "8 hex digits"},
        {{"image", "add-checksum", "0", file, "--extra", "zz020304"}, 2, "8 hex digits"},
        {{"image", "verify", "0", dir.file("missing.axf")}, 1, "Error opening file: " + dir.file("missing.axf")},
    };
    for (const auto& c : cases) {
        auto r = run(kCtl, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(readFile(file), original);
    }
}

TEST(OrvanectlImage, ElfIsFlattenedBesideTheProgram) {
    ScratchDir dir;
    std::string file = dir.file("fw.old.axf");
    writeFile(file, buildElf(typicalProgram()));
    auto r = run(kCtl, {"--json", "image", "elf", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(readFile(dir.file("fw.ame")), typicalFlatImage());
    EXPECT_EQ(doc["imageLength"], typicalFlatImage().size()) << r.out;
}

TEST(OrvanectlColourTable, InfoAndTheTableWithoutDriver) {
    ScratchDir dir;
    std::string file = dir.file("table.bin");
    Bytes t(600, 0);
    t[1] = 0x23;
    const char driver[] = "Office Colour";
    std::copy(driver, driver + sizeof driver, t.begin() + 32);
    t[96] = 0x80;
    t[97] = 0x03;        // language word 0x8003
    t[151] = 100;        // P = 100
    t[100 + 19] = 40;    // Q = 40
    t[400] = 0x12;       // values at P + Q + 260 = 400
    t[401] = 0x34;
    t[402] = 0xAB;
    t[403] = 0xCD;
    writeFile(file, t);
    auto r = run(kCtl, {"--json", "colour-table", "info", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["driver"], "Office Colour");
    EXPECT_EQ(doc["languageIndex"], 3);
    EXPECT_EQ(doc["languageName"], "Epson ESC / P2");
    EXPECT_EQ(doc["halves"], nlohmann::json::array({2, 3}));
    EXPECT_EQ(doc["values"], nlohmann::json::array({0x1234, 0xABCD}));

    t[32] = 0xFF;
    writeFile(file, t);
    auto none = run(kCtl, {"colour-table", "info", file});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(contains(none.err, "No printer driver")) << none.err;
    EXPECT_TRUE(contains(none.err, "error 17")) << none.err;
}
