// The simulated tractor checked against the real receiver driver and the simulated steering controller:
// its sentences, read through a pseudo-terminal by the receiver's port and parser, give back the
// simulated position, speed, course, quality and time; a fixed wheel drives the circle of its radius; the
// wheel follows the target and rate commands the controller receives on the virtual bus, within its rate
// limit and dead band; noise repeats from its seed; bad lines interleaved change nothing.
#include "VehicleSimulator.h"

#include "CANTestDoubles.h"
#include "GPSOEM.h"
#include "NmeaText.h"
#include "PortMap.h"
#include "Process.h"
#include "PseudoTerminal.h"
#include "TempFolderTest.h"
#include "UPlatform.h"
#include "transport/VirtualBus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A field near Vienna, 1.4 degrees east of the zone's central meridian: the convergence is about one
// degree, so a course taken as grid or true shows.
constexpr uint16_t kZone = 33;
constexpr double kLatitude = 48.2;
constexpr double kLongitude = 16.4;

// Raw readings against degrees, with a steeper right side so that a wrong side shows.
AngleCalibration Calibration(bool reversed = false) {
    AngleCalibration c;
    c.Left = {reversed ? 3600.0 : 800.0, -35};
    c.Zero = {2000, 0};
    c.Right = {reversed ? 800.0 : 3600.0, 35};
    return c;
}

// The receiver's sentences read through a pseudo-terminal by a real port and parser.
class SimulatorOnPort : public TempFolderTest {
protected:
    static constexpr uint8_t kPort = 9;

    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_FALSE(pty_.Path().empty());
        map_.Set(kPort, pty_.Path());
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
        clock_.SetMonotonicMicroseconds(100000000);
        // Two seconds before midnight at the end of a month: time and date roll over.
        clock_.SetUtc({2025, 6, 30, 23, 59, 58, 0});
        port_.settings = UCommPortSetup(kPort, 115200);
        receiver_.SetPort(&port_);
        EXPECT_EQ(receiver_.Poll(0, UString()), 0);
        ASSERT_TRUE(port_.IsOpen());
        sim_ = std::make_unique<VehicleSimulator>(clock_, DescriptorSink(pty_.Master(), &dropped_));
        sim_->receiver.Zone = kZone;
        sim_->vehicle.position = VehicleSimulator::GridOf(kLatitude, kLongitude, kZone);
    }
    void TearDown() override {
        EXPECT_EQ(dropped_, 0u);
        port_.Close();
        // The receiver's time-out log is written by a thread of its own into the folder: done before it goes.
        EXPECT_TRUE(FlushTimeoutLogs(10000));
        platform::SetExecutablePathOverride("");
        TempFolderTest::TearDown();
    }

    // One step; once the bytes written have all reached the port, the receiver polls them all. Gives the
    // update bits of every line that gave some.
    std::vector<uint16_t> Step(double seconds) {
        const uint64_t before = sim_->BytesSent();
        const uint32_t waiting = port_.BytesAvailable();
        sim_->Step(seconds);
        const uint64_t sent = sim_->BytesSent() - before;
        EXPECT_TRUE(Eventually([&] { return port_.BytesAvailable() >= waiting + sent; }));
        std::vector<uint16_t> updates;
        for (uint16_t result; (result = receiver_.Poll(kZone, UString())) != 0;)
            updates.push_back(result);
        return updates;
    }

    // The receiver's state holds the simulator's last fix.
    void ExpectLastFix() {
        const VehicleSimulator::Fix& fix = sim_->LastFix();
        EXPECT_NEAR(receiver_.grid.position.x, fix.Grid.x, 0.001);
        EXPECT_NEAR(receiver_.grid.position.y, fix.Grid.y, 0.001);
        EXPECT_NEAR(receiver_.geodetic.position.x, fix.Geodetic.x, 1e-8);
        EXPECT_NEAR(receiver_.geodetic.position.y, fix.Geodetic.y, 1e-8);
        EXPECT_NEAR(receiver_.grid.position.z, sim_->receiver.Altitude + sim_->receiver.Separation, 1e-6);
        EXPECT_NEAR(receiver_.grid.speed, fix.Speed, 0.0001);
        if (fix.Speed > 0.01) {
            EXPECT_NEAR(WrapDegrees(receiver_.grid.course.Value() - fix.GridCourse), 0.0, 0.002);
        }
        EXPECT_EQ(receiver_.quality, fix.Quality);
        const time_t seconds = time_t(fix.Utc / 1000000);
        std::tm t{};
        gmtime_r(&seconds, &t);
        EXPECT_EQ(receiver_.utc.Year, t.tm_year - 100);
        EXPECT_EQ(receiver_.utc.Month, t.tm_mon + 1);
        EXPECT_EQ(receiver_.utc.Day, t.tm_mday);
        EXPECT_EQ(receiver_.utc.Hour, t.tm_hour);
        EXPECT_EQ(receiver_.utc.Minute, t.tm_min);
        EXPECT_EQ(receiver_.utc.Second, t.tm_sec);
        EXPECT_EQ(receiver_.utc.Millisecond, fix.Utc / 1000 % 1000);
    }

    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installedClock_{clock_};
    GPS::Port port_;
    GPS::OEM receiver_;
    uint64_t dropped_ = 0;
    std::unique_ptr<VehicleSimulator> sim_;
};

struct MotionCase {
    const char* name;
    double heading;
    double speed;
    double wheel;
    double antennaForward;
    double antennaRight;
    uint8_t quality;
};

TEST_F(SimulatorOnPort, TheReceiverReadsBackEachFix) {
    const MotionCase cases[] = {
        {"forward north-east, fixed", 37, 3.0, 0, 0, 0, 4},
        {"reversing, float", -120, -1.5, 0, 0, 0, 5},
        {"turning with the antenna ahead and aside, single", 200, 4.0, 12, 1.5, 0.4, 1},
        {"reversing while turning, differential", 95, -2.0, -18, 1.2, -0.3, 2},
        {"standing, fixed", 10, 0, 0, 0, 0, 4},
    };
    for (const MotionCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->vehicle.heading = c.heading;
        sim_->vehicle.speed = c.speed;
        sim_->vehicle.wheel = c.wheel;
        sim_->vehicle.setup.AntennaForward = c.antennaForward;
        sim_->vehicle.setup.AntennaRight = c.antennaRight;
        sim_->receiver.Quality = c.quality;
        // Cycles of 20 ms: a fix in every fifth, each through GGA, VTG and RMC.
        for (int cycle = 0; cycle < 50; ++cycle) {
            const uint64_t fixes = sim_->Fixes();
            const std::vector<uint16_t> updates = Step(0.02);
            if (sim_->Fixes() == fixes) {
                EXPECT_TRUE(updates.empty());
                continue;
            }
            ASSERT_EQ(updates.size(), 3u);
            EXPECT_TRUE(updates[0] & GPS::Update::Grid);
            EXPECT_TRUE(updates[1] & GPS::Update::Speed);
            EXPECT_TRUE(updates[2] & GPS::Update::Grid);
            ExpectLastFix();
        }
    }
    // Fixes at 10 Hz, past midnight into the next month.
    EXPECT_EQ(sim_->Fixes(), 5u * 10u);
    EXPECT_EQ(receiver_.utc.Month, 7);
    EXPECT_EQ(receiver_.utc.Day, 1);
    EXPECT_EQ(receiver_.utc.Hour, 0);
}

TEST_F(SimulatorOnPort, WithoutAFixThePositionIsNotSent) {
    sim_->vehicle.speed = 2;
    Step(0.1);
    const UVector::Coord2 last = sim_->LastFix().Grid;
    ASSERT_NEAR(receiver_.grid.position.x, last.x, 0.001);
    sim_->receiver.Quality = 0;
    const std::vector<uint16_t> updates = Step(0.1);
    ASSERT_EQ(updates.size(), 3u);
    for (uint16_t update : updates)
        EXPECT_FALSE(update & GPS::Update::Grid);
    EXPECT_EQ(receiver_.quality, 0);
    EXPECT_NEAR(receiver_.grid.position.x, last.x, 0.001);
}

// Wheel angle, speed: the fixes lie on the circle of radius wheelbase / tan(angle) about the centre on
// the inside of the turn, and one whole turn brings the tractor back to its start.
TEST_F(SimulatorOnPort, AFixedWheelDrivesTheCircleOfItsRadius) {
    const struct {
        double wheel;
        double speed;
    } cases[] = {{8, 3.0}, {-20, 2.0}, {25, -1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wheel);
        TractorModel& v = sim_->vehicle;
        v.setup.Wheelbase = 2.8;
        v.heading = 60;
        v.speed = c.speed;
        v.wheel = c.wheel;
        const double radius = 2.8 / std::tan(TractorModel::Radians(c.wheel));
        const UVector::Coord2 start = v.position;
        const double psi = TractorModel::Radians(v.heading);
        const UVector::Coord2 centre(start.x + radius * std::cos(psi), start.y - radius * std::sin(psi));
        const double seconds = 2 * std::numbers::pi * std::fabs(radius / c.speed);
        const int fixes = int(seconds / 0.1);
        for (int i = 0; i < fixes; ++i) {
            Step(0.1);
            const UVector::Coord2 at(receiver_.grid.position.x, receiver_.grid.position.y);
            ASSERT_NEAR(at.Distance(centre), std::fabs(radius), 0.001) << "fix " << i;
            // The course runs along the circle: at right angles to the radius.
            const double toCentre = TractorModel::Degrees(std::atan2(centre.x - at.x, centre.y - at.y));
            const double across = WrapDegrees(toCentre - receiver_.grid.course.Value());
            EXPECT_NEAR(std::fabs(across), 90.0, 0.01);
        }
        sim_->Step(seconds - fixes * 0.1);
        EXPECT_NEAR(v.position.Distance(start), 0.0, 1e-4);
        EXPECT_NEAR(WrapDegrees(v.heading - 60), 0.0, 1e-4); // the clock counts whole microseconds
        EXPECT_NEAR(v.travelled, std::fabs(2 * std::numbers::pi * radius), 1e-4);
        v.travelled = 0;
    }
}

TEST_F(SimulatorOnPort, BadLinesAmongTheSentencesChangeNothing) {
    sim_->receiver.GarbageEvery = 1;
    sim_->receiver.OverlongEvery = 2;
    sim_->receiver.BadChecksumEvery = 3;
    sim_->vehicle.heading = 300;
    sim_->vehicle.speed = 2.8;
    sim_->vehicle.wheel = 6;
    int positions = 0;
    for (int cycle = 0; cycle < 500; ++cycle) {
        if (cycle % 50 == 7) sim_->Inject("$GPGGA,12\x01\x02\xff garbage without its end ");
        for (uint16_t update : Step(0.02))
            if (update & GPS::Update::Grid) ++positions;
        if (cycle % 5 == 4) ExpectLastFix();
    }
    EXPECT_EQ(sim_->Fixes(), 100u);
    EXPECT_EQ(sim_->BadLines(), 100u + 50u + 33u);
    // GGA and RMC of each fix, and nothing else, moved the position.
    EXPECT_EQ(positions, 2 * 100 - 10); // an injected fragment spoils the GGA written after it
}

// The simulator without a port: its bytes into a string.
class SimulatorCapture : public FakeClockTest {
protected:
    VehicleSimulator Make(std::string& out) {
        VehicleSimulator sim(clock_, [&out](const std::string& bytes) { out += bytes; });
        sim.receiver.Zone = kZone;
        sim.vehicle.position = VehicleSimulator::GridOf(kLatitude, kLongitude, kZone);
        sim.vehicle.heading = 75;
        sim.vehicle.speed = 3;
        return sim;
    }
};

TEST_F(SimulatorCapture, NoiseRepeatsFromItsSeedWithTheSpreadAsked) {
    clock_.SetUtc({2025, 3, 1, 9, 0, 0, 0});
    std::string a, b, c;
    VehicleSimulator first = Make(a);
    VehicleSimulator again = Make(b);
    VehicleSimulator other = Make(c);
    first.SetNoise(0.03, 11);
    again.SetNoise(0.03, 11);
    other.SetNoise(0.03, 12);
    GPS::OEM receiver;
    double sumX = 0, sumY = 0, squares = 0;
    constexpr int kFixes = 2000;
    for (int i = 0; i < kFixes; ++i) {
        // One moves the shared clock, the others follow it.
        first.Step(0.1);
        again.Follow();
        other.Follow();
        ASSERT_EQ(first.Fixes(), uint64_t(i + 1));
        std::istringstream lines(first.LastSentences());
        for (std::string line; std::getline(lines, line);) {
            line.pop_back(); // CR
            ParseText(receiver, line, kZone);
        }
        const double dx = receiver.grid.position.x - first.LastFix().Grid.x;
        const double dy = receiver.grid.position.y - first.LastFix().Grid.y;
        sumX += dx;
        sumY += dy;
        squares += dx * dx + dy * dy;
        EXPECT_NEAR(receiver.grid.position.x, first.LastFix().Reported.x, 0.001);
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_NEAR(sumX / kFixes, 0.0, 0.003);
    EXPECT_NEAR(sumY / kFixes, 0.0, 0.003);
    EXPECT_NEAR(std::sqrt(squares / (2 * kFixes)), 0.03, 0.003);
}

TEST_F(SimulatorCapture, ASilentReceiverWritesNothingWhileTheTractorDrivesOn) {
    std::string out;
    VehicleSimulator sim = Make(out);
    sim.Step(1.0);
    EXPECT_EQ(sim.Fixes(), 10u);
    const size_t written = out.size();
    EXPECT_EQ(sim.BytesSent(), written);
    sim.receiver.Sending = false;
    const double before = sim.vehicle.travelled;
    sim.Step(2.0);
    EXPECT_EQ(out.size(), written);
    EXPECT_EQ(sim.Fixes(), 10u);
    EXPECT_NEAR(sim.vehicle.travelled - before, 6.0, 1e-9);
    sim.receiver.Sending = true;
    sim.Step(0.1);
    EXPECT_EQ(sim.Fixes(), 11u);
    EXPECT_GT(out.size(), written);
}

// The controller on the virtual bus and the terminal's side of it: the wheel follows what the terminal
// sent, and the controller reports where it is.
class SimulatorWheel : public FakeClockTest {
protected:
    static constexpr uint32_t kNode = 0x1D01;

    void Send(uint16_t code, std::initializer_list<uint8_t> bytes) {
        uint8_t data[8] = {};
        uint8_t length = 0;
        for (uint8_t byte : bytes)
            data[length++] = byte;
        terminal_.Send(CAN::Frame(CAN::ID(code, kNode), 0, length, data));
    }
    void Engage() { Send(145, {0x00, 0x40}); }
    void Target(double degrees) {
        const auto raw = uint16_t(int16_t(std::lround(InterpolateCalibration(calibration_, degrees))));
        Send(146, {uint8_t(raw), uint8_t(raw >> 8)});
    }
    void Rate(int percent) { Send(147, {uint8_t(int8_t(percent))}); }
    // Cycles of 10 ms: the controller takes what came, the simulator moves.
    void Run(double seconds) {
        for (int i = 0; i < int(std::lround(seconds / 0.01)); ++i) {
            controller_.Service();
            sim_.Step(0.01);
        }
    }
    double Wheel() const { return sim_.vehicle.wheel; }
    // The fixes it writes on the way come from a real place in the grid's zone.
    void SetUp() override {
        FakeClockTest::SetUp();
        sim_.vehicle.position = VehicleSimulator::GridOf(kLatitude, kLongitude, kZone);
    }

    CAN::VirtualBus bus_;
    CAN::VirtualBus::Endpoint terminal_{bus_};
    SimulatedSteeringController controller_{bus_, kNode};
    VehicleSimulator sim_{clock_, nullptr};
    AngleCalibration calibration_ = Calibration();
};

struct WheelCase {
    const char* name;
    bool reversed;    // calibration
    bool confirms;    // the controller reports the engage
    double rateLimit; // degrees a second
    double fullRate;  // degrees a second at 100 %
    double deadBand;  // degrees
    double deadBandPercent;
    double maxAngle;
    bool byRate;
    double command;        // degrees (target) or percent (rate)
    double at05, at1, at3; // the wheel after 0.5, 1 and 3 s
};

TEST_F(SimulatorWheel, TheWheelFollowsTheCommandsWithinItsLimits) {
    const WheelCase cases[] = {
        {"target at the rate limit", false, true, 10, 30, 0.5, 0, 40, false, 20, 5, 10, 19.5},
        {"target inside the dead band", false, true, 10, 30, 0.5, 0, 40, false, 0.4, 0, 0, 0},
        {"target past the wheel's end", false, true, 30, 30, 0, 0, 25, false, -30, -15, -25, -25},
        {"target, reversed sensor", true, true, 10, 30, 0.2, 0, 40, false, -12, -5, -10, -11.9},
        {"half rate", false, true, 30, 20, 0, 0, 40, true, 50, 5, 10, 30},
        {"full rate beyond the limit", false, true, 25, 60, 0, 0, 40, true, 100, 12.5, 25, 40},
        {"rate left", false, true, 30, 30, 0, 0, 40, true, -40, -6, -12, -36},
        {"rate inside the dead band", false, true, 30, 30, 0, 5, 40, true, 4, 0, 0, 0},
        {"rate, reversed sensor: the raw reading rises", true, true, 30, 20, 0, 0, 40, true, 50, -5, -10,
         -30},
        {"engage not confirmed", false, false, 10, 30, 0, 0, 40, false, 20, 0, 0, 0},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        calibration_ = Calibration(c.reversed);
        controller_.ConfirmsEngage = c.confirms;
        TractorModel::Setup& setup = sim_.vehicle.setup;
        setup.RateLimit = c.rateLimit;
        setup.FullRate = c.fullRate;
        setup.DeadBand = c.deadBand;
        setup.DeadBandPercent = c.deadBandPercent;
        setup.MaxWheelAngle = c.maxAngle;
        sim_.vehicle.wheel = 0;
        sim_.Attach(controller_, calibration_);
        EXPECT_EQ(controller_.Angle, 2000);
        Engage();
        if (c.byRate)
            Rate(int(c.command));
        else
            Target(c.command);
        Run(0.5);
        EXPECT_NEAR(Wheel(), c.at05, 0.06);
        Run(0.5);
        EXPECT_NEAR(Wheel(), c.at1, 0.06);
        Run(2.0);
        EXPECT_NEAR(Wheel(), c.at3, 0.06);
        // The controller reads the wheel through the same calibration.
        EXPECT_EQ(controller_.Angle, std::lround(InterpolateCalibration(calibration_, Wheel())));
        // Switched off, the wheel stays.
        Send(145, {0, 0});
        Run(0.5);
        EXPECT_NEAR(Wheel(), c.at3, 0.06);
    }
}

TEST_F(SimulatorWheel, TheControllerReportsTheWheelAndItsLastCommandSteers) {
    sim_.vehicle.setup.RateLimit = 20;
    sim_.vehicle.setup.FullRate = 20;
    sim_.Attach(controller_, calibration_);
    Send(1, {100, 0, 16, 0}); // message 16 every 100 ms
    Engage();
    Target(10);
    Run(1.0);
    EXPECT_NEAR(Wheel(), 10, 0.05);
    Rate(-25); // now by rate, 5 degrees a second left
    Run(1.0);
    EXPECT_NEAR(Wheel(), 5, 0.05);
    Target(-6); // and again to a target
    Run(1.0);
    EXPECT_NEAR(Wheel(), -6, 0.05);
    // The last angle message carries the raw reading of where the wheel is.
    CAN::Frame frame, last;
    bool heard = false;
    while (terminal_.Receive(frame))
        if (frame.Identifier.Standard() == 16) {
            last = frame;
            heard = true;
        }
    ASSERT_TRUE(heard);
    const int16_t raw = int16_t(CAN::ReadLE16(last, 0));
    EXPECT_NEAR(InterpolateCalibrationAngle(calibration_, raw), -6, 0.05);
}

} // namespace
