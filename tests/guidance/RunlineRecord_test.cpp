// Recording a runline by driving it: the sample rules, the contour close, the boundary beside the implement
// and its auto-close, following the implement's master switch, the racetrack's offset line and the path
// selection of the guidance thread while a line is recorded.
#include "RunlineRecord.h"

#include "FacadeTest.h"
#include "PathTracker.h"
#include "ShellFakes.h"
#include "TestRunlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// The runline page's stop button: clears wanted and runs the recording's step, as the page does.
class StopButton : public URunlinePage {
public:
    explicit StopButton(GuideMain& main) : main_(main) {}
    void SubStopButtonClick() override {
        ++presses;
        main_.Runline.Wanted = false;
        main_.UpdateRunlineRecord();
    }
    int presses = 0;

private:
    GuideMain& main_;
};

class Recording : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        ImplementSetup& implement = Implement().Setup();
        implement.Width = 8;
        implement.OverlapWidth = 0;
        Field().NoPSF = true; // widths are ground widths
        main.Runline.SetPage(&page_);
    }

    // The vehicle there, then the recording's step: whether it took a sample.
    bool DriveTo(double x, double y, double heading) {
        VehicleState& vehicle = Vehicle();
        vehicle.x = x;
        vehicle.y = y;
        vehicle.Attitude.z = heading;
        return main.UpdateRunlineRecord();
    }
    // Straight on from (x, y) along the heading in steps, to the distance.
    void Drive(double& x, double& y, double heading, double distance, double step) {
        const double radians = heading * M_PI / 180;
        for (double done = step; done <= distance + 1e-9; done += step)
            DriveTo(x + done * std::sin(radians), y + done * std::cos(radians), heading);
        x += distance * std::sin(radians);
        y += distance * std::cos(radians);
    }
    // From (0, 0): north, east across, then south back; in steps of step metres.
    void DriveRectangle(double north, double across, double back, double step) {
        double x = 0, y = 0;
        DriveTo(x, y, 0);
        Drive(x, y, 0, north, step);
        Drive(x, y, 90, across, step);
        Drive(x, y, 180, back, step);
    }
    GPSRunline& Runline(uint32_t type) {
        GPSRunline& runline = Field().Runlines.Add();
        runline.Type = type;
        return runline;
    }
    std::filesystem::path FieldFile() { return UFile::NativePath(Field().DescriptionPath(UString("Field"))); }

    InstalledShell shell_;
    StopButton page_{main};
};

TEST_F(Recording, SamplesNeedDistanceOrATurnAndNeverComeCloserThanAMetre) {
    GPSRunline& contour = Runline(GPSRunline::kContour);
    main.Runline.Wanted = true;
    EXPECT_TRUE(DriveTo(0, 0, 0)); // the start takes one at once
    struct Step {
        double y, heading;
        bool paused, sampled;
    } steps[] = {
        {0.5, 5, false, false}, // closer than a metre, even turning
        {5, 0.5, false, false}, // 5 m without a degree of turn
        {5, 2, false, true},    // a turn of 2 degrees
        {17, 2, false, true},   // 12 m on
        {40, 2, true, false},   // paused
        {40, 2, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.y);
        main.Runline.Paused = s.paused;
        EXPECT_EQ(DriveTo(0, s.y, s.heading), s.sampled);
    }
    ASSERT_EQ(contour.Count(), 4u);
    EXPECT_DOUBLE_EQ(contour.PointXY(3).y, 40);
    EXPECT_FALSE(contour.PointAt(0).IsConnected());
    EXPECT_TRUE(contour.PointAt(3).IsConnected());
    // The first layout path follows the contour; the layout's width is the swath.
    ASSERT_EQ(main.Layout().Count(), 1u);
    EXPECT_EQ(main.Layout().Get(0).Line.Count(), 4u);
    EXPECT_DOUBLE_EQ(Field().Width, 8);

    // Without a position the recording ends, with what it recorded saved.
    SimulateMode = false;
    main.Receivers.At(0).present = 0;
    EXPECT_FALSE(DriveTo(0, 60, 2));
    EXPECT_FALSE(main.Runline.Recording);
    EXPECT_EQ(contour.Count(), 4u);
    EXPECT_TRUE(std::filesystem::exists(FieldFile()));
    EXPECT_EQ(shell_.shell.calls, "recalculate;");
}

// Swath 8 m: a contour closes within 20 m of its first point, once it is longer than 100 m.
TEST_F(Recording, AContourClosesOnItsStartOnlyOnceItIsLongEnough) {
    struct Case {
        double north; // the rectangle's length: the drive is north, 10 m east, back south to 5 m
        bool closes;
    } cases[] = {{42.5, false}, {52.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.north);
        Field().Runlines.DeleteAll();
        GPSRunline& contour = Runline(GPSRunline::kContour);
        shell_.shell.calls.clear();
        page_.presses = 0;
        main.Runline.Wanted = true;
        DriveRectangle(c.north, 10, c.north - 5, 2.5);
        EXPECT_EQ(contour.IsClosed(), c.closes);
        EXPECT_EQ(main.Runline.Recording, !c.closes);
        EXPECT_EQ(page_.presses, c.closes ? 1 : 0);
        if (c.closes) {
            EXPECT_TRUE(contour.PointAt(0).IsConnected());
            EXPECT_EQ(shell_.shell.calls, "recalculate;refresh;");
        }
        main.Runline.Wanted = false;
        DriveTo(10, 5, 180);
    }
}

TEST_F(Recording, WithoutAPageTheClosedContourStillEndsTheRecording) {
    main.Runline.SetPage(nullptr);
    GPSRunline& contour = Runline(GPSRunline::kContour);
    main.Runline.Wanted = true;
    DriveRectangle(52.5, 10, 47.5, 2.5);
    EXPECT_TRUE(contour.IsClosed());
    EXPECT_FALSE(main.Runline.Recording);
    EXPECT_FALSE(main.Runline.Wanted);
}

// Only the boundary, beside the implement: half the swath to the right while the side is left. It closes
// within (1.25 + 0.5) x 8 = 14 m of its first point, beyond 100 m, once the vehicle has been farther away.
TEST_F(Recording, ABoundaryClosesOnItsStartOnlyWhenLongEnoughAndOnceLeft) {
    main.Runline.Boundary = true;
    main.Runline.BoundaryOnly = true;
    main.Runline.Wanted = true;
    double x = 0, y = 0;
    DriveTo(x, y, 0);
    ASSERT_EQ(Field().Perimeters.Count(), 1u);
    const GPSPerimeter& boundary = Field().Perimeters.Get(0);
    ASSERT_EQ(boundary.Count(), 1u);
    EXPECT_NEAR(boundary.PointXY(0).x, 4, 1e-9);

    // Round and round to the left within 14 m of the start (the boundary 8 m from the circle's centre, the
    // vehicle 4 m): longer than 100 m, never closed.
    const double radius = 4;
    for (int step = 1; step <= 150; ++step) {
        const double a = step * 0.2;
        DriveTo(radius * std::cos(a) - radius, radius * std::sin(a), -a * 180 / M_PI);
    }
    EXPECT_GT(boundary.Length(), 100);
    EXPECT_TRUE(main.Runline.Boundary);
    EXPECT_TRUE(main.Runline.Recording);

    // Away and back: it closes, nested and measured, and the boundary-only recording stops.
    x = 0;
    y = 0;
    DriveTo(x, y, 0);
    Drive(x, y, 0, 30, 2);
    Drive(x, y, 180, 26, 2);
    EXPECT_FALSE(main.Runline.Boundary);
    EXPECT_FALSE(main.Runline.Recording);
    EXPECT_EQ(page_.presses, 1);
    EXPECT_TRUE(Field().Perimeters.Get(0).IsClosed());
    EXPECT_GT(Field().Area, 0);
    EXPECT_EQ(shell_.shell.calls, "recalculate;refresh;");
}

TEST_F(Recording, A90MetreBoundaryNeverClosesAndANewOneLeavesTheOldAlone) {
    GPSPerimeter& old = Field().Perimeters.AddNew();
    for (UVector::Coord2 p : {UVector::Coord2(-500, -500), {500, -500}, {500, 500}, {-500, 500}}) {
        GPSPoint& point = old.AddPoint();
        point.x = p.x;
        point.y = p.y;
    }
    old.SetClosed(true);
    main.Runline.Boundary = true;
    main.Runline.BoundaryOnly = true;
    main.Runline.Wanted = true;
    DriveRectangle(40, 5, 40, 2);
    EXPECT_TRUE(main.Runline.Boundary);
    ASSERT_EQ(Field().Perimeters.Count(), 2u);
    EXPECT_EQ(Field().Perimeters.Get(0).Count(), 4u);

    // Stopped, the new boundary is closed and becomes a hole of the old one.
    main.Runline.Wanted = false;
    DriveTo(5, 0, 180);
    ASSERT_EQ(Field().Perimeters.Count(), 1u);
    ASSERT_EQ(Field().Perimeters.Get(0).Holes.Count(), 1u);
    EXPECT_TRUE(Field().Perimeters.Get(0).Holes.Get(0).IsClosed());
}

TEST_F(Recording, FollowingTheImplementSwitchStartsAndStopsTheRecording) {
    Runline(GPSRunline::kRacetrack);
    main.Runline.FollowImplementSwitch = true;
    ApplicatorState& applicator = Implement().State().Applicator;
    struct Step {
        uint8_t on, second;
        bool recording;
    } steps[] = {{0, 0, false}, {1, 0, true}, {1, 1, false}, {1, 0, true}, {0, 0, false}};
    double y = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << int(s.on) << int(s.second));
        applicator.ApplicationOn = s.on;
        applicator.ApplicationOn2 = s.second;
        DriveTo(0, y += 12, 0);
        EXPECT_EQ(main.Runline.Recording, s.recording);
    }

    // A lost position stops it; it starts again only once the switch has gone off and on.
    applicator.ApplicationOn = 1;
    DriveTo(0, y += 12, 0);
    ASSERT_TRUE(main.Runline.Recording);
    SimulateMode = false;
    DriveTo(0, y += 12, 0);
    EXPECT_FALSE(main.Runline.Recording);
    main.Receivers.At(0).present = 1;
    DriveTo(0, y += 12, 0);
    EXPECT_FALSE(main.Runline.Recording);
    applicator.ApplicationOn = 0;
    DriveTo(0, y += 12, 0);
    applicator.ApplicationOn = 1;
    DriveTo(0, y += 12, 0);
    EXPECT_TRUE(main.Runline.Recording);
}

// Side false: the next line lies a swath to the left of the driven one.
TEST_F(Recording, TheRacetracksNextLineFollowsTheDriveAndIsKeptInTheRunline) {
    main.Runline.Wanted = true;
    double x = 0, y = 0;
    DriveTo(x, y, 0);
    ASSERT_EQ(Field().Runlines.Count(), 1u); // a layout without runlines gets a racetrack
    const GPSRunline& racetrack = Field().Runlines.Get(0);
    EXPECT_EQ(racetrack.Type, GPSRunline::kRacetrack);
    EXPECT_EQ(main.Runline.PathSelection(), RunlineRecord::Selection::Fresh);
    Drive(x, y, 0, 120, 12);
    ASSERT_EQ(main.Layout().Count(), 1u);
    const MapLayoutPath& path = main.Layout().Get(0);
    ASSERT_GE(path.Line.Count(), 2u);
    const UVector::Coord2 last = path.Line.PointXY(path.Line.Count() - 1);
    EXPECT_NEAR(last.x, -8, 1e-6);
    EXPECT_NEAR(last.y, 120, 1e-6);
    EXPECT_DOUBLE_EQ(path.Width, 6);

    // Over to the right: the left line is committed into the runline and a new path follows the drive.
    main.Runline.Side = true;
    Drive(x, y, 0, 60, 12);
    ASSERT_EQ(main.Layout().Count(), 2u);
    const MapLayoutPath& right = main.Layout().Get(1);
    EXPECT_NEAR(right.Line.PointXY(right.Line.Count() - 1).x, 8, 1e-6);
    EXPECT_EQ(main.Runline.Right.Index.load(), 1);

    // The stop keeps both lines, as two runs of the racetrack.
    main.Runline.Wanted = false;
    DriveTo(x, y, 0);
    EXPECT_EQ(main.Runline.PathSelection(), RunlineRecord::Selection::Usual);
    ASSERT_GE(racetrack.Count(), 4u);
    uint32_t runs = 0;
    for (uint32_t i = 0; i < racetrack.Count(); ++i) {
        if (!racetrack.PointAt(i).IsConnected()) ++runs;
        EXPECT_NEAR(std::fabs(racetrack.PointXY(i).x), 8, 1e-6);
    }
    EXPECT_EQ(runs, 2u);
    EXPECT_EQ(shell_.shell.calls, "recalculate;");
}

// A change of side made while paused is taken with the first sample after the pause: the line so far is
// still the left one.
TEST_F(Recording, ASideChangeWhilePausedWaitsForTheNextSample) {
    main.Runline.Wanted = true;
    double x = 0, y = 0;
    DriveTo(x, y, 0);
    Drive(x, y, 0, 48, 12);
    main.Runline.Paused = true;
    main.Runline.Side = true;
    EXPECT_FALSE(DriveTo(x, y += 12, 0));
    main.Runline.Paused = false;
    EXPECT_TRUE(DriveTo(x, y += 12, 0));
    ASSERT_EQ(main.Layout().Count(), 2u);
    const ULocus_TraverseSmall& left = main.Layout().Get(0).Line;
    for (uint32_t i = 0; i < left.Count(); ++i)
        EXPECT_NEAR(left.PointXY(i).x, -8, 1e-6);
    EXPECT_NEAR(left.PointXY(left.Count() - 1).y, 72, 1e-6);
    EXPECT_NEAR(main.Layout().Get(1).Line.PointXY(0).x, 8, 1e-6);
}

// Far from the central meridian the swath is taken in grid metres, and a change of side, which refreshes the
// width, keeps it so: every line of the racetrack lies the same grid distance from the drive.
TEST_F(Recording, TheWidthStaysInGridMetresAcrossAChangeOfSide) {
    Field().NoPSF = false;
    const double easting = 800000;
    const double width = 8 * (0.9996 + 1.23 * 0.03 * 0.03);
    main.Runline.Wanted = true;
    double x = easting, y = 0;
    DriveTo(x, y, 0);
    EXPECT_NEAR(main.Runline.Width, width, 1e-9);
    Drive(x, y, 0, 48, 12);
    main.Runline.Side = true;
    Drive(x, y, 0, 48, 12);
    EXPECT_NEAR(main.Runline.Width, width, 1e-9);
    ASSERT_EQ(main.Layout().Count(), 2u);
    const ULocus_TraverseSmall& right = main.Layout().Get(1).Line;
    EXPECT_NEAR(right.PointXY(right.Count() - 1).x, easting + width, 1e-6);
}

// A long drive: the centre line is cut where it runs straight, its first part kept as offset line, and the
// line the path gets runs on unbroken.
TEST_F(Recording, ALongLineIsCutAndStaysWhole) {
    main.Runline.Wanted = true;
    double x = 0, y = 0;
    DriveTo(x, y, 0);
    Drive(x, y, 0, 3100, 10);
    const RunlineRecord& record = main.Runline;
    EXPECT_LT(record.CentreLine.Count(), 150u);
    ASSERT_GT(record.GeneratedLine.Count(), 1u);
    EXPECT_NEAR(record.GeneratedLine.PointXY(0).y, 0, 1e-6);
    const ULocus_TraverseSmall& line = main.Layout().Get(0).Line;
    ASSERT_GT(line.Count(), 2u);
    EXPECT_NEAR(line.PointXY(0).y, 0, 1e-6);
    EXPECT_NEAR(line.PointXY(line.Count() - 1).y, 3100, 1e-6);
    for (uint32_t i = 0; i < line.Count(); ++i) {
        EXPECT_NEAR(line.PointXY(i).x, -8, 1e-6);
        if (i > 0) {
            EXPECT_GT(line.PointXY(i).y, line.PointXY(i - 1).y + 0.001);
        }
    }
}

// A long line that turns at every sample has nowhere to be cut and keeps every point; once it runs straight
// for more than the part kept on each side of a cut, it is cut in the straight part.
TEST_F(Recording, ALongLineIsCutOnlyWhereItRunsStraight) {
    main.Runline.Wanted = true;
    DriveTo(0, 0, 0);
    const uint32_t zigzag = 310; // 10 m on, 1 m across and back, about 3.1 km
    for (uint32_t k = 1; k <= zigzag; ++k)
        DriveTo(k % 2, 10.0 * k, 0);
    const RunlineRecord& record = main.Runline;
    EXPECT_EQ(record.CentreLine.Count(), zigzag + 1);
    EXPECT_EQ(record.GeneratedLine.Count(), 0u);

    double x = 0, y = 10.0 * zigzag;
    Drive(x, y, 0, 1100, 10);
    ASSERT_GT(record.GeneratedLine.Count(), 1u);
    EXPECT_LT(record.CentreLine.Count(), 150u);
    EXPECT_GT(record.CentreLine.PointXY(0).y, 10.0 * zigzag);
}

// The running guidance thread takes each new state of the racetrack's path, while its path selection reads
// the recording's flags.
TEST_F(Recording, TheRunningThreadTakesThePathAsItIsRecorded) {
    ASSERT_TRUE(main.Start());
    main.Runline.Wanted = true;
    double x = 0, y = 0;
    DriveTo(x, y, 0);
    Drive(x, y, 0, 120, 12);
    ASSERT_EQ(main.Thread().Layout().Count(), 1u);
    EXPECT_EQ(main.Thread().Layout().Get(0).Line.Count(), main.Layout().Get(0).Line.Count());
    main.Runline.Wanted = false;
    DriveTo(x, y, 0);
}

// A main line being recorded keeps the thread's path; the racetrack's new paths are chosen afresh.
TEST_F(Recording, TheGuidanceThreadsPathSelectionFollowsTheLineRecorded) {
    MapLayout layout;
    layout.At(0).Line.Add(UVector::Coord2(0, 0));
    layout.At(0).Line.Add(UVector::Coord2(0, 100));
    layout.At(1).Line.Add(UVector::Coord2(100, 0));
    layout.At(1).Line.Add(UVector::Coord2(100, 100));
    GuideLayoutState selection;
    GuideLayoutHold hold;
    (void)hold.Take(std::make_shared<const GuideLayout>(std::move(layout)));
    PathTrackState state;
    PathTracker tracker(true, GuideLayoutView{&selection, &hold, &main.Runline}, state);
    const UVector::Coord2 nearSecond(95, 50);

    Runline(GPSRunline::kContour);
    main.Runline.Wanted = true;
    DriveTo(0, 0, 0);
    ASSERT_EQ(main.Runline.PathSelection(), RunlineRecord::Selection::Keep);
    EXPECT_FALSE(tracker.SelectNearestPath(nearSecond, 0, false));
    EXPECT_EQ(selection.PathIndex, 0);
    EXPECT_TRUE(tracker.SelectNearestPath(nearSecond, 0, true)); // forced all the same
    EXPECT_EQ(selection.PathIndex, 1);
    main.Runline.Wanted = false;
    DriveTo(0, 0, 0);

    // A racetrack: even a locked selection near its path is chosen again.
    Field().Runlines.DeleteAll();
    selection.PathIndex = 0;
    selection.Locked = true;
    main.Runline.Wanted = true;
    DriveTo(0, 0, 0);
    ASSERT_EQ(main.Runline.PathSelection(), RunlineRecord::Selection::Fresh);
    EXPECT_TRUE(tracker.SelectNearestPath(UVector::Coord2(25, 50), 0, false));
    EXPECT_EQ(selection.PathIndex, 0);
    EXPECT_TRUE(tracker.SelectNearestPath(UVector::Coord2(80, 50), 0, false));
    EXPECT_EQ(selection.PathIndex, 1);
}

TEST_F(Recording, TheShutdownFinishesARacetrackAndSavesTheFieldOnce) {
    main.Runline.Wanted = true;
    double x = 0, y = 0;
    DriveTo(x, y, 0);
    Drive(x, y, 0, 60, 12);
    main.Stop();
    EXPECT_FALSE(main.Runline.Recording);
    EXPECT_FALSE(main.Runline.Wanted);
    EXPECT_GE(Field().Runlines.Get(0).Count(), 2u);
    EXPECT_TRUE(std::filesystem::exists(FieldFile()));
    EXPECT_EQ(shell_.shell.calls, "recalculate;");
}

} // namespace
