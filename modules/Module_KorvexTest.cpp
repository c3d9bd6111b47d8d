// The multi-purpose controller's harness self-test: 82 steps, one every half second, that switch outputs
// and input options, check what the box reads back and measure the output currents under the harness
// loads, correcting the box's current calibration factors.

#include "Module_Korvex.h"

#include "ImplementSetup.h"
#include "UClock.h"

#include <algorithm>
#include <cmath>

namespace CAN::Ordanix {

namespace {

// The test advances by at most one step per interval. Step numbers without a branch in
// RunTestStep, such as 1, 3 and 5, do nothing, so what the step before them set up gets a full
// second before it is judged.
constexpr uint32_t kStepMicroseconds = 500000;
constexpr uint8_t kLastStep = 81;
// Entry of the power phase. Steps 77 to 81 form a block of their own that the repeat mode can run
// again without the earlier input and output checks.
constexpr uint8_t kPowerStep = 77;
constexpr double kHarnessOhms = 5.0;

uint32_t Result(bool pass) {
    return pass ? Module_Korvex::kPass : Module_Korvex::kFail;
}

// The pairing is symmetric: 0 goes with 6, 5 with 11, and Partner(Partner(p)) gives p again. The
// argument must be below 12.
uint16_t Partner(uint16_t point) {
    return point < 6 ? uint16_t(point + 6) : uint16_t(point - 6);
}

} // namespace

// The level word is one of those subscribed in step 0, so this judges the last value received and
// reads nothing from the box itself. Any nonzero value counts as high.
bool Module_Korvex::PointHigh(uint16_t point) const {
    return Live(uint16_t(134 + 8 * point)) != 0;
}

// Sets both words of an output. Switching a point off needs only its mode word, which is why many
// steps write 0 to PointWord(point, 0) and leave the level alone.
void Module_Korvex::WritePointDrive(uint16_t point, uint16_t level, uint16_t mode) {
    WriteWords(PointWord(point, 1), level, PointWord(point, 0), mode);
}

// Starts a new averaging window for the eight points that have a current reading. The caller must
// hold testLock_.
void Module_Korvex::ResetCurrentSums() {
    for (uint16_t p = 0; p < 8; ++p) {
        test_.Points[p].CurrentSum = 0;
        // Starting at -1 makes AddCurrentSample drop the first reading after a reset, which may
        // still stem from the previous output state.
        test_.Points[p].Samples = -1;
    }
}

// Takes testLock_ itself, and std::mutex is not recursive, so it must not be called from code that
// already runs inside a test step.
void Module_Korvex::AddCurrentSample(uint16_t point) {
    if (point >= 8) return;
    std::lock_guard<std::mutex> lock(testLock_);
    TestRecord::Point& record = test_.Points[point];
    // With Samples at -1 the reading is discarded and the count becomes 0; from then on readings
    // are summed.
    if (record.Samples >= 0) record.CurrentSum += Live(uint16_t(132 + 8 * point));
    if (record.Samples < 0x7FFF) ++record.Samples;
}

// Averages the window, records it as the point's current and scales the calibration factor by
// expected over measured. With Live(0) at 12000 the expected current is 12 / 5 = 2.4; a measured
// average of 2.0 gives 1.2, so a factor of 1000 becomes 1200. The caller must hold testLock_.
void Module_Korvex::CalibrateCurrent(uint16_t point) {
    TestRecord::Point& record = test_.Points[point];
    double average = 0;
    if (record.Samples > 0) {
        average = record.CurrentSum / record.Samples / 1000.0;
        record.CurrentSum = 0;
        record.Samples = -1;
    }
    record.Current = average;
    // Points 8 to 11 have no factor to correct. The average is the divisor below, so a zero or
    // missing measurement leaves the factor as it was; the negated comparison also catches NaN.
    if (point >= 8 || !(average > 1e-7)) return;
    const double expected = Live(0) / 1000.0 / kHarnessOhms;
    const double factor = expected / average;
    const uint16_t index = uint16_t(18 + 2 * point);
    // A factor of 0 would stay 0 under multiplication, so 1000 is used as the starting value
    // instead.
    const double current = Parameter(index) != 0 ? Parameter(index) : 1000.0;
    const double value = factor * current;
    // The clamp keeps the rounded result within 16 bits, since a larger value would wrap in the
    // cast. A result that is not finite keeps the present factor.
    const uint16_t calibrated =
        std::isfinite(value) ? uint16_t(std::lround(std::clamp(value, 0.0, 65535.0))) : Parameter(index);
    parameters_[index] = calibrated;
    WriteRegister(uint16_t(kConfigOut | index), calibrated);
}

// Meant to be called again and again; it returns at once when no step is due. The first call
// clears the record and runs step 0 without waiting.
void Module_Korvex::StepSelfTest(bool repeat) {
    const uint32_t now = TickMicroseconds();
    if (!test_.Started) {
        {
            // The inner scope releases the lock before RunTestStep, which locks the same mutex.
            std::lock_guard<std::mutex> lock(testLock_);
            // SimpleValues is carried across the reset; everything else in the record starts
            // afresh.
            const TestRecord::Simple simple = test_.SimpleValues;
            test_ = TestRecord();
            test_.SimpleValues = simple;
            test_.Started = true;
            test_.Step = 0;
            test_.StepTime = now;
        }
        RunTestStep(repeat);
        return;
    }
    if (!IsTimeUp(test_.StepTime, kStepMicroseconds, now)) return;
    // Advancing by the interval, not to the current time, keeps late calls from adding up: a step
    // due at 500000 but run at 520000 leaves the next one due at 1000000.
    test_.StepTime += kStepMicroseconds;
    // If the call came more than a whole interval late, the schedule restarts from now. Otherwise
    // the overdue steps would run in a burst, with no time for the outputs to settle.
    if (IsTimeUp(test_.StepTime, kStepMicroseconds, now)) test_.StepTime = now;
    RunTestStep(repeat);
}

// Most steps first judge what an earlier step set up, then release it and set up the next check,
// marking its code kTesting until the result is in. Steps are therefore coupled by number, and
// moving one means moving its counterpart.
void Module_Korvex::RunTestStep(bool repeat) {
    std::lock_guard<std::mutex> lock(testLock_);
    uint8_t s = test_.Step;
    // After a finished single run Step is 82, so a further call begins again at step 0.
    if (s > kLastStep) s = 0;
    engageMode_ = 0;
    acknowledged_ = false;
    TestRecord& t = test_;
    const auto option = [&](uint16_t input, uint16_t value) { WriteWord(input == 2 ? 496 : 499, value); };
    const auto inputWord = [&](uint16_t point, uint16_t value) { WriteWord(PointWord(point, 24), value); };

    if (s == 0) {
        uint16_t restore = 0;
        uint16_t guard = 0;
        // Without the command values the harness cannot be set up: the test ends at once.
        if (!RestoreValue(restore) || !Guard(guard)) {
            if (ImplementState* state = ImplementStateRecord()) {
                state->Korvex.TestRunning = 0;
                state->Korvex.FirmwareStatus = StatusText();
            }
            // Clearing Started makes the next StepSelfTest call begin with a new record.
            t.Started = false;
            return;
        }
        WriteRegister(kRestoreCommand, restore);
        WriteRegister(kOpenCommand, guard);
        ClearSubscriptions();
        for (const uint16_t index : {0, 2, 1})
            SubscribeAndRead(index, index == 2 ? 2000 : 500, true, 0);
        for (uint16_t p = 0; p < 12; ++p) {
            WriteWord(PointWord(p, 0), 0);
            WriteWord(PointWord(p, 24), 0);
            Subscribe(uint16_t(134 + 8 * p), 250, true, 0);
            if (p < 8) {
                Subscribe(uint16_t(132 + 8 * p), 250, true, 1);
                // The present factors are requested this early because CalibrateCurrent needs them
                // from step 79 on.
                RequestRegister(uint16_t(kParameterIn | (18 + 2 * p)));
            }
        }
        WriteWord(490, 1);
        WriteWord(493, 1);
        Subscribe(114, 250, true, 1);
        Subscribe(118, 250, true, 1);
        t.Supply5V.Code = kTesting;
        t.Inputs[0].Codes[0] = t.Inputs[1].Codes[0] = kTesting;
        option(2, 0);
        option(3, 0);
        Subscribe(122, 250, true, 0);
        Subscribe(126, 250, true, 0);
        WriteWord(kDoneWord, kDoneValue);
    } else if (s == 2) {
        // Both limits are inclusive and apply to the raw reading, before the division by 1000: the
        // supply passes from 4.901 to 5.099 V.
        const auto within = [&](uint16_t index, uint16_t low, uint16_t high) {
            return Live(index) >= low && Live(index) <= high;
        };
        t.Supply5V.Volts = Live(1) / 1000.0;
        t.Supply5V.Code = Result(within(1, 4901, 5099));
        t.Inputs[0].Volts = Live(114) / 1000.0;
        t.Inputs[0].Codes[0] = Result(within(114, 1567, 1765));
        t.Inputs[1].Volts = Live(118) / 1000.0;
        t.Inputs[1].Codes[0] = Result(within(118, 3234, 3432));
        // Inputs 2 and 3 get opposite settings, one expected to read high and the other low; step
        // 4 swaps them.
        option(2, 512);
        t.Inputs[2].Codes[2] = kTesting;
        option(3, 256);
        t.Inputs[3].Codes[3] = kTesting;
    } else if (s == 4) {
        t.Inputs[2].Codes[2] = Result(Live(122) != 0);
        t.Inputs[3].Codes[3] = Result(Live(126) == 0);
        option(2, 256);
        option(3, 512);
        t.Inputs[2].Codes[3] = t.Inputs[3].Codes[2] = kTesting;
    } else if (s == 6) {
        t.Inputs[2].Codes[3] = Result(Live(122) == 0);
        t.Inputs[3].Codes[2] = Result(Live(126) != 0);
        option(2, 0);
        option(3, 0);
        for (const uint16_t p : {8, 9, 10, 11})
            inputWord(p, 512);
        inputWord(0, 512);
        t.Points[0].Codes[2] = kTesting;
    } else if (s >= 7 && s <= 18) {
        // Each point in turn with its input pulled high.
        const uint16_t previous = uint16_t(s - 7);
        // Step 10, for example, judges point 3, releases it and pulls up point 4. Step 18 judges
        // point 11 and starts no other.
        t.Points[previous].Codes[2] = Result(PointHigh(previous));
        inputWord(previous, 0);
        if (s <= 17) {
            inputWord(uint16_t(s - 6), 512);
            t.Points[s - 6].Codes[2] = kTesting;
        }
    } else if (s == 19) {
        for (const uint16_t p : {8, 9, 10, 11})
            inputWord(p, 0);
        inputWord(0, 256);
        t.Points[0].Codes[3] = kTesting;
    } else if (s >= 20 && s <= 31) {
        const uint16_t previous = uint16_t(s - 20);
        // The same walk as before, but the point now has to read low to pass.
        t.Points[previous].Codes[3] = Result(!PointHigh(previous));
        inputWord(previous, 0);
        if (s <= 30) {
            inputWord(uint16_t(s - 19), 256);
            t.Points[s - 19].Codes[3] = kTesting;
        }
    } else if ((s >= 32 && s <= 44) || (s >= 45 && s <= 57)) {
        // Each point driven, read back through its partner: high from step 32, low from step 45.
        const bool high = s <= 44;
        // Twelve points take thirteen steps, because the last step of each pass only judges: step
        // 44 for high, step 57 for low.
        const uint8_t first = high ? 32 : 45;
        const uint16_t drivenCode = high ? 4 : 5;
        const uint16_t readCode = high ? 0 : 1;
        if (s > first) {
            const uint16_t previous = uint16_t(s - first - 1);
            const uint16_t partner = Partner(previous);
            const bool pass = PointHigh(partner) == high;
            // One reading settles two codes, the output of the driven point and the input of its
            // partner. In step 38 point 5 is judged through point 11, then point 6 is driven and
            // read through point 0.
            t.Points[previous].Codes[drivenCode] = Result(pass);
            t.Points[partner].Codes[readCode] = Result(pass);
            WriteWord(PointWord(previous, 0), 0);
            inputWord(partner, 0);
            // Inputs 2 and 3 are checked along with points 0 and 1, the first two of each pass.
            if (s == first + 1 || s == first + 2) {
                const uint16_t input = s == first + 1 ? 2 : 3;
                t.Inputs[input].Codes[readCode] = Result((Live(input == 2 ? 122 : 126) != 0) == high);
                option(input, 0);
            }
        }
        if (s < first + 12) {
            const uint16_t p = uint16_t(s - first);
            WritePointDrive(p, high ? 1 : 0, 1);
            // The partner is biased against the driven level, so it can pass only if the driver
            // really overrides the bias; an open connection reads as a failure.
            inputWord(Partner(p), high ? 256 : 512);
            t.Points[p].Codes[drivenCode] = t.Points[Partner(p)].Codes[readCode] = kTesting;
            if (s == first || s == first + 1) {
                const uint16_t input = s == first ? 2 : 3;
                option(input, high ? 256 : 512);
                t.Inputs[input].Codes[readCode] = kTesting;
            }
        }
    } else if (s == 58) {
        WriteWord(104, 122);
        option(2, 2);
        WritePointDrive(0, 0x8000, 8);
        t.Inputs[2].Codes[4] = kTesting;
    } else if (s >= 59 && s <= 62) {
        // The frequency inputs read the pulses of points 0 and 1.
        const uint16_t input = s <= 60 ? 2 : 3;
        const bool readingA = s == 59 || s == 61;
        const uint16_t value = Live(input == 2 ? 122 : 126);
        (readingA ? t.Inputs[input].ReadingA : t.Inputs[input].ReadingB) = value / 100.0;
        // The limits apply to the raw value, so a stored reading of 110.01 to 129.99 passes. Steps
        // 59 and 61 judge option value 2, steps 60 and 62 option value 3.
        t.Inputs[input].Codes[readingA ? 4 : 5] = Result(value >= 11001 && value <= 12999);
        if (s == 59) {
            option(2, 3);
            t.Inputs[2].Codes[5] = kTesting;
        } else if (s == 60) {
            option(2, 0);
            option(3, 2);
            WritePointDrive(0, 0, 0);
            WritePointDrive(1, 0x8000, 8);
            t.Inputs[3].Codes[4] = kTesting;
        } else if (s == 61) {
            option(3, 3);
            t.Inputs[3].Codes[5] = kTesting;
        } else {
            WritePointDrive(1, 0, 0);
            WriteWord(104, 0);
        }
    } else if (s >= 63 && s <= 71) {
        // Each of points 0..7 drives its harness load while its partner sinks it.
        if (s > 63) {
            // Step 64 judges point 0 and step 71 point 7. Both ends of the pair are switched off
            // before the next pair is driven.
            const uint16_t previous = uint16_t(s - 64);
            t.Points[previous].Codes[8] = Result(PointHigh(previous));
            WriteWord(PointWord(previous, 0), 0);
            WriteWord(PointWord(Partner(previous), 0), 0);
        }
        if (s <= 70) {
            const uint16_t p = uint16_t(s - 63);
            WritePointDrive(Partner(p), 0, 1);
            WritePointDrive(p, 1, 0x2001);
            t.Points[p].Codes[8] = kTesting;
        }
    } else if (s == 72) {
        for (const uint16_t p : {8, 9, 10, 11}) {
            inputWord(p, 1);
            t.Points[p].Codes[8] = kTesting;
        }
        WritePointDrive(2, 1, 0x2001);
    } else if (s >= 73 && s <= 76) {
        // Points 2..5 drive points 8..11 read as inputs.
        const uint16_t checked = uint16_t(8 + s - 73);
        t.Points[checked].Codes[8] = Result(PointHigh(checked));
        WriteWord(PointWord(uint16_t(s - 71), 0), 0);
        if (s <= 75) {
            WritePointDrive(uint16_t(s - 70), 1, 0x2001);
        } else {
            for (const uint16_t p : {8, 9, 10, 11})
                inputWord(p, 0);
        }
    }
    if (s == kPowerStep) {
        for (uint16_t p = 0; p < 12; ++p) {
            // Points 0 to 5 go high and their partners low, so all six pairs are loaded at the
            // same time. Step 79 reverses the direction.
            WritePointDrive(p, p < 6 ? 1 : 0, 0x2001);
            t.Points[p].Codes[p < 6 ? 6 : 7] = kTesting;
        }
        ResetCurrentSums();
    } else if (s == 79) {
        // Only the points driven high are calibrated here; points 6 and 7 follow in step 81, after
        // the reversal.
        for (uint16_t p = 0; p < 12; ++p) {
            t.Points[p].Codes[p < 6 ? 6 : 7] = Result(PointHigh(p) == (p < 6));
            if (p < 6) CalibrateCurrent(p);
        }
        for (uint16_t p = 0; p < 12; ++p) {
            // Only the level word changes; the mode set in step 77 stays in force.
            WriteWord(PointWord(p, 1), p < 6 ? 0 : 1);
            t.Points[p].Codes[p < 6 ? 7 : 6] = kTesting;
        }
        ResetCurrentSums();
    } else if (s == kLastStep) {
        for (uint16_t p = 0; p < 12; ++p) {
            t.Points[p].Codes[p < 6 ? 7 : 6] = Result(PointHigh(p) == (p >= 6));
            // Points 8 to 11 pass through here too, but CalibrateCurrent returns before touching a
            // factor for them.
            if (p >= 6) CalibrateCurrent(p);
        }
        for (uint16_t p = 0; p < 12; ++p)
            WriteWord(PointWord(p, 0), 0);
    }

    t.Step = uint8_t(s + 1);
    if (s != kLastStep) return;
    if (!repeat) {
        if (ImplementState* state = ImplementStateRecord()) state->Korvex.TestRunning = 0;
        // The corrected factors are stored.
        uint16_t guard = 0;
        // Without the guard value nothing is stored, though the corrected factors have already
        // been written to the box's registers.
        if (Guard(guard)) {
            WriteRegister(kOpenCommand, guard);
            WriteRegister(kStoreCommand, guard);
        }
        return;
    }
    // The power test repeats at once.
    RunPowerStepLocked();
}

// Does the work of step 77 and continues at step 78, so a repeating test cycles through the power
// phase only. It relies on the caller's lock, as locking again would deadlock.
void Module_Korvex::RunPowerStepLocked() {
    for (uint16_t p = 0; p < 12; ++p) {
        WritePointDrive(p, p < 6 ? 1 : 0, 0x2001);
        test_.Points[p].Codes[p < 6 ? 6 : 7] = kTesting;
    }
    ResetCurrentSums();
    test_.Step = kPowerStep + 1;
}

void Module_Korvex::OnTestLive(uint16_t index) {
    // Picks out the current words, every eighth index from 132: 132 is point 0, 140 point 1 and
    // 188 point 7. Level words such as 134 fail the remainder test.
    if (index >= 132 && index < 132 + 64 && (index - 132) % 8 == 0)
        AddCurrentSample(uint16_t((index - 132) / 8));
}

} // namespace CAN::Ordanix
