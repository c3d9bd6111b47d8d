/*
 * Decides whether a guidance node may engage, words the reason when it may not, and keeps the
 * per-cycle state those answers rest on. CanEngage and StatusText call the same virtual speed, fix
 * and accuracy tests, so a derived node that overrides one changes both. The tests have side
 * effects: the low-speed test runs a timer held in the node state, and the fix tests store their
 * results there. UpdateNode has to run every cycle, because it records the fix quality at
 * engagement that GpsAdequate later compares with.
 */
#include "GuideNode.h"

#include "CurrentSetup.h"
#include "ISOSprayer.h"
#include "ImplementSetup.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UShellServices.h"

#include <cmath>

GuideNode::GuideNode(NodeSetup* setup, NodeState* state, GPS::OEM* receiver, ControlNode* controlNode)
    : setup(setup), state(state), receiver(receiver), controlNode(controlNode) {}

double GuideNode::SpeedKmh() const {
    return std::fabs(state->Velocity.y) * 3.6;
}

void GuideNode::WriteSimulatedFix() {
    if (receiver == nullptr) return;
    FrameState antenna;
    state->AtOffset(antenna, setup->GPSOffset);
    const uint32_t now = TickMicroseconds();
    // The receiver's own offset is taken off again, so adding it back to the stored position gives
    // the antenna position.
    receiver->grid.position = antenna - receiver->offset;
    receiver->grid.speed = antenna.Velocity.Length();
    receiver->grid.course = UDegree(state->Attitude.z);
    receiver->grid.time = int32_t(now);
    receiver->present = 1;
    receiver->lastLineTime = int32_t(now);
    receiver->adequateTime = int32_t(now);
    const platform::CalendarTime utc = platform::Time().UniversalTime();
    // As the receiver writes it: the year from 2000, month and day as read.
    receiver->utc.Year = int16_t(utc.Year % 100);
    receiver->utc.Month = uint8_t(utc.Month);
    receiver->utc.Day = uint8_t(utc.Day);
    receiver->utc.Hour = int8_t(utc.Hour);
    receiver->utc.Minute = int8_t(utc.Minute);
    receiver->utc.Second = int8_t(utc.Second);
    receiver->utc.Millisecond = int16_t(utc.Millisecond);
}

bool GuideNode::ReceiverStatus() {
    return receiver != nullptr && receiver->IsPortConfigured();
}

int GuideNode::EngageState() {
    if (controlNode->IsEngaged(false)) return 2;
    return CanEngage() ? 1 : 0;
}

bool GuideNode::CanEngage() {
    if (!HasController() || !controlNode->ModuleCanEngage(false)) return false;
    if (!SimulateMode) {
        if (receiver == nullptr || !receiver->IsValid(true) || !GpsAdequate() || !AccuracyAdequate())
            return false;
    }
    // The low-speed test comes last, so its timer does not start from here while an earlier
    // condition already refuses.
    return !SpeedTooLow() && !SpeedTooHigh();
}

// The first reason found wins, so the order is the priority: controller, receiver, fix, then
// speed. A node without a controller shows no speed message.
UString GuideNode::StatusText() {
    if (controlNode->IsEngaged(false)) return UString("Engaged");
    const bool controller = HasController();
    if (controller && !controlNode->ModuleCanEngage(false)) return UString("Controller Fault");
    if (!SimulateMode) {
        if (receiver == nullptr) return UString("No GPS");
        if (!receiver->IsValid(true)) return receiver->GetStatusText();
        if (!GpsAdequate() || !AccuracyAdequate()) return UString("GPS Inadequate");
    }
    if (controller && SpeedTooHigh()) return UString("Speed too High");
    if (controller && SpeedTooLow()) return UString("Speed too Low");
    return UString("Ready");
}

bool GuideNode::SpeedTooHigh() {
    return SpeedKmh() >= setup->Speed.Max;
}

bool GuideNode::SpeedTooLow() {
    if (AutoCalibrating()) return false;
    if (SpeedKmh() >= setup->Speed.Min) {
        state->LowSpeedState = NodeState::LowSpeedIdle;
        return false;
    }
    const double minTime = setup->Speed.MinTime;
    // Written as a negated comparison so that a NaN hold time also means no hold.
    if (!(minTime > 0)) {
        state->LowSpeedState = NodeState::LowSpeedElapsed;
        return true;
    }
    const uint32_t now = TickMicroseconds();
    switch (state->LowSpeedState) {
    case NodeState::LowSpeedIdle:
        state->LowSpeedState = NodeState::LowSpeedTiming;
        state->LowSpeedStart = now;
        return false;
    case NodeState::LowSpeedElapsed:
        return true;
    default: {
        const double hold = minTime * 1e6;
        // Converting a double beyond the 32-bit range is undefined, so a long hold is capped at
        // about 4295 s.
        const uint32_t period = hold >= 4294967295.0 ? 4294967295u : uint32_t(hold);
        if (!IsTimeUp(state->LowSpeedStart, period, now)) return false;
        state->LowSpeedState = NodeState::LowSpeedElapsed;
        return true;
    }
    }
}

bool GuideNode::GpsAdequate() {
    bool adequate = false;
    if (receiver != nullptr) {
        const uint8_t quality = receiver->quality;
        if (quality >= kFixedQuality || quality == kGgaFixed) {
            adequate = true;
        } else if (receiver->AllowFloat == 1) {
            adequate = true;
        } else if (receiver->AllowFloat == 2) {
            // Float solutions as engaged: once engaged, the fix must not fall below the quality it had
            // then, neither by the setting nor by the fix itself.
            adequate = !controlNode->IsEngaged(false) ||
                       (setup->GPS.Quality >= qualityAtEngagement && quality >= qualityAtEngagement);
        }
    }
    state->PositionAdequate = adequate ? 1 : 0;
    return adequate;
}

bool GuideNode::AccuracyAdequate() {
    const bool adequate =
        receiver != nullptr && !(receiver->sigma.x > receiver->X) && !(receiver->sigma.z > receiver->Z);
    state->AccuracyAdequate = adequate ? 1 : 0;
    return adequate;
}

bool GuideNode::UpdateNode() {
    // The quality is taken once, in the first step that sees the node engaged; disengaging rearms
    // the latch for the next engagement.
    if (!controlNode->IsEngaged(false)) {
        engagedLatch = false;
    } else if (!engagedLatch) {
        engagedLatch = true;
        qualityAtEngagement = receiver != nullptr ? receiver->quality : 0;
    }
    CAN::ISO::MachineReport& machine = CAN::ISO::Machine();
    if (machine.ImplementChanged) {
        // The flag is cleared on taking it, so one report causes one rebuild.
        machine.ImplementChanged = false;
        RebuildSectionLayout();
    }
    return true;
}

// The sprayer reports its sections as nozzle groups: each group's width is shared by its nozzles.
void GuideNode::RebuildSectionLayout() {
    ImplementType* implement = CAN::CurrentSetup::ImplementRecord();
    if (implement == nullptr) return;
    const UArray<JactoSectionType>& sections = implement->State().Sections;
    UArraySmall<double>& widths = implement->Setup().Applicator.Widths;
    uint32_t written = 0;
    for (uint32_t i = 0; i < sections.Count(); ++i) {
        const JactoSectionType& section = sections.Get(i);
        // A group 6 wide with 3 nozzles gives three entries of 2. A group without nozzles adds
        // none and is never divided by zero.
        for (uint8_t n = 0; n < section.NozzleCount; ++n)
            widths.At(written++) = section.Width / section.NozzleCount;
    }
    widths.SetCount(written);
    // The total is taken after SetCount, so that entries left from a longer, earlier layout are
    // already cut off.
    implement->Setup().Width = implement->Setup().Applicator.TotalWidth();
    setupChanged_ = true;
}

bool GuideNode::TakeSetupChanged() {
    const bool changed = setupChanged_;
    setupChanged_ = false;
    return changed;
}
