// The status header's texts as tables: off-line distances cut toward zero in metres and centimetres (the
// two agree), speed, satellites, correction age, accuracy, coverage, the caption's entry, the smoothing.

#include "HeaderFormat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace HeaderFormat;

std::string S(const UString& text) { return text.NarrowText(); }

TEST(HeaderFormatTest, OffLineDistances) {
    struct Case {
        double metres;
        bool metric, fine;
        const char* text;
        const char* unit;
    };
    // A value below one unit loses its sign and becomes a bare 0, except in the fine form, which
    // keeps "-0.0". Large values stop at 999 cm, which cut to decimetres is 9.9 m. Not-a-number
    // reads as 0.
    const Case cases[] = {
        {0.11, true, false, "+0.1", "m"},
        {1.23, true, false, "+1.2", "m"},
        {-1.23, true, false, "-1.2", "m"},
        {0.19, true, false, "+0.1", "m"},
        {0.099, true, false, "0", "m"},
        {-0.1, true, false, "-0.1", "m"},
        {0.13, false, false, "+13", "cm"},
        {1.23, false, false, "+123", "cm"},
        {-0.135, false, false, "-13", "cm"},
        {0.125, false, false, "+12", "cm"}, // a tie is cut, not rounded to even or up
        {0.009, false, false, "0", "cm"},
        {0.1234, false, true, "+12.3", "cm"},
        {-0.0005, false, true, "-0.0", "cm"},
        {25.0, false, false, "+999", "cm"},
        {-25.0, true, false, "-9.9", "m"},
        {std::nan(""), true, false, "0", "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metres);
        const Distance d = OffLine(c.metres, c.metric, c.fine);
        EXPECT_EQ(S(d.Text), c.text);
        EXPECT_EQ(S(d.Unit), c.unit);
    }
    // The metre text is the centimetre text cut to decimetres.
    for (double m = -2.0; m <= 2.0; m += 0.01) {
        // Adding 0.01 again and again is not exact, so the expected text comes from the centimetre
        // text of the same m and not from m itself.
        const std::string cm = S(OffLineCentimetres(m).Text);
        const std::string metres = S(OffLine(m, true, false).Text);
        // Below a decimetre the metre text is a bare "0", which the format below cannot produce.
        if (metres == "0") continue;
        const int whole = std::stoi(cm);
        // Integer division cuts toward zero as the texts do: -123 gives -12, printed as "-1.2".
        // The sign is taken from whole, and std::abs keeps the remainder positive.
        const int tenth = whole / 10;
        char expected[16];
        std::snprintf(expected, sizeof expected, "%c%d.%d", whole < 0 ? '-' : '+', std::abs(tenth) / 10,
                      std::abs(tenth) % 10);
        EXPECT_EQ(metres, expected) << m;
    }
}

TEST(HeaderFormatTest, TileTexts) {
    // Speeds go in as metres per second and come out as km/h, without sign or leading zero and cut
    // to four characters, so 105.2 ends in its point.
    EXPECT_EQ(S(Speed(12.5 / 3.6)), "12.5");
    EXPECT_EQ(S(Speed(-0.4 / 3.6)), ".4");
    EXPECT_EQ(S(Speed(105.2 / 3.6)), "105.");
    EXPECT_EQ(S(Speed(0)), ".0");
    // Counts that are zero are left off the end.
    EXPECT_EQ(S(Satellites(12, 8, 0)), "12:8");
    EXPECT_EQ(S(Satellites(12, 8, 3)), "12:8:3");
    EXPECT_EQ(S(Satellites(12, 0, 0)), "12");
    EXPECT_TRUE(SatelliteAlarm(3));
    EXPECT_FALSE(SatelliteAlarm(4));
    EXPECT_EQ(S(CorrectionAge(20.9)), "20");
    EXPECT_FALSE(CorrectionAlarm(20));
    EXPECT_TRUE(CorrectionAlarm(25));
    EXPECT_EQ(S(CorrectionAge(5000)), "999");
    // A negative age is treated as too old, like one past the limit, and not-a-number raises the
    // alarm.
    EXPECT_EQ(S(CorrectionAge(-1)), "999");
    EXPECT_TRUE(CorrectionAlarm(std::nan("")));
    EXPECT_EQ(S(Accuracy(0.0123)), ".012");
    EXPECT_EQ(S(Accuracy(1.2345)), "1.23");
    EXPECT_EQ(S(Coverage(false, 5000)), "?");
    // Square metres become hectares: 123456 is 12.3456, cut to "12.3". At 123.4567 the cut would
    // end in the point, which is dropped here, unlike in the speed.
    EXPECT_EQ(S(Coverage(true, 123456)), "12.3");
    EXPECT_EQ(S(Coverage(true, 1234567)), "123");
}

TEST(HeaderFormatTest, CaptionTurnsEveryThreeSeconds) {
    // Times are in microseconds. At 12 seconds the count of turns is 4, which wraps to 0 with four
    // entries but is the last of five.
    EXPECT_EQ(CaptionEntry(0, false), 0u);
    EXPECT_EQ(CaptionEntry(2999999, false), 0u);
    EXPECT_EQ(CaptionEntry(3000000, false), 1u);
    EXPECT_EQ(CaptionEntry(12000000, false), 0u) << "four entries without an offset";
    EXPECT_EQ(CaptionEntry(12000000, true), 4u) << "five with one";
}

TEST(HeaderFormatTest, SmoothingJumpsWhenEngagePermissionReturns) {
    Smoother s;
    s.Update(0, true, 1.0, 0);
    EXPECT_DOUBLE_EQ(s.Vehicle(), 1.0);
    // The period is 0.5 s, so 0.25 s covers half the way from 1.0 to 2.0. The last update comes
    // 0.55 s after the one before it, longer than the period, and takes the new value whole.
    s.Update(250000, true, 2.0, 0);
    EXPECT_DOUBLE_EQ(s.Vehicle(), 1.5) << "half way in half the period";
    s.Update(300000, false, 5.0, 0);
    EXPECT_DOUBLE_EQ(s.Vehicle(), 1.5) << "held without permission";
    s.Update(350000, true, 5.0, 0);
    EXPECT_DOUBLE_EQ(s.Vehicle(), 5.0) << "jumps when permission comes back";
    s.Update(900000, true, -1.0, 0);
    EXPECT_DOUBLE_EQ(s.Vehicle(), -1.0) << "jumps after a pause of 0.5 s";
}

} // namespace
