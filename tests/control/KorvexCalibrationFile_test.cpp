// "Korvex.csv": the lines a save writes, which lines a load takes (all ten fields plain 16-bit numbers),
// the last line of the serial number winning, and a save that cannot be made leaving the file whole.

#include "KorvexCalibrationFile.h"

#include "TempFolderTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSerial = 1305u << 16 | 1u;

class KorvexFileTest : public TempFolderTest {
protected:
    KorvexCalibrationFile File() const { return KorvexCalibrationFile(UString(PathOf("Korvex.csv"))); }
    std::string Text() const {
        std::ifstream file(dir_ / "Korvex.csv", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& text) const {
        std::ofstream file(dir_ / "Korvex.csv", std::ios::binary);
        file << text;
    }
    static void Gains(uint16_t first, uint16_t gains[KorvexCalibrationFile::kGains]) {
        for (uint16_t i = 0; i < KorvexCalibrationFile::kGains; ++i)
            gains[i] = uint16_t(first + i);
    }
};

TEST(KorvexFileLine, TheLineOfASave) {
    uint16_t gains[KorvexCalibrationFile::kGains] = {1000, 0, 65535, 7, 1, 2, 3, 999};
    EXPECT_EQ(std::string(KorvexCalibrationFile::Line(kSerial, gains).NarrowText()), "01305,00001,1000,0,65535,7,1,2,3,999");
}

TEST(KorvexFileLine, OnlyALineOfTenPlainSixteenBitFieldsIsTaken) {
    struct Case {
        const char* line;
        bool taken;
    };
    const Case cases[] = {
        {"01305,00001,1000,1001,1002,1003,1004,1005,1006,1007", true},
        {"01305,00001,1000,1001,1002,1003,1004,1005,1006,1007\r\n", true},
        {"1305,1,0,0,0,0,0,0,0,65535", true},
        {"01305,00001,1000,1001,1002,1003,1004,1005,1006", false},      // short
        {"01305,00001,1000,1001,1002,1003,1004,1005,1006,1007,1", false}, // long
        {"01305,00001,1000,1001,1002,1003,1004,1005,1006,65536", false},  // past 16 bits
        {"01305,00001,1000,1001,1002,-1003,1004,1005,1006,1007", false},
        {"01305,00001,1000,1001,1002,1003,1004,1005,1006,1007x", false},
        {"01305,00001,1000,1001,,1003,1004,1005,1006,1007", false},
        {"01305, 00001,1000,1001,1002,1003,1004,1005,1006,1007", false},
        {"", false},
    };
    for (const Case& c : cases) {
        uint16_t fields[2 + KorvexCalibrationFile::kGains] = {};
        EXPECT_EQ(KorvexCalibrationFile::ParseLine(c.line, fields), c.taken) << c.line;
    }
}

// Two saves append two lines; the load takes the second. Lines of other modules and broken lines are
// passed over.
TEST_F(KorvexFileTest, TheLastValidLineOfTheSerialNumberIsLoaded) {
    uint16_t gains[KorvexCalibrationFile::kGains];
    Gains(1000, gains);
    ASSERT_TRUE(File().Append(kSerial, gains));
    Gains(2000, gains);
    ASSERT_TRUE(File().Append(kSerial, gains));
    Gains(3000, gains);
    ASSERT_TRUE(File().Append(kSerial + 1, gains));
    EXPECT_EQ(Text(), "01305,00001,1000,1001,1002,1003,1004,1005,1006,1007\r\n"
                      "01305,00001,2000,2001,2002,2003,2004,2005,2006,2007\r\n"
                      "01305,00002,3000,3001,3002,3003,3004,3005,3006,3007\r\n");
    uint16_t loaded[KorvexCalibrationFile::kGains] = {};
    ASSERT_TRUE(File().Find(kSerial, loaded));
    EXPECT_EQ(loaded[0], 2000);
    EXPECT_EQ(loaded[7], 2007);

    // A later broken line of the module changes nothing.
    Write(Text() + "01305,00001,9000,9001\n");
    ASSERT_TRUE(File().Find(kSerial, loaded));
    EXPECT_EQ(loaded[0], 2000);
    EXPECT_FALSE(File().Find(1306u << 16 | 1u, loaded));
}

TEST_F(KorvexFileTest, NoFileLoadsNothing) {
    uint16_t loaded[KorvexCalibrationFile::kGains] = {};
    EXPECT_FALSE(File().Find(kSerial, loaded));
}

// A last line cut by a power loss is ended before the next save's line.
TEST_F(KorvexFileTest, ASaveAfterACutLineKeepsItsLineWhole) {
    Write("01305,00001,1000,10");
    uint16_t gains[KorvexCalibrationFile::kGains];
    Gains(500, gains);
    ASSERT_TRUE(File().Append(kSerial, gains));
    uint16_t loaded[KorvexCalibrationFile::kGains] = {};
    ASSERT_TRUE(File().Find(kSerial, loaded));
    EXPECT_EQ(loaded[0], 500);
}

// A save that cannot be made says so and leaves the old file as it was.
TEST_F(KorvexFileTest, ASaveThatCannotBeMadeFailsAndKeepsTheFile) {
    uint16_t gains[KorvexCalibrationFile::kGains];
    Gains(1000, gains);
    ASSERT_TRUE(File().Append(kSerial, gains));
    const std::string before = Text();
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
        EXPECT_FALSE(File().Append(kSerial, gains));
        chmod(dir_.c_str(), 0700);
        EXPECT_EQ(Text(), before);
    }
    // A folder in the file's place (root may write anywhere, but not there).
    const KorvexCalibrationFile inFolder(UString(PathOf("Folder")));
    std::filesystem::create_directory(dir_ / "Folder");
    EXPECT_FALSE(inFolder.Append(kSerial, gains));
    EXPECT_FALSE(KorvexCalibrationFile(UString(PathOf("Missing/Korvex.csv"))).Append(kSerial, gains));
}

} // namespace
