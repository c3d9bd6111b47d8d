/*
 * Turns position fixes, nav samples or a simulation into the vehicle's pose, measures that pose
 * against the guidance path and drives the steering from the result. UpdateNode is the cycle. It
 * picks the receiver that counts, lets UpdateMotion or Simulate write speed, heading and position
 * into the shared vehicle state, then evaluates the path and only after that steers. The
 * implement's pose is computed in the same pass, because without a vehicle fix the calculation
 * runs backwards, from the implement's receiver to the vehicle. Standstill detection and the
 * search for the driving direction share one timer in the state, so each must release it for the
 * other.
 */
#include "GuideNode_Vehicle.h"

#include "ControlSetup.h"
#include "GuideDisplay.h"
#include "GuideNode_Implement.h"
#include "ISOSprayer.h"
#include "ISOSteering.h"
#include "Module_Control.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UShellServices.h"

#include <algorithm>
#include <cmath>

namespace {

double SinD(double degrees) {
    return std::sin(URadian(UDegree(degrees)).Value());
}

double CosD(double degrees) {
    return std::cos(URadian(UDegree(degrees)).Value());
}

double AsinD(double x) {
    // The clamp keeps a ratio that rounding has pushed just past 1 from turning into NaN.
    return URadian(std::asin(std::clamp(x, -1.0, 1.0))).Degrees();
}

// The compass direction (clockwise from grid north) of a grid vector, degrees.
double CompassOf(const UVector::Coord2& v) {
    return WrapDegrees(90.0 - v.Angle().Degrees());
}

UVector::Coord2 Along(double heading, double length) {
    // Sine goes into x and cosine into y, so heading 0 points along +y (grid north): heading 90
    // with length 2 gives (2, 0). CompassOf turns such a vector back into its heading.
    return UVector::Coord2(SinD(heading) * length, CosD(heading) * length);
}

// Moves value towards target by at most step.
double Towards(double value, double target, double step) {
    // The min and max stop the value on the target instead of letting it swing around it: from 10
    // towards 12 in steps of 1.5 it gives 11.5, then 12. The step must not be negative.
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}

// The motion state's one timer: started when it is not running; true once it has run for the period.
bool TimerUp(VehicleState& s, uint32_t period, uint32_t now) {
    if (!s.TimerRunning) {
        s.TimerRunning = true;
        s.TimerStart = now;
        return false;
    }
    // The timer is left running here. Callers clear TimerRunning when their condition ends,
    // otherwise the next user would inherit a start time that is not its own.
    return IsTimeUp(s.TimerStart, period, now);
}

// The vehicle node keeps one delay line; its delay follows the look-ahead setting.
DelayLine& VehicleDelay() {
    static DelayLine line;
    return line;
}

constexpr uint32_t kLevelling = 0x4; // implement "GuideMode" bit

} // namespace

GuideNode_Vehicle::Demonstration& GuideNode_Vehicle::Demo() {
    static Demonstration demo;
    return demo;
}

// The trackers write to separate slots in Guide. TrackerA follows the projected guidance point and
// is the one the implement node copies for its own steering; TrackerB follows the vehicle point.
GuideNode_Vehicle::GuideNode_Vehicle(const GuideLayoutView& layout, GuideNode_Implement* implementNode,
                                     GPS::OEM* receiver)
    : VehicleType(OwnSetup, OwnState), GuideNode(&OwnSetup, &OwnState, receiver, this),
      TrackerA(true, layout, Guide.TrackerA), TrackerB(false, layout, Guide.TrackerB), layout_(layout),
      implementNode_(implementNode) {
    Nav.Bind(&OwnSetup, &OwnState);
}

// ---- answers ----

bool GuideNode_Vehicle::HasController() {
    return (ReceiverStatus() || SimulateMode) && Setup().SteerType != 0;
}

// Adds a path on TrackerA to the base conditions, so guidance cannot start with nothing to follow.
// StatusText calls the base check directly, so its hint to drive forward does not depend on a
// path.
bool GuideNode_Vehicle::CanEngage() {
    return GuideNode::CanEngage() && TrackerA.HasPath(true);
}

UString GuideNode_Vehicle::StatusText() {
    if (!CanSimulated && HasKorvexVehicleModule() && !Nav.IsCalibrated()) return UString("Nav Calibrating");
    if (GuideNode::CanEngage() && !State().DirectionEstablished) return UString("Drive forward 1 km/h");
    return GuideNode::StatusText();
}

bool GuideNode_Vehicle::SwitchState() {
    const bool on = IsAuxiliaryOn();
    // The setup says which level of the input means down: with AssertedDown set, an input that is
    // on answers false.
    return Setup().Hitch.AssertedDown ? !on : on;
}

bool GuideNode_Vehicle::SetEngaged(bool on) {
    if (!on) AutoCalDisengaged();
    // A refused switch-on becomes a switch-off, so Engage still runs and no earlier engagement
    // survives the refusal.
    if (on && !CanEngage()) {
        ControlNode::Beep(2);
        on = false;
    }
    return Engage(on, Setup().WithoutWheelAngle());
}

bool GuideNode_Vehicle::DriveAtRate(bool on, double rate) {
    return ControlNode::DriveAtRate(on, rate, false);
}

// When this is false, UpdateMotion takes the heading from the course over ground and derives a yaw
// rate from its changes.
bool GuideNode_Vehicle::NavHeadingUsable() {
    return !CanSimulated && HasKorvexVehicleModule() && Nav.IsCalibrated() && !Setup().Nav.NoYaw;
}

bool GuideNode_Vehicle::NavTiltUsable() {
    return !CanSimulated && HasKorvexVehicleModule() && Nav.IsCalibrated() && !Setup().Nav.NoTilt &&
           !Nav.NoTiltCorrection();
}

CAN::Ordanix::Module_Control* GuideNode_Vehicle::OwnModule() {
    return dynamic_cast<CAN::Ordanix::Module_Control*>(Modules.Control.Get());
}

void GuideNode_Vehicle::SimulatedAngles(double& first, double& second) {
    first = State().Measured.Angle;
    second = State().Demanded.Angle;
}

// ---- the update ----

void GuideNode_Vehicle::ReadWheelAngle() {
    ControlModule::Control* control = Modules.Control.Get();
    // Without a module the last measured angle stays as it is. The simulation and the
    // demonstration write their own angle to the same field.
    if (control == nullptr) return;
    VehicleState& s = State();
    if (auto* own = dynamic_cast<CAN::Ordanix::Module_Control*>(control)) {
        s.Measured.Raw = own->Value();
        // A module with its own conversion bypasses the calibration table; otherwise the raw value
        // is interpolated in the sensor setup.
        s.Measured.Angle = own->HasOwnConversion()
                               ? own->ConvertAngle(s.Measured.Raw, false)
                               : InterpolateCalibrationAngle(Setup().Sensor, s.Measured.Raw);
        return;
    }
    // Only these module types have their value read as a wheel angle. Another type leaves iso
    // null, and the previous angle is kept.
    CAN::ISO::Module_CAN_ISO* iso = nullptr;
    if (dynamic_cast<CAN::ISO::Module_SD_PVED_CL*>(control) ||
        dynamic_cast<CAN::ISO::Module_AGCO_Fendt*>(control) ||
        dynamic_cast<CAN::ISO::Module_EUSprayer*>(control) ||
        dynamic_cast<CAN::ISO::Module_AGCO_Lexion*>(control) ||
        dynamic_cast<CAN::ISO::Module_Topcon_MDU*>(control))
        iso = dynamic_cast<CAN::ISO::Module_CAN_ISO*>(control);
    if (iso == nullptr) return;
    s.Measured.Raw = iso->Value();
    s.Measured.Angle = InterpolateCalibrationAngle(Setup().Sensor, s.Measured.Raw);
}

bool GuideNode_Vehicle::UpdateNode() {
    GuideNode::UpdateNode();
    ReadWheelAngle();

    GPS::OEM* implementReceiver = implementNode_->Receiver();
    // The implement's receiver takes over only while the vehicle's own gives no good status. The
    // flag then holds for the whole cycle: it selects the fix, switches both vehicle trackers off
    // and reverses the pose calculation.
    implementMode_ =
        !ReceiverStatus() && implementReceiver != nullptr && implementReceiver->IsPortConfigured();
    const GPS::OEM* source = implementMode_ ? implementReceiver : receiver;
    const uint32_t now = TickMicroseconds();
    const int32_t fixTick = source != nullptr ? source->grid.time : 0;

    // The first call only records the starting times and samples, so that the first interval is
    // measured from here and not from a zero time.
    if (!started) {
        started = true;
        lastUpdateTime = lastFixTime = now;
        if (source != nullptr) fixCopy = source->grid;
        lastFixTick = fixTick;
        lastNavSampleTime = Nav.LastSampleTime();
        return false;
    }
    // Compared for inequality, not for a later time, so a tick that wraps or belongs to another
    // receiver still counts as new.
    const bool newFix = fixTick != lastFixTick;
    // The simulation runs at its own fixed period. Otherwise a new fix, a new nav sample or the
    // idle period starts a cycle; the idle period keeps standstill and timeouts moving when the
    // receiver is silent.
    if (SimulateMode) {
        if (!IsTimeUp(lastUpdateTime, kSimulatedUpdateMicroseconds, now)) return false;
    } else if (!newFix && Nav.LastSampleTime() == lastNavSampleTime &&
               !IsTimeUp(lastUpdateTime, kIdleUpdateMicroseconds, now)) {
        return false;
    }
    // The unsigned difference stays right when the microsecond counter wraps: from 4294967000 to
    // 704 is 1000 microseconds, so dt is 0.001 s.
    const double dt = double(uint32_t(now - lastUpdateTime)) / 1e6;
    lastUpdateTime = now;
    if (newFix) lastFixTime = now;
    if (source != nullptr) fixCopy = source->grid;
    lastFixTick = fixTick;
    lastNavSampleTime = Nav.LastSampleTime();
    VehicleDelay().Delay = float(Setup().LookAhead);

    // With a replay file open the motion comes from the fixes, even in simulation mode.
    if (!SimulateMode || ReplayFile().IsOpen())
        UpdateMotion(dt);
    else
        Simulate(dt);
    // Must follow the motion step, since it uses this cycle's speed and yaw rate.
    FeedWheelAngleEstimate();

    // The frames: the vehicle point, and the guidance point projected ahead.
    VehicleState& s = State();
    const UVector::Coord3 point = implementMode_ ? UVector::Coord3(s.x, s.y, s.z) : s.Antenna;
    for (FrameState* frame : {&VehicleFrame, &GuidanceFrame}) {
        frame->Assign(point);
        frame->Velocity = s.Velocity;
        frame->Attitude = s.Attitude;
        frame->Rate = s.Rate;
    }
    const bool sensor = !Setup().WithoutWheelAngle();
    // Without a wheel-angle sensor the guidance point is projected LookAhead seconds ahead, along
    // the mean heading of the turn. At 10 degrees/s, 4 m/s and 0.5 s the heading gains 5 degrees
    // and the point moves 2 m along the present heading plus 2.5. The lateral part is the sideways
    // swing of an antenna mounted ahead of the vehicle point.
    if (IsEngaged(false) && !sensor) {
        const double T = Setup().LookAhead;
        const double omega = s.Rate.z;
        const double turn = omega * T;
        GuidanceFrame.Attitude.z = WrapDegrees(GuidanceFrame.Attitude.z + turn);
        const double lateral = URadian(UDegree(omega)).Value() * T * Setup().GPSOffset.y;
        const double forward = s.Velocity.y * T;
        const UVector::Coord2 moved = GridFromBody(lateral, forward, s.Attitude.z + turn / 2);
        GuidanceFrame.x += moved.x;
        GuidanceFrame.y += moved.y;
    }

    LocateAndEvaluate();
    SteerOutput(dt);
    AutoCalStep(dt);
    return true;
}

void GuideNode_Vehicle::LocateAndEvaluate() {
    VehicleState& s = State();
    TrackerA.Active = TrackerB.Active = !implementMode_;
    const double d = implementNode_->Setup().Offset;
    const double psi = s.Attitude.z;
    // The sideways implement offset is applied for choosing and locating the path, so that the
    // path nearest the implement's line is found. The Evaluate calls below take the unshifted
    // frames.
    const UVector::Coord2 shift = GridFromBody(d, 0, psi);
    const auto shifted = [&shift](const FrameState& frame) {
        FrameState moved = frame;
        moved.x += shift.x;
        moved.y += shift.y;
        return moved;
    };
    const double width = implementNode_->Setup().Width;
    TrackerA.CaptureWidth = TrackerB.CaptureWidth = width;
    // While engaged no new path is selected here, so a neighbouring path that comes closer cannot
    // take over the steering.
    if (!IsEngaged(false)) {
        const FrameState vehicle = shifted(VehicleFrame);
        if (!implementMode_) TrackerA.SelectNearestPath(UVector::Coord2(vehicle.x, vehicle.y), psi, false);
        // The vehicle point is located last: its heading difference sets the direction.
        TrackerA.Locate(shifted(GuidanceFrame), !implementMode_);
        TrackerB.Locate(vehicle, false);
    }
    // No path to follow ends guidance only: the auto-calibration and the valve test drive the valve at a
    // rate and follow no path (the rate drive lapses by itself when it is not renewed).
    if (!TrackerA.Evaluate(GuidanceFrame) && IsEngaged(false) && !IsEngaged(true) && !AutoCalibrating())
        SetEngaged(false);
    TrackerB.Evaluate(VehicleFrame);
    if (s.Reverse) {
        // In reverse the guidance point is mirrored through the vehicle point, so that it lies
        // behind in the direction of travel: vehicle x 100 and guidance x 102 give 98.
        FrameState mirror = GuidanceFrame;
        mirror.x = 2 * s.x - GuidanceFrame.x;
        mirror.y = 2 * s.y - GuidanceFrame.y;
        TrackerA.Evaluate(mirror);
    }
}

// ---- motion ----

void GuideNode_Vehicle::FeedWheelAngleEstimate() {
    const VehicleState& s = State();
    const double v = s.Velocity.y;
    const double wheelBase = Setup().Length;
    // The estimate divides by the speed, so near standstill it would be mostly noise; a missing
    // wheel base would make it meaningless. Both give zero.
    if (std::fabs(v) < 0.1 || wheelBase < 0.1) {
        SetAngleSensor(0.0, 0.0);
        return;
    }
    // Single-track model: the sine of the wheel angle is yaw rate times wheel base over speed.
    // With 10 degrees/s, 3 m and 3 m/s that is 0.175, about 10 degrees. A negative speed flips the
    // sign, as reversing needs. From 0.7 (44.4 degrees) on, the result is held at 44.
    const double x = URadian(UDegree(s.Rate.z)).Value() * wheelBase / v;
    const double angle = std::fabs(x) < 0.7 ? AsinD(x) : (x < 0 ? -44.0 : 44.0);
    SetAngleSensor(angle, 0.0);
}

void GuideNode_Vehicle::Standstill(bool simulated) {
    VehicleState& s = State();
    const uint32_t now = TickMicroseconds();
    s.Standstill = true;
    if (!s.DirectionEstablished) {
        // Before the direction is known a stop needs no waiting; the simulation waits for it.
        if (!simulated) s.StandstillTimedOut = true;
        // EstablishDirection uses the same timer, so a stop throws away the time for which the
        // course had agreed so far.
        s.TimerRunning = false;
        return;
    }
    // Once the direction is known, a stop must last the full period before it counts as timed out,
    // which is what lets UpdateNav learn zeroes.
    if (TimerUp(s, kStandstillMicroseconds, now)) s.StandstillTimedOut = true;
}

void GuideNode_Vehicle::EstablishDirection(double course, double dt) {
    VehicleState& s = State();
    const uint32_t now = TickMicroseconds();
    if (!s.HeadingInitialised) {
        s.HeadingInitialised = true;
        Guide.CourseHeading = course;
        s.ReferenceHeading = course;
        // The nav yaw angle counts against the compass direction, hence the minus; UpdateNav
        // negates it again when reading it back.
        Nav.Z.Angle = -course;
        return;
    }
    if (s.DirectionEstablished) return;
    const double difference = WrapDegrees(course - s.ReferenceHeading);
    // A course that strays too far from the reference starts the wait again from the new course,
    // so only a steadily held course establishes the direction.
    if (std::fabs(difference) > kDirectionAgreement) {
        Guide.CourseHeading = course;
        s.ReferenceHeading = course;
        s.TimerRunning = false;
        return;
    }
    if (TimerUp(s, kDirectionMicroseconds, now)) {
        s.DirectionEstablished = true;
        s.TimerRunning = false;
        Guide.CourseHeading = course;
        s.Attitude.z = course;
        // The implement starts in line with the vehicle, because the hitch calculation continues
        // from this heading.
        implementNode_->State().Attitude.z = course;
    }
    // The reference drifts after the course, so a gentle curve does not count as disagreement: 10
    // degrees off with dt 0.2 moves it by 2. The cap at 1 keeps it from overshooting.
    s.ReferenceHeading = WrapDegrees(s.ReferenceHeading + difference * std::min(dt, 1.0));
}

void GuideNode_Vehicle::CourseHeading(double V, double C, double dt, bool reversing) {
    VehicleState& s = State();
    const double Y = Setup().GPSOffset.y;
    double& heading = Guide.CourseHeading;
    // Degrees of heading change per unit of sine between course and heading, for an antenna Y
    // ahead of the turning point. At 2 m/s, Y 2 m and dt 0.1 s it is 5.7, so a course 30 degrees
    // off turns the heading by 2.9. Without an offset the division is avoided.
    const double turnScale = std::fabs(Y) > 1e-9 ? dt * V * 180.0 / (UPi * Y) : 0.0;
    if (NavHeadingUsable()) {
        double course = C;
        if (!implementMode_ && V > 0.5 && NavTiltUsable()) {
            // A rolling cab swings the antenna sideways at roll rate times mast height. This is
            // taken out of the travel vector before the course is used.
            const double sideways = -URadian(UDegree(s.Rate.y)).Value() * Setup().GPSOffset.z;
            course = CompassOf(Along(C, V).Sum(GridFromBody(sideways, 0, s.Attitude.z)));
        }
        heading = s.Attitude.z;
        const double yaw = URadian(UDegree(s.Rate.z)).Value();
        // In a turn the antenna ahead of the vehicle point also moves sideways, so its course
        // leads the heading. A yaw rate of 0.1 rad/s with Y 2 m at 2 m/s gives 5.7 degrees,
        // subtracted forwards and added in reverse.
        const double slip = V > 0 ? AsinD(std::clamp(yaw * Y / V, -0.99, 0.99)) : 0.0;
        if (!reversing) {
            if (V <= 0.5)
                heading = WrapDegrees(heading + WrapDegrees(course - heading) * 0.1 * dt);
            else
                heading = Y < kShortAntennaOffset ? course : WrapDegrees(course - slip);
        } else {
            const double back = WrapDegrees(course - 180.0);
            if (Y < kShortAntennaOffset || V <= 0.5)
                heading = WrapDegrees(heading + WrapDegrees(back - heading) * 0.1 * dt);
            else
                heading = WrapDegrees(back + slip);
        }
        return;
    }
    if (implementMode_) {
        heading = reversing ? WrapDegrees(C + 180.0) : C;
        return;
    }
    // A Topcon fix that was adequate and is no longer says nothing of the heading.
    if (receiver != nullptr && receiver->IsTopcon() && receiver->wasAdequate && !receiver->adequate) return;
    if (!reversing) {
        heading = Y < kShortAntennaOffset ? C : WrapDegrees(heading + SinD(C - heading) * turnScale);
    } else if (!Setup().WithoutWheelAngle()) {
        heading = WrapDegrees(heading - SinD(s.Measured.Angle) * turnScale);
    } else {
        // The sine picks out the antenna's sideways movement whichever way the vehicle drives, so
        // the forward formula holds in reverse too.
        heading = Y < kShortAntennaOffset ? WrapDegrees(C - 180.0)
                                          : WrapDegrees(heading + SinD(C - heading) * turnScale);
    }
}

bool GuideNode_Vehicle::UpdateMotion(double dt) {
    // After a gap in the updates the integration steps are held to one second, so pose and rates
    // do not jump.
    dt = std::min(dt, 1.0);
    VehicleState& s = State();
    GPS::OEM* source = implementMode_ ? implementNode_->Receiver() : receiver;
    if (source == nullptr) return false;
    const uint32_t now = TickMicroseconds();
    double V = source->grid.speed;
    double C = WrapDegrees(source->grid.course.Value());
    Demonstration& demo = Demo();
    if (DemonstrationMode) {
        // The demonstration's travel is summed in an offset that UpdateAntennaPose adds to the
        // real fix. The speed here is still that of the previous cycle.
        demo.Offset.Add(Along(s.Attitude.z, dt * s.Velocity.y));
        if (Setup().Length > 0.1)
            s.Attitude.z =
                WrapDegrees(s.Attitude.z +
                            URadian(s.Velocity.y * SinD(s.Measured.Angle) * dt / Setup().Length).Degrees());
        if (IsEngaged(false))
            s.Measured.Angle =
                std::clamp(Towards(s.Measured.Angle, s.Demanded.Angle, 15.0 * dt), -25.0, 25.0);
        const UVector::Coord2 sum = Along(C, V).Sum(Along(demo.Heading, demo.Speed));
        V = sum.Length();
        C = CompassOf(sum);
    }

    // The sprayer's own travel direction, while it is fresh.
    int8_t machine = 0;
    bool machineKnown = false;
    const uint8_t sprayType = implementNode_->Setup().Applicator.Type;
    CAN::ISO::MachineReport& report = CAN::ISO::Machine();
    if ((sprayType == 6 || sprayType == 7) && report.DirectionValid) {
        if (IsTimeUp(report.DirectionTime, kMachineDirectionMicroseconds, now)) {
            // An expired report is marked invalid, so it stays out of use until a new one sets the
            // flag again.
            report.DirectionValid = false;
        } else {
            machineKnown = true;
            machine = report.Direction;
        }
    }

    // Only the part of the speed along the heading counts: 3 m/s at 60 degrees off gives 1.5. The
    // moving branch without a dual heading computes this again once Reverse is decided.
    s.Velocity.y = std::fabs(CosD(C - s.Attitude.z)) * V * (s.Reverse ? -1.0 : 1.0);

    bool dual = source->headingTime != 0;
    if (dual && IsTimeUp(uint32_t(source->headingTime), kDualHeadingMicroseconds, now)) {
        source->headingTime = 0;
        dual = false;
    }
    if (dual) {
        if (!s.DirectionEstablished) {
            if (V >= kStandstillSpeed) {
                // While the vehicle moves the start is renewed each cycle, so the period below
                // counts from the last movement.
                s.TimerRunning = true;
                s.TimerStart = now;
                s.Standstill = false;
            } else {
                s.Standstill = s.StandstillTimedOut = true;
                if (TimerUp(s, kDualStandstillMicroseconds, now)) s.DirectionEstablished = true;
            }
        } else {
            s.Standstill = V < kDualStandstillSpeed;
        }
        const bool turned = receiver != nullptr && receiver->Reverse;
        // The measured line between the antennas lies across the vehicle, so the heading is a
        // quarter turn away, to the side given by the receiver's Reverse flag: 120 becomes 30 or
        // 210.
        Guide.CourseHeading = WrapDegrees(source->heading.Value() + (turned ? 90.0 : -90.0));
        s.Attitude.z = Guide.CourseHeading;
        s.Reverse = V >= kStandstillSpeed && std::fabs(WrapDegrees(C - s.Attitude.z)) > 90.0;
    } else if (V < kStandstillSpeed) {
        Standstill(false);
    } else {
        s.Standstill = false;
        s.StandstillTimedOut = false;
        if (s.DirectionEstablished) s.TimerRunning = false;
        if (!s.DirectionEstablished && machineKnown && machine != 1) {
            // The machine says it does not drive forwards: no direction from this course.
        } else {
            EstablishDirection(C, dt);
            if (s.DirectionEstablished) {
                // The machine's own report outranks the course comparison, which needs an adequate
                // fix. With reversing disabled the vehicle is taken as driving forwards.
                if (!Setup().ReverseEnable)
                    s.Reverse = false;
                else if (machineKnown)
                    s.Reverse = machine < 0;
                else
                    s.Reverse = GpsAdequate() && std::fabs(WrapDegrees(C + 180.0 - s.Attitude.z)) < 90.0;
            }
            s.Velocity.y = s.Reverse ? -V : std::fabs(CosD(C - s.Attitude.z)) * V;
            CourseHeading(V, C, dt, s.Reverse);
        }
    }

    if (!NavHeadingUsable()) {
        s.Attitude.z = Guide.CourseHeading;
        const double change = WrapDegrees(s.Attitude.z - previousHeading_) / std::max(dt, 0.01);
        // Smooths the yaw rate with a time constant of two seconds: a change of 10 degrees/s from
        // rest at dt 0.2 raises it by 1.
        s.Rate.z += std::min(dt, 1.0) * 0.5 * (change - s.Rate.z);
        previousHeading_ = s.Attitude.z;
    }
    // Runs before the pose steps, which correct the antenna position with the pitch and roll set
    // here.
    UpdateNav(dt);
    if (!implementMode_) UpdateAntennaPose();
    UpdatePose(dt, implementMode_);
    return true;
}

void GuideNode_Vehicle::UpdateAntennaPose() {
    VehicleState& s = State();
    const UVector::Coord3& offset = Setup().GPSOffset;
    const double psi = s.Attitude.z;
    const bool tilt = NavTiltUsable();
    UVector::Coord3 p;
    if (receiver != nullptr) p = receiver->grid.position + receiver->offset;
    const double lateral = offset.x + (tilt ? SinD(s.Attitude.y) * offset.z : 0.0);
    // Moves from the antenna to the centre line, against the vehicle's right-hand direction (cos,
    // -sin): at heading 0 a lateral of 0.3 lowers x by 0.3.
    UVector::Coord3 antenna(p.x - CosD(psi) * lateral, p.y + SinD(psi) * lateral, p.z - offset.z);
    if (tilt) {
        const UVector::Coord2 forward = Along(psi, SinD(s.Attitude.x) * offset.z);
        antenna.x += forward.x;
        antenna.y += forward.y;
    }
    if (DemonstrationMode) {
        antenna.x += Demo().Offset.x;
        antenna.y += Demo().Offset.y;
    }
    s.Antenna = antenna;
    const UVector::Coord2 back = Along(psi, offset.y);
    s.x = antenna.x - back.x;
    s.y = antenna.y - back.y;
    // With the nose up, the antenna stands higher than the vehicle point behind it: 5 degrees over
    // 2 m is 0.17 m.
    s.z = antenna.z - (tilt ? SinD(s.Attitude.x) * offset.y : 0.0);
}

UVector::Coord3 GuideNode_Vehicle::ImplementPointFromReceiver(double heading) const {
    const GPS::OEM* implementReceiver = implementNode_->Receiver();
    if (implementReceiver == nullptr) return UVector::Coord3();
    const UVector::Coord3& offset = implementNode_->Setup().GPSOffset;
    const UVector::Coord3 p = implementReceiver->grid.position + implementReceiver->offset;
    const UVector::Coord2 turned = GridFromBody(offset.x, offset.y, heading);
    return UVector::Coord3(p.x - turned.x, p.y - turned.y, p.z - offset.z);
}

void GuideNode_Vehicle::UpdatePose(double dt, bool implementReceiver) {
    VehicleState& s = State();
    ImplementState& implement = implementNode_->State();
    const ImplementSetup& setup = implementNode_->Setup();
    GPS::OEM* implementRx = implementNode_->Receiver();
    const bool tiltUsable = NavTiltUsable();
    implement.Velocity = s.Velocity;
    if (!tiltUsable) {
        implement.Attitude.x = s.Attitude.x;
        implement.Attitude.y = s.Attitude.y;
    }

    // Height: from the vehicle, or with levelling from the receivers.
    double height = s.z;
    bool heightFromImplement = false;
    bool pointFromImplement = false;
    if (setup.GuideMode & kLevelling) {
        const double implementOffset = implementRx != nullptr ? implementRx->offset.z : 0.0;
        const double vehicleHeight = receiver != nullptr ? receiver->grid.position.z : 0.0;
        GPS::Port* port = implementRx != nullptr ? implementRx->GetPort() : nullptr;
        if (!SimulateMode && port != nullptr && port->IsOpen()) {
            height = implementRx->grid.position.z + implementOffset - setup.GPSOffset.z;
            heightFromImplement = true;
            pointFromImplement = implement.ReceiverPosition;
        } else {
            height = vehicleHeight + implementOffset - setup.GPSOffset.z;
        }
    }
    // A height measured at the implement already contains the effect of the vehicle's pitch, so
    // the hitch step is told not to apply it again.
    const bool tilt = !Nav.NoTiltCorrection() && !heightFromImplement;

    HitchPose::Geometry g;
    g.Mode = setup.HitchMode;
    g.Offset = setup.Offset;
    g.L1 = setup.Length;
    g.L2 = setup.Length1;
    g.HitchPosition = Setup().HitchPosition();
    g.HitchLength = Setup().HitchLength;
    g.VehicleLength = Setup().Length;
    const double psi = s.Attitude.z;

    // Backward case: the implement's position is measured and the vehicle is placed ahead of it on
    // the same heading, as if the two stood in line.
    if (implementReceiver) {
        implement.Attitude.z = psi;
        const UVector::Coord3 point = ImplementPointFromReceiver(psi);
        implement.Assign(point);
        const UVector::Coord2 back = Along(psi, HitchPose::AlongTrack(g));
        s.x = point.x - back.x;
        s.y = point.y - back.y;
        if (g.Mode == HitchPose::TwoPivots) hitch_.Intermediate = 0;
        return;
    }

    HitchPose::Vehicle vehicle;
    vehicle.Reference = UVector::Coord3(s.x, s.y, height);
    vehicle.Heading = psi;
    vehicle.Pitch = s.Attitude.x;
    vehicle.Speed = s.Velocity.y;
    // Reloaded from the state each time, because EstablishDirection may have set the implement's
    // heading in the meantime.
    hitch_.Heading = implement.Attitude.z;
    hitch_.Step(g, vehicle, dt, tilt);
    implement.Attitude.z = hitch_.Heading;
    implement.Velocity.y = hitch_.Speed;
    UVector::Coord3 point = hitch_.Point;
    // The measured position replaces x and y only; the height stays that of the hitch step.
    if (pointFromImplement) {
        const UVector::Coord3 fromReceiver = ImplementPointFromReceiver(hitch_.Heading);
        point.x = fromReceiver.x;
        point.y = fromReceiver.y;
    }
    implement.Assign(point);
    if ((setup.GuideMode & kLevelling) && SimulateMode && implementRx != nullptr) {
        implementRx->grid.position = UVector::Coord3(point.x, point.y, point.z + setup.GPSOffset.z);
    }
}

// ---- nav ----

void GuideNode_Vehicle::UpdateNav(double dt) {
    VehicleState& s = State();
    const NodeSetup::NavSetup& nav = Setup().Nav;
    Nav.SetZeroes(nav.XZero, nav.YZero);
    Nav.SetYawScale(nav.YGain);
    if (!CanSimulated) {
        const bool moving = !s.Standstill;
        const bool dual = receiver != nullptr && receiver->headingTime != 0;
        // The course is offered as yaw reference only while moving or with a dual heading, since
        // the course of a standing receiver is noise.
        Nav.SetYawReference(-Guide.CourseHeading, !Nav.LearnHold && (moving || dual));
        bool learn = true;
        bool zeroLearning = false;
        if (!Nav.TestMode && moving) {
            Nav.SetReferenceRateMode(false, 0);
        } else if (!Nav.TestMode && s.StandstillTimedOut) {
            // At a confirmed stop the known yaw rate of zero serves for learning the sensor zero
            // instead. Between stopping and the timeout neither special case applies.
            learn = false;
            zeroLearning = Modules.Nav.Get() != nullptr;
            Nav.SetReferenceRateMode(true, 0); // a standing vehicle does not turn
        } else {
            Nav.SetReferenceRateMode(false, 0);
        }
        Nav.Update(dt, learn, zeroLearning);

        const bool korvex = HasKorvexVehicleModule();
        if (korvex && Nav.IsCalibrated()) {
            s.Attitude.x = Nav.X.Angle - nav.XZero;
            s.Attitude.y = Nav.Y.Angle - nav.YZero;
            // A dual heading has already been written by UpdateMotion and is kept.
            if (!dual) s.Attitude.z = WrapDegrees(-Nav.Z.Angle);
            s.Rate.x = Nav.X.Rate;
            s.Rate.y = Nav.Y.Rate;
            s.Rate.z = -Nav.Z.Rate;
            if (Coupling.Active && dt > 0) {
                Coupling.X += s.Rate.x * dt;
                Coupling.Y += s.Rate.y * dt;
                Coupling.Heading += s.Rate.z * dt;
            }
        } else if (korvex) {
            s.Attitude.z = Guide.CourseHeading;
            // Until the module is calibrated its rates are not used, and zero replaces the rate
            // smoothed in UpdateMotion.
            s.Rate = UVector::Coord3();
        } else {
            s.Rate.x = s.Rate.y = 0;
            if (!SimulateMode) {
                s.Attitude.z = Guide.CourseHeading;
                // Over this update's own interval: the smoothing above keeps its previous heading apart.
                if (dt > 0.01) s.Rate.z = WrapDegrees(s.Attitude.z - navPreviousHeading_) / dt;
            }
        }
    }
    if (!SimulateMode) navPreviousHeading_ = Guide.CourseHeading;
}

// ---- simulation ----

void GuideNode_Vehicle::Simulate(double dt) {
    VehicleState& s = State();
    const double v = s.Velocity.y;
    const double psi = s.Attitude.z;
    s.x += dt * v * SinD(psi);
    s.y += dt * v * CosD(psi);
    const bool engaged = IsEngaged(false);
    if (Setup().WithoutWheelAngle()) {
        if (engaged) s.Attitude.z = WrapDegrees(psi + dt * Guide.Demand * 0.3);
    } else {
        // The lower limit keeps the division below finite when no wheel base is set up.
        const double wheelBase = std::max(Setup().Length, 0.1);
        s.Rate.z = URadian(v * SinD(simulatedWheel_) / wheelBase).Degrees();
        s.Attitude.z = WrapDegrees(psi + s.Rate.z * dt);
        if (engaged) {
            simulatedWheel_ = std::clamp(Towards(simulatedWheel_, s.Demanded.Angle, 15.0 * dt), -25.0, 25.0);
            simOutput_ =
                int16_t(std::lround(std::clamp(s.Demanded.Angle - simulatedWheel_, -32767.0, 32767.0)));
        }
        s.Measured.Angle = simulatedWheel_;
    }
    s.Velocity.x = 0;
    // The simulated receiver sees the antenna; its position is the one the pose step reads back.
    WriteSimulatedFix();
    // UpdateAntennaPose recomputes the position from the fix just written. The integrated position
    // is put back, so errors from that round trip do not build up; height and antenna are kept
    // from it.
    const double x = s.x;
    const double y = s.y;
    UpdateAntennaPose();
    s.x = x;
    s.y = y;
    UpdatePose(dt, false);
    if (receiver != nullptr) {
        receiver->sigma.x = 0.02;
        receiver->satellites.usedGps = 10;
        receiver->satellites.usedGlonass = 0;
    }

    const double V = receiver != nullptr ? receiver->grid.speed : std::fabs(v);
    const double C = receiver != nullptr ? WrapDegrees(receiver->grid.course.Value()) : s.Attitude.z;
    if (V < kSimulatedStandstillSpeed) {
        Standstill(true);
    } else {
        s.Standstill = false;
        s.StandstillTimedOut = false;
        if (s.DirectionEstablished) s.TimerRunning = false;
        EstablishDirection(C, dt);
    }
    // The simulation knows the sign of its speed, so the direction is taken from it and not from
    // the course.
    s.Reverse = v < 0;
    Guide.CourseHeading = s.Attitude.z;
    UpdateNav(dt);
}
