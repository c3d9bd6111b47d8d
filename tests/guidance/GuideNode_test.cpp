// The guidance node base: the status text's order, the low-speed hold-off, the position and accuracy
// tests, the engagement latch and the sprayer's section layout.
#include "GuideNode.h"

#include "CurrentSetup.h"
#include "GuideFlags.h"
#include "GuideStandIns.h"
#include "ISOSprayer.h"
#include "ImplementSetup.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The node sees its steering role only through these two switches. Engagement here is always
// manual, since a query for automatic steering alone (autoOnly) gets false even while engaged is
// set.
class TestRole : public ControlNode {
public:
    bool IsEngaged(bool autoOnly) override { return !autoOnly && engaged; }
    bool ModuleCanEngage(bool automatic) override {
        (void)automatic;
        return moduleReady;
    }
    bool engaged = false;
    bool moduleReady = true;
};

// Exposes as plain fields what GuideNode asks of its derived class. With controller false, the
// module and speed tests drop out of the status text, yet the node still refuses to engage.
class TestNode : public GuideNode {
public:
    TestNode(NodeSetup& setup, NodeState& state, StandInReceiver& receiver, TestRole& role)
        : GuideNode(&setup, &state, &receiver, &role) {}
    bool HasController() override { return controller; }
    bool controller = true;
    bool autoCal = false;

protected:
    bool AutoCalibrating() override { return autoCal; }
};

// The defaults describe a node that is ready: quality 4, and 2 m/s between limits of 1 and 10 m/s,
// so a test changes only what it is about. Members are built in declaration order, so the fake
// clock is installed before the node is constructed, and the node's setup, state, receiver and
// role exist before it takes their addresses.
class NodeTest : public ::testing::Test {
protected:
    NodeTest() {
        clock_.SetMonotonicMicroseconds(10000000);
        modes_.Simulate(false);
        setup_.Speed.Min = 3.6; // 1 m/s
        setup_.Speed.Max = 36;  // 10 m/s
        // Without a hold-off a low speed counts at the first call, so table rows that share one
        // node don't depend on the time or on the row before.
        setup_.Speed.MinTime = 0;
        receiver_.quality = 4;
        state_.Velocity.y = 2.0;
    }
    std::string Text() { return node_.StatusText().NarrowText(); }
    // Moves only the fake clock. The node notices the elapsed time at its next call, not here.
    void Advance(double seconds) { clock_.Advance(uint64_t(seconds * 1e6)); }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    NodeSetup setup_;
    NodeState state_;
    StandInReceiver receiver_;
    TestRole role_;
    TestNode node_{setup_, state_, receiver_, role_};
};

TEST_F(NodeTest, TheStatusTextNamesTheFirstProblem) {
    // Several rows carry more than one problem, so they pin the order of the tests and not just
    // the texts. "engaged beats all", for instance, also has a module that isn't ready, an invalid
    // receiver and zero speed.
    struct Case {
        const char* name;
        bool engaged, controller, moduleReady, valid;
        uint8_t quality;
        double sigma, speed;
        bool simulate;
        const char* text;
    } cases[] = {
        {"ready", false, true, true, true, 4, 0.01, 2.0, false, "Ready"},
        {"engaged beats all", true, true, false, false, 0, 1.0, 0.0, false, "Engaged"},
        {"controller before receiver", false, true, false, false, 0, 1.0, 0.0, false, "Controller Fault"},
        {"no controller: no fault", false, false, false, true, 4, 0.01, 0.0, false, "Ready"},
        {"receiver's own text", false, true, true, false, 4, 0.01, 2.0, false, "No GPS"},
        {"float fix", false, true, true, true, 5, 0.01, 2.0, false, "GPS Inadequate"},
        {"poor accuracy", false, true, true, true, 4, 0.06, 2.0, false, "GPS Inadequate"},
        {"too fast", false, true, true, true, 4, 0.01, 10.0, false, "Speed too High"},
        {"too slow", false, true, true, true, 4, 0.01, 0.5, false, "Speed too Low"},
        {"speeds need a controller", false, false, true, true, 4, 0.01, 0.5, false, "Ready"},
        {"simulated: no receiver tests", false, true, true, false, 0, 1.0, 2.0, true, "Ready"},
        {"simulated and slow", false, true, true, false, 0, 1.0, 0.5, true, "Speed too Low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        role_.engaged = c.engaged;
        node_.controller = c.controller;
        role_.moduleReady = c.moduleReady;
        receiver_.Valid = c.valid;
        receiver_.quality = c.quality;
        receiver_.sigma.x = c.sigma;
        state_.Velocity.y = -c.speed; // reversing counts the same
        modes_.Simulate(c.simulate);
        EXPECT_EQ(Text(), c.text);
        // "Ready" alone doesn't permit engaging: without a controller the text is "Ready" but
        // CanEngage is false and the state 0. The state is 1 when steering could be engaged and 2
        // when it already is; CanEngage is false in that last case too.
        const bool ready = std::string(c.text) == "Ready";
        EXPECT_EQ(node_.CanEngage(), ready && c.controller);
        EXPECT_EQ(node_.EngageState(), c.engaged ? 2 : (ready && c.controller ? 1 : 0));
    }
}

TEST_F(NodeTest, SpeedLimitsAreInclusive) {
    // The two limits treat their own value differently: exactly 1 m/s is still allowed, while
    // exactly 10 m/s is already too fast.
    state_.Velocity.y = 1.0;
    EXPECT_FALSE(node_.SpeedTooLow());
    state_.Velocity.y = 0.999;
    EXPECT_TRUE(node_.SpeedTooLow()); // MinTime 0: at once
    EXPECT_EQ(state_.LowSpeedState, NodeState::LowSpeedElapsed);
    state_.Velocity.y = 10.0;
    EXPECT_TRUE(node_.SpeedTooHigh());
    state_.Velocity.y = 9.999;
    EXPECT_FALSE(node_.SpeedTooHigh());
}

TEST_F(NodeTest, ALowSpeedShowsOnlyAfterTheHoldOffAndOneCycleAtTheMinimumResetsIt) {
    setup_.Speed.MinTime = 2;
    state_.Velocity.y = 0.5;
    // The hold-off starts with the first call that sees the low speed, so this call returns false
    // and only begins the timing.
    EXPECT_FALSE(node_.SpeedTooLow());
    EXPECT_EQ(state_.LowSpeedState, NodeState::LowSpeedTiming);
    Advance(1.98);
    EXPECT_FALSE(node_.SpeedTooLow());
    state_.Velocity.y = 1.0; // one cycle at the minimum
    EXPECT_FALSE(node_.SpeedTooLow());
    EXPECT_EQ(state_.LowSpeedState, NodeState::LowSpeedIdle);
    state_.Velocity.y = 0.5;
    // This brings the time since the first slow call to 2.00 s, so the next check would fail if
    // the cycle at the minimum hadn't cleared the timing.
    Advance(0.02);
    EXPECT_FALSE(node_.SpeedTooLow()); // timing again from here
    // The 0.02 s before the timing restarted doesn't count; otherwise 2.01 s would have passed
    // here and the speed would show as too low. The last 0.01 s makes exactly 2 s, which is
    // enough.
    Advance(1.99);
    EXPECT_FALSE(node_.SpeedTooLow());
    Advance(0.01);
    EXPECT_TRUE(node_.SpeedTooLow());
    EXPECT_TRUE(node_.SpeedTooLow());
    EXPECT_EQ(Text(), "Speed too Low");

    // While the steering auto-calibration runs a low speed neither shows nor changes the hold-off.
    node_.autoCal = true;
    EXPECT_FALSE(node_.SpeedTooLow());
    EXPECT_EQ(state_.LowSpeedState, NodeState::LowSpeedElapsed);
    // The fix, the accuracy and the module are all good, so the low speed was the only obstacle,
    // and calibration lifts it.
    EXPECT_TRUE(node_.CanEngage());
}

// Fixed solutions always pass; float ones as the receiver setting says. Allowed "as engaged", the fix
// may not fall below the quality it had at engagement: not by the setting, and not by the fix itself.
TEST_F(NodeTest, ThePositionTypeFollowsAllowFloatAndTheQualityAtEngagement) {
    // Quality numbers don't rank by size. With AllowFloat 2 and a latch of 5, a fix of 5 passes
    // under setting 17 but fails under setting 4; with a latch of 16 it fails as degraded.
    struct Case {
        uint8_t allowFloat;
        bool engaged;
        uint8_t latched; // the fix quality when steering engaged
        uint8_t setting; // the node's "GPS" "Quality"
        uint8_t quality; // the fix now
        bool adequate;
    } cases[] = {
        {0, false, 0, 17, 4, true},   {0, false, 0, 17, 17, true},  {0, false, 0, 17, 50, true},
        {0, true, 4, 17, 5, false},   {0, false, 0, 17, 16, false}, {1, false, 0, 17, 2, true},
        {1, true, 4, 17, 1, true},    {2, false, 0, 17, 5, true},   {2, true, 16, 17, 16, true},
        {2, true, 16, 17, 5, false}, // degraded below the engagement's quality
        {2, true, 50, 17, 16, false}, {2, true, 5, 17, 5, true},    {2, true, 5, 4, 5, false},
        {2, true, 5, 17, 2, false},   {3, false, 0, 17, 5, false},  {3, true, 17, 17, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "AllowFloat " << int(c.allowFloat) << " latched " << int(c.latched) << " setting "
                     << int(c.setting) << " quality " << int(c.quality));
        receiver_.AllowFloat = c.allowFloat;
        setup_.GPS.Quality = c.setting;
        // Engaging latches the quality of the moment.
        role_.engaged = false;
        // This update while disengaged ends the previous row's engagement. Without it, two engaged
        // rows in a row would look like one engagement and the second would keep the first one's
        // latched quality.
        node_.Update();
        receiver_.quality = c.latched;
        role_.engaged = c.engaged;
        node_.Update();
        if (c.engaged) {
            EXPECT_EQ(node_.QualityAtEngagement(), c.latched);
        }
        // The current quality is set only after the latch is taken, so the two can differ.
        receiver_.quality = c.quality;
        node_.Update(); // the latch holds while engaged
        EXPECT_EQ(node_.GpsAdequate(), c.adequate);
        EXPECT_EQ(state_.PositionAdequate, c.adequate ? 1 : 0);
    }
}

TEST_F(NodeTest, AccuracyLimitsAreInclusive) {
    struct Case {
        double horizontal, vertical;
        bool adequate;
    } cases[] = {{0.05, 0.5, true}, {0.0500001, 0.1, false}, {0.01, 0.5000001, false}, {0, 0, true}};
    for (const Case& c : cases) {
        receiver_.sigma.x = c.horizontal;
        receiver_.sigma.z = c.vertical;
        EXPECT_EQ(node_.AccuracyAdequate(), c.adequate) << c.horizontal << " " << c.vertical;
        // No Update runs in this test, so it is the query itself that stores its result in the
        // state.
        EXPECT_EQ(state_.AccuracyAdequate, c.adequate ? 1 : 0);
    }
}

TEST_F(NodeTest, ANewSectionLayoutRebuildsTheImplementsWidthsOnce) {
    ImplementTypeStatic implement;
    CAN::CurrentSetup::InstallImplementRecord(&implement);
    // Starts with more widths than the sections will give, so the count of five below shows that
    // the old list is replaced and not extended.
    implement.Setup().Applicator.Widths.SetCount(8);
    // Each section is split evenly among its nozzles: 1.0 / 2 and 1.5 / 3 both give 0.5. The
    // section with no nozzles adds no entries.
    for (const auto& [nozzles, width] : {std::pair{2, 1.0}, std::pair{0, 4.0}, std::pair{3, 1.5}}) {
        JactoSectionType& section = implement.State().Sections.AddNew();
        section.NozzleCount = uint8_t(nozzles);
        section.Width = width;
    }
    // New sections alone change nothing; the rebuild waits for the machine's ImplementChanged
    // flag, which the node clears once it has handled it.
    node_.Update();
    EXPECT_FALSE(node_.TakeSetupChanged());
    CAN::ISO::Machine().ImplementChanged = true;
    node_.Update();
    EXPECT_FALSE(CAN::ISO::Machine().ImplementChanged);
    const UArraySmall<double>& widths = implement.Setup().Applicator.Widths;
    ASSERT_EQ(widths.Count(), 5u);
    for (uint32_t i = 0; i < widths.Count(); ++i)
        EXPECT_DOUBLE_EQ(widths.Get(i), 0.5);
    // Five widths of 0.5 make 2.5. The 4.0 of the section without nozzles is left out of the
    // total; with it the sum would be 6.5.
    EXPECT_DOUBLE_EQ(implement.Setup().Width, 2.5);
    // Taking the change also clears it, so a second call returns false until the setup changes
    // again.
    EXPECT_TRUE(node_.TakeSetupChanged());
    EXPECT_FALSE(node_.TakeSetupChanged());
    CAN::CurrentSetup::InstallImplementRecord(nullptr);
}

} // namespace
