#include "core/profiles/Profiles.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace orvane;

namespace {

ProfileRecord profile(const std::string& name, uint32_t protocol = 0, const std::string& url = "ftp://host/") {
    ProfileRecord p;
    p.setName(name);
    p.setProtocol(protocol);
    p.setUrl(url);
    return p;
}

std::vector<ProfileRecord> named(const std::string& stem, size_t n) {
    std::vector<ProfileRecord> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(profile(stem + std::to_string(i)));
    return out;
}

std::vector<std::string> names(const std::vector<ProfileRecord>& ps) {
    std::vector<std::string> out;
    for (const ProfileRecord& p : ps)
        out.push_back(p.name());
    return out;
}

TEST(ProfileFile, LittleEndianIntegersAndEveryOtherByteAsItIs) {
    std::mt19937 random(7);
    ProfileRecord p;
    for (uint8_t& b : p.bytes)
        b = uint8_t(random());
    p.setProtocol(0x01020304);
    const std::string file = FormatProfileFile({p, profile("Second", 2)});
    ASSERT_EQ(file.size(), 880u);
    EXPECT_EQ(file.substr(16, 4), std::string("\x04\x03\x02\x01"));
    EXPECT_EQ(file.substr(440 + 16, 4), std::string("\x02\x00\x00\x00", 4));
    for (size_t i = 0; i < 440; ++i) {
        if (i < 16 || i >= 24) {
            EXPECT_EQ(uint8_t(file[i]), p.bytes[i]) << i;
        }
    }
    EXPECT_EQ(uint8_t(file[20]), p.bytes[23]);  // the second integer turned round too

    std::vector<ProfileRecord> back;
    ASSERT_TRUE(ParseProfileFile(file, "p.pr", back).ok());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], p);
    EXPECT_EQ(back[1].name(), "Second");
    EXPECT_EQ(back[1].protocol(), 2u);
    EXPECT_EQ(ProfileProtocolName(back[1].protocol()), "CIFS");
}

TEST(ProfileFile, SizesAndFileErrors) {
    std::vector<ProfileRecord> ps;
    EXPECT_TRUE(ParseProfileFile(std::string(880, '\0'), "p.pr", ps).ok());
    EXPECT_EQ(ps.size(), 2u);
    EXPECT_TRUE(ParseProfileFile("", "p.pr", ps).ok());
    EXPECT_TRUE(ps.empty());
    FileResult r = ParseProfileFile(std::string(881, '\0'), "p.pr", ps);
    EXPECT_EQ(r.messageId, MSG_FILE_FORMAT_INCORRECT);
    EXPECT_EQ(r.text(strings()), "File format incorrect");
    EXPECT_TRUE(ps.empty());

    testsupport::ScratchDir dir;
    r = ReadProfileFile(dir.file("none.pr"), ps);
    EXPECT_EQ(r.text(strings()), "Error opening file: " + dir.file("none.pr"));
    EXPECT_EQ(WriteProfileFile(named("P", 2), dir.file("x/y.pr")).messageId, MSG_CANT_CREATE_FILE);
    ASSERT_TRUE(WriteProfileFile({}, dir.file("empty.pr")).ok());
    ASSERT_TRUE(ReadProfileFile(dir.file("empty.pr"), ps).ok());
    EXPECT_TRUE(ps.empty());
}

TEST(ProfileRecord, NamesAndUrlsStopAtTheirTerminators) {
    ProfileRecord p;
    p.bytes.fill('A');  // a record from a file with no terminators at all
    EXPECT_EQ(p.name(), std::string(15, 'A'));
    EXPECT_EQ(p.url(), std::string(191, 'A'));
    EXPECT_EQ(ProfileProtocolName(p.protocol()), "");
    p.setName("0123456789abcdefXYZ");
    EXPECT_EQ(p.name(), "0123456789abcde");
}

TEST(ProfileWrite, FortyAtMost) {
    const std::vector<ProfileRecord> device = named("Dev", 38);
    const std::vector<ProfileRecord> file = named("File", 5);
    ProfileWritePlan two = PrepareProfilesWrite(device, {file[0], file[1]});
    EXPECT_TRUE(two.writable());
    EXPECT_EQ(two.profiles.size(), 40u);
    EXPECT_EQ(two.added, 2u);
    ProfileWritePlan three = PrepareProfilesWrite(device, {file[0], file[1], file[2]});
    EXPECT_TRUE(three.tooMany);
    EXPECT_FALSE(three.writable());
}

TEST(ProfileWrite, DuplicateNamesAreExactAndCaseCounts) {
    const std::vector<ProfileRecord> device = {profile("Scan"), profile("beta"), profile("Alpha")};
    ProfileWritePlan same = PrepareProfilesWrite(device, {profile("Zed"), profile("beta")});
    ASSERT_TRUE(same.duplicateName.has_value());
    EXPECT_EQ(*same.duplicateName, "beta");
    EXPECT_EQ(FillText(strings().text(MSG_PROFILE_NAME_EXISTS), {*same.duplicateName}),
              "Profile Name \"beta\" already exists, please rename it.");

    ProfileWritePlan cased = PrepareProfilesWrite(device, {profile("SCAN"), profile("alpha2")});
    ASSERT_TRUE(cased.writable());
    const std::vector<std::string> sorted = names(cased.profiles);
    ASSERT_EQ(sorted.size(), 5u);
    EXPECT_EQ(sorted[0], "Alpha");
    EXPECT_EQ(sorted[1], "alpha2");
    EXPECT_EQ(sorted[2], "beta");
    EXPECT_TRUE((sorted[3] == "Scan" && sorted[4] == "SCAN") || (sorted[3] == "SCAN" && sorted[4] == "Scan"));
}

TEST(ProfileWrite, TheSameFileTwiceFailsTheSecondTime) {
    const std::vector<ProfileRecord> file = named("F", 3);
    ProfileWritePlan first = PrepareProfilesWrite(named("D", 2), file);
    ASSERT_TRUE(first.writable());
    ProfileWritePlan second = PrepareProfilesWrite(first.profiles, file);
    ASSERT_TRUE(second.duplicateName.has_value());
    EXPECT_EQ(*second.duplicateName, "F0");
}

}  // namespace
