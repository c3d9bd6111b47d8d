#include "GuideMain.h"

#include "FacadeTest.h"
#include "TestRunlines.h"
#include "TimeSource.h"
#include "UFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class Facade : public FacadeTest {
protected:
    std::filesystem::path FieldFile() {
        return UFile::NativePath(main.CurrentField()->DescriptionPath(UString("Field")));
    }
};

TEST_F(Facade, ItsGuidanceDataIsTheModels) {
    EXPECT_EQ(GuideModel::Instance(), &main.Data());
    EXPECT_TRUE(main.Flag);
    EXPECT_EQ(main.Ports.Count(), 2u);
    EXPECT_EQ(main.Receivers.Count(), 2u);
    EXPECT_EQ(main.CurrentField()->Name(), UString("Paddock"));
}

TEST_F(Facade, StartCopiesTheSettingsAndTheLayoutAndASecondStartChangesNothing) {
    main.CurrentVehicle()->Setup().Title = "Tractor";
    main.EditLayout().At(0).PassNumber = 4;
    ASSERT_TRUE(main.Start());
    EXPECT_EQ(main.Thread().VehicleNode().Setup().Title, UString("Tractor"));
    EXPECT_EQ(main.Thread().Layout().Count(), 1u);
    main.CurrentVehicle()->Setup().Title = "Other";
    EXPECT_FALSE(main.Start());
    EXPECT_TRUE(main.SetReceiverHold(false)); // a barrier: the thread runs its queue
    EXPECT_EQ(main.Thread().VehicleNode().Setup().Title, UString("Tractor"));

    // Stopped, it starts again with the settings of that moment.
    main.Stop();
    ASSERT_TRUE(main.Thread().Stop(GuideEngine::kBound));
    ASSERT_TRUE(main.Start());
    EXPECT_EQ(main.Thread().VehicleNode().Setup().Title, UString("Other"));
}

TEST_F(Facade, TheReceiverHoldIsSentAndHeld) {
    EXPECT_FALSE(main.SetReceiverHold(true)); // no thread to run it
    ASSERT_TRUE(main.Start());
    EXPECT_TRUE(main.SetReceiverHold(true));
    EXPECT_TRUE(main.Thread().ReceiverHold());
    EXPECT_TRUE(main.SetReceiverHold(false));
    EXPECT_FALSE(main.Thread().ReceiverHold());
}

// The engage permission does not hold: switching on posts a switch-off.
TEST_F(Facade, EngagingWithoutPermissionSwitchesOff) {
    main.Thread().VehicleNode().Engage(true, false);
    ASSERT_TRUE(main.Start());
    EXPECT_FALSE(main.CanEngage());
    EXPECT_TRUE(main.SetVehicleAuto(true));
    EXPECT_TRUE(main.SetReceiverHold(false)); // runs after the posted call
    EXPECT_FALSE(main.Thread().VehicleNode().IsEngaged(false));
}

TEST_F(Facade, StopWhileRecordingFinishesTheRecordingAndSavesTheFieldOnce) {
    ASSERT_TRUE(main.Start());
    main.Stop();
    EXPECT_FALSE(std::filesystem::exists(FieldFile())); // nothing recorded, nothing saved
    ASSERT_TRUE(main.Thread().Stop(GuideEngine::kBound));

    main.Runline.Recording = true;
    main.Runline.Wanted = true;
    main.Stop();
    EXPECT_FALSE(main.Runline.Recording);
    EXPECT_FALSE(main.Runline.Wanted);
    EXPECT_TRUE(std::filesystem::exists(FieldFile()));
    std::filesystem::remove(FieldFile());
    main.Stop();
    EXPECT_FALSE(std::filesystem::exists(FieldFile()));
}

TEST_F(Facade, RebuildingTheLayoutHandsTheCurrentFieldsPassesToTheThread) {
    GPSField& field = *main.CurrentField();
    field.Width = 10;
    field.Runlines.Add() = MakeRunline(GPSRunline::kStraightAB, {{500000, 6000000}, {500000, 6000200}});
    ASSERT_TRUE(main.Start());
    EXPECT_TRUE(main.RebuildLayout());
    EXPECT_GT(main.Layout().Count(), 1u);
    EXPECT_EQ(main.Thread().Layout().Count(), main.Layout().Count());
    EXPECT_FALSE(main.LayoutFlag);
}

// The farm offset needs to know that the shift it applies has been taken back: a sent call, answered.
TEST_F(Facade, TheZeroXteShiftIsTakenBackWholeOnlyByARunningThread) {
    GPS::OEM& receiver = *main.Thread().Receiver(0);
    receiver.offset = UVector::Coord3(3.5, -2.25, 0.5);
    UVector::Coord3 taken(9, 9, 9);
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    EXPECT_FALSE(main.TakeBackZeroXte(taken, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::Refused);
    EXPECT_EQ(taken.x, 9);
    EXPECT_EQ(receiver.offset.x, 3.5);

    main.Thread().VehicleNode().State().StatusFlags = 0x1F;
    ASSERT_TRUE(main.Start());
    ASSERT_TRUE(main.TakeBackZeroXte(taken, &status));
    EXPECT_EQ(status, CommandQueue::SendStatus::Done);
    EXPECT_EQ(taken.x, 3.5);
    EXPECT_EQ(taken.y, -2.25);
    main.Stop();
    ASSERT_TRUE(main.Thread().Stop(kBound));
    EXPECT_EQ(receiver.offset.x, 0);
    EXPECT_EQ(receiver.offset.y, 0);
    EXPECT_EQ(main.Thread().VehicleNode().State().StatusFlags, 0);
}

// The map menu's zero and un-zero: posted, never waited for; zeroing moves the vehicle receiver by the
// tracked point's offset from the path, twice in a row by twice that, and un-zeroing takes it all back.
TEST_F(Facade, ZeroXteIsPostedAndUndoneByTheUnZeroPosts) {
    GPS::OEM& receiver = *main.Thread().Receiver(0);
    main.Thread().VehicleNode().Guide.TrackerB.Offset = UVector::Coord2(1.5, -0.25);
    GuideThread::Commands& queue = main.Thread().Queue();
    ASSERT_TRUE(main.ZeroXte());
    ASSERT_TRUE(main.ZeroXte());
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(receiver.offset.x, 0) << "nothing happens before the thread runs the calls";
    queue.Drain(main.Thread());
    EXPECT_DOUBLE_EQ(receiver.offset.x, -3.0);
    EXPECT_DOUBLE_EQ(receiver.offset.y, 0.5);

    main.Thread().VehicleNode().State().StatusFlags = 0x1F;
    ASSERT_TRUE(main.UndoZeroXte());
    ASSERT_TRUE(main.ResetZeroXte());
    queue.Drain(main.Thread());
    EXPECT_EQ(receiver.offset.x, 0);
    EXPECT_EQ(receiver.offset.y, 0);
    EXPECT_EQ(main.Thread().VehicleNode().State().StatusFlags, 0);

    // A full queue refuses the post, and says so.
    while (queue.Post(&GuideThread::ClearVehicleFlags)) {
    }
    EXPECT_FALSE(main.ZeroXte());
    queue.Drain(main.Thread());
}

TEST_F(Facade, ProcessRunsTheFacadesQueuedCalls) {
    ASSERT_TRUE(main.Queue().Post(&GuideMain::ResetZeroXte));
    EXPECT_TRUE(main.Process());
    EXPECT_EQ(main.Queue().Count(), 0u);
    EXPECT_EQ(main.Thread().Queue().Count(), 1u); // what the call posted, for the thread's next cycle
}

TEST_F(Facade, TheSectionMaskIsPostedToTheThreadsNextCycle) {
    ASSERT_TRUE(main.SetSectionMask(Bits256(0x5)));
    ASSERT_EQ(main.Thread().Queue().Count(), 1u);
    main.Thread().Queue().Drain(main.Thread());
    EXPECT_EQ(main.Thread().ImplementNode().Applicator.State().SectionRequest, Bits256(0x5));
}

// The run screen may engage near the current path, or when steering is engaged already; the implement's
// side counts when only its receiver has a port.
TEST_F(Facade, EngagingNeedsAPathAndTheGuidedPointNearIt) {
    EXPECT_FALSE(main.CanEngage()); // no layout
    main.EditLayout().At(0).Line.Add(UVector::Coord2(0, 0));
    EXPECT_FALSE(main.CanEngage()); // one point
    main.EditLayout().At(0).Line.Add(UVector::Coord2(0, 100));
    VehicleState& vehicle = main.CurrentVehicle()->State();
    ImplementState& implement = main.CurrentImplement()->State();
    ImplementSetup& implementSetup = main.CurrentImplement()->Setup();
    implementSetup.Width = 6;
    implementSetup.OverlapWidth = 0;
    main.Ports.At(0).settings.Port = 1;
    struct Case {
        double vehicleXTrack, implementXTrack, width;
        bool implementPortOnly, engaged, expected;
    } cases[] = {
        {5, 50, 6, false, false, true},
        {-9.9, 50, 6, false, false, true},
        {12, 0, 6, false, false, false},
        {12, 0, 30, false, false, true},
        {100, 0, 6, false, true, true},
        {50, 5, 6, true, false, true},
        {5, 50, 6, true, false, false},
        // At the thresholds: below 10 m, or below half the swath; not at them.
        {9.9, 0, 6, false, false, true},
        {10.0, 0, 6, false, false, false},
        {10.0, 0, 24, false, false, true},
        {12.0, 0, 24, false, false, false},
        {12.5, 0, 24, false, false, false},
        {12.5, 0, 24, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicleXTrack);
        vehicle.XTrack = c.vehicleXTrack;
        implement.XTrack = c.implementXTrack;
        implementSetup.Width = c.width;
        main.Ports.At(0).settings.Port = c.implementPortOnly ? 0 : 1;
        main.Ports.At(1).settings.Port = c.implementPortOnly ? 2 : 0;
        main.VehicleEngaged = c.engaged;
        EXPECT_EQ(main.CanEngage(), c.expected);
    }
    // The implement's steering engaged counts as well.
    main.VehicleEngaged = false;
    main.ImplementEngaged = true;
    vehicle.XTrack = 100;
    main.Ports.At(0).settings.Port = 1;
    EXPECT_TRUE(main.CanEngage());
}

} // namespace
