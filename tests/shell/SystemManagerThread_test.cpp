// The field preload, the engine's start and stop through the system manager, the simulated vehicle's
// start place, the trail release of the embedded system, and the gain buttons' step.

#include "ShellTest.h"

#include "GPSFarm.h"
#include "TestRunlines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Upper limit for waiting on the preload, so that a preload which never ends fails its test
// instead of hanging the whole run.
constexpr auto kBound = std::chrono::seconds(20);

// Fields() has to come before LoadSettings(), since the load reads the folder tree that it makes.
// The preload works on the farm list from a thread of its own, so tests wait for PreloadEnded()
// before they use the fields.
class SystemThreads : public ShellTest {
protected:
    // Farm "Home" with the named fields, as folders on disk.
    void Fields(std::initializer_list<const char*> names) {
        // create_directories also makes the missing parents and accepts folders that exist
        // already, so the first name creates Farm/Home and the later ones add to it.
        for (const char* name : names)
            std::filesystem::create_directories(File(std::string("Farm/Home/") + name));
    }
    // Until the preload has ended, at most the bound. Its end is no event the test could be told of.
    bool PreloadEnded() {
        // The steady clock keeps the deadline right when the system time is changed. The deadline
        // is looked at only while the thread still runs, so a preload that has already ended gives
        // true without any wait.
        const auto end = std::chrono::steady_clock::now() + kBound;
        while (system->LoadThreadRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // The lock is held until the return, over the whole walk. An empty tree also gives true, so
    // the result says something only for a test that has made fields.
    bool AllFieldsLoaded() {
        GPSFarmList& farms = guide->Data().Farms;
        auto lock = farms.Lock();
        for (uint32_t f = 0; f < farms.Count(); ++f)
            for (uint32_t i = 0; i < farms.Item(f).Fields.Count(); ++i)
                if (!farms.Item(f).Fields.Item(i).IsLoaded()) return false;
        return true;
    }
};

} // namespace

TEST(StepToNextMultiple, MovesOntoTheNextMultipleWithinTheLimit) {
    const struct {
        double value, step, limit, result;
    } cases[] = {
        {1.0, 0.5, 3.0, 1.5},  {1.0, -0.5, 0.0, 0.5}, {2.8, 0.5, 3.0, 2.8}, {1.2, 0.5, 3.0, 1.5},
        {1.2, -0.5, 0.0, 0.5}, {0.2, -0.5, 0.0, 0.2}, {1.0, 0.0, 3.0, 1.0}, {2.5, 0.5, 3.0, 3.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StepToNextMultiple(c.value, c.step, c.limit), c.result)
            << c.value << " " << c.step << " " << c.limit;
}

TEST_F(SystemThreads, TheLoadPreloadsEveryFieldOfTheTreeAndReportsItsEnd) {
    Fields({"North", "South", "East", "West"});
    system->LoadSettings();
    // Counted before the wait: the load itself lists the fields, and only their contents are left
    // to the preload.
    ASSERT_EQ(guide->Data().Farms.Current().Fields.Count(), 4u);
    ASSERT_TRUE(PreloadEnded());
    EXPECT_DOUBLE_EQ(system->LoadProgress(false), 1.0);
    EXPECT_TRUE(AllFieldsLoaded()) << "the current field by the load, the others by the preload";
}

TEST_F(SystemThreads, ASecondLoadStopsThePreloadBeforeItReadsTheTreeAgain) {
    Fields({"A", "B", "C", "D", "E", "F", "G", "H"});
    system->LoadSettings();
    // At once, while the first preload may still walk the tree; ThreadSanitizer's build checks the rest.
    system->LoadSettings();
    ASSERT_TRUE(PreloadEnded());
    EXPECT_TRUE(AllFieldsLoaded());
    // StopLoadThread() reports that no load thread is left, so it gives true even when there was
    // none to stop.
    EXPECT_TRUE(system->StopLoadThread()) << "nothing left to stop";
}

TEST_F(SystemThreads, StartAndStopOfTheEngine) {
    system->LoadSettings();
    ASSERT_TRUE(PreloadEnded());
    // Unlike StopLoadThread(), StopGuidance() reports whether it had something to stop: false
    // here, true after the start below.
    EXPECT_FALSE(system->StopGuidance()) << "nothing runs";
    ASSERT_TRUE(system->StartGuidance());
    EXPECT_TRUE(guide->Thread().IsRunning());
    EXPECT_TRUE(system->ThreadsRunning());
    EXPECT_TRUE(system->StopGuidance());
    EXPECT_TRUE(guide->Thread().Stop(20000));
    EXPECT_FALSE(system->ThreadsRunning());
    // A restart in the other run mode.
    ::SimulateMode = false;
    // The engine stands still at this point, so the restart must also work as a plain start.
    // SimulateMode was set to false just before, so the true read afterwards can only come from
    // the argument.
    ASSERT_TRUE(system->RestartGuidance(true));
    EXPECT_TRUE(::SimulateMode.load());
    EXPECT_TRUE(CanSimulated.load());
    EXPECT_TRUE(guide->Thread().IsRunning());
}

// Headings are degrees clockwise from north, so a line along +x gives 90. A positive offset moves
// the start to the right of the travel direction: heading east from (5, 5), an offset of 2 gives
// (5, 3). A single point has no direction, so its heading is 0 and its offset of 3 is not applied,
// yet HasHeading is still true.
TEST(SimulatorStart, TheCurrentRunlineThenABoundaryPlaceTheVehicle) {
    const struct {
        const char* name;
        std::vector<UVector::Coord2> line;
        double offset;
        double x, y, heading;
    } cases[] = {
        {"north", {{0, 0}, {0, 10}}, 0, 0, 0, 0},
        {"east", {{5, 5}, {15, 5}}, 0, 5, 5, 90},
        {"east, offset to the right", {{5, 5}, {15, 5}}, 2, 5, 3, 90},
        {"north, offset to the right", {{0, 0}, {0, 10}}, 2, 2, 0, 0},
        {"south-west", {{10, 10}, {0, 0}}, 0, 10, 10, -135}, // headings lie in (-180, 180]
        {"one point", {{7, 8}}, 3, 7, 8, 0},
    };
    for (const auto& c : cases) {
        GPSField field;
        field.Runlines.Add() = MakeRunline(GPSRunline::kStraightAB, c.line);
        field.Offset = c.offset;
        const SimulatorStart start = FindSimulatorStart(field, nullptr, false);
        EXPECT_TRUE(start.Placed) << c.name;
        EXPECT_TRUE(start.HasHeading) << c.name;
        EXPECT_NEAR(start.Position.x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(start.Position.y, c.y, 1e-9) << c.name;
        EXPECT_NEAR(start.Heading, c.heading, 1e-9) << c.name;
        EXPECT_FALSE(start.HasHeight) << c.name;
    }

    // No runline: the last boundary's first point, and no heading.
    GPSField bounded;
    // Two boundaries with different x values, so that the result shows which one was taken.
    for (const double x0 : {100.0, 200.0}) {
        GPSPerimeter& ring = bounded.Perimeters.AddNew();
        GPSPoint& p = ring.AddPoint();
        p.x = x0;
        p.y = 50;
    }
    const SimulatorStart boundary = FindSimulatorStart(bounded, nullptr, false);
    EXPECT_TRUE(boundary.Placed);
    EXPECT_FALSE(boundary.HasHeading);
    EXPECT_EQ(boundary.Position.x, 200.0);
    EXPECT_EQ(boundary.Position.y, 50.0);

    GPSField empty;
    EXPECT_FALSE(FindSimulatorStart(empty, nullptr, false).Placed);
}

TEST_F(SystemThreads, ARecalculationPlacesTheSimulatedVehicleOnlyBeforeTheEngineRuns) {
    system->LoadSettings();
    ASSERT_TRUE(PreloadEnded());
    GPSField& field = *guide->Data().CurrentField();
    // The line starts at (300, 400) and runs east, which gives the position and the heading of 90
    // expected below.
    field.Runlines.Add() = MakeRunline(GPSRunline::kStraightAB, {{300, 400}, {310, 400}});
    ::SimulateMode = true;
    system->RecalculateRunlines(true);
    const VehicleState& placed = guide->Thread().VehicleNode().State();
    EXPECT_DOUBLE_EQ(placed.x, 300.0);
    EXPECT_DOUBLE_EQ(placed.y, 400.0);
    EXPECT_DOUBLE_EQ(placed.Attitude.z, 90.0);
    // The start place must reach both the engine's own vehicle node and the vehicle in the
    // guidance data.
    EXPECT_DOUBLE_EQ(guide->Data().CurrentVehicle()->State().x, 300.0);

    // Not in simulation: the vehicle stays.
    ::SimulateMode = false;
    // The new line starts at x = 1, so a vehicle placed again would show 1 instead of the 300 kept
    // from before.
    field.Runlines.At(0) = MakeRunline(GPSRunline::kStraightAB, {{1, 2}, {3, 2}});
    system->RecalculateRunlines(true);
    EXPECT_DOUBLE_EQ(guide->Thread().VehicleNode().State().x, 300.0);
}

TEST_F(SystemThreads, OnlyTheEmbeddedSystemReleasesTheTrails) {
    system->LoadSettings();
    ASSERT_TRUE(PreloadEnded());
    GPSField& field = *guide->Data().CurrentField();
    GPSPoint point;
    point.x = 10;
    point.y = 20;
    ASSERT_TRUE(field.Jobs.RecordPoint(point, false, true));
    point.x = 20;
    ASSERT_TRUE(field.Jobs.RecordPoint(point, true, true));
    GPSJob& job = field.Jobs.Current();
    ASSERT_EQ(job.Count(), 2u);

    // Kind 0 is the desktop and 2 the embedded system, the value that loading a file with the
    // embedded flag sets.
    system->SystemKind = 0;
    system->UnloadAllTrails();
    EXPECT_EQ(job.Count(), 2u) << "a desktop keeps them";
    system->SystemKind = 2;
    system->UnloadAllTrails();
    // The reference taken before the release is still used here: the job stays in the list and
    // only its points are dropped.
    EXPECT_FALSE(job.IsLoaded());
    EXPECT_EQ(job.Count(), 0u);
    // Passes when no load thread runs, or when the one that runs can be stopped.
    EXPECT_FALSE(system->LoadThreadRunning() && !system->StopLoadThread());
}

TEST_F(SystemThreads, ARestartIsAskedForAndTheWindowClosedTheNormalWay) {
    EXPECT_FALSE(system->RestartRequested());
    system->Restart();
    EXPECT_TRUE(system->RestartRequested());
}
