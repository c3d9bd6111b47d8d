#include "GuideMain.h"

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "TempFolderTest.h"
#include "TestRunlines.h"
#include "TimeSource.h"
#include "UFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr int32_t kBound = 10000; // ms

// The façade with a farm tree in a fresh folder: farm "Home", field "Paddock".
class Facade : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        modes_.Simulate(true);
        main_.Farms.SetName(UString((dir_ / "Farm").c_str()));
        main_.Farms.AddNew().SetName("Home");
        main_.Farms.Current().Fields.AddNew().SetName("Paddock");
    }
    void TearDown() override {
        main_.Stop();
        EXPECT_TRUE(main_.Thread().Stop(kBound));
        TempFolderTest::TearDown();
    }

    std::filesystem::path FieldFile() {
        return UFile::NativePath(main_.CurrentField()->DescriptionPath(UString("Field")));
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    CycleSleeper sleeper_{clock_};
    platform::ScopedSleeper installed_{sleeper_};
    RunModes modes_;
    GuideMain main_;
};

TEST_F(Facade, ItsGuidanceDataIsTheModels) {
    EXPECT_EQ(GuideModel::Instance(), &main_.Data());
    EXPECT_TRUE(main_.Flag);
    EXPECT_EQ(main_.Ports.Count(), 2u);
    EXPECT_EQ(main_.Receivers.Count(), 2u);
    EXPECT_EQ(main_.CurrentField()->Name(), UString("Paddock"));
}

TEST_F(Facade, StartCopiesTheSettingsAndTheLayoutAndASecondStartChangesNothing) {
    main_.CurrentVehicle()->Setup().Title = "Tractor";
    main_.Layout.At(0).PassNumber = 4;
    ASSERT_TRUE(main_.Start());
    EXPECT_EQ(main_.Thread().VehicleNode().Setup().Title, UString("Tractor"));
    EXPECT_EQ(main_.Thread().Layout().Count(), 1u);
    main_.CurrentVehicle()->Setup().Title = "Other";
    EXPECT_FALSE(main_.Start());
    EXPECT_TRUE(main_.SetReceiverHold(false)); // a barrier: the thread runs its queue
    EXPECT_EQ(main_.Thread().VehicleNode().Setup().Title, UString("Tractor"));

    // Stopped, it starts again with the settings of that moment.
    main_.Stop();
    ASSERT_TRUE(main_.Thread().Stop(kBound));
    ASSERT_TRUE(main_.Start());
    EXPECT_EQ(main_.Thread().VehicleNode().Setup().Title, UString("Other"));
}

TEST_F(Facade, TheReceiverHoldIsSentAndHeld) {
    EXPECT_FALSE(main_.SetReceiverHold(true)); // no thread to run it
    ASSERT_TRUE(main_.Start());
    EXPECT_TRUE(main_.SetReceiverHold(true));
    EXPECT_TRUE(main_.Thread().ReceiverHold());
    EXPECT_TRUE(main_.SetReceiverHold(false));
    EXPECT_FALSE(main_.Thread().ReceiverHold());
}

// The engage permission does not hold: switching on posts a switch-off.
TEST_F(Facade, EngagingWithoutPermissionSwitchesOff) {
    main_.Thread().VehicleNode().Engage(true, false);
    ASSERT_TRUE(main_.Start());
    EXPECT_FALSE(main_.CanEngage());
    EXPECT_TRUE(main_.SetVehicleAuto(true));
    EXPECT_TRUE(main_.SetReceiverHold(false)); // runs after the posted call
    EXPECT_FALSE(main_.Thread().VehicleNode().IsEngaged(false));
}

TEST_F(Facade, StopWhileRecordingFinishesTheRecordingAndSavesTheFieldOnce) {
    ASSERT_TRUE(main_.Start());
    main_.Stop();
    EXPECT_FALSE(std::filesystem::exists(FieldFile())); // nothing recorded, nothing saved
    ASSERT_TRUE(main_.Thread().Stop(kBound));

    main_.Runline.Recording = true;
    main_.Runline.Wanted = true;
    main_.Stop();
    EXPECT_FALSE(main_.Runline.Recording);
    EXPECT_FALSE(main_.Runline.Wanted);
    EXPECT_TRUE(std::filesystem::exists(FieldFile()));
    std::filesystem::remove(FieldFile());
    main_.Stop();
    EXPECT_FALSE(std::filesystem::exists(FieldFile()));
}

TEST_F(Facade, RebuildingTheLayoutHandsTheCurrentFieldsPassesToTheThread) {
    GPSField& field = *main_.CurrentField();
    field.Width = 10;
    field.Runlines.Add() = MakeRunline(GPSRunline::kStraightAB, {{500000, 6000000}, {500000, 6000200}});
    ASSERT_TRUE(main_.Start());
    EXPECT_TRUE(main_.RebuildLayout());
    EXPECT_GT(main_.Layout.Count(), 1u);
    EXPECT_EQ(main_.Thread().Layout().Count(), main_.Layout.Count());
    EXPECT_FALSE(main_.LayoutFlag);
}

TEST_F(Facade, ProcessRunsTheFacadesQueuedCalls) {
    ASSERT_TRUE(main_.Queue().Post(&GuideMain::ResetZeroXte));
    EXPECT_TRUE(main_.Process());
    EXPECT_EQ(main_.Queue().Count(), 0u);
    EXPECT_EQ(main_.Thread().Queue().Count(), 1u); // what the call posted, for the thread's next cycle
}

} // namespace
