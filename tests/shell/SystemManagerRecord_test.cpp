// The record-point decision on the real guidance data: points go to the current job's trail file, with
// the receiver's accuracy and the implement's width, and the pending point is flushed at the end.

#include "ShellTest.h"

#include "GPSFarm.h"
#include "Gpsmain.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Recording : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        system->LoadSettings();
        system->StopLoadThread();
        ImplementSetup& setup = guide->Data().CurrentImplement()->Setup();
        setup.GuideMode = 0;
        setup.RecordMode = RecordInputs::kRecordAlways;
        setup.Width = 6;
        system->RecordConserve = false;
        system->RecordDistance = 2;
        RunHold = false;
        FlushActive = false;
    }
    void TearDown() override {
        RunHold = false;
        FlushActive = false;
        ShellTest::TearDown();
    }
    // The implement moved to (x, y), heading east, then one decision.
    void DriveTo(double x, double y) {
        ImplementState& state = guide->Data().CurrentImplement()->State();
        state.x = x;
        state.y = y;
        state.Attitude.z = 90;
        system->UpdateRecording();
    }
    GPSJob* Job() { return guide->Data().CurrentJob(); }
};

} // namespace

TEST_F(Recording, AlwaysRecordingPutsAPointEveryRecordDistanceIntoTheJobsTrail) {
    GuideData& data = guide->Data();
    data.Receivers.At(0).sigma.x = 0.25;
    data.Receivers.At(0).sigma.z = 0.5;
    data.Receivers.At(1).sigma.x = 0.75;
    data.Receivers.At(1).sigma.z = 1.5;
    ASSERT_GE(data.Ports.Count(), 2u);
    data.Ports.At(0).settings.Port = 0;
    data.Ports.At(1).settings.Port = 0;
    for (int step = 0; step <= 20; ++step)
        DriveTo(1000.0 + step * 0.5, 2000.0);
    ASSERT_NE(Job(), nullptr) << "the first point made the field's first job";
    // 10 m driven: a point at the start and one every 2 m.
    EXPECT_EQ(Job()->Count(), 6u);
    EXPECT_TRUE(system->RecordingActive());
    EXPECT_TRUE(guide->Recording);
    const GPSPoint& first = Job()->At(0);
    EXPECT_DOUBLE_EQ(first.x, 1000.0);
    EXPECT_DOUBLE_EQ(first.Second.x, 6.0) << "the implement's width";
    EXPECT_DOUBLE_EQ(first.Second.y, 0.25) << "the receiver's horizontal accuracy";
    EXPECT_DOUBLE_EQ(first.Second.z, 0.5);
    EXPECT_FLOAT_EQ(first.Value, 90.0f);

    // Which receiver's accuracy the point takes follows the receivers that have a port.
    const struct {
        uint8_t vehicle, implement;
        double horizontal, vertical;
    } ports[] = {{0, 0, 0.25, 0.5}, {1, 0, 0.25, 0.5}, {0, 2, 0.75, 1.5}, {1, 2, 0.25, 1.5}};
    double x = 1010.0;
    for (const auto& c : ports) {
        data.Ports.At(0).settings.Port = c.vehicle;
        data.Ports.At(1).settings.Port = c.implement;
        x += 2.5;
        DriveTo(x, 2000.0);
        const GPSPoint& last = Job()->At(Job()->Count() - 1);
        EXPECT_DOUBLE_EQ(last.x, x);
        EXPECT_DOUBLE_EQ(last.Second.y, c.horizontal) << int(c.vehicle) << int(c.implement);
        EXPECT_DOUBLE_EQ(last.Second.z, c.vertical) << int(c.vehicle) << int(c.implement);
    }
    EXPECT_EQ(Job()->Count(), 10u);

    // Half a metre on, then the end of the run: the pending point is recorded however short the step.
    DriveTo(x + 0.5, 2000.0);
    EXPECT_EQ(Job()->Count(), 10u);
    system->FlushPendingRecord();
    EXPECT_EQ(Job()->Count(), 11u);
    EXPECT_FALSE(system->RecordingActive());
    EXPECT_FALSE(guide->Recording);

    // The trail file holds every point.
    const UString path = Job()->TrailPath();
    GPSTrail::CloseAppendFile();
    std::string file = UString(path).NarrowText();
    for (char& c : file)
        if (c == '\\') c = '/';
    std::ifstream in(file);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++lines;
    EXPECT_EQ(lines, 11);
}

TEST_F(Recording, RecordingOnTheRunSwitchWaitsForIt) {
    guide->Data().CurrentImplement()->Setup().RecordMode = RecordInputs::kRecordRunning;
    for (int step = 0; step <= 10; ++step)
        DriveTo(500.0 + step, 700.0);
    EXPECT_TRUE(Job() == nullptr || Job()->Count() == 0) << "held: nothing recorded";
    EXPECT_FALSE(system->RecordingActive());
    RunHold = true;
    for (int step = 0; step <= 10; ++step)
        DriveTo(520.0 + step, 700.0);
    ASSERT_NE(Job(), nullptr);
    EXPECT_GE(Job()->Count(), 5u);
    EXPECT_TRUE(system->RecordingActive());
    // The switch off: the point at the change ends the recording.
    RunHold = false;
    const uint32_t before = Job()->Count();
    DriveTo(531.0, 700.0);
    EXPECT_EQ(Job()->Count(), before + 1);
    DriveTo(540.0, 700.0);
    EXPECT_EQ(Job()->Count(), before + 1);
    EXPECT_FALSE(system->RecordingActive());
}

TEST_F(Recording, EverySectionChangeIsKeptHoweverCloseToTheLastPoint) {
    // Two sections of 3 m: cells 0 to 127 are the left one's, 128 to 255 the right one's.
    ImplementTypeStatic& implement = *guide->Data().CurrentImplement();
    implement.Setup().GuideMode = RecordInputs::kSectionControl;
    implement.Setup().Applicator.Widths.SetCount(2);
    implement.Setup().Applicator.Widths.Get(0) = 3;
    implement.Setup().Applicator.Widths.Get(1) = 3;
    ApplicatorState& applicator = implement.State().Applicator;
    applicator.ApplicationOn = 1;
    // The left section on, then 5 cm on the right one too (two changes the section control saw one
    // after the other), then 3 cm on both off.
    const struct {
        double x;
        bool left, right;
    } steps[] = {{300.0, true, false}, {300.05, true, true}, {300.08, false, false}};
    for (const auto& step : steps) {
        applicator.SectionOutput.SetAll(false);
        applicator.SectionOutput.Set(0, step.left);
        applicator.SectionOutput.Set(1, step.right);
        DriveTo(step.x, 400.0);
    }
    ASSERT_NE(Job(), nullptr);
    ASSERT_EQ(Job()->Count(), 3u) << "every change a point";
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(Job()->At(i).x, steps[i].x);
        EXPECT_EQ(Job()->At(i).Sections.Test(10), steps[i].left);
        EXPECT_EQ(Job()->At(i).Sections.Test(200), steps[i].right);
    }
    applicator.ApplicationOn = 0;
    applicator.SectionOutput.SetAll(false);
}
