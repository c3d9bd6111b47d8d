// Logs recorded from real receivers, replayed line by line through the parser; every epoch is checked
// against the values an independent decoder read from the same log, where this system's rules take the
// value from the same sentence:
// - position and height only from GGA and from RMC with status "A" (GLL and GNS are not read here);
// - the fix quality only where GGA gave it and no void RMC followed;
// - GGA's satellite count only while no GSV has been seen; after that the count comes from GSV and GSA,
//   and the lists' counts together are the satellites the GSA sentences name, where the epoch sent both;
// - speed and course only from RMC with status "A" and VTG;
// - the heading of HDT is kept turned to grid north, so the convergence is taken off before comparing.
#include "GPSConvert.h"
#include "GPSOEM.h"
#include "JsonValue.h"
#include "NmeaText.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kFixtures = TestPath("gnss");

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Is(const std::string& line, const char* sentence) {
    return line.size() > 6 && line[0] == '$' && line.compare(3, 3, sentence) == 0;
}

// The status field of an RMC sentence.
char RmcStatus(const std::string& line) {
    const size_t first = line.find(',');
    const size_t second = line.find(',', first + 1);
    return second == std::string::npos ? 0 : line[second + 1];
}

// The latitude field of a GGA sentence is not empty.
bool GgaHasPosition(const std::string& line) {
    size_t at = 0;
    for (int i = 0; i < 2; ++i)
        at = line.find(',', at) + 1;
    return at < line.size() && line[at] != ',';
}

struct Counts {
    int epochs = 0;
    int positions = 0;
    int qualities = 0;
    int satellites = 0;
    int hdops = 0;
    int speeds = 0;
    int gsts = 0;
    int headings = 0;
    int usedCounts = 0;
};

Counts Replay(const std::string& log) {
    Counts counts;
    const std::vector<std::string> lines = Lines(kFixtures + "/logs/" + log);
    std::ifstream expected(kFixtures + "/expected/" + log + ".jsonl");
    EXPECT_FALSE(lines.empty()) << "no log " << log << " in " << kFixtures;
    GPS::OEM receiver;
    receiver.Type = 0;
    size_t next = 0; // lines are numbered from 1; next is the index of the next line to parse
    std::string record;
    while (std::getline(expected, record)) {
        const JsonValue epoch = JsonValue::Parse(record);
        const size_t last = static_cast<size_t>(epoch["lines"].items.at(1).number);
        bool position = false, gga = false, voidAfterGga = false, motion = false, gst = false, hdt = false,
             gsa = false, gsv = false;
        for (; next < last && next < lines.size(); ++next) {
            const std::string& line = lines[next];
            if (line.empty() || line[0] == '#') continue;
            ParseText(receiver, line);
            if (Is(line, "GGA")) {
                gga = true;
                voidAfterGga = false;
                position = position || GgaHasPosition(line);
            } else if (Is(line, "RMC")) {
                if (RmcStatus(line) == 'A') {
                    position = motion = true;
                } else {
                    voidAfterGga = gga;
                }
            } else if (Is(line, "VTG")) {
                motion = true;
            } else if (Is(line, "GST")) {
                gst = true;
            } else if (Is(line, "HDT") && line.compare(0, 8, "$GPHDT,,") != 0) {
                hdt = true;
            } else if (Is(line, "GSA")) {
                gsa = true;
            } else if (Is(line, "GSV")) {
                gsv = true;
            }
        }
        ++counts.epochs;
        const std::string where = log + " line " + std::to_string(last);
        if (position && epoch.Has("lat")) {
            ++counts.positions;
            EXPECT_NEAR(receiver.geodetic.position.y, epoch["lat"].number, 1e-7) << where;
            EXPECT_NEAR(receiver.geodetic.position.x, epoch["lon"].number, 1e-7) << where;
            if (gga && epoch.Has("altHAE")) {
                EXPECT_NEAR(receiver.geodetic.position.z, epoch["altHAE"].number, 1e-3) << where;
                EXPECT_NEAR(receiver.grid.position.z, epoch["altHAE"].number, 1e-3) << where;
            }
            UVector::Coord2 grid;
            GPS::Converter().LatLonToUTM(grid, UVector::Coord2(epoch["lon"].number, epoch["lat"].number), 0,
                                         false);
            EXPECT_NEAR(receiver.grid.position.x, grid.x, 0.02) << where; // 1e-7 degree is about 1 cm
            EXPECT_NEAR(receiver.grid.position.y, grid.y, 0.02) << where;
        }
        if (gga && !voidAfterGga && epoch.Has("quality")) {
            ++counts.qualities;
            EXPECT_EQ(receiver.quality, epoch["quality"].number) << where;
        }
        if (gga && !receiver.gsvSeen && epoch["sats_used"].Has("gga")) {
            ++counts.satellites;
            EXPECT_EQ(receiver.satellites.usedGps, epoch["sats_used"]["gga"].number) << where;
        }
        if (gsa && gsv && epoch["sats_used"].Has("gsa_unique")) {
            ++counts.usedCounts;
            const GPS::_State::_satellite& used = receiver.satellites;
            EXPECT_EQ(used.usedGps + used.usedGlonass + used.usedBeidou,
                      epoch["sats_used"]["gsa_unique"].number)
                << where;
        }
        if ((gga || gsa) && epoch.Has("hdop")) {
            ++counts.hdops;
            EXPECT_NEAR(receiver.dop.x, epoch["hdop"].number, 1e-3) << where;
        }
        if (motion && epoch.Has("speed")) {
            ++counts.speeds;
            EXPECT_NEAR(receiver.grid.speed, epoch["speed"].number, 1e-3) << where;
            if (epoch.Has("track")) {
                EXPECT_NEAR(WrapDegrees(receiver.geodetic.course.Value() - epoch["track"].number), 0.0, 1e-3)
                    << where;
            }
        }
        if (gst && epoch.Has("gst")) {
            ++counts.gsts;
            const JsonValue& g = epoch["gst"];
            EXPECT_NEAR(receiver.sigma.y, g["lat"].number, 1e-3) << where;
            EXPECT_NEAR(receiver.sigma.x, std::max(g["lat"].number, g["lon"].number), 1e-3) << where;
            EXPECT_NEAR(receiver.sigma.z, g["alt"].number, 1e-3) << where;
        }
        if (hdt && epoch.Has("heading")) {
            ++counts.headings;
            UVector::Coord2 grid;
            URadian convergence;
            GPS::Converter().LatLonToUTM(
                grid, UVector::Coord2(receiver.geodetic.position.x, receiver.geodetic.position.y), 0, false,
                &convergence);
            EXPECT_NEAR(
                WrapDegrees(receiver.heading.Value() - convergence.Degrees() - epoch["heading"].number), 0.0,
                1e-3)
                << where;
        }
    }
    return counts;
}

// How many epochs each comparison covered, so that a rule that stops matching cannot pass unseen.
TEST(RealReceivers, EveryLogMatchesTheDecodersValues) {
    struct Case {
        const char* log;
        Counts expected;
    };
    const Case cases[] = {
        // epochs, positions, qualities, GGA satellites, HDOPs, speeds, GSTs, headings, GSV and GSA counts
        {"nmea-rtk.log", {122, 122, 122, 122, 122, 122, 0, 0, 0}},
        {"ublox-zed-f9p-nmea.log", {29, 29, 29, 0, 29, 29, 29, 0, 29}},
        {"bu353-glonass.log", {19, 9, 8, 3, 8, 9, 0, 0, 1}}, // then epochs without a fix
        {"hemi.log", {118, 21, 118, 21, 21, 21, 0, 4, 0}},   // 97 epochs without a fix come first
        {"skytraq-dgps.log", {96, 96, 96, 2, 96, 96, 96, 0, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        const Counts got = Replay(c.log);
        const Counts& want = c.expected;
        EXPECT_EQ(got.epochs, want.epochs);
        EXPECT_EQ(got.positions, want.positions);
        EXPECT_EQ(got.qualities, want.qualities);
        EXPECT_EQ(got.satellites, want.satellites);
        EXPECT_EQ(got.hdops, want.hdops);
        EXPECT_EQ(got.speeds, want.speeds);
        EXPECT_EQ(got.gsts, want.gsts);
        EXPECT_EQ(got.headings, want.headings);
        EXPECT_EQ(got.usedCounts, want.usedCounts);
    }
}

} // namespace
