// Faults while the guidance engine steers the simulated tractor, run as the program runs it (SteeringRig):
// the receiver falls silent, the fix drops from RTK to a single-point fix, the controller stops reporting,
// the operator's disengage meets a full command queue, the correction caster goes away.
#include "SteeringRigTest.h"

#include "CasterPeers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr double kCycle = SteeringRig::kCycleSeconds;

class EngineFaults : public SteeringRigTest {
protected:
    // Steering the straight line at 10 km/h, settled onto it.
    void Steering() {
        Make(Scenario("straight", Path().Straight(600), 10));
        ASSERT_NO_FATAL_FAILURE(StartAndEngage());
        ASSERT_TRUE(DriveMetres(40));
    }

    // The first moment from index from on whose condition holds; its time, or -1.
    double FirstTime(size_t from, bool (*condition)(const SteeringRig::Moment&)) const {
        const std::vector<SteeringRig::Moment>& moments = rig_->Moments();
        for (size_t i = from; i < moments.size(); ++i)
            if (condition(moments[i])) return moments[i].time;
        return -1;
    }
    static bool LetGo(const SteeringRig::Moment& m) { return !m.engaged; }
    static bool Absent(const SteeringRig::Moment& m) { return !m.present; }

    // Targets the controller took from the moment at time on.
    int TargetsFrom(double time) const {
        int targets = 0;
        for (const SteeringRig::Moment& m : rig_->Moments())
            if (m.time > time) targets += m.targets;
        return targets;
    }
    // The fix time of the last fix, s of the rig's clock.
    double LastFixTime() const {
        return double(rig_->sim.LastFix().Monotonic - SteeringRig::kClockStart) / 1e6;
    }
};

// The receiver stops: after 1.5 s without a line it counts as gone, and the next update of the node lets
// the controller go, with the failure beep; no target follows.
TEST_F(EngineFaults, TheReceiverFallingSilentDisengagesWithTheFailureBeep) {
    ASSERT_NO_FATAL_FAILURE(Steering());
    const size_t mark = rig_->Moments().size();
    rig_->sim.receiver.Sending = false;
    const double last = LastFixTime();
    ASSERT_TRUE(rig_->Drive(3));

    const double gone = FirstTime(mark, &Absent);
    const double off = FirstTime(mark, &LetGo);
    ASSERT_GT(gone, 0);
    ASSERT_GT(off, 0);
    EXPECT_GE(gone - last, 1.5);
    EXPECT_LE(gone - last, 1.5 + 3 * kCycle);
    // Without fixes the node updates every 250 ms.
    EXPECT_GE(off, gone);
    EXPECT_LE(off - last, 1.5 + 0.25 + 3 * kCycle);
    EXPECT_EQ(Beeps(), std::vector<int>{ControlNode::kFailureBeep});
    EXPECT_EQ(TargetsFrom(off), 0);
    EXPECT_EQ(rig_->controller.EngageWord, 0);
}

// The fix drops from RTK to a single-point fix: not adequate, and let go in the cycle that reads it, unless
// the receiver's settings allow any fix ("Always").
TEST_F(EngineFaults, AFixDroppingToSinglePointDisengagesUnlessTheSettingsAllowIt) {
    // "As engaged" lets go once the fix falls below the one steering was engaged on; not engaged any more,
    // it counts any fix adequate again.
    const struct {
        const char* name;
        uint8_t allowFloat;
        bool steers;
        bool adequate;
    } cases[] = {
        {"never", 0, false, false},
        {"as engaged", 2, false, true},
        {"always", 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Make(Scenario("straight", Path().Straight(400), 10));
        rig_->Settings().Receivers.At(0).AllowFloat = c.allowFloat;
        ASSERT_NO_FATAL_FAILURE(StartAndEngage());
        ASSERT_TRUE(DriveMetres(30));
        const size_t mark = rig_->Moments().size();
        rig_->sim.receiver.Quality = 1;
        ASSERT_TRUE(rig_->DriveUntil([this] { return rig_->sim.LastFix().Quality == 1; }, 0.2));
        const double single = LastFixTime();
        ASSERT_TRUE(rig_->Drive(3));

        // What the run screen sees.
        ASSERT_TRUE(rig_->Main().RequestSettingsReload(false));
        const VehicleState& published = rig_->Main().CurrentVehicle()->State();
        EXPECT_EQ(published.PositionAdequate != 0, c.adequate);
        EXPECT_EQ(rig_->Main().VehicleEngaged, c.steers);
        const double off = FirstTime(mark, &LetGo);
        if (c.steers) {
            EXPECT_LT(off, 0);
            EXPECT_TRUE(Beeps().empty());
            EXPECT_GT(TargetsFrom(single), 25);
            continue;
        }
        EXPECT_GT(off, single);
        EXPECT_LE(off - single, 2 * kCycle);
        EXPECT_EQ(Beeps(), std::vector<int>{ControlNode::kFailureBeep});
        EXPECT_EQ(TargetsFrom(off), 0);
    }
}

// The controller stops reporting: the role lets it go within about a second, with one failure beep.
TEST_F(EngineFaults, AControllerThatStopsReportingIsLetGoWithOneBeep) {
    ASSERT_NO_FATAL_FAILURE(Steering());
    const size_t mark = rig_->Moments().size();
    const double silent = rig_->Seconds();
    rig_->controller.Silent = true;
    ASSERT_TRUE(rig_->Drive(4));

    const double off = FirstTime(mark, &LetGo);
    ASSERT_GT(off, 0);
    EXPECT_LE(off - silent, 1.5);
    EXPECT_EQ(Beeps(), std::vector<int>{ControlNode::kFailureBeep});
    EXPECT_EQ(TargetsFrom(off + kCycle), 0);
}

// The operator switches steering off while the command queue is full: the façade's request is not lost,
// and the next cycle lets the controller go, before the queued calls and without switching back on.
TEST_F(EngineFaults, ADisengageMeetingAFullQueueTakesEffectInTheNextCycle) {
    ASSERT_NO_FATAL_FAILURE(Steering());
    // The world is held: the thread is between two cycles and drains nothing meanwhile.
    int queued = 0;
    while (rig_->Main().ResetZeroXte())
        ++queued;
    EXPECT_GE(queued, 19);
    EXPECT_TRUE(rig_->Main().SetVehicleAuto(false));

    ASSERT_TRUE(rig_->DriveUntil([this] { return !rig_->Thread().VehicleNode().IsEngaged(false); }, kCycle));
    const double off = rig_->Seconds();
    ASSERT_TRUE(rig_->Drive(1));
    EXPECT_FALSE(rig_->Moments().back().engaged);
    EXPECT_EQ(rig_->controller.EngageWord, 0);
    EXPECT_EQ(TargetsFrom(off), 0);
    EXPECT_TRUE(Beeps().empty());             // the operator's own switch-off
    EXPECT_TRUE(rig_->Main().ResetZeroXte()); // the queue ran again
}

// The caster goes away while steering: the corrections stop, steering goes on while the receiver keeps
// its RTK fix, and lets go with the failure beep once the fix degrades to float.
TEST_F(EngineFaults, TheCasterGoingAwayStopsTheCorrectionsButNotTheSteering) {
    constexpr uint8_t kCorrectionPort = 9;
    caster::Scripted caster;
    Pty correction;
    Make(Scenario("straight", Path().Straight(600), 10));
    rig_->map.Set(kCorrectionPort, correction.Path());
    NTRIP::Client::Setup& ntrip = rig_->Settings().Ntrip.setup;
    ntrip.URL = UString("127.0.0.1");
    ntrip.URLPortNo = caster.Port();
    ntrip.StreamName = UString("MOUNT");
    ntrip.OutputPort = UCommPortSetup(kCorrectionPort, 38400);
    ntrip.Enabled = true;
    rig_->Warmup = 6;
    ASSERT_TRUE(rig_->Start());
    beeper_ = std::make_unique<BeepRecorder>();

    // The client logs in while the tractor drives to the start.
    ASSERT_TRUE(rig_->DriveUntil([&caster] { return caster.Pending(); }, 2));
    ASSERT_TRUE(caster.Accept());
    ASSERT_TRUE(rig_->Drive(0.2));
    EXPECT_NE(caster.Request().find("GET /MOUNT HTTP/1.0\r\n"), std::string::npos);
    ASSERT_TRUE(caster.Send("ICY 200 OK\r\n"));
    const auto connected = [this] {
        NTRIP::Client& client = rig_->Main().Ntrip;
        std::lock_guard<UCriticalSection> guard(client);
        return client.state.ConnectionState == 2;
    };
    ASSERT_TRUE(rig_->DriveUntil(connected, 1));
    ASSERT_TRUE(rig_->DriveToStart());
    ASSERT_NO_FATAL_FAILURE(Engage());

    // Corrections flow to the receiver's correction port while steering.
    for (int i = 0; i < 5; ++i) {
        const std::string block = "\xd3\x00\x06" + std::string("rtcm") + char('0' + i) + "!";
        ASSERT_TRUE(caster.Send(block));
        ASSERT_TRUE(rig_->Drive(1));
        EXPECT_EQ(correction.Receive(block.size()), block);
    }

    caster.Drop();
    const double dropped = rig_->Seconds();
    ASSERT_TRUE(rig_->Drive(5));
    EXPECT_FALSE(connected());
    EXPECT_EQ(correction.Drain(), "");
    EXPECT_TRUE(rig_->Moments().back().engaged);
    EXPECT_GT(TargetsFrom(dropped), 45);
    EXPECT_TRUE(Beeps().empty());
    EXPECT_LT(std::fabs(rig_->Foot().crossTrack), 0.10);

    // The receiver's RTK fix runs out without corrections.
    const size_t mark = rig_->Moments().size();
    rig_->sim.receiver.Quality = 5;
    ASSERT_TRUE(rig_->Drive(1));
    EXPECT_GT(FirstTime(mark, &LetGo), 0);
    EXPECT_EQ(Beeps(), std::vector<int>{ControlNode::kFailureBeep});
}

} // namespace
