/*
 * Checks how a layout turns its runline into passes, clips them to the field, and converts them
 * into finished paths. BuildPaths fills a list of details, one per pass or piece, with pass
 * number, width, marks and crossings; MakeLayoutPaths splits those at unjoined points, and
 * MakeRunlinePaths and MakeMapLayout deliver finished paths. The fixture installs a shared model
 * with a fake farm source, which decides the point scale. Small geometric cases come first, then
 * time limit and cancelling through a fake clock, and last whole patterns reduced to hashes and
 * compared with fixed numbers.
 */
#include "MapLayout.h"

#include "GPSLayout.h"
#include "GuideModel.h"
#include "MessagePump.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using UVector::Coord2;

namespace {

// Offers no farm and no field, and lets a test choose the point scale through noPSF. True, the
// default, leaves grid and ground distances equal; the adaptive line test sets it to false to get
// a scaled width.
class FakeFarms : public GuideFarmSource {
public:
    GPSFarm* CurrentFarm() override { return nullptr; }
    GPSField* CurrentField() override { return nullptr; }
    bool CurrentFieldNoPSF() override { return noPSF; }
    bool noPSF = true;
};

// Grid distances are ground distances unless a test asks for the point scale factor.
class MapLayoutTest : public ::testing::Test {
protected:
    // The layout under test is given no farm source directly; it finds the scale choice through
    // the shared model. The model that was installed before is kept, to be put back afterwards.
    void SetUp() override {
        data_.SetFarmSource(&farms_);
        previous_ = GuideModel::SetInstance(&data_);
    }
    // Runs before the fixture's members are destroyed, so the shared pointer does not outlive
    // data_. EndRunlineMarking is global and one test switches it on; without the reset it could
    // add End Line marks in later tests.
    void TearDown() override {
        GuideModel::SetInstance(previous_);
        EndRunlineMarking = false;
    }

    FakeFarms farms_;

private:
    GuideModel data_;
    GuideModel* previous_ = nullptr;
};

// The joined bit of a point tells whether it is connected to the one before. The first point of an
// empty path stays unjoined; points added to a path that already has some are joined to its end.
void AddPoints(ULocus_TraversePoint& path, std::initializer_list<Coord2> points) {
    for (const Coord2& c : points) {
        GPSPoint& p = path.AddPoint();
        p.x = c.x;
        p.y = c.y;
        p.SetConnected(path.Count() > 1);
    }
}

// The runline belongs to the layout, and in an empty layout it becomes the current one, which
// BuildPassPath and MakeMapLayout work from.
GPSRunline& AddRunline(GPSLayout& layout, uint32_t type, std::initializer_list<Coord2> points,
                       bool closed = false) {
    GPSRunline& r = layout.Runlines.Add();
    r.Type = type;
    AddPoints(r, points);
    r.SetClosed(closed);
    return r;
}

// The corners run counter-clockwise from the lower left, and the side back to the first corner
// comes from the closed flag, not from a fifth point.
GPSPerimeter& AddSquare(GPSLayout& layout, double x0, double y0, double size) {
    GPSPerimeter& p = layout.Perimeters.AddNew();
    AddPoints(p, {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}});
    p.SetClosed(true);
    return p;
}

std::vector<int32_t> PassNumbers(const ULocus_TraversePointDetailList& details) {
    std::vector<int32_t> v;
    for (const ULocus_TraversePointDetail* d : details)
        v.push_back(d->PassNumber);
    return v;
}

std::vector<std::string> Labels(const ULocus_TraversePoint& marks) {
    std::vector<std::string> v;
    for (const GPSPoint* m : marks)
        v.emplace_back(m->Label() ? m->Label() : "");
    return v;
}

// Within the square from (lo, lo) to (hi, hi), its edges included.
bool InSquare(const Coord2& q, double lo, double hi) {
    constexpr double kTolerance = 1e-6;
    return q.x >= lo - kTolerance && q.x <= hi + kTolerance && q.y >= lo - kTolerance &&
           q.y <= hi + kTolerance;
}

// Returns the first piece with that number, or null. A clipped pass can have several pieces, so
// where that matters the caller has to walk the list itself.
const ULocus_TraversePointDetail* FindPass(const ULocus_TraversePointDetailList& details, int32_t pass) {
    for (const ULocus_TraversePointDetail* d : details)
        if (d->PassNumber == pass) return d;
    return nullptr;
}

// ---- Pass pattern of main lines ----

TEST_F(MapLayoutTest, WidthBelowTheMinimumIsRaisedForMainLinesOnly) {
    struct Case {
        uint32_t type;
        double width;
        double expected;
    };
    for (const Case& c :
         {Case{GPSRunline::kStraightAB, 0.05, 0.1}, Case{GPSRunline::kStraightAB, 0.0, 0.1},
          Case{GPSRunline::kStraightAB, 0.1, 0.1}, Case{GPSRunline::kRacetrack, 0.05, 0.05}}) {
        GPSLayout layout;
        layout.Width = c.width;
        GPSRunline& r = AddRunline(layout, c.type, {{0, 0}, {0, 100}});
        ULocus_TraversePointDetailList details;
        layout.BuildPaths(r, details, nullptr, true);
        // BuildPaths writes the raised width back into the layout, which is why layout.Width is
        // read after the call: 0.05 becomes 0.1 for an A-B line but stays 0.05 for a racetrack.
        EXPECT_DOUBLE_EQ(layout.Width, c.expected) << c.type << " " << c.width;
    }
}

// Right passes count 0, 1, 2 and left ones -1, -2, so n passes a side end at n - 1 and -n. An A-B
// line reaches 20000 m: 10 m passes would fit 2000 times but stop at 1500, while 20 m passes fit
// 1000 times. A contour reaches 3000 m, giving 300. Inside the 55 m circle, pass -5 sits at an
// offset of 50 m and -6 would need 60. A 25000 m swath still yields one pass on each side.
TEST_F(MapLayoutTest, PassesPerSideAreLimitedByCountAndReach) {
    struct Case {
        const char* name;
        uint32_t type;
        std::initializer_list<Coord2> points;
        double width;
        int32_t rightLast; // the last pass to the right
        int32_t leftLast;  // the last pass to the left
    };
    const Case cases[] = {
        {"A-B, 2000 fit, 1500 kept", GPSRunline::kStraightAB, {{0, 0}, {0, 100}}, 10, 1499, -1500},
        {"A-B, 1000 fit", GPSRunline::kStraightAB, {{0, 0}, {0, 100}}, 20, 999, -1000},
        {"A+", GPSRunline::kStraightAPlus, {{0, 0}}, 10, 1499, -1500},
        {"contour, 3000 m reach", GPSRunline::kContour, {{0, 0}, {0, 50}, {0, 100}}, 10, 299, -300},
        // Inward passes of the 55 m circle stop once the offset reaches its radius; outward ones go on.
        {"circle", GPSRunline::kCircle, {{55, 0}, {0, 55}, {-55, 0}}, 10, 299, -5},
        {"swath beyond the reach", GPSRunline::kStraightAB, {{0, 0}, {0, 100}}, 25000, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPSLayout layout;
        layout.Width = c.width;
        GPSRunline& r = AddRunline(layout, c.type, c.points);
        ULocus_TraversePointDetailList details;
        layout.BuildPaths(r, details, nullptr, true);

        const std::vector<int32_t> passes = PassNumbers(details);
        const std::set<int32_t> unique(passes.begin(), passes.end());
        EXPECT_EQ(unique.size(), passes.size()) << "one piece per pass";
        std::set<int32_t> expected;
        for (int32_t n = c.leftLast; n <= c.rightLast; ++n)
            expected.insert(n);
        EXPECT_EQ(unique, expected);
        // Right and left passes alternate from the runline outwards.
        ASSERT_GE(passes.size(), 2u);
        EXPECT_EQ(passes[0], 0);
        EXPECT_EQ(passes[1], -1);
    }
}

// The line runs north, so passes to the right lie at larger x. Both offsets add up to 2, and pass
// 3 lies at 3 * 10 + 2 = 32, pass -4 at -38. The width recorded with a pass is 7.5 here, three
// quarters of the 10 m layout width.
TEST_F(MapLayoutTest, PassesLieAtTheirOffsetAndCarryTheirWidth) {
    GPSLayout layout;
    layout.Width = 10;
    layout.Offset = 1.5;
    layout.OffsetPermanent = 0.5;
    GPSRunline& r = AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
    ULocus_TraversePointDetailList details;
    layout.BuildPaths(r, details, nullptr, false);

    for (int32_t pass : {0, 3, -4}) {
        const ULocus_TraversePointDetail* d = FindPass(details, pass);
        ASSERT_NE(d, nullptr) << pass;
        EXPECT_DOUBLE_EQ(d->Width, 7.5);
        ASSERT_GE(d->Count(), 2u);
        for (const GPSPoint* p : *d)
            EXPECT_NEAR(p->x, pass * 10.0 + 2.0, 1e-9) << pass;
        // Unclipped straight passes run far beyond A and B.
        EXPECT_LT(d->PointAt(0).y, -1000.0);
        EXPECT_GT(d->PointAt(d->Count() - 1).y, 1100.0);
        EXPECT_FALSE(d->PointAt(0).IsConnected());
        EXPECT_TRUE(d->PointAt(1).IsConnected());
    }
}

// The marks are the points that define the runline, so there are two labels for an A-B line and
// three for a circle, with coordinates exactly equal to the runline's own.
TEST_F(MapLayoutTest, RunlinePassCarriesItsDefiningPointsAsMarks) {
    struct Case {
        uint32_t type;
        std::initializer_list<Coord2> points;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {GPSRunline::kStraightAB, {{0, 0}, {0, 100}}, {"A", "B"}},
        {GPSRunline::kCircle, {{50, 0}, {0, 50}, {-50, 0}}, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        GPSLayout layout;
        layout.Width = 10;
        GPSRunline& r = AddRunline(layout, c.type, c.points);
        ULocus_TraversePointDetailList details;
        layout.BuildPaths(r, details, nullptr, true);

        int runlinePasses = 0;
        for (const ULocus_TraversePointDetail* d : details) {
            if (d->PassNumber != 0) {
                EXPECT_EQ(d->Marks.Count(), 0u) << d->PassNumber;
                continue;
            }
            ++runlinePasses;
            EXPECT_EQ(Labels(d->Marks), c.labels);
            for (uint32_t k = 0; k < d->Marks.Count(); ++k) {
                EXPECT_EQ(d->Marks.PointAt(k).x, r.PointAt(k).x);
                EXPECT_EQ(d->Marks.PointAt(k).y, r.PointAt(k).y);
            }
        }
        EXPECT_EQ(runlinePasses, 1);
    }
}

// With the option on and no perimeter, a neighbouring pass is marked beside A and B: pass 7 gets
// marks at (70, 0) and (70, 100). A perimeter turns this off, here a square from -1000 to 1000
// that holds the whole line.
TEST_F(MapLayoutTest, EndLineMarksOnlyWithTheOptionAndWithoutBoundaries) {
    struct Case {
        bool option;
        bool boundary;
        bool marked;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(c.boundary));
        EndRunlineMarking = c.option;
        GPSLayout layout;
        layout.Width = 10;
        GPSRunline& r = AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
        if (c.boundary) AddSquare(layout, -1000, -1000, 2000);
        ULocus_TraversePointDetailList details;
        layout.BuildPaths(r, details, nullptr, true);

        for (int32_t pass : {1, -1, 7}) {
            const ULocus_TraversePointDetail* d = FindPass(details, pass);
            ASSERT_NE(d, nullptr);
            if (!c.marked) {
                EXPECT_EQ(d->Marks.Count(), 0u);
                continue;
            }
            ASSERT_EQ(Labels(d->Marks), (std::vector<std::string>{"End Line", "End Line"}));
            const double x = pass * 10.0;
            EXPECT_NEAR(d->Marks.PointAt(0).x, x, 1e-9);
            EXPECT_NEAR(d->Marks.PointAt(0).y, 0.0, 1e-9);
            EXPECT_NEAR(d->Marks.PointAt(1).x, x, 1e-9);
            EXPECT_NEAR(d->Marks.PointAt(1).y, 100.0, 1e-9);
            for (const GPSPoint* m : d->Marks) {
                EXPECT_EQ(m->Spare, 1);
                EXPECT_EQ(m->Word, pass);
            }
        }
    }
}

TEST_F(MapLayoutTest, ClippedPassesStayInsideTheField) {
    // A square field with a hole in the middle: the passes through the hole come in two pieces. An
    // invalid perimeter next to the field must not bring back the unclipped passes.
    struct Case {
        const char* name;
        bool invalidPerimeter;
    };
    for (const Case& c : {Case{"field", false}, Case{"field and an invalid perimeter", true}}) {
        SCOPED_TRACE(c.name);
        GPSLayout layout;
        layout.Width = 10;
        // Passes lie at x = 55 + 10n, so -5 to 4 fall at 5 to 95 inside the square, while -6 at -5
        // and 5 at 105 miss it. Passes -1 and 0, at 45 and 55, run through the hole.
        GPSRunline& r = AddRunline(layout, GPSRunline::kStraightAB, {{55, 10}, {55, 90}});
        GPSPerimeter& field = AddSquare(layout, 0, 0, 100);
        ULocus_TraversePoint& hole = field.Holes.AddNew();
        AddPoints(hole, {{40, 40}, {60, 40}, {60, 60}, {40, 60}});
        hole.SetClosed(true);
        if (c.invalidPerimeter) AddPoints(layout.Perimeters.AddNew(), {{500, 500}, {600, 500}});

        MapLayout paths;
        layout.MakeRunlinePaths(r, paths, nullptr, true);

        std::set<int32_t> passes;
        int misplaced = 0;
        for (const MapLayoutPath* p : paths) {
            passes.insert(p->PassNumber);
            EXPECT_TRUE(p->Crossings.Fractions.Count() == 0) << "clipped paths get no crossings";
            EXPECT_GE(p->Line.Count(), 2u);
            // The hole is tested slightly shrunk, from 40.001 to 59.999, because piece ends on its
            // edge are correct and lie at 40 or 60 within the tolerance.
            for (const Coord2& q : p->Line)
                if (!InSquare(q, 0, 100) || InSquare(q, 40.001, 59.999)) ++misplaced;
        }
        EXPECT_EQ(misplaced, 0) << "points outside the field or inside the hole";
        for (int32_t n = -5; n <= 4; ++n)
            EXPECT_TRUE(passes.count(n)) << n;
        EXPECT_FALSE(passes.count(-6));
        EXPECT_FALSE(passes.count(5));

        // Pass 0 at x = 55 crosses the hole: two pieces from the boundary to the hole and on.
        std::vector<const MapLayoutPath*> runline;
        for (const MapLayoutPath* p : paths)
            if (p->PassNumber == 0) runline.push_back(p);
        ASSERT_EQ(runline.size(), 2u);
        std::vector<double> ends;
        for (const MapLayoutPath* p : runline) {
            // A piece may run either way, so the lower end is taken first. Sorting the four ends
            // then allows fixed expectations: 0 to 40 below the hole and 60 to 100 above it.
            ends.push_back(std::min(p->Line.PointXY(0).y, p->Line.PointXY(p->Line.Count() - 1).y));
            ends.push_back(std::max(p->Line.PointXY(0).y, p->Line.PointXY(p->Line.Count() - 1).y));
        }
        std::sort(ends.begin(), ends.end());
        EXPECT_NEAR(ends[0], 0, 1e-6);
        EXPECT_NEAR(ends[1], 40, 1e-6);
        EXPECT_NEAR(ends[2], 60, 1e-6);
        EXPECT_NEAR(ends[3], 100, 1e-6);
    }
}

TEST_F(MapLayoutTest, UnclippedPassesRecordWhereTheyCrossTheField) {
    GPSLayout layout;
    layout.Width = 10;
    GPSRunline& r = AddRunline(layout, GPSRunline::kStraightAB, {{50, 10}, {50, 90}});
    AddSquare(layout, 0, 0, 100);
    ULocus_TraversePointDetailList details;
    layout.BuildPaths(r, details, nullptr, false);

    const ULocus_TraversePointDetail* inside = FindPass(details, 2);
    ASSERT_NE(inside, nullptr);
    // Fractions are shares of the pass length measured from its start. Pass 2 runs north at x =
    // 70, so the distance to the lower edge is minus the start's y, and to the upper edge 100
    // more.
    const double length = inside->Length();
    ASSERT_EQ(inside->Crossings.Fractions.Count(), 2u);
    EXPECT_NEAR(inside->Crossings.Fractions.begin()[0] * length, -inside->PointAt(0).y, 1e-6);
    EXPECT_NEAR(inside->Crossings.Fractions.begin()[1] * length, 100 - inside->PointAt(0).y, 1e-6);
    EXPECT_EQ(inside->Crossings.Inside, 0);

    // Pass 8 lies at x = 130, beside the square, and so has no crossings.
    const ULocus_TraversePointDetail* outside = FindPass(details, 8);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->Crossings.Fractions.Count(), 0u);

    // A boundary of two points bounds nothing: with clipping asked for, the passes stay whole.
    GPSLayout open;
    open.Width = 10;
    GPSRunline& line = AddRunline(open, GPSRunline::kStraightAB, {{50, 10}, {50, 90}});
    AddPoints(open.Perimeters.AddNew(), {{0, 0}, {100, 0}});
    open.BuildPaths(line, details, nullptr, true);
    ASSERT_NE(FindPass(details, 0), nullptr);
    EXPECT_LT(FindPass(details, 0)->PointAt(0).y, -1000.0);
}

TEST_F(MapLayoutTest, CurvedPatternsAreClippedAndCirclesAlways) {
    struct Case {
        const char* name;
        uint32_t type;
        std::initializer_list<Coord2> points;
        bool clip;
    };
    // The circle has its centre at (50, 50) and radius 30. A pass at radius 60 crosses the sides,
    // which are 50 away, but still reaches into the corners about 70.7 away, so clipping leaves
    // arcs there. The circle is clipped even with the flag off.
    const Case cases[] = {
        {"contour", GPSRunline::kContour, {{5, 50}, {30, 60}, {60, 45}, {95, 55}}, true},
        {"circle", GPSRunline::kCircle, {{80, 50}, {50, 80}, {20, 50}}, true},
        {"circle, clipping off", GPSRunline::kCircle, {{80, 50}, {50, 80}, {20, 50}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPSLayout layout;
        layout.Width = 10;
        GPSRunline& r = AddRunline(layout, c.type, c.points);
        AddSquare(layout, 0, 0, 100);
        MapLayout paths;
        layout.MakeRunlinePaths(r, paths, nullptr, c.clip);
        ASSERT_GT(paths.Count(), 4u);
        int outside = 0;
        for (const MapLayoutPath* p : paths)
            for (const Coord2& q : p->Line)
                if (!InSquare(q, 0, 100)) ++outside;
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(MapLayoutTest, UnclippedContourPassesRunBeyondTheField) {
    // Without clipping the open contour's passes are drawn long: extended 2000 m at both ends.
    GPSLayout layout;
    layout.Width = 10;
    GPSRunline& r = AddRunline(layout, GPSRunline::kContour, {{5, 50}, {30, 60}, {60, 45}, {95, 55}});
    AddSquare(layout, 0, 0, 100);
    ULocus_TraversePointDetailList details;
    layout.BuildPaths(r, details, nullptr, false);
    for (int32_t pass : {0, 1, -1}) {
        const ULocus_TraversePointDetail* d = FindPass(details, pass);
        ASSERT_NE(d, nullptr) << pass;
        EXPECT_GT(d->Length(), 4000.0) << pass;
        EXPECT_EQ(d->Crossings.Fractions.Count(), 2u) << pass;
    }
}

TEST_F(MapLayoutTest, TriggerMarksFollowTheLayoutsSettingsWithinTheSwathCount) {
    GPSLayout layout;
    layout.Width = 10;
    // Marks run from 5 m after the start to 5 m before the end at 10 m spacing: 5, 15 and so on up
    // to 95 on a 100 m line, which makes ten. A Swath_Count of 1 lets passes 1 and -1 have them
    // and keeps them off 2 and -2.
    layout.TriggerSettings.Mode = 1; // trees
    layout.TriggerSettings.Start = 5;
    layout.TriggerSettings.End = 5;
    layout.TriggerSettings.Dist = 10;
    layout.TriggerSettings.Swath_Count = 1;
    GPSRunline& r = AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
    ULocus_TraversePointDetailList details;
    layout.BuildPaths(r, details, nullptr, true);

    for (int32_t pass : {1, -1, 2, -2}) {
        const ULocus_TraversePointDetail* d = FindPass(details, pass);
        ASSERT_NE(d, nullptr);
        const bool within = std::abs(pass) <= 1;
        EXPECT_EQ(d->Marks.Count(), within ? 10u : 0u) << pass;
        for (const GPSPoint* m : d->Marks) {
            EXPECT_STREQ(m->Label(), "Tree");
            EXPECT_NEAR(m->x, pass * 10.0, 1e-9);
        }
    }
    // The pattern of a runline that is not the current one has no marks laid along the current one.
    GPSRunline other = r;
    layout.BuildPaths(other, details, nullptr, true);
    EXPECT_EQ(details.Count(), 3000u);
    EXPECT_EQ(FindPass(details, 1)->Marks.Count(), 0u);
}

TEST_F(MapLayoutTest, PassOfTheCurrentRunline) {
    GPSLayout layout;
    ULocus_TraversePointDetailList details;
    MapLayoutPathDetail header;
    // The header names one pass and its width. Pass 2 lands at x = 2 * 10 = 20 by the layout's
    // width, while the detail takes the header's width of 4 as it is. Without a runline the call
    // returns false.
    header.PassNumber = 2;
    header.Width = 4;
    EXPECT_FALSE(layout.BuildPassPath(details, layout.Perimeters, header, true, layout.TriggerSettings));
    EXPECT_EQ(layout.Runlines.Count(), 0u) << "no runline is made up";

    layout.Width = 10;
    AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
    ASSERT_TRUE(layout.BuildPassPath(details, layout.Perimeters, header, true, layout.TriggerSettings));
    ASSERT_EQ(details.Count(), 1u);
    EXPECT_EQ(details.Get(0).PassNumber, 2);
    EXPECT_EQ(details.Get(0).Width, 4);
    EXPECT_NEAR(details.Get(0).PointAt(0).x, 20, 1e-9);
}

// ---- Time limit and cancelling ----

// Stands in for the window layer: every call passes the given time and may set the cancel flag.
class SteppingPump : public platform::MessagePump {
public:
    // Installs itself for the lifetime of the object and remembers the previous pump for the
    // destructor. The time source is held by reference, so it has to be declared before the pump.
    SteppingPump(platform::FakeTimeSource& time, uint64_t step) : time_(time), step_(step) {
        previous_ = platform::SetMessagePump(this);
    }
    ~SteppingPump() override { platform::SetMessagePump(previous_); }

    // Nothing else in these tests advances the clock, so a build's elapsed time is its number of
    // events times the step. Counting comes first: cancelAt 5 means the fifth call, and 0 never
    // matches.
    void ProcessPending() override {
        ++calls;
        time_.Advance(step_);
        if (calls == cancelAt && cancel) *cancel = true;
    }

    int calls = 0;
    int cancelAt = 0;
    std::atomic<bool>* cancel = nullptr;

private:
    platform::FakeTimeSource& time_;
    uint64_t step_;
    platform::MessagePump* previous_ = nullptr;
};

// With one second per event, 90 events use up the 90 seconds, and 90 iterations give 180 passes
// from -90 to 89. A flag raised in event five is noticed after the sixth pair is built and before
// another event, hence 6 iterations and 5 events. A flag set beforehand still leaves one pair,
// because the check follows the building. Callers therefore get passes 0 and -1 even from a
// cancelled build.
TEST_F(MapLayoutTest, BuildEndsAfterNinetySecondsOrWhenCancelled) {
    struct Case {
        const char* name;
        uint64_t startMicroseconds;
        bool cancelled; // before the build starts
        int cancelAt;   // in this window event
        int iterations; // each builds one pass to each side
        int events;
    };
    const Case cases[] = {
        {"time limit", 1000000, false, 0, 90, 90},
        {"time limit across the tick's wrap", (uint64_t(1) << 32) - 30000000, false, 0, 90, 90},
        {"cancelled in the fifth window event", 1000000, false, 5, 6, 5},
        {"cancelled before the start", 1000000, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeTimeSource time;
        // One case starts 30 seconds before the microsecond count passes 2^32. The limit is
        // reached 60 seconds after that, so an elapsed time taken from a wrapped tick must still
        // come to 90 seconds.
        time.SetMonotonicMicroseconds(c.startMicroseconds);
        platform::ScopedTimeSource useTime(time);
        SteppingPump pump(time, 1000000);
        std::atomic<bool> cancel{c.cancelled};
        pump.cancel = &cancel;
        pump.cancelAt = c.cancelAt;

        GPSLayout layout;
        layout.Width = 10;
        GPSRunline& r = AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
        ULocus_TraversePointDetailList details;
        layout.BuildPaths(r, details, &cancel, true);

        EXPECT_EQ(details.Count(), uint32_t(2 * c.iterations));
        EXPECT_EQ(pump.calls, c.events);
        const std::vector<int32_t> passes = PassNumbers(details);
        ASSERT_FALSE(passes.empty());
        EXPECT_EQ(*std::max_element(passes.begin(), passes.end()), c.iterations - 1);
        EXPECT_EQ(*std::min_element(passes.begin(), passes.end()), -c.iterations);
    }
}

// A null flag means nobody can cancel, and then the message pump is not called at all. As the
// clock stands still too, the pattern is built to its full 3000 passes.
TEST_F(MapLayoutTest, WithoutACancelFlagNoWindowEventsAreHandled) {
    platform::FakeTimeSource time;
    platform::ScopedTimeSource useTime(time);
    SteppingPump pump(time, 1000000);
    GPSLayout layout;
    layout.Width = 10;
    GPSRunline& r = AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
    ULocus_TraversePointDetailList details;
    layout.BuildPaths(r, details, nullptr, true);
    EXPECT_EQ(pump.calls, 0);
    EXPECT_EQ(details.Count(), 3000u);
}

// ---- Adaptive lines and spirals ----

TEST_F(MapLayoutTest, AdaptiveLineBecomesOnePiecePerRun) {
    struct Case {
        double width;
        bool scaled; // at easting 400000 with the point scale factor
        double expected;
    };
    // Gives 0.999723, so the scaled case expects 2 * 0.999723 = 1.999446. The other rows follow
    // half the layout width up to 3: 4 gives 2, 6 gives 3, and 10 gives 3 instead of 5.
    const double scale = 0.9996 + 1.23 * 0.01 * 0.01;
    for (const Case& c :
         {Case{4, false, 2}, Case{6, false, 3}, Case{10, false, 3}, Case{4, true, 2 * scale}}) {
        SCOPED_TRACE(std::to_string(c.width) + (c.scaled ? " scaled" : ""));
        farms_.noPSF = !c.scaled;
        GPSLayout layout;
        layout.Width = c.width;
        const double x = c.scaled ? 400000 : 0;
        GPSRunline& r =
            AddRunline(layout, GPSRunline::kRacetrack,
                       {{x, 0}, {x, 10}, {x, 20}, {x + 5, 20}, {x + 5, 10}, {x + 10, 0}, {x + 10, 5}});
        // Clearing the joined bit of points 3 and 5 cuts the seven points into runs of 3, 2 and 2,
        // and the pieces are numbered 0, 1, 2 in order.
        r.PointAt(3).SetConnected(false);
        r.PointAt(5).SetConnected(false);
        ULocus_TraversePointDetailList details;
        layout.BuildPaths(r, details, nullptr, true);

        ASSERT_EQ(details.Count(), 3u);
        const uint32_t counts[] = {3, 2, 2};
        uint32_t k = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            const ULocus_TraversePointDetail& d = details.Get(i);
            EXPECT_EQ(d.PassNumber, int32_t(i));
            EXPECT_NEAR(d.Width, c.expected, 1e-12);
            ASSERT_EQ(d.Count(), counts[i]);
            for (const GPSPoint* p : d) {
                EXPECT_EQ(p->x, r.PointAt(k).x);
                EXPECT_EQ(p->y, r.PointAt(k).y);
                ++k;
            }
        }
    }
}

TEST_F(MapLayoutTest, SpiralJoinsItsRingsIntoOnePath) {
    // 100 m squares that the spiral winds into: to the left of a counter-clockwise one, to the right of a
    // clockwise one. The rings are 10 m apart; the one at 50 m has vanished.
    struct Case {
        const char* name;
        uint32_t type;
        std::initializer_list<Coord2> square;
    };
    const Case cases[] = {
        {"left", GPSRunline::kSpiralLeft, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
        {"right", GPSRunline::kSpiralRight, {{0, 0}, {0, 100}, {100, 100}, {100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPSLayout layout;
        layout.Width = 10;
        GPSRunline& r = AddRunline(layout, c.type, c.square, true);
        ULocus_TraversePointDetailList details;
        layout.BuildPaths(r, details, nullptr, true);

        ASSERT_EQ(details.Count(), 1u);
        const ULocus_TraversePointDetail& spiral = details.Get(0);
        EXPECT_EQ(spiral.PassNumber, 0);
        EXPECT_DOUBLE_EQ(spiral.Width, 7.5);
        EXPECT_FALSE(spiral.IsClosed());
        int misplaced = 0;
        for (uint32_t k = 0; k < spiral.Count(); ++k) {
            const GPSPoint& p = spiral.PointAt(k);
            // The whole spiral has to be one joined run, with the first point alone unjoined. This
            // is also why it becomes a single open path below.
            if (!InSquare(Coord2(p.x, p.y), 0, 100) || p.IsConnected() != (k > 0)) ++misplaced;
        }
        EXPECT_EQ(misplaced, 0);
        // Every ring is followed all the way round: each of its corners is on the spiral.
        for (int ring = 0; ring < 5; ++ring) {
            const double lo = 10.0 * ring;
            const double hi = 100.0 - lo;
            for (const Coord2& corner : {Coord2(lo, lo), Coord2(hi, lo), Coord2(hi, hi), Coord2(lo, hi)}) {
                bool found = false;
                for (const GPSPoint* p : spiral)
                    found = found || Coord2(p->x, p->y).Distance(corner) < 1e-6;
                EXPECT_TRUE(found) << "ring " << ring << " corner " << corner.x << "," << corner.y;
            }
        }
        // The five rings have sides of 100, 80, 60, 40 and 20, so 1200 m in all. The joints from
        // ring to ring add some more, which the upper bound allows for.
        EXPECT_GT(spiral.Length(), 400.0 + 320.0 + 240.0 + 160.0 + 80.0);
        EXPECT_LT(spiral.Length(), 1300.0);

        MapLayout paths;
        MakeLayoutPaths(paths, details);
        ASSERT_EQ(paths.Count(), 1u);
        EXPECT_EQ(paths.Get(0).Line.Count(), spiral.Count());
        EXPECT_FALSE(paths.Get(0).Line.IsClosed());
    }
}

TEST_F(MapLayoutTest, OnlySpiralTypesHaveASpiral) {
    GPSLayout layout;
    GPSRunline& r = AddRunline(layout, GPSRunline::kContour, {{0, 0}, {100, 0}, {100, 100}}, true);
    ULocus_TraversePointDetailList details;
    // A leftover entry, so that the empty result shows the list is cleared even for a type that
    // gets no spiral.
    details.AddNew();
    layout.BuildSpiralPaths(r, details);
    EXPECT_EQ(details.Count(), 0u);
}

// ---- Conversion into finished paths ----

TEST(MakeLayoutPathsTest, RunsOfJoinedPointsBecomePaths) {
    struct PathSpec {
        bool closed;
        std::vector<uint32_t> points;
    };
    struct Case {
        const char* name;
        bool closed;
        uint32_t count;
        std::vector<uint32_t> breaks; // points whose joined bit is clear (point 0 is joined when closed)
        std::vector<PathSpec> paths;
    };
    // A clear joined bit starts a new path at that point. Breaks at 2 and 5 in a closed line of
    // eight give 5, 6, 7, 0, 1 first and then 2, 3, 4, since the last run continues through point
    // 0. Whether a path is closed depends on the breaks: one break opens a closed line, and an
    // open line without breaks comes out closed.
    const Case cases[] = {
        {"closed contour without breaks", true, 6, {}, {{true, {0, 1, 2, 3, 4, 5}}}},
        {"open, break after point 4", false, 8, {0, 5}, {{false, {0, 1, 2, 3, 4}}, {false, {5, 6, 7}}}},
        {"open from a joined first point", false, 4, {}, {{true, {0, 1, 2, 3}}}},
        {"closed, wrapping round point 0", true, 8, {2, 5}, {{false, {5, 6, 7, 0, 1}}, {false, {2, 3, 4}}}},
        {"closed, one break", true, 6, {3}, {{false, {3, 4, 5, 0, 1, 2}}}},
        {"open without points", false, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ULocus_TraversePointDetailList details;
        ULocus_TraversePointDetail& d = details.AddNew();
        d.PassNumber = -3;
        d.Width = 2.5;
        // Crossings and marks belong to the whole detail, so each path cut from it has to carry
        // the full set.
        d.Crossings.Fractions.Add(0.25);
        d.Crossings.Inside = 1;
        d.Marks.AddPoint().SetLabel("Tree");
        for (uint32_t k = 0; k < c.count; ++k) {
            GPSPoint& p = d.AddPoint();
            p.x = k;
            p.y = 10.0 * k;
            p.SetConnected(std::find(c.breaks.begin(), c.breaks.end(), k) == c.breaks.end());
        }
        d.SetClosed(c.closed);

        MapLayout paths;
        paths.AddNew().Line.Add(Coord2(99, 99)); // replaced
        MakeLayoutPaths(paths, details);

        ASSERT_EQ(paths.Count(), c.paths.size());
        for (uint32_t i = 0; i < paths.Count(); ++i) {
            const MapLayoutPath& p = paths.Get(i);
            EXPECT_EQ(p.Line.IsClosed(), c.paths[i].closed) << i;
            ASSERT_EQ(p.Line.Count(), c.paths[i].points.size()) << i;
            for (uint32_t k = 0; k < p.Line.Count(); ++k) {
                EXPECT_EQ(p.Line.PointXY(k).x, double(c.paths[i].points[k]));
                EXPECT_EQ(p.Line.PointXY(k).y, 10.0 * c.paths[i].points[k]);
            }
            EXPECT_EQ(p.PassNumber, -3);
            EXPECT_EQ(p.Width, 2.5);
            ASSERT_EQ(p.Crossings.Fractions.Count(), 1u);
            EXPECT_EQ(p.Crossings.Inside, 1);
            ASSERT_EQ(p.Marks.Count(), 1u);
            EXPECT_STREQ(p.Marks.PointAt(0).Label(), "Tree");
        }
    }
}

TEST_F(MapLayoutTest, MapLayoutOfTheCurrentRunline) {
    GPSLayout layout;
    layout.Width = 10;
    MapLayout paths;
    paths.AddNew();
    layout.MakeMapLayout(paths, nullptr, true);
    EXPECT_EQ(paths.Count(), 0u) << "no runline, no pattern";
    EXPECT_EQ(layout.Runlines.Count(), 0u);

    AddRunline(layout, GPSRunline::kStraightAB, {{0, 0}, {0, 100}});
    // The flag selects the adaptive set, so the A-B line just added does not count. The path added
    // next has to go even though no pattern takes its place.
    layout.AdaptiveFlag = true; // the adaptive set is empty
    paths.AddNew();
    layout.MakeMapLayout(paths, nullptr, true);
    EXPECT_EQ(paths.Count(), 0u);

    layout.AdaptiveFlag = false;
    layout.MakeMapLayout(paths, nullptr, true);
    EXPECT_EQ(paths.Count(), 3000u);
    // An index past the end falls back to path 0. An empty list gets one new empty path, so the
    // caller has a valid reference in either case.
    EXPECT_EQ(&MapLayout::CurrentPath(2999, paths), &paths.Get(2999));
    EXPECT_EQ(&MapLayout::CurrentPath(3000, paths), &paths.Get(0));

    MapLayout none;
    EXPECT_EQ(MapLayout::CurrentPath(5, none).Line.Count(), 0u);
    EXPECT_EQ(none.Count(), 1u);
}

} // namespace

// ---- Whole patterns against summaries of a known-good build ----

// A pattern's shape in one number: pass numbers, point counts, joined bits, coordinates rounded to the
// micrometre, marks and crossing fractions, folded in order. Any change to a point, a mark or a piece moves
// it.
class PatternSummary {
public:
    // Folds the value byte by byte, lowest first, with exclusive or before the multiplication, so
    // the result depends on the order of values and not on the machine's byte order. The overloads
    // for uint64_t and double make a plain int or bool ambiguous, which is why callers cast.
    void Add(uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            hash_ ^= (v >> (8 * k)) & 0xFFu;
            hash_ *= 1099511628211ull;
        }
    }
    // Rounded mode counts whole millionths, so 1.0000004 and 1.0 fold alike and tiny arithmetic
    // differences do no harm unless they cross a rounding limit. Exact mode folds the bit pattern,
    // in which even 0.0 and -0.0 differ.
    void Add(double v) { Add(exact_ ? Bits(v) : uint64_t(std::llround(v * 1e6))); }
    void Add(const GPSPoint& p) {
        Add(p.x);
        Add(p.y);
        Add(uint64_t(p.IsConnected()));
    }
    // Every value to the last bit instead of rounded.
    void Exact() { exact_ = true; }
    uint64_t Hash() const { return hash_; }

private:
    // Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
    // cast would.
    static uint64_t Bits(double v) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    uint64_t hash_ = 14695981039346656037ull;
    // Has to be set before the first Add, as values already folded are not redone.
    bool exact_ = false;
};

struct PatternFigures {
    uint32_t details = 0;
    uint32_t points = 0;
    uint64_t hash = 0;
};

// Counts are folded before the items they cover, so moving a point from one piece to the next
// changes the hash even if the sequence of points stays the same. A negative pass number goes
// through uint32_t first: -1 becomes 4294967295. A hash mismatch does not say where the change is,
// so the separate counts of details and points give the first hint.
PatternFigures Summarise(const ULocus_TraversePointDetailList& details, bool exact = false) {
    PatternSummary s;
    if (exact) s.Exact();
    PatternFigures f;
    for (const ULocus_TraversePointDetail* d : details) {
        ++f.details;
        f.points += d->Count();
        s.Add(uint64_t(uint32_t(d->PassNumber)));
        s.Add(d->Width);
        s.Add(uint64_t(d->Count()));
        s.Add(uint64_t(d->IsClosed()));
        for (const GPSPoint* p : *d)
            s.Add(*p);
        s.Add(uint64_t(d->Marks.Count()));
        for (const GPSPoint* m : d->Marks) {
            s.Add(*m);
            s.Add(uint64_t(uint32_t(m->Word)));
            for (const char* c = m->Label() ? m->Label() : ""; *c; ++c)
                s.Add(uint64_t(uint8_t(*c)));
        }
        s.Add(uint64_t(d->Crossings.Fractions.Count()));
        for (double x : d->Crossings.Fractions)
            s.Add(x);
        s.Add(uint64_t(d->Crossings.Inside));
    }
    f.hash = s.Hash();
    return f;
}

// A 1000 m square at a grid origin far from zero, as real coordinates are.
void GridSquare(GPSLayout& layout) {
    GPSPerimeter& p = layout.Perimeters.AddNew();
    for (const Coord2& c : {Coord2(0, 0), Coord2(1000, 0), Coord2(1000, 1000), Coord2(0, 1000)}) {
        GPSPoint& q = p.AddPoint();
        q.x = 500000.0 + c.x;
        q.y = 6000000.0 + c.y;
        q.SetConnected(p.Count() > 1);
    }
    p.SetClosed(true);
}

// A wavy 64-sided outline of about 100 ha with a square hole.
void WavyField(GPSLayout& layout) {
    GPSPerimeter& p = layout.Perimeters.AddNew();
    constexpr int kSides = 64;
    for (int k = 0; k < kSides; ++k) {
        const double a = k * 2.0 * M_PI / kSides;
        // The factor stays between 0.65 and 1.35, so the radius is at least 364 m. The hole's
        // farthest corner is about 283 m from the centre, so the hole lies fully inside the
        // outline.
        const double radius = 560.0 * (1.0 + 0.25 * std::sin(3.0 * a) + 0.1 * std::cos(7.0 * a));
        GPSPoint& q = p.AddPoint();
        q.x = 500500.0 + radius * std::cos(a);
        q.y = 6000500.0 + radius * std::sin(a);
        q.SetConnected(p.Count() > 1);
    }
    p.SetClosed(true);
    ULocus_TraversePoint& hole = p.Holes.AddNew();
    for (const Coord2& c : {Coord2(300, 300), Coord2(400, 300), Coord2(400, 400), Coord2(300, 400)}) {
        GPSPoint& q = hole.AddPoint();
        q.x = 500000.0 + c.x;
        q.y = 6000000.0 + c.y;
        q.SetConnected(hole.Count() > 1);
    }
    hole.SetClosed(true);
}

void WavyContour(GPSLayout& layout) {
    GPSRunline& r = layout.Runlines.Add();
    r.Type = GPSRunline::kContour;
    // Steps of 2 are exact in a double, so the loop makes 501 points, x = 1000 included. The line
    // swings between 25 and 55 m north of the square's southern edge.
    for (double x = 0.0; x <= 1000.0; x += 2.0) {
        GPSPoint& q = r.AddPoint();
        q.x = 500000.0 + x;
        q.y = 6000000.0 + 40.0 + 15.0 * std::sin(x / 120.0);
        q.SetConnected(r.Count() > 1);
    }
}

// A to B goes 400 m east and 693 m north, about 30 degrees from north, so the passes meet the
// square's sides at a slant.
void SlantedAB(GPSLayout& layout) {
    AddRunline(layout, GPSRunline::kStraightAB, {{500300.0, 6000150.0}, {500700.0, 6000843.0}});
}

// A field and runline of the whole-pattern cases, laid at 12 m, and the paths BuildPaths makes of them.
void BuildPattern(GPSLayout& layout, void (*field)(GPSLayout&), void (*runline)(GPSLayout&), bool clip,
                  ULocus_TraversePointDetailList& details) {
    // The field goes in before the paths are built, because clipping uses the perimeters present
    // at that time. At 12 m a contour gets 3000 / 12 = 250 passes a side, which matches the 500
    // details expected unclipped; an A-B line meets the cap of 1500 a side and gives 3000.
    layout.Width = 12.0;
    field(layout);
    runline(layout);
    layout.BuildPaths(layout.Runlines.At(0), details, nullptr, clip);
}

// A whole-pattern case: the field, the runline, whether the paths are clipped to the field, and the
// summary of BuildPaths's paths (and the hash of MakeMapLayout's, where pinned).
struct PatternCase {
    const char* name;
    void (*field)(GPSLayout&);
    void (*runline)(GPSLayout&);
    bool clip;
    PatternFigures expected;
    uint64_t paths = 0;
};

TEST_F(MapLayoutTest, WholePatternsMatchTheirKnownSummaries) {
    // Some counts can be checked by hand: 3000 unclipped straight passes of two points make 6000.
    // The hashes cannot, so new ones have to come from a run whose geometry is known to be right.
    const PatternCase cases[] = {
        {"square, contour, clipped", GridSquare, WavyContour, true, {86, 39257, 1348039495176631136ull}},
        {"square, contour, unclipped",
         GridSquare,
         WavyContour,
         false,
         {500, 231551, 12932178410759708348ull}},
        {"wavy field, contour, clipped", WavyField, WavyContour, true, {103, 36559, 16565036224662054325ull}},
        {"wavy field, A-B, clipped", WavyField, SlantedAB, true, {107, 262, 2585072274832826714ull}},
        {"wavy field, A-B, unclipped", WavyField, SlantedAB, false, {3000, 6000, 498576118025540681ull}},
        {"square, A-B, clipped", GridSquare, SlantedAB, true, {114, 228, 4251957821786016974ull}},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        GPSLayout layout;
        ULocus_TraversePointDetailList details;
        BuildPattern(layout, c.field, c.runline, c.clip, details);
        const PatternFigures got = Summarise(details);
        EXPECT_EQ(got.details, c.expected.details);
        EXPECT_EQ(got.points, c.expected.points);
        EXPECT_EQ(got.hash, c.expected.hash);
    }
}

// A contour south-west of the square that heads into it: its passes start outside and reach in.
void ContourIntoTheField(GPSLayout& layout) {
    GPSRunline& r = layout.Runlines.Add();
    r.Type = GPSRunline::kContour;
    // The last point, at t = 300, is about 91 m west and 50 m south of the square's corner, so the
    // runline itself stays outside. What clipping keeps comes from the extension past its end,
    // which is straight: 119 pieces with two points each make 238.
    for (double t = 0.0; t <= 300.0; t += 3.0) {
        GPSPoint& q = r.AddPoint();
        q.x = 500000.0 - 400.0 + t + 10.0 * std::sin(t / 40.0);
        q.y = 6000000.0 - 350.0 + t;
        q.SetConnected(r.Count() > 1);
    }
}

// A closed contour, a rounded loop inside the square.
void ClosedContour(GPSLayout& layout) {
    GPSRunline& r = layout.Runlines.Add();
    r.Type = GPSRunline::kContour;
    // Ninety steps of 4 degrees; one more would repeat the first point, so closing is left to the
    // flag. The loop reaches 220 m either way in x and 150 m in y from the middle of the square.
    for (int k = 0; k < 90; ++k) {
        const double a = k * 2.0 * M_PI / 90;
        GPSPoint& q = r.AddPoint();
        q.x = 500500.0 + 200.0 * std::cos(a) + 20.0 * std::cos(3 * a);
        q.y = 6000500.0 + 150.0 * std::sin(a);
        q.SetConnected(r.Count() > 1);
    }
    r.SetClosed(true);
}

// The patterns to the last bit of every coordinate, as the guidance engine gets them (MakeMapLayout),
// against a build before the pattern's build was made faster: the faster build changes no point.
TEST_F(MapLayoutTest, WholePatternsMatchAnEarlierBuildToTheLastBit) {
    const PatternCase cases[] = {
        {"square, contour, clipped",
         GridSquare,
         WavyContour,
         true,
         {86, 39257, 4052043316850978535ull},
         9372693455630543039ull},
        {"square, contour, unclipped",
         GridSquare,
         WavyContour,
         false,
         {500, 231551, 4548505144413523244ull},
         9894379725922491199ull},
        {"wavy field, contour, clipped",
         WavyField,
         WavyContour,
         true,
         {103, 36559, 2209985766916024968ull},
         3852558526116718537ull},
        {"square, contour heading in, clipped",
         GridSquare,
         ContourIntoTheField,
         true,
         {119, 238, 6807839656635252998ull},
         1889369227902767315ull},
        {"square, closed contour, clipped",
         GridSquare,
         ClosedContour,
         true,
         {56, 27696, 17603592071645781063ull},
         14202288944018104144ull},
        {"wavy field, A-B, clipped",
         WavyField,
         SlantedAB,
         true,
         {107, 262, 12130130683587255827ull},
         11365088674961158008ull},
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(c.name);
        GPSLayout layout;
        ULocus_TraversePointDetailList details;
        BuildPattern(layout, c.field, c.runline, c.clip, details);
        // The pattern is built twice: once through BuildPaths into details, hashed here, and once
        // through MakeMapLayout, which takes the layout's current runline. BuildPattern adds just
        // one runline, so both describe the same line.
        const PatternFigures got = Summarise(details, true);
        MapLayout paths;
        layout.MakeMapLayout(paths, nullptr, c.clip);
        // This second hash takes the line points without joined bits and the marks without Word or
        // label, so it cannot be compared with got.hash; each has its own expected number.
        PatternSummary s;
        s.Exact();
        for (const MapLayoutPath* path : paths) {
            s.Add(uint64_t(uint32_t(path->PassNumber)));
            s.Add(path->Width);
            s.Add(uint64_t(path->Line.IsClosed()));
            s.Add(uint64_t(path->Line.Count()));
            for (uint32_t k = 0; k < path->Line.Count(); ++k) {
                s.Add(path->Line.PointXY(k).x);
                s.Add(path->Line.PointXY(k).y);
            }
            s.Add(uint64_t(path->Marks.Count()));
            for (const GPSPoint* m : path->Marks)
                s.Add(*m);
            for (double x : path->Crossings.Fractions)
                s.Add(x);
        }
        EXPECT_EQ(got.details, c.expected.details);
        EXPECT_EQ(got.points, c.expected.points);
        EXPECT_EQ(got.hash, c.expected.hash);
        EXPECT_EQ(s.Hash(), c.paths);
    }
}
