// The multi-purpose controller's harness self-test on the virtual bus: the steps every half second
// without re-initialising the box, the pass and fail codes, the current calibration and its examples,
// the repeated power test, and the end that stores the factors and restores the programmed mode.

#include "Module_Korvex.h"

#include "KorvexBox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using CAN::Ordanix::Module_Korvex;

class KorvexSelfTest : public KorvexTest {
protected:
    // The box's step counter reached the step (the next to run).
    void RunToStep(Module_Korvex& box, uint8_t step) {
        // The limit of 10000 rounds of 20 ms is 200 s on the test clock, so a step that never
        // comes ends in a failure instead of an endless loop. The ASSERT leaves only this helper;
        // the calling test goes on.
        for (int i = 0; i < 10000 && box.TestRecordCopy().Step != step; ++i)
            Run(20);
        ASSERT_EQ(box.TestRecordCopy().Step, step);
    }
    // The box took the write (what is still on the bus is served first).
    bool Wrote(RegisterPair pair) {
        // Taken accumulates, so a test that means only later writes has to clear it first.
        Serve();
        return std::find(Taken.begin(), Taken.end(), pair) != Taken.end();
    }
};

// Lets a test build one fixture per table row: TestBody is empty to make the class concrete, and
// the using declarations open the protected members to the test.
struct SelfTestScene : KorvexSelfTest {
    void TestBody() override {}
    using KorvexSelfTest::RunToStep;
    using KorvexTest::Configured;
    using KorvexTest::LiveValues;
    using KorvexTest::Panel;
    using KorvexTest::Report;
};

TEST_F(KorvexSelfTest, StepsComeEveryHalfSecondWithoutReinitialisingTheBox) {
    Module_Korvex& box = Configured(3);
    Panel().TestRunning = 1;
    // The first cycle runs step 0 at once, so the counter shows 1 after 20 ms. The checks below
    // then sit on both sides of the half-second marks: still 1 at 480 ms and 2 at 520 ms, still 2
    // at 980 ms and 3 at 1020 ms.
    Run(20);
    EXPECT_EQ(box.TestRecordCopy().Step, 1);
    Run(40);
    EXPECT_TRUE(Wrote({0xFFE0, kKorvexRestore, false}));
    EXPECT_TRUE(Wrote({0xFFD0, kKorvexGuard, false}));
    Taken.clear();
    // Step 1 half a second later; step 2 sets the options of inputs 2 and 3.
    Run(420);
    EXPECT_EQ(box.TestRecordCopy().Step, 1);
    Run(40);
    EXPECT_EQ(box.TestRecordCopy().Step, 2);
    Run(460);
    EXPECT_EQ(box.TestRecordCopy().Step, 2);
    Run(40);
    EXPECT_EQ(box.TestRecordCopy().Step, 3);
    Run(100);
    EXPECT_TRUE(Wrote({0x5000 | 496, 512, false}));
    EXPECT_TRUE(Wrote({0x5000 | 499, 256, false}));
    // Ten seconds without the marker: the test keeps the box from being read again.
    Take();
    // Ten seconds exceed the 8 s after which a box without its marker is normally read again.
    // Register 0x4012 is the first one of a read-back, so its absence shows that none began.
    Run(10000);
    for (const RegisterPair& pair : ToBox())
        EXPECT_FALSE(pair.read && pair.reg == 0x4012);
    EXPECT_TRUE(sleeper_.Requests().empty());
}

TEST_F(KorvexSelfTest, TheFiveVoltOutputPassesUpTo5099Millivolts) {
    // Both limits are exclusive: 4901 to 5099 mV pass, while 4900 and 5100 fail.
    const std::pair<uint16_t, uint32_t> cases[] = {{5100, Module_Korvex::kFail},
                                                   {5099, Module_Korvex::kPass},
                                                   {4901, Module_Korvex::kPass},
                                                   {4900, Module_Korvex::kFail}};
    for (const auto& [millivolts, code] : cases) {
        SCOPED_TRACE(millivolts);
        SelfTestScene scene;
        scene.LiveValues = {{1, millivolts}};
        Module_Korvex& box = scene.Configured(0);
        // The inputs are reported before the test starts, so the early steps already find values:
        // 1600 mV for input 0 and 3000 mV for input 1.
        scene.Report({{114, 1600}, {118, 3000}});
        scene.Panel().TestRunning = 1;
        scene.RunToStep(box, 3);
        const Module_Korvex::TestRecord record = box.TestRecordCopy();
        EXPECT_EQ(record.Supply5V.Code, code);
        EXPECT_DOUBLE_EQ(record.Supply5V.Volts, millivolts / 1000.0);
        EXPECT_EQ(record.Inputs[0].Codes[0], Module_Korvex::kPass);
        EXPECT_EQ(record.Inputs[1].Codes[0], Module_Korvex::kFail) << "3000 mV is below 3234";
    }
}

TEST_F(KorvexSelfTest, ASilentBoxFailsTheHighChecksAndPassesTheLowOnes) {
    Module_Korvex& box = Configured(0);
    Panel().TestRunning = 1;
    // The counter names the next step, so at 32 the steps up to 31 have run. No values were
    // reported for the points, which fails the check for a high level and meets the one for a low
    // level.
    RunToStep(box, 32);
    const Module_Korvex::TestRecord record = box.TestRecordCopy();
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(record.Points[p].Codes[2], Module_Korvex::kFail) << p;
        EXPECT_EQ(record.Points[p].Codes[3], Module_Korvex::kPass) << p;
    }
}

TEST_F(KorvexSelfTest, ThePowerTestCalibratesTheCurrentsAgainstTheHarnessLoad) {
    // Supply 13.0 V over 5 ohm: 2.6 A expected.
    Parameters = {{18, 0}, {20, 1200}, {22, 1200}};
    LiveValues = {{0, 13000}};
    Module_Korvex& box = Configured(0);
    Panel().TestRunning = 1;
    RunToStep(box, 78);
    // The first sample after the reset is skipped.
    for (int i = 0; i < 3; ++i) {
        Report({{0, 13000}, {132, 2600}});
        // Points lie 8 words apart: 132, 140 and 148 are points 0, 1 and 2. Their factors are the
        // parameters 18, 20 and 22, written as 0x5012, 0x5014 and 0x5016.
        Report({{140, 2364}, {148, 43}});
    }
    Taken.clear();
    RunToStep(box, 80);
    Run(200);
    const Module_Korvex::TestRecord record = box.TestRecordCopy();
    EXPECT_DOUBLE_EQ(record.Points[0].Current, 2.6);
    // The stored factor of point 0 is 0, and 1000 stands in for it; a product with 0 would stay 0.
    EXPECT_TRUE(Wrote({0x5012, 1000, false})) << "2.6 / 2.6 x 1000";
    // 2.6 A expected over 2.364 A measured is about 1.1, and 1200 x 1.1 gives 1320. For point 2,
    // 2.6 / 0.043 is about 60, and the product of over 72000 does not fit a 16-bit word.
    EXPECT_TRUE(Wrote({0x5014, 1320, false})) << "1200 x 1.1";
    EXPECT_TRUE(Wrote({0x5016, 65535, false})) << "1200 x 60, limited";
    // The module's own copy of the parameter follows the write, without another read-back.
    EXPECT_EQ(box.Parameter(20), 1320);
    // A point without samples keeps its factor.
    EXPECT_DOUBLE_EQ(record.Points[3].Current, 0.0);
    EXPECT_FALSE(
        std::any_of(Taken.begin(), Taken.end(), [](const RegisterPair& p) { return p.reg == 0x5018; }));
}

TEST_F(KorvexSelfTest, WithRepeatTheLastStepIsFollowedByThePowerTestAtOnce) {
    Module_Korvex& box = Configured(0);
    Panel().TestRunning = 1;
    Panel().RepeatTest = 1;
    RunToStep(box, 81);
    Taken.clear();
    // The counter goes back from 81 to 78 here, which happens only because step 77 follows the
    // last step directly.
    RunToStep(box, 78);
    Run(200);
    // Step 81 switched every point off, then step 77 drove 0..5 high side and 6..11 low side.
    EXPECT_TRUE(Wrote({0x5000 | (502 + 27 * 11), 0, false}));
    // Each point has a block of 27 words from 502 on, so point 11 starts at 799 and point 6 at
    // 664.
    EXPECT_TRUE(Wrote({0x5000 | (502 + 27 * 6 + 1), 0, false}));
    EXPECT_TRUE(Wrote({0x5000 | 502, 0x2001, false}));
    EXPECT_EQ(Panel().TestRunning, 1);
}

TEST_F(KorvexSelfTest, TheEndStoresTheFactorsAndRestoresTheProgrammedMode) {
    Module_Korvex& box = Configured(3);
    Implement().Korvex.Serial = 0x13050007;
    Panel().ServiceMode = 3;
    Panel().TestRunning = 1;
    RunToStep(box, 81);
    Taken.clear();
    Run(500);
    EXPECT_EQ(Panel().TestRunning, 0) << "the box clears the flag after its last step";
    Run(2000);
    // The first two writes store the factors. The rest opens the box again, writes the mode from
    // the page and the serial number split into low word 0x0007 and high word 0x1305, and stores
    // them.
    const std::vector<RegisterPair> expected = {{0xFFD0, kKorvexGuard, false},
                                                {0xFFF0, kKorvexGuard, false},
                                                {0xFFE0, kKorvexRestore, false},
                                                {0xFFD0, kKorvexGuard, false},
                                                {0x5056, 3, false},
                                                {0x5004, 7, false},
                                                {0x5005, 0x1305, false},
                                                {0xFFF0, kKorvexGuard, false}};
    // The search wants the whole sequence in this order with nothing in between, so an extra write
    // or a swapped pair fails the test.
    const auto at = std::search(Taken.begin(), Taken.end(), expected.begin(), expected.end());
    EXPECT_NE(at, Taken.end()) << WritesText(Taken);
    EXPECT_FALSE(box.TestRecordCopy().Started);
}

TEST_F(KorvexSelfTest, StoppingFromThePageRestoresTheMode) {
    Module_Korvex& box = Configured(3);
    Panel().TestRunning = 1;
    RunToStep(box, 10);
    Panel().TestRunning = 0;
    // Starting the test also writes the restore command, so the earlier writes have to go before
    // the one caused by stopping can be recognised.
    Taken.clear();
    Run(100);
    EXPECT_TRUE(Wrote({0xFFE0, kKorvexRestore, false}));
    EXPECT_FALSE(box.TestRecordCopy().Started);
}

TEST_F(KorvexSelfTest, WithoutTheRestoreSettingTheTestDoesNotStart) {
    Module_Korvex& box = Configured(0);
    coordinator_->Setup->KorvexRestore = "";
    Panel().TestRunning = 1;
    Run(1000);
    // A refused start takes the page's flag back, so the page does not go on showing a running
    // test.
    EXPECT_EQ(Panel().TestRunning, 0);
    EXPECT_FALSE(Wrote({0xFFD0, kKorvexGuard, false}));
    EXPECT_NE(std::string(Panel().FirmwareStatus.NarrowText()).find("KorvexRestore"), std::string::npos);
    EXPECT_FALSE(box.TestRecordCopy().Started);
}

} // namespace
