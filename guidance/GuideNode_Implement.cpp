/*
 * Runs the implement's guidance cycle and decides when the implement may engage. UpdateNode reads
 * the section and steering inputs in every call, but passes on to the timed stages only for a new
 * fix or after a time limit. Those stages share the implement state, so their order matters:
 * UpdateNav refreshes attitude and rates, UpdateApplication sets speed, width and area rate,
 * UpdateBinRates turns these into bin targets, and levelling and steering come last. A false
 * result means that the timed stages were not run.
 */
#include "GuideNode_Implement.h"

#include "ControlSetup.h"
#include "GuideNode_Vehicle.h"
#include "Module_Control.h"
#include "Module_Korvex.h"
#include "UClock.h"
#include "UShellServices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Seconds(uint32_t microseconds) {
    return double(microseconds) / 1e6;
}

// Bit n of the result is input n of the first module's n inputs, then the second module's above them.
Bits256 SectionInputs(ControlModule::Spray& first, ControlModule::Spray* second) {
    const uint32_t word = first.Sections();
    if (second == nullptr) return Bits256(word);
    // With 8 inputs on the first module the mask is 0xFF and the second module's input 0 becomes
    // bit 8. A count of 32 or more already fills the word, and shifting a 32-bit value by 32 would
    // be undefined.
    const uint16_t n = first.SectionCount();
    if (n >= 32) return Bits256(word);
    Bits256 inputs(word & ((uint32_t(1) << n) - 1));
    Bits256 upper(second->Sections());
    upper <<= uint8_t(n);
    inputs |= upper;
    return inputs;
}

} // namespace

// Guide is declared before Tracker in the class, and has to stay there, because Tracker is handed
// Guide.Tracker while it is being constructed.
GuideNode_Implement::GuideNode_Implement(const GuideLayoutView& layout, GuideNode_Vehicle* vehicleNode,
                                         GPS::OEM* receiver)
    : ImplementType(OwnSetup, OwnState), GuideNode(&OwnSetup, &OwnState, receiver, this),
      Tracker(false, layout, Guide.Tracker), layout(layout), vehicleNode(vehicleNode) {}

bool GuideNode_Implement::AutoCalibrating() {
    return vehicleNode != nullptr && vehicleNode->AutoCal.State != 0;
}

// ---- answers ----

bool GuideNode_Implement::HasController() {
    return (ReceiverStatus() || SimulateMode) && (Setup().GuideMode & (kSteering | kLevelling)) != 0;
}

bool GuideNode_Implement::CanEngage() {
    // Steering needs a path to follow; levelling can engage without one.
    return GuideNode::CanEngage() && ((Setup().GuideMode & kLevelling) != 0 || Tracker.HasPath(true));
}

bool GuideNode_Implement::RateDriven() const {
    const ImplementSetup& setup = Setup();
    return (setup.GuideMode & kLevelling) != 0 ||
           ((setup.GuideMode & kSteering) != 0 && !setup.ImplementSteer.UseWAS);
}

bool GuideNode_Implement::NavUsable() {
    return HasImplementRoleModule() && Nav.IsCalibrated();
}

UString GuideNode_Implement::StatusText() {
    const ImplementSetup& setup = Setup();
    if (!CanSimulated && (setup.GuideMode & kSteering) != 0 && !setup.Nav.NoTilt &&
        HasImplementRoleModule() && !Nav.IsCalibrated())
        return UString("Nav Calibrating");
    // The base test is named explicitly, so the hint also appears when only the path is still
    // lacking.
    if (GuideNode::CanEngage() && vehicleNode != nullptr && !vehicleNode->State().DirectionEstablished)
        return UString("Drive forward 1 km/h");
    return GuideNode::StatusText();
}

bool GuideNode_Implement::SetEngaged(bool on) {
    if (on && !CanEngage()) {
        ControlNode::Beep(2);
        // A refused request is still passed on, as a switch-off, so asking again while engaged but
        // no longer allowed disengages the node.
        on = false;
    }
    return Engage(on, false);
}

// ---- the update ----

void GuideNode_Implement::ReadSectionInputs() {
    const ApplicatorSetup& setup = Setup().Applicator;
    ApplicatorState& state = State().Applicator;
    ControlModule::Spray* first = Modules.Spray.Get();
    if (first == nullptr || CanSimulated) {
        // Without a spray module the section command sets the sections on, except for switched outputs.
        if (setup.Type == 5 && !CanSimulated)
            state.SectionDemand = setup.ShowFeedback ? state.SectionFeedback : state.SectionRequest;
        return;
    }
    if (!setup.ShowFeedback) {
        state.SectionDemand = state.SectionRequest;
        return;
    }
    const Bits256 inputs = SectionInputs(*first, Modules.Spray2.Get());
    state.SectionDemand = setup.Invert ? ~inputs : inputs;
}

void GuideNode_Implement::ReadSteerAngle() {
    ControlModule::Control* control = Modules.Control.Get();
    auto* own = control != nullptr ? dynamic_cast<CAN::Ordanix::Module_Control*>(control) : nullptr;
    // With no control module, or one of another type, the last angle stays in the state.
    if (own == nullptr) return;
    ImplementState& s = State();
    s.Measured.Raw = own->Value();
    s.Measured.Angle = InterpolateCalibrationAngle(Setup().Sensor, s.Measured.Raw);
    s.SteerAngle = s.Measured.Angle;
}

bool GuideNode_Implement::UpdateNode() {
    GuideNode::UpdateNode();
    // A centring ends with the engagement, however that ended.
    if (!IsEngaged(false)) State().AutoCentre = 0;
    if (State().AutoCentre == 0) centring_ = false;
    ReadSectionInputs();
    ReadSteerAngle();

    const uint32_t now = TickMicroseconds();
    // The first call only sets the starting points for time, fix and speed, so that the first real
    // step does not see an interval or speed change counted from zero.
    if (!started) {
        started = true;
        lastUpdateTime = now;
        if (receiver != nullptr) {
            fixCopy = receiver->grid;
            lastFixTick = receiver->grid.time;
        }
        smoothedSpeed_ = State().Velocity.y;
        return true;
    }
    if (SimulateMode) WriteSimulatedFix();

    const int32_t fixTick = receiver != nullptr ? receiver->grid.time : 0;
    // The simulated fix carries a new time in each call, so a changed fix time says nothing here
    // and the timer alone sets the pace.
    if (SimulateMode) {
        if (!IsTimeUp(lastUpdateTime, kSimulatedUpdateMicroseconds, now)) return false;
    } else if (fixTick == lastFixTick && !IsTimeUp(lastUpdateTime, kIdleUpdateMicroseconds, now)) {
        return false;
    }
    // The nav step runs with the updates, over the time since the last one: run in every call, it
    // would count the same interval again in each.
    const double dt = Seconds(uint32_t(now - lastUpdateTime));
    lastUpdateTime = now;
    if (receiver != nullptr) fixCopy = receiver->grid;
    // An update without a new fix has no new height: the blade must not move on the last one.
    levelHeightStale_ = !SimulateMode && fixTick == lastFixTick;
    lastFixTick = fixTick;
    UpdateNav(dt);

    UpdateApplication(dt);
    UpdateBinRates();
    if (Setup().GuideMode & kLevelling) UpdateLevelling(dt, 10.0, 10.0);
    if (Setup().GuideMode & kSteering) Steer(dt);
    return true;
}

void GuideNode_Implement::UpdateApplication(double dt) {
    const ApplicatorSetup& setup = Setup().Applicator;
    ApplicatorState& state = State().Applicator;
    const double v = setup.Speed.Ground ? state.SensorSpeed : State().Velocity.y;
    // Below 1 km/h, which includes reversing, the speed is taken unsmoothed, so a stop takes
    // effect at once. Otherwise the gain is dt * 5: at 0.1 s a step from 2 to 3 m/s gives 2.5. At
    // 0.2 s the gain reaches 1, and beyond that the filter would overshoot.
    if (dt >= 0.2 || v < 1 / 3.6)
        smoothedSpeed_ = v;
    else
        smoothedSpeed_ += (v - smoothedSpeed_) * dt * 5;
    // The held speed keeps the rate from falling to nothing at a crawl; smoothedSpeed_ itself
    // stays signed and unheld for the switch-off test in UpdateBinRates.
    double u = std::max(std::fabs(smoothedSpeed_), setup.SlowHold / 3.6);
    // While the lines start up the rate is worked out for the start speed.
    if (state.Flush) u = std::max(u, setup.StartSpeed / 3.6);
    const double w = (Setup().GuideMode & kSectionWidth) ? setup.TotalWidth() : Setup().Width;
    state.Speed = u;
    state.AreaRate = u * w;
    state.Width = w;
}

void GuideNode_Implement::UpdateBinRates() {
    std::vector<CAN::Ordanix::Module_Korvex*> boxes;
    for (uint32_t i = 0; i < Modules.KorvexList.Count(); ++i)
        if (CAN::Module* module = Modules.KorvexList.Get(i).Module())
            if (auto* box = dynamic_cast<CAN::Ordanix::Module_Korvex*>(module)) boxes.push_back(box);
    if (boxes.empty()) return;

    const ApplicatorSetup& setup = Setup().Applicator;
    const ApplicatorState& state = State().Applicator;
    const double u = state.Speed;
    const double w = state.Width;
    for (uint32_t k = 0; k < Applicator.Bins.Count(); ++k) {
        BinType& bin = Applicator.Bins.At(k);
        BinState& bs = bin.State();
        double c = bin.CalibrationFactor();
        // A zero, negative or NaN factor would spoil the division below, so it counts as 1.
        if (!(c > 1e-9)) c = 1;
        bs.Value1 = bs.Counter.Measured / c;

        const bool mapDriven = bs.PrescriptionEnabled != 0;
        const bool mapRate = mapDriven && bs.PrescriptionValid != 0;
        // A map-driven bin without a valid map rate stays off while the job has map layers. The
        // signed speed is compared, so reversing fails the test for a SlowSpeed of zero or more.
        const bool running = state.ApplicationOn && smoothedSpeed_ >= setup.SlowSpeed / 3.6 &&
                             !(JobMapLayers && mapDriven && !mapRate);
        // Flush overrides the speed, map and on/off conditions but not the minimum working rate,
        // which also keeps u * w above zero for the division further down.
        if (state.AreaRate > kMinimumWorkingRate && (state.Flush || running)) {
            const double r = JobMapLayers && mapRate ? bs.PrescriptionRate : bin.Setup().Rate.Area;
            // The rate is per hectare: 3 m/s over 20 m at 150 gives 0.9 per second. With a factor
            // of 10 the boxes get 9, and a measured 8.1 reads back as 0.81, a ratio of 0.9 and,
            // once settled, a shown rate of 135.
            const double target = u * w * r / 10000; // per second
            bs.Controller.TargetFlow = target;
            for (CAN::Ordanix::Module_Korvex* box : boxes)
                box->SetBinOutputState(k, true, float(target * c), float(c), 0, 0);
            // How far the output is from the target, smoothed slowly while it moves away and taken at
            // once while it comes back.
            const double q = bs.Value1 / std::max(target, 0.0001);
            TimeFilter& ratio = bs.Controller.RatioFilter;
            // With the ratio at 0.9, a reading of 0.8 is further from 1 and is smoothed, while
            // 0.95 is nearer and replaces the filter. The fresh filter lacks the time constant, so
            // the slow branch sets it each time.
            if (std::fabs(q - 1) >= std::fabs(ratio.Value() - 1)) {
                ratio.SetTimeConstant(3.0f);
                ratio.Update(q);
            } else {
                TimeFilter now;
                now.Update(q);
                ratio = now;
            }
            bs.Flow = ratio.Value() * target;
            bs.Rate = bs.Flow * 10000 / (u * w);
            bs.RateFilter.Update(bs.Rate);
        } else {
            bs.Controller.TargetFlow = 0;
            bs.Flow = 0;
            bs.Rate = 0;
            for (CAN::Ordanix::Module_Korvex* box : boxes)
                box->SetBinOutputState(k, false, 0, float(c), 0, 0);
        }
    }
}

void GuideNode_Implement::UpdateNav(double dt) {
    ImplementState& s = State();
    const NodeSetup::NavSetup& nav = Setup().Nav;
    Nav.SetZeroes(nav.XZero, nav.YZero);
    Nav.SetYawScale(nav.YGain);
    if (CanSimulated) {
        s.Attitude.y = 0;
        s.Rate.y = 0;
        // Keeping the heading current here avoids a false yaw rate in the first step after
        // simulation ends.
        previousHeading_ = s.Attitude.z;
        return;
    }
    // The filter's yaw runs opposite to the heading, hence the minus here and on the Z rate below.
    Nav.SetYawReference(-s.Attitude.z, true);
    const VehicleState* vehicle = vehicleNode != nullptr ? &vehicleNode->State() : nullptr;
    bool zeroLearning = false;
    if (!Nav.TestMode && vehicle != nullptr && !vehicle->Standstill) {
        Nav.SetReferenceRateMode(false, 0);
    } else if (!Nav.TestMode && vehicle != nullptr && vehicle->StandstillTimedOut) {
        // A standing implement neither pitches nor turns; its roll is left to the unit.
        zeroLearning = Modules.Nav.Get() != nullptr;
        Nav.SetReferenceRateMode(true, 0);
        // This must follow the call above, which would otherwise switch the mode on for this axis
        // again.
        Nav.Y.ReferenceRateMode = false;
    } else {
        Nav.SetReferenceRateMode(false, 0);
    }
    Nav.Update(dt, true, zeroLearning);

    if (!HasImplementRoleModule()) {
        s.Rate.x = s.Rate.y = 0;
        // A very short step would magnify small heading changes in the division, so the last rate
        // is kept.
        if (dt > 0.01) {
            // Across north the heading jumps by 360 degrees; the turn between the two does not.
            s.Rate.z = WrapDegrees(s.Attitude.z - previousHeading_) / dt;
            previousHeading_ = s.Attitude.z;
        }
        return;
    }
    if (Nav.IsCalibrated()) {
        s.Attitude.x = Nav.X.Angle - nav.XZero;
        s.Attitude.y = Nav.Y.Angle - nav.YZero;
        s.Rate.x = Nav.X.Rate;
        s.Rate.y = Nav.Y.Rate;
        s.Rate.z = -Nav.Z.Rate;
    } else {
        // Until calibration is done the rates are cleared and the attitude is left as it was.
        s.Rate = UVector::Coord3();
    }
    previousHeading_ = s.Attitude.z;
}
