// Steering end to end: NMEA fixes of a vehicle driving beside a straight A-B line come in through a
// pseudo-terminal, the maker's own steering controller is simulated on the virtual bus, steering is
// engaged through the facade, and the guidance cycle (run here on the test's thread, on the fake clock)
// sends a steering target after each fix; a controller that falls silent is let go with the failure beep.
#include "GuideMain.h"

#include "GuideFlags.h"
#include "GuideStandIns.h"
#include "NmeaText.h"
#include "PortMap.h"
#include "PseudoTerminal.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UShellServices.h"

#include "SimulatedSteeringController.h"

#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kReceiverPort = 6;
constexpr uint16_t kTargetCode = 146;
constexpr double kSpeed = 2.0;              // m/s, due north
constexpr double kMetresPerDegree = 111200; // of latitude, near enough here
constexpr int kCyclesPerFix = 5;            // a fix every 100 ms

class GuideSteering : public ::testing::Test {
protected:
    GuideSteering() {
        clock_.SetMonotonicMicroseconds(100000000);
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        CAN::TransportSelection::SelectVirtualBus(bus_);
        map_.Set(kReceiverPort, gps_.Path());
        main_ = std::make_unique<GuideMain>();
        beeper_ = std::make_unique<BeepRecorder>(); // over the facade's

        main_->Ports.At(0).settings = UCommPortSetup(kReceiverPort, 115200);
        main_->Receivers.At(0).Type = 0; // NMEA
        VehicleSetup& vehicle = main_->CurrentVehicle()->Setup();
        vehicle.Gain.XTrack = 1;
        vehicle.Speed.Min = 1;
        Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
    }
    ~GuideSteering() override {
        beeper_.reset();
        main_.reset();
        CAN::TransportSelection::Clear();
    }

    GuideThread& Thread() { return main_->Thread(); }
    GuideNode_Vehicle& Vehicle() { return Thread().VehicleNode(); }
    GPS::OEM& Receiver() { return *Thread().Receiver(0); }

    // One guidance cycle 20 ms after the last, the controller serving the bus after it.
    void Cycle() {
        clock_.Advance(20000);
        Thread().Cycle();
        controller_.Service();
    }
    // The next fix of the drive north: speed and course, then the RTK position.
    void SendFix() {
        const double lat = 40.0 + north_ / kMetresPerDegree;
        const double minutes = (lat - 40.0) * 60.0;
        const double tenths = fixes_ * 0.1;
        char gga[160];
        std::snprintf(gga, sizeof gga,
                      "GPGGA,%02d%02d%05.2f,40%010.7f,N,09000.0000000,W,4,12,0.8,30.0,M,40.0,M,1.0,0001", 12,
                      int(tenths / 60) % 60, std::fmod(tenths, 60.0), minutes);
        char vtg[80];
        std::snprintf(vtg, sizeof vtg, "GPVTG,000.0,T,000.0,M,%05.3f,N,%05.3f,K", kSpeed / 0.514444444444444,
                      kSpeed * 3.6);
        const std::string lines = Nmea(vtg) + "\r\n" + Nmea(gga) + "\r\n";
        GPS::Port& port = *Receiver().GetPort();
        const uint32_t before = port.BytesAvailable();
        gps_.Send(lines);
        ASSERT_TRUE(Eventually([&] { return port.BytesAvailable() >= before + lines.size(); }));
        north_ += kSpeed * 0.1;
        ++fixes_;
    }
    // A fix, then the cycles until the next one is due.
    void Drive(double seconds) {
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i) {
            SendFix();
            for (int c = 0; c < kCyclesPerFix; ++c)
                Cycle();
        }
    }
    // The targets the controller was sent since the last look.
    std::vector<int16_t> NewTargets() {
        std::vector<int16_t> targets;
        for (; seen_ < controller_.Received.size(); ++seen_) {
            const CAN::Frame& frame = controller_.Received[seen_];
            if (frame.Identifier.Standard() == kTargetCode && !frame.Remote)
                targets.push_back(int16_t(CAN::ReadLE16(frame, 0)));
        }
        return targets;
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    platform::RecordingSleeper sleeper_{&clock_};
    platform::ScopedSleeper installedSleeper_{sleeper_};
    RunModes modes_;
    CAN::VirtualBus bus_;
    SimulatedSteeringController controller_{bus_};
    Pty gps_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    std::unique_ptr<GuideMain> main_;
    std::unique_ptr<BeepRecorder> beeper_;
    std::vector<int>& beeps_ = BeepRecorder::Beeps();
    double north_ = 0;
    int fixes_ = 0;
    size_t seen_ = 0;
};

TEST_F(GuideSteering, TheVehicleIsSteeredTowardsTheLineAfterEachFixAndLetGoWhenTheControllerFallsSilent) {
    // The receiver's port opens, the controller is found and set up while the vehicle starts off.
    Cycle();
    ASSERT_TRUE(Receiver().GetPort()->IsOpen());
    controller_.Announce();
    SendFix();
    Cycle();
    const UVector::Coord3 start = Receiver().grid.position;
    Drive(1.5);
    ASSERT_TRUE(controller_.IsSending(17));
    ASSERT_TRUE(Vehicle().State().DirectionEstablished);

    // The A-B line runs along the drive, 1 m to the vehicle's left.
    const UVector::Coord3 now = Receiver().grid.position;
    UVector::Coord2 along(now.x - start.x, now.y - start.y);
    const double length = std::hypot(along.x, along.y);
    ASSERT_GT(length, 2.5);
    along = UVector::Coord2(along.x / length, along.y / length);
    const UVector::Coord2 left(-along.y, along.x);
    MapLayout layout;
    MapLayoutPath& line = layout.At(0);
    line.Line.Add(UVector::Coord2(start.x + left.x - 100 * along.x, start.y + left.y - 100 * along.y));
    line.Line.Add(UVector::Coord2(start.x + left.x + 1000 * along.x, start.y + left.y + 1000 * along.y));
    main_->EditLayout() = layout;
    (void)Thread().TakeLayout(std::make_shared<const GuideLayout>(std::move(layout)));
    Drive(0.5);
    EXPECT_NEAR(Vehicle().State().XTrack, 1.0, 0.05); // right of the line

    // Engaged through the facade, from the snapshot the run screen sees.
    Thread().PublishState();
    ASSERT_TRUE(main_->CanEngage());
    ASSERT_TRUE(main_->SetVehicleAuto(true));
    Drive(0.3);
    ASSERT_TRUE(Vehicle().IsEngaged(false));
    ASSERT_TRUE(controller_.Engaged());
    NewTargets();

    // One target per fix, on the bus by the time the controller next serves, none between fixes; below
    // the centre, turning left towards the line.
    for (int fix = 0; fix < 10; ++fix) {
        SCOPED_TRACE(fix);
        SendFix();
        Cycle();
        const std::vector<int16_t> targets = NewTargets();
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_LT(targets[0], 0);
        EXPECT_LT(Vehicle().Guide.Demand, 0);
        for (int c = 1; c < kCyclesPerFix; ++c)
            Cycle();
        EXPECT_TRUE(NewTargets().empty());
    }
    EXPECT_TRUE(beeps_.empty());

    // The controller stops reporting: the role lets it go within about a second, with one failure beep.
    controller_.Silent = true;
    Drive(1.5);
    EXPECT_FALSE(Vehicle().IsEngaged(false));
    EXPECT_EQ(beeps_, std::vector<int>{ControlNode::kFailureBeep});
    NewTargets();
    Drive(0.5);
    EXPECT_TRUE(NewTargets().empty());
    EXPECT_EQ(beeps_.size(), 1u);
    // The cycle never slept.
    EXPECT_TRUE(sleeper_.Requests().empty());
}

} // namespace
