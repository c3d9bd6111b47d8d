// The NMEA sentences of the receiver parser, and the GGA sentence it writes for the caster.
#include "GPSConvert.h"
#include "GPSOEM.h"
#include "NmeaText.h"
#include "PortMap.h"
#include "PseudoTerminal.h"
#include "TimeSource.h"
#include "UComm.h"
#include "UString.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using GPS::OEM;

// The grid position the parser must give for a geodetic one.
UVector::Coord2 Projected(double longitude, double latitude, uint16_t zone) {
    UVector::Coord2 grid;
    GPS::Converter().LatLonToUTM(grid, UVector::Coord2(longitude, latitude), zone, false);
    return grid;
}

// The angle between true and grid north at a place, in degrees. The tests add it to a true course
// or heading to get the value the parser must store for the grid.
double Convergence(double longitude, double latitude, uint16_t zone) {
    UVector::Coord2 grid;
    URadian convergence;
    GPS::Converter().LatLonToUTM(grid, UVector::Coord2(longitude, latitude), zone, false, &convergence);
    return convergence.Degrees();
}

// Everything a sentence may touch, as text, so that "changes nothing" is one comparison.
std::string Fingerprint(const GPS::_State& s) {
    // A field that is not listed here can change without a test noticing. Format and arguments are
    // matched by position alone, so a new field must be added at the same place in both. Positions
    // are compared to nine decimals, and sentenceSeen is included, so even a sentence that is
    // merely counted shows up.
    const UString text = UString::FormatWide(
        "%.9f %.9f %.4f %.4f %.4f %.4f %.3f %.3f %d | %u %u %u %u | %.3f %.3f %.3f | %.3f %.3f %.3f | "
        "%d:%d:%d.%d %d/%d/%d | %.4f %d | %u %u %u %u | %u %u %u",
        s.geodetic.position.x, s.geodetic.position.y, s.geodetic.position.z, s.grid.position.x,
        s.grid.position.y, s.grid.position.z, s.grid.speed, s.grid.course.Value(), s.grid.time, s.quality,
        s.satellites.usedGps, s.satellites.usedGlonass, s.satellites.usedBeidou, s.dop.x, s.dop.y, s.dop.z,
        s.sigma.x, s.sigma.y, s.sigma.z, s.utc.Hour, s.utc.Minute, s.utc.Second, s.utc.Millisecond, s.utc.Day,
        s.utc.Month, s.utc.Year, s.heading.Value(), s.headingTime, s.satellites.inView.Count(),
        s.satellites.usedPrns.Count(), s.radios.Count(), s.zone, s.sentenceSeen, s.gsvSeen, s.gsaSeen);
    return text.NarrowText();
}

// A receiver of Type 0 under a clock the test controls. The clock is declared before the object
// that installs it, and both before the receiver, so the fake time outlives the receiver.
class NmeaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes back as headingTime when a heading sentence is read.
        clock_.SetMonotonicMicroseconds(5000000);
        receiver_.Type = 0;
    }

    static uint16_t Parse(OEM& receiver, const std::string& sentence, uint16_t zone = 0) {
        // The parser takes a modifiable, zero-terminated line, so each call hands it a copy and
        // the caller's sentence can be used again.
        std::vector<char> line(sentence.begin(), sentence.end());
        line.push_back(0);
        return receiver.ParseSentence(line.data(), zone);
    }
    uint16_t Parse(const std::string& sentence, uint16_t zone = 0) {
        return Parse(receiver_, sentence, zone);
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    OEM receiver_;
};

// The two digits are the exclusive or of the characters between '$' and '*'. For "$A*41" that is
// the code of 'A' itself, 0x41. Turning the T of "GPHDT,,T" into t flips bit 0x20, and the sum
// goes from 1B to 3B.
TEST(NmeaChecksum, StarAndTwoDigitsMustMatchTheCharactersBeforeThem) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"$GPZDA,081411.000,26,05,2014,,*5D", true},
        {"GPZDA,081411.000,26,05,2014,,*5D", true}, // the '$' is optional
        {"$GNGGA,003956.00,4552.65403,S,17030.00668,E,1,12,0.64,14.2,M,1.8,M,,*56", true},
        {"$GPHDT,,T*1B", true},
        {"$GPHDT,,t*3b", true}, // lower-case digits count too
        {"$GPZDA,081411.000,26,05,2014,,*5E", false},
        {"$GPZDA,081411.000,26,05,2014,,", false},
        {"$GPZDA,081411.000,26,05,2014,,*5", false},
        {"", false},
        {"*00", true},    // an empty body sums to 0
        {"$A*4G", false}, // 'G' is no digit and counts as 0: 0x40 is not 'A'
        {"$A*4g", false},
        {"$A*41", true},
        {"$a*61", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GPS::NmeaChecksumOk(c.text), c.ok);
    }
    EXPECT_EQ(GPS::HexDigitValue('f'), 15);
    EXPECT_EQ(GPS::HexDigitValue('F'), 15);
    EXPECT_EQ(GPS::HexDigitValue('9'), 9);
    // A character that is no digit gives 0 and cannot be told from '0' by the result, which is why
    // the checksum cases above include one.
    EXPECT_EQ(GPS::HexDigitValue('g'), 0);
}

TEST_F(NmeaTest, ABadOrMissingChecksumChangesNothing) {
    // A good sentence comes first, so that the state to be kept differs from that of a new
    // receiver and a reset would be noticed as well.
    ASSERT_NE(
        Parse("$GNGGA,132819.60,4134.49795459,N,09345.03431408,W,2,10,0.9,278.161,M,-31.442,M,6.6,0133*6A"),
        0);
    const std::string before = Fingerprint(receiver_);
    const std::string bodies[] = {
        "GPRMC,132819.60,A,4134.49795459,N,09345.03431408,W,0.148,124.888,180320,11.5985,E,D",
        "GNGGA,132820.60,4000.0,N,09000.0,W,4,12,0.5,100.0,M,-30.0,M,1.0,0133",
        "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K",
        "GPZDA,081411.000,26,05,2014,,",
        "GPGST,003956.00,235111,,,,2.3,3.5,4.0",
        "GPGSV,1,1,01,05,06,110,19",
        "GNGSA,A,3,13,16,21,,,,,,,,,,1.05,0.64,0.83",
        "GPHDT,123.4,T",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        std::string wrong = Nmea(body);
        // The last digit becomes 0, or 1 if it was 0, so it differs from the right one in each
        // case while the sentence stays well formed.
        wrong.back() = wrong.back() == '0' ? '1' : '0';
        EXPECT_EQ(Parse(wrong), 0);
        // The same body without a star and digits must be refused too.
        EXPECT_EQ(Parse("$" + body), 0);
        EXPECT_EQ(Fingerprint(receiver_), before);
    }
}

TEST_F(NmeaTest, EachSentenceConvertsItsFields) {
    struct Case {
        const char* name;
        std::string sentence;
        // The bits follow what was read: a full RMC gives 0x003F, one without a position 0x003C
        // and a void one 0x0030. VTG gives 0x000C, and GGA gives 0x0153, or 0x0150 when the
        // latitude is missing.
        uint16_t mask;
        std::function<void(const OEM&)> check;
    };
    // NMEA writes degrees and minutes in one number: 4134.49795459 is 41 degrees and 34.49795459
    // minutes. West and south are negative.
    const double lat = 41.0 + 34.49795459 / 60.0;
    const double lon = -(93.0 + 45.03431408 / 60.0);
    const Case cases[] = {
        {"GGA", "$GNGGA,132819.60,4134.49795459,N,09345.03431408,W,2,10,0.9,278.161,M,-31.442,M,6.6,0133*6A",
         0x0153,
         [&](const OEM& r) {
             EXPECT_NEAR(r.geodetic.position.y, 41.57496591, 1e-8);
             EXPECT_NEAR(r.geodetic.position.x, -93.750571901, 1e-8);
             EXPECT_EQ(r.quality, 2);
             EXPECT_EQ(r.satellites.usedGps, 10);
             EXPECT_DOUBLE_EQ(r.dop.x, 0.9);
             // GGA has one dilution value, and it is stored for the vertical as well.
             EXPECT_DOUBLE_EQ(r.dop.z, 0.9);
             // Height and geoid separation are added: 278.161 - 31.442 = 246.719.
             EXPECT_NEAR(r.grid.position.z, 246.719, 1e-9);
             EXPECT_NEAR(r.geodetic.position.z, 246.719, 1e-9);
             EXPECT_DOUBLE_EQ(r.radios.Get(0).age, 6.6);
             const UVector::Coord2 grid = Projected(lon, lat, 0);
             EXPECT_NEAR(r.grid.position.x, grid.x, 1e-6);
             EXPECT_NEAR(r.grid.position.y, grid.y, 1e-6);
             EXPECT_EQ(r.grid.time, r.lastLineTime);
             EXPECT_EQ(r.zone, 0); // the zone came from the longitude
             EXPECT_EQ(r.utc.Hour, 13);
             EXPECT_EQ(r.utc.Minute, 28);
             EXPECT_EQ(r.utc.Second, 19);
             EXPECT_EQ(r.utc.Millisecond, 600);
         }},
        {"GGA without a latitude keeps the position, takes the rest",
         Nmea("GPGGA,132820.00,,N,09345.0,W,5,07,1.5,100.0,M,-30.0,M,2.0,0133"), 0x0150,
         [&](const OEM& r) {
             // The values set before the parse survive, because a missing latitude leaves the
             // whole position alone. Quality, satellite count, dilution, height and age are still
             // taken.
             EXPECT_DOUBLE_EQ(r.geodetic.position.y, 10.0);
             EXPECT_DOUBLE_EQ(r.geodetic.position.x, 20.0);
             EXPECT_EQ(r.quality, 5);
             EXPECT_EQ(r.satellites.usedGps, 7);
             EXPECT_DOUBLE_EQ(r.dop.y, 1.5);
             EXPECT_DOUBLE_EQ(r.grid.position.z, 70.0);
             EXPECT_DOUBLE_EQ(r.radios.Get(0).age, 2.0);
         }},
        {"RMC of a receiver without GGA",
         "$GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,A,V*07", 0x003F,
         [&](const OEM& r) {
             EXPECT_NEAR(r.geodetic.position.y, -(45.0 + 52.65403 / 60.0), 1e-12);
             EXPECT_NEAR(r.geodetic.position.x, 170.0 + 30.00668 / 60.0, 1e-12);
             EXPECT_EQ(r.quality, 1); // mode A: an autonomous fix
             // Knots become metres per second by the factor 0.5144.
             EXPECT_NEAR(r.grid.speed, 0.025 * 0.514444444444444, 1e-12);
             EXPECT_EQ(r.utc.Day, 12);
             EXPECT_EQ(r.utc.Month, 4);
             EXPECT_EQ(r.utc.Year, 19);
             // An empty course is 0 true, turned to grid north with the position.
             EXPECT_NEAR(r.grid.course.Value(), Convergence(r.geodetic.position.x, r.geodetic.position.y, 0),
                         1e-9);
             // The geodetic course stays true; the convergence goes into the grid course alone.
             EXPECT_DOUBLE_EQ(r.geodetic.course.Value(), 0.0);
         }},
        {"RMC course wraps", Nmea("GPRMC,120000.00,A,,N,,E,10.0,270.5,010124,,"), 0x003C,
         [&](const OEM& r) {
             // Courses are kept in the signed range, so 270.5 becomes 270.5 - 360 = -89.5.
             EXPECT_DOUBLE_EQ(r.grid.course.Value(), -89.5); // no position: no projection either
             EXPECT_DOUBLE_EQ(r.geodetic.course.Value(), -89.5);
             EXPECT_DOUBLE_EQ(r.geodetic.position.y, 10.0);
         }},
        {"VTG", Nmea("GPVTG,354.7,T,034.4,M,005.5,N,010.2,K"), 0x000C,
         [&](const OEM& r) {
             EXPECT_NEAR(r.geodetic.course.Value(), -5.3, 1e-12);
             // The sentence brings no position, so the convergence is that of the place stored
             // before the parse, 20 E and 10 N. 354.7 first wraps to -5.3.
             EXPECT_NEAR(r.grid.course.Value(), -5.3 + Convergence(20.0, 10.0, 0), 1e-9);
             // The speed is read from the field in knots, 5.5, and not from the one in km/h.
             EXPECT_NEAR(r.grid.speed, 5.5 * 0.514444444444444, 1e-12);
         }},
        {"ZDA", Nmea("GPZDA,081411.000,05,03,2024,,"), 0x0020,
         [&](const OEM& r) {
             EXPECT_EQ(r.utc.Day, 5);
             EXPECT_EQ(r.utc.Month, 3);
             // The year is held as two digits: 2024 is stored as 24.
             EXPECT_EQ(r.utc.Year, 24);
             EXPECT_EQ(r.utc.Hour, 0); // its time field is not read
             EXPECT_EQ(r.sentenceSeen, 0);
         }},
        {"GST", "$GNGST,003956.00,235111,,,,2.3,3.5,4.0*46", 0x0200,
         [&](const OEM& r) {
             // y takes the first of the two horizontal deviations and x the larger: 2.3 and 3.5
             // leave 2.3 in y and 3.5 in x, while 0.9 and 0.4 in the next case put 0.9 in both.
             EXPECT_DOUBLE_EQ(r.sigma.y, 2.3);
             EXPECT_DOUBLE_EQ(r.sigma.x, 3.5);
             EXPECT_DOUBLE_EQ(r.sigma.z, 4.0);
         }},
        {"GST takes the larger horizontal deviation", Nmea("GPGST,1,2,3,4,5,0.9,0.4,1.2"), 0x0200,
         [&](const OEM& r) {
             EXPECT_DOUBLE_EQ(r.sigma.x, 0.9);
             EXPECT_DOUBLE_EQ(r.sigma.y, 0.9);
         }},
        {"HDT", Nmea("GPHDT,123.4,T"), 0x0008,
         [&](const OEM& r) {
             // HDT gives true north, so the convergence at the stored position is added to get the
             // heading in the grid.
             EXPECT_NEAR(r.heading.Value(), 123.4 + Convergence(20.0, 10.0, 0), 1e-9);
             EXPECT_EQ(r.headingTime, 5000000);
         }},
        {"an empty HDT is no heading, but a sentence", "$GPHDT,,T*1B", 0,
         [&](const OEM& r) {
             EXPECT_DOUBLE_EQ(r.heading.Value(), 0.0);
             // The time stays 0 as well, so a heading of 0 that was never received can be told
             // from a measured one.
             EXPECT_EQ(r.headingTime, 0);
             EXPECT_EQ(r.sentenceSeen, 1);
         }},
        {"an unknown sentence", "$GNGBS,003956.00,2.3,3.5,4.0,,,,,,*55", 0,
         [&](const OEM& r) { EXPECT_EQ(r.sentenceSeen, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OEM r;
        r.Type = 0;
        // A known place is needed by the sentences that turn an angle to grid north without
        // bringing a position, and it shows whether a sentence left the position alone.
        r.geodetic.position = UVector::Coord3(20.0, 10.0, 70.0);
        r.grid.position.z = 70.0;
        EXPECT_EQ(Parse(r, c.sentence), c.mask);
        c.check(r);
        // ZDA is left out because it returns a mask without counting as a sentence. The cases with
        // mask 0 check the count themselves, since an empty HDT counts and an unknown sentence
        // does not.
        if (c.mask != 0 && c.mask != 0x0020) {
            EXPECT_EQ(r.sentenceSeen, 1);
        }
    }
}

TEST_F(NmeaTest, AFixedZoneIsUsedAndKept) {
    const std::string gga = Nmea("GPGGA,120000.00,2730.0,S,15300.0,E,4,12,0.8,30.0,M,40.0,M,,");
    Parse(gga, 55);
    // From its longitude the place would fall in zone 56. The zone passed in wins and is stored,
    // while a call with zone 0 leaves 0 there.
    EXPECT_EQ(receiver_.zone, 55);
    const UVector::Coord2 grid = Projected(153.0, -27.5, 55);
    EXPECT_NEAR(receiver_.grid.position.x, grid.x, 1e-6);
    EXPECT_NEAR(receiver_.grid.position.y, grid.y, 1e-6);
    EXPECT_GT(receiver_.grid.position.x, 600000.0); // 153 E lies east of zone 55's meridian
}

// The fix quality must never say more than the receiver does.
TEST_F(NmeaTest, RmcSetsAQualityOnlyWithoutGgaAndNeverForAVoidFix) {
    const std::string gga = Nmea("GPGGA,120000.00,4000.0,N,09000.0,W,1,08,1.0,100.0,M,0.0,M,,");
    const std::string rmc = Nmea("GPRMC,120000.00,A,4000.0,N,09000.0,W,1.0,90.0,010124,,");
    const std::string voidRmc = Nmea("GPRMC,120001.00,V,4100.0,N,09100.0,W,2.0,80.0,010124,,");

    // Parsed before any GGA, so RMC still decides the quality.
    EXPECT_EQ(Parse(rmc), 0x003F);
    EXPECT_EQ(receiver_.quality, 1) << "no mode indicator: a fix, and no more";
    Parse(gga);
    EXPECT_EQ(receiver_.quality, 1);
    // By now a GGA has been seen, so mode R, which alone would give 4, must not raise the 1 that
    // GGA reported.
    Parse(Nmea("GPRMC,120000.00,A,4000.0,N,09000.0,W,1.0,90.0,010124,,,R"));
    EXPECT_EQ(receiver_.quality, 1) << "RMC made a GPS fix look like RTK fixed";

    const UVector::Coord3 position = receiver_.geodetic.position;
    const double speed = receiver_.grid.speed;
    // A void RMC updates time and date alone. Its own position, 41 N, and speed must not replace
    // the stored ones, but the quality drops to 0 even though GGA is in use.
    EXPECT_EQ(Parse(voidRmc), 0x0030);
    EXPECT_EQ(receiver_.quality, 0);
    EXPECT_DOUBLE_EQ(receiver_.geodetic.position.y, position.y);
    EXPECT_DOUBLE_EQ(receiver_.grid.speed, speed);
    EXPECT_EQ(receiver_.utc.Second, 1);

    OEM rmcOnly;
    // Starts from 4 on a receiver without GGA, so the 0 below has to come from the void sentence.
    rmcOnly.quality = 4;
    ParseText(rmcOnly, voidRmc);
    EXPECT_EQ(rmcOnly.quality, 0);
}

// Without GGA the quality comes from RMC's mode indicator (NMEA 2.3 and later, with the navigational
// status of 4.1 after it); "N" is no fix whatever the status says.
TEST_F(NmeaTest, RmcModeIndicatorGivesTheQuality) {
    // Each tail follows the two empty fields for the magnetic variation: R gives 4, F 5, D 2, and
    // A, E or a missing letter 1. N gives 0 and the mask of a void sentence.
    const struct {
        const char* tail;
        uint8_t quality;
        uint16_t mask;
    } cases[] = {
        {",R", 4, 0x003F}, {",F", 5, 0x003F},   {",D", 2, 0x003F},   {",A", 1, 0x003F},
        {",E", 1, 0x003F}, {",R,V", 4, 0x003F}, {",F,S", 5, 0x003F}, {",", 1, 0x003F},
        {"", 1, 0x003F},   {",N", 0, 0x0030},   {",N,V", 0, 0x0030},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        OEM r;
        // None of the cases expects 7, so a quality that was not written at all fails the
        // comparison.
        r.quality = 7;
        r.geodetic.position = UVector::Coord3(20.0, 10.0, 70.0);
        const std::string rmc =
            Nmea(std::string("GNRMC,120000.00,A,4000.0,N,09000.0,W,1.0,90.0,010124,,") + c.tail);
        EXPECT_EQ(Parse(r, rmc), c.mask);
        EXPECT_EQ(r.quality, c.quality);
        if (c.quality == 0) {
            // The sentence says 40 N; the preset 10 shows that its position was not taken.
            EXPECT_DOUBLE_EQ(r.geodetic.position.y, 10.0);
        }
    }
}

// For this pair of Type and Mode the sentence returns the usual mask and is counted, but its speed
// and course are ignored. A caller cannot tell from the mask alone that the motion changed.
TEST_F(NmeaTest, VtgOfAnOmnistarGms200ChangesNoMotion) {
    receiver_.Type = 2;
    receiver_.Mode = 4;
    // A speed other than 0 and other than the sentence's 5.5 knots shows that the value was
    // neither cleared nor overwritten.
    receiver_.grid.speed = 3.0;
    EXPECT_EQ(Parse(Nmea("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K")), 0x000C);
    EXPECT_DOUBLE_EQ(receiver_.grid.speed, 3.0);
    EXPECT_DOUBLE_EQ(receiver_.grid.course.Value(), 0.0);
    EXPECT_EQ(receiver_.sentenceSeen, 1);
}

TEST_F(NmeaTest, ATopconPositionReplyShutsOutTheNmeaPositionSentences) {
    receiver_.grilPosition = 1;
    const std::string before = Fingerprint(receiver_);
    for (const char* body : {"GPGGA,120000.00,4000.0,N,09000.0,W,4,12,0.8,30.0,M,40.0,M,,",
                             "GPRMC,120000.00,A,4000.0,N,09000.0,W,1.0,90.0,010124,,",
                             "GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", "GPGST,1,2,3,4,5,0.9,0.4,1.2",
                             "GPGSV,1,1,01,05,06,110,19", "GPGSA,A,3,05,,,,,,,,,,,,1.0,0.5,0.8"}) {
        SCOPED_TRACE(body);
        // The checksums are right, so the 0 comes from grilPosition. The fingerprint holds
        // sentenceSeen too, so these sentences are not even counted.
        EXPECT_EQ(Parse(Nmea(body)), 0);
        EXPECT_EQ(Fingerprint(receiver_), before);
    }
    // Date and heading are still read while the position sentences are shut out.
    EXPECT_EQ(Parse(Nmea("GPZDA,081411.000,05,03,2024,,")), 0x0020);
    EXPECT_EQ(Parse(Nmea("GPHDT,10.0,T")), 0x0008);
}

// A satellite can be called missing only after a whole set has gone by without it. The list is
// therefore cleaned when the next set begins, and satellites that stay are updated in their
// places.
TEST_F(NmeaTest, ASatelliteLeavesAtTheStartOfTheSetAfterTheOneThatMissedIt) {
    const std::string first[] = {
        Nmea("GPGSV,3,1,09,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45"),
        Nmea("GPGSV,3,2,09,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45"),
        Nmea("GPGSV,3,3,09,09,40,083,46"),
    };
    const std::string without9[] = {
        Nmea("GPGSV,2,1,08,01,41,083,46,02,17,308,41,03,07,344,39,04,22,228,45"),
        Nmea("GPGSV,2,2,08,05,40,083,46,06,17,308,41,07,07,344,39,08,22,228,45"),
    };
    for (const std::string& s : first)
        EXPECT_EQ(Parse(s), 0x0040);
    // The reference is kept through the later parses, so the list must be changed in place and not
    // replaced by another.
    const UArray<GPS::Satellite>& gps = receiver_.satellites.inView.At(0);
    ASSERT_EQ(gps.Count(), 9u);
    EXPECT_EQ(gps.Get(8).prn, 9);
    EXPECT_EQ(gps.Get(0).elevation, 40);
    EXPECT_EQ(gps.Get(0).azimuth, 83);
    EXPECT_EQ(gps.Get(0).snr, 46);
    EXPECT_EQ(gps.Get(0).seen, 1);

    for (const std::string& s : without9)
        Parse(s);
    EXPECT_EQ(gps.Count(), 9u) << "removed before its set had passed";
    EXPECT_EQ(gps.Get(0).elevation, 41); // overwritten in place
    // Sentence 1 of the following set triggers the removal of satellite 9, which the set before
    // did not name.
    Parse(without9[0]);
    EXPECT_EQ(gps.Count(), 8u);
    for (const GPS::Satellite* s : gps)
        EXPECT_NE(s->prn, 9);
}

// List 0 takes GPS, Galileo and the BeiDou talker GB, list 1 takes GLONASS, and list 2 takes the
// talkers BD and GBD. The first three sentences are the last of their sets, which shows that a set
// may be joined halfway.
TEST_F(NmeaTest, GsvTalkersFillTheirConstellationsLists) {
    struct Case {
        std::string sentence;
        uint32_t list;
    };
    const Case cases[] = {
        {"$GBGSV,3,3,10,21,41,301,35,22,82,135,17,1*7E", 0}, // standard BeiDou talker: by the $G rule
        {"$GAGSV,3,3,09,33,62,034,08,7*41", 0},
        {"$GLGSV,3,3,10,87,14,030,17,88,62,024,,1*74", 1},
        {Nmea("BDGSV,1,1,02,201,-5,100,40,202,30,200,35"), 2},
        {Nmea("GBDGSV,1,1,01,203,-5,100,40"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        OEM r;
        EXPECT_EQ(Parse(r, c.sentence), 0x0040);
        // Must hold before At is called with the index, so it ends the test instead of reading
        // past the lists.
        ASSERT_GT(r.satellites.inView.Count(), c.list);
        EXPECT_GT(r.satellites.inView.At(c.list).Count(), 0u);
        // A satellite filed in two lists would pass the check above but fail here.
        for (uint32_t other = 0; other < r.satellites.inView.Count(); ++other) {
            if (other != c.list) {
                EXPECT_EQ(r.satellites.inView.At(other).Count(), 0u);
            }
        }
        if (c.list == 2) {
            EXPECT_EQ(r.satellites.inView.At(2).Get(0).elevation, 0); // negative reads as 0
        }
    }
    // The signal number after the last group is no satellite.
    Parse("$GBGSV,3,3,10,21,41,301,35,22,82,135,17,1*7E");
    // Two groups of four fields and the single 1 left over make two satellites.
    EXPECT_EQ(receiver_.satellites.inView.At(0).Count(), 2u);
    // Sentences are numbered from 1, so number 0 is refused despite a right checksum.
    EXPECT_EQ(Parse(Nmea("GPGSV,3,0,09,05,40,083,46")), 0); // sentence number 0
}

// A receiver sends one GSA for each system, and together they form one list. A new list starts
// when another sentence came in between or when 250 ms have passed since the last GSA.
TEST_F(NmeaTest, GsaSentencesWithin250MsMakeOneUsedList) {
    const std::string gpgsa = Nmea("GPGSA,A,3,13,16,21,,,,,,,,,,1.05,0.64,0.83");
    const std::string glgsa = Nmea("GLGSA,A,3,82,66,,,,,,,,,,,1.10,0.70,0.90");
    EXPECT_EQ(Parse(gpgsa), 0x0240);
    clock_.Advance(100000);
    Parse(glgsa);
    const auto prns = [&] {
        std::vector<int> list;
        for (unsigned char p : receiver_.satellites.usedPrns)
            list.push_back(p);
        return list;
    };
    EXPECT_EQ(prns(), (std::vector<int>{13, 16, 21, 82, 66})) << "an empty slot is no satellite";
    // The dilution values are not merged: those of the latest GSA stand, with the horizontal one
    // in both x and y.
    EXPECT_DOUBLE_EQ(receiver_.dop.x, 0.70);
    EXPECT_DOUBLE_EQ(receiver_.dop.y, 0.70);
    EXPECT_DOUBLE_EQ(receiver_.dop.z, 0.90);

    Parse(Nmea("GPGGA,120000.00,4000.0,N,09000.0,W,1,08,1.0,100.0,M,0.0,M,,"));
    Parse(gpgsa);
    EXPECT_EQ(prns().size(), 3u) << "a GSA after another sentence starts a new list";
    // Exactly 250 ms already counts as too late, so the limit itself belongs to the new list.
    clock_.Advance(250000);
    Parse(glgsa);
    EXPECT_EQ(prns().front(), 82) << "250 ms later a new list starts";

    // A satellite in the used list is marked used when it is next seen, and counted once its set is whole.
    Parse(Nmea("GLGSV,1,1,02,82,40,083,46,70,17,308,41"));
    // The current list holds 82 and 66 and the set shows 82 and 70, so just one satellite is both
    // in view and used.
    EXPECT_EQ(receiver_.satellites.usedGlonass, 1);
}

TEST_F(NmeaTest, GsaOfNewerReceiversEndsWithTheSystemNumber) {
    EXPECT_EQ(Parse("$GNGSA,A,3,13,16,21,15,10,29,27,20,,,,,1.05,0.64,0.83,1*03"), 0x0240);
    EXPECT_DOUBLE_EQ(receiver_.dop.x, 0.64);
    // The trailing 1 is the system number; taken for a dilution it would shift all three values by
    // one place.
    EXPECT_DOUBLE_EQ(receiver_.dop.z, 0.83);
    EXPECT_EQ(receiver_.satellites.usedPrns.Count(), 8u);
    EXPECT_EQ(receiver_.satellites.usedPrns.Get(7), 20);
    // The system id is the 18th field, told apart by the count of fields: a DOP may be a whole number.
    const struct {
        // Sentences with and without the system number end in similar digits. In "2.5,1.8,2" the
        // last 2 is the vertical dilution, while in "2.5,1.8,1.0,2" it is the system.
        std::string sentence;
        double hdop, vdop;
        uint32_t used;
    } cases[] = {
        {Nmea("GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,2.5,1.8,2"), 1.8, 2.0, 12},
        {Nmea("GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,2.5,1.8,1.0,2"), 1.8, 1.0, 12},
        {Nmea("GNGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,2,1,1,3"), 1.0, 1.0, 12},
        {Nmea("GPGSA,A,3,01,,,,,,,,,,,,3,2,1"), 2.0, 1.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        OEM r;
        EXPECT_EQ(Parse(r, c.sentence), 0x0240);
        EXPECT_DOUBLE_EQ(r.dop.x, c.hdop);
        EXPECT_DOUBLE_EQ(r.dop.y, c.hdop);
        EXPECT_DOUBLE_EQ(r.dop.z, c.vdop);
        EXPECT_EQ(r.satellites.usedPrns.Count(), c.used);
        // Twelve satellites fill all the slots, so the last one must be 12 and not a dilution
        // value taken for a satellite. In the last case the single satellite is 1.
        EXPECT_EQ(r.satellites.usedPrns.Get(c.used - 1), c.used == 12 ? 12 : 1);
    }
    // Fewer than three numbers change no DOP.
    Parse(Nmea("GPGSA,A,3,1.5,2.5"));
    // Two numbers are too few for a set of three, so the 0.64 from the first sentence of this test
    // stays.
    EXPECT_DOUBLE_EQ(receiver_.dop.x, 0.64);
}

// One epoch of a multi-system receiver in NMEA 4.1: a GSA per system (system id last, unused slots
// empty), then the GSV sets, the last sentence of a set padded with empty groups. GPS, Galileo and
// BeiDou (talker GB) share the first list and use the same numbers.
std::vector<std::string> MultiSystemEpoch(bool gps20Used) {
    // Satellite 20 leaves an empty slot rather than a shorter sentence, so the field count that
    // reveals the system number stays the same.
    return {
        Nmea(std::string("GNGSA,A,3,05,13,15,18,") + (gps20Used ? "20" : "") + ",23,24,,,,,,1.6,0.9,1.3,1"),
        Nmea("GNGSA,A,3,71,72,86,,,,,,,,,,1.6,0.9,1.3,2"),
        Nmea("GNGSA,A,3,,,,,,,,,,,,,1.6,0.9,1.3,3"),
        Nmea("GNGSA,A,3,07,,,,,,,,,,,,1.6,0.9,1.3,4"),
        Nmea("GPGSV,2,1,08,05,60,100,45,13,50,200,44,15,40,300,43,18,30,010,42,1"),
        Nmea("GPGSV,2,2,08,20,20,020,41,23,15,030,40,24,10,040,39,29,05,050,,1"),
        Nmea("GLGSV,1,1,04,71,60,100,40,72,50,200,41,86,40,300,42,87,10,010,,1"),
        Nmea("GAGSV,1,1,03,05,45,100,38,13,35,200,37,30,25,300,,7"),
        Nmea("GBGSV,1,1,02,07,55,100,39,13,20,200,,,,,,,,,,1"),
    };
}

// The GSA sentences say which satellites are used and the GSV sets which are in view; the count
// comes from matching number and system when the last sentence of a set arrives.
TEST_F(NmeaTest, UsedSatellitesAreCountedPerSystemOnceTheirSetIsWhole) {
    for (const std::string& s : MultiSystemEpoch(true))
        Parse(s);
    // GPS 7 and BeiDou 1 in the first list, GLONASS 3; Galileo's 05 and 13 and BeiDou's 13 are not GPS's.
    EXPECT_EQ(receiver_.satellites.usedGps, 8);
    EXPECT_EQ(receiver_.satellites.usedGlonass, 3);
    const UArray<GPS::Satellite>& first = receiver_.satellites.inView.At(0);
    // Eight GPS, three Galileo and two BeiDou satellites share the list, and equal numbers from
    // different systems stay separate entries.
    EXPECT_EQ(first.Count(), 8u + 3u + 2u);
    uint32_t used = 0;
    for (const GPS::Satellite* s : first) {
        EXPECT_NE(s->prn, 0) << "an empty group made a satellite";
        if (s->system == GPS::System::Galileo) {
            // Galileo's own GSA is empty. 05 and 13 are used GPS numbers, so a match by number
            // alone would mark them here.
            EXPECT_EQ(s->used, 0) << unsigned{s->prn};
        }
        if (s->system == GPS::System::Beidou) {
            EXPECT_EQ(s->used, s->prn == 7 ? 1 : 0) << unsigned{s->prn};
        }
        used += s->used;
    }
    // The flags in the list and the stored count have to agree.
    EXPECT_EQ(used, 8u);
    for (uint8_t prn : receiver_.satellites.usedPrns)
        EXPECT_NE(prn, 0) << "an empty slot made a used satellite";

    // GPS 20 drops out of the solution: the count says so when the GPS set of that epoch is whole, not
    // one set later.
    const std::vector<std::string> next = MultiSystemEpoch(false);
    // These are the four GSA sentences and the first of the two GPS GSV sentences; the old count
    // must stand until the second one.
    for (size_t i = 0; i < 5; ++i)
        Parse(next[i]);
    EXPECT_EQ(receiver_.satellites.usedGps, 8) << "not before the set is whole";
    Parse(next[5]);
    // Six GPS satellites remain, and the one of BeiDou is still included from the epoch before.
    EXPECT_EQ(receiver_.satellites.usedGps, 7);
    for (size_t i = 6; i < next.size(); ++i)
        Parse(next[i]);
    EXPECT_EQ(receiver_.satellites.usedGps, 7);
    EXPECT_EQ(receiver_.satellites.usedGlonass, 3);

    // A satellite gone from its set no longer counts once the set is whole.
    Parse(Nmea("GLGSV,1,1,02,71,60,100,40,72,50,200,41"));
    // 86 is missing from this complete set, so the count falls from 3 to 2 at once and does not
    // wait for the next set to begin.
    EXPECT_EQ(receiver_.satellites.usedGlonass, 2);
    // No satellites in view at all.
    Parse(Nmea("GLGSV,1,1,00"));
    // A set that announces no satellites is complete with its single sentence.
    EXPECT_EQ(receiver_.satellites.usedGlonass, 0);
}

// Receivers of the older numbering (GLONASS 65 to 96) without system ids, GLONASS under the GPS talker
// too, and a receiver type that marks every satellite seen as used while no GSA comes.
TEST_F(NmeaTest, UsedSatellitesWithoutSystemIds) {
    // Neither GSA has a system number, so the two merge into one list and the satellites are
    // matched by number alone.
    Parse(Nmea("GNGSA,A,3,03,19,27,13,,,,,,,,,2.75,2.56,1.00"));
    Parse(Nmea("GNGSA,A,3,88,87,,,,,,,,,,,2.75,2.56,1.00"));
    Parse(Nmea("GPGSV,1,1,04,03,27,059,14,19,24,073,16,27,19,040,23,13,15,129,23"));
    Parse(Nmea("GLGSV,1,1,03,88,24,068,23,87,19,015,17,68,07,177,"));
    EXPECT_EQ(receiver_.satellites.usedGps, 4);
    // 88 and 87 are in the list and 68 is not.
    EXPECT_EQ(receiver_.satellites.usedGlonass, 2);

    OEM r;
    ParseText(r, Nmea("GPGSA,A,3,03,70,,,,,,,,,,,2.0,1.0,1.5"));
    ParseText(r, Nmea("GPGSV,1,1,03,03,27,059,14,70,24,073,16,71,19,040,23"));
    // A number from the GLONASS range under the GPS talker stays in the first list and counts
    // there: 3 and 70 are used, 71 is not.
    EXPECT_EQ(r.satellites.usedGps, 2);

    OEM trimble;
    trimble.Type = 8;
    ParseText(trimble, Nmea("GPGSV,1,1,03,03,27,059,14,19,24,073,16,,,,"));
    // Without a GSA both satellites of this Type count as used, and the group of empty fields adds
    // none.
    EXPECT_EQ(trimble.satellites.usedGps, 2);
}

TEST_F(NmeaTest, GgaSatelliteCountGivesWayToGsvAndGsa) {
    const std::string gga = Nmea("GPGGA,120000.00,4000.0,N,09000.0,W,1,11,1.0,100.0,M,0.0,M,,");
    Parse(gga);
    EXPECT_EQ(receiver_.satellites.usedGps, 11);
    Parse(Nmea("GPGSV,1,1,01,05,06,110,19")); // seen GSV, no GSA: type 0 still takes GGA's count
    Parse(gga);
    EXPECT_EQ(receiver_.satellites.usedGps, 11);
    // For this Type a GSV is enough to take the count away from GGA, so the 3 set next must
    // survive the 11 in the sentence.
    receiver_.Type = 8;
    receiver_.satellites.usedGps = 3;
    Parse(gga);
    EXPECT_EQ(receiver_.satellites.usedGps, 3);
}

TEST_F(NmeaTest, TimeAndDateTexts) {
    // The text is hhmmss with a fraction, and the three decimals become milliseconds.
    receiver_.SetTime("010203.456");
    EXPECT_EQ(receiver_.utc.Hour, 1);
    EXPECT_EQ(receiver_.utc.Minute, 2);
    EXPECT_EQ(receiver_.utc.Second, 3);
    EXPECT_EQ(receiver_.utc.Millisecond, 456);
    // A leading minus is ignored and does not make the hour negative.
    receiver_.SetTime("-235959.9");
    EXPECT_EQ(receiver_.utc.Hour, 23);
    EXPECT_EQ(receiver_.utc.Millisecond, 900); // not 899 from the binary fraction
    receiver_.SetTime("1e300");                // not a time, but no fault either
    receiver_.SetDate("311299");
    EXPECT_EQ(receiver_.utc.Day, 31);
    EXPECT_EQ(receiver_.utc.Month, 12);
    EXPECT_EQ(receiver_.utc.Year, 99);
    // A text that is too short still gives its day, and the parts it lacks become 0.
    receiver_.SetDate("3");
    EXPECT_EQ(receiver_.utc.Day, 3);
    EXPECT_EQ(receiver_.utc.Month, 0);
}

TEST(NmeaAngle, DegreesAndMinutesWithTheHemisphere) {
    struct Case {
        const char* text;
        double degrees;
    };
    // The last two digits before the point are minutes and what stands before them is degrees, so
    // two-digit latitudes and three-digit longitudes are read alike. A missing number gives 0, and
    // a missing hemisphere counts as positive.
    const Case cases[] = {
        {"4134.49795459,N", 41.0 + 34.49795459 / 60.0},
        {"09345.03431408,W", -(93.0 + 45.03431408 / 60.0)},
        {"2730.0,S", -27.5},
        {"0000.0,E", 0.0},
        {",N", 0.0},
        {"15300.0", 153.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        char* cursor = text.data();
        EXPECT_NEAR(GPS::ReadNmeaAngle(cursor), c.degrees, 1e-12);
    }
}

// ---- the GGA sentence for the caster ----

TEST(NmeaOutput, GgaFromTheReceiverState) {
    struct Case {
        const char* name;
        double latitude;
        double longitude;
        double height;
        uint8_t quality;
        std::string body;
    };
    // Minutes are rounded before they are split from the degrees: 10.999999999999 has
    // 59.99999999994 minutes, which would print as 60.0000000, so it is carried over to
    // 1100.0000000.
    const Case cases[] = {
        // 45.12346: 45.12345 has no exact binary form and lies just below the half.
        {"south and east", -27.5, 153.0, 45.12346, 70,
         "GPGGA,010203.45,2730.0000000,S,15300.0000000,E,4,09,1.20,+0045.1235,M,+0.0,M,0.0,0000"},
        {"leading zero of the minutes", -27.05, -3.25, -12.0, 5,
         "GPGGA,010203.45,2703.0000000,S,00315.0000000,W,5,09,1.20,-0012.0000,M,+0.0,M,0.0,0000"},
        {"zero counts as north and east", 0.0, 0.0, 0.0, 3,
         "GPGGA,010203.45,0000.0000000,N,00000.0000000,E,2,09,1.20,+0000.0000,M,+0.0,M,0.0,0000"},
        {"minutes never read 60", 10.999999999999, 20.0, 1.0, 1,
         "GPGGA,010203.45,1100.0000000,N,02000.0000000,E,1,09,1.20,+0001.0000,M,+0.0,M,0.0,0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPS::Receiver r;
        // The 456 ms appear as .45 in the sentence: the hundredths are cut, not rounded to .46.
        r.utc.Set(24, 1, 1, 1, 2, 3, 456);
        r.geodetic.position = UVector::Coord3(c.longitude, c.latitude, c.height);
        // The stored numbers are not written as they are: 70 goes out as 4 and 3 as 2.
        r.quality = c.quality;
        r.satellites.usedGps = 9;
        r.dop.x = 1.2;
        EXPECT_EQ(std::string(OEM::FormatNmeaBody(r).NarrowText()), c.body);
        const std::string sentence = OEM::FormatNmeaOutput(r).NarrowText();
        // The finished sentence is the body between '$' and its checksum, and it must also pass
        // the parser's own check.
        EXPECT_EQ(sentence, Nmea(c.body));
        EXPECT_TRUE(GPS::NmeaChecksumOk(sentence.c_str()));
    }
    // The stored values come from several receivers and are reduced to those of GGA: 3 becomes 2,
    // 6 and 16 become 5, and 17 and 82 become 4.
    const std::pair<uint8_t, uint16_t> qualities[] = {{0, 0}, {1, 1}, {2, 2},  {3, 2},  {4, 4},
                                                      {5, 5}, {6, 5}, {16, 5}, {17, 4}, {82, 4}};
    for (const auto& [quality, gga] : qualities) {
        GPS::Receiver r;
        r.quality = quality;
        EXPECT_EQ(OEM::GgaQuality(r), gga) << unsigned{quality};
    }
}

} // namespace

namespace {

// The implement's own controller takes the receiver's lines from the serial box link, here a
// pseudo-terminal.
TEST(LineEcho, EveryLineGoesToTheEchoPortBeforeItIsParsed) {
    constexpr uint8_t kPort = 12;
    Pty pty;
    platform::PortMap map;
    map.Set(kPort, pty.Path());
    // The mapping has to be in force before Open, which is given just the port number and must end
    // up at the pseudo-terminal.
    platform::ScopedPortMap installed(map);
    UComm echo;
    echo.SetRetryPrompt(false);
    OEM receiver;
    // The receiver keeps a pointer to the port and does not open it; echo is declared first and so
    // outlives the receiver.
    receiver.SetLineEcho(&echo);
    const std::string gga = Nmea("GPGGA,120000.00,4000.0,N,09000.0,W,4,12,0.8,30.0,M,40.0,M,,");
    EXPECT_EQ(ParseText(receiver, gga), 0x0153) << "a closed echo port changes nothing";
    ASSERT_TRUE(echo.Open(kPort, 115200, 0));
    // The two leading blanks do not appear in the expected output, so the echoed line starts with
    // its first real character.
    EXPECT_EQ(ParseText(receiver, "  " + gga), 0x0153);
    // The echo does not depend on the result of the parse; a line that returns 0 goes out as well.
    EXPECT_EQ(ParseText(receiver, "not a sentence"), 0);
    // From here on nothing more may reach the port, although it is still open.
    receiver.SetLineEcho(nullptr);
    ParseText(receiver, gga);
    const std::string expected = gga + "\r\nnot a sentence\r\n";
    // One character more than expected is asked for, so an echo from the closed port or after the
    // echo was switched off would show as extra text. Each line ends in a carriage return and a
    // line feed that the input did not have.
    EXPECT_EQ(pty.Receive(expected.size() + 1, std::chrono::milliseconds(200)), expected);
    echo.Close();
}

} // namespace
