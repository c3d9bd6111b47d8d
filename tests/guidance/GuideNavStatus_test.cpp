// What the hand-over publishes for the status page's nav view: the raw readings of a multi-purpose
// controller whose nav unit feeds the vehicle's filter, scripted on the virtual bus, beside the filter's
// zeros and the steering's cross-track. The cycles run on the test's own thread on the fake clock.

#include "GuideThread.h"

#include "GuideData.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "Module_Korvex.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include "SimulatedKorvex.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint8_t kBox = 0x80;
constexpr uint32_t kCycleMs = 20;

// Nothing here starts the guidance thread: the test calls its cycle, its settings exchange and its
// publishing directly, so each step happens at a known point of the fake clock. The simulated box
// and the separate report endpoint share one virtual bus with the guidance code.
class GuideNavStatus : public ::testing::Test {
protected:
    GuideNavStatus() {
        clock_.SetMonotonicMicroseconds(100000000);
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        CAN::TransportSelection::SelectVirtualBus(bus_);
        main_ = std::make_unique<GuideMain>();
        GuideData& data = main_->Data();
        data.Interface.Setup->KorvexGuard = "0x5AA5";
        data.CurrentVehicle()->Setup().Nav.XZero = 1.25;
        data.CurrentImplement()->Setup().Offset = 0.3;
        // With no thread running to serve a reload, the settings written above are copied across
        // by hand. The 1.25 and 0.3 expected by the test come from here.
        Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
        // A steering box with its nav unit fitted.
        box_.Parameters[86] = 1;
        box_.Parameters[1] = 7;
        box_.Parameters[2] = 1;
        box_.Parameters[3] = 0x2000;
    }
    ~GuideNavStatus() override {
        // The facade goes first, while the virtual bus is still the selected transport.
        main_.reset();
        CAN::TransportSelection::Clear();
    }

    GuideThread& Thread() { return main_->Thread(); }
    // Returns a reference into the facade's data, not a copy, so a later publish shows through one
    // obtained earlier.
    const NavStatusLive& Published() {
        Thread().PublishState();
        return main_->Data().NavStatus;
    }
    // Rounds up to whole 20 ms cycles. The box is serviced before the guidance cycle, so what it
    // sends can be taken in the same pass.
    void Run(uint32_t milliseconds) {
        for (uint32_t done = 0; done < milliseconds; done += kCycleMs) {
            clock_.Advance(kCycleMs * 1000);
            box_.Service();
            Thread().Cycle();
        }
    }
    void Report(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
        reports_.Send(KorvexReport(kBox, pairs));
    }

    // Declaration order matters: the time source and the sleeper refer to the clock, and the box
    // and the endpoint to the bus.
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedSleeper installed_{sleeper_};
    RunModes modes_;
    CAN::VirtualBus bus_;
    SimulatedKorvex box_{bus_, kBox};
    CAN::VirtualBus::Endpoint reports_{bus_};
    std::unique_ptr<GuideMain> main_;
};

TEST_F(GuideNavStatus, TheNavUnitsRawReadingsArePublishedBesideTheFiltersZeros) {
    GuideNode_Vehicle& vehicle = Thread().VehicleNode();
    Run(1000);
    {
        // No controller yet: no raw readings, but the filter's own values.
        const NavStatusLive& live = Published();
        EXPECT_FALSE(live.RawPresent);
        EXPECT_EQ(live.RawRate[0], 0.0);
        EXPECT_EQ(live.RawAngle[1], 0.0);
        EXPECT_DOUBLE_EQ(live.TiltOffset, 1.25);
        // The implement's offset of 0.3 is added to the tracker's cross-track.
        EXPECT_DOUBLE_EQ(live.SteeringXTrack, vehicle.Guide.TrackerA.XTrack + 0.3);
    }

    box_.Claim();
    Run(6000);
    ASSERT_NE(CAN::Ordanix::KorvexNav.Get(), nullptr) << "the box's nav unit was never bound";
    // Accelerations count 16384 to the unit: 8192 gives 0.5 and the signed -16384 gives -1.0.
    Report({{290, 8192}, {291, uint16_t(-16384)}});
    Report({{292, 0}, {293, 125}});
    // Rates count 125 to the unit, also signed: 125 gives 1.0, -250 gives -2.0 and 1 gives 0.008.
    Report({{294, uint16_t(-250)}, {295, 1}});
    // Angles are in thousandths. 65000 must come out as 65.0; read as a signed 16-bit value it
    // would be -536, hence -0.536.
    Report({{296, 1500}, {297, 65000}});
    Report({{298, 7}});
    Run(2 * kCycleMs);

    const NavStatusLive& live = Published();
    ASSERT_TRUE(live.RawPresent);
    const struct {
        const char* what;
        double got, want;
    } cases[] = {
        {"acceleration x", live.RawAcceleration[0], 0.5},
        {"acceleration y", live.RawAcceleration[1], -1.0},
        {"acceleration z", live.RawAcceleration[2], 0.0},
        {"rate x", live.RawRate[0], 1.0},
        {"rate y", live.RawRate[1], -2.0},
        {"rate z", live.RawRate[2], 0.008},
        // The angle counters are unsigned.
        {"angle x", live.RawAngle[0], 1.5},
        {"angle y", live.RawAngle[1], 65.0},
        {"angle z", live.RawAngle[2], 0.007},
        {"rate zero x", live.RateZero[0], vehicle.Nav.X.Bias},
        {"rate zero y", live.RateZero[1], vehicle.Nav.Y.Bias},
        {"rate zero z", live.RateZero[2], vehicle.Nav.Z.Bias},
        {"tilt offset", live.TiltOffset, 1.25},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
}

} // namespace
