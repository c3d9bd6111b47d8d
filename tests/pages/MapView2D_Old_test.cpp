/*
 * Checks an older 2D map drawer and the vehicle drawing by replaying calls on a RecordingCanvas
 * and reading back the logged shapes, pens and brushes. The fixture installs a guidance object and
 * a system manager globally and creates the global MapForm, which supplies pictures and the back
 * buffer. A page starts with BeginDraw, which turns the wanted extent into a scale and clears the
 * background; later drawing calls use that scale. Tests therefore set the extent first, begin the
 * page, and usually clear the log before the call they measure. Expected pixels follow from the
 * page's middle plus metres times scale, with y growing downwards.
 */
#include "MapView2D_Old.h"

#include "ui/QtTestApplication.h"
#include "ui/RecordingCanvas.h"

#include "GPSFarm.h"
#include "GuideMain.h"
#include "Mappage.h"
#include "SystemManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// The expected colours go through the canvas's own Rgb, so they compare equal to logged pen and
// brush colours whatever the channel order.
constexpr uint32_t kBlue = UCanvas::Rgb(0, 0, 255);
constexpr uint32_t kRed = UCanvas::Rgb(255, 0, 0);
constexpr uint32_t kOlive = UCanvas::Rgb(128, 128, 0);
constexpr uint32_t kYellow = UCanvas::Rgb(255, 255, 0);
constexpr uint32_t kGreen = UCanvas::Rgb(0, 128, 0);

// A guidance façade and a system manager installed, and the map drawing resources.
class Drawing : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the installed addresses refer to
    // finished objects. The system is installed before the form is made, and the destructor undoes
    // the two in reverse order.
    Drawing() {
        InstallSystem(&system, &guide);
        MapForm = new TMapForm;
    }
    // The fixture owns MapForm through the global pointer, so a test that changes the pointer must
    // put it back before this runs. Clearing the globals keeps later tests from reaching members
    // that are about to be destroyed.
    ~Drawing() override {
        delete MapForm;
        MapForm = nullptr;
        InstallSystem(nullptr, nullptr);
    }

    // A page of the drawer on the recording canvas, straight onto it.
    void Begin(uint32_t width, uint32_t height) {
        // The log is emptied before the page begins, so the background rectangle is its first
        // entry. Tests that count shapes have to clear the log once more after this call.
        canvas.Clear();
        view.BeginDraw(&canvas, width, height, false);
    }

    GuideMain guide;
    SystemManager system;
    RecordingCanvas canvas;
    MapView2D_Old view;
};

// The corners are not repeated at the end; the drawer has to close the ring itself, which the farm
// test checks.
ULocus_TraversePoint Ring(std::initializer_list<UVector::Coord2> corners) {
    ULocus_TraversePoint ring;
    for (const UVector::Coord2& c : corners)
        ring.AddPoint() = GPSPoint(c);
    return ring;
}

void AddBoundary(GPSField& field, std::initializer_list<UVector::Coord2> corners) {
    GPSPerimeter& perimeter = field.Perimeters.AddNew();
    for (const UVector::Coord2& c : corners)
        perimeter.AddPoint() = GPSPoint(c);
}

// With 10 m on both sides, 400 pixels would allow a scale of 40 and 300 pixels only 30. The
// smaller serves both axes, so the whole extent fits and shapes are not distorted.
TEST_F(Drawing, AnEmptyExtentBecomesTenMetresAndTheSmallerFitWins) {
    Begin(400, 300);
    EXPECT_EQ(view.Extent.x, 10.0);
    EXPECT_EQ(view.Extent.y, 10.0);
    EXPECT_EQ(view.ScaleX, 30.0);
    EXPECT_EQ(view.ScaleY, 30.0);
    // The page is cleared to the day background first.
    ASSERT_EQ(canvas.ops.size(), 1u);
    const CanvasOp& clear = canvas.ops[0];
    EXPECT_EQ(clear.kind, CanvasOp::Rectangle);
    EXPECT_EQ(clear.points[1], (UCanvas::Point{400, 300}));
    EXPECT_EQ(clear.brush.Colour, UCanvas::kWhite);
    EXPECT_EQ(clear.pen.Colour, UCanvas::kWhite);
}

// The limit is tested before a step, not applied to its result: from 4 no step is taken, while 5
// still halves to 2.5 and then stays. Width and height change together, so their ratio of 2 holds
// throughout.
TEST_F(Drawing, ZoomStopsAtItsLimits) {
    struct Case {
        double start;
        bool in;
        std::vector<double> steps;
    } const cases[] = {
        {64, true, {32, 16, 8, 4, 4, 4}},
        {5, true, {2.5, 2.5}}, // one step may cross the limit
        {40000, false, {80000, 80000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        view.Extent = UVector::Coord2(c.start, c.start / 2);
        for (double expected : c.steps) {
            if (c.in)
                view.ZoomIn(2);
            else
                view.ZoomOut(2);
            EXPECT_EQ(view.Extent.x, expected);
            EXPECT_EQ(view.Extent.y, expected / 2);
        }
    }
}

// The measure is width plus height over the spacing. For the second row 50000 / 100 = 500 is too
// many, so the spacing becomes 1000 m. The spacing is read back from the logged lines and turned
// into metres.
TEST_F(Drawing, TheGridGrowsTenfoldUntilAtMostAHundredSpacingsSpanTheView) {
    struct Case {
        double width, height;
        uint32_t pageWidth, pageHeight;
        double metres;
    } const cases[] = {
        {1000, 800, 1000, 800, 100},    // 1800 / 100 = 18
        {30000, 20000, 300, 200, 1000}, // 50000 / 1000 = 50
        {100, 100, 200, 200, 100},      // never finer than asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        view.Follow = 0;
        view.Centre = UVector::Coord2(512345, 6012345);
        view.Extent = UVector::Coord2(c.width, c.height);
        Begin(c.pageWidth, c.pageHeight);
        canvas.Clear();
        view.DrawGrid(100, 0, 0);
        // The vertical lines' x positions go into a set, which sorts them and drops duplicates, so
        // the first two entries are neighbouring grid lines.
        std::set<int32_t> columns;
        for (const CanvasOp& line : canvas.Of(CanvasOp::Line))
            if (line.points[0].x == line.points[1].x) columns.insert(line.points[0].x);
        // Guards the std::next below, which needs at least two columns.
        ASSERT_GT(columns.size(), 2u);
        const int32_t spacing = *std::next(columns.begin()) - *columns.begin();
        // Lines land on whole pixels, so the tolerance is one pixel in metres: at 300 pixels for
        // 30000 m that is 100 m.
        EXPECT_NEAR(spacing / view.ScaleX, c.metres, 1 / view.ScaleX);
        // The grid runs through multiples of its spacing.
        const UVector::Coord2 at = view.ScreenToWorld(*columns.begin(), 0, c.pageWidth, c.pageHeight);
        // std::remainder gives the signed distance to the nearest multiple, so a line just below
        // one still counts as near 0; fmod would give nearly a full spacing there.
        EXPECT_NEAR(std::remainder(at.x, c.metres), 0, 1 / view.ScaleX);
    }
}

// 400 / 200 = 2 beats 300 / 100 = 3, so the scale is 2. A point 10 m east and north of the centre
// then lies 20 pixels right of and 20 above (200, 150). Three pixels are taken to world
// coordinates and back and must return unchanged.
TEST_F(Drawing, ScreenAndWorldAgree) {
    view.Follow = 0;
    view.Centre = UVector::Coord2(500000, 6000000);
    view.Extent = UVector::Coord2(200, 100);
    Begin(400, 300);
    EXPECT_EQ(view.ScaleX, 2.0);
    EXPECT_EQ(view.WorldToScreen(view.Centre), (UCanvas::Point{200, 150}));
    // North is up.
    EXPECT_EQ(view.WorldToScreen(UVector::Coord2(500010, 6000010)), (UCanvas::Point{220, 130}));
    for (const UCanvas::Point pixel :
         {UCanvas::Point{0, 0}, UCanvas::Point{399, 299}, UCanvas::Point{37, 250}}) {
        const UVector::Coord2 world = view.ScreenToWorld(pixel.x, pixel.y, 400, 300);
        EXPECT_EQ(view.WorldToScreen(world), pixel);
    }
    // A screen offset moves the page's centre, which the pick by pixel does not apply.
    view.SetScreenOffset(10, -20);
    Begin(400, 300);
    EXPECT_EQ(view.WorldToScreen(view.Centre), (UCanvas::Point{210, 130}));
    EXPECT_EQ(view.ScreenToWorld(200, 150, 400, 300).x, view.Centre.x);
}

// A trail: (x, y, joined) with a swath of 4 m.
ULocus_TraversePoint Trail(std::initializer_list<std::tuple<double, double, bool>> points) {
    // A point with joined set continues the strip from the point before it; without it a new strip
    // begins. The swath width travels in Second.x.
    ULocus_TraversePoint trail;
    for (const auto& [x, y, joined] : points) {
        GPSPoint& p = trail.AddPoint();
        p.x = x;
        p.y = y;
        p.Second.x = 4;
        p.SetConnected(joined);
    }
    return trail;
}

// Each joined pair of points gives one quad, and a bend between two quads adds a wedge up to and
// including 90 degrees. A straight run of three points therefore gives 2 + 1 = 3 polygons, and a
// turn of 100 degrees only its 2 quads. In the break case the unjoined third point separates two
// single quads.
TEST_F(Drawing, CoverageQuadsWithWedgesOnlyAtGentleTurns) {
    struct Case {
        const char* name;
        ULocus_TraversePoint trail;
        std::size_t polygons;
    } const cases[] = {
        {"one point", Trail({{0, 0, false}}), 0},
        {"straight", Trail({{0, 0, false}, {10, 0, true}, {20, 0, true}}), 3},
        {"60 degrees", Trail({{0, 0, false}, {10, 0, true}, {15, 8.66, true}}), 3},
        {"a quarter turn", Trail({{0, 0, false}, {10, 0, true}, {10, 10, true}}), 3},
        {"100 degrees", Trail({{0, 0, false}, {10, 0, true}, {8.26, 9.85, true}}), 2},
        {"120 degrees", Trail({{0, 0, false}, {10, 0, true}, {5, 8.66, true}}), 2},
        {"a break", Trail({{0, 0, false}, {10, 0, true}, {20, 0, false}, {30, 0, true}}), 2},
    };
    view.Follow = 0;
    view.Extent = UVector::Coord2(100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Begin(200, 200);
        canvas.Clear();
        view.DrawCoverage(c.trail);
        const auto polygons = canvas.Of(CanvasOp::Polygon);
        EXPECT_EQ(polygons.size(), c.polygons);
        for (const CanvasOp& quad : polygons) {
            EXPECT_EQ(quad.brush.Colour, kOlive);
            // The quads have no outline, which would otherwise show as seams along the strip.
            EXPECT_EQ(quad.pen.Kind, UCanvas::Style::Clear);
        }
        // The clear pen must not stay behind for the next drawing call. The one-point trail is
        // left out because it draws nothing.
        if (c.polygons > 0) EXPECT_EQ(canvas.Pen.Kind, UCanvas::Style::Solid);
    }
    // A strip is as wide as its swath: 4 m across a west-east run, at 2 pixels a metre.
    Begin(200, 200);
    canvas.Clear();
    view.DrawCoverage(Trail({{0, 0, false}, {10, 0, true}}));
    const CanvasOp quad = canvas.Of(CanvasOp::Polygon).at(0);
    // Points 0 to 1 cross the strip and points 1 to 2 run along it: 4 m and 10 m at 2 pixels a
    // metre give 8 and 20.
    EXPECT_EQ(quad.points[1].y - quad.points[0].y, 8);
    EXPECT_EQ(quad.points[2].x - quad.points[1].x, 20);
}

// Equal start and end values give a full ellipse, here 10 m x 2 = 20 pixels around (100, 100).
// Unequal ones give an arc, and swapping them must yield the same points.
TEST_F(Drawing, CirclesAndArcs) {
    view.Follow = 0;
    view.Extent = UVector::Coord2(100, 100);
    Begin(200, 200);
    canvas.Clear();
    view.DrawCircle(UVector::Coord2(0, 0), 10, 0, 0);
    view.DrawCircle(UVector::Coord2(0, 0), 10, 1, 2);
    view.DrawCircle(UVector::Coord2(0, 0), 10, 2, 1);
    ASSERT_EQ(canvas.ops.size(), 3u);
    EXPECT_EQ(canvas.ops[0].kind, CanvasOp::Ellipse);
    EXPECT_EQ(canvas.ops[0].points, (std::vector<UCanvas::Point>{{80, 80}, {120, 120}}));
    EXPECT_EQ(canvas.ops[1].kind, CanvasOp::Arc);
    EXPECT_EQ(canvas.ops[1].points, canvas.ops[2].points);
}

// Adds an empty farm at index 0 and a farm of three fields at index 1, the last with a triangular
// hole. The base constructor has run by then, so the guidance data is already installed.
class FarmDrawing : public Drawing {
protected:
    FarmDrawing() {
        GPSFarmList& farms = guide.Data().Farms;
        farms.AddNew(); // a farm without fields
        GPSFarm& farm = farms.AddNew();
        AddBoundary(farm.Fields.AddNew(), {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        AddBoundary(farm.Fields.AddNew(), {{200, 0}, {300, 0}, {300, 100}, {200, 100}});
        GPSField& third = farm.Fields.AddNew();
        AddBoundary(third, {{0, 200}, {300, 200}, {300, 300}, {0, 300}});
        third.Perimeters.At(0).Holes.AddNew() = Ring({{100, 230}, {200, 230}, {200, 270}});
    }
};

// DrawFarm fits the farm itself and replaces the scale and centre that Begin set up. The farm is
// 300 m square, so 300 x 0.9 / 300 = 0.9 pixels a metre, and its lower left corner lands 135
// pixels left of and below the middle, at (15, 285). The selected field goes last so that its red
// is not covered by a neighbour's blue.
TEST_F(FarmDrawing, TheSelectedFieldIsRedAndDrawnLast) {
    Begin(300, 300);
    canvas.Clear();
    view.DrawFarm(UVector::Coord2(0, 0), UVector::Coord2(300, 300), 1, 0);
    auto lines = canvas.Of(CanvasOp::Polyline);
    ASSERT_EQ(lines.size(), 4u); // three outer rings and a hole, each closed
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].pen.Colour, kBlue);
        EXPECT_EQ(lines[i].pen.Width, 3);
        EXPECT_EQ(lines[i].points.front(), lines[i].points.back());
    }
    EXPECT_EQ(lines[3].pen.Colour, kRed);
    // Fitted: the farm's 300 m in 90 % of 300 pixels, its middle at the page's.
    EXPECT_DOUBLE_EQ(view.ScaleX, 0.9);
    EXPECT_EQ(view.Centre.x, 150);
    EXPECT_EQ(lines[3].points[0], (UCanvas::Point{15, 285}));

    canvas.Clear();
    // An index of -1 selects no field, so the same four rings come out in blue.
    view.DrawFarm(UVector::Coord2(0, 0), UVector::Coord2(300, 300), 1, -1);
    lines = canvas.Of(CanvasOp::Polyline);
    ASSERT_EQ(lines.size(), 4u);
    for (const CanvasOp& line : lines)
        EXPECT_EQ(line.pen.Colour, kBlue);

    // Nothing for a farm without fields or an index outside the list, and no farm is made by asking.
    canvas.Clear();
    view.DrawFarm(UVector::Coord2(0, 0), UVector::Coord2(300, 300), 0, 0);
    view.DrawFarm(UVector::Coord2(0, 0), UVector::Coord2(300, 300), 5, 0);
    view.DrawFarm(UVector::Coord2(0, 0), UVector::Coord2(300, 300), -1, 0);
    EXPECT_TRUE(canvas.ops.empty());
    EXPECT_EQ(guide.Data().Farms.Count(), 2u);

    // A field fills the page alone; one without a valid boundary draws nothing.
    Begin(100, 100);
    canvas.Clear();
    view.DrawField(UVector::Coord2(0, 0), UVector::Coord2(100, 100),
                   guide.Data().Farms.Item(1).Fields.Item(1));
    ASSERT_EQ(canvas.Count(CanvasOp::Polyline), 1u);
    // 100 m in 90 % of 100 pixels again gives 0.9, so the corner lies 45 pixels from the middle at
    // (50, 50).
    EXPECT_EQ(canvas.Of(CanvasOp::Polyline)[0].points[0], (UCanvas::Point{5, 95}));
    GPSField empty;
    canvas.Clear();
    view.DrawField(UVector::Coord2(0, 0), UVector::Coord2(100, 100), empty);
    EXPECT_TRUE(canvas.ops.empty());
}

// The mark at (5, 5) sits 10 pixels right of and above (100, 100), which is where its label
// starts. Only the page and the label depend on the night setting here; the mark's green and red
// and the coverage's olive are fixed.
TEST_F(Drawing, NightGivesABlackPageAndWhiteLabelsWhileCoverageStaysOlive) {
    system.ColorMode = true;
    view.Follow = 0;
    view.Extent = UVector::Coord2(100, 100);
    Begin(200, 200);
    EXPECT_EQ(canvas.ops[0].brush.Colour, UCanvas::kBlack);
    canvas.Clear();
    ULocus_TraversePoint marks = Trail({{5, 5, false}});
    marks.PointAt(0).SetLabel("Rock");
    marks.PointAt(0).Second.x = 2;
    view.DrawMarks(marks);
    view.DrawCoverage(Trail({{0, 0, false}, {10, 0, true}}));
    const CanvasOp label = canvas.Of(CanvasOp::Text).at(0);
    EXPECT_EQ(label.text, "Rock");
    EXPECT_EQ(label.font.Colour, UCanvas::kWhite);
    EXPECT_EQ(label.font.Height, 10);
    EXPECT_EQ(label.points[0], (UCanvas::Point{110, 90}));
    EXPECT_EQ(canvas.Of(CanvasOp::Ellipse).at(0).pen.Colour, kGreen);
    EXPECT_EQ(canvas.Of(CanvasOp::Line).at(0).pen.Colour, kRed);
    EXPECT_EQ(canvas.Of(CanvasOp::Polygon).at(0).brush.Colour, kOlive);
    system.ColorMode = false;
}

// With the last argument true the page is drawn into MapForm's back buffer, and EndDraw puts it on
// the target in one picture. The line therefore does not appear in the target's log, only a single
// Draw of the page's size.
TEST_F(Drawing, TheBackBufferIsCopiedOnceAndMissingItDrawsStraightOn) {
    view.Follow = 0;
    view.Extent = UVector::Coord2(100, 100);
    view.BeginDraw(&canvas, 120, 80, true);
    view.DrawLine(UVector::Coord2(0, 0), UVector::Coord2(10, 10));
    view.EndDraw();
    ASSERT_EQ(canvas.ops.size(), 1u);
    EXPECT_EQ(canvas.ops[0].kind, CanvasOp::Draw);
    EXPECT_EQ(canvas.ops[0].picture, QSize(120, 80));
    EXPECT_EQ(MapForm->BackBuffer().size(), QSize(120, 80));
    // The mask drops the alpha byte that QImage::pixel returns with the colour.
    EXPECT_EQ(MapForm->BackBuffer().pixel(0, 0) & 0xFFFFFF, UCanvas::kWhite);

    // Without the resources the page goes onto the target itself.
    TMapForm* resources = MapForm;
    MapForm = nullptr;
    canvas.Clear();
    view.BeginDraw(&canvas, 120, 80, true);
    view.DrawLine(UVector::Coord2(0, 0), UVector::Coord2(10, 10));
    view.EndDraw();
    EXPECT_FALSE(view.BackBuffer);
    EXPECT_EQ(canvas.Count(CanvasOp::Line), 1u);
    EXPECT_EQ(canvas.Count(CanvasOp::Draw), 0u);
    // The fixture's destructor deletes through this pointer, so leaving it null would leak the
    // form. The checks above are EXPECTs, so this line is reached even when one fails.
    MapForm = resources;
}

// ---- the vehicle drawing ----

class VehicleDrawing : public Drawing {
protected:
    // Both accessors dereference the current item, so the guidance data must have a current
    // vehicle and implement.
    VehicleTypeStatic& Vehicle() { return *guide.Data().CurrentVehicle(); }
    ImplementTypeStatic& Implement() { return *guide.Data().CurrentImplement(); }
    // Uses one scale for both axes and the fixed point (100, 100), around which the expected
    // pixels below are worked out.
    void DrawAt(double scale) {
        canvas.Clear();
        MapForm->DrawVehicle(canvas, Vehicle(), Implement(), scale, scale, 100, 100);
    }
};

// Section control is switched on to show that cross mode leaves the implement out: two lines make
// up the whole log. The arms reach 20 pixels from (100, 100), and colour setting 3 gives the blue.
TEST_F(VehicleDrawing, TheCrossAloneInCrossMode) {
    Vehicle().Setup().DisplayMode = 3;
    Vehicle().Setup().Color = 3;
    Implement().Setup().GuideMode = ImplementSetup::kSectionControl;
    DrawAt(10);
    ASSERT_EQ(canvas.ops.size(), 2u);
    for (const CanvasOp& line : canvas.ops) {
        EXPECT_EQ(line.kind, CanvasOp::Line);
        EXPECT_EQ(line.pen.Colour, kBlue);
        EXPECT_EQ(line.pen.Width, 2);
    }
    EXPECT_EQ(canvas.ops[0].points, (std::vector<UCanvas::Point>{{80, 100}, {120, 100}}));
}

TEST_F(VehicleDrawing, SectionsByTheirWidthsInWholePercent) {
    UArraySmall<double> widths;
    for (double w : {2.0, 0.0, 4.0})
        widths.At(widths.Count()) = w;
    // The zero width counts as 3 of the total 9, so the boundaries are 2 / 9, 5 / 9 and 9 / 9, cut
    // to whole percent. No sections give one undivided span, and two unset ones split it in half.
    EXPECT_EQ(SectionBoundaries(widths, 9), (std::vector<int>{0, 22, 55, 100}));
    EXPECT_EQ(SectionBoundaries(UArraySmall<double>(), 6), (std::vector<int>{0, 100}));
    EXPECT_EQ(SectionBoundaries(UArraySmall<double>(2), 0), (std::vector<int>{0, 50, 100}));

    ImplementSetup& setup = Implement().Setup();
    setup.Width = 9;
    setup.Length = 2;
    setup.GuideMode = ImplementSetup::kSectionControl;
    setup.Applicator.Widths = widths;
    Bits256& on = Implement().State().Applicator.SectionOutput;
    on.Set(0, true);
    on.Set(2, true);
    Vehicle().Setup().DisplayMode = 0;
    DrawAt(10);
    const auto sections = canvas.Of(CanvasOp::Ellipse);
    ASSERT_EQ(sections.size(), 3u);
    // iw = 45 pixels: the sections start at 0, 22 and 55 % of the 90 pixels from X - 45.
    const int32_t starts[] = {55, 74, 104};
    const uint32_t colours[] = {kYellow, kOlive, kYellow};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(sections[k].points[0].x, starts[k]) << k;
        EXPECT_EQ(sections[k].brush.Colour, colours[k]) << k;
        EXPECT_EQ(sections[k].pen.Colour, UCanvas::kBlack);
    }
    EXPECT_EQ(sections[2].points[1].x, 145);

    // Without section control the implement has no sections drawn.
    setup.GuideMode = 0;
    DrawAt(10);
    EXPECT_EQ(canvas.Count(CanvasOp::Ellipse), 0u);
}

// Every type is drawn by the same code path, and the log is counted by kind. Boxes include the
// implement, so the tracked type 1 has one body box fewer than the others.
TEST_F(VehicleDrawing, BodiesByType) {
    struct Case {
        uint8_t type;
        std::size_t wheels, tracks, boxes, hitches;
    } const cases[] = {
        {0, 4, 0, 3, 1}, // two body boxes and the implement
        {1, 0, 2, 2, 1},
        {2, 4, 0, 3, 0}, // the implement's bar in front, none behind
        {3, 4, 0, 3, 1},
    };
    Implement().Setup().GuideMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Vehicle().Setup().Type = c.type;
        Vehicle().Setup().DisplayMode = 0;
        DrawAt(10);
        std::size_t wheels = 0, tracks = 0;
        for (const CanvasOp& picture : canvas.Of(CanvasOp::Stretch))
            (picture.picture == MapForm->TrackPicture.size() ? tracks : wheels)++;
        EXPECT_EQ(wheels, c.wheels);
        EXPECT_EQ(tracks, c.tracks);
        EXPECT_EQ(canvas.Count(CanvasOp::Rectangle), c.boxes);
        EXPECT_EQ(canvas.Count(CanvasOp::Polyline), c.hitches);
    }
    // The aircraft: four ovals.
    Vehicle().Setup().DisplayMode = 4;
    DrawAt(10);
    EXPECT_EQ(canvas.ops.size(), 4u);
    EXPECT_EQ(canvas.Count(CanvasOp::Ellipse), 4u);
}

// Settings above 5 fall back to the green of setting 0, up to the largest value a byte holds.
TEST(VehicleColours, BySetting) {
    const std::pair<uint8_t, uint32_t> cases[] = {
        {0, kGreen},
        {1, kRed},
        {2, kYellow},
        {3, kBlue},
        {4, UCanvas::Rgb(128, 128, 128)},
        {5, UCanvas::Rgb(255, 128, 0)},
        {6, kGreen},
        {255, kGreen},
    };
    for (const auto& [setting, colour] : cases)
        EXPECT_EQ(VehicleColourOf(setting), colour) << int(setting);
}

} // namespace
