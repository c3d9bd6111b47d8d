// The guidance engine steers the simulated tractor with no screen, as the program runs it: started from a
// settings file and a field, the receiver on a pseudo-terminal, the controller on the virtual bus (once
// behind the interface module's text link), steering engaged through the façade, the guidance thread in
// lock-step with the simulated world on the fake clock.
#include "SteeringRigTest.h"

#include "InterfaceModulePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

class ScriptedInterfaceModule;

class EngineSteering : public SteeringRigTest {
protected:
    void TearDown() override;

    void Report(const char* run) {
        const TrackErrorMeter::Summary result = rig_->Meter().Result();
        std::printf("%s: settled after %.1f m, then rms %.2f cm and largest %.2f cm\n", run, result.settling,
                    result.rms * 100, result.largest * 100);
    }

    // Settled onto the path within 60 m and within the band (m) from then on.
    void ExpectHeld(const char* run, double band) {
        Report(run);
        const TrackErrorMeter::Summary result = rig_->Meter().Result();
        EXPECT_TRUE(result.settled);
        EXPECT_LT(result.settling, 60.0);
        EXPECT_LT(result.largest, band);
    }

    // While engaged, the controller took one target in the step after each fix (sent by the cycle that
    // read the fix) and none in the others; over at least so many steps.
    void ExpectOneTargetPerFix(size_t steps) {
        const std::vector<SteeringRig::Moment>& moments = rig_->Moments();
        size_t checked = 0;
        for (size_t i = 1; i < moments.size(); ++i) {
            if (!moments[i - 1].engaged || !moments[i].engaged) continue;
            SCOPED_TRACE(moments[i].time);
            EXPECT_EQ(moments[i].targets, moments[i - 1].fix ? 1 : 0);
            ++checked;
        }
        EXPECT_GT(checked, steps);
    }

    // The interface module and its link, for the run that steers through it; they outlive the rig.
    std::unique_ptr<InterfaceModulePeer> peer_;
    std::unique_ptr<ScriptedInterfaceModule> module_;
};

// 2 m beside an A-B line and turned 20 degrees away, at 10 km/h: within 10 cm after at most 60 m, and
// within it from then on; the target of each fix is on the bus before the next cycle's CAN service, one
// per fix and none between fixes.
TEST_F(EngineSteering, AStraightLineIsHeldWithinTenCentimetresAfterSixtyMetres) {
    Make(Scenario("straight", Path().Straight(400), 10));
    ASSERT_NO_FATAL_FAILURE(StartAndEngage());
    ASSERT_TRUE(DriveMetres(150));

    ExpectHeld("straight at 10 km/h", 0.10);

    ExpectOneTargetPerFix(2500);
    EXPECT_TRUE(Beeps().empty());
}

// A contour runline round half a circle of 50 m radius, at 8 km/h: settled (within 10 cm for 10 m), the
// error stays within 25 cm.
TEST_F(EngineSteering, ACurveOfFiftyMetresRadiusIsHeldWithinTwentyFiveCentimetres) {
    SteeringRig& rig =
        Make(Scenario("curve", Path().Arc(50, 180).Straight(30), 8), SteeringRig::Runline::Contour);
    ASSERT_NO_FATAL_FAILURE(StartAndEngage());
    ASSERT_TRUE(rig.DriveUntil([&rig] { return rig.Foot().s >= rig.Scenario().end; }, 120));

    ExpectHeld("50 m curve at 8 km/h", 0.25);
    EXPECT_TRUE(Beeps().empty());
}

// Random bytes, sentences over the port's line length and sentences with a wrong checksum, all carrying a
// position 5 m away, between the good sentences: the engine steers exactly as without them.
TEST_F(EngineSteering, BadInputBetweenTheSentencesChangesNothing) {
    std::vector<double> runs[2];
    uint64_t bad[2] = {};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        SteeringRig& rig = Make(Scenario("straight", Path().Straight(300), 12));
        if (run == 1) {
            rig.sim.receiver.GarbageEvery = 2;
            rig.sim.receiver.OverlongEvery = 3;
            rig.sim.receiver.BadChecksumEvery = 5;
        }
        ASSERT_NO_FATAL_FAILURE(StartAndEngage());
        ASSERT_TRUE(rig.Drive(30));
        // Each run steers, not only both alike: settled as on the straight line above, and held well.
        ExpectHeld(run == 0 ? "straight at 12 km/h" : "straight at 12 km/h with bad input", 0.10);
        EXPECT_LT(rig.Meter().Result().rms, 0.03);
        for (const SteeringRig::Moment& moment : rig.Moments())
            runs[run].push_back(moment.crossTrack);
        bad[run] = rig.sim.BadLines();
        EXPECT_TRUE(Beeps().empty());
    }
    EXPECT_EQ(bad[0], 0u);
    EXPECT_GT(bad[1], 300u);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i)
        ASSERT_EQ(runs[0][i], runs[1][i]) << "step " << i;
}

// At walking pace the cross-track term steers at full strength: 1 m beside an A-B line and along it, at
// 5 km/h with the integral term on, the engine settles within 10 cm before 20 m and stays there.
TEST_F(EngineSteering, BesideAStraightLineAtWalkingPaceTheCrossTrackTermBringsTheVehicleOn) {
    SteeringScenario scenario = Scenario("straight", Path().Straight(200), 5);
    scenario.startOffset = 1.0;
    scenario.startTurn = 0.0;
    SteeringRig& rig = Make(scenario);
    ASSERT_TRUE(rig.Settings().CurrentVehicle()->Setup().Integral.Enable);
    ASSERT_NO_FATAL_FAILURE(StartAndEngage());
    ASSERT_TRUE(DriveMetres(60));

    ExpectHeld("1 m beside a straight line at 5 km/h", 0.10);
    EXPECT_LT(rig.Meter().Result().settling, 20.0);
    EXPECT_LT(rig.Meter().Result().rms, 0.03);
    EXPECT_TRUE(Beeps().empty());
}

// Without a wheel-angle sensor the engine steers by turn rate, damped by the heading-rate gain (without it
// the wheels swing from lock to lock): 2 m beside an A-B line and turned 20 degrees away, at 5 km/h and at
// 10 km/h, it settles within 10 cm before 60 m and holds it.
TEST_F(EngineSteering, WithoutAWheelAngleSensorTheTurnRateHoldsAStraightLine) {
    for (const double kmh : {5.0, 10.0}) {
        SCOPED_TRACE(kmh);
        SteeringRig& rig = Make(Scenario("straight", Path().Straight(400), kmh));
        VehicleSetup& vehicle = rig.Settings().CurrentVehicle()->Setup();
        vehicle.SteerType = 8; // the maker's own controller, driving the valve by rate
        vehicle.Gain.XHRate = 1;
        ASSERT_TRUE(vehicle.WithoutWheelAngle());
        ASSERT_NO_FATAL_FAILURE(StartAndEngage());
        ASSERT_TRUE(DriveMetres(150));

        ExpectHeld(kmh < 8 ? "by turn rate at 5 km/h" : "by turn rate at 10 km/h", 0.10);
        EXPECT_LT(rig.Meter().Result().rms, 0.04);
        EXPECT_EQ(rig.controller.LastCommand, 147); // rate commands, not targets
        EXPECT_TRUE(Beeps().empty());
    }
}

// The interface module's side of its text link, scripted: it reports its supply twice a second once the
// program has asked for it, carries the program's frames to the bus and the bus's frames back as lines.
class ScriptedInterfaceModule {
public:
    ScriptedInterfaceModule(SteeringRig& rig, InterfaceModulePeer& peer)
        : rig_(rig), peer_(peer), endpoint_(rig.bus) {}

    // What the program wrote in the cycle before.
    void FromProgram() {
        text_ += peer_.Drain();
        for (size_t end; (end = text_.find('\r')) != std::string::npos;) {
            Take(text_.substr(0, end));
            text_.erase(0, end + 1);
        }
    }
    // What the bus carried meanwhile, and the supply report when it is due.
    void ToProgram() {
        std::string out;
        CAN::Frame frame;
        while (endpoint_.Receive(frame))
            out += ModuleLine(FrameText(frame));
        const double now = rig_.Seconds();
        if (reporting_ && now >= nextReport_) {
            out += ModuleLine("SYS:0,0,4c4,1f4");
            nextReport_ = now + 0.5;
        }
        if (out.empty()) return;
        peer_.Send(out);
        rig_.Written(peer_.Port(), out.size());
        linesToProgram += size_t(std::count(out.begin(), out.end(), '\r'));
    }

    size_t framesFromProgram = 0;
    size_t linesToProgram = 0;
    size_t badLines = 0;

private:
    void Take(const std::string& line) {
        // "*X" in place of the sum: the program's start and stop texts, which the module takes unchecked.
        const size_t star = line.rfind('*');
        const std::string text = line.substr(0, star);
        const bool unchecked = star != std::string::npos && line.substr(star) == "*X";
        if (line.empty() || star == std::string::npos || (!unchecked && ModuleLine(text) != line + "\r")) {
            if (!line.empty()) ++badLines;
            return;
        }
        if (text.rfind("REPEAT:", 0) == 0) reporting_ = text != "REPEAT:0,SYS?";
        unsigned code = 0, node = 0, length = 0;
        int used = 0;
        if (std::sscanf(text.c_str(), "CAN:%x,%x,%x%n", &code, &node, &length, &used) != 3) return;
        uint8_t data[8] = {};
        const bool remote = length > 8;
        const std::string bytes = text.substr(size_t(used));
        for (unsigned i = 0; !remote && i < length; ++i)
            data[i] = uint8_t(std::strtoul(bytes.substr(1 + 2 * i, 2).c_str(), nullptr, 16));
        endpoint_.Send(CAN::Frame(CAN::ID(uint16_t(code), node), remote, remote ? 0 : uint8_t(length), data));
        ++framesFromProgram;
    }
    static std::string FrameText(const CAN::Frame& frame) {
        char text[64];
        int n = std::snprintf(text, sizeof text, "CAN:%x,%x,%x", unsigned(frame.Identifier.Standard()),
                              unsigned(frame.Identifier.Extension()),
                              frame.Remote ? 0xFu : unsigned(frame.Length));
        if (!frame.Remote) {
            n += std::snprintf(text + n, sizeof text - size_t(n), ",");
            for (uint8_t i = 0; i < frame.Length; ++i)
                n += std::snprintf(text + n, sizeof text - size_t(n), "%02x", frame.Data[i]);
        }
        return text;
    }

    SteeringRig& rig_;
    InterfaceModulePeer& peer_;
    CAN::VirtualBus::Endpoint endpoint_;
    std::string text_;
    bool reporting_ = false;
    double nextReport_ = 0;
};

void EngineSteering::TearDown() {
    if (rig_) rig_->Stop();
    module_.reset();
    Drop();
    peer_.reset();
    SteeringRigTest::TearDown();
}

// Passes up and down the field at 12 km/h, as a driver works them: steering let go at each pass's end, a
// half turn of the wheel onto the next pass 12 m over, the passes laid out afresh (the operator's runline
// mode chosen again) and steering engaged once more. Each pass is held within 10 cm after 40 m, like the
// first: nothing of the engagement before it (the integral, the heading, the path) pulls the tractor off.
TEST_F(EngineSteering, EachPassAfterAHalfTurnIsHeldLikeTheFirst) {
    constexpr double kWidth = 12, kPass = 120, kSettle = 40;
    SteeringRig& rig = Make(Scenario("passes", Path().Straight(kPass + 30), 12));
    ASSERT_TRUE(rig.Settings().CurrentVehicle()->Setup().Integral.Enable);
    ASSERT_NO_FATAL_FAILURE(StartAndEngage());
    const double speed = rig.Scenario().speed;
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass + 1);
        const size_t since = rig.Moments().size();
        const double from = rig.sim.vehicle.travelled;
        ASSERT_TRUE(rig.DriveUntil([&rig, from] { return rig.sim.vehicle.travelled - from >= kPass; },
                                   2 * kPass / speed));
        double largest = 0;
        for (size_t i = since; i < rig.Moments().size(); ++i) {
            const SteeringRig::Moment& m = rig.Moments()[i];
            if (m.engaged && m.travelled - from >= kSettle)
                largest = std::max(largest, std::fabs(m.crossTrack - pass * kWidth));
        }
        EXPECT_LT(largest, 0.10);
        std::printf("pass %d: largest %.2f cm after %.0f m\n", pass + 1, largest * 100, kSettle);
        // Let go, the half turn (right, then left, and so on) and the passes laid out again.
        ASSERT_TRUE(rig.Main().SetVehicleAuto(false));
        ASSERT_TRUE(rig.DriveUntil([&rig] { return !rig.Thread().VehicleNode().IsEngaged(false); }, 0.1));
        const double radius = kWidth / 2;
        const double wheel = TractorModel::Degrees(std::atan(rig.Scenario().tractor.Wheelbase / radius));
        rig.sim.vehicle.wheel = pass % 2 == 0 ? wheel : -wheel;
        ASSERT_TRUE(rig.Drive(std::numbers::pi * radius / speed));
        rig.sim.vehicle.wheel = 0;
        ASSERT_TRUE(rig.Main().RebuildLayout());
        ASSERT_TRUE(rig.Drive(1));
        ASSERT_NO_FATAL_FAILURE(Engage());
    }
    EXPECT_TRUE(Beeps().empty());
}

// The same straight line with the controller behind the interface module, its frames carried as text
// lines over a second pseudo-terminal.
TEST_F(EngineSteering, TheInterfaceModulesTextLinkCarriesTheSteering) {
    constexpr uint8_t kLinkPort = 8;
    peer_ = std::make_unique<InterfaceModulePeer>(kLinkPort);
    SteeringRig& rig = Make(Scenario("straight", Path().Straight(400), 10));
    rig.UseInterfaceLink(kLinkPort, peer_->Path());
    module_ = std::make_unique<ScriptedInterfaceModule>(rig, *peer_);
    ScriptedInterfaceModule& module = *module_;
    rig.AddDevice([&module] { module.FromProgram(); }, true);
    rig.AddDevice([&module] { module.ToProgram(); });
    rig.WatchPort(kLinkPort);

    ASSERT_NO_FATAL_FAILURE(StartAndEngage());
    ASSERT_TRUE(DriveMetres(100));

    ExpectHeld("straight at 10 km/h over the interface link", 0.10);
    ExpectOneTargetPerFix(1500);
    EXPECT_GT(module.framesFromProgram, 350u);
    EXPECT_GT(module.linesToProgram, 100u);
    EXPECT_EQ(module.badLines, 0u);
    EXPECT_TRUE(Beeps().empty());
}

} // namespace
