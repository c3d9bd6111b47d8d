/*
 * Compares the texts of the GNSS status display with exact strings, blanks included, so column
 * widths and decimals are part of what is checked. Moving builds a full receiver state; a test
 * changes a field or two and asks for a row, label or menu value. The texts come from the state,
 * the receiver's setup and a few values passed along with them, so no receiver or window is
 * needed.
 */
#include "GpsStatusText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const UString& text) {
    return text.NarrowText();
}

// A receiver as the driver publishes it in the field: dual antenna, a radio link, a base.
GPS::_State Moving() {
    GPS::_State s;
    s.utc = UDateTime(2026, 3, 7, 9, 5, 4, 250);
    s.grid.position = UVector::Coord3(500123.4567, 5712345.125, 98.5);
    // Metres per second: row 6 shows 2.5 as 9.0 km/h.
    s.grid.speed = 2.5;
    s.grid.course = UDegree(87.4);
    s.heading = UDegree(-12.4);
    // Not zero, so row 6 shows the heading next to the course; the next test sets it to 0 and the
    // heading disappears.
    s.headingTime = 5;
    s.sigma = UVector::Coord3(0.0214, 0.01, 0.0452);
    s.satellites.usedGps = 9;
    s.satellites.usedGlonass = 7;
    s.satellites.usedBeidou = 0;
    s.geodetic.position = UVector::Coord3(8.0839583333, 50.1723611111, 98.5);
    s.dop = UVector::Coord3(1.5, 0.87, 1.234);
    s.quality = 4;
    s.radios.SetCount(1);
    s.radios.At(0).age = 1.26;
    s.radios.At(0).count = 123456;
    // The length counts, not the parts: 3000 and 4000 give 5000 m, shown as 5.0km.
    s.base.baseline = UVector::Coord3(3000, 4000, 0);
    s.base.name = UString("BS12");
    s.temperature = 41.257;
    s.terraStar.status = UString("Subscribed");
    return s;
}

TEST(GpsStatusText, EachRowOfAReceiverColumn) {
    GPS::_State moving = Moving();
    GPS::_Setup setup;
    setup.Type = 5;
    const GpsStatusText::Source source{moving, setup, UString("GPS Adequate"), false, 32};
    struct Case {
        int row;
        const char* text;
    };
    // Row 12 takes the zone from longitude 8.08: (8.08 + 180) / 6 is 31.3, and the whole part plus
    // 1 is 32.
    const Case cases[] = {
        {1, "GPS Adequate"},
        {2, "260307:090504.25"},
        {3, "     500123.457"},
        {4, "    5712345.125"},
        {5, "         98.500"},
        {6, " +87: -12\xB0  9.0 km/h"},
        {7, "          0.021"},
        {8, "          0.045"},
        {9, "          09:07:00"},
        {10, "  50.1723611111"},
        {11, "   8.0839583333"},
        {12, "GPS:32 Farm:32 "},
        {13, " 1.50: 0.87: 1.23"},
        {14, "(Fixed     )  4"},
        {15, "            1.3"},
        {16, "        123.456"},
        {17, "   5.0km ID:BS12"},
        {18, "          41.26"},
        {19, "Subscribed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(GpsStatusText::Cell(c.row, source)), c.text) << "row " << c.row;
}

TEST(GpsStatusText, HeadingWithoutDualAntennaTheRadioCountOfATopconAndNoRadioLink) {
    GPS::_State s = Moving();
    s.headingTime = 0;
    GPS::_Setup setup;
    EXPECT_EQ(Text(GpsStatusText::Cell(6, {s, setup, UString(), false, 0})), " +87\xB0       9.0 km/h");
    // The flag picks the form of row 16: a plain message count when set, thousands with three
    // decimals when not.
    EXPECT_EQ(Text(GpsStatusText::Cell(16, {s, setup, UString(), true, 0})), "         123456");
    s.radios.SetCount(0); // nothing received yet: the row reads as an empty link, never out of the list
    EXPECT_EQ(Text(GpsStatusText::Cell(15, {s, setup, UString(), false, 0})), "            0.0");
    EXPECT_EQ(Text(GpsStatusText::Cell(16, {s, setup, UString(), true, 0})), "              0");
}

TEST(GpsStatusText, QualityLabels) {
    // The values sit on the edges of the ranges: 4 is Fixed, 5 and 16 are Float/HP, and 17 is
    // Fixed again. The quality is held as unsigned so that a failure prints a number, not a
    // character.
    const std::pair<unsigned, const char*> cases[] = {{0, "Auton"},     {1, "Auton"},    {2, "DGPS/VBS"},
                                                      {3, "DGPS/VBS"},  {4, "Fixed"},    {5, "Float/HP"},
                                                      {16, "Float/HP"}, {17, "Fixed"},   {200, "Fixed"}};
    for (const auto& [quality, label] : cases)
        EXPECT_STREQ(GpsStatusText::QualityLabel(static_cast<uint8_t>(quality)), label) << quality;
    GPS::_State s = Moving();
    s.quality = 5;
    GPS::_Setup setup;
    EXPECT_EQ(Text(GpsStatusText::Cell(14, {s, setup, UString(), false, 0})), "(Float/HP  )  5");
    s.quality = 17;
    EXPECT_EQ(Text(GpsStatusText::Cell(14, {s, setup, UString(), false, 0})), "(Fixed     ) 17");
}

TEST(GpsStatusText, ZoneCheck) {
    struct Case {
        int32_t type;
        double zoneCM;
        double longitude;
        uint16_t farmZone;
        const char* text;
    };
    // Types 2 and 3 compare the receiver's zone with that of the setup's central meridian, the
    // others with the farm's, where 0 means none. A meridian of 3 gives (3 + 180) / 6 = 30.5, so
    // zone 31, against 32 for longitude 8.08.
    const Case cases[] = {
        {2, 9, 8.08, 0, "GPS:32 Setup:32 "},             // a GMS200 on its own meridian
        {2, 3, 8.08, 32, "GPS:32 Setup:31 Incorrect?"},  // more than 3 degrees off
        {3, 9, 12.5, 0, "GPS:33 Setup:32 Incorrect?"},   // an old GMS200 code too
        {5, 0, 8.08, 32, "GPS:32 Farm:32 "},             // other types check the farm's zone
        {5, 0, 8.08, 33, "GPS:32 Farm:33 Incorrect?"},
        {1, 9, 8.08, 0, "GPS:32 Farm:(Undefined)"},      // a farm without a zone
        {0, 0, -0.5, 0, "GPS:30 Farm:(Undefined)"},
    };
    for (const Case& c : cases) {
        GPS::_State s;
        s.geodetic.position.x = c.longitude;
        GPS::_Setup setup;
        setup.Type = c.type;
        setup.ZoneCM = c.zoneCM;
        EXPECT_EQ(Text(GpsStatusText::ZoneCheck(s, setup, c.farmZone)), c.text) << c.type << " " << c.longitude;
    }
}

TEST(GpsStatusText, TheSetUpMenuLabels) {
    GPS::_State s = Moving();
    EXPECT_EQ(Text(GpsStatusText::QualityValue(s)), "4");
    EXPECT_EQ(Text(GpsStatusText::AccuracyValue(s)), "0.02"); // "0.021m" cut to four characters
    EXPECT_EQ(Text(GpsStatusText::SatellitesValue(s)), "9:7");
    s.satellites.usedBeidou = 3;
    EXPECT_EQ(Text(GpsStatusText::SatellitesValue(s)), "9:7:3");
    // Trailing counts of zero are left out here, while row 9 of the column prints them as 00.
    s.satellites.usedGlonass = 0;
    s.satellites.usedBeidou = 0;
    EXPECT_EQ(Text(GpsStatusText::SatellitesValue(s)), "9");
    // The menu cuts the fraction off: 7.9 reads 7, not 8.
    s.radios.At(0).age = 7.9;
    EXPECT_EQ(Text(GpsStatusText::RadioLatencyValue(s)), "7");
}

TEST(GpsStatusText, RowSixteenFollowsTheVehicleReceiversCommandSet) {
    EXPECT_EQ(Text(GpsStatusText::RowCaption(16, true)), "Radio Good Msg");
    EXPECT_EQ(Text(GpsStatusText::RowCaption(16, false)), "Radio Data (kb)");
    EXPECT_EQ(Text(GpsStatusText::RowCaption(9, false)), "GPS:Glonass:Beidou");
    // The literal is split since C is a hex digit and would become part of the escape.
    EXPECT_EQ(Text(GpsStatusText::RowCaption(18, false)), "Temperature(\xB0" "C)");
}

} // namespace
