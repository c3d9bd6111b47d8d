// The multi-purpose controller's steering and implement modes on the virtual bus: the configurations
// against golden lists, the set-point encodings, the nav samples handed to the vehicle's attitude filter,
// the wheel-angle auto-zero of mode 7 and the implement step's extra frame.

#include "Module_Korvex.h"

#include "KorvexBox.h"
#include "VehicleSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

namespace {

using CAN::Ordanix::Module_Korvex;

// The attitude filter as the nav units see it, recording what it is handed.
class RecordingNav : public ControlModule::NavAttitude {
public:
    // Samples are kept in order of arrival, one tuple per call, so a test can check by index which
    // axis and kind came when.
    void AddSample(uint8_t axis, uint16_t kind, double value) override {
        Samples.emplace_back(axis, kind, value);
    }
    void Reset() override { ++Resets; }
    void SetSamplePeriod(double seconds) override { Period = seconds; }
    // Fixed biases that come out whole in the box's rate units of 1/125: 0.08 x 125 = 10 for axis
    // 0 and -0.016 x 125 = -2 for axis 1.
    double RateBias(uint8_t axis) override { return axis == 0 ? 0.08 : axis == 1 ? -0.016 : 0.0; }

    std::vector<std::tuple<uint8_t, uint16_t, double>> Samples;
    int Resets = 0;
    double Period = 0;
};

class KorvexSteer : public KorvexTest {
protected:
    KorvexSteer() {
        ConfigurationMs = 8000;
        CAN::CurrentSetup::InstallNavFilters(&nav_, nullptr);
    }
    // The installed filter is a plain pointer to nav_, so it is taken out here while nav_ still
    // exists; members and the base fixture are destroyed after this body has run.
    ~KorvexSteer() override { CAN::CurrentSetup::InstallNavFilters(nullptr, nullptr); }

    // Sets what the box reports in its read-back, so it has to come before ConfigurationOf, which
    // is when the module learns these parameters.
    void WithNavUnit() {
        Parameters[1] = 7;
        Parameters[2] = 1;
        Parameters[3] = 0x2000;
    }
    // Compares register, value and read flag together and ignores position: a hit says that a
    // write went out, not when or how often.
    static bool Has(const std::vector<RegisterPair>& writes, RegisterPair pair) {
        return std::find(writes.begin(), writes.end(), pair) != writes.end();
    }
    // Has to run before ConfigurationOf, which turns these settings into register words. The tests
    // below trace some of them: Min and Offset end up in the coil span, Limit in loop 0's block,
    // and the zero of 120.4 in the centre word 0x8000 + 120.
    void SetUpValve() {
        ControlModule::Control::Setup& control = Vehicle().Control;
        control.Limit = 3000;
        control.Output.Min = 6000;
        control.Output.Max = 40000;
        control.Output.Offset = -1200;
        control.Output.Threshold = 300;
        control.Output.ErrorSpan = 1280;
        control.Output1.Min = 5000;
        control.Output1.Max = 30000;
        Vehicle().Sensor.Zero.Value = 120.4;
    }

    RecordingNav nav_;
};

// A fixture that a test can create itself, once per table row. The empty TestBody makes the class
// concrete, and the using declarations make protected members public so that the setup lambdas and
// the loop can reach them.
struct SteerScene : KorvexSteer {
    void TestBody() override {}
    using KorvexSteer::ConfigurationOf;
    using KorvexSteer::SetUpValve;
    using KorvexSteer::WithNavUnit;
    using KorvexTest::ExpectGolden;
    using OwnBusTest::Implement;
    using OwnBusTest::Vehicle;
};

TEST_F(KorvexSteer, EachSteeringAndImplementModeWritesItsBlocks) {
    struct Case {
        const char* file;
        uint16_t mode;
        std::function<void(SteerScene&)> setup;
    };
    const Case cases[] = {
        {"mode1.txt", 1, [](SteerScene& t) { t.SetUpValve(); }},
        {"mode1_nav_kind9.txt", 1,
         [](SteerScene& t) {
             t.SetUpValve();
             t.WithNavUnit();
             t.Vehicle().ValveKind = 9;
             t.Vehicle().Control.Output.Reverse = true;
             t.Vehicle().AngleInputReverse = true;
         }},
        {"mode7.txt", 7, [](SteerScene& t) { t.SetUpValve(); }},
        {"mode4_layout1.txt", 4,
         [](SteerScene& t) {
             t.Implement().Control.At(1).ManualRate = 50;
             t.Implement().Korvex.ValveLayout = 1;
         }},
        {"mode4_layout2.txt", 4,
         [](SteerScene& t) {
             t.Implement().Control.At(0).Output.Offset = 800;
             t.Implement().Korvex.ValveLayout = 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new scene per row keeps the settings and the box of one row out of the next. While it
        // lives, its own nav recorder replaces the outer fixture's, and its destructor leaves no
        // filter installed, so nothing after the loop can count on the outer nav_.
        SteerScene scene;
        c.setup(scene);
        scene.ExpectGolden(c.file, WritesText(scene.ConfigurationOf(c.mode)));
    }
}

TEST_F(KorvexSteer, TheSteeringBoxIsTheVehiclesUntilAResetDeletesIt) {
    SetUpValve();
    const std::vector<RegisterPair> writes = ConfigurationOf(1);
    EXPECT_EQ(CAN::Ordanix::KorvexSteering.Get(), box_);
    EXPECT_TRUE(HasKorvexVehicleModule());
    EXPECT_TRUE(box_->HasBuiltInAngleSensor());
    // Coil A of loop 0: the span of Min - Offset in 2000 parts of the full range.
    EXPECT_TRUE(Has(writes, {0x5000 | (502 + 4), uint16_t((6000 + 1200) * 2000 / 65535), false}));
    // Word 21 of loop 0's block carries Control.Limit, set to 3000 by SetUpValve.
    EXPECT_TRUE(Has(writes, {0x5000 | (826 + 21), 3000, false}));
    // The reset deletes the object behind box_, so after this call the test asks only the link and
    // the vehicle's flag and no longer touches box_.
    coordinator_->ResetModules();
    EXPECT_FALSE(CAN::Ordanix::KorvexSteering);
    EXPECT_FALSE(HasKorvexVehicleModule());
}

TEST_F(KorvexSteer, SetPointsEncodeTargetsAndRates) {
    SetUpValve();
    ConfigurationOf(1);
    // The kind of demand shows in the top two bits of the command word at 826: 0xEA05 has both set
    // for a target, 0xAA05 only the upper one for a rate, and 0x2A05 neither when off. The other
    // bits are the same in all three.
    box_->SetEngage(1);
    box_->SetTarget(0);
    EXPECT_TRUE(Has(StepWrites(300), {0x5000 | 827, 0x8000, false}));
    EXPECT_TRUE(Has(Taken, {0x5000 | 826, 0xEA05, false}));
    EXPECT_TRUE(Has(Taken, {0x1000 | 227, 2000, false})) << "the loop's hold time";

    box_->SetEngage(2);
    box_->SetRate(-100, false);
    EXPECT_TRUE(Has(StepWrites(100), {0x5000 | 827, 1, false})) << "a changed demand goes within 50 ms";
    EXPECT_TRUE(Has(Taken, {0x5000 | 826, 0xAA05, false}));
    box_->SetRate(100, false);
    EXPECT_TRUE(Has(StepWrites(100), {0x5000 | 827, 65535, false}));

    box_->SetEngage(0);
    const std::vector<RegisterPair> off = StepWrites(300);
    EXPECT_TRUE(Has(off, {0x5000 | 826, 0x2A05, false}));
    EXPECT_TRUE(Has(off, {0x5000 | (826 + 22), 0x8000 + 120, false})) << "the centre while not engaged";
    // Unchanged, the demand goes every 250 ms.
    const std::vector<RegisterPair> quiet = StepWrites(240);
    EXPECT_EQ(std::count(quiet.begin(), quiet.end(), RegisterPair{0x5000 | 826, 0x2A05, false}), 1);
}

// The first off demand after steering goes out as a disengage, so that a link short of room keeps it;
// the steering demands and the off demands after it are ordinary.
TEST_F(KorvexSteer, TheFirstOffDemandAfterSteeringIsSentAsADisengage) {
    SetUpValve();
    ConfigurationOf(1);
    RecordingPort port;
    CAN::Port* bus = box_->BusPort;
    // The recording port replaces the virtual bus only after the configuration, which needs the
    // box's answers. It is a local that the box outlives, so the old port is put back before the
    // test ends.
    box_->BusPort = &port;
    box_->SetEngage(1);
    box_->SetTarget(0);
    Run(300);
    box_->SetEngage(0);
    Run(600);
    box_->BusPort = bus;
    std::vector<std::pair<uint16_t, bool>> commands; // loop 0's command word, sent as a disengage
    // Sent and Disengage run in parallel: entry i of one belongs to entry i of the other, and all
    // pairs of a frame share its flag.
    for (size_t i = 0; i < port.Sent.size(); ++i)
        for (const RegisterPair& pair : PairsOf(port.Sent[i]))
            if (pair.reg == (0x5000 | 826)) commands.emplace_back(pair.value, bool(port.Disengage[i]));
    ASSERT_GE(commands.size(), 3u);
    size_t off = 0;
    while (off < commands.size() && commands[off].first == 0xEA05) {
        EXPECT_FALSE(commands[off].second);
        ++off;
    }
    // At least one steering demand and one entry after the first off demand must exist; otherwise
    // the index below would run past the end or the final loop would check nothing.
    ASSERT_GT(off, 0u);
    ASSERT_LT(off + 1, commands.size());
    EXPECT_EQ(commands[off], std::make_pair(uint16_t(0x2A05), true));
    for (size_t i = off + 1; i < commands.size(); ++i)
        EXPECT_EQ(commands[i], std::make_pair(uint16_t(0x2A05), false));
}

TEST_F(KorvexSteer, TheNavUnitFeedsTheVehiclesAttitudeFilter) {
    SetUpValve();
    WithNavUnit();
    ConfigurationOf(1);
    EXPECT_EQ(CAN::Ordanix::KorvexNav.Get(), box_);
    EXPECT_GE(nav_.Resets, 1);
    EXPECT_DOUBLE_EQ(nav_.Period, 0.05);
    // Drops whatever the configuration handed over, so that the indices below count from the first
    // report of this test.
    nav_.Samples.clear();
    // Word 290 counts 1/16384, so 16384 becomes 1.0 for axis 0; word 294 is signed and counts
    // 1/125, so -125 becomes -1.0 for axis 1.
    Report({{290, 16384}, {294, uint16_t(-125)}});
    Report({{297, 1000}});
    // Word 297 is a running count, and the filter gets the difference: 1500 - 1000 = 500 in units
    // of 1/1000 gives 0.5.
    Report({{297, 1500}});
    ASSERT_EQ(nav_.Samples.size(), 3u) << "the first increment only primes";
    EXPECT_EQ(nav_.Samples[0], std::make_tuple(uint8_t(0), uint16_t(0), 1.0));
    EXPECT_EQ(nav_.Samples[1], std::make_tuple(uint8_t(1), uint16_t(1), -1.0));
    EXPECT_EQ(std::get<0>(nav_.Samples[2]), 1);
    EXPECT_EQ(std::get<1>(nav_.Samples[2]), 2);
    EXPECT_DOUBLE_EQ(std::get<2>(nav_.Samples[2]), 0.5);
    // The learnt bias goes back to the box in its own rate units.
    const std::vector<RegisterPair> writes = StepWrites(1100);
    EXPECT_TRUE(Has(writes, {0x1000 | 299, 10, false}));
    EXPECT_TRUE(Has(writes, {0x1000 | 300, uint16_t(-2), false}));
}

TEST_F(KorvexSteer, ModeSevenSteersOnTheAutoZeroedAngle) {
    SetUpValve();
    ConfigurationOf(7);
    EXPECT_TRUE(box_->HasOwnConversion());
    Report({{150, 0x8000 + 300}});
    EXPECT_EQ(CAN::Ordanix::KorvexSteeringDisplay::RawAngle.load(), 300);
    // The first call stamps the clock; the offset starts from 0.
    box_->FeedYawRate(0);
    box_->ResetAngleEstimate();
    AdvanceMs(500);
    box_->FeedYawRate(10);
    // Estimate: the angle of (10 pi x 3 / 180, 1) in degrees; the offset moves by 0.025 x 0.5 of the gap.
    const double estimate = std::atan2(10 * M_PI * 3 / 180, 1.0) * 180 / M_PI;
    // The estimate is about 27.6 degrees against a raw angle of 300, so the offset becomes roughly
    // -272.4 x 0.0125 = -3.4.
    EXPECT_NEAR(box_->WheelAngleOffset(), (estimate - 300) * 0.5 * 0.025, 1e-9);
    EXPECT_EQ(CAN::Ordanix::KorvexSteeringDisplay::Estimate.load(), std::lround(estimate));

    // A target of 100 with an offset of 20.4 is sent as 0x8000 + 100 - 20.
    EXPECT_EQ(Module_Korvex::AngleTargetSetPoint(100, 20.4), 0x8000 + 80);
    box_->SetEngage(1);
    box_->SetTarget(100);
    const std::vector<RegisterPair> writes = StepWrites(300);
    EXPECT_TRUE(Has(writes, {0x1000 | 150, 0x8000, false})) << "the first target send resets the estimate";
    // The target goes out without any offset because the estimate was reset first; with the
    // earlier offset of about -3.4 the word would be 0x8000 + 103.
    EXPECT_TRUE(Has(writes, {0x5000 | 827, 0x8000 + 100, false}));
    EXPECT_TRUE(Has(writes, {0x5000 | 826, 0xEA05, false}));
}

TEST(KorvexSetPoints, TargetsAndRatesAreEncodedAroundTheMiddle) {
    EXPECT_EQ(Module_Korvex::TargetSetPoint(0), 0x8000);
    EXPECT_EQ(Module_Korvex::TargetSetPoint(32767), 65535);
    EXPECT_EQ(Module_Korvex::TargetSetPoint(-32767), 1);
    EXPECT_EQ(Module_Korvex::RateSetPoint(-100), 1);
    EXPECT_EQ(Module_Korvex::RateSetPoint(100), 65535);
    EXPECT_EQ(Module_Korvex::RateSetPoint(0), 0x8000);
    // 32767 + 5 lies above the range of the word: 0x8000 + 32772 = 65540 would wrap to 4, so the
    // result is limited to 65535.
    EXPECT_EQ(Module_Korvex::AngleTargetSetPoint(32767, -5), 65535);
}

TEST_F(KorvexSteer, TheImplementStepDrivesTwoLoopsAndAnnouncesTheEngage) {
    ConfigurationOf(4);
    EXPECT_EQ(CAN::Ordanix::KorvexImplement.Get(), box_);
    EXPECT_TRUE(box_->IsImplementController());
    box_->SetEngage(2);
    box_->SetRate(50, false);
    // The second argument picks the loop: false is loop 0 and true is loop 1.
    box_->SetRate(-25, true);
    Run(200);
    std::vector<RegisterPair> writes;
    bool announced = false;
    for (const HeardFrame& heard : Take()) {
        // The engage is announced in a frame of its own with another identifier, two bytes long
        // and holding 0 and 1. The flag only accumulates, so later frames cannot clear it.
        if (heard.frame.Identifier.Value() == 0x0CEF501C && heard.frame.Length == 2)
            announced |= heard.frame.Data[0] == 0 && heard.frame.Data[1] == 1;
        if (heard.frame.Identifier.Value() == kToKorvex)
            for (const RegisterPair& pair : PairsOf(heard.frame))
                writes.push_back(pair);
    }
    EXPECT_TRUE(announced);
    EXPECT_TRUE(Has(writes, {0x5000 | 827, uint16_t(std::lround(50 * 327.67) + 0x8000), false}));
    // Loop 1's block starts 27 words after loop 0's and has its set-point right after the command
    // word. -25 x 327.67 rounds to -8192, which gives 0x8000 - 8192 = 0x6000.
    EXPECT_TRUE(Has(writes, {0x5000 | (826 + 27 + 1), uint16_t(std::lround(-25 * 327.67) + 0x8000), false}));
    // Differs from the steering rate command 0xAA05 only in bit 0x80.
    EXPECT_TRUE(Has(writes, {0x5000 | 826, 0xAA85, false}));
}

} // namespace
