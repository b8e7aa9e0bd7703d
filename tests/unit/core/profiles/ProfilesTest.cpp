#include "core/profiles/Profiles.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace orvane;

namespace {

Profile profile(const std::string& name, uint32_t protocol = 0, const std::string& url = "ftp://host/") {
    Profile p;
    p.name = name;
    p.protocol = protocol;
    p.url = url;
    return p;
}

std::vector<Profile> named(const std::string& stem, size_t n) {
    std::vector<Profile> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(profile(stem + std::to_string(i)));
    return out;
}

std::vector<std::string> names(const std::vector<Profile>& ps) {
    std::vector<std::string> out;
    for (const Profile& p : ps)
        out.push_back(p.name);
    return out;
}

// The terminator positions of the record's texts.
const size_t kTerminators[] = {15, 215, 276, 359, 375, 407, 439};

TEST(ProfileFile, EveryByteTravelsAndIntegersAreLittleEndian) {
    std::mt19937 random(7);
    std::string record(440, '\0');
    for (char& c : record)
        c = char(random());
    for (size_t t : kTerminators)
        record[t] = 0;
    record.replace(16, 8, std::string("\x04\x03\x02\x01\x08\x07\x06\x05", 8));
    record[3] = 0;  // a short name; the bytes after its terminator are carried all the same
    std::vector<Profile> ps;
    ASSERT_TRUE(ParseProfileFile(record + record, "p.pr", ps).ok());
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].name, record.substr(0, 3));
    EXPECT_EQ(ps[0].protocol, 0x01020304u);
    EXPECT_EQ(ps[0].value20, 0x05060708u);
    EXPECT_EQ(FormatProfileFile(ps), record + record);
}

TEST(ProfileFile, TerminatorsAreForcedWhenWritten) {
    std::vector<Profile> ps;
    ASSERT_TRUE(ParseProfileFile(std::string(440, 'A'), "p.pr", ps).ok());
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].name, std::string(15, 'A'));
    EXPECT_EQ(ps[0].url, std::string(191, 'A'));
    EXPECT_EQ(ProfileProtocolName(ps[0].protocol), "");
    const std::string back = FormatProfileFile(ps);
    for (size_t i = 0; i < back.size(); ++i) {
        const bool terminator = std::find(std::begin(kTerminators), std::end(kTerminators), i) != std::end(kTerminators);
        EXPECT_EQ(back[i], terminator ? '\0' : 'A') << i;
    }
    ps[0].name = "0123456789abcdefXYZ";
    EXPECT_EQ(FormatProfileFile(ps).substr(0, 16), std::string("0123456789abcde\0", 16));
}

TEST(ProfileFile, SizesAndFileErrors) {
    std::vector<Profile> ps;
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

TEST(ProfileWrite, FortyAtMost) {
    const std::vector<Profile> device = named("Dev", 38);
    const std::vector<Profile> file = named("File", 5);
    ProfileWritePlan two = PrepareProfilesWrite(device, {file[0], file[1]});
    EXPECT_TRUE(two.writable());
    EXPECT_EQ(two.profiles.size(), 40u);
    EXPECT_EQ(two.added, 2u);
    ProfileWritePlan three = PrepareProfilesWrite(device, {file[0], file[1], file[2]});
    EXPECT_TRUE(three.tooMany);
    EXPECT_FALSE(three.writable());
}

TEST(ProfileWrite, DuplicateNamesAreExactAndCaseCounts) {
    const std::vector<Profile> device = {profile("Scan"), profile("beta"), profile("Alpha")};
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
    const std::vector<Profile> file = named("F", 3);
    ProfileWritePlan first = PrepareProfilesWrite(named("D", 2), file);
    ASSERT_TRUE(first.writable());
    ProfileWritePlan second = PrepareProfilesWrite(first.profiles, file);
    ASSERT_TRUE(second.duplicateName.has_value());
    EXPECT_EQ(*second.duplicateName, "F0");
}

}  // namespace
