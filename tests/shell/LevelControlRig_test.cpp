// Level control in the running engine: the guidance thread in lock-step with a simulated blade whose own
// receiver (on a pseudo-terminal) is the height sensor and whose valve controller is on the virtual bus;
// this thread plays the main timer, handing over and writing the level targets from a sloping design
// plane. The blade settles onto the plane and follows it within the deadband; an operator's switch-off or
// a lost fix leaves no valve driven.

#include "LevelRig.h"

#include "ControlNode.h"
#include "PseudoTerminal.h"
#include "SteeringScenario.h"
#include "TempFolderTest.h"
#include "UPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<int>& Beeps() {
    static std::vector<int> beeps;
    return beeps;
}
bool RecordBeep(int kind) {
    Beeps().push_back(kind);
    return true;
}

class LevelControlRig : public TempFolderTest {
protected:
    void TearDown() override {
        if (beeperSet_) ControlNode::SetBeeper(previousBeeper_);
        level_.reset();
        tractor_.reset();
        blade_.reset();
        EXPECT_TRUE(FlushTimeoutLogs(10000)) << "the time-out log writer still busy";
        TempFolderTest::TearDown();
    }

    // The tractor drives straight at 8 km/h; the design rises 0.5 % along its heading from the blade's
    // point at the start, the blade's edge 10 cm above it.
    void StartEngaged() {
        SteeringScenario scenario = SteeringScenarios().front();
        const SteeringPath::Pose start = scenario.path.At(0);
        scenario.path = SteeringPath(start.point, start.heading).Straight(600);
        scenario.speed = 8 / 3.6;
        scenario.end = 570;
        tractor_ = std::make_unique<Pty>();
        blade_ = std::make_unique<Pty>();
        level_ = std::make_unique<LevelRig>(dir_ / ("rig" + std::to_string(++rigs_)), scenario,
                                            SteeringRig::Line{tractor_->Path(), tractor_->Master()},
                                            SteeringRig::Line{blade_->Path(), blade_->Master()});
        LevelRig& level = *level_;
        ASSERT_TRUE(level.Start());
        ASSERT_TRUE(level.rig.DriveToStart());

        const double psi = TractorModel::Radians(level.bladeReceiver.vehicle.heading);
        const UVector::Coord2 at = level.BladePoint();
        plane_.Point = UVector::Coord3(at.x, at.y, 0.0);
        plane_.Slope = UVector::Coord2(kRise * std::sin(psi), kRise * std::cos(psi));
        level.UseDesign(plane_);
        level.Edge = plane_.HeightAt(at) + 0.10;
        ASSERT_TRUE(level.DriveTicks(1.0));

        previousBeeper_ = ControlNode::SetBeeper(&RecordBeep);
        beeperSet_ = true;
        Beeps().clear();
        ASSERT_TRUE(level.rig.Main().SetImplementAuto(true));
        ASSERT_TRUE(level.DriveTicks(0.2));
        ASSERT_TRUE(level.rig.Main().Data().ImplementEngaged);
        ASSERT_TRUE(level.valve.Engaged());
    }

    // The edge against the design where the blade is, m.
    double TrueError() const { return level_->Edge - plane_.HeightAt(level_->BladePoint()); }
    const ImplementState::LevelState& Published() {
        return level_->rig.Main().Data().CurrentImplement()->State().Level;
    }

    static constexpr double kRise = 0.005;

    std::unique_ptr<Pty> tractor_;
    std::unique_ptr<Pty> blade_;
    std::unique_ptr<LevelRig> level_;
    ApplicationPlane plane_;
    ControlNode::Beeper previousBeeper_ = nullptr;
    bool beeperSet_ = false;
    int rigs_ = 0;
};

TEST_F(LevelControlRig, TheBladeSettlesOnASlopingDesignAndFollowsItWithinTheDeadband) {
    ASSERT_NO_FATAL_FAILURE(StartEngaged());
    LevelRig& level = *level_;
    const double deadband = level.rig.Settings().CurrentImplement()->Setup().Levelling.Deadband;

    // Down from 10 cm above: the valve lowers the blade at once.
    ASSERT_TRUE(level.DriveTicks(0.5));
    EXPECT_LT(level.valve.Rate, 0);
    EXPECT_LT(TrueError(), 0.10);

    ASSERT_TRUE(level.DriveTicks(30.0));
    double worstTrue = 0, worstSeen = 0;
    for (int i = 0; i < 600; ++i) { // 30 s more, over 65 m and 33 cm of rise
        ASSERT_TRUE(level.DriveTicks(0.05));
        worstTrue = std::max(worstTrue, std::fabs(TrueError()));
        worstSeen = std::max(worstSeen, std::fabs(Published().HeightError));
    }
    std::printf("after settling: largest error %.1f mm at the blade, %.1f mm as the engine saw it\n",
                worstTrue * 1000, worstSeen * 1000);
    EXPECT_LE(worstTrue, deadband);
    EXPECT_LE(worstSeen, deadband);
    EXPECT_TRUE(level.rig.Main().Data().ImplementEngaged);
    EXPECT_TRUE(Beeps().empty());
}

TEST_F(LevelControlRig, ASwitchOffOrALostFixLeavesNoValveDriven) {
    const struct {
        const char* name;
        std::function<void(LevelRig&)> happen;
        std::vector<int> beeps;
        double stopped;  // s until the valve's rate is 0
        double released; // s until it is disengaged
    } cases[] = {
        {"the operator switches levelling off",
         [](LevelRig& level) { ASSERT_TRUE(level.rig.Main().SetImplementAuto(false)); }, {}, 0.2, 0.2},
        {"the blade's receiver loses its RTK fix",
         [](LevelRig& level) { level.bladeReceiver.receiver.Quality = 1; }, {3}, 0.2, 0.2},
        {"the blade's receiver falls silent", [](LevelRig& level) { level.bladeReceiver.receiver.Sending = false; },
         {3}, 0.4, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartEngaged());
        LevelRig& level = *level_;
        ASSERT_TRUE(level.DriveTicks(0.3));
        ASSERT_NE(level.valve.Rate, 0) << "the valve drives the blade down";

        const size_t before = level.valve.Received.size();
        c.happen(level);
        ASSERT_TRUE(level.DriveTicks(c.stopped));
        EXPECT_EQ(level.valve.Rate, 0) << "held within " << c.stopped << " s";
        const double edge = level.Edge;
        ASSERT_TRUE(level.DriveTicks(c.released - c.stopped));
        EXPECT_EQ(level.valve.EngageWord, 0) << "let go within " << c.released << " s";
        ASSERT_TRUE(level.DriveTicks(2.0));

        EXPECT_FALSE(level.rig.Main().Data().ImplementEngaged);
        EXPECT_EQ(level.valve.Rate, 0);
        EXPECT_EQ(level.Edge, edge);
        EXPECT_EQ(Published().HeightDemand, 0.0);
        // The engine let go of the valve, and nothing after that asked it to move (a rate the cycle
        // before the event sent may still reach it first).
        size_t released = level.valve.Received.size();
        for (size_t i = before; i < level.valve.Received.size() && released == level.valve.Received.size(); ++i) {
            const CAN::Frame& frame = level.valve.Received[i];
            if (frame.Identifier.Standard() == 145 && !frame.Remote && frame.Length >= 2 && CAN::ReadLE16(frame, 0) == 0)
                released = i;
        }
        EXPECT_LT(released, level.valve.Received.size());
        for (size_t i = released; i < level.valve.Received.size(); ++i) {
            const CAN::Frame& frame = level.valve.Received[i];
            if (frame.Identifier.Standard() == 147 && !frame.Remote) EXPECT_EQ(int8_t(frame.Data[0]), 0);
        }
        EXPECT_EQ(Beeps(), c.beeps);

        ControlNode::SetBeeper(previousBeeper_);
        beeperSet_ = false;
        level_.reset();
    }
}

} // namespace
