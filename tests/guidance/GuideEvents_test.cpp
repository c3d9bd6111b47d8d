// The run screen's next event ahead: boundary crossings, line ends, marked points, the plot sections, the
// pre-warning beep and the turn too sharp to follow, worked out from the snapshot.
#include "GuideEvents.h"

#include "FacadeTest.h"
#include "GuideStandIns.h"
#include "InterfaceModulePeer.h"
#include "ShellFakes.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Text(const UString& text) {
    return text.NarrowText();
}

// The façade's only layout path, through the points.
MapLayoutPath& SetPath(GuideMain& main, const std::vector<UVector::Coord2>& points, bool closed = false) {
    main.EditLayout().DeleteAll();
    MapLayoutPath& path = main.EditLayout().At(0);
    for (const UVector::Coord2& p : points)
        path.Line.Add(p);
    path.Line.SetClosed(closed);
    return path;
}

// The vehicle on segment index of the path, t along it, on the path, as the snapshot gives it.
void Place(GuideMain& main, uint32_t index, double t, double speed, double heading) {
    const MapLayoutPath& path = main.Layout().Get(0);
    const UVector::Coord2 a = path.Line.PointXY(index);
    const UVector::Coord2 b = path.Line.PointXY(index + 1);
    const double length = path.Line.Length();
    const double along = path.Line.LengthTo(index) + t * a.Distance(b);
    PathTrackState& track = main.VehicleGuide.TrackerB;
    track.Valid = true;
    track.SegmentIndex = index;
    track.T = t;
    track.Fraction = along / length;
    const bool reversed = main.LayoutState.Reversed;
    track.DistanceDone = reversed ? length - along : along;
    track.DistanceToGo = reversed ? along : length - along;
    VehicleState& vehicle = main.CurrentVehicle()->State();
    vehicle.x = a.x + t * (b.x - a.x);
    vehicle.y = a.y + t * (b.y - a.y);
    vehicle.XTrack = 0;
    vehicle.Velocity.y = speed;
    vehicle.Attitude.z = heading;
}

class Events : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        Implement().Setup().Width = 6;
        Implement().Setup().OverlapWidth = 0;
    }

    MapLayoutPath& Path(const std::vector<UVector::Coord2>& points, bool closed = false) {
        return SetPath(main, points, closed);
    }
    void Place(uint32_t index, double t, double speed = 0, double heading = 0) {
        ::Place(main, index, t, speed, heading);
    }
    const GuideAlert& Update() {
        EXPECT_TRUE(main.UpdateAlert());
        return main.Alert();
    }

    InstalledShell shell_;
};

TEST_F(Events, BoundaryCrossingsAreTakenInTheDrivingDirectionWithTheirParity) {
    struct Case {
        bool startsInside, reversed;
        double fraction;
        const char* text;
        double distance;
    } cases[] = {
        {true, false, 0.1, "Exit Boundary", 100},  {true, false, 0.3, "Enter Boundary", 300},
        {true, false, 0.2, "Enter Boundary", 400}, // on a crossing: the next one strictly beyond
        {true, true, 0.7, "Exit Boundary", 100},   {true, true, 0.3, "Enter Boundary", 100},
        {true, true, 0.6, "Enter Boundary", 400},  {false, false, 0.1, "Enter Boundary", 100},
        {false, false, 0.3, "Exit Boundary", 300}, {false, true, 0.7, "Enter Boundary", 100},
        {false, true, 0.3, "Exit Boundary", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startsInside << c.reversed << " " << c.fraction);
        MapLayoutPath& path = Path({{0, 0}, {0, 1000}});
        path.Crossings.Fractions.Add(0.2);
        path.Crossings.Fractions.Add(0.6);
        path.Crossings.Inside = c.startsInside ? 1 : 0;
        main.LayoutState.Reversed = c.reversed;
        Place(0, c.fraction);
        const GuideAlert& alert = Update();
        EXPECT_TRUE(alert.Active);
        EXPECT_FALSE(alert.IsPoint);
        EXPECT_EQ(Text(alert.Text), c.text); // not translated
        EXPECT_NEAR(alert.Distance, c.distance, 1e-9);
    }
}

TEST_F(Events, LineEndsOnOpenPathsOnlyAndOnlyWhileNothingIsRecorded) {
    MapLayoutPath& path = Path({{0, 0}, {0, 1000}});
    path.Crossings.Fractions.Add(0.2);
    Place(0, 0.5); // past the last crossing
    EXPECT_EQ(Text(Update().Text), "END OF LINE");
    EXPECT_NEAR(main.Alert().Distance, 500, 1e-9);
    main.VehicleGuide.TrackerB.DistanceDone = -5; // before the start
    EXPECT_EQ(Text(Update().Text), "START OF LINE");
    EXPECT_NEAR(main.Alert().Distance, 5, 1e-9);

    Path({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, true);
    Place(0, 0.5);
    EXPECT_FALSE(Update().Active);

    // While a line is recorded: no line events, but marked points still show.
    Path({{0, 0}, {0, 1000}});
    Place(0, 0.5);
    main.Runline.Recording = true;
    EXPECT_FALSE(Update().Active);
    GPSPoint& mark = Field().Marks.AddPoint();
    mark.x = 1;
    mark.y = 520;
    mark.SetLabel("Rock");
    EXPECT_TRUE(Update().Active);
    EXPECT_TRUE(main.Alert().IsPoint);
    EXPECT_EQ(Text(main.Alert().Text), "Rock");
}

TEST_F(Events, NoEventsWithoutAPathSteeringMayBeEngagedOn) {
    Path({{0, 0}, {0, 1000}});
    Place(0, 0.5);
    Vehicle().XTrack = 50; // too far off to engage
    EXPECT_FALSE(Update().Active);
    Vehicle().XTrack = 0;
    main.VehicleGuide.TrackerB.Valid = false; // the path is not followed
    EXPECT_FALSE(Update().Active);
}

// A marked point counts ahead on the reference line within half the swath plus its radius, or on the path;
// the nearest wins.
TEST_F(Events, TheNearestMarkedPointInTheImplementsWayIsShown) {
    Path({{0, 0}, {0, 1000}});
    Place(0, 0.1); // at y = 100, heading north; 900 m to the end
    Vehicle().y = 100;
    struct Mark {
        double x, y, radius;
        const char* label;
    } marks[] = {
        {0, 90, 0, "Behind"}, {10, 130, 0, "Aside"}, {5, 160, 3, "Wide"},
        {2, 180, 0, "Near"},  {0, 300, 0, "Far"},
    };
    for (const Mark& m : marks) {
        GPSPoint& point = (m.y < 170 ? Field().Marks : Field().Jobs.At(0).Marks).AddPoint();
        point.x = m.x;
        point.y = m.y;
        point.Second.x = m.radius;
        point.SetLabel(m.label);
    }
    // The reference point lies ahead by the antenna's offset (0.75 m of a new vehicle).
    EXPECT_EQ(Text(Update().Text), "Wide");
    EXPECT_NEAR(main.Alert().Distance, 60 - 0.75, 1e-9);
    EXPECT_TRUE(main.Alert().IsPoint);
    Field().Marks.Clear();
    EXPECT_EQ(Text(Update().Text), "Near");
    EXPECT_NEAR(main.Alert().Distance, 80 - 0.75, 1e-9);
}

// A point on the path is measured along it, from the vehicle in the driving direction, also where the
// reference line has left the path.
TEST_F(Events, APointOnTheCurvingPathIsMeasuredAlongIt) {
    Path({{0, 0}, {0, 100}, {100, 100}});
    Place(0, 0.5); // at (0, 50) heading north
    GPSPoint& mark = Field().Marks.AddPoint();
    mark.x = 40;
    mark.y = 101;
    EXPECT_TRUE(Update().IsPoint);
    EXPECT_NEAR(main.Alert().Distance, 50 + 40, 1e-9);
    // Driven the other way the point lies behind.
    main.LayoutState.Reversed = true;
    Place(0, 0.5, 0, 180);
    EXPECT_FALSE(Update().IsPoint);
}

class PlotEvents : public Events {
protected:
    void SetUp() override {
        Events::SetUp();
        GPSLayout::Trigger& trigger = Field().TriggerSettings;
        trigger.Mode = 3;
        for (int i = 0; i < 3; ++i) {
            GPSLayout::_ZPV_Section& section = trigger.ZPV.At(i);
            section.Active = i != 1;
            section.Distance = 5;
        }
        Field().NumberZPVSections();
        MapLayoutPath& path = Path({{0, 0}, {0, 1000}});
        Place(0, 0.1);
        // The implement is the reference in the trigger modes.
        ImplementState& implement = Implement().State();
        implement.x = 0;
        implement.y = 100;
        implement.Attitude.z = 0;
        mark_ = &path.Marks.AddPoint();
        mark_->x = 0;
        mark_->y = 112;
        mark_->Word = 7;
        mark_->Index1 = 0;
        mark_->Index2 = 1;
        mark_->SetText2("Run-Swath:7,Plot:0");
    }
    GPSPoint* mark_ = nullptr;
};

TEST_F(PlotEvents, TheMatchedPointGivesThePlotSectionsToTheDisplayAndTheThread) {
    const GuideAlert& alert = Update();
    EXPECT_TRUE(alert.PlotSectionsShown);
    EXPECT_EQ(alert.SectionPlot, 7);
    EXPECT_EQ(alert.LeftSectionPlot, 0);
    EXPECT_TRUE(alert.LeftSectionActive);
    EXPECT_EQ(alert.RightSectionPlot, -1); // section 1 is inactive
    EXPECT_EQ(Text(alert.Text), "Run-Swath:7,Plot:0");
    EXPECT_NEAR(alert.Distance, 12, 1e-9);
    const PlotSentence::Values sent = main.Thread().PlotPlanting().GetValues();
    EXPECT_TRUE(sent.SectionsShown);
    EXPECT_EQ(sent.SectionPlot, 7);
    EXPECT_EQ(sent.LeftPlot, 0);
    EXPECT_TRUE(sent.LeftActive);
    EXPECT_EQ(sent.RightPlot, -1);
    EXPECT_NEAR(sent.AlertDistance, 12, 1e-9);

    // Driven in reverse the sides change places; an index the section list lacks counts as none.
    main.LayoutState.Reversed = true;
    mark_->Index1 = 2;
    mark_->Index2 = 9;
    Update();
    EXPECT_EQ(alert.LeftSectionPlot, -1);
    EXPECT_FALSE(alert.LeftSectionActive);
    EXPECT_EQ(alert.RightSectionPlot, 1);

    // Without a match, and in the other modes, nothing is shown.
    Field().TriggerSettings.Mode = 1;
    Update();
    EXPECT_FALSE(alert.PlotSectionsShown);
    EXPECT_EQ(alert.LeftSectionPlot, -1);
    EXPECT_FALSE(main.Thread().PlotPlanting().GetValues().SectionsShown);
}

// The warning distance is the alert time at the vehicle's speed plus the alert distance: 1 s x 2 m/s + 8 m.
TEST_F(PlotEvents, OnePreBeepAsTheRepeatingPointComesWithinTheWarningDistance) {
    Field().TriggerSettings.Mode = 1;
    Field().TriggerSettings.Alert.Enable = true;
    Field().TriggerSettings.Alert.Time = 1;
    Field().TriggerSettings.Alert.Dist = 8;
    Vehicle().Velocity.y = 2;
    ImplementState& implement = Implement().State();
    std::vector<uint32_t> counts;
    for (double y : {100.0, 101.0, 103.0, 104.0, 105.0}) { // the point 12, 11, 9, 8, 7 m ahead
        implement.y = y;
        counts.push_back(Update().PreBeepCount);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{0, 0, 1, 1, 1}));
    EXPECT_EQ(shell_.shell.calls, "sound SoundPreBeep;");

    // Without the alert enabled it is counted, not sounded.
    Field().TriggerSettings.Alert.Enable = false;
    mark_->y = 140;
    implement.y = 120;
    Update();
    Update();
    implement.y = 135;
    EXPECT_EQ(Update().PreBeepCount, 2u);
    EXPECT_EQ(shell_.shell.calls, "sound SoundPreBeep;");
}

// A path north, then east from (0, y): the vehicle drives north from (0, 0).
TEST_F(Events, TheTurnCheckSeesTurnsWithinItsReachAndLimits) {
    struct Case {
        double turnAt, speed, limit;
        bool ahead, sharp;
    } cases[] = {
        {5, 5, 15, true, true},     // within two seconds
        {15, 5, 15, true, false},   // within five
        {40, 5, 15, false, false},  // beyond
        {5, 1.0, 15, false, false}, // too slow to check
        {5, 5, 9, false, false},    // a limit too small to check
        {5, 5, 20, false, false},   // a turn within the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.turnAt << " " << c.speed << " " << c.limit);
        Path({{0, -100}, {0, c.turnAt}, {100, c.turnAt}});
        main.CurrentVehicle()->Setup().TurnRate = c.limit;
        Place(0, 100 / (100 + c.turnAt), c.speed);
        const GuideAlert& alert = Update();
        EXPECT_EQ(alert.TurnAhead, c.ahead);
        EXPECT_EQ(alert.SharpTurn, c.sharp);
    }
}

TEST_F(Events, TheTurnCheckWalksInTheDrivingDirectionAndRoundRings) {
    main.CurrentVehicle()->Setup().TurnRate = 15;
    // Reversed, the walk goes against the point order.
    Path({{100, -5}, {0, -5}, {0, 100}});
    main.LayoutState.Reversed = true;
    Place(1, 5.0 / 105, 5, 180);
    EXPECT_TRUE(Update().SharpTurn);
    main.LayoutState.Reversed = false;
    EXPECT_FALSE(Update().TurnAhead);

    // On a ring's closing edge the walk goes on round the start.
    Path({{0, 0}, {0, 20}, {20, 20}, {20, 0}}, true);
    Place(3, 0.25, 5, 270);
    EXPECT_TRUE(Update().TurnAhead);
    EXPECT_FALSE(main.Alert().SharpTurn); // 15 m on
    Place(3, 0.25, 10, 270);
    EXPECT_TRUE(Update().SharpTurn); // within two seconds at 10 m/s

    // A repeated vertex on a straight path is no turn.
    Path({{0, -100}, {0, 5}, {0, 5}, {0, 50}});
    Place(0, 100.0 / 105, 5);
    EXPECT_FALSE(Update().TurnAhead);

    // A snapshot whose segment lies beyond the path (the thread still on a longer layout) has no turn.
    Path({{0, -100}, {0, 5}, {100, 5}});
    main.VehicleGuide.TrackerB.SegmentIndex = 7;
    EXPECT_FALSE(Update().TurnAhead);
}

// The sharp turn disengages an engaged vehicle through the request a full queue cannot drop, with the
// failure beep on the interface module. The cycle runs on the test's thread, on a clock that stands.
class SharpTurn : public ::testing::Test {
protected:
    SharpTurn() {
        // The interface module carries the beeps.
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = true;
    }
    GuideThread& Thread() { return main_->Thread(); }
    GuideNode_Vehicle& Vehicle() { return Thread().VehicleNode(); }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    InterfaceModulePeer module_{3};
    StandInSteering steering_;
    std::unique_ptr<GuideMain> main_ = std::make_unique<GuideMain>();
};

TEST_F(SharpTurn, ItDisengagesThroughTheRequestNoFullQueueDrops) {
    PCManagerSetup setup;
    setup.Com = UCommPortSetup(3, 115200);
    Thread().ApplySetup(setup);
    Thread().Cycle();
    ASSERT_TRUE(Thread().IsInterfacePortOpen());
    module_.ReceiveThrough("BEEP:96*X\r");
    module_.Drain();
    // The module's link is up; the cycle takes the disengage request its first cycle made without it.
    static_cast<PCManager&>(Thread()).State->Reported = true;
    Thread().Cycle();
    Vehicle().Modules.Control.Bind(&steering_);
    Vehicle().Engage(true, false);
    ASSERT_TRUE(Vehicle().IsEngaged(false));
    main_->VehicleEngaged = true;
    main_->CurrentVehicle()->Setup().TurnRate = 15;
    const auto fillQueue = [this] {
        while (Thread().Queue().Post(&GuideThread::ClearVehicleFlags)) {
        }
    };

    // A turn in reach, not sharp: steering stays on.
    SetPath(*main_, {{0, -100}, {0, 15}, {100, 15}});
    Place(*main_, 0, 100.0 / 115, 5, 0);
    fillQueue();
    EXPECT_TRUE(main_->UpdateAlert());
    EXPECT_TRUE(main_->Alert().TurnAhead);
    Thread().Cycle();
    EXPECT_TRUE(Vehicle().IsEngaged(false));
    EXPECT_EQ(module_.Drain(), "");

    SetPath(*main_, {{0, -100}, {0, 5}, {100, 5}});
    Place(*main_, 0, 100.0 / 105, 5, 0);
    fillQueue();
    EXPECT_TRUE(main_->UpdateAlert());
    EXPECT_TRUE(main_->Alert().SharpTurn);
    Thread().Cycle();
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_EQ(module_.ReceiveThrough("\r"), ModuleLine("BEEP:1f4"));
    main_.reset(); // closes the port while the peer is still there
}

} // namespace
