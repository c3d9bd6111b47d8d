// The multi-purpose controller's steering and implement modes: mode 1 (steering valve with the angle
// input and the navigation unit), mode 7 (steering on the box's own angle value, auto-zeroed against the
// yaw rate) and mode 4 (implement valves on four loops), with their set-point encoding.

#include "Module_Korvex.h"

#include "CurrentSetup.h"
#include "ImplementSetup.h"
#include "UClock.h"
#include "VehicleSetup.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace CAN::Ordanix {

namespace {

// In microseconds: StepSteer sends the rate biases at most about once a second, although demands
// go out several times a second.
constexpr uint32_t kNavBiasMicroseconds = 1000000;

// The engage word mode 7 last sent with, shared by all boxes: the first target send after another resets
// the angle estimate.
uint16_t lastAngleSteerMode = 0;

// A non-finite value becomes 0x8000, which the set-points below use for zero demand, so a bad
// number centres the loop instead of driving it to an end. Finite values are clamped before
// rounding: 70000 gives 65535 and -5 gives 0.
uint16_t Limit16(double value) {
    if (!std::isfinite(value)) return 0x8000;
    return uint16_t(std::lround(std::clamp(value, 0.0, 65535.0)));
}

// A value of the box's 16-bit words, wrapping as the box reads it.
uint16_t Wrap16(long value) {
    // The configuration code does its arithmetic in signed long and relies on this modulo 65536:
    // -0x8000 becomes 0x8000 and -32769 becomes 0x7FFF.
    return uint16_t(value);
}

// Scales a 0..65535 setting to 0..span, truncating. The clamp comes first, so a minimum minus its
// offset that falls below zero gives 0, and a maximum plus its offset cannot exceed the span.
// 32768 with a span of 2000 gives 1000. With the largest span used here, 12000, the product still
// fits a 32-bit long.
long Span(long x, long span) {
    return std::clamp(x, 0L, 65535L) * span / 65535;
}

} // namespace

// Shifts the signed target so that zero sits at 0x8000: -32768 gives 0 and 32767 gives 65535, so
// no int16_t target is clipped.
uint16_t Module_Korvex::TargetSetPoint(int16_t target) {
    return Limit16(double(target) + 0x8000);
}

// Maps -100..100 percent to 1..65535 around 0x8000; 10 percent is 3277 steps, giving 36045. Larger
// percentages are clipped by Limit16 and do not wrap to the other side.
uint16_t Module_Korvex::RateSetPoint(double percent) {
    return Limit16(std::round(percent * 327.67) + 0x8000);
}

// Takes off the offset that OnAngleSteerLive adds to the raw angle, so the set-point is on the
// box's own scale. A target of 1000 with an offset of 200 gives 0x8000 + 800.
uint16_t Module_Korvex::AngleTargetSetPoint(int16_t target, double offset) {
    return Limit16(std::round(double(target) + 0x8000 - offset));
}

// Used for engaged demands only; the off branches call WriteLoop alone and leave the live value
// out. That value's index follows the loop: 227 for loop 0, 231 for loop 1.
void Module_Korvex::WriteDemand(uint16_t loop, uint16_t setPoint, uint16_t command) {
    WriteLoop(loop, setPoint, command);
    WriteLive(uint16_t(227 + 4 * loop), 2000);
}

// Mode 1.

bool Module_Korvex::ConfigureSteer() {
    KorvexSteering.Bind(this);
    KorvexVehicleModule = this;
    const bool nav = HasNavUnit();
    // The filter is reset only when no module holds KorvexNav yet, so configuring again while it
    // is bound keeps the filter's state.
    if (nav && !KorvexNav) {
        KorvexNav.Bind(this);
        if (ControlModule::NavAttitude* filter = CAN::CurrentSetup::NavFilter(false)) {
            filter->Reset();
            filter->SetSamplePeriod(0.05);
        }
    }
    // Forget the previous angle reports, so the first one after configuring only sets the base.
    // Otherwise its increment would span the whole gap since the last report.
    navPrimed_[0] = navPrimed_[1] = navPrimed_[2] = false;
    const VehicleSetup* vehicle = WorkingVehicle();
    // Without a working vehicle the configuration still runs, on a default-constructed setup and
    // valve kind 0.
    const ControlModule::Control::Setup setup =
        vehicle != nullptr ? vehicle->Control : ControlModule::Control::Setup();
    const uint8_t valveKind = vehicle != nullptr ? vehicle->ValveKind : 0;

    WriteWords(92, 0, 93, 0);
    WriteWord(89, 1);
    WriteWord(91, 0);
    WriteWord(490, 1);
    Subscribe(114, 200, false, 1);
    WriteWord(496, 0x0A00);
    Subscribe(122, 200, true, 0);

    long span = 2000;
    uint16_t time = 10;
    // Valve kind 7 changes both the output span and the low bits merged into word 10 of points 0
    // and 2: 0xC149 here, 0xC14A for the other kinds.
    if (valveKind == 7) {
        WriteWords(104, 122, 105, 122);
        span = 12000;
        time = 9;
    }
    for (const uint16_t index : {132, 148, 164, 180})
        Subscribe(index, 250, true, 1);

    for (const uint16_t point : {1, 3, 5})
        WriteWords(PointWord(point, 0), 1, PointWord(point, 1), 0);
    // Output direction as a factor. It mirrors the points' input breakpoints or output values
    // about 0x8000, while the magnitudes from the setup stay the same.
    const long e = setup.Output.Reverse ? -1 : 1;
    // Takes long values so that callers can pass negative results; Wrap16 turns them into the
    // box's words just before the write.
    const auto w = [&](uint16_t point, uint16_t word1, long value1, uint16_t word2, long value2) {
        WriteWords(PointWord(point, word1), Wrap16(value1), PointWord(point, word2), Wrap16(value2));
    };
    const ControlModule::Control::OutputSetup& out = setup.Output;
    const ControlModule::Control::OutputSetup& out1 = setup.Output1;
    // Points 0 and 2 serve opposite sides of the loop output, one below 0x8000 and one above.
    // Their settings differ only in the breakpoints and in the sign of the offset.
    for (const uint16_t point : {0, 2}) {
        const bool coilA = point == 0;
        w(point, 0, 0x8001, 1, 0);
        w(point, 12, 226, 13, 0x8000);
        WriteWord(PointWord(point, 14), 0x8000);
        w(point, 11, 228, 10, time | 0xC140);
        // With e = 1, coil A runs from 0x7FFF down to 1 and coil B from 0x8001 up to 0xFFFF after
        // wrapping. With e = -1 the two ranges change places, which reverses the valve without
        // moving any output.
        const long low = coilA ? 0x8000 - e : e - 0x8000;
        const long high = coilA ? 0x8000 - 0x7FFF * e : e * 0x7FFF - 0x8000;
        // The offset is taken from one coil and added to the other. A minimum of 10000 with an
        // offset of 500 becomes 9500 and 10500, which are 289 and 320 on a span of 2000.
        const long sign = coilA ? -1 : 1;
        w(point, 2, low, 4, Span(long(out.Min) + sign * out.Offset, span));
        w(point, 3, high, 5, Span(long(out.Max) + sign * out.Offset, span));
        // Valve kind 9 adds a second output curve to the same two points, in words 6 to 9 and 15
        // to 19. It uses the same breakpoints, but its limits and offset come from Output1.
        if (valveKind == 9) {
            w(point, 17, 226, 18, 0x8008);
            WriteWord(PointWord(point, 19), 0x8008);
            w(point, 16, 228, 15, time | 0x4480);
            w(point, 6, low, 8, Span(long(out1.Min) + sign * out1.Offset, span));
            w(point, 7, high, 9, Span(long(out1.Max) + sign * out1.Offset, span));
        }
    }
    for (const uint16_t point : {4, 7}) {
        w(point, 12, 226, 13, 0x8000);
        WriteWord(PointWord(point, 14), 0x8000);
        w(point, 11, 1, 10, 1);
        WriteWord(PointWord(point, 0), 0x8001);
        WriteWord(PointWord(point, 1), 0);
    }
    // Takes three eighths of the value, so 40000 becomes 15000. The symmetric clamp lets the
    // result be negated by e and still stay within 0x8000 plus or minus 32767.
    const auto q = [](long x) { return std::clamp(3 * x / 8, -32767L, 32767L); };
    w(6, 12, 226, 13, 0x8000);
    w(6, 14, 0x8000, 11, 228);
    w(6, 3, 0xFFFF, 2, 0x8001);
    w(6, 6, 0x7FFF, 7, 1);
    w(6, 1, e * q(out.Offset) - 0x8000, 0, 0x8008);
    WriteWord(PointWord(6, 10), 0x45C8);
    // Point 6 covers both directions in one curve, mirrored about 0x8000. With no offset and e =
    // 1, a maximum of 40000 gives 47768 here and 17768 on the other side. The offset moves both
    // sides the same way, because it is added here and subtracted inside the negated term below.
    w(6, 5, e * q(long(out.Max) + out.Offset) - 0x8000, 4, e * q(long(out.Min) + out.Offset) - 0x8000);
    w(6, 9, -0x8000 - e * q(long(out.Max) - out.Offset), 8, -0x8000 - e * q(long(out.Min) - out.Offset));

    WriteWord(LoopWord(0, 2), 114);
    WriteWord(LoopWord(0, 21), setup.Limit);
    const bool reversed = IsInputReversed();
    // Reversal swaps the ends of the 0..5000 input range. OnSteerLive negates the angle it reports
    // under the same condition, so the loop and the displayed reading agree on direction; change
    // the two together.
    WriteWords(LoopWord(0, 15), reversed ? 5000 : 0, LoopWord(0, 16), reversed ? 0 : 5000);
    // The second word is threshold plus error span, summed as long and then capped, so 30000 +
    // 5000 gives 32767 and not a larger word.
    WriteWords(LoopWord(0, 17), uint16_t(std::min<long>(out.Threshold, 32767)), LoopWord(0, 18),
               uint16_t(std::min<long>(long(out.Threshold) + out.ErrorSpan, 32767)));
    // Leaves the loop at centre with the same off command that StepSteer sends while not engaged,
    // so configuring does not engage steering.
    WriteLoop(0, 0x8000, 0x2A05);

    Subscribe(226, 200, true, 0);
    Subscribe(228, 200, true, 0);
    if (nav) {
        for (const uint16_t index : {290, 291, 292})
            Subscribe(index, 100, true, 2);
        for (const uint16_t index : {293, 294, 295})
            Subscribe(index, 100, true, 0);
        for (const uint16_t index : {296, 297, 298})
            Subscribe(index, 40, true, 0);
    }
    for (const uint16_t index : {133, 149, 165})
        Subscribe(index, 100, false, 1);
    // Copied last, once all the words above have been issued, so that a requested store covers the
    // finished configuration.
    storePending_ = storeRequested_;
    return true;
}

// Decides whether a demand is due now. An unchanged demand is repeated every periodMs, and a
// changed one may go after changedMs; in mode 1 that is 250 ms against 50 ms. The first call only
// starts the timer and sends nothing.
bool Module_Korvex::SteerDemandDue(uint32_t periodMs, uint32_t changedMs) {
    const uint32_t now = TickMicroseconds();
    if (!started_) {
        started_ = true;
        sendTimer_ = now;
        return false;
    }
    bool changed = false;
    // Only the quantity that the current mode transmits is compared, so a moving channel rate does
    // not speed up target steering, nor a moving target rate steering. A switch into either mode
    // also counts as a change.
    if (engageMode_ == 0x8000)
        changed = targetCopy_ != lastSentTarget_ || lastSentMode_ != engageMode_;
    else if (engageMode_ == 0x4000)
        changed = ChannelRate(0) != lastSentRate_ || lastSentMode_ != engageMode_;
    return PeriodPassed(sendTimer_, (changed ? changedMs : periodMs) * 1000, now);
}

// Sends one demand for loop 0 according to engageMode_: the target for 0x8000, the rate for
// 0x4000, otherwise off. The caller supplies the three command words, which lets modes 1, 7 and 4
// share this code.
void Module_Korvex::SendSteerDemand(uint16_t target, uint16_t rate, uint16_t off) {
    if (engageMode_ == 0x8000) {
        WriteDemand(0, TargetSetPoint(targetCopy_), target);
    } else if (engageMode_ == 0x4000) {
        WriteDemand(0, RateSetPoint(ChannelRate(0)), rate);
    } else {
        // The first off demand after steering is the box's disengage.
        std::optional<CAN::DisengageScope> disengage;
        // Depends on lastSentMode_ still holding the mode of the previous send, so that field may
        // only be updated at the end. The scope covers the rest of this branch, the centre words
        // included.
        if (lastSentMode_ != 0) disengage.emplace();
        WriteLoop(0, 0x8000, off);
        const VehicleSetup* vehicle = WorkingVehicle();
        // While off, both words follow the sensor's zero: a zero of 120 gives 32888, and a missing
        // vehicle gives 0x8000.
        const uint16_t centre =
            Limit16(std::round(vehicle != nullptr ? vehicle->Sensor.Zero.Value : 0.0) + 0x8000);
        WriteWords(LoopWord(0, 22), centre, LoopWord(0, 23), centre);
    }
    // Record what was sent, whichever branch ran. SteerDemandDue compares against these values,
    // and the next off demand reads the mode to see whether it is the first.
    lastSentTarget_ = targetCopy_;
    lastSentRate_ = ChannelRate(0);
    lastSentMode_ = engageMode_;
}

void Module_Korvex::StepSteer() {
    if (!SteerDemandDue(250, 50)) return;
    SendSteerDemand(0xEA05, 0xAA05, 0x2A05);
    // Reached only on calls that also sent a demand, so the bias goes out with the first demand
    // after the second has passed. A time of 0 means not yet sent; the | 1 below keeps a real tick
    // of 0 from looking like that.
    if (HasNavUnit() &&
        (navBiasTime_ == 0 || IsTimeUp(navBiasTime_, kNavBiasMicroseconds, TickMicroseconds()))) {
        navBiasTime_ = TickMicroseconds() | 1;
        ControlModule::NavAttitude* filter = CAN::CurrentSetup::NavFilter(false);
        for (uint8_t axis = 0; axis < 3; ++axis) {
            // Without a filter, zeros are still written, which replaces any bias sent earlier.
            const double bias = filter != nullptr ? filter->RateBias(axis) : 0.0;
            // One unit is 0.008 of the filter's rate, so a bias of 0.4 is sent as 50 and -0.4 as
            // 0xFFCE. Clamping before the cast keeps a large bias from changing sign.
            const double units =
                std::isfinite(bias) ? std::clamp(std::round(bias / 0.008), -32768.0, 32767.0) : 0.0;
            WriteLive(uint16_t(299 + axis), uint16_t(int16_t(units)));
        }
    }
}

// Mode 7.

bool Module_Korvex::ConfigureAngleSteer() {
    KorvexSteering.Bind(this);
    KorvexVehicleModule = this;
    const VehicleSetup* vehicle = WorkingVehicle();
    const ControlModule::Control::Setup setup =
        vehicle != nullptr ? vehicle->Control : ControlModule::Control::Setup();
    const ControlModule::Control::OutputSetup& out = setup.Output;

    WriteWords(92, 0, 93, 0);
    WriteWord(89, 1);
    WriteWord(91, 0);
    WriteWord(496, 0x0A00);
    Subscribe(122, 200, true, 0);

    WriteWords(PointWord(2, 0), 0, PointWord(2, 24), 260);
    WriteWords(PointWord(3, 0), 0, PointWord(3, 24), 261);
    ResetAngleEstimate();
    Subscribe(150, 200, false, 0);

    for (const uint16_t point : {8, 9, 10, 11})
        WriteWords(PointWord(point, 1), 0, PointWord(point, 0), 1);
    WriteWords(PointWord(0, 1), 0, PointWord(0, 0), 9);
    WriteWords(PointWord(1, 1), 0, PointWord(1, 0), 1);
    for (const uint16_t point : {5, 6, 7})
        WriteWords(PointWord(point, 1), 1, PointWord(point, 0), 1);
    for (const uint16_t index : {172, 180, 188})
        Subscribe(index, 250, true, 1);

    // Mode 7 puts 150 here, the index OnAngleSteerLive turns into the angle, where mode 1 puts
    // 114. The input ends below therefore span the full 16 bits instead of 0..5000.
    WriteWord(LoopWord(0, 2), 150);
    // Limit and error span are rescaled for this mode with truncating division: a limit of 5000
    // becomes 100 and an error span of 1280 becomes 200. The threshold is used unscaled.
    WriteWord(LoopWord(0, 21), uint16_t(setup.Limit / 50));
    WriteWords(LoopWord(0, 15), setup.InputReverse ? 0xFFFF : 0, LoopWord(0, 16),
               setup.InputReverse ? 0 : 0xFFFF);
    WriteWords(LoopWord(0, 17), uint16_t(std::min<long>(out.Threshold, 32767)), LoopWord(0, 18),
               uint16_t(std::min<long>(long(out.Threshold) + long(out.ErrorSpan) * 200 / 1280, 32767)));
    WriteLoop(0, 0x8000, 0x2A05);
    Subscribe(226, 200, false, 0);
    Subscribe(228, 200, false, 0);

    const auto w = [&](uint16_t point, uint16_t word1, long value1, uint16_t word2, long value2) {
        WriteWords(PointWord(point, word1), Wrap16(value1), PointWord(point, word2), Wrap16(value2));
    };
    const auto span = [](long x) { return Span(x, 10000); };
    w(0, 12, 226, 13, 0x8000);
    w(0, 14, 0x8000, 11, 228);
    WriteWord(PointWord(0, 10), 0x4149);
    // Point 0 carries both sides of the output: words 2 to 5 above 0x8000 and words 6 to 9 below
    // it. The offset is added on the first side and subtracted on the second, so a minimum of
    // 10000 with an offset of 500 gives 1602 and 1449.
    w(0, 2, 0x8001, 4, span(long(out.Min) + out.Offset));
    w(0, 3, 0xFFFF, 5, span(long(out.Max) + out.Offset));
    w(0, 17, 226, 18, 0x8000);
    w(0, 19, 0x8000, 16, 228);
    WriteWord(PointWord(0, 15), 0x4489);
    w(0, 6, 0x7FFF, 8, span(long(out.Min) - out.Offset));
    w(0, 7, 1, 9, span(long(out.Max) - out.Offset));
    // Word 0 was set to 9 at the start and gets 0x8001 only now, after the point's sources and
    // curves are written. Point 1 is finished in the same order below.
    w(0, 1, 0, 0, 0x8001);

    // Output reversal in this mode acts only through point 1; the curves of point 0 are the same
    // in both directions.
    const long b = out.Reverse ? 0x8002 : 0x8004;
    w(1, 12, 226, 13, b);
    w(1, 14, b, 11, 1);
    WriteWord(PointWord(1, 10), 1);
    w(1, 1, 0, 0, 0x8001);
    storePending_ = storeRequested_;
    return true;
}

void Module_Korvex::StepAngleSteer() {
    if (!SteerDemandDue(200, 50)) return;
    if (engageMode_ == 0x8000) {
        // The reset has to come before the set-point, which is computed from wheelOffset_. As the
        // remembered mode is shared, a send by another box also decides whether this one resets.
        if (lastAngleSteerMode != 0x8000) ResetAngleEstimate();
        WriteDemand(0, AngleTargetSetPoint(targetCopy_, wheelOffset_), 0xEA05);
        // This branch bypasses SendSteerDemand, so it must record the same three values itself.
        // Without the mode, the next off demand would not be seen as a disengage.
        lastSentTarget_ = targetCopy_;
        lastSentRate_ = ChannelRate(0);
        lastSentMode_ = engageMode_;
    } else {
        SendSteerDemand(0xEA05, 0xAA05, 0x2A05);
    }
    // Updated only when a demand was really sent, so a mode that came and went between two sends
    // leaves no trace.
    lastAngleSteerMode = engageMode_;
}

// Mode 4.

void Module_Korvex::ConfigureLoop(uint16_t loop) {
    // A missing implement, or one with fewer loops than asked for, is configured from a default
    // setup.
    const ImplementSetup* implement = WorkingImplement();
    const ControlModule::Control::Setup setup = implement != nullptr && loop < implement->Control.Count()
                                                    ? implement->Control.Get(loop)
                                                    : ControlModule::Control::Setup();
    const ControlModule::Control::OutputSetup& out = setup.Output;
    WriteWord(LoopWord(loop, 2), 114);
    WriteWord(LoopWord(loop, 21), setup.Limit);
    WriteWords(LoopWord(loop, 15), setup.InputReverse ? 5000 : 0, LoopWord(loop, 16),
               setup.InputReverse ? 0 : 5000);
    WriteWords(LoopWord(loop, 17), uint16_t(std::min<long>(out.Threshold, 32767)), LoopWord(loop, 18),
               uint16_t(std::min<long>(long(out.Threshold) + out.ErrorSpan, 32767)));
    // A non-zero manual rate adds bit 0x80 to the command word and fills words 3 to 12: one half
    // for the up direction, the other for the down direction.
    if (setup.ManualRate != 0) {
        WriteLoop(loop, 0x8000, 0x0885);
        uint16_t up = 2;
        uint16_t down = 128;
        // Option bit 0 gives every loop the pair 8 and 32; otherwise each loop has its own pair,
        // with loop 0 keeping the initial 2 and 128.
        if ((ImplementOptions.load() & 1) != 0) {
            up = 8;
            down = 32;
        } else {
            switch (loop) {
            case 1:
                up = 8;
                down = 32;
                break;
            case 2:
                up = 4;
                down = 256;
                break;
            case 3:
                up = 1;
                down = 64;
                break;
            case 4:
                up = 0;
                down = 0;
                break;
            default:
                break;
            }
        }
        // The two directions lie equally far from 0x8000. A manual rate of 20 becomes 6553,
        // written as 39321 for up and, negated, as 26215 for down. The cap keeps rates above 100
        // from wrapping past the top.
        const long rate = std::min(std::lround(setup.ManualRate * 327.67), 32767L);
        WriteWords(LoopWord(loop, 4), Wrap16(rate - 0x8000), LoopWord(loop, 3), 0x8005);
        WriteWord(LoopWord(loop, 5), 82);
        WriteWords(LoopWord(loop, 7), up, LoopWord(loop, 6), up);
        WriteWords(LoopWord(loop, 9), Wrap16(-rate - 0x8000), LoopWord(loop, 8), 0x8005);
        WriteWord(LoopWord(loop, 10), 82);
        WriteWords(LoopWord(loop, 12), down, LoopWord(loop, 11), down);
    } else {
        WriteLoop(loop, 0x8000, 0x0805);
    }
    Subscribe(uint16_t(226 + 4 * loop), 50, true, 0);
    Subscribe(uint16_t(226 + 4 * loop), 250, false, 0);
    Subscribe(uint16_t(228 + 4 * loop), 50, true, 0);
    Subscribe(uint16_t(228 + 4 * loop), 250, false, 0);
}

namespace {

// Gives the output direction as a factor for the curve arithmetic, with 1 when the loop has no
// setup.
long Reverse(const ImplementSetup* implement, uint16_t loop) {
    return implement != nullptr && loop < implement->Control.Count() &&
                   implement->Control.Get(loop).Output.Reverse
               ? -1
               : 1;
}

ControlModule::Control::OutputSetup LoopOutput(const ImplementSetup* implement, uint16_t loop) {
    return implement != nullptr && loop < implement->Control.Count() ? implement->Control.Get(loop).Output
                                                                     : ControlModule::Control::OutputSetup();
}

} // namespace

// Sets two points as the opposite sides of one loop, with the curve of mode 1's points 0 and 2 on
// a span of 12000. The points must differ, since the side is found by comparing each with pointA.
void Module_Korvex::ConfigureCoilPair(uint16_t loop, uint16_t pointA, uint16_t pointB) {
    const ImplementSetup* implement = WorkingImplement();
    const long h = Reverse(implement, loop);
    const ControlModule::Control::OutputSetup out = LoopOutput(implement, loop);
    for (const uint16_t point : {pointA, pointB}) {
        const bool first = point == pointA;
        const long sign = first ? -1 : 1;
        const auto w = [&](uint16_t word1, long value1, uint16_t word2, long value2) {
            WriteWords(PointWord(point, word1), Wrap16(value1), PointWord(point, word2), Wrap16(value2));
        };
        w(0, 0x8001, 1, 0);
        // The source words move by 4 for each loop, 230 and 232 for loop 1, matching the indexes
        // ConfigureLoop subscribes to.
        w(12, 226 + 4 * loop, 13, 0x8000);
        WriteWord(PointWord(point, 14), 0x8000);
        w(11, 228 + 4 * loop, 10, 0x414A);
        // After wrapping, h = 1 gives the first point 0x7FFF down to 1 and the second 0x8001 up to
        // 0xFFFF; h = -1 exchanges the two ranges.
        w(2, first ? h * 0x7FFF : h - 0x8000, 4, Span(long(out.Min) + sign * out.Offset, 12000));
        w(3, first ? h : -h, 5, Span(long(out.Max) + sign * out.Offset, 12000));
    }
}

// Puts both directions of a loop on one point, as a curve mirrored about a centre. The valve
// layout picks the output scale: 2500 is the centre for layout 2, 0x8000 otherwise.
void Module_Korvex::ConfigureProportional(uint16_t loop, uint16_t point) {
    const ImplementSetup* implement = WorkingImplement();
    const long h = Reverse(implement, loop);
    const ControlModule::Control::OutputSetup out = LoopOutput(implement, loop);
    const uint8_t layout = implement != nullptr ? implement->Korvex.ValveLayout : 1;
    const auto w = [&](uint16_t word1, long value1, uint16_t word2, long value2) {
        WriteWords(PointWord(point, word1), Wrap16(value1), PointWord(point, word2), Wrap16(value2));
    };
    w(12, 226 + 4 * loop, 13, 0x8000);
    w(14, 0x8000, 11, 228 + 4 * loop);
    w(3, 0xFFFF, 2, 0x8001);
    w(6, 0x7FFF, 7, 1);
    if (layout == 2) {
        // Limits the swing to 1899 either side of 2500, so outputs stay within 601..4399. With no
        // offset and h = 1, a maximum of 32768 scales to 950 and gives 3450 on one side and 1550
        // on the other.
        const auto c = [](long x) { return std::clamp(x * 1900 / 65535, -1899L, 1899L); };
        w(1, h * c(out.Offset) + 2500, 0, 0x8009);
        WriteWord(PointWord(point, 10), 0x45C9);
        w(4, h * c(long(out.Min) + out.Offset) + 2500, 5, h * c(long(out.Max) + out.Offset) + 2500);
        w(8, 2500 - h * c(long(out.Min) - out.Offset), 9, 2500 - h * c(long(out.Max) - out.Offset));
    } else {
        // Here a quarter of the setting is used, where mode 1's point 6 takes three eighths. A
        // maximum of 40000 with no offset gives 42768 and, mirrored, 22768.
        const auto quarter = [](long x) { return std::clamp(x / 4, -32767L, 32767L); };
        w(1, h * quarter(out.Offset) - 0x8000, 0, 0x8008);
        WriteWord(PointWord(point, 10), 0x45C8);
        w(4, h * quarter(long(out.Min) + out.Offset) - 0x8000, 5,
          h * quarter(long(out.Max) + out.Offset) - 0x8000);
        w(8, -h * quarter(long(out.Min) - out.Offset) - 0x8000, 9,
          -h * quarter(long(out.Max) - out.Offset) - 0x8000);
    }
}

// Ties the point to the same loop word as its proportional partner but gives it no curve, only
// constants. Mode 1 sets points 4 and 7 the same way for loop 0.
void Module_Korvex::ConfigureFollower(uint16_t loop, uint16_t point) {
    WriteWords(PointWord(point, 12), uint16_t(226 + 4 * loop), PointWord(point, 13), 0x8000);
    WriteWord(PointWord(point, 14), 0x8000);
    WriteWords(PointWord(point, 11), 1, PointWord(point, 10), 1);
    WriteWords(PointWord(point, 0), 0x8001, PointWord(point, 1), 0);
}

void Module_Korvex::ConfigureSwitchedOn(uint16_t point) {
    WriteWords(PointWord(point, 1), 0, PointWord(point, 0), 1);
}

bool Module_Korvex::ConfigureImplement() {
    // With configuration suppressed, the binding, the general words and the point subscriptions
    // are skipped, but the loops and valve points below are still written.
    if (!suppressConfiguration_) {
        KorvexImplement.Bind(this);
        WriteWords(92, 0, 93, 0);
        WriteWord(89, 4);
        WriteWord(91, 0);
        WriteWord(104, 8000);
        WriteWord(490, 1);
        Subscribe(114, 200, false, 0);
        WriteWord(496, 2560);
        Subscribe(122, 200, true, 0);
        WriteWord(499, 2560);
        WriteWord(PointWord(8, 24), 512);
        Subscribe(198, 200, true, 0);
        for (const uint16_t point : {9, 10, 11})
            WriteWord(PointWord(point, 24), 2560);
    }
    for (uint16_t loop = 0; loop < 4; ++loop)
        ConfigureLoop(loop);
    ConfigureSwitchedOn(10);
    ConfigureSwitchedOn(11);
    const ImplementSetup* implement = WorkingImplement();
    const uint8_t layout = implement != nullptr ? implement->Korvex.ValveLayout : 1;
    // Layout 1 drives loops 0 and 1 through the even points and switches the odd ones on. Layouts
    // 2 to 4 give loop i the points 2i and 2i + 1. Any other layout leaves points 0 to 9 as they
    // were.
    switch (layout) {
    case 1:
        ConfigureCoilPair(0, 0, 2);
        ConfigureCoilPair(1, 4, 6);
        for (const uint16_t point : {1, 3, 5, 7})
            ConfigureSwitchedOn(point);
        break;
    case 2:
    case 3:
        for (uint16_t i = 0; i < 5; ++i) {
            ConfigureProportional(i, uint16_t(2 * i));
            ConfigureFollower(i, uint16_t(2 * i + 1));
        }
        break;
    case 4:
        for (uint16_t i = 0; i < 5; ++i)
            ConfigureCoilPair(i, uint16_t(2 * i), uint16_t(2 * i + 1));
        break;
    default:
        break;
    }
    if (!suppressConfiguration_) {
        // One index for each of points 0 to 9, eight apart, from 132 to 204.
        for (uint16_t i = 0; i < 10; ++i)
            Subscribe(uint16_t(132 + 8 * i), 250, true, 1);
        Subscribe(82, 50, true, 0);
        Subscribe(82, 250, false, 0);
        WriteWord(1259, 289);
        WriteWord(1260, 82);
        WriteWord(1261, 26);
        WriteWord(1262, 0xFFFF);
        WriteWord(1258, 0xEF53);
    }
    storePending_ = storeRequested_;
    return true;
}

void Module_Korvex::StepImplement() {
    // Option bit 0 makes the implement follow a single demand on loop 0 through the steering path,
    // with bit 0x80 added to each command word. Option bit 1 then decides whether a change is sent
    // after 50 ms or waits the full 250 ms.
    if ((ImplementOptions.load() & 1) != 0) {
        const uint32_t changedMs = (ImplementOptions.load() & 2) != 0 ? 50 : 250;
        if (!SteerDemandDue(250, changedMs)) return;
        SendSteerDemand(0xEA85, 0xAA85, 0x2A85);
        return;
    }
    if (!StepDue(150)) return;
    // Both engaged modes send channel rates on this path; the target is not used even for 0x8000.
    const bool engaged = engageMode_ == 0x8000 || engageMode_ == 0x4000;
    // The first step after the loops were engaged disengages them.
    std::optional<CAN::DisengageScope> disengage;
    // Must be tested before lastSentMode_ is overwritten. The scope lasts until the function
    // returns, so it covers both loop writes and the closing frame.
    if (!engaged && lastSentMode_ != 0) disengage.emplace();
    lastSentMode_ = engageMode_;
    for (uint16_t k = 0; k < 2; ++k) {
        if (engaged)
            WriteDemand(k, RateSetPoint(ChannelRate(k)), 0xAA85);
        else
            WriteLoop(k, 0x8000, 0x2A85);
    }
    const uint8_t data[2] = {0, uint8_t(engaged ? 1 : 0)};
    SendPaced(CAN::Frame(CAN::ID(827, 217116), 0, 2, data));
}

// The live handlers.

void Module_Korvex::OnSteerLive(uint16_t index, uint16_t value) {
    const int16_t signedValue = int16_t(value);
    if (index == 114) {
        // Turns 0..5000 into a signed angle with 2500 as zero. The limits are symmetric, so 5000
        // gives 32767 and 0 gives -32767, and the negation for a reversed input cannot overflow.
        double angle = std::round(std::clamp(value * 65536.0 / 5000.0 - 0x8000, -32767.0, 32767.0));
        if (IsInputReversed()) angle = -angle;
        AngleReading = int16_t(angle);
        return;
    }
    static constexpr uint16_t kReadings[6] = {132, 148, 164, 133, 149, 165};
    // The position in the table is the slot: 132, 148 and 164 fill slots 0 to 2, and 133, 149 and
    // 165 fill slots 3 to 5.
    for (uint32_t i = 0; i < 6; ++i)
        if (kReadings[i] == index) {
            loopReadings_[i] = value;
            return;
        }
    // Measures how regularly index 92 arrives. The first report only sets the time and the first
    // interval seeds both figures; later ones move the average by 5 percent, so 0.1 s followed by
    // 0.2 s gives 0.105 s. The unsigned subtraction survives a wrap of the tick counter.
    if (index == 92) {
        const uint32_t now = TickMicroseconds();
        if (live92Time_ != 0) {
            const double interval = double(uint32_t(now - live92Time_)) / 1e6;
            if (!live92Filtered_) {
                live92Filtered_ = true;
                live92Interval_ = interval;
                live92Largest_ = interval;
            } else {
                live92Interval_ += (interval - live92Interval_) * 0.05;
                live92Largest_ = std::max(live92Largest_, interval);
            }
        }
        live92Time_ = now | 1;
        return;
    }
    // Only the box bound as navigation unit may feed the shared filter. Its nine indexes form
    // three groups of three axes: acceleration, rate and running angle.
    if (KorvexNav.Get() != this || index < kNavFirstLive || index > kNavFirstLive + 8) return;
    ControlModule::NavAttitude* filter = CAN::CurrentSetup::NavFilter(false);
    if (filter == nullptr) return;
    const uint8_t axis = uint8_t((index - kNavFirstLive) % 3);
    if (index < kNavFirstLive + 3) {
        filter->AddSample(axis, 0, signedValue * kNavAccelerationScale);
    } else if (index < kNavFirstLive + 6) {
        filter->AddSample(axis, 1, signedValue * kNavRateScale);
    } else {
        // An increment needs the report before it.
        if (navPrimed_[axis])
            filter->AddSample(axis, 2, int16_t(uint16_t(value - navPrevious_[axis])) * kNavAngleScale);
        navPrevious_[axis] = value;
        navPrimed_[axis] = true;
    }
}

Module_Korvex::NavReadings Module_Korvex::NavUnitReadings() const {
    NavReadings readings;
    for (uint16_t axis = 0; axis < 3; ++axis) {
        readings.Acceleration[axis] = int16_t(Live(uint16_t(kNavFirstLive + axis))) * kNavAccelerationScale;
        readings.Rate[axis] = int16_t(Live(uint16_t(kNavFirstLive + 3 + axis))) * kNavRateScale;
        // The running angle is scaled as an unsigned value, unlike the signed acceleration and
        // rate, and is not the increment that OnSteerLive gives the filter.
        readings.Angle[axis] = Live(uint16_t(kNavFirstLive + 6 + axis)) * kNavAngleScale;
    }
    return readings;
}

void Module_Korvex::OnAngleSteerLive(uint16_t index, uint16_t value) {
    if (index == 150) {
        const VehicleSetup* vehicle = WorkingVehicle();
        const bool reversed = vehicle != nullptr && vehicle->AngleInputReverse;
        // The raw angle is centred on 0x8000: 33000 gives 232, or -232 with the input reversed.
        const int16_t x = reversed ? int16_t(uint16_t(0x8000 - value)) : int16_t(uint16_t(value - 0x8000));
        // Only the reported angle includes the offset. The reference angle and the display keep
        // the raw value, so a change of offset does not feed back into them.
        AngleReading = int16_t(std::clamp(std::lround(x + wheelOffset_), -32768L, 32767L));
        referenceAngle_ = x;
        KorvexSteeringDisplay::RawAngle = x;
    } else if (index == 228) {
        // In this mode slot 0 is signed about 0x8000 while slot 1 holds the word as received,
        // unlike mode 1, which stores all its slots unshifted.
        loopReadings_[0] = double(int32_t(value) - 0x8000);
    } else if (index == 226) {
        loopReadings_[1] = value;
    }
}

} // namespace CAN::Ordanix
