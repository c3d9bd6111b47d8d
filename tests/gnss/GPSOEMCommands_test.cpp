// The receiver configuration commands as they reach a pseudo-terminal, with the pauses between their
// groups as the guidance cycle's service advances them on the fake clock.
#include "ReceiverCommandFixture.h"

#include <numeric>

namespace {

// Checks the text that the configuration commands of GPS::OEM write, and the pauses between their
// parts, for several receiver types and modes. A test changes the setup in receiver_, calls a
// command and collects the result: Run gives one entry for each group, with the pause in
// milliseconds before a "|", and RunText gives the text as one string. Both take what was
// recorded, so a later call sees only newer text. Variants go through ExpectRoverTexts, which
// starts a new receiver for each. The last test drives CommandSequencer directly, without a
// receiver. This constant is the opening shared by the rover and reset texts.
const std::string TopconStart = "\rdm\rdm,dev/ser/a\rdm,dev/ser/b\rdm,dev/ser/d\rset,dev/ser/a/imode,cmd\r"
                                "set,rover/mode/,off\r"
                                "set,/par/raw/elm,10\rset,/par/pos/elm,10\rset,/par/out/elm/cur/log,10\r"
                                "set,/par/out/elm/cur/term,10\r";

// The size is checked first because the subtraction is unsigned: with a text shorter than the
// ending it would wrap round to a huge offset.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A rover configuration of a receiver set up as the fixture's and then changed by set: what its text holds
// and lacks.
struct RoverCase {
    // Shown by SCOPED_TRACE with a failure, since all cases fail at the same source lines.
    const char* name;
    // Runs after the fixture's settings have been copied in, so it has to name only what differs
    // from them.
    std::function<void(GPS::OEM&)> set;
    // Handed to ConfigureRover. When true, GGA and VTG are requested in the message output and the
    // jps/MP requests drop out.
    bool mirlosk;
    // Each part must occur somewhere in the text. Order is checked only inside a part, so lines
    // whose sequence matters belong in one string.
    std::vector<std::string> contains;
    std::vector<std::string> lacks;
};

// Fixture for a Type 1 rover in Mode 1 that takes corrections on port 2 and sends GGA on port 1.
// Tests alter this setup in place or derive variants from it.
class CommandTest : public ReceiverCommandTest {
protected:
    // Builds a new receiver for every case, so that neither a changed setting nor an unfinished
    // sequence of one case can reach the next. receiver_ serves only as the template and is not
    // changed.
    void ExpectRoverTexts(const std::vector<RoverCase>& cases) {
        for (const RoverCase& c : cases) {
            SCOPED_TRACE(c.name);
            GPS::OEM fresh;
            // The cast assigns the setup part alone; the rest of the new receiver stays as
            // constructed. That is why it still needs its port before it can send.
            static_cast<GPS::_Setup&>(fresh) = receiver_;
            c.set(fresh);
            fresh.SetPort(&port_);
            ASSERT_TRUE(fresh.ConfigureRover(c.mirlosk));
            // Takes the text without moving the clock, so it holds only what is sent before a
            // first pause. A case whose command pauses needs Run instead, or its later lines would
            // be missing here.
            const std::string text = recorder_.Take();
            for (const std::string& part : c.contains)
                EXPECT_NE(text.find(part), std::string::npos) << part;
            for (const std::string& part : c.lacks)
                EXPECT_EQ(text.find(part), std::string::npos) << part;
        }
    }

    void SetUp() override {
        ReceiverCommandTest::SetUp();
        receiver_.Type = 1;
        receiver_.Mode = 1;
        receiver_.RadioPort = 2;
        receiver_.RadioBaud = 38400;
        receiver_.ElevationMask = 10;
        receiver_.ZoneCM = -93.5;
        GPS::_Setup::PortRecord& output = receiver_.OutputMessage.GPS;
        // Clears the whole record, so GGA below is the only message asked for and the expected
        // text switches the others off with dm.
        output = GPS::_Setup::PortRecord{};
        output.Port = 1;
        output.Baud = 9600;
        // Below the shortest interval for this receiver: the command raises it to 0.2, and the
        // texts therefore show GGA:0.2.
        output.Rate = 0.1;
        output.GGA = true;
    }
};

TEST_F(CommandTest, TopconRoverSequenceInFull) {
    // Port 1 appears as dev/ser/b and port 2 as dev/ser/c, the first with the output rate of 9600
    // and the second with the radio's 38400. Mode 1 selects cmr as the input on the radio port.
    ASSERT_TRUE(receiver_.ConfigureRover(false));
    const std::string expected =
        TopconStart +
        "set,/par/pos/mode/cur,pd\rset,pos/pd/mode,extrap\rset,pos/pd/meas/ca,on\rset,raw/msint,100\r"
        "set,pos/msint,100\rset,pos/grid/cur,USER\rset,raw/pll/band,25\rset,/par/raw/corr/ca/carrier,normal\r"
        "set,/par/raw/corr/ca/code,mpnew\rset,/par/raw/clp2/loop,on\r"
        "set,pos/grid/USER,{TM,N0d0m0s,W93d0m0s,0.9996,10000000,500000}\r"
        "set,pos/datum/cur,W84\rout,,nmea/ZDA:1.0\rem,,nmea/ZDA:20.0\r"
        "em,,jps/MP:0.2\rout,,/msg/jps{/RP}:{1,0,0,0}\rem,,jps/NP:0.2\rem,,jps/DL:1.0\rem,,jps/GS:20.0\r"
        "em,,jps/NS:20.0\rem,,/msg/jps{/RP}:{5,0,0,0}\rem,,jps/MP:0.2\r"
        "set,dev/ser/b/rate,9600\rem,/dev/ser/b,/msg/nmea/GGA:0.2\rdm,/dev/ser/b,/msg/nmea/GGALONG\r"
        "dm,/dev/ser/b,/msg/nmea/VTG\rdm,/dev/ser/b,/msg/nmea/RMC\rdm,/dev/ser/b,/msg/nmea/GST\r"
        "dm,/dev/ser/b,/msg/nmea/GSA\r"
        "set,pos/pd/aflevel,medium\rset,pos/pd/mem,0.9997\rset,pos/pd/meas/p1,on\rset,pos/pd/meas/p2,on\r"
        "set,/par/pos/pd/nrs/mode,off\rset,/par/pos/pd/inuse,-1\rset,/par/pos/glo/sat,on\r"
        "dm,dev/ser/c\rset,dev/ser/c/rate,38400\r\rset,dev/ser/c/imode,cmr\r";
    // A list with a single entry also proves that this configuration contains no pause.
    EXPECT_EQ(Run(), std::vector<std::string>{expected});
    EXPECT_EQ(receiver_.OutputMessage.GPS.Rate, 0.2); // raised and stored
    EXPECT_EQ(LastResult(), 1);
}

TEST_F(CommandTest, RoverVariantsByFamilyAndSetting) {
    const std::vector<RoverCase> cases = {
        {"mirlosk output",
         [](GPS::OEM&) {},
         true,
         {"em,,/msg/nmea/GGA:0.2\rem,,/msg/nmea/VTG:0.2\r"},
         {"jps/MP"}},
        {"single frequency, no GLONASS, external power",
         [](GPS::OEM& r) {
             // Single frequency lowers aflevel and mem and turns p1 and p2 off, while the GLONASS
             // setting changes only its own line. The power lines belong to the Type set below.
             r.SingleFreq = true;
             r.DisableGlonass = true;
             r.Type = 4;
         },
         false,
         {"set,pos/pd/aflevel,low\rset,pos/pd/mem,0.97\rset,pos/pd/meas/p1,off\rset,pos/pd/meas/p2,off\r",
          "set,/par/pos/glo/sat,off\r", "set,/par/pwr/mode,ext\rset,/par/pwr/charge/bat,auto\r"},
         {"set,/par/pos/glo/sat,on\r"}},
        {"RTCM 3 input, east meridian",
         [](GPS::OEM& r) {
             // Mode 3 selects rtcm3 as the input where Mode 1 has cmr. The positive meridian on
             // the next line must give an E in the projection, as the negative one of SetUp gives
             // a W.
             r.Mode = 3;
             r.ZoneCM = 153.0;
         },
         false,
         {"\rset,dev/ser/c/imode,rtcm3\r", "{TM,N0d0m0s,E153d0m0s,"},
         {}},
        {"output port is the radio port",
         [](GPS::OEM& r) { r.OutputMessage.GPS.Port = 2; },
         false,
         {},
         {"/msg/nmea/GGA", "set,dev/ser/c/rate,9600"}},
        {"GMS200 output on port C",
         [](GPS::OEM& r) {
             // The radio moves to port 1 because output on the radio port would be left out, as
             // the case before this one shows. Port C then runs at 153600, not at the 9600 of the
             // output record.
             r.Type = 2;
             r.RadioPort = 1;
             r.OutputMessage.GPS.Port = 2;
         },
         false,
         {"set,dev/ser/c/rate,153600\rset,dev/ser/c/rate&def,153600\r",
          "dm,dev/ser/b\rset,dev/ser/b/rate,38400\r"},
         {}},
        {"CMR output on the output port",
         [](GPS::OEM& r) { r.OutputMessage.GPS.CMR = true; },
         false,
         {"em,/dev/ser/b,cmr{/10:1,/0:1,/1:10}\rset,/par/dev/ser/b/imode,none\rset,/par/cmr/base/"
          "motion,kinematic\r"},
         {}},
    };
    ExpectRoverTexts(cases);
}

TEST_F(CommandTest, LBandRoverPausesThenStops) {
    // In Mode 4 the shared opening is followed by a pause and the session lines, and the ordinary
    // rover settings are not sent.
    receiver_.Mode = 4;
    ASSERT_TRUE(receiver_.ConfigureRover(false));
    // The call has returned with the second group still waiting for its 2 s, so the receiver must
    // report itself busy.
    EXPECT_TRUE(receiver_.CommandsBusy());
    EXPECT_EQ(
        Run(),
        (std::vector<std::string>{
            TopconStart + "\r",
            "2000|set,/par/lock/glo/fcn,off\rset,/par/pos/glo/sat,off\rset,/par/sess/mode,off\r"
            "set,/par/sess/active,n\rset,/par/dev/ser/c/echo,/cur/term\rset,/par/dev/ser/c/imode,echo\r"}));
}

TEST_F(CommandTest, CorrectionInputOnPortAOfTheGms200WaitsInstead) {
    receiver_.Type = 2;
    receiver_.RadioPort = 0;
    receiver_.Mode = 2;
    ASSERT_TRUE(receiver_.SetCorrectionInput());
    // The only entry starts with the pause, so nothing is written before the 2 s are over.
    EXPECT_EQ(Run(), std::vector<std::string>{"2000|\rset,dev/ser/a/imode,rtcm\r"});
    receiver_.Mode = 4;
    // Mode 4 has no correction format to set. Type 2 refuses it, while Type 1 below accepts the
    // call and sends nothing, so a true result does not prove that text went out.
    EXPECT_FALSE(receiver_.SetCorrectionInput());
    receiver_.Type = 1;
    EXPECT_TRUE(receiver_.SetCorrectionInput());
    EXPECT_EQ(RunText(), "");
}

TEST_F(CommandTest, ResetAddsTheResetLineOnlyForTheTopconSet) {
    // Type 0 shares the opening of the rover text but must not receive the reset line.
    receiver_.Type = 0;
    ASSERT_TRUE(receiver_.Reset());
    std::string text = RunText();
    EXPECT_EQ(text.rfind(TopconStart, 0), 0u);
    EXPECT_EQ(text.find("set,/par/reset,yes"), std::string::npos);
    receiver_.Type = 1;
    ASSERT_TRUE(receiver_.Reset());
    text = RunText();
    // The reset must be the last line, after the settings it follows.
    EXPECT_TRUE(EndsWith(text, "set,/par/reset,yes\r"));
}

TEST_F(CommandTest, NovatelRover) {
    receiver_.Type = 5;
    // One above the highest radio port of this rover text: it is used as com3, and the clamped
    // value is written back to the setup.
    receiver_.RadioPort = 3;
    receiver_.OutputMessage.GPS.Port = 0;
    // A rate of 0 falls back to an interval of 0.20 s for the position and velocity logs.
    receiver_.Rate = 0;
    receiver_.Egnos = true;
    receiver_.DisableGlonass = true;
    ASSERT_TRUE(receiver_.ConfigureRover(false));
    std::string lockouts;
    // With GLONASS disabled the rover text locks out the satellites one by one, 38 to 61, which
    // makes 24 lines before saveconfig.
    for (int n = 38; n <= 61; ++n)
        lockouts += "lockout " + std::to_string(n) + "\r";
    const std::string expected =
        "\runlogall all_ports\rposave off\rfix NONE\rmarkcontrol mark2 disable\rggaquality 0\r"
        "serialconfig thisport 115200 n 8 1 n off\r"
        "com com3 38400 n 8 1 n off off\rserialconfig com3 38400 n 8 1 n off\recho com3 off\r"
        "interfacemode com3 cmr none off\r"
        "ecutoff 10\rgloecutoff 10\rrtksource cmr ANY\rpsrdiffsource RTK ANY\rrtknetwork AUTO\r"
        "fix NONE\rrtkcommand use_defaults\rrtkdynamics DYNAMIC\rdatum WGS84\runlockoutall\rnmeatalker AUTO\r"
        "pdpfilter disable\rsbascontrol enable auto\r"
        "log gpgsv ontime 5\rlog gpgsa ontime 5\rlog hwmonitora once\rlog hwmonitora ontime 30\r"
        "log gpzda once\rlog gpzda ontime 20\rlog lbandstata ontime 20\rlog portstatsa ontime 1\r"
        "log bestposa ontime 0.20\rlog bestvela ontime 0.20\rlog bslnxyza once\rlog bslnxyza ontime 60\r" +
        lockouts + "saveconfig\r";
    EXPECT_EQ(RunText(), expected);
    EXPECT_EQ(receiver_.RadioPort, 2); // clamped in the setup

    // receiver_ is the template for the cases below. Turning GLONASS back on keeps the lockout
    // lines out of them, while the clamped radio port 2 stays.
    receiver_.DisableGlonass = false;
    const std::vector<RoverCase> cases = {
        {"10 Hz",
         [](GPS::OEM& r) { r.Rate = 10; },
         false,
         {"log bestposa ontime 0.10\rlog gpvtg ontime 0.10\r"},
         {}},
        {"moving base on COM2",
         [](GPS::OEM& r) {
             // Rate is in Hz and the logs take seconds, so 10 gives "ontime 0.10" for the
             // moving-base logs too.
             r.Rate = 10;
             r.OutputMessage.GPS.Port = 1;
             // The moving base opens COM2 at 230400 whatever Baud the output record holds; here it
             // is still 9600 from SetUp. On COM1, in the next case, the request is ignored.
             r.OutputMessage.GPS.RTCA = true;
         },
         false,
         {"movingbasestation enable\rcom com2 230400 n 8 1 n off off\rserialconfig com2 230400 n 8 1 n off\r"
          "echo com2 off\rinterfacemode com2 novatel rtca off\rlog com2 rtcaobs3 ontime 0.10\r"
          "log com2 rtcarefext ontime 0.10\r"},
         {}},
        {"moving base asked on COM1",
         [](GPS::OEM& r) { r.OutputMessage.GPS.RTCA = true; },
         false,
         {},
         {"movingbase"}},
        {"binary logs on COM3",
         [](GPS::OEM& r) {
             // The radio gives up port 2 so that the binary logs can have COM3 to themselves.
             r.RadioPort = 0;
             r.OutputMessage.GPS.Port = 2;
             r.OutputMessage.GPS.NovatelLog = true;
         },
         false,
         {"unlogall com3\r", "log com3 versionb ontime 60\rlog com3 rxstatusb ontime 60\r",
          "log com3 trackstatb ontime 10\rlog com3 satvisb ontime 60\r"},
         {}},
        {"NMEA output on COM2",
         [](GPS::OEM& r) {
             r.OutputMessage.GPS.Port = 1;
             r.OutputMessage.GPS.Baud = 9600;
             r.OutputMessage.GPS.GGA = true;
             // This Rate is an interval in seconds and appears unchanged, unlike the receiver's
             // own Rate in Hz. The search is case-sensitive, so a lower-case gpvtg log would not
             // trip the check for GPVTG.
             r.OutputMessage.GPS.Rate = 0.5;
         },
         false,
         {"com com2 9600 n 8 1 n off off\rserialconfig com2 9600 n 8 1 n off\recho com2 off\r"
          "interfacemode com2 novatel novatel off\rlog com2 GPGGA ontime 0.5\r"},
         {"GPVTG ontime"}},
        {"RTK slave on COM2",
         [](GPS::OEM& r) {
             // In Mode 5 the radio port is put into ALIGN mode, and the usual com line with the
             // radio's baud rate must not appear for it.
             r.Mode = 5;
             r.RadioPort = 1;
         },
         false,
         {"rtkportmode com2 ALIGN\r", "log masterposa onnew\rlog heading2a onchanged\r",
          "rtksource rtca ANY"},
         {"com com2 38400"}},
        {"TerraStar",
         [](GPS::OEM& r) { r.Mode = 6; },
         false,
         {"pppsource TERRASTAR\r",
          "log gpggalong ontime 0.20\rlog gpvtg ontime 0.20\rlog gpgst ontime 1.0\r"},
         {"pdpfilter disable"}},
    };
    // Each case is configured with mirlosk false, so the differences come from the setup alone.
    ExpectRoverTexts(cases);
}

TEST_F(CommandTest, TrimblePacketWithItsChecksum) {
    receiver_.Type = 8;
    ASSERT_TRUE(receiver_.ConfigureRover(false));
    const std::string packet = RunText();
    // Stops the test on a wrong size, because the indexing below relies on it. The size is 4 bytes
    // of header, 17 of data, the checksum and the end byte: 4 + 17 + 2 = 23.
    ASSERT_EQ(packet.size(), 23u);
    // Converts to unsigned first: where char is signed, a byte such as 0xCD would otherwise
    // compare as a negative number.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(packet[i]); };
    EXPECT_EQ(byte(0), 0x02);
    EXPECT_EQ(byte(2), 0x64);
    EXPECT_EQ(byte(3), 17);
    EXPECT_EQ(byte(22), 0x03);
    unsigned sum = 0;
    // The sum covers bytes 1 to 20, leaving out the start byte, the checksum itself and the end
    // byte, and keeps only its low 8 bits.
    for (size_t i = 1; i <= 20; ++i)
        sum += byte(i);
    EXPECT_EQ(byte(21), sum & 0xFF);
    // The fixed value catches a change in the packet's content, which the computed sum would
    // simply follow.
    EXPECT_EQ(byte(21), 0xCD);
    receiver_.Type = 1;
    EXPECT_FALSE(receiver_.ConfigureTrimbleRover());
}

TEST_F(CommandTest, SessionEndAndOmnistarPort) {
    // Mode 1 waits 200 ms and stops two messages; Mode 6 below waits 3 s and closes the session
    // instead.
    ASSERT_TRUE(receiver_.EndSession());
    EXPECT_EQ(Run(), (std::vector<std::string>{"\r", "200|out,,nmea/ZDA:1.0\rout,,jps/RP:1.0\r"}));
    receiver_.Mode = 6;
    ASSERT_TRUE(receiver_.EndSession());
    EXPECT_EQ(Run(), (std::vector<std::string>{
                         "\r", "3000|set,/par/sess/mode,off\rset,/par/sess/active,n\r"
                               "set,/par/dev/ser/c/echo,/cur/term\rset,/par/dev/ser/c/imode,echo\r"}));
    receiver_.Type = 5;
    // Type 5 has nothing to end, so the call succeeds without sending. The empty text after the
    // next call covers both.
    EXPECT_TRUE(receiver_.EndSession());
    EXPECT_FALSE(receiver_.PassOmnistarCommand());
    EXPECT_EQ(RunText(), "");
    receiver_.Type = 2;
    receiver_.Mode = 1;
    // In Mode 1 the text only links ports a and b. Mode 4 below adds message requests for both of
    // them.
    ASSERT_TRUE(receiver_.PassOmnistarCommand());
    EXPECT_EQ(RunText(), "\rset,bulb/dev/ser/a/eoff,#BULB#\rset,bulb/dev/ser/a/imode,none\rset,bulb/dev/ser/"
                         "a/echo,/dev/ser/b\r");
    receiver_.Mode = 4;
    ASSERT_TRUE(receiver_.PassOmnistarCommand());
    const std::string text = RunText();
    EXPECT_NE(text.find("set,/par/omni/hpstatic,off\rembulb,/dev/ser/a,/msg/nmea/GGA:0.2\r"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(text, "embulb,/dev/ser/b,/msg/nmea/GSA:10.0\r"));
}

TEST_F(CommandTest, SleepScheduleAcrossMidnight) {
    receiver_.Mode = 4;
    receiver_.utc.Hour = 22;
    receiver_.utc.Minute = 50;
    receiver_.utc.Second = 12;
    // Held to 300 minutes and stored so. 22:50 plus 5 h is 27:50, which wraps past midnight to
    // 3h50m; the 12 seconds are dropped.
    receiver_.DelayOff = 400.0;
    const std::string start =
        "\rset,/par/sess/mode,off\rset,/par/sess/active,n\rset,/par/dev/ser/c/echo,/dev/null\r"
        "set,/par/dev/ser/c/imode,cmd\r";
    ASSERT_TRUE(receiver_.ScheduleSleep());
    EXPECT_EQ(Run(), std::vector<std::string>{start + "set,/par/sess/job/0,{3h50m0s,0,1,/dev/null}\r"
                                                      "set,/par/sess/cmds/0,\"set,/par/sleep,on\"\r"
                                                      "set,/par/sess/active,{y}\rset,/par/sess/mode,on\r"});
    EXPECT_EQ(receiver_.DelayOff, 300.0);
    EXPECT_FALSE(receiver_.CommandsBusy()); // the closing 1.5 s pause has run

    struct Case {
        double delayOff;
        bool preStart;
        uint8_t day;
        const char* sleep;
    };
    // The clock still reads 22:50, but a delay of 4 minutes is too short for a job and puts the
    // receiver to sleep at once. With PreStart the wake-up time is added; a day of 0 or 8 is left
    // out, while 3 gives 3d.
    const Case cases[] = {{4.0, false, 0, "set,/par/sleep,on\r"},
                          {4.0, true, 3, "set,/par/sleep,on:3d6h30m0s\r"},
                          {4.0, true, 0, "set,/par/sleep,on:6h30m0s\r"},
                          {4.0, true, 8, "set,/par/sleep,on:6h30m0s\r"}};
    receiver_.PreStartTime.Hour = 6;
    receiver_.PreStartTime.Minute = 30;
    for (const Case& c : cases) {
        receiver_.DelayOff = c.delayOff;
        receiver_.PreStart = c.preStart;
        receiver_.PreStartTime.Day = c.day;
        ASSERT_TRUE(receiver_.ScheduleSleep());
        EXPECT_EQ(RunText(), start + c.sleep);
    }
    // This delay would be long enough for a scheduled job. PreStart is still on from the last
    // case, which is why the wake-up time appears again.
    receiver_.DelayOff = 60.0;
    receiver_.utc.Hour = receiver_.utc.Minute = receiver_.utc.Second = 0;
    ASSERT_TRUE(receiver_.ScheduleSleep());
    EXPECT_EQ(RunText(), start + "set,/par/sleep,on:6h30m0s\r"); // no time of day yet: at once
    receiver_.Mode = 1;
    // Mode 1 refuses the schedule, while Mode 4 above accepted it.
    EXPECT_FALSE(receiver_.ScheduleSleep());
}

TEST_F(CommandTest, NvramResetPausesAndReportsWhatHappened) {
    receiver_.Type = 2;
    ASSERT_TRUE(receiver_.ResetNvram());
    // The first group is out but the reset is not complete, so no result may be reported yet.
    EXPECT_EQ(LastResult(), -1);
    // Each default rate is set and given its pause before the init line, which must come last.
    // Type 2 starts with 115200 where Type 1 below has 19200, and only its port c gets 153600.
    EXPECT_EQ(Run(), (std::vector<std::string>{
                         "\r%Set the default baud rate to 115200%set,/par/dev/ser/a/rate&def,115200\r",
                         "1000|set,/par/dev/ser/b/rate&def,115200\r",
                         "1000|set,dev/ser/c/rate,153600\rset,/par/dev/ser/c/rate&def,153600\r",
                         "2000|%NVRAM reset%init,/dev/nvm/a\r"}));
    EXPECT_EQ(LastResult(), 1);

    // The port goes away during a pause: the rest is not sent and the reset reports failure.
    receiver_.Type = 1;
    ASSERT_TRUE(receiver_.ResetNvram());
    port_.Close();
    // Runs the clock past the pause, at whose end the next write meets the closed port.
    Drive();
    EXPECT_EQ(LastResult(), 0);
    EXPECT_EQ(recorder_.Take(), "\r%Set the default baud rate to 19200%set,/par/dev/ser/a/rate&def,19200\r");

    receiver_.Type = 5;
    // Reopening the same port object is enough, since the receiver was never given another one.
    ASSERT_TRUE(port_.Open(PortNumber, 115200, 0));
    ASSERT_TRUE(receiver_.ResetNvram());
    EXPECT_EQ(RunText(), "freset gpsalmanac\rfreset gpsephem\rfreset gloalmanac\rfreset gloephem\r");
}

TEST_F(CommandTest, TuningKeepsStaticLoopsForTheBaseOnly) {
    ASSERT_TRUE(receiver_.ApplyTuning());
    std::string text = RunText();
    // A rover switches both loops off; the same two lines read "on" once IsBase is set below.
    EXPECT_NE(text.find("%Set Loops%set,raw/clp/loops,off\r%Set Static Loop%set,/par/raw/clp/static,off\r"),
              std::string::npos);
    EXPECT_TRUE(EndsWith(text, "%Set Cinderella%set,/par/opts/cind,on\r"));
    receiver_.IsBase = true;
    // Single frequency adds the two L2 and L1 lines directly behind the loop lines, so they are
    // searched as one block.
    receiver_.SingleFreq = true;
    ASSERT_TRUE(receiver_.ApplyTuning());
    text = RunText();
    EXPECT_NE(
        text.find(
            "%Set Loops%set,raw/clp/loops,on\r%Set Static Loop%set,/par/raw/clp/static,on\r"
            "%Set L2 Common Loops off%set,raw/clp2/loop,off\r%Set to L1 only%set,/par/lock/pcode,off\r"),
        std::string::npos);
    receiver_.Mode = 6;
    // In Mode 6 tuning counts as done although nothing is sent.
    EXPECT_TRUE(receiver_.ApplyTuning());
    EXPECT_EQ(RunText(), "");
}

TEST_F(CommandTest, WithoutAPortNothingIsSent) {
    EXPECT_TRUE(receiver_.IsPortConfigured());
    // A port object that was never opened counts as not configured, just like having no port at
    // all.
    GPS::Port unset;
    receiver_.SetPort(&unset);
    EXPECT_FALSE(receiver_.IsPortConfigured());
    // receiver_ outlives the local port, so the fixture's own port is put back before that one
    // goes out of scope.
    receiver_.SetPort(&port_);
    GPS::OEM bare;
    EXPECT_FALSE(bare.IsPortConfigured());
    // A type known to support these commands, so that the refusals below come from the missing
    // port.
    bare.Type = 1;
    GPS::Base base;
    EXPECT_FALSE(bare.ConfigureRover(false));
    EXPECT_FALSE(bare.Reset());
    EXPECT_FALSE(bare.ResetNvram());
    EXPECT_FALSE(bare.ApplyTuning());
    EXPECT_FALSE(bare.EndSession());
    EXPECT_FALSE(bare.SetCorrectionInput());
    EXPECT_FALSE(bare.ConfigureBase(base));
    EXPECT_FALSE(bare.ReadAveragedBase(base));
    EXPECT_FALSE(bare.ReadReferencePosition(base));
    EXPECT_FALSE(bare.StartBaseAveraging());
    // Neither true nor false, so the check below also fails if the callback is not called at once.
    int result = -1;
    bare.WhenCommandDone([&result](bool ok) { result = ok; });
    EXPECT_EQ(result, 0);
}

// Operations queued behind one that pauses keep their order; the poll still reads the port meanwhile.
TEST_F(CommandTest, SequencesRunInTheOrderTheyWereGiven) {
    // The mode counts when the command is given: the change to 1 below must not alter the Mode 4
    // text that is still waiting behind its 3 s pause.
    receiver_.Mode = 4;
    ASSERT_TRUE(receiver_.EndSession());
    receiver_.Mode = 1;
    ASSERT_TRUE(receiver_.EndSession());
    // The second command's opening return follows directly on the first one's last line, and its
    // own 200 ms pause starts only then.
    EXPECT_EQ(Run(), (std::vector<std::string>{
                         "\r",
                         "3000|set,/par/sess/mode,off\rset,/par/sess/active,n\r"
                         "set,/par/dev/ser/c/echo,/cur/term\rset,/par/dev/ser/c/imode,echo\r\r",
                         "200|out,,nmea/ZDA:1.0\rout,,jps/RP:1.0\r"}));
}

// A receiver that reads its port slowly: a write goes out over the services it takes, none of them
// waiting for the port; a port that takes nothing more for a second fails the sequence.
TEST(CommandSequenceWrites, AWriteThePortCannotTakeAtOnceGoesOutOverLaterServices) {
    constexpr uint8_t port = 15;
    Pty pty;
    ASSERT_FALSE(pty.Path().empty());
    platform::PortMap map;
    map.Set(port, pty.Path());
    // The map has to be installed before Open, which finds the terminal through port number 15.
    platform::ScopedPortMap installedMap(map);
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource installedClock(clock);
    UComm comm;
    ASSERT_TRUE(comm.Open(port, 115200, 0));
    GPS::CommandSequencer sequencer(comm);
    // One mebibyte, far more than a terminal buffers. The repeating alphabet makes most lost or
    // displaced pieces show in the comparison.
    std::string big(1 << 20, 0);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);

    auto sequence = std::make_shared<GPS::CommandSequence>();
    sequence->Write(big);
    // A second write in the same sequence shows that it waits for the whole of the first.
    sequence->Write("end\r");
    sequencer.Submit(sequence);
    ASSERT_FALSE(sequence->Finished()); // more than the terminal holds
    std::string got;
    // The bound keeps a sequence that never finishes from hanging the test.
    for (int i = 0; i < 100000 && !sequence->Finished(); ++i) {
        // Draining before the service makes room, so that each service can write something and the
        // one-second limit starts again.
        got += pty.Drain();
        clock.Advance(900000); // slow, but never a whole second without progress
        sequencer.Service();
    }
    // Collects what was still on its way when the loop ended; the 4 added bytes are "end\r".
    got += pty.Receive(big.size() + 4 - got.size());
    EXPECT_TRUE(sequence->Finished());
    EXPECT_TRUE(sequence->Result());
    // Compares inside EXPECT_TRUE, so a failure prints the size received and not a megabyte of
    // text.
    EXPECT_TRUE(got == big + "end\r") << got.size();

    auto stalled = std::make_shared<GPS::CommandSequence>();
    stalled->Write(big);
    sequencer.Submit(stalled);
    // Just under the limit, with nobody reading the other side: the sequence must still be alive.
    clock.Advance(999000);
    sequencer.Service();
    EXPECT_FALSE(stalled->Finished());
    // The kernel moves what the terminal holds between its two sides in its own time, so the port may
    // take a little more once or twice; a second with nothing taken ends the write.
    for (int i = 0; i < 40 && !stalled->Finished(); ++i) {
        clock.Advance(500000);
        sequencer.Service();
    }
    EXPECT_TRUE(stalled->Finished());
    // Finished alone does not mean success, so the result must also report that the write was
    // given up.
    EXPECT_FALSE(stalled->Result());
}

} // namespace
