/*
 * Checks the shared geodetic-to-grid converter in three ways: against fixed numbers, against its
 * own inverse, and against PROJ's cs2cs run as a child process. The tests reach the converter
 * through one global instance and project with LatLonToUTM, where zone 0 lets the converter pick
 * the zone and a nonzero zone is kept. The round-trip and PROJ tests draw their input from a
 * seeded generator that covers zones 1 to 60, so a failure can be repeated. Northings carry a
 * 10,000,000 m offset in both hemispheres, so northern points lie above that value and southern
 * ones below.
 */
#include "GPSConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using GPS::Convert;
using UVector::Coord2;

namespace {

const Convert& C() {
    return GPS::Converter();
}

// Ground distance in metres between two nearby geodetic positions.
double GroundDistance(const Coord2& a, const Coord2& b) {
    // One mean length serves for a degree in both directions, with longitude shrunk by the cosine
    // of a's latitude. That is accurate enough for the tiny gaps measured here, but longitudes are
    // not wrapped, so -180 and 180 would count as a full turn apart.
    const double metresPerDegree = 111320.0;
    const double dy = (a.y - b.y) * metresPerDegree;
    const double dx = (a.x - b.x) * metresPerDegree * std::cos(a.y * UPi / 180.0);
    return std::hypot(dx, dy);
}

TEST(GPSConvert, OneGlobalInstance) {
    EXPECT_EQ(&GPS::Converter(), &GPS::Converter());
}

TEST(GPSConvert, Constants) {
    // Values that must equal a literal or repeat the same arithmetic are compared exactly; those
    // known only as rounded decimals get a tolerance matched to their digits.
    const GPS::GPSConvertConst& k = C().Constants();
    EXPECT_EQ(k.a, 6378137.0);
    EXPECT_EQ(k.inverseFlattening, 298.257223563);
    EXPECT_EQ(k.f, 1.0 / 298.257223563);
    EXPECT_NEAR(k.b, 6356752.314245, 1e-6);
    EXPECT_NEAR(k.e2, 0.00669437999014, 1e-14);
    EXPECT_NEAR(k.ep2, 0.00673949674228, 1e-14);
    EXPECT_EQ(k.e, std::sqrt(k.e2));
    EXPECT_EQ(k.ep, std::sqrt(k.ep2));
    EXPECT_EQ(k.falseEasting, 500000.0);
    EXPECT_EQ(k.falseNorthing, 10000000.0);
    EXPECT_EQ(k.k0, 0.9996);
    EXPECT_EQ(k.zoneWidth, 6.0);
    // Zone times 6 plus this base is the central meridian: zone 56 gives 336 - 183 = 153.
    EXPECT_EQ(k.forwardMeridianBase, -183.0);
    EXPECT_EQ(k.inverseMeridianBase, -177.0);
    EXPECT_EQ(k.e2Series, k.e2);
    EXPECT_EQ(k.e4, k.e2 * k.e2);
    EXPECT_EQ(k.e6, k.e2 * k.e4);
    EXPECT_NEAR(k.A0, 0.998324298, 1e-9);
    EXPECT_NEAR(k.A2, 0.002514607, 1e-9);
    EXPECT_NEAR(k.A4, 0.000002639, 1e-9);
    EXPECT_NEAR(k.A6, 0.0000000034, 1e-10);
    EXPECT_NEAR(k.n, 0.00167922038638, 1e-14);
    EXPECT_EQ(k.n2, k.n * k.n);
    EXPECT_EQ(k.n3, k.n2 * k.n);
    EXPECT_EQ(k.n4, k.n3 * k.n);
    EXPECT_NEAR(k.G, 111132.952548, 1e-5);
}

TEST(GPSConvert, PublishedExamples) {
    struct Case {
        double lon, lat;
        bool arcSign;
        uint16_t zone;
        double easting, northing;
    };
    // At 45 degrees north the northing is 10,000,000 plus about 4,982,950 m, and the flag changes
    // it by 0.043 m. On the equator the flag changes nothing. The first two points lie on their
    // zone's central meridian, hence an easting of exactly 500000.
    const Case cases[] = {
        {9.0, 45.0, true, 32, 500000.000, 14982950.400},   {9.0, 45.0, false, 32, 500000.000, 14982950.357},
        {3.0, 0.0, true, 31, 500000.000, 10000000.000},    {3.0, 0.0, false, 31, 500000.000, 10000000.000},
        {151.2, -33.9, true, 56, 333568.941, 6247473.337},
    };
    for (const Case& c : cases) {
        Coord2 grid;
        EXPECT_EQ(C().LatLonToUTM(grid, Coord2(c.lon, c.lat), 0, c.arcSign), c.zone);
        // Half a millimetre is the rounding of the three-decimal table values.
        EXPECT_NEAR(grid.x, c.easting, 0.0005) << c.lon << ", " << c.lat;
        EXPECT_NEAR(grid.y, c.northing, 0.0005) << c.lon << ", " << c.lat;
    }
}

TEST(GPSConvert, Convergence) {
    Coord2 grid;
    // The start value is far from any real convergence, so a call that left gamma untouched would
    // fail the check below.
    URadian gamma(99.0);
    EXPECT_EQ(C().LatLonToUTM(grid, Coord2(151.2, -33.9), 0, true, &gamma), 56);
    // To first order the angle is -sin(latitude) times the offset from the meridian. Here 151.2 is
    // 1.8 degrees west of 153, so -(-0.5577) * (-0.031416) gives about -0.0175 radians.
    EXPECT_NEAR(gamma.Value(), -0.017526, 0.0000005);
    // On the central meridian there is none; east of it in the north the grid turns west of true north.
    C().LatLonToUTM(grid, Coord2(9.0, 45.0), 0, false, &gamma);
    EXPECT_EQ(gamma.Value(), 0.0);
    C().LatLonToUTM(grid, Coord2(10.0, 45.0), 0, false, &gamma);
    EXPECT_NEAR(gamma.Value(), -std::sin(45.0 * UPi / 180.0) * (UPi / 180.0), 1e-5);
}

TEST(GPSConvert, ArcSignFlagOnlyMovesNorthing) {
    for (double lat = -80.0; lat <= 84.0; lat += 4.0) {
        Coord2 set, clear;
        C().LatLonToUTM(set, Coord2(10.5, lat), 32, true);
        C().LatLonToUTM(clear, Coord2(10.5, lat), 32, false);
        EXPECT_EQ(set.x, clear.x);
        // The flag's effect varies with latitude and peaks near 0.043 m, so 0.045 bounds it over
        // the whole range. The easting must stay bit for bit the same.
        EXPECT_LE(std::fabs(set.y - clear.y), 0.045) << lat;
    }
}

TEST(GPSConvert, GivenZoneIsUsed) {
    Coord2 grid;
    // 9 degrees east lies on zone 31's eastern edge; the given zone is kept.
    EXPECT_EQ(C().LatLonToUTM(grid, Coord2(9.0, 45.0), 31, true), 31);
    // Zone 31 has its meridian at 3 degrees, so this point lies 6 degrees east of it, roughly 470
    // km at this latitude. Had the converter switched to zone 32, the easting would be 500000 and
    // this check would fail.
    EXPECT_GT(grid.x, 700000.0);
}

TEST(GPSConvert, ZoneAcrossTheAntimeridian) {
    // Zone 61 at 180 degrees equals zone 1 at -180 degrees.
    Coord2 a, b;
    // Zone 61 has its meridian at 61 * 6 - 183 = 183 and zone 1 at -177. Both points are therefore
    // 3 degrees west of their meridian and share the same grid position, although the zone numbers
    // differ.
    EXPECT_EQ(C().LatLonToUTM(a, Coord2(180.0, -17.0), 0, true), 61);
    EXPECT_EQ(C().LatLonToUTM(b, Coord2(-180.0, -17.0), 0, true), 1);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);

    // A longitude past 180 takes zone 1 and projects as its equivalent west of 180.
    EXPECT_EQ(C().LatLonToUTM(a, Coord2(181.0, -17.0), 0, true), 1);
    C().LatLonToUTM(b, Coord2(-179.0, -17.0), 0, true);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);

    // A field across 180 degrees kept in zone 60: points east of the line extend the zone.
    C().LatLonToUTM(a, Coord2(-179.9, -16.8), 60, true);
    C().LatLonToUTM(b, Coord2(180.1, -16.8), 60, true);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    Coord2 west;
    C().LatLonToUTM(west, Coord2(179.9, -16.8), 60, true);
    // The two points are 0.2 degrees apart, about 21.3 km at this latitude. The wide 50 m margin
    // absorbs the mean degree length and the grid scale; the check is that the easting runs on
    // across the line instead of jumping.
    EXPECT_NEAR(a.x - west.x, 2 * 0.1 * 111320.0 * std::cos(16.8 * UPi / 180.0), 50.0);
}

TEST(GPSConvert, ZoneOfLongitudeTable) {
    struct Case {
        double lon;
        uint16_t zone;
    };
    // Longitudes outside -180 to 180 are wrapped by whole turns, while 180 itself stays unwrapped
    // and yields 61. For instance 539 becomes 179, zone 60, and 1e9 + 0.5 becomes -79.5, which is
    // 100.5 degrees past -180 and so zone 17. A value on a zone edge belongs to the zone east of
    // it, as -174 shows.
    const Case cases[] = {
        {-180.0, 1}, {179.9, 60}, {180.0, 61}, {181.0, 1},  {-181.0, 60},    {0.0, 31},
        {-0.5, 30},  {3.0, 31},   {9.0, 32},   {151.2, 56}, {-177.0, 1},     {-174.0, 2},
        {539.0, 60}, {-539.0, 1}, {720.5, 31}, {-900.0, 1}, {1e9 + 0.5, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Convert::ZoneOfLongitude(c.lon), c.zone) << c.lon;
    // Zone 0 marks a longitude that has no zone.
    EXPECT_EQ(Convert::ZoneOfLongitude(NAN), 0);
    EXPECT_EQ(Convert::ZoneOfLongitude(INFINITY), 0);
    EXPECT_EQ(Convert::Zone(int16_t(151)), 56);
    EXPECT_EQ(Convert::Zone(int16_t(-180)), 1);
    EXPECT_EQ(Convert::Zone(int16_t(180)), 61);
    EXPECT_EQ(Convert::Zone(int16_t(181)), 1);
}

TEST(GPSConvert, SmallHelpers) {
    // The result is the meridian of the containing zone: 151.2 is in zone 56, and 56 * 6 - 183 =
    // 153.
    EXPECT_EQ(Convert::CentralMeridianOf(151.2), 153);
    EXPECT_EQ(Convert::CentralMeridianOf(-0.5), -3);
    EXPECT_EQ(Convert::CentralMeridianOf(0.0), 3);
    EXPECT_EQ(Convert::CentralMeridianOf(-180.0), -177);
    EXPECT_EQ(Convert::CentralMeridianOf(NAN), 0);
    // Huge input is clamped to the 16-bit limits rather than wrapped, unlike ZoneOfLongitude.
    EXPECT_EQ(Convert::CentralMeridianOf(1e300), 32767);
    EXPECT_EQ(Convert::CentralMeridianOf(-1e300), -32768);
    EXPECT_EQ(Convert::ZoneWestEdge(56), 150);
    EXPECT_EQ(Convert::ZoneWestEdge(1), -180);
    EXPECT_EQ(Convert::ZoneWestEdge(31), 0);
    EXPECT_EQ(Convert::PointScaleFactor(500000.0), 0.9996);
    // Scale depends on the distance from easting 500000, so 200 km on either side gives the same
    // factor, grown from 0.9996 to just above 1.
    EXPECT_NEAR(Convert::PointScaleFactor(300000.0), 1.000092, 1e-12);
    EXPECT_NEAR(Convert::PointScaleFactor(700000.0), 1.000092, 1e-12);

    double d = 0, m = 0, s = 0;
    // The return value carries the sign and the three parts hold magnitudes: 0.5125 degrees is
    // 30.75 minutes, which splits into 30 minutes and 45 seconds. Without the return value, -33.5
    // and 33.5 would look alike.
    EXPECT_TRUE(Convert::SplitDegrees(d, m, s, -33.5125));
    EXPECT_EQ(d, 33.0);
    EXPECT_EQ(m, 30.0);
    EXPECT_NEAR(s, 45.0, 1e-9);
    EXPECT_FALSE(Convert::SplitDegrees(d, m, s, 151.25));
    EXPECT_EQ(d, 151.0);
    EXPECT_EQ(m, 15.0);
    EXPECT_NEAR(s, 0.0, 1e-9);
    EXPECT_FALSE(Convert::SplitDegrees(d, m, s, 0.0));
    EXPECT_EQ(d + m + s, 0.0);
}

TEST(GPSConvert, InverseOfPublishedExample) {
    Coord2 p;
    EXPECT_TRUE(C().UTMToLatLon(p, 333568.941, 6247473.337, 56));
    // 1e-8 degrees is about a millimetre on the ground, in keeping with input given to the
    // millimetre.
    EXPECT_NEAR(p.x, 151.2, 1e-8);
    EXPECT_NEAR(p.y, -33.9, 1e-8);
    EXPECT_TRUE(C().UTMToLatLon(p, 500000.0, 10000000.0, 31));
    EXPECT_NEAR(p.x, 3.0, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
}

// Returns perZone random points plus four fixed ones for each zone, so SpreadPoints(3, 4) gives 60
// * 8 = 480. The same seed repeats the sequence.
std::vector<Coord2> SpreadPoints(unsigned seed, int perZone) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> lat(-80.0, 84.0);
    std::uniform_real_distribution<double> off(-3.0, 3.0);
    std::vector<Coord2> points;
    for (int zone = 1; zone <= 60; ++zone) {
        const double meridian = zone * 6.0 - 183.0;
        for (int i = 0; i < perZone; ++i)
            points.emplace_back(meridian + off(random), lat(random));
        // Edges, the meridian, the equator and the far latitudes of every zone.
        points.emplace_back(meridian - 3.0, 0.0);
        // Kept just short of the eastern edge, because a point exactly 3 degrees east would belong
        // to the next zone.
        points.emplace_back(meridian + 2.999999, -80.0);
        points.emplace_back(meridian, 84.0);
        points.emplace_back(meridian + 1.5, -0.000001);
    }
    return points;
}

TEST(GPSConvert, RoundTripWithinAMillimetre) {
    double worst = 0.0;
    for (const Coord2& p : SpreadPoints(5, 20)) {
        Coord2 grid, back;
        const uint16_t zone = C().LatLonToUTM(grid, p, 0, true);
        // The inverse needs the zone that the forward call returned, since easting and northing
        // alone repeat in every zone.
        ASSERT_TRUE(C().UTMToLatLon(back, grid.x, grid.y, zone));
        const double d = GroundDistance(p, back);
        worst = std::max(worst, d);
        EXPECT_LT(d, 0.001) << p.x << ", " << p.y;
    }
    RecordProperty("worst_mm", std::to_string(worst * 1000.0));
}

TEST(GPSConvert, RoundTripWithFlagClearIsOffByTheSixthHarmonic) {
    double worst = 0.0;
    for (const Coord2& p : SpreadPoints(6, 10)) {
        Coord2 grid, back;
        const uint16_t zone = C().LatLonToUTM(grid, p, 0, false);
        C().UTMToLatLon(back, grid.x, grid.y, zone);
        worst = std::max(worst, GroundDistance(p, back));
        // 4.5e-7 degrees of latitude is about 0.05 m. The inverse takes no flag and undoes the
        // flag-set form, so a northing made with the flag clear comes back slightly shifted.
        EXPECT_LT(std::fabs(back.y - p.y), 4.5e-7);
    }
    // The lower bound matters as much as the upper one: it fails if the flag ever stops having an
    // effect.
    EXPECT_GT(worst, 0.03);
    EXPECT_LT(worst, 0.045);
}

// Runs PROJ's cs2cs on the points of one zone; false when it cannot be run or answers short.
bool RunCs2cs(int meridian, const std::vector<Coord2>& points, std::vector<Coord2>& out, std::string& error) {
    // mkstemp replaces the six X characters in place, so the array must be writable and later
    // holds the real file name.
    char path[] = "/tmp/ordanix_cs2cs_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        error = "cannot create a temporary file";
        return false;
    }
    FILE* in = fdopen(fd, "w");
    for (const Coord2& p : points)
        std::fprintf(in, "%.12f %.12f\n", p.x, p.y);
    // Closing flushes the points to disk and also closes fd, which the stream took over. It has to
    // happen before the command starts, or cs2cs could read a short file.
    std::fclose(in);
    char command[512];
    std::snprintf(command, sizeof command,
                  "cs2cs -f %%.6f +proj=longlat +ellps=WGS84 +to +proj=tmerc +lon_0=%d +k=0.9996 +x_0=500000 "
                  "+y_0=10000000 +ellps=WGS84 < %s",
                  meridian, path);
    FILE* pipe = popen(command, "r");
    if (!pipe) {
        unlink(path);
        error = "popen failed";
        return false;
    }
    out.clear();
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        Coord2 q;
        // Only the first two numbers count. A line that does not begin with two numbers is dropped
        // and shows up below as a short answer.
        if (std::sscanf(line, "%lf %lf", &q.x, &q.y) == 2) out.push_back(q);
    }
    const int status = pclose(pipe);
    unlink(path);
    // popen succeeds even when the shell cannot find cs2cs, so a missing program is noticed only
    // here, from the exit status.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "cs2cs did not run (is proj-bin installed?), status " + std::to_string(status);
        return false;
    }
    if (out.size() != points.size()) {
        error = "cs2cs answered " + std::to_string(out.size()) + " of " + std::to_string(points.size()) +
                " points";
        return false;
    }
    return true;
}

TEST(GPSConvert, MatchesProjWithinAMillimetre) {
    const std::vector<Coord2> all = SpreadPoints(3, 4);
    int compared = 0;
    double worst = 0.0;
    for (int zone = 1; zone <= 60; ++zone) {
        // One cs2cs run has a single fixed lon_0, so the points are grouped and sent zone by zone.
        const int meridian = zone * 6 - 183;
        std::vector<Coord2> points;
        for (const Coord2& p : all)
            if (Convert::ZoneOfLongitude(p.x) == zone) points.push_back(p);
        std::vector<Coord2> reference;
        std::string error;
        // A machine without cs2cs fails this test instead of skipping it. The check also
        // guarantees that reference has one entry for each point, which the indexing below relies
        // on.
        ASSERT_TRUE(RunCs2cs(meridian, points, reference, error)) << error;
        for (size_t i = 0; i < points.size(); ++i) {
            Coord2 grid;
            C().LatLonToUTM(grid, points[i], uint16_t(zone), true);
            const double d = std::hypot(grid.x - reference[i].x, grid.y - reference[i].y);
            worst = std::max(worst, d);
            EXPECT_LT(d, 0.001) << "zone " << zone << " at " << points[i].x << ", " << points[i].y << ": "
                                << grid.x << " " << grid.y << " against " << reference[i].x << " "
                                << reference[i].y;
            ++compared;
        }
    }
    // An empty group would pass its zone without comparing anything, so this floor guards against
    // a filter that drops points; the full set is 480.
    EXPECT_GE(compared, 300);
    RecordProperty("worst_mm", std::to_string(worst * 1000.0));
}

} // namespace
