// The receiver settings record in the settings file, and the state record's copy.
#include "GPSSetup.h"
#include "TempFolderTest.h"
#include "TestFiles.h"
#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks how receiver settings travel through a text settings file, how type and mode codes are
// classified, and what assigning one state record to another carries over. The file tests share a
// fixture that writes text into a temporary folder, loads it and serializes it into a newly
// constructed record; in Serialize, 0 reads from the loaded file and 1 writes to it. Most of them
// compare what comes back with literal values, and one goes the other way, saving a filled record
// and loading it again. The predicate and state tests touch no file.
class SetupFileTest : public TempFolderTest {
protected:
    // Serializes into a constructed record, so whatever the caller sees has passed through both
    // the constructor and the read. The checks are EXPECT because googletest's ASSERT macros
    // return without a value and cannot be used in a function that returns one.
    GPS::_Setup Read(const std::string& text) {
        WriteBytes(dir_ / "GPS.ini", text);
        UDBFileText file(PathOf("GPS.ini"));
        EXPECT_TRUE(file.Load());
        GPS::_Setup setup;
        EXPECT_TRUE(setup.Serialize(file, 0));
        return setup;
    }
};

// A key missing from the file does not leave the constructed value in place: reading puts in a
// default of its own. Type, for example, goes from 5 to 0 and AllowFloat from 0 to 2. Changing a
// constructor default therefore does not change what an incomplete file gives.
TEST_F(SetupFileTest, AnEmptyFileGivesTheReadDefaultsNotTheConstructedOnes) {
    const GPS::_Setup fresh;
    const GPS::_Setup read = Read("");
    EXPECT_EQ(fresh.Type, 5);
    EXPECT_EQ(read.Type, 0);
    EXPECT_EQ(fresh.ElevationMask, 8);
    EXPECT_EQ(read.ElevationMask, 5);
    EXPECT_DOUBLE_EQ(fresh.X, 0.04);
    EXPECT_DOUBLE_EQ(read.X, 0.35);
    EXPECT_DOUBLE_EQ(fresh.ZoneCM, 153.0);
    EXPECT_DOUBLE_EQ(read.ZoneCM, 0.0);
    EXPECT_EQ(fresh.AllowFloat, 0);
    EXPECT_EQ(read.AllowFloat, 2);
    // With neither limits nor flag in the file, the record counts as using the default limits.
    EXPECT_TRUE(read.Default);
    EXPECT_DOUBLE_EQ(read.Z, 2.0);
    EXPECT_DOUBLE_EQ(read.Time, 2.0);
    EXPECT_EQ(read.Satellites, 4);
    EXPECT_EQ(read.Mode, 1);
    EXPECT_EQ(read.RadioBaud, 38400);
    EXPECT_EQ(read.OutputMessage.PC.Port, 1);
    EXPECT_EQ(read.OutputMessage.GPS.Baud, 4800);
}

// Without a "Default" key, a stored limit is enough to make Default false. An explicit flag takes
// precedence: the second text holds the same X of 0.1 and still reads as true.
TEST_F(SetupFileTest, LimitsOfAnOlderFileCountWithoutTheFlag) {
    const GPS::_Setup read = Read("\"Accuracy\" {\r\n  \"X\" = 0.1\r\n}\r\n");
    EXPECT_FALSE(read.Default);
    EXPECT_DOUBLE_EQ(read.X, 0.1);
    EXPECT_TRUE(Read("\"Accuracy\" {\r\n  \"X\" = 0.1\r\n  \"Default\" = 1\r\n}\r\n").Default);
}

TEST_F(SetupFileTest, OldTypeCodesNameTheCorrectionMode) {
    struct Case {
        int type;
        int mode;
        int readType;
        int readMode;
    };
    // Types 3, 6 and 7 are folded into a base type and replace the stored mode: 3 with mode 1
    // becomes type 2 with mode 4, and 7 with mode 1 becomes 5 with mode 5. The last two rows show
    // that types 5 and 8 keep the mode they were stored with.
    const Case cases[] = {{3, 1, 2, 4}, {6, 2, 5, 4}, {7, 1, 5, 5}, {5, 3, 5, 3}, {8, 6, 8, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const GPS::_Setup read = Read("\"Type\" = " + std::to_string(c.type) +
                                      "\r\n\"Mode\" = " + std::to_string(c.mode) + "\r\n");
        EXPECT_EQ(read.Type, c.readType);
        EXPECT_EQ(read.Mode, c.readMode);
    }
}

TEST_F(SetupFileTest, PortLettersBecomeIndexes) {
    struct Case {
        int stored;
        int port;
    };
    // Codes 97 to 100 are the ASCII letters a to d and lose 97, so 99 gives 2. A plain index such
    // as 3 stays, while 101, just past d, and 7 fall back to 0.
    const Case cases[] = {{99, 2}, {97, 0}, {100, 3}, {101, 0}, {7, 0}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const GPS::_Setup read =
            Read("\"OutputMessage\" {\r\n  \"GPS\" {\r\n    \"Port\" = " + std::to_string(c.stored) +
                 "\r\n  }\r\n}\r\n");
        EXPECT_EQ(read.OutputMessage.GPS.Port, c.port);
    }
}

TEST_F(SetupFileTest, EveryKeySurvivesAFile) {
    GPS::_Setup setup;
    // A type that reading leaves alone; 3, 6 or 7 would come back changed, along with the mode.
    setup.Type = 8;
    setup.Mode = 6;
    setup.RadioPort = 3;
    setup.RadioBaud = 115200;
    setup.ElevationMask = 12;
    setup.SingleFreq = true;
    setup.DisableGlonass = true;
    setup.Glide = true;
    setup.Egnos = true;
    setup.Rate = 20;
    setup.AutoAverage = true;
    setup.TotalNo = 3;
    setup.MultiBase = true;
    setup.RTCMOutput = true;
    setup.RTCM3 = true;
    setup.BaseLock = true;
    setup.BaseNo = 2;
    setup.ZoneCM = -99.0;
    setup.Default = false;
    setup.X = 0.1;
    setup.Z = 0.2;
    setup.Time = 3.5;
    setup.Satellites = 6;
    // Differs from both the constructed 0 and the read default 2, so a lost key cannot pass
    // unnoticed.
    setup.AllowFloat = 1;
    setup.Reverse = true;
    setup.DelayOff = 45.0;
    setup.PreStart = true;
    setup.PreStartTime.Day = 3;
    setup.PreStartTime.Hour = 6;
    setup.PreStartTime.Minute = 30;
    setup.OutputMessage.GPS.Port = 2;
    setup.OutputMessage.GPS.Rate = 0.2;
    setup.OutputMessage.GPS.GST = true;
    setup.OutputMessage.PC.NovatelLog = true;
    setup.GlonassLockout = -2;
    // Set only to show below that it does not come back.
    setup.IsBase = true;
    {
        // This file object lives only in the inner block; the check below loads a second one, so
        // the values must have come from disk.
        UDBFileText file(PathOf("GPS.ini"));
        EXPECT_TRUE(setup.Serialize(file, 1));
        ASSERT_TRUE(file.Save());
    }
    UDBFileText file(PathOf("GPS.ini"));
    ASSERT_TRUE(file.Load());
    GPS::_Setup read;
    read.Serialize(file, 0);
    EXPECT_EQ(read.Type, 8);
    EXPECT_EQ(read.Mode, 6);
    EXPECT_EQ(read.RadioPort, 3);
    EXPECT_EQ(read.RadioBaud, 115200);
    EXPECT_EQ(read.ElevationMask, 12);
    EXPECT_TRUE(read.SingleFreq && read.DisableGlonass && read.Glide && read.Egnos);
    EXPECT_EQ(read.Rate, 20);
    EXPECT_TRUE(read.AutoAverage && read.MultiBase && read.RTCMOutput && read.RTCM3 && read.BaseLock);
    EXPECT_EQ(read.TotalNo, 3);
    EXPECT_EQ(read.BaseNo, 2);
    EXPECT_DOUBLE_EQ(read.ZoneCM, -99.0);
    EXPECT_FALSE(read.Default);
    EXPECT_DOUBLE_EQ(read.X, 0.1);
    EXPECT_DOUBLE_EQ(read.Z, 0.2);
    EXPECT_DOUBLE_EQ(read.Time, 3.5);
    EXPECT_EQ(read.Satellites, 6);
    EXPECT_EQ(read.AllowFloat, 1);
    EXPECT_TRUE(read.Reverse && read.PreStart);
    EXPECT_DOUBLE_EQ(read.DelayOff, 45.0);
    EXPECT_EQ(read.PreStartTime.Day, 3);
    EXPECT_EQ(read.PreStartTime.Hour, 6);
    EXPECT_EQ(read.PreStartTime.Minute, 30);
    EXPECT_EQ(read.OutputMessage.GPS.Port, 2);
    EXPECT_DOUBLE_EQ(read.OutputMessage.GPS.Rate, 0.2);
    EXPECT_TRUE(read.OutputMessage.GPS.GST);
    // Left unset beside GST, which shows that the two neighbouring flags are not mixed up.
    EXPECT_FALSE(read.OutputMessage.GPS.GGA);
    EXPECT_TRUE(read.OutputMessage.PC.NovatelLog);
    EXPECT_EQ(read.GlonassLockout, -2);
    EXPECT_FALSE(read.IsBase); // never stored
    EXPECT_TRUE(read.IsTopcon() == false && read.IsLBandMode() && !read.IsRtcaSlave());
}

TEST(SetupPredicates, FamiliesAndModes) {
    for (int type = 0; type <= 8; ++type) {
        EXPECT_EQ(GPS::IsTopconType(type), type >= 1 && type <= 4) << type;
        EXPECT_EQ(GPS::IsNovatelType(type), type == 5) << type;
    }
    for (int mode = 0; mode <= 7; ++mode)
        EXPECT_EQ(GPS::IsLBandMode(mode), mode == 4 || mode == 6) << mode;
    // Relies on the constructed Type of 5: mode 5 makes an RTCA slave with that type, but not with
    // type 1.
    GPS::_Setup setup;
    setup.Mode = 5;
    EXPECT_TRUE(setup.IsRtcaSlave());
    setup.Type = 1;
    EXPECT_FALSE(setup.IsRtcaSlave());
}

TEST(StateCopy, KeepsTheTargetsDualAntennaAndSentenceBookkeeping) {
    GPS::_State source;
    source.quality = 4;
    source.grid.position = UVector::Coord3(1, 2, 3);
    source.satellites.inView.At(1).AddNew().prn = 70;
    source.satellites.usedPrns.Add(5);
    source.satellites.usedSystems.Add(GPS::System::Galileo);
    source.radios.At(0).age = 1.5;
    source.terraStar.status = UString("Active & Locked");
    std::strcpy(source.datum, "WGS84");
    source.align.length = 9.0;
    source.alignHeading = UDegree(30.0);
    source.gsaSeen = 1;
    source.gsvSeen = 1;
    source.lastWasGsa = 1;
    source.gsaEpochTime = 77;
    source.wasAdequate = 1;
    source.watchdogArmed = 1;
    source.watchdogTime = 55;
    source.ggaSeen = 1;

    GPS::_State target;
    // Given a value unlike the source's 9.0, so that keeping it can be told from copying it and
    // from resetting it.
    target.align.length = 2.0;
    target = source;
    EXPECT_EQ(target.quality, 4);
    EXPECT_DOUBLE_EQ(target.grid.position.y, 2.0);
    EXPECT_EQ(target.satellites.inView.At(1).At(0).prn, 70);
    EXPECT_EQ(target.satellites.usedPrns.Count(), 1u);
    // Stops the test here if the list is empty, before the next line reads its first element.
    ASSERT_EQ(target.satellites.usedSystems.Count(), 1u);
    EXPECT_EQ(target.satellites.usedSystems.Get(0), GPS::System::Galileo);
    EXPECT_DOUBLE_EQ(target.radios.Get(0).age, 1.5);
    EXPECT_STREQ(target.terraStar.status.NarrowText(), "Active & Locked");
    EXPECT_STREQ(target.datum, "WGS84");
    EXPECT_DOUBLE_EQ(target.align.length, 2.0);
    EXPECT_DOUBLE_EQ(target.alignHeading.Value(), 0.0);
    // Each of these is 1 in the source, so a single one copied by mistake makes the sum nonzero.
    EXPECT_EQ(target.gsaSeen + target.gsvSeen + target.lastWasGsa + target.wasAdequate +
                  target.watchdogArmed + target.ggaSeen,
              0);
    EXPECT_EQ(target.gsaEpochTime, 0);
    EXPECT_EQ(target.watchdogTime, 0);

    // A deep copy: changing the source leaves the copy alone.
    source.satellites.inView.At(1).At(0).prn = 71;
    EXPECT_EQ(target.satellites.inView.At(1).At(0).prn, 70);
}

} // namespace
