/*
 * Checks which marks PlaceTriggerMarks puts along one pass for trigger modes 1 (trees), 2
 * (varieties) and 3 (plot sections). The fixture holds the layout, boundaries, trigger and output
 * list. A test adjusts these, calls Place and compares the marks' distances along the pass with
 * expected lists. The pass is runline 0 and runs north from the origin, so a mark's y is its
 * distance in metres. Place appends to the last detail, so tests that loop over cases clear the
 * details before each one.
 */
#include "GPSLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using UVector::Coord2;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The slack keeps the last value when repeated addition ends slightly above it: Range(0.3, 1.0,
// 0.1) must yield eight values.
std::vector<double> Range(double first, double last, double step) {
    std::vector<double> out;
    for (double x = first; x <= last + 1e-9; x += step)
        out.push_back(x);
    return out;
}

void AddRunline(GPSLayout& layout, Coord2 a, Coord2 b) {
    GPSRunline& runline = layout.Runlines.Add();
    runline.Type = GPSRunline::kStraightAB;
    for (const Coord2& p : {a, b}) {
        GPSPoint& point = runline.AddPoint();
        point.x = p.x;
        point.y = p.y;
    }
}

// Serves outer boundaries and holes alike. The corners are added in order around the rectangle,
// and closing the ring supplies the edge from the last corner back to the first.
void FillRect(ULocus_TraversePoint& ring, double x0, double y0, double x1, double y1) {
    for (const Coord2& p : {Coord2(x0, y0), Coord2(x1, y0), Coord2(x1, y1), Coord2(x0, y1)}) {
        GPSPoint& point = ring.AddPoint();
        point.x = p.x;
        point.y = p.y;
        point.SetConnected(true);
    }
    ring.SetClosed(true);
}

// Returns the stored perimeter so that the caller can add holes to it.
GPSPerimeter& AddRect(GPSPerimeterList& list, double x0, double y0, double x1, double y1) {
    GPSPerimeter& perimeter = list.AddNew();
    FillRect(perimeter, x0, y0, x1, y1);
    return perimeter;
}

// A pass northwards from (0, 0) to (0, length); its offset moves it east.
class TriggerMarks : public ::testing::Test {
protected:
    void SetUp() override { AddRunline(layout, {0, 0}, {0, 100}); }

    // Removes every runline, not just the pass, so the new one takes index 0 again. A grid line
    // that is needed must be added afterwards.
    void SetPassLength(double length) {
        layout.Runlines.Clear();
        AddRunline(layout, {0, 0}, {0, length});
    }

    void Place(int32_t pass = 1, double offset = 3.0) {
        layout.PlaceTriggerMarks(details, perimeters, pass, offset, trigger);
    }

    // Sums over all details and skips null entries. It gives 0 both for an empty list and for
    // details without marks, so it suits cases that expect nothing.
    uint32_t MarkCount() const {
        uint32_t n = 0;
        for (const ULocus_TraversePointDetail* d : details)
            if (d) n += d->Marks.Count();
        return n;
    }
    // Needs at least one detail, since the index is Count() - 1. Along checks for an empty list
    // before calling it.
    const ULocus_TraversePoint& Marks() { return details.Get(details.Count() - 1).Marks; }
    std::vector<double> Along() {
        std::vector<double> out;
        if (details.Count() == 0) return out;
        for (const GPSPoint* p : Marks())
            out.push_back(p->y);
        return out;
    }

    // The size check returns from this helper before the loop can index past the end of a shorter
    // result. It does not end the calling test, which goes on to its next statement.
    static void ExpectPositions(const std::vector<double>& actual, const std::vector<double>& expected) {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
    }

    GPSLayout layout;
    GPSPerimeterList perimeters;
    ULocus_TraversePointDetailList details;
    GPSLayout::Trigger trigger;
};

// ---- Placement ----

TEST_F(TriggerMarks, MarksGoToTheLastDetailAndAnEmptyListGainsOne) {
    trigger.Mode = 1;
    trigger.Dist = 10.0;
    Place();
    ASSERT_EQ(details.Count(), 1u);
    // Both ends of the 100 m pass get a tree: 0, 10, ... 100 makes eleven.
    EXPECT_EQ(Marks().Count(), 11u);

    details.Clear();
    details.AddNew().Marks.AddPoint().SetLabel("B");
    details.AddNew().Marks.AddPoint().SetLabel("End Line");
    Place();
    ASSERT_EQ(details.Count(), 2u);
    EXPECT_EQ(details.Get(0).Marks.Count(), 1u);
    // The eleven trees follow the "End Line" mark already there, and the earlier detail keeps its
    // single mark.
    ASSERT_EQ(Marks().Count(), 12u);
    EXPECT_STREQ(Marks().PointAt(0).Label(), "End Line");
    EXPECT_STREQ(Marks().PointAt(1).Label(), "Tree");
}

TEST_F(TriggerMarks, NothingForOtherModesOrWithoutAUsableRunline) {
    trigger.Dist = 10.0;
    // Codes outside 1 to 3 must leave even the detail list untouched, not add an empty detail.
    for (uint8_t mode : {0, 4, 255}) {
        trigger.Mode = mode;
        Place();
        EXPECT_EQ(details.Count(), 0u) << int(mode);
    }

    trigger.Mode = 1;
    layout.Runlines.Clear();
    Place();
    EXPECT_EQ(details.Count(), 0u);
    EXPECT_EQ(layout.Runlines.Count(), 0u) << "no runline is created by asking";

    AddRunline(layout, {5, 5}, {5, 5}); // no direction: the offset cannot be applied
    Place();
    EXPECT_EQ(details.Count(), 0u);

    // Restores a usable pass, so the offset is the only input left that can prevent marks.
    SetPassLength(100.0);
    layout.PlaceTriggerMarks(details, perimeters, 1, kNaN, trigger);
    EXPECT_EQ(details.Count(), 0u);
}

// ---- Trees ----

enum class Field { None, Rect, TwoRects, RectWithHole, FarAway, EmptyThenRect };

// Appends without clearing, so the caller must empty the list first. The rectangles from x = -50
// to 50 contain the pass at its offset of 3 m, which makes their y limits the entry and exit
// distances. FarAway lies wholly to the east and is never crossed.
void Furnish(GPSPerimeterList& list, Field field) {
    switch (field) {
    case Field::None:
        break;
    case Field::Rect:
        AddRect(list, -50, 20, 50, 70);
        break;
    case Field::TwoRects:
        AddRect(list, -50, 20, 50, 40);
        AddRect(list, -50, 60, 50, 80);
        break;
    case Field::RectWithHole:
        // The hole spans the pass from 40 to 60 m, leaving 20 to 40 and 60 to 80 as the inside,
        // the same stretches as TwoRects.
        FillRect(AddRect(list, -50, 20, 50, 80).Holes.AddNew(), -10, 40, 10, 60);
        break;
    case Field::FarAway:
        AddRect(list, 200, 20, 300, 70);
        break;
    case Field::EmptyThenRect:
        // A perimeter without points, placed ahead of the real one.
        list.AddNew();
        AddRect(list, -50, 20, 50, 70);
        break;
    }
}

// One set of tree settings and its result. An empty expected list means that no mark may be
// placed.
struct TreeCase {
    const char* name;
    uint8_t startMode;
    bool perimeterOption;
    double start;
    double end;
    double dist;
    Field field;
    std::vector<double> expected; // metres along the 100 m pass
};

TEST_F(TriggerMarks, TreesByStartModeAndBoundary) {
    // In mode 2, Start counts from the entry and End back from the exit: 20 + 2 = 22 up to at most
    // 70 - 3 = 67, so the last tree is at 62. Mode 3 swaps the ends: 70 - 2 = 68 is fixed and the
    // steps go back to no less than 20 + 3 = 23, so the first is at 28. With negative values of -5
    // the range grows to 15 to 85, and those two ends stay although they lie outside. Code 9
    // likewise keeps 5 and 95, which mode 0 drops.
    const std::vector<TreeCase> cases = {
        {"mode 0", 0, false, 5, 5, 10, Field::None, Range(5, 95, 10)},
        {"mode 1 counts from the far end", 1, false, 3, 5, 10, Field::None, Range(7, 97, 10)},
        {"mode 0 ignores a boundary without the option", 0, false, 5, 5, 10, Field::Rect, Range(5, 95, 10)},
        {"mode 0 to the grid position after the entry", 0, true, 5, 5, 10, Field::Rect, Range(25, 65, 10)},
        {"mode 1 to the grid position after the entry", 1, true, 3, 5, 10, Field::Rect, Range(27, 67, 10)},
        {"mode 2 from entry and exit", 2, false, 2, 3, 10, Field::Rect, Range(22, 62, 10)},
        {"mode 3 aligned on the exit", 3, false, 2, 3, 10, Field::Rect, Range(28, 68, 10)},
        {"mode 2 without a crossing", 2, false, 2, 3, 10, Field::None, {}},
        {"mode 3 without a crossing", 3, false, 2, 3, 10, Field::FarAway, {}},
        {"option without a crossing", 0, true, 5, 5, 10, Field::FarAway, {}},
        {"option without a boundary", 1, true, 5, 5, 10, Field::None, {}},
        {"positions between boundaries skipped", 0, true, 5, 5, 10, Field::TwoRects, {25, 35, 65, 75}},
        {"positions in a hole skipped", 0, true, 5, 5, 10, Field::RectWithHole, {25, 35, 65, 75}},
        {"first and last kept outside", 2, true, -5, -5, 10, Field::TwoRects, {15, 25, 35, 65, 75, 85}},
        {"an empty slot does not hide later boundaries", 2, false, 2, 3, 10, Field::EmptyThenRect,
         Range(22, 62, 10)},
        {"other codes as mode 0", 9, true, 5, 5, 10, Field::TwoRects, {5, 25, 35, 65, 75, 95}},
        {"start past end", 2, false, 40, 40, 10, Field::Rect, {}},
        {"start and end longer than the pass", 0, false, 60, 41, 10, Field::None, {}},
        {"spacing below 1 cm", 0, false, 0, 0, 0.0099, Field::None, {}},
        {"spacing not a number", 0, false, 0, 0, kNaN, Field::None, {}},
        {"start not a number", 0, false, kNaN, 0, 10, Field::None, {}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        details.Clear();
        perimeters.Clear();
        Furnish(perimeters, c.field);
        trigger.Mode = 1;
        trigger.StartMode = c.startMode;
        trigger.Perimeter = c.perimeterOption;
        trigger.Start = c.start;
        trigger.End = c.end;
        trigger.Dist = c.dist;
        // A negative pass number shows that the sign survives into each mark's Word.
        Place(-4, 3.0);
        // Handled apart because Marks() cannot be called when the detail list stayed empty.
        if (c.expected.empty()) {
            EXPECT_EQ(MarkCount(), 0u);
            continue;
        }
        ExpectPositions(Along(), c.expected);
        // Numbers rise from 0 in order along the pass, also in the modes that align the trees on
        // the far end.
        int32_t number = 0;
        for (const GPSPoint* mark : Marks()) {
            EXPECT_STREQ(mark->Label(), "Tree");
            EXPECT_NEAR(mark->x, 3.0, 1e-9);
            EXPECT_EQ(mark->Spare, 1);
            EXPECT_EQ(mark->Word, -4);
            EXPECT_EQ(mark->Index1, number);
            EXPECT_EQ(mark->Index2, number);
            ++number;
        }
    }
}

TEST_F(TriggerMarks, CountPatternOverTenPositions) {
    struct Case {
        int32_t on;
        int32_t off;
        std::vector<double> expected;
    };
    // The ten positions are 5 to 95. With 3 on and 1 off, 35 and 75 fall out. An On of zero or
    // less places nothing, while a negative Off acts as 0 and leaves no gaps.
    const std::vector<Case> cases = {
        {3, 1, {5, 15, 25, 45, 55, 65, 85, 95}},
        {2, 3, {5, 15, 55, 65}},
        {4, 0, Range(5, 95, 10)},
        {1, INT32_MAX, {5}},
        {INT32_MAX, INT32_MAX, Range(5, 95, 10)}, // the cycle must not overflow
        {0, 0, {}},
        {0, 3, {}},
        {-2, 1, {}},
        {2, -5, Range(5, 95, 10)},
    };
    trigger.Mode = 1;
    trigger.Start = 5;
    trigger.End = 5;
    trigger.Dist = 10;
    trigger.Count.Enable = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " off " << c.off);
        details.Clear();
        trigger.Count.On = c.on;
        trigger.Count.Off = c.off;
        Place();
        if (c.expected.empty()) {
            EXPECT_EQ(MarkCount(), 0u);
            continue;
        }
        ExpectPositions(Along(), c.expected);
        // Tree numbers count placed trees, not positions.
        EXPECT_EQ(Marks().PointAt(Marks().Count() - 1).Index1, int32_t(c.expected.size()) - 1);
    }

    // Positions skipped by the boundary do not take part in the pattern.
    details.Clear();
    Furnish(perimeters, Field::TwoRects);
    trigger.Perimeter = true;
    trigger.Count.On = 1;
    trigger.Count.Off = 1;
    Place();
    ExpectPositions(Along(), {25, 65});
}

// On this 20 km pass, start modes 0 and 1 place nothing beyond 5000 m, while code 7 goes on to the
// end. The 1000 m spacing keeps the counts at 6 and 21, far below the limit of 10000 marks, so
// only the length limit can show.
TEST_F(TriggerMarks, LongPassesAreLimited) {
    trigger.Mode = 1;
    trigger.Dist = 1000;
    SetPassLength(20000);
    struct Case {
        uint8_t startMode;
        std::vector<double> expected;
    };
    for (const Case& c :
         {Case{0, Range(0, 5000, 1000)}, Case{1, Range(0, 5000, 1000)}, Case{7, Range(0, 20000, 1000)}}) {
        SCOPED_TRACE(int(c.startMode));
        details.Clear();
        trigger.StartMode = c.startMode;
        Place();
        ExpectPositions(Along(), c.expected);
    }
}

TEST_F(TriggerMarks, PositionsOnTheGridWithinRounding) {
    // (1 - 0.3) / 0.1 is just below 7 in binary: the last tree and the alignment must not be lost to that.
    trigger.Mode = 1;
    trigger.Dist = 0.1;
    SetPassLength(1.0);
    for (uint8_t startMode : {0, 1}) {
        SCOPED_TRACE(int(startMode));
        details.Clear();
        trigger.StartMode = startMode;
        // Mode 0 leaves 0.3 m free at the near end through Start, mode 1 through End, because its
        // Start belongs to the far end. Both must therefore give the same eight trees.
        trigger.Start = startMode == 0 ? 0.3 : 0.0;
        trigger.End = startMode == 0 ? 0.0 : 0.3;
        Place();
        ExpectPositions(Along(), Range(0.3, 1.0, 0.1));
    }
}

TEST_F(TriggerMarks, FineSpacingStopsAtTheLimitOfOnePass) {
    trigger.Mode = 1;
    trigger.Dist = 0.01;
    SetPassLength(5000);
    Place();
    // The pass has room for about 500000 positions. The walk stops after 10000, so the last index
    // is 9999 at 99.99 m.
    ASSERT_EQ(Marks().Count(), 10000u);
    EXPECT_NEAR(Marks().PointAt(9999).y, 99.99, 1e-6);
    EXPECT_EQ(Marks().PointAt(9999).Index1, 9999);

    // Far from the pass start a step no longer changes the position; the walk still ends.
    details.Clear();
    SetPassLength(4e17);
    trigger.StartMode = 5;
    // Neighbouring doubles near 1e17 are 16 apart, so adding 0.01 gives the same number again. A
    // loop that only compared the position with the end would never finish. The pass is longer
    // than this start, so the range is not empty.
    trigger.Start = 1e17;
    Place();
    EXPECT_EQ(Marks().Count(), 10000u);
}

TEST_F(TriggerMarks, ThePatternAsAWholeIsLimited) {
    trigger.Mode = 1;
    trigger.Dist = 10;
    // Slots count as marks held; 5 places are left of the pattern's million.
    details.AddNew().Marks.SetCount(1000000 - 5);
    // The marks go here, but those of the first detail count too. Eleven would fit on the pass and
    // only five are allowed. The second call finds the pattern full and adds none.
    details.AddNew();
    Place();
    EXPECT_EQ(Marks().Count(), 5u);
    Place();
    EXPECT_EQ(Marks().Count(), 5u);
}

// ---- Varieties ----

class VarietyMarks : public TriggerMarks {
protected:
    // The base must run first: it adds the pass as runline 0, so the grid line becomes runline 1,
    // the one RunlineNo selects. It crosses the pass at 50 m.
    void SetUp() override {
        TriggerMarks::SetUp();
        AddRunline(layout, {-10, 50}, {10, 50});
        trigger.Mode = 2;
        trigger.RunlineNo = 1;
        trigger.Dist = 10;
    }
};

TEST_F(VarietyMarks, GridLinesCrossingThePass) {
    struct Case {
        const char* name;
        Coord2 a;
        Coord2 b;
        double start;
        double end;
        std::vector<double> expected;
    };
    // Parallel lines are repeated at Dist on both sides of the grid line, and the last one in
    // range only closes a strip. A crossing at 50 m thus gives 0 to 90, without 100. With Start
    // and End of 15 the lines in range are 20 to 80, and 80 gets no mark. The oblique line is y =
    // x + 50, which meets the pass at x = 3 in 53 m.
    const std::vector<Case> cases = {
        {"grid moving back along the pass", {-10, 50}, {10, 50}, 0, 0, Range(0, 90, 10)},
        {"grid moving forward along the pass", {10, 50}, {-10, 50}, 0, 0, Range(0, 90, 10)},
        {"start and end", {-10, 50}, {10, 50}, 15, 15, Range(20, 70, 10)},
        // 45 degrees and 10 m apart across: a line every 14.142 m along the pass, one through 53 m.
        {"oblique grid line",
         {-10, 40},
         {10, 60},
         0,
         0,
         {10.573593129, 24.715728753, 38.857864376, 53, 67.142135624, 81.284271247}},
        // The last line in range (95 m) ends the last whole strip and gets no mark.
        {"grid line beyond the pass", {-10, 505}, {10, 505}, 0, 0, Range(5, 85, 10)},
        {"parallel grid line", {5, 0}, {5, 100}, 0, 0, {}},
        {"grid line of no length", {5, 50}, {5, 50}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        details.Clear();
        // Moves the existing points instead of adding a runline, so the index in RunlineNo stays
        // right.
        GPSRunline& grid = layout.Runlines.Get(1);
        grid.PointAt(0).x = c.a.x;
        grid.PointAt(0).y = c.a.y;
        grid.PointAt(1).x = c.b.x;
        grid.PointAt(1).y = c.b.y;
        trigger.Start = c.start;
        trigger.End = c.end;
        Place(2, 3.0);
        if (c.expected.empty()) {
            EXPECT_EQ(MarkCount(), 0u);
            continue;
        }
        ExpectPositions(Along(), c.expected);
        for (const GPSPoint* mark : Marks()) {
            EXPECT_STREQ(mark->Label(), "Variety");
            EXPECT_NEAR(mark->x, 3.0, 1e-9);
            EXPECT_EQ(mark->Word, 2);
        }
    }
}

TEST_F(VarietyMarks, NothingWithoutAUsableSecondRunlineOrPass) {
    struct Case {
        const char* name;
        uint8_t runlineNo;
        double dist;
        double passLength;
        bool onePoint;
    };
    // Each case spoils one input and leaves the others usable. In the last one the lines are 100 m
    // apart and the nearest, at 50 m, is already beyond the 40 m pass.
    for (const Case& c :
         {Case{"runline missing", 5, 10, 100, false}, Case{"runline of one point", 1, 10, 100, true},
          Case{"no spacing", 1, 0, 100, false}, Case{"spacing not a number", 1, kNaN, 100, false},
          Case{"pass below 1 cm", 1, 10, 0.009, false},
          Case{"no whole strip on the pass", 1, 100, 40, false}}) {
        SCOPED_TRACE(c.name);
        details.Clear();
        layout.Runlines.Clear();
        // The pass has to be added before the grid line, since both are found by index.
        AddRunline(layout, {0, 0}, {0, c.passLength});
        AddRunline(layout, {-10, 50}, {10, 50});
        if (c.onePoint) layout.Runlines.Get(1).RemoveAt(1);
        trigger.RunlineNo = c.runlineNo;
        trigger.Dist = c.dist;
        Place();
        EXPECT_EQ(MarkCount(), 0u);
    }
}

TEST_F(VarietyMarks, CountPatternAndTheLimitOfOnePass) {
    // Filled in the order Enable, On, Off. Of the ten lines from 0 to 90, two are marked and three
    // left out, in turn.
    trigger.Count = {true, 2, 3};
    Place();
    ExpectPositions(Along(), {0, 10, 50, 60});

    // 100 km at 1 cm would be ten million lines.
    details.Clear();
    trigger.Count.Enable = false;
    trigger.Dist = 0.01;
    // Only the end of the pass moves, to 100 km. The grid line still crosses it at 50 m.
    layout.Runlines.Get(0).PointAt(1).y = 100000;
    Place();
    EXPECT_EQ(Marks().Count(), 10000u);
}

// ---- Plot sections ----

class PlotMarks : public TriggerMarks {
protected:
    // Each section is given as active flag, length and plot number. The lengths of 10, 5 and 10
    // make a strip of 25 m, on which the other tests of this fixture build.
    void SetUp() override {
        TriggerMarks::SetUp();
        trigger.Mode = 3;
        // Stale numbers: the marks must not depend on them.
        trigger.ZPV.AddNew() = {true, 10.0, 7};
        trigger.ZPV.AddNew() = {false, 5.0, 7};
        trigger.ZPV.AddNew() = {true, 10.0, 7};
    }
};

TEST_F(PlotMarks, SectionStartsAndTheClosingMark) {
    Place(2, 16.0);
    const ULocus_TraversePoint& marks = Marks();
    ASSERT_EQ(marks.Count(), 4u);
    struct Expected {
        double along;
        const char* label;
        const char* text;
        int32_t index1;
        int32_t index2;
    };
    // Each section is marked where it begins, at the sum of the lengths before it, and one more
    // mark closes the strip at 25 m. Plot numbers count active sections only, so the hold section
    // uses none up. Index1 and Index2 name the sections before and after the mark, with -1 where
    // there is none. The closing mark repeats the text of the last section under another label.
    const Expected expected[] = {
        {0, "Mark", "Run-Swath:2,Plot:0", -1, 0},
        {10, "Mark", "Hold-Swath:2", 0, 1},
        {15, "Mark", "Run-Swath:2,Plot:1", 1, 2},
        {25, "Variety", "Run-Swath:2,Plot:1", 2, -1},
    };
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GPSPoint& m = marks.PointAt(i);
        EXPECT_NEAR(m.x, 16.0, 1e-9);
        EXPECT_NEAR(m.y, expected[i].along, 1e-9);
        EXPECT_STREQ(m.Label(), expected[i].label);
        EXPECT_STREQ(m.Text2(), expected[i].text);
        EXPECT_EQ(m.Word, 2);
        EXPECT_EQ(m.Index1, expected[i].index1);
        EXPECT_EQ(m.Index2, expected[i].index2);
        EXPECT_EQ(m.Spare, 0);
    }
    // The numbers in the trigger itself stay as they were; the plots are counted separately for
    // the texts.
    for (const GPSLayout::_ZPV_Section* section : trigger.ZPV)
        EXPECT_EQ(section->plotNo, 7);
}

TEST_F(PlotMarks, TextsOfLeftPassesAndEmptySlots) {
    trigger.ZPV.Clear();
    trigger.ZPV.AddNew() = {false, 4.0, 0};
    // Growing the list to two leaves slot 1 unfilled. It still gets a mark but adds no length, so
    // the third section starts at 4 m, where the first one ended. Being inactive, it does not use
    // up plot number 0.
    trigger.ZPV.SetCount(2); // an empty slot reads as a new, inactive section
    trigger.ZPV.AddNew() = {true, 6.0, 0};
    Place(-3);
    ASSERT_EQ(Marks().Count(), 4u);
    EXPECT_STREQ(Marks().PointAt(0).Text2(), "Hold-Swath:-3");
    EXPECT_STREQ(Marks().PointAt(1).Text2(), "Hold-Swath:-3");
    EXPECT_NEAR(Marks().PointAt(2).y, 4.0, 1e-9);
    EXPECT_STREQ(Marks().PointAt(2).Text2(), "Run-Swath:-3,Plot:0");
    EXPECT_NEAR(Marks().PointAt(3).y, 10.0, 1e-9);
}

TEST_F(PlotMarks, BoundariesDecideWhetherThePassIsMarked) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rects; // x0, y0, x1, y1; an empty one is a perimeter without points
        bool marked;
    };
    // The choice is all or nothing: the 25 m strip gets its four marks or none. A boundary from 20
    // m is reached and one from 30 m is not. Touching the field at the start is enough, even if
    // the strip leaves it at 5 m. Starting in the hole also counts, as the strip comes out of it
    // at 10 m. A perimeter without points is treated like no boundary.
    const std::vector<Case> cases = {
        {"no boundary", {}, true},
        {"start inside", {{-50, -10, 50, 5}}, true},
        {"strip enters", {{-50, 20, 50, 70}}, true},
        {"start in a hole of the field", {{-50, -50, 50, 50}}, true},
        {"strip beside the field", {{200, -10, 300, 70}}, false},
        {"field beyond the strip", {{-50, 30, 50, 70}}, false},
        {"only a perimeter without points", {{}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        details.Clear();
        perimeters.Clear();
        for (const std::vector<double>& r : c.rects) {
            if (r.empty()) {
                perimeters.AddNew();
                continue;
            }
            GPSPerimeter& p = AddRect(perimeters, r[0], r[1], r[2], r[3]);
            // The hole is tied to the text of the case name, so the two strings must be changed
            // together.
            if (std::string(c.name) == "start in a hole of the field")
                FillRect(p.Holes.AddNew(), -10, -10, 10, 10);
        }
        Place();
        EXPECT_EQ(MarkCount(), c.marked ? 4u : 0u);
    }
}

// Both inputs are turned down before a detail is added, so the list stays empty and does not gain
// a detail without marks.
TEST_F(PlotMarks, NothingWithoutSectionsOrWithADistanceThatIsNotANumber) {
    trigger.ZPV.Clear();
    Place();
    EXPECT_EQ(details.Count(), 0u);

    trigger.ZPV.AddNew() = {true, kNaN, 0};
    Place();
    EXPECT_EQ(details.Count(), 0u);
}

} // namespace
