// The multi-purpose controller's rate and section modes on the virtual bus: each mode's configuration
// against a golden list of register writes, two boxes sharing the bins by serial number, the rate step's
// set-points, limits and response values, and the live values reported into the bins and fans.

#include "Module_Korvex.h"

#include "ApplicatorType.h"
#include "KorvexBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using CAN::Ordanix::Module_Korvex;

// Bins are set before ConfigurationOf, which turns them into register writes; StepWrites then
// collects what the running rate step sends, and Report feeds live values back.
class KorvexRate : public KorvexTest {
protected:
    ApplicatorType& Applicator() { return ImplementRecord().Applicator; }
    BinType& Bin(uint32_t i) { return Applicator().Bins.At(i); }
    void SetBin(uint32_t i, uint32_t kind, double min, double max, double offset = 0, bool reverse = false) {
        BinSetup::OutputSetup& output = Bin(i).Setup().Output;
        output.Mode = kind;
        output.Min = min;
        output.Max = max;
        output.Offset = offset;
        output.Reverse = reverse;
        // The same input range and time constant for each bin, and expectations rest on them: the
        // 2 gives the motor response 2 x 1000 / 8 = 250 in the rate step's table.
        output.InputRange.Min = 0.1;
        output.InputRange.Max = 0.2;
        output.TimeConst = 2;
    }
};

// A scene of its own for each case of a table.
struct RateScene : KorvexRate {
    // A googletest fixture is abstract until TestBody is defined. The empty one lets a test build
    // the scene as a local object; only its constructor and destructor then run, as googletest
    // calls SetUp and TearDown on its own test objects only.
    void TestBody() override {}
    using KorvexRate::Applicator;
    using KorvexRate::Bin;
    using KorvexRate::box_;
    using KorvexRate::ConfigurationOf;
    using KorvexRate::SetBin;
    using KorvexRate::StepWrites;
    using KorvexTest::ExpectGolden;
    using OwnBusTest::Implement;
};

TEST_F(KorvexRate, EachModeWritesItsBlocks) {
    struct Case {
        uint16_t mode;
        std::function<void(RateScene&)> setup;
    };
    // Between them the cases use output kinds 1 to 6, a reversed output, offsets of either sign, a
    // master section and a clutch.
    const Case cases[] = {
        {2,
         [](RateScene& t) {
             t.SetBin(0, 1, 0, 0.8);
             t.SetBin(1, 3, 0.1, 0.9);
             t.SetBin(2, 5, 0.2, 0.6, 0.1, true);
         }},
        {3,
         [](RateScene& t) {
             t.SetBin(0, 2, 0.05, 0.95);
             t.Implement().Korvex.MasterSection = true;
             t.Implement().Korvex.MasterIndex = 3;
         }},
        {5,
         [](RateScene& t) {
             t.SetBin(0, 4, 0.1, 0.7);
             t.SetBin(1, 6, 0.3, 0.5, -0.1);
         }},
        {6, [](RateScene& t) { t.SetBin(0, 1, 0, 1); }},
        {8,
         [](RateScene& t) {
             t.SetBin(0, 2, 0, 1);
             t.SetBin(1, 3, 0, 0.5);
             t.Applicator().Fans.At(0).DCCouple = true;
         }},
        {9,
         [](RateScene& t) {
             t.SetBin(0, 1, 0, 0.9);
             t.Bin(0).Setup().Output.Clutch = true;
             t.SetBin(1, 4, 0.2, 0.8);
         }},
        {12, [](RateScene&) {}},
        // No configuration of the terminal's: the service box, and the rate on the box's stored loop.
        {0, [](RateScene& t) { t.SetBin(0, 2, 0, 1); }},
        {10, [](RateScene& t) { t.SetBin(0, 2, 0, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RateScene test;
        c.setup(test);
        const std::vector<RegisterPair> writes = test.ConfigurationOf(c.mode);
        test.ExpectGolden("mode" + std::to_string(c.mode) + ".txt", WritesText(writes));
    }
}

// A few words of the golden lists, read off the block model by hand.
TEST_F(KorvexRate, TheOneChannelSectionModeOpensWithItsHeaderAndEndsMarked) {
    // The limits come back below as 0.05 x 32767 = 1638 and 0.95 x 32767 = 31129, both rounded to
    // the nearest whole number.
    SetBin(0, 2, 0.05, 0.95);
    const std::vector<RegisterPair> writes = ConfigurationOf(3);
    ASSERT_GE(writes.size(), 8u);
    EXPECT_EQ(writes[0], (RegisterPair{0xFFD0, kKorvexGuard, false}));
    EXPECT_EQ(writes[1], (RegisterPair{0x5066, 1, false}));
    // Register numbers are 0x5000 plus a block index; the indexes stay below 0x1000, so the
    // bitwise or acts as an addition. ValuesOf gives a list, so one element also means one write.
    EXPECT_EQ(ValuesOf(writes, 0x5000 | 92), (std::vector<uint16_t>{1}));
    EXPECT_EQ(ValuesOf(writes, 0x5000 | 91), (std::vector<uint16_t>{10}));
    // Analogue input 2 with the input option: word 496 = 2578, then 497 = 0.
    EXPECT_EQ(ValuesOf(writes, 0x5000 | 496), (std::vector<uint16_t>{2578}));
    EXPECT_EQ(ValuesOf(writes, 0x5000 | 497), (std::vector<uint16_t>{0}));
    // Loop 0 measures the input's live value 115 + 4 x 2; PWM volt limits lower x 32767 and upper.
    EXPECT_EQ(ValuesOf(writes, 0x5000 | (826 + 2)), (std::vector<uint16_t>{123}));
    EXPECT_EQ(ValuesOf(writes, 0x5000 | (502 + 5)), (std::vector<uint16_t>{1638}));
    EXPECT_EQ(ValuesOf(writes, 0x5000 | (502 + 4)), (std::vector<uint16_t>{31129}));
    const auto done = std::find(writes.begin(), writes.end(), RegisterPair{0x5067, 0x2101, false});
    ASSERT_NE(done, writes.end());
    EXPECT_EQ(*(done + 1), (RegisterPair{0x100B, 1, false})) << "the marker follows";
    EXPECT_EQ(writes.back(), (RegisterPair{0x5066, 0, false})) << "and the configuration is marked done";
}

TEST_F(KorvexRate, TheStoredRateModeStoresAtOnceAndLeavesNothingPending) {
    SetBin(0, 1, 0, 1);
    const std::vector<RegisterPair> writes = ConfigurationOf(6);
    // Looked for with std::search, so the four writes must follow each other directly: loop
    // command, configuration marked done, 0x5067, store. A single write in between would fail the
    // test.
    const std::vector<RegisterPair> stored = {{0x5000 | 826, 0xE802, false},
                                              {0x5066, 0, false},
                                              {0x5067, 0x2101, false},
                                              {0xFFF0, kKorvexGuard, false}};
    EXPECT_NE(std::search(writes.begin(), writes.end(), stored.begin(), stored.end()), writes.end());
    EXPECT_FALSE(box_->IsStorePending());
}

TEST_F(KorvexRate, ADownloadStoresTheBlockWritesOnceTheBoxHasEchoedThem) {
    SetBin(0, 2, 0, 1);
    ConfigurationOf(3);
    box_->DownloadSetup();
    // Unlike in mode 6 the store does not follow at once: it stays pending until the box has
    // echoed the block writes, for which the 4000 ms leave time.
    EXPECT_TRUE(box_->IsStorePending());
    Run(4000);
    const std::vector<RegisterPair> writes = Taken;
    ASSERT_GE(writes.size(), 3u);
    EXPECT_NE(writes[0].reg, 0xFFD0) << "the download opens nothing";
    EXPECT_EQ(writes[writes.size() - 2], (RegisterPair{0x5066, 0, false}));
    EXPECT_EQ(writes[writes.size() - 1], (RegisterPair{0xFFF0, kKorvexGuard, false}));
    EXPECT_FALSE(box_->IsStorePending());
}

TEST_F(KorvexRate, TwoBoxesShareTheBinsByTheirSerialNumbers) {
    for (uint32_t i = 0; i < 6; ++i)
        SetBin(i, 2, 0, 1);
    // Parameter 4 is the serial number, 5 for the first box and 3 for the second; 86 has the same
    // value 2 for both.
    Parameters = {{86, 2}, {4, 5}};
    OtherParameters = {{86, 2}, {4, 3}};
    Module_Korvex& five = Claim(0x80);
    Run(6000);
    EXPECT_EQ(five.BinBase(), 0u);
    Take();
    Module_Korvex& three = Claim(0x81);
    Run(6000);
    auto& list = implement_.Modules.KorvexList;
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Get(0).Module(), &three);
    EXPECT_EQ(list.Get(1).Module(), &five);
    // The list is ordered by serial number, not by arrival. Each box takes three bins: serial 3
    // gets bins 0 to 2, and serial 5, which had base 0 while alone, moves to base 3.
    EXPECT_EQ(three.BinBase(), 0u);
    EXPECT_EQ(five.BinBase(), 3u);
    bool reread = false;
    for (const HeardFrame& heard : Take())
        reread |= heard.frame.Identifier.Value() == kToKorvex && heard.frame.Length == 2 &&
                  BE16(heard.frame, 0) == 0x4012;
    EXPECT_TRUE(reread) << "the box moved to the second place is read and configured again";

    // The second box writes the rates of bins 3..5.
    ReportMarker(1);
    // Bin 3 is counted over both boxes. Less the base 3 it is this box's first loop, hence
    // register 827, and the target 7 goes out x 100 as 700.
    five.SetBinOutputState(3, true, 7, 1, 0, 0);
    const std::vector<RegisterPair> steps = StepWrites(400);
    EXPECT_NE(std::find(steps.begin(), steps.end(), RegisterPair{0x5000 | 827, 700, false}), steps.end());

    coordinator_->ResetModules();
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(KorvexRate, TheRateStepSendsSetPointsLimitsAndResponses) {
    struct Case {
        const char* name;
        uint16_t mode;
        uint32_t kind;
        float target;
        std::vector<RegisterPair> expected; // each somewhere in the step's writes
    };
    // In mode 2 a target of 700 would be 70000, so it stops at 65535, the largest 16-bit value.
    // The loop command is 0xE803 for kind 2 and 0xE802 for kind 1.
    const Case cases[] = {
        {"mode 3: target x 10", 3, 2, 700, {{0x5000 | 827, 7000, false}, {0x5000 | 826, 0xE803, false}}},
        {"mode 2: target x 100, limited",
         2,
         2,
         700,
         {{0x5000 | 827, 65535, false}, {0x5000 | 826, 0xE803, false}}},
        {"mode 3: 7750 / sqrt(100)", 3, 2, 100, {{0x5000 | 847, 775, false}, {0x10E3, 2000, false}}},
        {"motor limits 110 and 120 at 1000",
         3,
         1,
         100,
         {{0x5000 | 843, 110, false}, {0x5000 | 844, 120, false}}},
        {"motor response x 1000 / 8", 9, 1, 10, {{0x5000 | 847, 250, false}, {0x5000 | 826, 0xE802, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RateScene test;
        // All three are set so that mode 2, the three-channel one, has no channel left at its
        // defaults.
        test.SetBin(0, c.kind, 0, 1);
        test.SetBin(1, c.kind, 0, 1);
        test.SetBin(2, c.kind, 0, 1);
        test.Bin(0).Setup().Output.InputRange.Min = 0.1;
        test.Bin(0).Setup().Output.InputRange.Max = 0.1;
        test.ConfigurationOf(c.mode);
        test.box_->SetBinOutputState(0, true, c.target, 1, 0, 0);
        const std::vector<RegisterPair> writes = test.StepWrites(600);
        for (const RegisterPair& pair : c.expected)
            EXPECT_NE(std::find(writes.begin(), writes.end(), pair), writes.end())
                << std::hex << pair.reg << "=" << std::dec << pair.value;
        // Off: set-point and command 0, and the section word 0.
        test.box_->SetBinOutputState(0, false, c.target, 1, 0, 0);
        // The call above still passes the target, so the set-point 0 comes from the off flag and
        // not from the target.
        const std::vector<RegisterPair> off = test.StepWrites(600);
        EXPECT_NE(std::find(off.begin(), off.end(), RegisterPair{0x5000 | 827, 0, false}), off.end());
    }
}

TEST_F(KorvexRate, AManualDriveOfZeroKeepsTheLoopActiveAndAReconfigureRequestStores) {
    SetBin(0, 4, 0, 1);
    ConfigurationOf(3);
    Bin(0).State().RateOutput.Manual = 1;
    // So small a drive still goes out as set-point 1 and not 0, which keeps the loop active. The
    // command becomes 0x8801 instead of the 0xE802 or 0xE803 seen in automatic running.
    Bin(0).State().RateOutput.ManualValue = 0.000001;
    const std::vector<RegisterPair> manual = StepWrites(300);
    EXPECT_NE(std::find(manual.begin(), manual.end(), RegisterPair{0x5000 | 827, 1, false}), manual.end());
    EXPECT_NE(std::find(manual.begin(), manual.end(), RegisterPair{0x5000 | 826, 0x8801, false}),
              manual.end());
    EXPECT_NE(std::find(manual.begin(), manual.end(), RegisterPair{0x1052, 0xFFFF, false}), manual.end());

    Bin(0).State().RateOutput.Manual = 0;
    // The request is a one-shot: it is cleared within the next 300 ms, and the 6000 ms after that
    // leave room for the renewed configuration, whose last write is the store.
    Bin(0).Setup().Module.UpdateRequest = true;
    Run(300);
    EXPECT_FALSE(Bin(0).Setup().Module.UpdateRequest);
    Run(6000);
    EXPECT_EQ(Taken.back(), (RegisterPair{0xFFF0, kKorvexGuard, false})) << "the new set-up is stored";
}

TEST_F(KorvexRate, LiveValuesReachTheBinsAndTheFan) {
    SetBin(0, 2, 0, 1);
    SetBin(1, 2, 0, 1);
    SetBin(2, 2, 0, 1);
    ConfigurationOf(2);
    // The counter has 16 bits: from 65530 to 4 is 4 - 65530 + 65536 = 10 pulses.
    Bin(1).State().Counter.LastReading = 65530;
    Report({{114, 2700}, {192, 4}});    // 2.7 V on the offset sensor; bin 1's counter wrapped by 10
    // The value comes in hundredths, so 1234 is 12.34, and the current in thousandths, so 2500 is
    // 2.5.
    Report({{190, 1234}, {148, 2500}}); // bin 1's value and its first point's current
    EXPECT_DOUBLE_EQ(Applicator().Fans.At(0).Pressure, 20.0);
    EXPECT_EQ(Bin(1).State().Counter.PulseTotal, 10u);
    EXPECT_DOUBLE_EQ(Bin(1).State().Counter.Measured, 12.34);
    EXPECT_DOUBLE_EQ(Bin(1).State().Controller.Side1, 2.5);
    Report({{0x012E, 1}, {0x4FFF, 1}}); // indexes past the images change nothing
}

TEST_F(KorvexRate, InTheTwoChannelPulseModeTheInputsSitLower) {
    SetBin(0, 2, 0, 1);
    SetBin(1, 2, 0, 1);
    ConfigurationOf(8);
    // Bin 1's value sits at 174 and its counter at 176 here, 16 below the 190 and 192 of mode 2.
    // Index 190 is reported too, with 999, and must not turn up as 9.99.
    Report({{174, 4321}, {176, 7}});
    Report({{232, 32768}, {190, 999}});
    Report({{155, 65535}, {156, 1500}});
    EXPECT_DOUBLE_EQ(Bin(1).State().Counter.Measured, 43.21) << "not the three-channel mode's 190";
    EXPECT_EQ(Bin(1).State().Counter.PulseTotal, 7u);
    EXPECT_DOUBLE_EQ(Bin(1).State().Controller.Fraction, 32768 / 65535.0);
    EXPECT_DOUBLE_EQ(Bin(1).State().Controller.Channel1, 1.0);
    EXPECT_DOUBLE_EQ(Bin(1).State().Controller.Side2, 1.5);
}

TEST_F(KorvexRate, SectionInputsOfTheSectionModesLeaveOutTheMaster) {
    SetBin(0, 2, 0, 1);
    Implement().Korvex.MasterSection = true;
    Implement().Korvex.MasterIndex = 2;
    ConfigurationOf(3);
    // Inputs 0..9 on live 4 from bit 2: sections 0, 2 and 3 on; the master place 2 drops out.
    Report({{4, uint16_t((0b1101) << 2)}});
    // Place 2 is taken out and the places above it move down one: inputs 0, 2 and 3 (0b1101)
    // become sections 0 and 2 (0b101). Merely clearing the bit would give 0b1001.
    EXPECT_EQ(Panel().SectionMasks[0].ToULong(), 0b101u);
}

TEST_F(KorvexRate, TheSimpleTestDrivesThePagesOutputsOnePointAStep) {
    const std::vector<RegisterPair> config = ConfigurationOf(12);
    EXPECT_EQ(CAN::Ordanix::KorvexService.Get(), box_);
    box_->SimpleTest.Output[0] = 1;
    box_->SimpleTest.Duty[0] = 0.5f;
    // One of the twelve points is written per 50 ms step, so a full round takes 600 ms; the extra
    // 50 make sure of the last.
    const std::vector<RegisterPair> writes = StepWrites(12 * 50 + 50);
    // Duty 0.5 x 65535 = 32767.5, rounded up to 32768.
    EXPECT_NE(std::find(writes.begin(), writes.end(), RegisterPair{0x5000 | 503, 32768, false}),
              writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), RegisterPair{0x5000 | 502, 8, false}), writes.end());
    EXPECT_NE(std::find(writes.begin(), writes.end(), RegisterPair{0x5000 | (502 + 27), 0, false}),
              writes.end());
    // The points' live values are eight words apart: 132 + 8n is the current and 134 + 8n the on
    // flag, so these are point 1's. Index 118 is in millivolts, 3300 for 3.3 V.
    Report({{118, 3300}, {132 + 8, 450}});
    Report({{134 + 8, 1}});
    const Module_Korvex::TestRecord record = box_->TestRecordCopy();
    EXPECT_FLOAT_EQ(record.SimpleValues.Input1Volts, 3.3f);
    EXPECT_FLOAT_EQ(record.SimpleValues.CurrentMilliamperes[1], 450.0f);
    EXPECT_TRUE(record.SimpleValues.PointOn[1]);
}

TEST_F(KorvexRate, TheSimpleTestReportsAllTwelvePoints) {
    ConfigurationOf(12);
    // Point 11 is the highest, at 132 + 88 = 220 and 134 + 88 = 222. Point 8 gets a current but no
    // flag, so its PointOn must stay false: the state is not inferred from the current.
    Report({{132 + 8 * 11, 700}, {134 + 8 * 11, 1}});
    Report({{132 + 8 * 8, 120}});
    const Module_Korvex::TestRecord record = box_->TestRecordCopy();
    EXPECT_FLOAT_EQ(record.SimpleValues.CurrentMilliamperes[11], 700.0f);
    EXPECT_TRUE(record.SimpleValues.PointOn[11]);
    EXPECT_FLOAT_EQ(record.SimpleValues.CurrentMilliamperes[8], 120.0f);
    EXPECT_FALSE(record.SimpleValues.PointOn[8]);
}

} // namespace
