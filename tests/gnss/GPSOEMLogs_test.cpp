// NovAtel ASCII logs, the TerraStar status block and the Topcon replies of the receiver parser.
#include "GPSConvert.h"
#include "GPSOEM.h"
#include "NmeaText.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using GPS::OEM;

// Zone 0 leaves the choice of the UTM zone to the longitude; a case that needs a certain zone
// passes its number.
uint16_t Parse(OEM& receiver, const std::string& text, uint16_t zone = 0) {
    return ParseText(receiver, text, zone);
}

// The expected grid position comes from the converter itself. A match therefore shows that
// longitude went in as x, latitude as y and that the right zone was used; it says nothing about
// the accuracy of the projection.
UVector::Coord2 Projected(double longitude, double latitude, uint16_t zone) {
    UVector::Coord2 grid;
    GPS::Converter().LatLonToUTM(grid, UVector::Coord2(longitude, latitude), zone, false);
    return grid;
}

// After the semicolon come the solution status and type, then latitude, longitude, height and
// undulation, the datum and three deviations; the correction age of 1.000 follows the quoted
// station id. The header carries the second of the week, 302405.250, from which the time of day is
// worked out.
const std::string BestPos =
    "#BESTPOSA,COM1,0,58.5,FINESTEERING,1419,302405.250,00000000,6145,2724;SOL_COMPUTED,"
    "NARROW_INT,51.11636418888,-114.03832502118,1064.9520,-16.2712,WGS84,0.0200,0.0500,"
    "0.0300,\"AAAA\",1.000,0.000,12,12,12,12,0,06,0,33*6e08fa22";

// mask is the exact return value expected of the parse. Several logs are stored and still return
// 0, so for those the check alone shows that the line was read.
struct LogCase {
    const char* name;
    std::string line;
    uint16_t mask;
    std::function<void(const OEM&)> check;
};

// Each case on a fresh receiver that prepare sets up.
template <size_t N> void Check(const LogCase (&cases)[N], const std::function<void(OEM&)>& prepare) {
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        OEM r;
        // Type and Mode decide how a line is read, so prepare has to run before the parse.
        prepare(r);
        EXPECT_EQ(Parse(r, c.line), c.mask);
        c.check(r);
    }
}

// A NovAtel receiver under a clock that the test controls. clock_ must stay declared before
// installed_, which is initialised with it, and both before receiver_, so that the fake time is in
// force from the receiver's construction until after its destruction.
class NovatelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same number comes back as grid.time, which shows that a position log is stamped by
        // the clock and not by the time in its header.
        clock_.SetMonotonicMicroseconds(7000000);
        receiver_.Type = 5;
        // In this mode an age of 0 is stored as 999; Mode 5 is the one in which 0 is taken at its
        // word.
        receiver_.Mode = 1;
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    OEM receiver_;
};

TEST_F(NovatelTest, EachLogFillsItsFields) {
    // The masks can be compared across formats: a position log gives 0x0353, which is the 0x0153
    // of a GGA sentence plus the 0x0200 of a GST, because the log brings the deviations along.
    const LogCase cases[] = {
        {"position", BestPos, 0x0353,
         [](const OEM& r) {
             // NARROW_INT is stored as 17, NARROW_FLOAT in the next case as 5, and a position that
             // was not computed as 0.
             EXPECT_EQ(r.quality, 17);
             EXPECT_DOUBLE_EQ(r.geodetic.position.y, 51.11636418888);
             EXPECT_DOUBLE_EQ(r.geodetic.position.x, -114.03832502118);
             // Height and undulation are added, 1064.9520 + (-16.2712) = 1048.6808 m, and both
             // position records hold that sum rather than the raw height.
             EXPECT_NEAR(r.grid.position.z, 1064.9520 - 16.2712, 1e-9);
             EXPECT_DOUBLE_EQ(r.geodetic.position.z, r.grid.position.z);
             EXPECT_STREQ(r.datum, "WGS84");
             EXPECT_DOUBLE_EQ(r.sigma.x, 0.05); // the larger horizontal deviation, twice
             EXPECT_DOUBLE_EQ(r.sigma.y, 0.05);
             EXPECT_DOUBLE_EQ(r.sigma.z, 0.03);
             EXPECT_DOUBLE_EQ(r.radios.Get(0).age, 1.0);
             const UVector::Coord2 grid = Projected(-114.03832502118, 51.11636418888, 0);
             EXPECT_NEAR(r.grid.position.x, grid.x, 1e-6);
             EXPECT_NEAR(r.grid.position.y, grid.y, 1e-6);
             EXPECT_EQ(r.grid.time, 7000000);
             // 302405.25 s less three whole days of 86400 s leaves 43205.25 s, which is
             // 12:00:05.250. No leap seconds are taken off.
             EXPECT_EQ(r.utc.Hour, 12);
             EXPECT_EQ(r.utc.Minute, 0);
             EXPECT_EQ(r.utc.Second, 5);
             EXPECT_EQ(r.utc.Millisecond, 250);
             EXPECT_EQ(r.sentenceSeen, 1);
         }},
        {"position with seconds below 10 and a float solution",
         "#RTKPOSA,COM1,0,58.5,FINESTEERING,1419,86407.5,00000000,6145,2724;SOL_COMPUTED,NARROW_FLOAT,"
         "-27.5,153.0,10.0,0.0,WGS84,0.1,0.1,0.2,\"0\",0.000,0.000,12,12*00",
         0x0353,
         [](const OEM& r) {
             EXPECT_EQ(r.quality, 5);
             // 86407.5 s is one day and 7.5 s, so the hour falls back to 0 and the half second
             // becomes 500 ms.
             EXPECT_EQ(r.utc.Hour, 0);
             EXPECT_EQ(r.utc.Second, 7);
             EXPECT_EQ(r.utc.Millisecond, 500);
             EXPECT_DOUBLE_EQ(r.radios.Get(0).age, 999.0); // no corrections outside the RTCA slave mode
         }},
        {"position not computed",
         "#ROVERPOSA,COM1,0,58.5,FINESTEERING,1419,0.0,0,0,0;INSUFFICIENT_OBS,NONE,0,0,0,0,WGS84,0,0,0*00",
         0x0353, [](const OEM& r) { EXPECT_EQ(r.quality, 0); }},
        {"velocity",
         "#BESTVELA,COM1,0,61.0,FINESTEERING,1337,334167.000,00000000,827b,1984;SOL_COMPUTED,PSRDIFF,0.250,"
         "1.000,0.0110,-170.25,0.0000,0*e9eafeca",
         0x000C,
         [](const OEM& r) {
             // The log's speed is stored unscaled, whereas the speeds of RMC and VTG are converted
             // from knots. The course keeps its negative sign.
             EXPECT_DOUBLE_EQ(r.grid.speed, 0.011);
             EXPECT_DOUBLE_EQ(r.geodetic.course.Value(), -170.25);
         }},
        {"dual-antenna heading",
         "#HEADINGA,COM1,0,73.0,FINESTEERING,1481,292470.000,00000000,0000,0;SOL_COMPUTED,NARROW_INT,"
         "1.5,268.5,-1.25,0.0,0.12,0.20,\"AAAA\",13,11,11,0,3,00,1,0*0b8e3c6e",
         0x0A10,
         [](const OEM& r) {
             EXPECT_EQ(r.quality, 17);
             // The angles between the two antennas go to the align fields: 268.5 is kept as it is,
             // not wrapped to -91.5. The fields heading and grid.course stay at 0, so this log
             // must not be taken for a source of either.
             EXPECT_DOUBLE_EQ(r.alignHeading.Value(), 268.5);
             EXPECT_DOUBLE_EQ(r.alignPitch.Value(), -1.25);
             EXPECT_DOUBLE_EQ(r.alignHeadingSigma, 0.12);
             EXPECT_DOUBLE_EQ(r.alignPitchSigma, 0.20);
             EXPECT_DOUBLE_EQ(r.heading.Value(), 0.0);
             EXPECT_DOUBLE_EQ(r.grid.course.Value(), 0.0);
             EXPECT_EQ(r.utc.Hour, 9); // 292470 s: Saturday 09:14:30
             // Three whole days of 86400 s taken from 292470 s leave 33270 s, that is 9 h, 14 min
             // and 30 s.
             EXPECT_EQ(r.utc.Minute, 14);
             EXPECT_EQ(r.utc.Second, 30);
         }},
        {"baseline",
         "#BSLNXYZA,COM1,0,70.0,FINESTEERING,1,2,0,0,0;SOL_COMPUTED,NARROW_INT,1.5,-2.5,3.25,0*00", 0,
         [](const OEM& r) {
             EXPECT_DOUBLE_EQ(r.base.baseline.x, 1.5);
             EXPECT_DOUBLE_EQ(r.base.baseline.y, -2.5);
             EXPECT_DOUBLE_EQ(r.base.baseline.z, 3.25);
         }},
        {"heading rates", "#HEADINGRATEA,COM1,0,0,0,0,0,0,0,0;SOL_COMPUTED,NARROW_INT,0.1,0.2,1.5,-0.5*00", 0,
         [](const OEM& r) {
             // The first number after the solution type, 0.1, is passed over; the length rate is
             // the second one.
             EXPECT_DOUBLE_EQ(r.align.lengthRate, 0.2);
             EXPECT_DOUBLE_EQ(r.align.headingRate.Value(), 1.5);
             EXPECT_DOUBLE_EQ(r.align.pitchRate.Value(), -0.5);
         }},
        {"hardware monitor", "#HWMONITORA,COM1,0,0,0,0,0,0,0,0;8,42.5,100,1.2,200*00", 0,
         [](const OEM& r) { EXPECT_DOUBLE_EQ(r.temperature, 42.5); }},
        {"port statistics of the radio port",
         "#PORTSTATSA,COM1,0,0,0,0,0,0,0,0;2,COM1,10,0,0,0,0,0,0,0,0,com3,4567,0,0,0,0,0,0,0,0*00", 0,
         [](const OEM& r) { EXPECT_EQ(r.radios.Get(0).count, 4567u); }},
        {"L-band status", "#LBANDSTATA,COM1,0,0,0,0,0,0,0,0;1547.5,43.1,0.0,0.0,0000,0000,0,0,0,0*00", 0,
         [](const OEM& r) { EXPECT_EQ(r.sentenceSeen, 0); }},
        {"not a log", "#SOMETHINGA,COM1;1,2,3*00", 0, [](const OEM& r) { EXPECT_EQ(r.sentenceSeen, 0); }},
    };
    // Check builds its own receivers, so the settings of the fixture's receiver_ do not reach them
    // and are repeated here.
    Check(cases, [](OEM& r) {
        r.Type = 5;
        r.Mode = 1;
        // Needed by the port statistics case: the expected 4567 stands in the block of com3, not
        // in that of COM1 with its 10, so port 2 here selects com3.
        r.RadioPort = 2;
    });
}

TEST_F(NovatelTest, AZeroCorrectionAgeIsRealInTheRtcaSlaveMode) {
    // Mode has to change before the parse, because the decision between 0 and 999 is made while
    // the age field is read.
    receiver_.Mode = 5;
    std::string line = BestPos;
    // The length 11 covers exactly "1.000,0.000", so the age becomes 0 and the fields after it
    // keep their places.
    line.replace(line.find("1.000,0.000"), 11, "0.000,0.000");
    Parse(receiver_, line);
    EXPECT_DOUBLE_EQ(receiver_.radios.Get(0).age, 0.0);
}

// Two logs work together here: MASTERPOS stores where the master stands, and HEADING2 adds length,
// heading and pitch to that stored place to get the rover's grid position. The order matters,
// since HEADING2 carries no coordinates of its own.
TEST_F(NovatelTest, TheRoverLiesTheBaselineFromTheMaster) {
    EXPECT_EQ(Parse(receiver_,
                    "#MASTERPOSA,COM1,0,0,FINESTEERING,1419,302405.0,0,0,0;SOL_COMPUTED,NARROW_INT,"
                    "-27.5,153.0,40.0,2.0,WGS84,0.01,0.03,0.05*00",
                    56),
              0);
    const UVector::Coord2 master = Projected(153.0, -27.5, 56);
    EXPECT_NEAR(receiver_.align.masterPosition.x, master.x, 1e-6);
    EXPECT_NEAR(receiver_.align.masterPosition.y, master.y, 1e-6);
    // Height plus undulation, 40.0 + 2.0. Both horizontal deviations of the master take the larger
    // of 0.01 and 0.03.
    EXPECT_DOUBLE_EQ(receiver_.align.masterPosition.z, 42.0);
    EXPECT_DOUBLE_EQ(receiver_.align.masterSigma.x, 0.03);
    EXPECT_DOUBLE_EQ(receiver_.align.masterSigma.y, 0.03);
    EXPECT_EQ(receiver_.quality, 17);
    EXPECT_EQ(receiver_.utc.Hour, 0); // formed but not applied

    EXPECT_EQ(Parse(receiver_,
                    "#HEADING2A,COM1,0,0,0,0,0,0,0,0;SOL_COMPUTED,NARROW_INT,1.5,90.0,0.0,0,0.2,0.3,"
                    "\"R\",\"M\",14,12*00"),
              0);
    // A baseline of 1.5 m with heading 90 and pitch 0 points due grid east: 1.5 x sin 90 goes to
    // x, and y and the height stay the master's.
    EXPECT_NEAR(receiver_.grid.position.x, master.x + 1.5, 1e-9);
    EXPECT_NEAR(receiver_.grid.position.y, master.y, 1e-9);
    EXPECT_NEAR(receiver_.grid.position.z, 42.0, 1e-9);
    EXPECT_DOUBLE_EQ(receiver_.align.headingSigma.Value(), 0.2);
    EXPECT_EQ(receiver_.align.svsTracked, 14u);
    EXPECT_EQ(receiver_.align.svsInSolution, 12u);

    // With pitch 30 the 2.0 m split into 2 x cos 30 = 1.732 m along the ground, all of it north at
    // heading 0, and 2 x sin 30 = 1 m upwards, from 42 to 43. The line may end after the pitch.
    Parse(receiver_, "#HEADING2A,COM1,0,0,0,0,0,0,0,0;SOL_COMPUTED,NARROW_INT,2.0,0.0,30.0*00");
    EXPECT_NEAR(receiver_.grid.position.y, master.y + std::sqrt(3.0), 1e-6);
    EXPECT_NEAR(receiver_.grid.position.z, 43.0, 1e-6);
}

// Earth-centred coordinates must come out as the same place in the grid, not as easting X.
TEST_F(NovatelTest, CartesianPositionIsConvertedBeforeItIsProjected) {
    // The expected place is what PROJ's cs2cs (geocent to longlat, WGS84) makes of the same coordinates.
    EXPECT_EQ(Parse(receiver_,
                    "#BESTXYZA,COM1,0,55.0,FINESTEERING,1419,340033.000,00000040,d821,2724;"
                    "SOL_COMPUTED,NARROW_INT,-1634531.5683,-3664618.0326,4942496.3270,0.0099,"
                    "0.0219,0.0115,SOL_COMPUTED,NARROW_INT,0.0011,-0.0049,-0.0001,0.0199,0.0439,"
                    "0.0230,\"AAAA\",0.250,1.000,0.000,12,11,11,11,0,01,0,33*e9eafeca",
                    12),
              0x0203);
    // This log gives quality 1, although its solution type reads NARROW_INT just as in the
    // position log that gives 17.
    EXPECT_EQ(receiver_.quality, 1);
    EXPECT_NEAR(receiver_.geodetic.position.y, 51.116359098, 1e-9);
    EXPECT_NEAR(receiver_.geodetic.position.x, -114.038331024, 1e-9);
    EXPECT_NEAR(receiver_.geodetic.position.z, 1047.569401901, 1e-6);
    // The grid position is derived from the geodetic result in the fixed zone 12, which the
    // receiver then keeps as its zone.
    const UVector::Coord2 grid = Projected(receiver_.geodetic.position.x, receiver_.geodetic.position.y, 12);
    EXPECT_NEAR(receiver_.grid.position.x, grid.x, 1e-6);
    EXPECT_NEAR(receiver_.grid.position.y, grid.y, 1e-6);
    EXPECT_DOUBLE_EQ(receiver_.grid.position.z, receiver_.geodetic.position.z);
    // The larger of the X and Y deviations, 0.0099 and 0.0219, serves for both horizontal values.
    EXPECT_DOUBLE_EQ(receiver_.sigma.x, 0.0219);
    EXPECT_DOUBLE_EQ(receiver_.sigma.y, 0.0219);
    EXPECT_EQ(receiver_.zone, 12);

    // At the pole x and y are both 0, where a height found by dividing by the cosine of the
    // latitude would break down. The z given is the polar radius of WGS84, so the height must come
    // out as 0.
    const UVector::Coord3 pole = GPS::EcefToGeodetic(0.0, 0.0, 6356752.314245);
    EXPECT_DOUBLE_EQ(pole.y, 90.0);
    EXPECT_NEAR(pole.z, 0.0, 1e-6);
    // The equatorial radius plus 100 m checks the other end of the range: latitude 0 and a height
    // of 100.
    const UVector::Coord3 equator = GPS::EcefToGeodetic(6378137.0 + 100.0, 0.0, 0.0);
    EXPECT_NEAR(equator.y, 0.0, 1e-12);
    EXPECT_NEAR(equator.z, 100.0, 1e-6);
}

TEST_F(NovatelTest, ALogCutShortKeepsTheFieldsAfterItsEnd) {
    // The full log first sets a longitude of about -114, so the 0 expected below shows that the
    // cut log overwrote it.
    Parse(receiver_, BestPos);
    Parse(receiver_,
          "#BESTPOSA,COM1,0,58.5,FINESTEERING,1419,302405.250,0,0,0;SOL_COMPUTED,NARROW_FLOAT,-10.0");
    EXPECT_EQ(receiver_.quality, 5);
    EXPECT_DOUBLE_EQ(receiver_.geodetic.position.y, -10.0);
    EXPECT_DOUBLE_EQ(receiver_.geodetic.position.x, 0.0); // a missing field reads as 0
}

// ---- the correction service's status block ----

TEST_F(NovatelTest, TheTerraStarStatusLineFollowsItsHeader) {
    // The header line makes the receiver take the next line as the status. A text with ENABLE is
    // active, told apart by LOCKED, SEARCH or something else; one without ENABLE means no
    // subscription, even if it says LOCKED.
    struct Case {
        const char* line;
        const char* status;
    };
    const Case cases[] = {
        {"<     ENABLE LOCKED 1 2", "Active & Locked"},     {"<ENABLE SEARCH", "Active & Searching"},
        {"< ENABLE EXPIRED", "Active but Unavailable"},     {"<     DISABLE LOCKED", "No Subscription"},
        {"#BESTPOSA,COM1;SOL_COMPUTED", "No Subscription"}, // whatever comes is the status line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // One receiver serves all the cases, so each needs a new header and its status replaces
        // the one before. Neither line of the block returns a mask.
        EXPECT_EQ(Parse(receiver_, "<TERRASTARSTATUS COM1 0 80.0 FINESTEERING 1990 240000.000"), 0);
        EXPECT_EQ(Parse(receiver_, c.line), 0);
        EXPECT_STREQ(receiver_.terraStar.status.NarrowText(), c.status);
    }
    // The block lasts one line.
    EXPECT_EQ(Parse(receiver_, BestPos), 0x0353);
}

TEST_F(NovatelTest, AnNmeaSentenceIsNotSwallowedByThePendingBlock) {
    Parse(receiver_, "<TERRASTARSTATUS COM1 0 80.0 FINESTEERING 1990 240000.000");
    // A valid sentence between header and status is parsed as usual and leaves the block waiting:
    // the status is still empty here, and the line that follows fills it.
    EXPECT_EQ(Parse(receiver_, Nmea("GPGGA,120000.00,4000.0,N,09000.0,W,4,12,0.8,30.0,M,40.0,M,,")), 0x0153);
    EXPECT_EQ(receiver_.quality, 4);
    EXPECT_TRUE(receiver_.terraStar.status.IsEmpty());
    Parse(receiver_, "<     ENABLE LOCKED");
    EXPECT_STREQ(receiver_.terraStar.status.NarrowText(), "Active & Locked");
}

// ---- Topcon replies ----

class TopconTest : public NovatelTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it writes Type 5, which would otherwise undo the
        // Type 1 set next.
        NovatelTest::SetUp();
        receiver_.Type = 1;
        // The grid replies name no zone; it follows from this central meridian, (153 + 183) / 6 =
        // 56.
        receiver_.ZoneCM = 153.0;
        // Differs from the fake clock's 7000000, so that grid.time shows which of the two a grid
        // reply is stamped with.
        receiver_.lastLineTime = 1234;
    }
};

TEST_F(TopconTest, AnglesWithTheirHemisphereAndSeparators) {
    struct Case {
        const char* text;
        bool dm;
        double degrees;
    };
    // Minutes count 1/60 and seconds 1/3600 of a degree: 1 + 0/60 + 36/3600 = 1.01, negative for
    // W, and 45 + 15/60 + 36/3600 = 45.26. An empty text reads as 0.
    const Case cases[] = {
        {"S27o30'00.000", false, -27.5},
        {"E153o01'30.5", false, 153.0 + 1.0 / 60.0 + 30.5 / 3600.0},
        {"W001o00'36", false, -1.01},
        {"N45d15m36.0", true, 45.26},
        {"", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The readers work on a modifiable character pointer, hence the copy of the literal.
        char* cursor = text.data();
        const double angle = c.dm ? GPS::ReadTopconAngleDm(cursor) : GPS::ReadTopconAngle(cursor);
        EXPECT_NEAR(angle, c.degrees, 1e-12);
    }
}

TEST_F(TopconTest, EachReplyFillsItsFields) {
    const LogCase cases[] = {
        {"navigation position",
         "NP,1,2,031545.50,V,RF,9,6,W84,S27o30'00.0,E153o00'00.0,45.5,x,y,0.6,0.8,0.015,0.03,7.2,z,95.0@5A",
         0x035E,
         [](const OEM& r) {
             // Once this is set, the NMEA position sentences are shut out.
             EXPECT_EQ(r.grilPosition, 1);
             EXPECT_EQ(r.quality, 70); // 'F': counts as a fixed solution
             EXPECT_EQ(r.satellites.usedGps, 9);
             EXPECT_EQ(r.satellites.usedGlonass, 6);
             EXPECT_STREQ(r.datum, "W84");
             EXPECT_DOUBLE_EQ(r.geodetic.position.y, -27.5);
             EXPECT_DOUBLE_EQ(r.geodetic.position.x, 153.0);
             EXPECT_DOUBLE_EQ(r.grid.position.z, 45.5);
             // The two parts of the dilution are combined as a root of squares: 0.6 and 0.8 give
             // 1.0.
             EXPECT_DOUBLE_EQ(r.dop.x, 1.0);
             EXPECT_DOUBLE_EQ(r.sigma.y, 0.015);
             EXPECT_DOUBLE_EQ(r.sigma.z, 0.03);
             // The reply gives 7.2 km/h, which divided by 3.6 is 2.0 m/s.
             EXPECT_DOUBLE_EQ(r.grid.speed, 2.0);
             EXPECT_DOUBLE_EQ(r.geodetic.course.Value(), 95.0);
             EXPECT_DOUBLE_EQ(r.grid.position.x, 0.0); // the grid replies give the grid position
             EXPECT_EQ(r.utc.Hour, 3);
             EXPECT_EQ(r.utc.Millisecond, 500);
         }},
        {"a one-letter solution is none", "NP,1,2,031545.50,V,R,9,6,W84@00", 0x035E,
         [](const OEM& r) { EXPECT_EQ(r.quality, 0); }},
        {"grid position", "GC,1,2,031545.50,V,F,x,W84,6950000.5,500100.25@00", 0x0011,
         [](const OEM& r) {
             // Here the solution is a single letter, while the navigation reply takes it from the
             // second letter, so that RF gives 70 and a lone R gives 0.
             EXPECT_EQ(r.quality, 70);
             // Northing comes before easting in the reply, so the first number belongs to y.
             EXPECT_DOUBLE_EQ(r.grid.position.y, 6950000.5);
             EXPECT_DOUBLE_EQ(r.grid.position.x, 500100.25);
             EXPECT_EQ(r.zone, 56);
             EXPECT_EQ(r.grid.time, 1234);
             EXPECT_EQ(r.grilPosition, 1);
         }},
        {"plane position", "MP,1,2,031546.00,a,b,c,d,6950001.5,500101.25,x@00", 0x0011,
         [](const OEM& r) {
             EXPECT_DOUBLE_EQ(r.grid.position.x, 500101.25);
             EXPECT_EQ(r.quality, 0);
             EXPECT_EQ(r.utc.Second, 46);
         }},
        {"data links", "DL,x,2,a,b,7,1.5,100,200,0.75,c,d,8,2.5,300,400,0.5@00", 0x0080,
         [](const OEM& r) {
             // The announced count is held between 1 and 8, as the cases with 0 and 9 show, and
             // the list gets that length. The assertion stops the check before Get(1) could reach
             // past a shorter list.
             ASSERT_EQ(r.radios.Count(), 2u);
             EXPECT_EQ(r.radios.Get(1).id, 8);
             EXPECT_DOUBLE_EQ(r.radios.Get(1).age, 2.5);
             EXPECT_EQ(r.radios.Get(1).count, 300u);
             EXPECT_EQ(r.radios.Get(1).count2, 400u);
             EXPECT_DOUBLE_EQ(r.radios.Get(0).linkValue, 0.75);
         }},
        {"no links announced is one", "DL,x,0@00", 0x0080,
         [](const OEM& r) { EXPECT_EQ(r.radios.Count(), 1u); }},
        {"nine links are eight", "DL,x,9@00", 0x0080, [](const OEM& r) { EXPECT_EQ(r.radios.Count(), 8u); }},
        {"reference stations", "RP,x,1,a,N45d15m36.0,W001d00m36,12.5,1,2,3,4,5,6,7,42@00", 0x0400,
         [](const OEM& r) {
             ASSERT_EQ(r.references.Count(), 1u);
             EXPECT_NEAR(r.references.Get(0).position.y, 45.26, 1e-12);
             EXPECT_NEAR(r.references.Get(0).position.x, -1.01, 1e-12);
             EXPECT_DOUBLE_EQ(r.references.Get(0).position.z, 12.5);
             // The id is the last number of the block; the seven fields between the height and it
             // are skipped.
             EXPECT_EQ(r.references.Get(0).id, 42);
         }},
        {"GLONASS satellites", "NS,x,2,s,3,40,120,45,40,0,0,s,4,20,200,30,0,0,5@00", 0x0040,
         [](const OEM& r) {
             // GLONASS satellites go to list 1. Each group here opens with an extra field before
             // the number, unlike the groups of the GS reply, and its last field is the status: 0
             // means used, 5 does not.
             const UArray<GPS::Satellite>& list = r.satellites.inView.Get(1);
             ASSERT_EQ(list.Count(), 2u);
             EXPECT_EQ(list.Get(0).prn, 3);
             EXPECT_EQ(list.Get(0).snr2, 40);
             EXPECT_EQ(list.Get(0).used, 1);
             EXPECT_EQ(list.Get(1).status, 5);
             EXPECT_EQ(list.Get(1).used, 0);
         }},
        {"receiver load", "RE,%LOAD,45,12", 0,
         [](const OEM& r) {
             // This reply carries no '@' and is read all the same, unlike a navigation reply.
             EXPECT_EQ(r.load[0], 45);
             EXPECT_EQ(r.load[1], 12);
             EXPECT_EQ(r.sentenceSeen, 0); // no Topcon reply counts as a sentence
         }},
        {"another code", "XX,1,2@00", 0, [](const OEM& r) { EXPECT_EQ(r.grilPosition, 0); }},
    };
    Check(cases, [](OEM& r) {
        r.Type = 1;
        r.ZoneCM = 153.0;
        r.lastLineTime = 1234;
    });
}

TEST_F(TopconTest, AReplyWithoutTheAtSignIsDropped) {
    // Set beforehand to show that a dropped reply returns before it clears the mark.
    receiver_.lastWasGsa = 1;
    EXPECT_EQ(Parse(receiver_, "NP,1,2,031545.50,V,RF,9,6,W84"), 0);
    EXPECT_EQ(receiver_.grilPosition, 0);
    EXPECT_EQ(receiver_.lastWasGsa, 1);
}

TEST_F(TopconTest, TheSatelliteListTakesTheAnnouncedCount) {
    std::string ten = "GS,x,10";
    for (int i = 1; i <= 10; ++i)
        ten += "," + std::to_string(i) + ",40,120,45,40,0,0";
    Parse(receiver_, ten + "@00");
    EXPECT_EQ(receiver_.satellites.inView.At(0).Count(), 10u);
    // The list shrinks from ten to three, so satellites of the longer reply do not linger.
    Parse(receiver_, "GS,x,3,1,40,120,45,40,0,0,2,40,120,45,40,0,63,3,1,1,1,1,1,31@00");
    const UArray<GPS::Satellite>& list = receiver_.satellites.inView.At(0);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Get(1).used, 0); // 63: not used
    EXPECT_EQ(list.Get(2).used, 0); // 4 to 31: not used
    // The count is limited to 32 even when no groups follow, which keeps a false number from
    // growing the list.
    Parse(receiver_, "GS,x,99@00");
    EXPECT_EQ(list.Count(), 32u);
}

} // namespace
