/*
 * Checks the rules of the GNSS set-up as plain calls on tables of inputs, with no page or receiver
 * involved. They cover picking the nearest base station, reading typed hours and minutes,
 * translating between stored receiver codes and list positions, and finding the central meridian.
 * Several codes share a list position, so loading and storing have separate tables instead of a
 * round trip.
 */
#include "GpsSetupRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Rules = GpsSetupRules;

// Longitude comes first in each pair and goes to x, latitude to y; the height is the same
// throughout, so it cannot decide a case.
GPS::BaseList Stations(const std::vector<std::pair<double, double>>& places) {
    GPS::BaseList list;
    for (const auto& [longitude, latitude] : places) {
        list.AddNew().Position = UVector::Coord3(longitude, latitude, 100);
    }
    return list;
}

TEST(GpsSetupRules, TheNearestStationOnTheGround) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> stations;
        double longitude, latitude;
        uint32_t nearest;
    };
    // In the scaled case the first station lies 0.9 degrees north and the second 1.5 degrees east,
    // which at latitude 60 is 0.75 on the ground, so the second wins. An empty list answers 0 too,
    // so the result alone does not show that a station exists.
    const Case cases[] = {
        {"empty list", {}, 8, 50, 0},
        {"plain", {{10, 50}, {8.1, 50.1}, {7, 49}}, 8, 50, 1},
        // 179 from -179 is 2 degrees east the short way, closer than -175 at 4 degrees.
        {"across the 180th meridian", {{-175, 50}, {179, 50}}, -179, 50, 1},
        {"across it the other way", {{175, -40}, {-179.5, -40}}, 179, -40, 1},
        // At 60 degrees a degree of longitude is half a degree of latitude on the ground.
        {"longitude scaled by latitude", {{0, 60.9}, {1.5, 60}}, 0, 60, 1},
        {"a tie keeps the earlier", {{9, 50}, {7, 50}}, 8, 50, 0},
    };
    for (const Case& c : cases) {
        GPS::BaseList list = Stations(c.stations);
        EXPECT_EQ(Rules::NearestStation(list, c.longitude, c.latitude), c.nearest) << c.what;
        // The search measures on copies: the stations keep their positions.
        for (uint32_t i = 0; i < c.stations.size(); ++i) {
            EXPECT_EQ(list.Item(i).Position.x, c.stations[i].first) << c.what;
            EXPECT_EQ(list.Item(i).Position.y, c.stations[i].second) << c.what;
        }
    }
}

TEST(GpsSetupRules, ThePreStartTimeIsRangeCheckedNeverWrapped) {
    struct Case {
        const char* text;
        unsigned last;
        bool taken;
        int8_t value;
    };
    const Case cases[] = {
        {"0", Rules::kLastHour, true, 0},   {"23", Rules::kLastHour, true, 23},
        {" 7 ", Rules::kLastHour, true, 7}, {"24", Rules::kLastHour, false, 5},
        {"280", Rules::kLastHour, false, 5}, {"59", Rules::kLastMinute, true, 59},
        {"60", Rules::kLastMinute, false, 5}, {"316", Rules::kLastMinute, false, 5},
    };
    for (const Case& c : cases) {
        // A preset that no accepted case uses: refused text must leave it as it was.
        int8_t value = 5;
        EXPECT_EQ(Rules::ParseTimePart(UString(c.text), c.last, value), c.taken) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(GpsSetupRules, TypeModeAndRateCodes) {
    // Type codes to items and back; the old Topcon codes show as "Topcon Euro" and store as 1.
    const std::pair<int32_t, int> types[] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 3},
                                             {6, 1}, {7, 1}, {8, 4}};
    for (const auto& [code, item] : types)
        EXPECT_EQ(Rules::TypeItemOfCode(code), item) << code;
    for (const auto& [item, code] : std::vector<std::pair<int, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 8}})
        EXPECT_EQ(Rules::TypeCodeOfItem(item), code) << item;
    struct Mode {
        int32_t code;
        int count;
        int item;
    };
    // Code, number of items, expected position. A position the list is too short for falls back to
    // the first: code 5 is position 5, present among six items but not among five.
    const Mode modes[] = {{0, 6, 0}, {1, 6, 0}, {2, 4, 1}, {3, 4, 2}, {4, 4, 3}, {5, 6, 5},
                          {5, 5, 0}, {6, 5, 4}, {6, 4, 0}, {7, 6, 0}};
    for (const Mode& m : modes)
        EXPECT_EQ(Rules::ModeItemOfCode(m.code, m.count), m.item) << m.code << " in " << m.count;
    const int32_t modeCodes[] = {1, 2, 3, 4, 6, 5};
    for (int item = 0; item < 6; ++item)
        EXPECT_EQ(Rules::ModeCodeOfItem(item), modeCodes[item]) << item;
    const std::pair<int32_t, int> baseTypes[] = {{1, 0}, {2, 1}, {5, 2}, {6, 2}, {0, 0}, {8, 0}};
    for (const auto& [code, item] : baseTypes)
        EXPECT_EQ(Rules::BaseTypeItemOfCode(code), item) << code;
    EXPECT_STREQ(Rules::RateText(25), "20");
    EXPECT_STREQ(Rules::RateText(12), "10");
    EXPECT_STREQ(Rules::RateText(1), "5");
    EXPECT_EQ(Rules::RateOfText(UString("7")), 5);
}

TEST(GpsSetupRules, CentralMeridians) {
    // Zones are 6 degrees wide with the meridian in the middle, so 150.2 lies in 150 to 156 and
    // gives 153. The division has to round down, not toward zero: -0.5 belongs to -6 to 0 and
    // gives -3.
    const std::pair<double, double> cases[] = {{150.2, 153}, {-0.5, -3}, {0, 3}, {179.9, 177}, {-180, -177}};
    for (const auto& [longitude, meridian] : cases)
        EXPECT_EQ(Rules::CentralMeridianOf(longitude), meridian) << longitude;
}

} // namespace
