/*
 * Turns section demand into delayed outputs, section states into coverage cells, and bin rates
 * into contents, applied amounts and alarms. The methods meet in the setup and state they point
 * to: ApplySectionDelays writes SectionOutput, which SectionCellMask then reads. Cycle counts with
 * the area rate, width, bin rates and cycle quantity it finds in the state, so these have to be
 * filled in before each step; in simulation it makes up the rates, quantity and pressure itself.
 * The current implement is reached through one global pointer, and constants stand in while none
 * is installed.
 */
#include "ApplicatorType.h"

#include "SprayFlush.h"
#include "UClock.h"
#include "UItem.h"
#include "UShellServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Atomic so that the pointer can be exchanged while another thread loads it. That does not keep
// the object alive: whoever installs it must keep it until it is replaced and the last reader is
// done.
std::atomic<UCurrentImplement*> currentImplement{nullptr};

// A new implement record: section control on, 6 m.
constexpr uint32_t kDefaultGuideMode = UCurrentImplement::kSectionControl;
constexpr double kDefaultWidth = 6;

// Seconds as a tick period, truncated; limited to the 32-bit range, since a converted value outside it
// is undefined and the tick cannot time a longer period anyway.
uint32_t MicrosecondsOf(double seconds) {
    // 1.2 s gives 1200000; anything from about 4295 s up gives the 32-bit maximum.
    const double microseconds = seconds * 1000000.0;
    // The negated test also catches NaN, which compares false with everything; seconds <= 0 would
    // let it through to the cast.
    if (!(microseconds > 0)) return 0;
    if (microseconds >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(microseconds);
}

// 0 for a value that is not a finite number, so one bad input cannot spoil a counter for good.
double Finite(double value) {
    return std::isfinite(value) ? value : 0;
}

// The counters of a step without a job; dropped after it.
class ScratchJob : public ApplicatorJob {
public:
    double& AppliedHours() override { return hours_; }
    BinList& Bins() override { return bins_; }

private:
    double hours_ = 0;
    BinList bins_;
};

// A counted child list of node: element i on child i, the list taking the node's count (at most max)
// on reading.
template <class List, class Serializer>
void SerializeList(List& list, UItem& node, uint8_t write, uint32_t max, Serializer serialize) {
    if (write)
        node.SetCount(list.Count());
    else
        list.SetCount(std::min(node.Count(), max));
    for (uint32_t i = 0; i < list.Count(); ++i)
        serialize(list.At(i), node.ChildAt(i));
}

// A prescription counts only when it is both enabled and valid: with Rate.Area 200 and an enabled
// but invalid prescription of 150, the target is 200. Simulation and the rate alarm both use this,
// so a simulated bin runs at the rate the alarm compares with.
double TargetRate(const BinType& bin) {
    const BinState& state = bin.State();
    return state.PrescriptionEnabled && state.PrescriptionValid ? state.PrescriptionRate
                                                                : bin.Setup().Rate.Area;
}

} // namespace

UCurrentImplement* SetCurrentImplement(UCurrentImplement* implement) {
    // Exchanging in one step means the returned pointer is exactly the one replaced, even if two
    // callers install at once.
    return currentImplement.exchange(implement);
}

ApplicatorType& ApplicatorType::operator=(const ApplicatorType& other) {
    // flushReleasePending_ is not copied either, since it belongs to the flush in this
    // applicator's own state.
    if (this == &other) return *this;
    Bins = other.Bins;
    Fans = other.Fans;
    return *this;
}

bool ApplicatorType::Serialize(UItem& node, uint8_t write) {
    setup_->Serialize(node, write);
    // Only each bin's setup passes through here; its content and applied amount go through
    // BinState::SerializeLevel.
    SerializeList(Bins, UDBase::OpenKey(node, UString("Bin")), write, kMaxBins,
                  [write](BinType& bin, UItem& child) { bin.Setup().Serialize(child, write); });
    SerializeList(Fans, UDBase::OpenKey(node, UString("Fan")), write, kMaxFans,
                  [write](FanType& fan, UItem& child) { fan.Serialize(child, write); });
    return true;
}

void ApplicatorType::SetScaledInput(double raw) {
    // The speed used for the area, state_->Speed, is not touched here.
    state_->RawSpeed = raw;
    state_->SensorSpeed = raw * setup_->Speed.Ratio;
}

double ApplicatorType::ActiveWidth() const {
    uint32_t guideMode = kDefaultGuideMode;
    double width = kDefaultWidth;
    // Loaded once, so that the mode and the width come from the same implement even if another is
    // installed in between.
    if (UCurrentImplement* implement = currentImplement.load()) {
        guideMode = implement->GuideMode();
        width = implement->Width();
    }
    if (!(guideMode & UCurrentImplement::kSectionControl)) return width;
    const ApplicatorState& state = *state_;
    if (!state.ApplicationOn && !state.Flush) return 0;
    // Works from the request, not the delayed output, so the width changes as soon as a section is
    // switched. With widths 3, 3, 2.5 and 2.5 and sections 0 and 2 requested it is 5.5 m. Sections
    // from 256 on have no bit in the mask and are left out.
    double sum = 0;
    const UArraySmall<double>& widths = setup_->Widths;
    for (uint32_t i = 0; i < widths.Count() && i < Bits256::kBits; ++i)
        if (state.SectionRequest.Test(static_cast<uint16_t>(i))) sum += Finite(widths.Get(i));
    return sum;
}

void ApplicatorType::ApplySectionDelays() {
    ApplicatorState& state = *state_;
    // The sections whose output still has to follow: demand 0110 and output 0011 give 0101,
    // section 0 to go off and section 2 to come on.
    const Bits256 changed = state.SectionDemand ^ state.SectionOutput;
    // Forgets a change that was taken back before its delay ran out. Without this, the next change
    // of that section would find the old start time and switch at once. It has to come before the
    // return below, which is taken when nothing differs any more.
    state.PendingMask &= changed;
    if (!changed.Any()) return;

    // One clock reading serves the whole pass, so sections that changed together also switch
    // together.
    const uint32_t now = TickMicroseconds();
    const uint32_t onDelay = MicrosecondsOf(setup_->OnTime);
    const uint32_t offDelay = MicrosecondsOf(setup_->OffTime);
    const uint32_t n = std::min<uint32_t>(setup_->Widths.Count(), Bits256::kBits);
    for (uint16_t i = 0; i < n; ++i) {
        if (!changed.Test(i)) continue;
        uint32_t& timer = state.SectionTimers.At(i);
        // The first call that sees a change only starts its timer, so even a delay of 0 takes
        // effect on a later call at the earliest.
        if (!state.PendingMask.Test(i)) {
            timer = now;
            state.PendingMask.Set(i, true);
        } else if (state.SectionDemand.Test(i)) {
            if (IsTimeUp(timer, onDelay, now)) {
                state.SectionOutput.Set(i, true);
                state.PendingMask.Set(i, false);
            }
        } else if (IsTimeUp(timer, offDelay, now)) {
            state.SectionOutput.Set(i, false);
            state.PendingMask.Set(i, false);
        }
    }
}

uint32_t ApplicatorType::SectionBoundaries(UArraySmall<uint16_t>& bounds, uint16_t cells) const {
    const UArraySmall<double>& widths = setup_->Widths;
    // Without widths one section is assumed; its bounds come out as 0 and cells, so it covers
    // everything.
    const uint32_t n = std::max<uint32_t>(widths.Count(), 1);
    // A width that is not a positive finite number takes no cells.
    auto usable = [&widths](uint32_t j) {
        const double w = j < widths.Count() ? widths.Get(j) : 0;
        return std::isfinite(w) && w > 0 ? w : 0;
    };
    double total = 0;
    for (uint32_t j = 0; j < widths.Count(); ++j)
        total += usable(j);
    // Keeps the division below from dividing by zero when no width is usable.
    if (total < 0.1) total = 0.1;

    bounds.SetCount(n + 1);
    double s = 0;
    for (uint32_t j = 0; j < n; ++j) {
        // Rounds the running sum, not each width, so rounding errors do not add up. Widths 3, 3,
        // 2.5 and 2.5 over 256 cells give sums 0, 69.8, 139.6 and 197.8, hence bounds 0, 70, 140,
        // 198 and the final 256.
        bounds.Get(j) = static_cast<uint16_t>(std::min(std::floor(s + 0.5), static_cast<double>(cells)));
        s += cells * usable(j) / total;
    }
    // Set directly, so the list ends exactly at cells whatever the sum came to.
    bounds.Get(n) = cells;
    return n;
}

void ApplicatorType::SectionCellMask(Bits256& cellMask, bool useDemand, bool innerOnly,
                                     const Bits256* sections) const {
    const ApplicatorState& state = *state_;
    // m refers to the chosen mask without copying it, so cellMask must be a different object:
    // SetAll would wipe the sections before they are tested.
    const Bits256& m = sections ? *sections : useDemand ? state.SectionDemand : state.SectionOutput;
    if (!m.Any() || (!sections && !state.ApplicationOn)) {
        cellMask.SetAll(false);
        return;
    }
    UArraySmall<uint16_t> bounds;
    const uint32_t n = SectionBoundaries(bounds, kCells);
    if (innerOnly) {
        cellMask.SetAll(false);
        for (uint32_t k = 0; k < n && k < Bits256::kBits; ++k) {
            if (!m.Test(static_cast<uint16_t>(k))) continue;
            // A section with bounds 70 and 140 sets cells 71 to 138, leaving 70 and 139 free. One
            // of two cells or fewer sets none. The arithmetic is signed because last can be below
            // zero: bounds 0 and 1 give -1.
            const int32_t last = int32_t(bounds.Get(k + 1)) - 2;
            for (int32_t c = int32_t(bounds.Get(k)) + 1; c <= last; ++c)
                cellMask.Set(static_cast<uint16_t>(c), true);
        }
    } else {
        // Starts with all cells set and clears those of sections that are off, including sections
        // from 256 on, which have no bit.
        cellMask.SetAll(true);
        for (uint32_t k = 0; k < n; ++k) {
            if (k < Bits256::kBits && m.Test(static_cast<uint16_t>(k))) continue;
            for (uint32_t c = bounds.Get(k); c < bounds.Get(k + 1); ++c)
                cellMask.Set(static_cast<uint16_t>(c), false);
        }
    }
}

Bits256 ApplicatorType::EffectiveSectionMask(const Bits256& sections) const {
    const ApplicatorState& state = *state_;
    const Bits256& mode = setup_->Manual.Mode;
    const Bits256& demand = setup_->Manual.Demand;
    if (!state.ApplicationOn && !state.Flush) return Bits256();
    // With mode 0011, demand 0001 and sections 1010, normal work gives 1001: the manual sections
    // follow their demand, the others the argument. A flush ignores the argument and opens all
    // sections not under manual control, 1101 here, with the bits past the last section set as
    // well.
    if (state.Flush) return (demand & mode) | ~mode;
    return (sections & ~mode) | (demand & mode);
}

// Only a refusal leaves the flag set; Cycle then calls this again on each step without a flush
// until the result is a different one.
void ApplicatorType::PostFlushRelease() {
    // With no GUI thread there is no button to release; a refused post is tried again next step.
    flushReleasePending_ = PostFlushLine1Release() == FlushReleasePost::Refused;
}

// The order of the steps matters: a flush that ends switches the application on for the rest of
// the same step, and the simulated rates and pressure must be in place before the filters and
// alarms read them.
bool ApplicatorType::Cycle(double dt, double speed, ApplicatorJob* job) {
    ApplicatorSetup& setup = *setup_;
    ApplicatorState& state = *state_;
    // A step of no known length counts nothing.
    if (!std::isfinite(dt) || dt < 0) dt = 0;

    // 1. Flush hold-off.
    if (state.Flush) {
        // The page's button is down again for this flush; an older release must not lift it.
        flushReleasePending_ = false;
        bool ends = false;
        // StartSpeed is in km/h and speed in m/s: the default 2 km/h is about 0.56 m/s.
        if (speed > setup.StartSpeed / 3.6) {
            ends = true;
        } else if (!state.FlushTiming) {
            // The duration counts from the first step that finds the flush on at low speed. With a
            // duration of 0.1 s or less only speed ends the flush here.
            state.FlushStart = TickMicroseconds();
            state.FlushTiming = 1;
        } else if (setup.Flush.Duration > 0.1 &&
                   IsTimeUp(state.FlushStart, MicrosecondsOf(setup.Flush.Duration), TickMicroseconds())) {
            ends = true;
        }
        if (ends) {
            state.Flush = 0;
            state.FlushTiming = 0;
            PostFlushRelease();
            state.ApplicationOn = 1;
        }
    } else {
        // A flush switched off elsewhere would otherwise leave its old start time in force for the
        // next one.
        state.FlushTiming = 0;
        if (flushReleasePending_) PostFlushRelease();
    }

    // 2. Both bin lists hold at least one bin.
    ScratchJob scratch;
    // The scratch job takes the counts when there is no job, so the steps below need no null test.
    ApplicatorJob& record = job ? *job : scratch;
    BinList& jobBins = record.Bins();
    if (Bins.Count() == 0) Bins.At(0);
    if (jobBins.Count() == 0) jobBins.At(0);

    // 3. Application time.
    if (state.Width > 0 && state.ApplicationOn) record.AppliedHours() += dt / 3600;

    // 4. Area covered in this step, m².
    const double area = Finite(state.AreaRate * dt);
    // Avoids dividing by a zero step; the area is then 0 too, so the simulated flow comes out as
    // 0.
    const double seconds = std::max(dt, 0.001);

    // 5. Simulated flows and pressure.
    if (SimulateMode) {
        for (uint32_t k = 0; k < Bins.Count(); ++k) {
            BinType& bin = Bins.At(k);
            BinState& bs = bin.State();
            if (state.ApplicationOn && bs.On) {
                bs.Rate = Finite(TargetRate(bin));
                // Rates are per hectare, hence the 10000 m². A rate of 200 at 15 m² per second
                // over 0.2 s covers 3 m² and uses 0.06, a flow of 0.3 per second.
                bs.Flow = Finite(bs.Rate * area / 10000 / seconds);
            } else {
                bs.Rate = 0;
                bs.Flow = 0;
            }
        }
        const double rate = Bins.At(0).State().Rate;
        // The first bin alone stands in for the flow meter, and any quantity already gathered for
        // this step is replaced.
        state.CycleQuantity = Finite(rate * area / 10000);
        state.RateNow = rate;
        state.FlowPerMinute = Finite(state.CycleQuantity * 60 / seconds);
        // The middle of the alarm band, 300 for limits 100 and 500, so simulation itself raises no
        // pressure alarm with such limits.
        const double pressure =
            state.ApplicationOn ? Finite((setup.Pressure.LowAlarm + setup.Pressure.HighAlarm) / 2) : 0;
        Fans.At(0).Pressure = pressure;
        state.Pressure = pressure;
    }

    // 6. Fan readings and pressure alarms.
    for (uint32_t f = 0; f < Fans.Count(); ++f) {
        FanType& fan = Fans.At(f);
        fan.SpeedFilter.Update(fan.Speed);
        const double pressure = fan.PressureFilter.Update(fan.Pressure);
        // The setup's one band applies to each fan; a pressure equal to a limit is still inside.
        const bool outside = pressure < setup.Pressure.LowAlarm || pressure > setup.Pressure.HighAlarm;
        fan.PressureAlarm.Update(state.ApplicationOn && setup.Pressure.Enable && outside);
    }

    // 7. Quantity totals.
    state.TotalQuantity = Finite(state.TotalQuantity + state.CycleQuantity);
    // Cleared once totalled, or the next step would count the same quantity again.
    state.CycleQuantity = 0;

    // 8. Bins: content, applied amounts, filters and alarms.
    BinType* const* jobSlots = jobBins.begin();
    for (uint32_t k = 0; k < Bins.Count(); ++k) {
        BinType& bin = Bins.At(k);
        const BinSetup& bsetup = bin.Setup();
        BinState& bs = bin.State();

        const double used = Finite(bs.Rate * area / 10000);
        bs.Applied += used;
        bs.Content -= used;
        // Content stops at 0 while Applied goes on counting, so a wrong fill level does not
        // falsify the applied amount.
        if (bs.Content < 0) bs.Content = 0;

        // An external sensor replaces the calculation. Otherwise size 1000 and ratio 0.25 raise
        // the alarm below 250; with size 0 this test stays false.
        const bool low = bsetup.Alarm.External ? bs.Counter.ExternalLow != 0
                                               : bsetup.AlarmRatio * bsetup.Size > bs.Content;
        bs.LowAlarm.Update(low);

        // Job bins are matched by position, and a job with fewer bins or an empty slot gets
        // nothing for that bin.
        if (k < jobBins.Count() && jobSlots[k]) jobSlots[k]->State().Applied += used;

        bs.RateFilter.Update(bs.Rate);
        bs.FlowFilter.Update(bs.Flow);

        const double target = TargetRate(bin);
        // Stays false while off or below 0.1 m/s. Rate.Alarm is an absolute deviation: 5 around a
        // target of 200 allows 195 to 205. The update below runs in either case, so the alarm also
        // hears when the cause has gone.
        bool rateAlarm = false;
        if (state.ApplicationOn && bs.On && speed >= 0.1)
            rateAlarm = std::fabs(bs.RateFilter.Value() - target) > bsetup.Rate.Alarm ||
                        (bsetup.Input.Alarm && bs.Counter.InputAlarm);
        bs.RateAlarm.Update(rateAlarm);
    }
    return true;
}
