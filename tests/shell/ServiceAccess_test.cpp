// The service access code: the factory code opens in either case, wrong codes are limited to three a
// minute, a changed code is kept only as a salted hash in an owner-only file.

#include "ServiceAccess.h"

#include "TempFolderTest.h"
#include "TestPaths.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// Runs each test on a fake clock that starts at 50 s and moves only through AdvanceSeconds, so the
// one-minute limit is tested without waiting. The order of the members matters: time_ is built on
// clock_ and so must come after it, and is destroyed before it.
class ServiceAccessTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        clock_.SetMonotonicMicroseconds(50000000);
        access_.SetFile(PathOf("ServiceCode.key"));
    }
    std::string File() const { return (dir_ / "ServiceCode.key").string(); }
    // Widened before the multiplication: in 32 bits the microseconds would wrap after 4294
    // seconds.
    void AdvanceSeconds(uint32_t seconds) { clock_.Advance(uint64_t(seconds) * 1000000u); }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    ServiceAccess access_;
};

using Result = ServiceAccess::Result;

TEST_F(ServiceAccessTest, TheFactoryCodeOpensInEitherCaseAndAWrongOneDoesNot) {
    EXPECT_EQ(access_.Check(UString("PRAMLIX")), Result::Open);
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Open);
    EXPECT_EQ(access_.Check(UString("Pramlix")), Result::Open);
    EXPECT_EQ(access_.Check(UString("pramli")), Result::Wrong);
    // Only the second wrong code, so the answer is still Wrong and not Locked.
    EXPECT_EQ(access_.Check(UString("")), Result::Wrong);
    EXPECT_FALSE(std::filesystem::exists(File())) << "checking writes nothing";
}

// Counted from the first wrong code, the wrong ones fall at 0, 10 and 20 s. At 59 s the gate is
// still locked; at 61 s the first has aged out and one try is free. That try fails, leaving 10, 20
// and 61, so the gate locks again until the one at 10 has aged out, at 72 s. Tries made while
// locked do not count, or the one at 61 s would be refused too.
TEST_F(ServiceAccessTest, ThreeWrongCodesInAMinuteLockTheGateUntilTheOldestIsAMinuteOld) {
    EXPECT_EQ(access_.Check(UString("one")), Result::Wrong);
    AdvanceSeconds(10);
    EXPECT_EQ(access_.Check(UString("two")), Result::Wrong);
    AdvanceSeconds(10);
    EXPECT_EQ(access_.Check(UString("three")), Result::Wrong);
    // Even the right code is not checked now.
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Locked);
    AdvanceSeconds(39);
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Locked);
    AdvanceSeconds(2);
    EXPECT_EQ(access_.Check(UString("four")), Result::Wrong) << "one try free again";
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Locked);
    AdvanceSeconds(11);
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Open);
    // A right code clears the count.
    EXPECT_EQ(access_.Check(UString("five")), Result::Wrong);
    // Without the clearing, the wrong codes at 20 and 61 s would still count at 72 s, and this one
    // would be Locked.
    EXPECT_EQ(access_.Check(UString("six")), Result::Wrong);
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Open);
}

TEST_F(ServiceAccessTest, AChangedCodeIsKeptOnlyAsASaltedHashInAnOwnerOnlyFile) {
    ASSERT_TRUE(access_.SetCode(UString("Harvest42")));
    struct stat info {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, mode_t(0600));
    std::ifstream file(File(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(text.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(text.find("harvest42"), std::string::npos);
    EXPECT_EQ(text.find("Harvest42"), std::string::npos);
    EXPECT_EQ(access_.Check(UString("HARVEST42")), Result::Open);
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Wrong) << "the factory code no longer opens";
}

// A file that is there but cannot be used opens nothing: the factory code would undo a changed one.
TEST_F(ServiceAccessTest, AFileOthersMayReadOpensNothing) {
    ASSERT_TRUE(access_.SetCode(UString("Harvest42")));
    // Only the mode changes; the stored hash is still the one for the changed code.
    ASSERT_EQ(chmod(File().c_str(), 0644), 0);
    EXPECT_EQ(access_.Check(UString("harvest42")), Result::Wrong);
    EXPECT_EQ(access_.Check(UString("pramlix")), Result::Wrong);
}

// The factory code is nowhere in the program's text.
TEST_F(ServiceAccessTest, TheClearCodeIsInNoSourceFile) {
    // The tests folder is not in the list, as this test spells the code out itself.
    for (const char* folder : {"shell", "control", "setup", "platform", "data"}) {
        const std::filesystem::path root = std::filesystem::path(TestDataDir()).parent_path().parent_path() / folder;
        // The directory iterator would throw on a folder that does not exist.
        if (!std::filesystem::exists(root)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.file_size() > 4 * 1024 * 1024) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // Lower-cased first, so that a spelling in any case is found.
            for (char& c : text)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(text.find("pramlix"), std::string::npos) << entry.path();
        }
    }
}

} // namespace
