// The guidance thread's sensor log: the sample taken from its live objects, the sampler's step and the
// hand-over of a file to the log's writer.
#include "GuideDisplay.h"
#include "GuideThread.h"
#include "Module_Control.h"
#include "UClock.h"
#include "UPlatform.h"

#include <algorithm>
#include <cmath>

namespace {

// The 16-bit reason word's bit 0 alone does not count as a disengagement.
constexpr uint16_t kMinorDisengageReason = 0x0001;
// The part of StatusFlags that goes into a sample's Flags: its low five bits, with higher bits
// dropped.
constexpr uint8_t kLatchedFlags = 0x1F;

// Fills one receiver's part of a sample. The caller gives the heading because the vehicle's is
// logged relative to its path and the implement's as the plain course.
void TakeReceiver(DataItem::Receiver& r, const GPS::OEM& receiver, double heading) {
    r.X = receiver.grid.position.x;
    r.Y = receiver.grid.position.y;
    r.Z = receiver.grid.position.z;
    const UDateTime& t = receiver.utc;
    // The time of day packed as hhmmss.sss: 13:45:30.250 gives 130000 + 4500 + 30 + 0.25 =
    // 134530.25. At that size a float steps by 1/64, so single milliseconds are not kept.
    r.Time = float(t.Hour * 10000.0 + t.Minute * 100.0 + t.Second + t.Millisecond / 1000.0);
    r.Speed = float(receiver.grid.speed);
    r.Heading = float(heading);
    r.HAccuracy = float(receiver.sigma.x);
    r.VAccuracy = float(receiver.sigma.z);
    // The state keeps the horizontal and vertical dilutions: the position's is their root sum square.
    r.Pdop = float(std::hypot(receiver.dop.x, receiver.dop.z));
    r.Quality = receiver.quality;
    const double age = receiver.radios.Count() > 0 ? receiver.radios.Get(0).age : 0.0;
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined:
    // 2.9 gives 2 and 70000 gives 65535. A receiver without radios, or with an age that is not
    // finite, logs 0.
    r.RadioLatency = std::isfinite(age) ? uint16_t(std::clamp(std::trunc(age), 0.0, 65535.0)) : 0;
    r.SatsGps = receiver.satellites.usedGps;
    r.SatsGlonass = receiver.satellites.usedGlonass;
    r.SatsBeidou = receiver.satellites.usedBeidou;
}

// Truncated toward zero, as a signed 16-bit value.
int16_t CalibrationValue(double value) {
    if (!std::isfinite(value)) return 0;
    // The clamp keeps the conversion to 32 bits defined; the narrowing then keeps the low 16 bits,
    // so 40000.7 becomes 40000 and is stored as -25536.
    return int16_t(int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0)));
}

} // namespace

void GuideThread::FillSample(DataItem& d) {
    // Starts from defaults, so a value that is skipped below, such as ControllerWords, does not
    // carry over from an earlier sample.
    d = DataItem();
    GuideNode_Vehicle& vehicle = vehicleNode_;
    VehicleState& s = vehicle.State();
    d.Time = TickMicroseconds() / 1000;
    d.Status = vehicle.IsEngaged(false) ? DataItem::kEngaged : 0;

    // Receiver creates slots 0 and 1 when they are absent, so the dereferences here and for the
    // implement do not meet null.
    const GPS::OEM& vehicleReceiver = *Receiver(0);
    d.Longitude = vehicleReceiver.geodetic.position.x;
    d.Latitude = vehicleReceiver.geodetic.position.y;
    // The vehicle's heading is its course less the tracked segment's: course 5 on a segment of 355
    // gives -350, wrapped to 10.
    TakeReceiver(
        d.Vehicle, vehicleReceiver,
        WrapDegrees(vehicleReceiver.grid.course.Value() - vehicle.Guide.TrackerA.SegmentHeading.Value()));
    const GPS::OEM& implementReceiver = *Receiver(1);
    TakeReceiver(d.Implement, implementReceiver, implementReceiver.grid.course.Value());

    d.Position[0] = s.x;
    d.Position[1] = s.y;
    d.Position[2] = s.z;
    d.VehiclePoint[0] = vehicle.VehicleFrame.x;
    d.VehiclePoint[1] = vehicle.VehicleFrame.y;
    d.VehiclePoint[2] = vehicle.VehicleFrame.z;
    d.Speed = float(s.Velocity.y);
    d.CourseHeading = float(vehicle.Guide.CourseHeading);
    d.Heading = float(s.Attitude.z);
    d.XTrack = float(s.XTrack);
    d.HeadingError = float(s.HeadingError.Value());
    d.YawRate = float(s.Rate.z);
    d.Integral = float(vehicle.Guide.Integral);
    // Without a wheel angle the demand is the raw value instead of an angle, so readers of the log
    // need to know the setup to interpret it.
    d.WheelDemand = float(vehicle.Setup().WithoutWheelAngle() ? double(s.Demanded.Raw) : s.Demanded.Angle);
    d.WheelAngle = float(s.Measured.Angle - vehicle.Guide.Integral);
    d.SteeringDiagnostic = float(GuideDisplay().AngleLimit.load());
    // The two outputs as one signed value: 1 for Output1 alone, -1 for the other alone, 0 when
    // both or neither are on.
    d.Valve = float((vehicle.IsOutput1On() ? 1 : 0) - (vehicle.IsOutputOn() ? 1 : 0));
    d.Flags =
        uint8_t((vehicle.Nav.IsCalibrated() ? DataItem::kNavReady : 0) | (s.StatusFlags & kLatchedFlags));
    d.Temperature = vehicle.Modules.Temperature.Get() != nullptr ? float(vehicle.Temperature()) : 0.0f;

    const NavFilter& nav = vehicle.Nav;
    float* n = d.Nav;
    n[DataItem::kNavPitch] = float(nav.X.Angle - nav.X.Zero);
    n[DataItem::kNavRoll] = float(nav.Y.Angle - nav.Y.Zero);
    n[DataItem::kNavYaw] = float(nav.Z.Angle - nav.Z.Zero);
    n[DataItem::kNavPitchAcceleration] = float(nav.X.Reference);
    n[DataItem::kNavRollAcceleration] = float(nav.Y.Reference);
    n[DataItem::kNavPitchRate] = float(nav.X.Rate);
    n[DataItem::kNavRollRate] = float(nav.Y.Rate);
    n[DataItem::kNavYawRate] = float(nav.Z.Rate);
    // The angles above have their zeros taken off; adding these back gives the uncorrected pitch
    // and yaw.
    n[DataItem::kNavPitchZero] = float(nav.X.Zero);
    n[DataItem::kNavYawZero] = float(nav.Z.Zero);
    n[DataItem::kNavStateYawRate] = float(s.Rate.z);

    // The reasons are taken once: the next sample shows only what happened since.
    d.DisengageState = s.DisengageState;
    d.DisengageModuleState = s.DisengageModuleState;
    d.DisengageControl = s.DisengageControl;
    s.DisengageState = 0;
    s.DisengageModuleState = 0;
    s.DisengageControl = 0;

    // The levelling values join the implement state with the levelling step; until then they read 0.
    d.ImplementSpeed = implementNode_.State().Velocity.y;
    // The controller words exist only in this one driver type; with no control module, or another
    // type, they keep their defaults.
    ControlModule::Control* control = vehicle.Modules.Control.Get();
    if (auto* own = control != nullptr ? dynamic_cast<CAN::Ordanix::Module_Control*>(control) : nullptr)
        std::copy(std::begin(own->Extended), std::end(own->Extended), d.ControllerWords);
}

void GuideThread::LogSample() {
    const VehicleState& s = vehicleNode_.State();
    // Read before Step, because FillSample clears these same fields. A DisengageState of 0x0001
    // does not count, 0x0005 does through its bit 2, and any nonzero DisengageControl counts.
    const bool disengaged = s.DisengageControl != 0 || (s.DisengageState & ~kMinorDisengageReason) != 0;
    if (log_.Step(TickMicroseconds(), disengaged, [this](DataItem& sample) { FillSample(sample); }))
        WriteLogCsv();
}

bool GuideThread::WriteLogCsv() {
    SensorLog::Write write;
    write.Folder = ProgramDirectory();
    // The file's time comes from the implement's receiver only when the vehicle's reports no
    // status and the implement's does; when neither does, the vehicle's is used.
    const bool implement = !vehicleNode_.ReceiverStatus() && implementNode_.ReceiverStatus();
    write.Time = Receiver(implement ? 1 : 0)->utc;
    // Receivers give the year from 2000.
    if (write.Time.Year < 2000) write.Time.Year = int16_t(write.Time.Year + 2000);
    const AngleCalibration& sensor = vehicleNode_.Setup().Sensor;
    write.Left = CalibrationValue(sensor.Left.Value);
    write.Zero = CalibrationValue(sensor.Zero.Value);
    write.Right = CalibrationValue(sensor.Right.Value);
    write.AntennaHeight = vehicleNode_.Setup().GPSOffset.z;
    write.Caption = SensorLog::VersionCaption();
    // The samples are copied here; the writer formats and writes them off this thread.
    write.Samples = log_.Slow.Samples();
    return log_.Queue(std::move(write));
}

bool GuideThread::SetNavTestMode(bool on) {
    vehicleNode_.Nav.TestMode = on;
    implementNode_.Nav.TestMode = on;
    // The atomic copy is what NavTestMode reads, so other threads need not touch the filters,
    // which belong to this thread.
    navTestMode_ = on;
    return true;
}
