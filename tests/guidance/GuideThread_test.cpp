#include "GuideThread.h"

#include "CurrentSetup.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UShellServices.h"
#include "TestPaths.h"

#include <string>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A thread that counts the coordinator's module resets.
class CountingThread : public GuideThread {
public:
    using GuideThread::GuideThread;
    bool ResetModules() override {
        ++resets;
        return GuideThread::ResetModules();
    }
    int resets = 0;
};

// The guidance thread's cycle and copies, run on the test's own thread: the thread is never started here.
class GuideCycle : public ::testing::Test {
protected:
    GuideData& Data() { return main_.Data(); }
    GuideThread& Thread() { return main_.Thread(); }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    GuideMain main_;
};

TEST_F(GuideCycle, TheFirstCycleHasNoTimeStepAndLaterOnesTheClocksAcrossItsWrap) {
    modes_.Simulate(true);
    // 10 ms before the 32-bit microsecond tick wraps.
    clock_.SetMonotonicMicroseconds((uint64_t{1} << 32) - 10000);
    Thread().Cycle();
    EXPECT_EQ(Thread().Counters().JobElapsed, 0.0);
    clock_.Advance(20000);
    Thread().Cycle();
    EXPECT_NEAR(Thread().Counters().JobElapsed * 3600, 0.020, 1e-12);
    clock_.Advance(35000);
    Thread().Cycle();
    EXPECT_NEAR(Thread().Counters().JobElapsed * 3600, 0.055, 1e-12);
    EXPECT_NEAR(Thread().Counters().OperatorTotal * 3600, 0.055, 1e-12);
    EXPECT_EQ(Thread().Counters().JobEngaged, 0.0); // nothing was engaged
}

TEST_F(GuideCycle, EngagedTimeCountsWhileEitherNodeIsEngaged) {
    modes_.Simulate(true);
    Thread().Cycle();
    Thread().ImplementNode().Engage(true, false);
    clock_.Advance(20000);
    Thread().Cycle();
    Thread().ImplementNode().Engage(false, false);
    clock_.Advance(20000);
    Thread().Cycle();
    EXPECT_NEAR(Thread().Counters().JobEngaged * 3600, 0.020, 1e-12);
    EXPECT_NEAR(Thread().Counters().OperatorEngaged * 3600, 0.020, 1e-12);
    EXPECT_NEAR(Thread().Counters().JobElapsed * 3600, 0.040, 1e-12);
}

TEST_F(GuideCycle, AChangedSteeringTypeResetsTheModulesOnceInTheNextCycle) {
    SimulateMode = false;
    CanSimulated = false;
    InterfaceOnly = false;
    CountingThread thread(Data(), main_);
    thread.Cycle(); // the remembered type starts at 0
    EXPECT_EQ(thread.resets, 1);
    thread.Cycle();
    EXPECT_EQ(thread.resets, 1);
    Data().CurrentVehicle()->Setup().SteerType = 3;
    thread.ExchangeSettings(GuideThread::Direction::IntoThread);
    EXPECT_EQ(thread.resets, 1);
    thread.Cycle();
    thread.Cycle();
    EXPECT_EQ(thread.resets, 2);

    // Neither the interface module alone nor a simulated bus has modules to reset.
    Data().CurrentVehicle()->Setup().SteerType = 4;
    thread.ExchangeSettings(GuideThread::Direction::IntoThread);
    InterfaceOnly = true;
    thread.Cycle();
    InterfaceOnly = false;
    CanSimulated = true;
    thread.Cycle();
    EXPECT_EQ(thread.resets, 2);
}

// Steering and implement are engaged; the queue is full of engage requests when the operator switches
// off: the refused posts still switch both off in the next cycle, and the queued engages do not switch
// them back on.
TEST_F(GuideCycle, ADisengageIsNeverLostToAFullQueue) {
    modes_.Simulate(true);
    Thread().VehicleNode().Engage(true, false);
    Thread().ImplementNode().Engage(true, false);
    ASSERT_TRUE(Thread().VehicleNode().IsEngaged(false));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Thread().Queue().Post(&GuideThread::SetVehicleEngaged, true));
        ASSERT_TRUE(Thread().Queue().Post(&GuideThread::SetImplementAuto, true));
    }
    EXPECT_FALSE(main_.ResetZeroXte()); // a refused post reports false
    EXPECT_FALSE(main_.SetImplementAuto(true));
    EXPECT_TRUE(main_.SetVehicleAuto(false));
    EXPECT_TRUE(main_.SetImplementAuto(false));
    EXPECT_EQ(Thread().Queue().Count(), 20u);

    Thread().Cycle();
    EXPECT_FALSE(Thread().VehicleNode().IsEngaged(false));
    EXPECT_FALSE(Thread().ImplementNode().IsEngaged(false));
    EXPECT_EQ(Thread().Queue().Count(), 0u);

    // Taken once: a later engage request is the operator's own again.
    Thread().Cycle();
    EXPECT_FALSE(Thread().VehicleNode().IsEngaged(false));
}

TEST_F(GuideCycle, ThePublishedStateIsTheThreadsAndTheBinListFollowsTheImplement) {
    clock_.SetMonotonicMicroseconds(123456789);
    GuideThread& thread = Thread();
    thread.VehicleNode().State().x = 400123;
    thread.ImplementNode().State().Applicator.Speed = 2.5;
    thread.ImplementNode().Applicator.Bins.At(0).State().Applied = 42;
    thread.ImplementNode().Applicator.Fans.At(0).SetSpeed(30);
    thread.Receiver(0)->zone = 55;
    thread.Receiver(1)->utc.Hour = 13;
    thread.PCManager::State->SupplyVoltage1 = 12.6;
    BinList& bins = Data().CurrentImplement()->Applicator.Bins;
    bins.SetCount(3);
    Data().CurrentImplement()->Applicator.Fans.SetCount(1);
    Data().Receivers.SetCount(1);

    thread.PublishState();
    EXPECT_EQ(Data().SnapshotTime, 123456789u);
    EXPECT_EQ(Data().Interface.State->SupplyVoltage1, 12.6);
    EXPECT_EQ(Data().CurrentVehicle()->State().x, 400123.0);
    EXPECT_EQ(Data().CurrentImplement()->State().Applicator.Speed, 2.5);
    EXPECT_EQ(thread.ImplementNode().Applicator.Bins.Count(), 3u); // grown before the copy
    EXPECT_EQ(bins.At(0).State().Applied, 42.0);
    EXPECT_EQ(Data().CurrentImplement()->Applicator.Fans.At(0).Speed, 30.0);
    ASSERT_EQ(Data().Receivers.Count(), 2u);
    EXPECT_EQ(Data().Receivers.At(0).zone, 55);
    EXPECT_EQ(Data().Receivers.At(1).utc.Hour, 13);
    EXPECT_EQ(Data().ReceiverZone(), 55); // what the runline export falls back on
}

TEST_F(GuideCycle, TheSettingsCopyTakesEveryRecordIntoTheThread) {
    GuideThread& thread = Thread();
    Data().Interface.Setup->Com = UCommPortSetup(4, 115200);
    Data().CurrentVehicle()->Setup().Title = "Tractor";
    Data().CurrentImplement()->Setup().Width = 24;
    BinList& bins = Data().CurrentImplement()->Applicator.Bins;
    bins.SetCount(2);
    bins.At(1).Setup().Size = 3000;
    Data().CurrentImplement()->Applicator.Fans.At(0).Ratio = 0.5;
    Data().Ports.At(1).settings = UCommPortSetup(7, 38400);
    Data().Receivers.At(2); // a third receiver
    Data().BaseReceiver.IsBase = true;
    Data().MerivanePort = UCommPortSetup(6, 19200);

    thread.ExchangeSettings(GuideThread::Direction::IntoThread);
    EXPECT_EQ(thread.PCManager::Setup->Com.Port, 4);
    EXPECT_EQ(thread.VehicleNode().Setup().Title, UString("Tractor"));
    EXPECT_EQ(thread.ImplementNode().Setup().Width, 24.0);
    ASSERT_EQ(thread.ImplementNode().Applicator.Bins.Count(), 2u);
    EXPECT_EQ(thread.ImplementNode().Applicator.Bins.At(1).Setup().Size, 3000.0);
    EXPECT_EQ(thread.ImplementNode().Applicator.Fans.At(0).Ratio, 0.5);
    EXPECT_EQ(thread.Receiver(1)->GetPort()->settings.Port, 7);
    EXPECT_EQ(thread.ReceiverCount(), 3u);
    EXPECT_TRUE(thread.BaseReceiver().IsBase);
    EXPECT_EQ(thread.SerialBoxLink().PortSetting->Port, 6);

    // Fewer receivers in the data never take the nodes' two away.
    Data().Receivers.SetCount(1);
    thread.ExchangeSettings(GuideThread::Direction::IntoThread);
    EXPECT_EQ(thread.ReceiverCount(), 2u);
    EXPECT_EQ(thread.VehicleNode().Receiver(), thread.Receiver(0));
    EXPECT_EQ(thread.ImplementNode().Receiver(), thread.Receiver(1));
}

// The operator chose another vehicle and implement after the thread took its settings: the thread's
// changes go back to the records they came from.
TEST_F(GuideCycle, TheCopyBackLandsOnTheRecordsTheSettingsCameFrom) {
    GuideThread& thread = Thread();
    Data().Vehicles.At(0).Setup().Title = "First";
    Data().Vehicles.At(1).Setup().Title = "Second";
    Data().Implements.At(1).Setup().Title = "Other";
    thread.ExchangeSettings(GuideThread::Direction::IntoThread);
    Data().Vehicles.SetCurrentIndex(1);
    Data().Implements.SetCurrentIndex(1);
    thread.VehicleNode().Setup().Nav.XZero = 1.5;
    thread.ImplementNode().Setup().Offset = 0.25;
    thread.PCManager::Setup->TouchDisabled = true;

    thread.ExchangeSettings(GuideThread::Direction::BackToData);
    EXPECT_EQ(Data().Vehicles.At(0).Setup().Nav.XZero, 1.5);
    EXPECT_EQ(Data().Vehicles.At(0).Setup().Title, UString("First"));
    EXPECT_EQ(Data().Vehicles.At(1).Setup().Nav.XZero, 0.0);
    EXPECT_EQ(Data().Vehicles.At(1).Setup().Title, UString("Second"));
    EXPECT_EQ(Data().Implements.At(0).Setup().Offset, 0.25);
    EXPECT_EQ(Data().Implements.At(1).Setup().Offset, 0.0);
    EXPECT_TRUE(Data().Interface.Setup->TouchDisabled);

    // A record removed meanwhile gets nothing, and no other record does.
    Data().Vehicles.DeleteAt(0);
    thread.VehicleNode().Setup().Nav.XZero = 2.5;
    thread.ExchangeSettings(GuideThread::Direction::BackToData);
    EXPECT_EQ(Data().Vehicles.At(0).Setup().Nav.XZero, 0.0);
}

// A thread that counts the notices that its own copy of the settings changed.
class NoticeThread : public GuideThread {
public:
    using GuideThread::GuideThread;
    void SettingsChanged() override {
        ++notices;
        GuideThread::SettingsChanged();
    }
    int notices = 0;
};

// The spray controller box takes its setup with the settings; what the switch box sets lands in the
// thread's copy and reaches the pages' record only through the copy-back.
TEST_F(GuideCycle, TheSerialBoxesTakeTheirSetupWithTheSettingsAndGiveTheSwitchMasksBackThroughIt) {
    NoticeThread thread(Data(), main_);
    auto* spray = new Merivane::Module_Lunvesk;
    thread.SerialBoxLink().AddModule(spray);
    thread.SerialBoxLink().AddModule(new Merivane::Module_SwitchBox);
    ImplementTypeStatic& record = *Data().CurrentImplement();
    record.Setup().Applicator.PulsesPerLitre = 720;
    record.Applicator.Bins.At(0).Setup().Rate.Area = 150;
    thread.ExchangeSettings(GuideThread::Direction::IntoThread);
    EXPECT_EQ(spray->Setup().PulsesPerLitre, 720.0);
    EXPECT_EQ(spray->Setup().Rate, 150.0);

    // Switch 1 off.
    uint8_t reply[18] = {80, 1, 0x0E};
    uint8_t wire[Merivane::kMaxEncodedFrame];
    const size_t size = Merivane::EncodeFrame(
        Merivane::Module_SwitchBox::kType, Merivane::Module_SwitchBox::kAddress, reply, sizeof reply, wire);
    thread.SerialBoxLink().TakeBytes(wire, static_cast<uint32_t>(size));
    EXPECT_EQ(thread.notices, 1);
    EXPECT_EQ(thread.ImplementNode().Setup().Applicator.SwitchEnable, Bits256(0xFFFFFFFEu));
    EXPECT_EQ(record.Setup().Applicator.SwitchEnable, Bits256());
    thread.ExchangeSettings(GuideThread::Direction::BackToData);
    EXPECT_EQ(record.Setup().Applicator.SwitchEnable, Bits256(0xFFFFFFFEu));
}

// The thread takes the layout itself, not a copy, and gives back the one it held for the caller to release;
// the trackers then load their segments afresh.
TEST_F(GuideCycle, TakingALayoutSwapsItInAndGivesBackTheOneBefore) {
    MapLayout paths;
    paths.At(1).PassNumber = -1;
    paths.At(1).Line.Add(UVector::Coord2(1, 2));
    const auto first = std::make_shared<const GuideLayout>(std::move(paths));
    EXPECT_EQ(paths.Count(), 0u); // taken over, not copied
    const auto serial = [this] {
        Thread().PublishState();
        return Data().LayoutState.Serial;
    };
    const int32_t start = serial();
    const GuideLayoutPtr before = Thread().TakeLayout(first);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(&Thread().Layout(), &first->Paths());
    ASSERT_EQ(Thread().Layout().Count(), 2u);
    EXPECT_EQ(Thread().Layout().Get(1).PassNumber, -1);
    EXPECT_EQ(Thread().Layout().Get(1).Line.Count(), 1u);
    EXPECT_EQ(serial(), start + 1);
    EXPECT_EQ(Thread().TakeLayout(std::make_shared<const GuideLayout>()), first);
    EXPECT_EQ(first.use_count(), 1); // the thread holds it no longer
    EXPECT_EQ(Thread().Layout().Count(), 0u);
    EXPECT_EQ(serial(), start + 2);
}

// A recorded receiver file replaces the live receivers in simulate mode: its lines go to the vehicle's
// receiver, or to the implement's when only that one has a port.
TEST_F(GuideCycle, TheReplayFeedsTheVehicleReceiverOrTheOnlyOneWithAPort) {
    modes_.Simulate(true);
    clock_.SetUtc({2026, 12, 17, 8, 15, 0, 0});
    const UString log((TestPath("gnss") + "/logs/nmea-rtk.log").c_str());
    struct Case {
        const char* what;
        uint8_t vehiclePort, implementPort;
        uint32_t fed;
    } cases[] = {{"both ports", 1, 2, 0}, {"no ports", 0, 0, 0}, {"only the implement's port", 0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuideMain main;
        main.Ports.At(0).settings.Port = c.vehiclePort;
        main.Ports.At(1).settings.Port = c.implementPort;
        main.Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
        ASSERT_TRUE(ReplayFile().Open(log, UFile::ModeRead | UFile::ModeText));
        main.Thread().Cycle();
        ReplayFile().Close();
        const GPS::OEM& fed = *main.Thread().Receiver(c.fed);
        const GPS::OEM& other = *main.Thread().Receiver(1 - c.fed);
        // The first fix sets the time base; the replay stops at the next one.
        EXPECT_EQ(fed.utc.Hour, 13);
        EXPECT_EQ(fed.utc.Minute, 28);
        EXPECT_EQ(fed.utc.Second, 19);
        EXPECT_EQ(fed.utc.Millisecond, 700);
        EXPECT_EQ(other.utc.Hour, 0);
    }
}

TEST_F(GuideCycle, ClearingTheOffsetsZeroesThemAndMovesTheSimulatedMachine) {
    modes_.Simulate(true);
    Thread().Receiver(0)->offset = UVector::Coord3(1.5, -2, 0.1);
    Thread().Receiver(1)->offset = UVector::Coord3(0.5, 0.5, 0);
    EXPECT_TRUE(Thread().ClearOffsets());
    EXPECT_EQ(Thread().VehicleNode().State().x, 1.5);
    EXPECT_EQ(Thread().VehicleNode().State().y, -2.0);
    EXPECT_EQ(Thread().ImplementNode().State().x, 0.5);
    EXPECT_EQ(Thread().Receiver(0)->offset.x, 0.0);
    EXPECT_EQ(Thread().Receiver(1)->offset.y, 0.0);
}

// The nav units find the nodes' filters through the current setup while the thread lives; the
// coordinator's reset of a role resets its filter.
TEST_F(GuideCycle, TheNodesNavFiltersServeTheNavUnits) {
    {
        GuideMain main;
        GuideThread& thread = main.Thread();
        EXPECT_EQ(CAN::CurrentSetup::NavFilter(false), &thread.VehicleNode().Nav);
        EXPECT_EQ(CAN::CurrentSetup::NavFilter(true), &thread.ImplementNode().Nav);
        for (NavFilter* filter : {&thread.VehicleNode().Nav, &thread.ImplementNode().Nav}) {
            for (int i = 0; i < 20; ++i)
                filter->Update(0.5, false, true);
            ASSERT_TRUE(filter->IsCalibrated());
        }
        static_cast<ControlNode&>(thread.VehicleNode()).ResetNavAttitude();
        EXPECT_FALSE(thread.VehicleNode().Nav.IsCalibrated());
        EXPECT_TRUE(thread.ImplementNode().Nav.IsCalibrated());
        static_cast<ControlNode&>(thread.ImplementNode()).ResetNavAttitude();
        EXPECT_FALSE(thread.ImplementNode().Nav.IsCalibrated());
    }
    EXPECT_EQ(CAN::CurrentSetup::NavFilter(false), nullptr);
    EXPECT_EQ(CAN::CurrentSetup::NavFilter(true), nullptr);
}

// Zeroing moves the receiver by the tracked point's offset from the path, on top of the offset it
// already has: zeroing again after the first took effect changes nothing.
TEST_F(GuideCycle, ZeroingTheOffsetsAddsToTheOffsetHeld) {
    for (const bool simulate : {false, true}) {
        SCOPED_TRACE(simulate);
        modes_.Simulate(simulate);
        GuideMain main;
        GuideThread& thread = main.Thread();
        GPS::OEM& receiver = *thread.Receiver(0);
        receiver.offset = UVector::Coord3(0.5, 0, 0.25);
        thread.VehicleNode().Guide.TrackerB.Offset = UVector::Coord2(0.3, -0.2);
        EXPECT_TRUE(thread.ZeroOffsets());
        EXPECT_NEAR(receiver.offset.x, 0.2, 1e-12);
        EXPECT_NEAR(receiver.offset.y, 0.2, 1e-12);
        EXPECT_EQ(receiver.offset.z, 0.25);
        EXPECT_NEAR(thread.VehicleNode().State().x, simulate ? -0.3 : 0.0, 1e-12);
        thread.VehicleNode().Guide.TrackerB.Offset = UVector::Coord2();
        EXPECT_TRUE(thread.ZeroOffsets());
        EXPECT_NEAR(receiver.offset.x, 0.2, 1e-12);
    }
}

TEST_F(GuideCycle, ResettingTheCrossTrackClearsTheVehiclesStatusFlags) {
    Thread().VehicleNode().State().StatusFlags = 0x1F;
    EXPECT_TRUE(main_.ResetZeroXte());
    Thread().Cycle();
    EXPECT_EQ(Thread().VehicleNode().State().StatusFlags, 0);
}

} // namespace
