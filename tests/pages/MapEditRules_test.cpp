/*
 * Checks the arithmetic behind a map editor's screen and its printed page against hand-worked
 * numbers. The rules are plain functions called with values, so the tests share no fixture or
 * state and can run in any order. Where a test walks a table, it streams some of the row's inputs
 * into the failure message to show which row failed. Drawing is judged from the operations a
 * RecordingCanvas logs, not from pixels.
 */
#include "MapEditRules.h"
#include "ui/QtTestApplication.h"
#include "ui/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mapedit;

namespace {

// Fills the new path through the reference AddNew returns, so it changes inside the layout. The
// points keep their order, because the label rule depends on a path's direction.
MapLayoutPath& AddPath(MapLayout& paths, int32_t row, std::vector<UVector::Coord2> points) {
    MapLayoutPath& path = paths.AddNew();
    path.PassNumber = row;
    for (const UVector::Coord2& p : points)
        path.Line.AddPoint() = p;
    return path;
}

} // namespace

// Each level shifts the box by 19 pixels, so level 2 hits 58 to 71. The last two rows show the
// row's right edge cutting the box short: with the edge at 25, x = 24 hits and x = 25 does not.
TEST(MapEditRules, TickBoxSpansTwentyToThirtyFourPixelsRightOfTheLevelIndent) {
    struct Case {
        int rowRight, level, x;
        bool hit;
    } cases[] = {
        {280, 0, 19, false},  {280, 0, 20, true}, {280, 0, 33, true}, {280, 0, 34, false},
        {280, 2, 57, false},  {280, 2, 58, true}, {280, 2, 71, true}, {280, 2, 72, false},
        {280, 3, 100, false}, {25, 0, 24, true},  {25, 0, 25, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickBoxHit(0, c.rowRight, c.level, c.x), c.hit) << "level " << c.level << " x " << c.x;
}

// The factor is the grab's distance from the centre over the cursor's, whatever their directions:
// 10 / 20 = 0.5 and 10 / 5 = 2.
TEST(MapEditRules, ZoomDragFollowsTheGrabbedPointRadially) {
    const UVector::Coord2 grab(10, 0);
    EXPECT_DOUBLE_EQ(ZoomDragFactor(grab, UVector::Coord2(20, 0)), 0.5); // outwards: zoom in
    EXPECT_DOUBLE_EQ(ZoomDragFactor(grab, UVector::Coord2(0, 5)), 2.0);  // inwards: zoom out
    // Through the centre the cursor counts 1 m away.
    EXPECT_DOUBLE_EQ(ZoomDragFactor(grab, UVector::Coord2(0.1, 0)), 10.0);
}

// The divisor applies first: 2.0 / 4 = 0.5 m per pixel, so 1000 pixels span 500 m, four fifths are
// 400 m and the bar is 100 m, 200 pixels long. The last row shows the shortest bar, 1 m.
TEST(MapEditRules, ScaleBarLengthIsAPowerOfTenWithinFourFifthsOfTheWidth) {
    struct Case {
        double metresPerPixel;
        int divisor, width;
        double metres;
        int halfPixels;
    } cases[] = {
        {1.0, 1, 200, 100, 50},   {0.01, 1, 200, 10, 50}, // at least 0.1 m per pixel
        {2.0, 4, 1000, 100, 100}, {20.0, 1, 100, 1000, 25}, {0.001, 1, 5, 1, 5},
    };
    for (const Case& c : cases) {
        const ScaleBar bar = ScaleBarFor(c.metresPerPixel, c.divisor, c.width);
        EXPECT_DOUBLE_EQ(bar.Metres, c.metres) << c.metresPerPixel << " " << c.width;
        EXPECT_EQ(bar.HalfPixels, c.halfPixels) << c.metresPerPixel << " " << c.width;
    }
}

// The area's middle is x = 10 + 100 = 110, and 100 m at 1 m per pixel reach 50 pixels to either
// side, from 60 to 160.
TEST(MapEditRules, ScaleBarDrawsACheckeredBarWithItsLabels) {
    RecordingCanvas canvas;
    DrawScaleBar(canvas, 10, 20, 200, 40, 1.0, 1);
    const auto boxes = canvas.Of(CanvasOp::Rectangle);
    ASSERT_EQ(boxes.size(), 3u);
    // White frame, then black lower-left and upper-right segments.
    EXPECT_EQ(boxes[0].points, (std::vector<UCanvas::Point>{{60, 40}, {160, 60}}));
    EXPECT_EQ(boxes[0].brush.Colour, UCanvas::kWhite);
    EXPECT_EQ(boxes[1].points, (std::vector<UCanvas::Point>{{60, 50}, {110, 60}}));
    EXPECT_EQ(boxes[1].brush.Colour, UCanvas::kBlack);
    EXPECT_EQ(boxes[2].points, (std::vector<UCanvas::Point>{{110, 40}, {160, 50}}));
    const auto texts = canvas.Of(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "100m");
    EXPECT_EQ(texts[0].points[0], (UCanvas::Point{160 - 20, 20})); // centred on the right end
    EXPECT_EQ(texts[0].brush.Kind, UCanvas::Style::Clear);
    EXPECT_EQ(texts[1].text, "0");
    EXPECT_EQ(texts[1].points[0], (UCanvas::Point{60 - 5, 20}));

    canvas.Clear();
    // 40 m per pixel over a divisor of 2 is 20, so the bar is 1000 m of the 2000 m spanned and its
    // label turns to km.
    DrawScaleBar(canvas, 0, 0, 100, 20, 40.0, 2);
    EXPECT_EQ(canvas.Of(CanvasOp::Text)[0].text, "1km");
}

TEST(MapEditRules, BoxGrowsByUnion) {
    Box box;
    EXPECT_TRUE(box.Empty);
    box.Add(UVector::Coord2(0, 0), UVector::Coord2(100, 50));
    box.Add(UVector::Coord2(-10, 20), UVector::Coord2(40, 80));
    EXPECT_FALSE(box.Empty);
    EXPECT_DOUBLE_EQ(box.Min.x, -10);
    EXPECT_DOUBLE_EQ(box.Min.y, 0);
    EXPECT_DOUBLE_EQ(box.Max.x, 100);
    EXPECT_DOUBLE_EQ(box.Max.y, 80);
}

// A side legend takes a seventh of the page's width, 1260 / 7 = 180. Side 2 gives the map the
// whole page and lays the block over its lower right corner, ending 2 pixels inside. An unknown
// side such as 5 falls back to the left.
TEST(MapEditRules, LegendAndMapRectanglesByPositionAndOrientation) {
    struct Case {
        int32_t w, h;
        uint8_t side;
        bool landscape;
        Rect map, legend;
    } cases[] = {
        // Page (70, 66, 1260, 868), legend width 180.
        {1400, 1000, 0, true, {252, 68, 1077, 865}, {71, 67, 180, 866}},
        {1400, 1000, 5, true, {252, 68, 1077, 865}, {71, 67, 180, 866}},
        {1400, 1000, 1, true, {71, 68, 1077, 865}, {1150, 67, 180, 866}},
        {1400, 1000, 2, true, {70, 66, 1260, 868}, {1148, 836, 180, 96}},
        // Page (50, 93, 900, 1214), legend width 128.
        {1000, 1400, 0, false, {180, 95, 769, 1211}, {51, 94, 128, 1212}},
        {1000, 1400, 1, false, {51, 95, 769, 1211}, {822, 94, 128, 1212}},
        {1000, 1400, 2, false, {50, 93, 900, 1214}, {723, 1225, 225, 80}},
    };
    for (const Case& c : cases) {
        const PageLayout layout = LayoutPage(c.w, c.h, c.side, c.landscape);
        EXPECT_EQ(layout.Map, c.map) << int(c.side) << " " << c.landscape;
        EXPECT_EQ(layout.Legend, c.legend) << int(c.side) << " " << c.landscape;
    }
}

// Both sides halve together, with 2048 as the limit: 4800 x 3000 becomes 2400 x 1500, then 1200 x
// 750, multiplier 4. Odd sizes are cut, so 11 becomes 5.
TEST(MapEditRules, RenderSizeHalvesUntilBothSidesFit) {
    struct Case {
        int32_t w, h, rw, rh, k;
    } cases[] = {
        {4800, 3000, 1200, 750, 4},
        {2048, 2048, 2048, 2048, 1},
        {2049, 11, 1024, 5, 2},
        {300, 5000, 75, 1250, 4},
    };
    for (const Case& c : cases) {
        const RenderSize size = HalveToFit(c.w, c.h);
        EXPECT_EQ(size.Width, c.rw) << c.w << "x" << c.h;
        EXPECT_EQ(size.Height, c.rh) << c.w << "x" << c.h;
        EXPECT_EQ(size.Multiplier, c.k) << c.w << "x" << c.h;
    }
}

// Labels come in the order their rows first appear. End marks that the chosen point is the path's
// last, Axis that ends are compared by y.
TEST(MapEditRules, OneLabelPerRowAtItsLowEnd) {
    MapLayout paths;
    AddPath(paths, 3, {{10, 0}, {50, 0}});  // west to east
    AddPath(paths, 3, {{5, 8}, {40, 8}});   // the same row, further west
    AddPath(paths, 4, {{60, 20}, {0, 20}}); // east to west: its last point
    AddPath(paths, -1, {{7, 90}, {7, 10}}); // north to south: compared by y, last point
    AddPath(paths, -1, {{9, 100}, {9, 4}}); // the same row, further south
    AddPath(paths, 8, {{1, 1}});            // too short for a label
    const std::vector<SwathArray> labels = ChooseRunlineLabels(paths);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].Row, 3);
    EXPECT_DOUBLE_EQ(labels[0].Point.x, 5);
    EXPECT_FALSE(labels[0].Axis);
    EXPECT_FALSE(labels[0].End);
    EXPECT_EQ(labels[1].Row, 4);
    EXPECT_DOUBLE_EQ(labels[1].Point.x, 0);
    EXPECT_TRUE(labels[1].End);
    EXPECT_EQ(labels[2].Row, -1);
    EXPECT_TRUE(labels[2].Axis);
    EXPECT_DOUBLE_EQ(labels[2].Point.y, 4);
    EXPECT_DOUBLE_EQ(labels[2].Point.x, 9);
}

// With equal widths of 20, an offset of 19 still shares one column, while 20 only touches.
TEST(MapEditRules, LabelBoxesOverlapOnlyWhenTheyShareArea) {
    SwathArray a;
    a.x = 10;
    a.y = 10;
    a.TextWidth = 20;
    a.TextHeight = 10;
    SwathArray b = a;
    b.x = 29;
    EXPECT_TRUE(LabelsOverlap(a, b));
    b.x = 30;
    EXPECT_FALSE(LabelsOverlap(a, b));
    b.x = 15;
    b.y = 20;
    EXPECT_FALSE(LabelsOverlap(a, b));
}

// The spacing fits the largest power of ten no longer than the shorter side. Both coordinate lists
// include the edge they start from and leave out the far one, so 200 down to 100 gives 200 alone.
TEST(MapEditRules, CrossSpacingAndTheirCoordinates) {
    EXPECT_EQ(CrossSpacing(0.5, 100), 0);
    EXPECT_EQ(CrossSpacing(250, 120), 100);
    EXPECT_EQ(CrossSpacing(5000, 3000), 1000);
    EXPECT_EQ(CrossSpacing(1.5, 0.5), 0); // a spacing below 1 m
    EXPECT_EQ(Northings(250, 20, 100), (std::vector<double>{200, 100}));
    EXPECT_EQ(Northings(200, 100, 100), (std::vector<double>{200}));
    EXPECT_EQ(Eastings(-50, 120, 100), (std::vector<double>{0, 100}));
    EXPECT_EQ(Eastings(100, 300, 100), (std::vector<double>{100, 200}));
}

// The central meridian is 6 x zone - 183, which gives 330 - 183 = 147 for zone 55.
TEST(MapEditRules, ZoneLineAndTravelUnits) {
    EXPECT_EQ(ZoneLine(55), QString::fromUtf8("\nZone: 55 = CM+147°"));
    EXPECT_EQ(ZoneLine(1), QString::fromUtf8("\nZone: 1 = CM-177°"));
    EXPECT_EQ(ZoneLine(0), QStringLiteral("\nZone: (None Defined)"));
    EXPECT_EQ(TravelDistance(9999).Unit, "m");
    EXPECT_EQ(TravelDistance(12500).Unit, "km");
    EXPECT_DOUBLE_EQ(TravelDistance(12500).Value, 12.5);
}
