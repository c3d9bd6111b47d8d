// The section command and what the cycle does with the sections: the switched outputs of a two-line
// sprayer with their sources and hysteresis, the mask split across two spray modules, the serial spray
// box's sections, the sections of the CAN simulation, the application time of the second master; the
// simulation nudges, the implement's zeroed offset, a sprayer's new section layout, and the centring of
// the implement's steering. The thread's cycle runs on the test's own thread.

#include "GuideThread.h"

#include "GuideFlags.h"
#include "GuideMain.h"
#include "GuideStandIns.h"
#include "ISOSprayer.h"
#include "TimeSource.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class StandInSpray : public CAN::Module_Ordanix, public ControlModule::Spray {
public:
    explicit StandInSpray(uint16_t count) : Count(count) {}
    uint64_t TypeCode() override { return 112; }
    void SetSections(uint32_t mask) override { Commanded.push_back(mask); }
    uint16_t SectionCount() override { return Count; }
    uint16_t Count;
    std::vector<uint32_t> Commanded;
};

class Sections : public ::testing::Test {
protected:
    Sections() {
        clock_.SetMonotonicMicroseconds(100000000);
        modes_.Simulate(false);
        CanSimulated = true;
        InterfaceOnly = false;
        Settings().Widths.SetCount(8);
        for (uint32_t i = 0; i < 8; ++i)
            Settings().Widths.Get(i) = 0.5;
    }
    ~Sections() override { DemonstrationMode = false; }

    GuideThread& Thread() { return main_->Thread(); }
    GuideNode_Implement& Implement() { return Thread().ImplementNode(); }
    ApplicatorSetup& Settings() { return Implement().Setup().Applicator; }
    ApplicatorState& Applicator() { return Implement().State().Applicator; }
    void Cycle(double seconds = 0.02) {
        clock_.Advance(uint64_t(seconds * 1e6 + 0.5));
        Thread().Cycle();
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    std::unique_ptr<GuideMain> main_ = std::make_unique<GuideMain>();
    std::unique_ptr<BeepRecorder> beeper_ = std::make_unique<BeepRecorder>(); // over the façade's
    std::vector<int>& beeps_ = BeepRecorder::Beeps();
};

// Each source switches the second line (A) with its hysteresis; B, the first line, is on whenever A is
// off. Thresholds 300 and 200 (8 and 4 km/h for the ground speed).
TEST_F(Sections, TheSwitchedOutputsFollowTheirSourceWithHysteresis) {
    struct Step {
        double value;
        bool a, b;
    };
    struct Case {
        const char* name;
        uint8_t source;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"ground speed", 0, {{6, 0, 1}, {9, 1, 1}, {6, 1, 1}, {3, 0, 1}, {6, 0, 1}}},
        {"measured value", 1, {{250, 0, 1}, {300, 1, 1}, {250, 1, 1}, {200, 0, 1}}},
        {"staged",
         2,
         {{350, 1, 0},
          {350, 1, 1},
          {350, 1, 1},
          {250, 1, 1},
          {150, 1, 0},
          {250, 1, 0},
          {150, 0, 1},
          {150, 0, 1}}},
        {"flow", 3, {{250, 0, 1}, {300, 1, 1}, {250, 1, 1}, {199, 0, 1}}},
        {"flow in three steps",
         4,
         {{300, 1, 1}, {288, 1, 1}, {280, 1, 0}, {192, 1, 0}, {188, 0, 1}, {195, 0, 1}, {210, 1, 0}}},
    };
    Settings().Type = 5;
    Settings().Line2.Mode = 2;
    Settings().Line2.PressureStepOn = 300;
    Settings().Line2.PressureStepOff = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().Line2.StepMode = c.source;
        if (c.source == 0) {
            Settings().Line2.PressureStepOn = 8;
            Settings().Line2.PressureStepOff = 4;
        }
        Applicator().OutputA = Applicator().OutputB = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.value);
            Implement().State().Velocity.y = step.value / 3.6;
            Applicator().Pressure = step.value;
            Implement().Applicator.Bins.At(0).State().Flow = step.value / 60;
            ASSERT_TRUE(Thread().SetSections(Bits256(0x3)));
            EXPECT_EQ(Applicator().OutputA, step.a ? 1 : 0);
            EXPECT_EQ(Applicator().OutputB, step.b ? 1 : 0);
        }
        Settings().Line2.PressureStepOn = 300;
        Settings().Line2.PressureStepOff = 200;
    }
}

// The output word of eight sections: the first bank (B) holds the sections, the second (A) the same
// pattern above them or from its own bit on, or one bit of its own; the indicator bits follow.
TEST_F(Sections, TheOutputWordPlacesBothBanksAndTheIndicators) {
    const struct {
        const char* name;
        uint8_t mode;
        uint8_t aBit, bBit;
        bool a, b, master, second;
        uint32_t commanded;
        uint32_t out;
    } cases[] = {
        {"both banks above each other", 2, 0, 0, true, true, true, false, 0xA5, 0xA5A5},
        {"the second bank alone", 2, 0, 0, true, false, true, false, 0xA5, 0xA500},
        {"the first bank alone", 2, 0, 0, false, true, true, false, 0xA5, 0x00A5},
        {"the second bank from its bit", 2, 5, 0, true, false, true, false, 0xA5, 0xA50},
        {"what passes bit 31 is lost", 2, 30, 0, true, false, true, false, 0xA5, 0xA0000000},
        {"one line-2 valve: its bit after the sections", 1, 0, 0, true, false, true, false, 0xA5, 0x100},
        {"one line-2 valve beside the first bank", 1, 0, 0, true, true, true, false, 0xA5, 0x1A5},
        {"the second master opens every section", 2, 0, 0, false, true, false, true, 0x01, 0xFFFF},
        {"single line: the command and the B indicator", 0, 21, 20, true, false, true, false, 0xA5,
         0xA5 | 1u << 19},
        {"the indicators on one bit: A's is written last", 0, 20, 20, false, true, true, false, 0xA5, 0xA5},
        {"the indicators without the master", 2, 21, 20, true, true, false, false, 0xA5, 0x0A4000A5},
    };
    Settings().Type = 5;
    Settings().Line2.StepMode = 9; // a source that changes nothing
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings().Line2.Mode = c.mode;
        Settings().Line2.OutputNo = c.aBit;
        Settings().Line1.OutputNo = c.bBit;
        Applicator().OutputA = c.a;
        Applicator().OutputB = c.b;
        Applicator().ApplicationOn = c.master;
        Applicator().ApplicationOn2 = c.second;
        ASSERT_TRUE(Thread().SetSections(Bits256(c.commanded)));
        EXPECT_EQ(Applicator().SprayLineMask, Bits256(c.out))
            << std::hex << Applicator().SprayLineMask.ToULong();
    }
    // Another switching mode leaves the word as it was; another type takes the command.
    Settings().Line2.Mode = 3;
    Settings().Line2.OutputNo = Settings().Line1.OutputNo = 0;
    Applicator().SprayLineMask = Bits256(0x5);
    Thread().SetSections(Bits256(0xF0));
    EXPECT_EQ(Applicator().SprayLineMask, Bits256(0x5));
    Settings().Type = 2;
    Thread().SetSections(Bits256(0xF0));
    EXPECT_EQ(Applicator().SprayLineMask, Bits256(0xF0));
}

// The first spray module takes the low 32 sections, the second those above the first's count; section 40
// reaches only the second.
TEST_F(Sections, TheSectionMaskIsSplitAcrossTwoSprayModules) {
    Bits256 mask;
    mask.Set(3, true);
    mask.Set(40, true);
    const struct {
        uint16_t firstCount;
        bool second, invert;
        uint32_t first, upper;
    } cases[] = {
        {32, true, false, 0x8, 1u << 8},
        {10, true, false, 0x8, 1u << 30},
        {10, true, true, ~0x8u, ~(1u << 30)},
        {10, false, false, 0x8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstCount << (c.invert ? " inverted" : ""));
        StandInSpray first(c.firstCount);
        StandInSpray second(5);
        Implement().Modules.Spray.Bind(&first);
        Implement().Modules.Spray2.Bind(c.second ? &second : nullptr);
        Settings().Invert = c.invert;
        Applicator().OutputA = Applicator().OutputB = 0;
        Applicator().SectionDemand = Bits256();
        ASSERT_TRUE(Thread().SetSections(mask));
        EXPECT_EQ(first.Commanded, std::vector<uint32_t>{c.first});
        EXPECT_EQ(second.Commanded, c.second ? std::vector<uint32_t>{c.upper} : std::vector<uint32_t>{});
        EXPECT_EQ(Applicator().OutputA, 1);
        EXPECT_EQ(Applicator().OutputB, 1);
        EXPECT_EQ(Applicator().SectionRequest, mask);
        // With a spray module the sections on are the module's business.
        EXPECT_FALSE(Applicator().SectionDemand.Any());
    }
    Implement().Modules.Spray.Clear();
    Implement().Modules.Spray2.Clear();
    ASSERT_TRUE(Thread().SetSections(mask));
    EXPECT_EQ(Applicator().SectionDemand, mask);
}

TEST_F(Sections, TheSerialSprayBoxTakesTheSectionsAndWidths) {
    auto* box = new Merivane::Module_Lunvesk;
    Thread().SerialBoxLink().AddModule(box);
    Applicator().ApplicationOn = 1;
    ASSERT_TRUE(Thread().SetSections(Bits256(0x0F)));
    EXPECT_EQ(box->SectionCount(), 8);
    EXPECT_EQ(box->SectionWord(), 0x0Fu);
    EXPECT_DOUBLE_EQ(box->TotalWidth(), 4.0);
    EXPECT_DOUBLE_EQ(box->ActiveWidth(), 2.0);
}

// Without the CAN devices a section switched on is on and fed back at once; its output follows after its
// delay.
TEST_F(Sections, CanSimulatedTheSectionsFollowTheCommandAtOnce) {
    Cycle();
    ASSERT_TRUE(Thread().Queue().Post(&GuideThread::SetSections, Bits256(0x6)));
    Cycle();
    EXPECT_EQ(Applicator().SectionRequest, Bits256(0x6));
    Cycle();
    EXPECT_EQ(Applicator().SectionDemand, Bits256(0x6));
    EXPECT_EQ(Applicator().SectionFeedback, Bits256(0x6));
    Cycle(Settings().OnTime + 0.1);
    Thread().SetSections(Bits256(0x6));
    EXPECT_EQ(Applicator().SectionOutput, Bits256(0x6));
}

// The second master counts as application time only while a section is on; the master always.
TEST_F(Sections, TheSecondMasterCountsApplicationTimeWithASectionOn) {
    Cycle();
    Applicator().ApplicationOn2 = 1;
    Cycle(3.6);
    EXPECT_EQ(Thread().Counters().OperatorApplication, 0.0);
    Thread().SetSections(Bits256(0x1));
    Cycle(3.6);
    EXPECT_NEAR(Thread().Counters().OperatorApplication, 0.001, 1e-12);
    Applicator().ApplicationOn2 = 0;
    Applicator().ApplicationOn = 1;
    Thread().SetSections(Bits256());
    Cycle(3.6);
    EXPECT_NEAR(Thread().Counters().OperatorApplication, 0.002, 1e-12);
}

TEST_F(Sections, TheNudgesSteerTheSimulatedOrTheDemonstrationVehicle) {
    GuideNode_Vehicle::Demonstration& demo = GuideNode_Vehicle::Demo();
    const GuideNode_Vehicle::Demonstration before = demo;
    VehicleState& vehicle = Thread().VehicleNode().State();
    vehicle.Attitude.z = 175;
    EXPECT_TRUE(Thread().NudgeSimulatedHeading(10));
    EXPECT_DOUBLE_EQ(vehicle.Attitude.z, -175);
    EXPECT_TRUE(Thread().NudgeSimulatedSpeed(0.05));
    EXPECT_DOUBLE_EQ(vehicle.Velocity.y, 0.05);

    DemonstrationMode = true;
    demo.Heading = 0;
    demo.Speed = 1.0;
    Thread().NudgeSimulatedHeading(-5);
    Thread().NudgeSimulatedSpeed(-0.95);
    EXPECT_DOUBLE_EQ(demo.Heading, -5);
    EXPECT_EQ(demo.Speed, 0.0) << "below 0.1 m/s it stands";
    Thread().NudgeSimulatedSpeed(0.5);
    EXPECT_DOUBLE_EQ(demo.Speed, 0.5);
    EXPECT_DOUBLE_EQ(vehicle.Attitude.z, -175);
    EXPECT_DOUBLE_EQ(vehicle.Velocity.y, 0.05);
    demo = before;
}

// The implement's receiver moves so that its tracked point lies on the path; zeroing twice keeps the sum.
TEST_F(Sections, ZeroingTheOffsetsMovesTheImplementsReceiverToo) {
    SimulateMode = true;
    Implement().Guide.Tracker.Offset = UVector::Coord2(0.3, -0.2);
    Implement().State().x = 10;
    ASSERT_TRUE(Thread().ZeroOffsets());
    ASSERT_TRUE(Thread().ZeroOffsets());
    EXPECT_NEAR(Thread().Receiver(1)->offset.x, -0.6, 1e-12);
    EXPECT_NEAR(Thread().Receiver(1)->offset.y, 0.4, 1e-12);
    EXPECT_NEAR(Implement().State().x, 9.4, 1e-12);
}

// A sprayer's new section layout changes the thread's own implement setup; the pages' record takes it from
// the copy-back, never from the cycle.
TEST_F(Sections, ASprayersSectionLayoutReachesThePagesRecordOnlyThroughTheCopyBack) {
    GuideData& data = main_->Data();
    data.CurrentImplement()->Setup().Applicator.Widths.SetCount(1);
    data.CurrentImplement()->Setup().Applicator.Widths.Get(0) = 3;
    Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
    UArray<JactoSectionType>& reported = Implement().State().Sections;
    reported.At(0).NozzleCount = 2;
    reported.At(0).Width = 4;
    reported.At(1).NozzleCount = 1;
    reported.At(1).Width = 2;
    CAN::ISO::Machine().ImplementChanged = true;
    Cycle();
    EXPECT_FALSE(CAN::ISO::Machine().ImplementChanged);
    EXPECT_EQ(Settings().Widths.Count(), 3u);
    EXPECT_DOUBLE_EQ(Implement().Setup().Width, 6.0);
    EXPECT_EQ(data.CurrentImplement()->Setup().Applicator.Widths.Count(), 1u);
    Thread().ExchangeSettings(GuideThread::Direction::BackToData);
    const ImplementSetup& record = data.CurrentImplement()->Setup();
    ASSERT_EQ(record.Applicator.Widths.Count(), 3u);
    EXPECT_DOUBLE_EQ(record.Applicator.Widths.Get(2), 2.0);
    EXPECT_DOUBLE_EQ(record.Width, 6.0);
}

// Switched off by the operator, an implement steered with a wheel-angle sensor first steers back to the
// centre (a beep when it starts), and lets go once the angle has reached the centre or passed it, or after
// five seconds.
TEST_F(Sections, TheImplementsSteeringCentresBeforeItLetsGo) {
    const struct {
        const char* name;
        double angleLater;
        double letGoAfter; // seconds
    } cases[] = {{"the centre passed", 0.5, 1.0}, {"the centre not reached", -4, 5.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        modes_.Simulate(true);
        beeper_.reset();
        main_.reset();
        main_ = std::make_unique<GuideMain>();
        beeper_ = std::make_unique<BeepRecorder>();
        MapLayout layout;
        MapLayoutPath& path = layout.At(0);
        path.Line.AddPoint() = UVector::Coord2(0, -100);
        path.Line.AddPoint() = UVector::Coord2(0, 100);
        (void)Thread().TakeLayout(std::make_shared<const GuideLayout>(std::move(layout)));
        ImplementSetup& setup = Implement().Setup();
        setup.GuideMode = GuideNode_Implement::kSteering;
        setup.ImplementSteer.UseWAS = true;
        setup.ImplementSteer.AutoCentre = true;
        setup.Speed.Min = 0;
        Cycle();
        Cycle(0.25);
        ASSERT_TRUE(Thread().SetImplementAuto(true));
        ASSERT_TRUE(Implement().IsEngaged(false));
        Implement().State().SteerAngle = -4;
        ASSERT_TRUE(Thread().SetImplementAuto(false));
        EXPECT_EQ(Implement().State().AutoCentre, -1);
        EXPECT_EQ(beeps_, std::vector<int>{1});
        for (double t = 0; t < c.letGoAfter - 0.3; t += 0.25) {
            Cycle(0.25);
            ASSERT_TRUE(Implement().IsEngaged(false)) << t;
            EXPECT_EQ(Implement().State().Demanded.Angle, 0.0);
        }
        Implement().State().SteerAngle = c.angleLater;
        for (int i = 0; i < 3; ++i)
            Cycle(0.25);
        EXPECT_FALSE(Implement().IsEngaged(false));
        EXPECT_EQ(Implement().State().AutoCentre, 0);
        EXPECT_EQ(beeps_, std::vector<int>{1});
        // A centring that ended does not hold the next one back.
        ASSERT_TRUE(Thread().SetImplementAuto(true));
        Implement().State().SteerAngle = 3;
        ASSERT_TRUE(Thread().SetImplementAuto(false));
        EXPECT_EQ(Implement().State().AutoCentre, 1);
    }
}

} // namespace
