// Base-station mode: the base configuration texts and the read-back of the averaged and the reference
// position from a peer on a pseudo-terminal that answers inside or outside the 3 s window.
#include "ReceiverCommandFixture.h"

namespace {

// Checks the base-station commands of receiver_ by comparing the text they send and by feeding
// replies while a fake clock runs. SetUp leaves a Type 1 receiver and a known position in base_;
// tests switch to Type 5 where its texts differ. A command call starts the work, RunText or Step
// moves it on, and LastResult then gives -1 while it runs, 1 for success and 0 for failure.
// Read-backs take base_ by reference and fill it later from a valid position line, so the failure
// tests check that the old values stay.
class BaseModeTest : public ReceiverCommandTest {
protected:
    void SetUp() override {
        ReceiverCommandTest::SetUp();
        receiver_.Type = 1;
        // Ports count from 0, so 2 appears as dev/ser/c in the Type 1 texts, with the rate set on
        // the next line.
        receiver_.RadioPort = 2;
        receiver_.RadioBaud = 9600;
        receiver_.ElevationMask = 10;
        receiver_.DisableGlonass = true;
        receiver_.OutputMessage.GPS = GPS::_Setup::PortRecord{};
        receiver_.OutputMessage.GPS.Port = 2; // the radio port: no output configuration
        // x is the longitude and y the latitude, with west and south negative. These values must
        // come out as W153d01m02.0000s and S27d28m12.3456s, or in decimal degrees as -153.01722222
        // and -27.47009600.
        base_.Position =
            UVector::Coord3(-(153.0 + 1.0 / 60 + 2.0 / 3600), -(27.0 + 28.0 / 60 + 12.3456 / 3600), 12.345);
        base_.Number = 0;
    }
    // Advances the clock and services until the clock has moved so far.
    void Step(uint32_t milliseconds) {
        // The clock counts microseconds, so each turn is 50 ms and a time that is no multiple of
        // 50 is rounded up. Servicing after every small advance lets a pause end and the wait
        // behind it start at its own time, which one large jump would not show.
        for (uint32_t t = 0; t < milliseconds; t += 50) {
            clock_.Advance(50000);
            receiver_.ServiceCommands();
        }
    }

    GPS::Base base_;
};

// Compares the text as a whole, so a line that is added, dropped or moved fails the test. The
// reset line has to stay last, behind the settings and the message requests.
TEST_F(BaseModeTest, TopconBaseAtASouthWestPosition) {
    ASSERT_TRUE(receiver_.ConfigureBase(base_));
    const std::string expected =
        "\rdm\rdm,dev/ser/a\rdm,dev/ser/b\rdm,dev/ser/c\rdm,dev/ser/d\rset,/par/raw/corr/ca/carrier,normal\r"
        "set,/par/raw/corr/ca/code,mpnew\rset,/par/raw/clp/loops,on\rset,/par/raw/clp/static,on\r"
        "set,/par/raw/clp2/loop,on\rset,/par/raw/msint,100\rset,/par/pos/msint,100\rset,/par/pos/mode/"
        "cur,sp\r"
        "set,/par/pos/datum/cur,W84\rset,/par/base/mode/,off\rset,/par/rover/mode/,off\rset,/par/rtcm/base/"
        "svm,0\r"
        "set,/par/cmr/base/motion,static\rset,/par/cmr/base/glo/type,3\r"
        "set,/par/pos/glo/sat,off\r"
        "set,/par/raw/elm,10\rset,/par/pos/elm,10\rset,/par/out/elm/cur/log,10\rset,/par/out/elm/cur/"
        "term,10\r"
        "set,/par/dev/ser/c/rate,9600\rset,/par/dev/ser/c/rtscts,off\rset,/par/dev/ser/c/imode,none\r"
        "em,/dev/ser/c,cmr{/10:1,/0:1,/1:10}\r"
        "set,/par/dev/ser/c/oframe/mode,off\r"
        "set,/par/ref/pos//geo,{W84,S27d28m12.3456s,W153d01m02.0000s,012.34500}\r"
        "out,,nmea/ZDA:1.0\rem,,nmea/ZDA:20.0\rem,,jps/NP:1.0\rout,,jps/GS\rem,,jps/GS:20.0\rout,,jps/NS\r"
        "em,,jps/NS:20.0\rem,,jps/MP:1.0\r"
        "set,/par/reset,yes\r";
    EXPECT_EQ(RunText(), expected);
    EXPECT_EQ(LastResult(), 1);
}

TEST_F(BaseModeTest, StationsFramesOutputsAndGlonassMask) {
    receiver_.MultiBase = true;
    receiver_.RTCMOutput = true;
    receiver_.DisableGlonass = false;
    // Bit n-1 locks out satellite n: 0x5 is binary 101, so 1 and 3 are switched off and 2 stays
    // on, each by a sat line and a fcn line.
    receiver_.GlonassLockout = 0x5; // satellites 1 and 3
    struct Case {
        uint8_t number;
        uint8_t total;
        const char* station;
        const char* length;
    };
    // Number and total are both held to 1 to 4, so 0 of 0 becomes station 1 and 7 of 5 becomes
    // station 4. The lengths fit an equal share of the 1.0 period less 0.05: 1/1 gives 0.950, 1/4
    // gives 0.200, 1/2 gives 0.450 and 1/3 gives 0.283.
    const Case cases[] = {{0, 0, "stid,1\r", "length,0.950\r"},
                          {7, 5, "stid,4\r", "length,0.200\r"},
                          {2, 2, "stid,2\r", "length,0.450\r"},
                          {3, 3, "stid,3\r", "length,0.283\r"}};
    for (const Case& c : cases) {
        base_.Number = c.number;
        receiver_.TotalNo = c.total;
        ASSERT_TRUE(receiver_.ConfigureBase(base_));
        const std::string text = RunText();
        EXPECT_NE(text.find(std::string("set,/par/cmr/base/") + c.station), std::string::npos) << c.station;
        EXPECT_NE(text.find("set,/par/dev/ser/c/oframe/period,1.0\rset,/par/dev/ser/c/oframe/mode,on\r"
                            "set,/par/dev/ser/c/oframe/delay,0.030\rset,/par/dev/ser/c/oframe/" +
                            std::string(c.length)),
                  std::string::npos);
        // RTCM output is added behind the CMR request on the same port and does not replace it.
        EXPECT_NE(text.find("em,/dev/ser/c,cmr{/10:1,/0:1,/1:10}\rem,/dev/ser/c,rtcm{/1:5,/22:30,/3:30}\r"),
                  std::string::npos);
        EXPECT_NE(
            text.find("set,/par/pos/glo/sat,on\rset,/par/pos/glo/sat/1,off\rset,/par/pos/glo/fcn/1,off\r"
                      "set,/par/pos/glo/sat/2,on\rset,/par/pos/glo/fcn/2,on\rset,/par/pos/glo/sat/3,off\r"),
            std::string::npos);
    }
}

TEST_F(BaseModeTest, SecondsThatRoundUpCarryIntoTheMinute) {
    // With four decimals 59.99999 s would print as 60.0000. The carry has to run through the
    // minute, 59 to 60, and on into the degree, so 10d59m becomes E011d00m00.0000s.
    base_.Position = UVector::Coord3(10.0 + 59.0 / 60 + 59.99999 / 3600, 45.5, 100.0);
    ASSERT_TRUE(receiver_.ConfigureBase(base_));
    EXPECT_NE(RunText().find("{W84,N45d30m00.0000s,E011d00m00.0000s,100.00000}"), std::string::npos);
}

TEST_F(BaseModeTest, NovatelBase) {
    receiver_.Type = 5;
    // A port number beyond the range is held to the last one, so 6 is written as com4.
    receiver_.RadioPort = 6;
    receiver_.RTCMOutput = true;
    receiver_.RTCM3 = true;
    ASSERT_TRUE(receiver_.ConfigureBase(base_));
    EXPECT_EQ(RunText(),
              "\runlogall all_ports\rmarkcontrol mark2 disable\rserialconfig thisport 115200 n 8 1 n off\r"
              "ecutoff 10\rgloecutoff 10\rposave off\r"
              "fix position  -27.47009600 -153.01722222    12.3450\r"
              "com com4 9600 n 8 1 n off off\rserialconfig com4 9600 n 8 1 n off\recho com4 off\r"
              "interfacemode com4 none rtcmv3 off\rgeneratertkcorrections rtcmv3 com4\r"
              "log bestposa ontime 1\rlog bestvela ontime 1\rlog aveposa ontime 10\rlog gpgsv ontime 10\r"
              "log gpgsa ontime 1\rlog gpzda once\rlog gpzda ontime 20\runlockoutall\r"
              "lockoutsystem GLONASS\rsaveconfig\r");
    // RTCM3 is still set here, yet the CMR logs are expected: RTCMOutput alone decides between the
    // two.
    receiver_.RTCMOutput = false;
    receiver_.DisableGlonass = false;
    // Averaging takes the place of the fixed position, so "fix NONE" and a posave line stand where
    // "fix position" stood.
    receiver_.AutoAverage = true;
    receiver_.RadioPort = 1;
    ASSERT_TRUE(receiver_.ConfigureBase(base_));
    const std::string text = RunText();
    EXPECT_NE(text.find("fix NONE\rposave ON 0.017 3 0\r"), std::string::npos);
    EXPECT_NE(text.find("log com2 cmrdesc ontime 10 1\rlog com2 cmrgloobs ontime 1\r"), std::string::npos);
    // A new receiver has no port and was not set to Type 5, so the direct call is refused.
    EXPECT_FALSE(GPS::OEM().ConfigureNovatelBase(base_));
}

TEST_F(BaseModeTest, AveragingStarts) {
    // The masks in this text are 5 although SetUp asked for 10: averaging uses its own elevation
    // mask, not the configured one.
    ASSERT_TRUE(receiver_.StartBaseAveraging());
    EXPECT_EQ(
        RunText(),
        "\rset,pos/pd/aflevel,medium\rset,pos/pd/mem,0.9997\r"
        "\rdm\rdm,dev/ser/c\rdm,dev/ser/d\rset,base/mode/,off\rset,rover/mode/,off\rset,pos/mode/cur,sp\r"
        "set,raw/msint,100\r"
        "set,/par/raw/elm,5\rset,/par/pos/elm,5\rset,/par/out/elm/cur/log,5\rset,/par/out/elm/cur/term,5\r"
        "set,ref/avg/mode,on\rset,ref/avg/span,30\rset,rtcm/base/svm,0\rset,/par/reset,yes\r");
    receiver_.Type = 5;
    ASSERT_TRUE(receiver_.StartBaseAveraging());
    EXPECT_EQ(RunText(), "fix NONE\rposave ON 0.012 0 0\r");
}

TEST_F(BaseModeTest, AveragedPositionReadBackThenTheBaseIsConfiguredAtIt) {
    ASSERT_TRUE(receiver_.ReadAveragedBase(base_));
    EXPECT_EQ(recorder_.Take(), "set,ref/avg/mode,off\rprint,ref/pos/gps/geo\r");
    // The receiver's own lines wait too: the poll leaves them to the read-back.
    Reply("$GPZDA,081411.000,05,03,2024,,*5A\r\nRE00A%error echo\r\n");
    EXPECT_EQ(receiver_.Poll(0, UString()), 0);
    Step(2000);
    // Neither a time sentence nor an error line ends the wait; 2 s into the window the read-back
    // is still running.
    EXPECT_EQ(LastResult(), -1);
    Reply("RE03C{W84,N50d10m20.5000s,E008d05m02.2500s,+0123.4567}\r\n");
    Step(100);
    EXPECT_EQ(LastResult(), 1);
    EXPECT_NEAR(base_.Position.y, 50.0 + 10.0 / 60 + 20.5 / 3600, 1e-12);
    EXPECT_NEAR(base_.Position.x, 8.0 + 5.0 / 60 + 2.25 / 3600, 1e-12);
    EXPECT_NEAR(base_.Position.z, 123.4567, 1e-9);
    // The configuration goes out without a second call: the accepted line both fills base_ and
    // starts the base setup at that position.
    const std::string configured = recorder_.Take();
    // rfind with position 0 can match only at the very start, so this tests a prefix.
    EXPECT_EQ(configured.rfind("\rdm\rdm,dev/ser/a", 0), 0u);
    EXPECT_NE(configured.find("{W84,N50d10m20.5000s,E008d05m02.2500s,123.45670}"), std::string::npos);
}

TEST_F(BaseModeTest, NoPositionLineInTheWindowIsAFailureAndChangesNothing) {
    const UVector::Coord3 before = base_.Position;
    ASSERT_TRUE(receiver_.ReadAveragedBase(base_));
    Step(1000);
    Reply("RE00A%no fix\r\n");
    // Together with the first second this passes the 3 s window, and the error line in between is
    // not taken as an answer.
    Step(3000);
    Reply("RE03C{W84,N50d10m20.5s,E008d05m02.25s,+0123.4567}\r\n"); // too late
    Step(100);
    EXPECT_EQ(LastResult(), 0);
    EXPECT_EQ(base_.Position.x, before.x);
    EXPECT_EQ(base_.Position.y, before.y);
    // Only the two read-back commands were sent, so a failed read does not go on to configure the
    // base at the old position.
    EXPECT_EQ(recorder_.Take(), "set,ref/avg/mode,off\rprint,ref/pos/gps/geo\r");
    // Once the read-back has ended the poll reads the port again.
    EXPECT_EQ(receiver_.Poll(0, UString()), 0);
    // The late line has now been consumed by the poll and cannot be mistaken for the answer to a
    // later read-back.
    EXPECT_EQ(port_.BytesAvailable(), 0u);
}

TEST_F(BaseModeTest, ReferencePositionTopcon) {
    ASSERT_TRUE(receiver_.ReadReferencePosition(base_));
    EXPECT_EQ(recorder_.Take(), "\rdm\r"); // then 2 s and the query
    EXPECT_TRUE(receiver_.CommandsBusy());
    Step(2000);
    EXPECT_EQ(recorder_.Take(), "print,/par/ref/pos/geo\r");
    Step(1000);
    // In this answer W84 stands before the brace, while the averaged position carries it inside,
    // followed by a comma. South must come back as a negative latitude.
    Reply("RE040W84{S33d52m04.1200s,E151d12m26.4000s,+0058.1000}\r\n");
    Step(50);
    EXPECT_EQ(LastResult(), 1);
    EXPECT_NEAR(base_.Position.y, -(33.0 + 52.0 / 60 + 4.12 / 3600), 1e-12);
    EXPECT_NEAR(base_.Position.x, 151.0 + 12.0 / 60 + 26.4 / 3600, 1e-12);
}

TEST_F(BaseModeTest, ReferencePositionNovatelWithAndWithoutTheFixLog) {
    receiver_.Type = 5;
    const UVector::Coord3 before = base_.Position;
    ASSERT_TRUE(receiver_.ReadReferencePosition(base_));
    // Long enough for the pause after "posave off" and the 3 s window behind it, with two 50 ms
    // services to spare.
    Step(5100);
    EXPECT_EQ(LastResult(), 0); // no "#FIXA" line: a failure, not a success
    EXPECT_EQ(base_.Position.y, before.y);
    EXPECT_EQ(recorder_.Take(), "posave off\rlog fixa once\r");

    ASSERT_TRUE(receiver_.ReadReferencePosition(base_));
    Step(2000);
    // The position is read from behind the semicolon; the header fields before it also hold
    // numbers and commas and must not be counted.
    Reply("#FIXA,COM1,0,55.0,FINESTEERING,1337,410010.000,02000000,0000,1;POSITION,51.11635910,-114.03819450,"
          "1064.3470*7f5c6b8e\r\n");
    Step(50);
    EXPECT_EQ(LastResult(), 1);
    EXPECT_NEAR(base_.Position.y, 51.1163591, 1e-9);
    EXPECT_NEAR(base_.Position.x, -114.0381945, 1e-9);
    EXPECT_NEAR(base_.Position.z, 1064.347, 1e-9);
    // Empties the recorder, so that the next check sees only the new read.
    recorder_.Take();
    // The averaged read of a NovAtel is the same read.
    ASSERT_TRUE(receiver_.ReadAveragedBase(base_));
    EXPECT_EQ(recorder_.Take(), "posave off\r");
}

TEST_F(BaseModeTest, ReadBackLinesOutOfRangeOrMalformedAreRefused) {
    GPS::Base base;
    base.Position = UVector::Coord3(1, 2, 3);
    // In order: no separator, nothing after it, a latitude above 90, no W84 in front, and a
    // longitude above 180.
    const char* lines[] = {"W84", "W84,", "RE{W84,N99d00m00s,E000d00m00s,1}", "X,N10d0m0s,E10d0m0s,5",
                           "W84,N10d0m0s,E190d0m0s,5"};
    for (const char* line : lines) {
        EXPECT_FALSE(GPS::OEM::ReadTopconBaseLine(line, ',', base)) << line;
        EXPECT_EQ(base.Position.x, 1.0);
    }
    EXPECT_FALSE(GPS::OEM::ReadFixaLine("#FIXA no separator", base));
    EXPECT_FALSE(GPS::OEM::ReadFixaLine("#FIXA;POSITION,91,0,0", base));
    // A line in the same short form as the refused ones is accepted, so those failed for their
    // content and not for missing leading zeros. 10d30m west gives -10.5.
    EXPECT_TRUE(GPS::OEM::ReadTopconBaseLine("W84,N10d0m0s,W010d30m0s,5", ',', base));
    EXPECT_DOUBLE_EQ(base.Position.x, -10.5);
}

} // namespace
