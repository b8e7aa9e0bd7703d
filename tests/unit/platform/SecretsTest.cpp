/*
 * Checks the sealing of secrets under a key file, and the LDAP configuration file that stores its
 * passwords that way. A sealer is bound to a folder: sealing makes the key there on first use,
 * while opening only reads it and gives nothing when the key is missing or the text does not fit.
 * Sealers on different folders play different users. The tests look at the files on disk as well
 * as at the results, since the mode, size and number of files are part of what is promised.
 */
#include "platform/Secrets.h"

#include "core/ldap/LdapServerConfig.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

using namespace orvane;
using orvane::platform::SodiumSecretSealer;

namespace {

// Binary mode keeps the bytes as they are; a file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Hidden files are listed as well, so a forgotten temporary file would show up. The set makes the
// comparison independent of the order of the folder.
std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(Secrets, SealsUnderAKeyFileOfMode0600MadeOnFirstUse) {
    testsupport::ScratchDir dir("secrets");
    const std::string folder = dir.str() + "/Karst";
    SodiumSecretSealer sealer(folder);
    std::string error;
    const auto sealed = sealer.seal("pass word", &error);
    ASSERT_TRUE(sealed) << error;
    // "pass word" has 9 characters; sealedLength tells beforehand how long the sealed text will
    // be, which matters for fields of fixed size.
    EXPECT_EQ(sealed->size(), sealer.sealedLength(9));
    EXPECT_EQ(sealed->find("pass"), std::string::npos);
    for (char c : *sealed)
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << "printable: " << int(c);
    EXPECT_EQ(sealer.open(*sealed), "pass word");
    EXPECT_NE(*sealer.seal("pass word", &error), *sealed) << "a fresh nonce every time";

    struct stat st {};
    ASSERT_EQ(::stat(sealer.keyFile().c_str(), &st), 0);
    // The mask leaves only the permission bits, as st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(entries(folder), std::set<std::string>{platform::SECRET_KEY_FILE_NAME}) << "no temporary file left";
}

TEST(Secrets, AnotherKeyOrDamagedTextDoesNotOpen) {
    testsupport::ScratchDir dir("secrets");
    SodiumSecretSealer mine(dir.str() + "/me"), theirs(dir.str() + "/them");
    std::string error;
    const std::string sealed = *mine.seal("secret", &error);
    EXPECT_FALSE(theirs.open(sealed));
    std::string tampered = sealed;
    // Picks a letter that differs from the one in place, so the text is sure to change while its
    // length stays the same.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(mine.open(tampered));
    EXPECT_FALSE(mine.open("not base64 at all!"));
    EXPECT_FALSE(mine.open(""));
    EXPECT_FALSE(SodiumSecretSealer(dir.str() + "/nobody").open(sealed)) << "no key file: nothing opens";
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/nobody")) << "opening never makes a key";
}

TEST(Secrets, ADamagedKeyFileIsNeitherUsedNorReplaced) {
    testsupport::ScratchDir dir("secrets");
    SodiumSecretSealer sealer(dir.str());
    // The temporary stream closes at the end of this statement, so the five bytes are on disk
    // before seal looks for its key of 32.
    std::ofstream(sealer.keyFile()) << "short";
    std::string error;
    EXPECT_FALSE(sealer.seal("x", &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    // The file must stay as it was: a new key in its place would end every chance of opening what
    // was sealed under the old one.
    EXPECT_EQ(slurp(sealer.keyFile()), "short");
}

TEST(Secrets, ProcessesThatMakeTheKeyAtOnceAgreeOnOne) {
    testsupport::ScratchDir dir("secrets");
    // Sized before the threads start, so each can write its own element without a lock.
    std::vector<std::string> sealed(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sealed.size(); ++i)
        threads.emplace_back([&, i] {
            std::string error;
            // Each thread has its own sealer, as separate processes would, and they meet only in
            // the folder. A failed seal becomes "" and shows up below, where it does not open.
            sealed[i] = SodiumSecretSealer(dir.str()).seal("same", &error).value_or("");
        });
    for (auto& t : threads)
        t.join();
    // A new sealer takes the key that ended up on disk. Had any thread sealed under a key of its
    // own that was then replaced, its text would not open here.
    SodiumSecretSealer sealer(dir.str());
    for (const std::string& s : sealed)
        EXPECT_EQ(sealer.open(s), "same");
    EXPECT_EQ(entries(dir.str()).size(), 1u);
}

TEST(Secrets, LdapPasswordsRoundTripThroughTheFileAndStayClosedToOtherUsers) {
    testsupport::ScratchDir dir("secrets");
    SodiumSecretSealer mine(dir.str() + "/me"), theirs(dir.str() + "/them");
    const std::string path = dir.str() + "/LDAPCfg.cfg";
    // The longest password that fits its field sealed.
    EXPECT_EQ(MaxLdapPasswordLength(mine), 149u);
    LdapServerConfig a, b;
    a.m_strServerName = "ldap1";
    a.m_strAccount = "cn=admin";
    a.m_strPassword = "s3cret pass";
    b.m_strServerName = "ldap2";
    // Exactly the limit checked above, so a field too small by one character would show in the
    // round trip.
    b.m_strPassword = std::string(149, 'p');
    ASSERT_TRUE(WriteLdapConfigFile(path, {a, b}, mine).ok);
    const std::string bytes = slurp(path);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_NE(bytes.find(LDAP_SEALED_PASSWORD_MARK), std::string::npos);

    const LdapConfigRead back = ReadLdapConfigFile(path, &mine);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.servers[0].m_strPassword, "s3cret pass");
    EXPECT_EQ(back.servers[1].m_strPassword, b.m_strPassword);

    const LdapConfigRead other = ReadLdapConfigFile(path, &theirs);
    // A password that cannot be opened does not fail the read: the entry keeps its other fields,
    // and its password is empty and flagged.
    ASSERT_TRUE(other.ok);
    EXPECT_TRUE(other.servers[0].m_bPasswordUnreadable);
    EXPECT_EQ(other.servers[0].m_strPassword, "");
    EXPECT_EQ(other.servers[0].m_strServerName, "ldap1");
}
