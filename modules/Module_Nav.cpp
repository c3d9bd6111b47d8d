/*
 * Turns the navigation units' frames into rates in degrees a second and accelerations in g, keeps
 * the latest values and passes the samples to the attitude filter that the implement flag selects.
 * Start only stops the messages and arms a two-step sequence, so Update has to keep being called:
 * AdvanceStart, run from there, asks for the messages. Receive then sorts the frames by message
 * code and checks their length before the words are scaled, signed and handed to Sample.
 */
#include "Module_Nav.h"

#include "CurrentSetup.h"
#include "Module_Control.h"
#include "Module_Simple.h"
#include "UAngle.h"
#include "UClock.h"

namespace CAN::Ordanix {

namespace {

// Full scale of the rate words: 125 degrees a second.
constexpr double kRateScale = 125.0 / 32768.0;
// The heading-rate word of a Nav3.
constexpr double kHeadingScale = 0.72122 * 180.0 / 32768.0;
// The acceleration words of message 16 and of message 21, counts per g.
constexpr double kMotionCountsPerG = 52416.0;
// Half of message 16's scale: a word of 13104 is 0.5 g here and 0.25 g there.
constexpr double kTiltCountsPerG = 26208.0;
constexpr double kAuxiliaryScale = 10.0;
// How long the unit is asked for its auxiliary message.
constexpr double kAuxiliaryPeriod = 2.0;

// Kind words of the samples: low bits 0 acceleration, 1 rate; bit 15 and bit 14 are the filter's flags.
constexpr uint16_t kAcceleration = 0;
constexpr uint16_t kRate = 1;
constexpr uint16_t kMotionFlags = 0xC000;
constexpr uint16_t kCountedFlag = 0x8000;

} // namespace

ControlModule::NavAttitude* Module_Nav::Filter() const {
    return CAN::CurrentSetup::NavFilter(Implement != 0);
}

void Module_Nav::Sample(uint8_t axis, uint16_t kind, double value) {
    if (ControlModule::NavAttitude* filter = Filter()) filter->AddSample(axis, kind, value);
}

// The start.

bool Module_Nav::Start() {
    RequestPeriodic(0, 0);
    RemoveFilter(0);
    // The first counted sample after a start only sets the count.
    CounterSeen = false;
    // Rewinds a start still under way: its remaining steps are dropped and the first pause runs
    // again.
    startStep_ = StartStep::Motion;
    startTime_ = TickMicroseconds();
    return true;
}

void Module_Nav::AdvanceStart() {
    const uint32_t now = TickMicroseconds();
    // Both steps test the same tick. Taking the first sets startTime_ to it, so the second cannot
    // follow in the same call and comes at least 100 ms later.
    if (startStep_ == StartStep::Motion && IsTimeUp(startTime_, kStartPauseMicroseconds, now)) {
        if (ControlModule::NavAttitude* filter = Filter()) filter->Reset();
        RequestPeriodic(kMotionMessage, SamplePeriod());
        startStep_ = StartStep::Second;
        startTime_ = now;
    }
    if (startStep_ == StartStep::Second && IsTimeUp(startTime_, kStartPauseMicroseconds, now)) {
        if (IsNav3())
            RequestPeriodic(kRateMessage, SamplePeriod());
        else
            RequestPeriodic(kAuxiliaryMessage, kAuxiliaryPeriod);
        if (ControlModule::NavAttitude* filter = Filter()) filter->SetSamplePeriod(SamplePeriod());
        startStep_ = StartStep::Idle;
    }
}

bool Module_Nav::Update() {
    Module_Ordanix::Update();
    AdvanceStart();
    return true;
}

bool Module_Nav3::Update() {
    AdvanceStart();
    return true;
}

// Messages. A frame too short for its words changes nothing.

void Module_Nav::Motion(const CAN::Frame& frame) {
    Rate1 = WrapDegrees(SignedWord(frame, 0) * kRateScale);
    Rate2 = WrapDegrees(SignedWord(frame, 1) * kRateScale);
    // A signed word reaches only about 0.625 g here. Field and sample can differ in sign: 26208 in
    // word 2 is kept as 0.5 and sampled as -0.5 on axis 0, while word 3 is negated once, for both.
    Acceleration1 = SignedWord(frame, 2) / kMotionCountsPerG;
    Acceleration2 = -SignedWord(frame, 3) / kMotionCountsPerG;
    MotionTime = LastSeen = TickMicroseconds();
    const uint16_t flags = IsNav3() ? 0 : kMotionFlags;
    Sample(1, flags | kAcceleration, Acceleration2);
    Sample(0, flags | kAcceleration, -Acceleration1);
    Sample(2, flags | kRate, -Rate1);
    Sample(1, flags | kRate, Rate2);
}

void Module_Nav::CountedRates(const CAN::Frame& frame) {
    const double rates[3] = {-SignedWord(frame, 0) * kRateScale, SignedWord(frame, 1) * kRateScale,
                             -SignedWord(frame, 2) * kRateScale};
    MotionTime = LastSeen = TickMicroseconds();
    const uint16_t counter = UnsignedWord(frame, 3);
    // Subtracting in 16 bits carries over the counter's wrap: from 65530 to 4 is 10 counts, which
    // gives the filter a period of 0.0001 s.
    const uint16_t counts = uint16_t(counter - LastCounter);
    const bool first = !CounterSeen;
    CounterSeen = true;
    LastCounter = counter;
    // Without an earlier count there is no interval, so the rates of this frame are not sampled,
    // though its time is already stamped.
    if (first) return;
    if (ControlModule::NavAttitude* filter = Filter()) filter->SetSamplePeriod(counts * kCounterSeconds);
    for (uint8_t axis = 0; axis < 3; ++axis)
        Sample(axis, kCountedFlag | kRate, rates[axis]);
}

bool Module_Nav::Receive(const CAN::Frame& frame) {
    // A remote request carries no data.
    if (frame.Remote != 0) return true;
    switch (frame.Identifier.Standard()) {
    case kMotionMessage:
        if (frame.Length >= 8) Motion(frame);
        break;
    case kAuxiliaryMessage:
        if (frame.Length >= 2) Auxiliary = UnsignedWord(frame, 0) / kAuxiliaryScale;
        if (frame.Length >= 4 && IsNav3()) {
            HeadingRate = -WrapDegrees(SignedWord(frame, 1) * kHeadingScale);
            Sample(0, kRate, HeadingRate);
        }
        if (frame.Length >= 6)
            if (ControlModule::NavAttitude* filter = Filter()) filter->AddStatusBits(UnsignedWord(frame, 2));
        break;
    case kRateMessage:
        if (frame.Length >= 8) CountedRates(frame);
        break;
    case kTiltMessage:
        if (frame.Length < 6) break;
        // The words are crossed, word 1 for axis 0 and word 0 for axis 1. Nothing is stamped, so
        // this message does not hold off a Nav3's timeout.
        Sample(0, kCountedFlag | kAcceleration, -SignedWord(frame, 1) / kTiltCountsPerG);
        Sample(1, kCountedFlag | kAcceleration, -SignedWord(frame, 0) / kTiltCountsPerG);
        Auxiliary = SignedWord(frame, 2) / kAuxiliaryScale;
        break;
    default:
        break;
    }
    return true;
}

// Copies, settings and status.

void Module_Nav::CopyTo(ControlModule::Base*& target) {
    Module_Nav* copy = target != nullptr ? dynamic_cast<Module_Nav*>(target) : nullptr;
    if (target == nullptr) {
        copy = new Module_Nav;
        target = copy;
    }
    // A target of another class is left alone. The start sequence is not copied, so a new copy is
    // idle even while this unit is still starting.
    if (copy == nullptr || copy == this) return;
    copy->CopyLink(*this);
    copy->Version = Version;
    copy->LinkState = LinkState;
    copy->Rate1 = Rate1;
    copy->Rate2 = Rate2;
    copy->HeadingRate = HeadingRate;
    copy->Acceleration1 = Acceleration1;
    copy->Acceleration2 = Acceleration2;
    copy->Auxiliary = Auxiliary;
    copy->MotionTime = MotionTime;
    copy->LastCounter = LastCounter;
    copy->CounterSeen = CounterSeen;
}

bool Module_Nav::Serialize(UItem& node, uint8_t write) {
    return SerializeAddress(node, write, Node);
}

UString Module_Nav::StatusText() {
    return OwnBusStatusText("Nav", *this);
}

UString Module_Nav3::StatusText() {
    // Zero means that no motion message has come yet, which counts as stopped too.
    const bool stopped = LastSeen == 0 || IsTimeUp(LastSeen, kLinkLostMicroseconds, TickMicroseconds());
    return OwnBusStatusText("Nav", *this, stopped);
}

} // namespace CAN::Ordanix
