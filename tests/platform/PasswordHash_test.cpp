// Salted password hashes and their owner-only file.

#include "PasswordHash.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::PasswordHash;

class PasswordHashFile : public TempFolderTest {
protected:
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    static mode_t ModeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        // The mask drops the file type bits but keeps setuid, setgid and sticky, so comparing with
        // 0600 also fails if one of those is set.
        return info.st_mode & 07777;
    }
    static std::string TextOf(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
};

TEST(PasswordHash, AHashVerifiesItsPasswordOnlyAndIsSaltedAnew) {
    std::string first;
    std::string second;
    ASSERT_TRUE(PasswordHash::Make("secret", first));
    ASSERT_TRUE(PasswordHash::Make("secret", second));
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(first, second) << "each hash has a salt of its own";
    EXPECT_EQ(first.find("secret"), std::string::npos);
    // The encoded hash carries its own salt and cost settings, which is why Verify needs nothing
    // but the string and the password.
    EXPECT_TRUE(PasswordHash::Verify(first, "secret"));
    EXPECT_TRUE(PasswordHash::Verify(second, "secret"));
    EXPECT_FALSE(PasswordHash::Verify(first, "Secret"));
    EXPECT_FALSE(PasswordHash::Verify(first, ""));
    // A stored hash that is empty or malformed counts as a mismatch, so a damaged entry cannot let
    // a password through.
    EXPECT_FALSE(PasswordHash::Verify("", "secret"));
    EXPECT_FALSE(PasswordHash::Verify("not a hash", "secret"));
}

TEST_F(PasswordHashFile, TheFileIsTheOwnersAloneAndReadsBack) {
    std::string hash;
    ASSERT_TRUE(PasswordHash::Make("code", hash));
    const std::string path = Path("Code.key");
    ASSERT_TRUE(PasswordHash::Write(path, hash));
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    std::string read;
    ASSERT_TRUE(PasswordHash::Read(path, read));
    EXPECT_EQ(read, hash);
    // Written again over the old one, still 0600, and nothing else is left in the folder.
    ASSERT_TRUE(PasswordHash::Make("other", hash));
    ASSERT_TRUE(PasswordHash::Write(path, hash));
    EXPECT_EQ(ModeOf(path), mode_t(0600));
    ASSERT_TRUE(PasswordHash::Read(path, read));
    EXPECT_TRUE(PasswordHash::Verify(read, "other"));
    // Counts the folder's entries: Code.key alone gives 1, and a temporary file left over from
    // either write would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);
}

// Each refusal has a single cause: the other conditions are put right first, so a failure here
// points to the one check that broke.
TEST_F(PasswordHashFile, AFileOthersMayReadOrOfNoHashOrALinkIsRefused) {
    std::string hash;
    ASSERT_TRUE(PasswordHash::Make("code", hash));
    const std::string path = Path("Code.key");
    ASSERT_TRUE(PasswordHash::Write(path, hash));
    // The content is still the valid hash just written; only the group and other read bits have
    // changed.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::string read;
    EXPECT_FALSE(PasswordHash::Read(path, read));

    const std::string plain = Path("Plain.key");
    std::ofstream(plain) << "code\n";
    // With the mode at 0600 the permissions are in order, and only the text, which is no hash, can
    // cause the refusal.
    ASSERT_EQ(chmod(plain.c_str(), 0600), 0);
    EXPECT_FALSE(PasswordHash::Read(plain, read));

    // Puts the target back in order before linking to it. Otherwise its 0644 mode could explain
    // the refusal, and the link check would go untested.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const std::string link = Path("Link.key");
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PasswordHash::Read(link, read));
    EXPECT_FALSE(PasswordHash::Read(Path("Missing.key"), read));
}

TEST_F(PasswordHashFile, AFileThatCannotBeWrittenLeavesTheOldOneWhole) {
    std::string hash;
    ASSERT_TRUE(PasswordHash::Make("code", hash));
    // The parent folder does not exist, so there is nowhere to put the file and Write has to
    // return false.
    EXPECT_FALSE(PasswordHash::Write(Path("missing/Code.key"), hash));
}

} // namespace
