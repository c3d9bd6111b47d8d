/*
 * Switches sections by sampling a coverage image ahead of the implement: white pixels are
 * uncovered ground and turn a section on. Update keeps the image current, samples it, merges the
 * result with the operator's switches and sends the mask. Each mask change is also queued with its
 * time and delay, and DelayedRecord hands it out at the place the implement had reached when the
 * delay ended. The image arrives in steps: Upkeep requests it, Collect takes it once the source is
 * idle, and Overlay brings it up to date. RequestRedraw and UpdatePrescription run on their own
 * periods.
 */
#include "SectionControl.h"

#include "UClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

UVector::Coord2 PointAt(const UVector::Coord2& a, const UVector::Coord2& b, double t) {
    return UVector::Coord2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

bool SamePoint(const UVector::Coord2& a, const UVector::Coord2& b) { return a.x == b.x && a.y == b.y; }

// Seconds to whole microseconds, cut toward zero and kept within 32 bits.
uint32_t Microseconds(double seconds) {
    const double us = seconds * 1000000.0;
    // The negated test also sends NaN to 0, and the next one caps large values, because casting an
    // out-of-range double is undefined. 1.5 s gives 1500000.
    if (!(us > 0)) return 0;
    if (us >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(us);
}

bool IsWhite(QRgb pixel) { return (pixel & 0x00FFFFFFu) == 0x00FFFFFFu; }

} // namespace

// A manual section follows its switch; the others follow the automatic, or are on under all-on,
// which works without the master. With automatic 0011, manual 0110 and switched on 0100 the result
// is 0101.
Bits256 CombineSectionMask(const Bits256& automatic, bool master, bool allOn, const Bits256& manual,
                           const Bits256& switchedOn) {
    if (!master && !allOn) return Bits256();
    if (allOn) return (switchedOn & manual) | ~manual;
    return (automatic & ~manual) | (switchedOn & manual);
}

// False only if every bin uses a prescription and none has a valid one; a single bin without that
// need lets the implement apply.
bool PrescriptionAllows(const BinList& bins, const UArray<ApplicationLayer>* layers) {
    if (bins.Count() == 0 || layers == nullptr || layers->Count() == 0) return true;
    for (uint32_t i = 0; i < bins.Count(); ++i) {
        const BinState& bin = bins.Get(i).State();
        if (bin.PrescriptionEnabled == 0 || bin.PrescriptionValid != 0) return true;
    }
    return false;
}

UVector::Coord2 LookAheadPoint(const UVector::Coord2& position, double heading, double distance) {
    const double h = heading * kPi / 180.0;
    // (0, d) turned clockwise by the heading.
    return UVector::Coord2(position.x + distance * std::sin(h), position.y + distance * std::cos(h));
}

SectionControl::SectionControl(SectionCoverageSource& source, MaskSink mask, RecordSink record)
    : source_(source), mask_(std::move(mask)), record_(std::move(record)) {}

void SectionControl::SetCoverage(const QImage& image, const UVector::Coord2& centre, uint32_t records) {
    // SampleSections reads the scan lines as QRgb, so the pixels must be 32 bits wide.
    bitmap_ = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                  ? image
                  : image.convertToFormat(QImage::Format_RGB32);
    centre_ = centre;
    records_ = records;
    valid_ = true;
    requested_ = false;
    overlayPending_ = true;
}

Bits256 SectionControl::SampleSections(const UVector::Coord2& point, const UArraySmall<uint16_t>& bounds,
                                       double tolerance, double width, double heading) const {
    Bits256 result;
    // Until an image has come, no section is turned on automatically.
    if (bitmap_.isNull() || bounds.Count() < 2) return result;
    const int w = bitmap_.width();
    const int h = bitmap_.height();
    const double scale = kCellsPerWidth / std::max(width, 0.1);
    const double column0 = kImageSize / 2 + (point.x - centre_.x) * scale;
    // Rows grow downward while y grows upward, hence the minus.
    const double row0 = kImageSize / 2 - (point.y - centre_.y) * scale;
    const double angle = heading * kPi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const uint32_t n = std::min<uint32_t>(bounds.Count() - 1, Bits256::kBits);
    for (uint32_t i = 0; i < n; ++i) {
        const int a = bounds.Get(i);
        const int b = bounds.Get(i + 1);
        // The white cells a section may show and still stay off: bounds 0 and 20 at tolerance 0.25
        // allow 5, and the sixth turns it on. An empty or reversed section stays off.
        const int allowed = b > a ? static_cast<int>(tolerance * (b - a)) : 0;
        int white = 0;
        for (int j = a; j < b; ++j) {
            // The cell's offset from the middle runs along the implement: to the right in the
            // image at heading 0, downward at heading 90.
            const double column = column0 + (j - kCellsPerWidth / 2) * c;
            const double row = row0 + (j - kCellsPerWidth / 2) * s;
            // Outside the image is not uncovered ground.
            if (!(column >= 0 && column < w && row >= 0 && row < h)) continue;
            const auto* line = reinterpret_cast<const QRgb*>(bitmap_.constScanLine(static_cast<int>(row)));
            if (IsWhite(line[static_cast<int>(column)]) && ++white > allowed) {
                result.Set(static_cast<uint16_t>(i), true);
                break;
            }
        }
    }
    return result;
}

void SectionControl::Upkeep(const UVector::Coord2& lookAhead, const UVector::Coord2& far, double width) {
    if (!requested_) {
        // The image is centred 0.8 widths ahead of the sample point, so on a straight it lasts
        // about 1.65 widths of travel. An invalid image is still sampled until its replacement
        // arrives.
        if (valid_ && lookAhead.Distance(centre_) > 0.85 * width) valid_ = false;
        if (!valid_ && !source_.IsBusy()) {
            extent_ = 4 * width;
            source_.Request(far, extent_);
            requested_ = true;
        }
    }
    Collect();
    Overlay(width);
}

void SectionControl::Collect() {
    if (!requested_ || source_.IsBusy()) return;
    QImage image;
    UVector::Coord2 centre;
    uint32_t records = 0;
    source_.Take(image, centre, records);
    SetCoverage(image, centre, records);
}

void SectionControl::Overlay(double width) {
    if (!valid_ || !overlayPending_) return;
    // An image set without a request has no extent yet, so it gets the one a request would use.
    if (extent_ <= 0) extent_ = 4 * width;
    // Starts at the last record already counted, 119 for 120; the test for zero keeps the unsigned
    // subtraction from wrapping. A failed overlay makes the next Upkeep request a new image.
    if (!source_.Overlay(bitmap_, centre_, extent_, records_ > 0 ? records_ - 1 : 0)) valid_ = false;
    overlayPending_ = false;
}

void SectionControl::Push(uint32_t time, uint32_t delay, const Bits256& mask, const UVector::Coord2& point,
                          float heading) {
    SectionState state;
    state.Time = time;
    state.Delay = delay;
    state.Mask = mask;
    state.Point = point;
    state.Heading = heading;
    queue_.Push(state);
}

bool SectionControl::Update(const SectionInputs& in) {
    if ((in.GuideMode & SectionInputs::kSectionControl) == 0) return false;
    const uint32_t now = in.Now;
    const double width = std::max(in.Width, 0.1);
    UArraySmall<uint16_t> oneSection;
    const UArraySmall<uint16_t>* bounds = &in.Boundaries;
    if (in.Boundaries.Count() < 2) {
        oneSection.SetCount(2);
        oneSection.Get(0) = 0;
        oneSection.Get(1) = kCellsPerWidth;
        bounds = &oneSection;
    }
    const uint32_t n = std::min<uint32_t>(bounds->Count() - 1, Bits256::kBits);

    // The ground reached when a switch-on takes effect: 0.5 s at 4 m/s with 0.3 m overlap looks
    // 2.3 m ahead.
    const UVector::Coord2 p = LookAheadPoint(in.Position, in.Heading, in.OnTime * in.Speed + in.Overlap);
    const UVector::Coord2 far = LookAheadPoint(p, in.Heading, 0.8 * width);
    Upkeep(p, far, width);
    // The image keeps the scale it was drawn at.
    const double imageWidth = extent_ > 0 ? extent_ / 4 : width;

    const double tolerance = std::clamp(in.OverlapGap * 0.01, 0.0, 1.0);
    const uint32_t delay = Microseconds(in.OnTime);
    const float heading = static_cast<float>(in.Heading);
    auto combine = [&in](const Bits256& automatic) {
        return CombineSectionMask(automatic, in.Master, in.AllOn, in.Manual, in.SwitchedOn);
    };
    const bool allowed = in.Run && in.MapAllows;

    Bits256 automatic;
    // When this is skipped the automatic part stays empty, but manual switches and all-on still
    // act through combine.
    if (allowed) automatic = SampleSections(p, *bounds, tolerance, imageWidth, in.Heading);
    const Bits256 computed = combine(automatic);
    // Feedback replaces the computed mask only for the queue of recorded changes; the mask sent
    // out is still computed.
    const Bits256 output = in.ShowFeedback ? in.Feedback : computed;

    // Changes between the last sample and this one, at most every 0.1 m, so that a change is timed where the
    // ground changed rather than at the tick.
    if (!samplingStarted_) {
        samplingStarted_ = true;
        lastSampleTime_ = now;
        lastSamplePoint_ = p;
    } else if (!in.ShowFeedback && !SamePoint(p, lastSamplePoint_)) {
        if (LastMask != computed) {
            const double length = lastSamplePoint_.Distance(p);
            // As a fraction of the stretch: 0.5 m gives 0.2, a sample each 0.1 m, while 3 m gives
            // 0.1, a sample each 0.3 m. The length is not zero, since equal points were excluded.
            const double step = std::max(0.1 * length, 0.1) / length;
            for (double t = step; t < 1.0; t += step) {
                const UVector::Coord2 q = PointAt(lastSamplePoint_, p, t);
                // Not running or outside the map's zones nothing is applied, in between as at the ends.
                const Bits256 m = combine(allowed ? SampleSections(q, *bounds, tolerance, imageWidth, in.Heading)
                                                  : Bits256());
                if (m != LastMask) {
                    // The change gets its share of the elapsed time: 200000 us at t 0.4 puts it
                    // 80000 us after the last sample. The unsigned difference stays right when the
                    // clock wraps.
                    Push(lastSampleTime_ + static_cast<uint32_t>(static_cast<uint32_t>(now - lastSampleTime_) * t),
                         delay, m, q, heading);
                    LastMask = m;
                }
            }
        }
        lastSampleTime_ = now;
        lastSamplePoint_ = p;
    }
    // Also catches what the stretch above cannot see, such as feedback or a switch changed while
    // standing still.
    if (output != LastMask) {
        Push(now, delay, output, p, heading);
        LastMask = output;
    }

    // The hold keeps a section on after the coverage turned it off, for the time its switch-on delay
    // exceeds its switch-off delay, plus the overlap's run.
    const double hold = in.OnTime - in.OffTime + (in.Speed > 0.1 ? 2 * in.Overlap / in.Speed : 0);
    if (hold <= 0) {
        HeldAutomatic = automatic;
    } else {
        // Needs the previous sample, so PreviousAutomatic is replaced only after the loop. The
        // timer starts on this edge alone; restarting it on each tick would hold the section for
        // good.
        const Bits256 turnedOff = PreviousAutomatic & ~automatic;
        HeldAutomatic |= automatic;
        const uint32_t holdUs = Microseconds(hold);
        for (uint32_t k = 0; k < n; ++k) {
            const auto bit = static_cast<uint16_t>(k);
            if (!HeldAutomatic.Test(bit) || automatic.Test(bit)) continue;
            if (turnedOff.Test(bit))
                SwitchOffTime[k] = now;
            else if (IsTimeUp(SwitchOffTime[k], holdUs, now))
                HeldAutomatic.Set(bit, false);
        }
    }
    PreviousAutomatic = automatic;
    // Below the slow speed, compared in km/h, automatic sections drop at once without their hold;
    // manual ones remain.
    if (!in.SimulateCan && std::fabs(in.Speed * 3.6) < in.SlowSpeed) HeldAutomatic = Bits256();

    Requested = combine(HeldAutomatic);
    if (mask_) mask_(Requested);

    DelayedRecord(in);
    return true;
}

bool SectionControl::EffectAt(const SectionState& s, uint32_t span, double& t) const {
    // The signed cast makes a delay that ended before the interval negative, so it is rejected. An
    // end 50000 us into a span of 200000 gives t 0.25.
    const auto offset = static_cast<int32_t>(s.Time + s.Delay - lastImplementTime_);
    t = static_cast<double>(offset) / span;
    return t >= 0 && t <= 1;
}

void SectionControl::DelayedRecord(const SectionInputs& in) {
    const uint32_t now = in.Now;
    bool recorded = false;
    auto record = [this, &in](const SectionState& s, double t) {
        Recorded = s.Mask;
        const UVector::Coord2 point = PointAt(lastImplementPoint_, in.Position, t);
        if (record_) record_(Recorded, &point, s.Heading, true);
    };
    if (!delayStarted_) {
        delayStarted_ = true;
        lastImplementPoint_ = in.Position;
        lastImplementTime_ = now;
    } else if (!SamePoint(in.Position, lastImplementPoint_)) {
        uint32_t span = now - lastImplementTime_;
        if (span == 0) span = 1;
        SectionState s;
        while (queue_.Peek(0, s)) {
            // Stops at the first change still timing, so that later ones cannot overtake it.
            if (!IsTimeUp(s.Time, s.Delay, now)) break;
            queue_.Discard(1);
            double t = 0;
            if (EffectAt(s, span, t)) {
                record(s, t);
                recorded = true;
            }
        }
        // Moved on only after the loop, which places the changes between the old position and the
        // new one.
        lastImplementPoint_ = in.Position;
        lastImplementTime_ = now;
    }
    if (recorded) return;
    SectionState s;
    // Peek leaves the entry queued; the loop above removes it once the implement moves.
    if (queue_.Peek(0, s)) {
        // Standing still: a change whose delay has ended is recorded where the implement stands; one still
        // timing is not recorded before it takes effect.
        uint32_t span = now - lastImplementTime_;
        if (span == 0) span = 1;
        double t = 0;
        if (IsTimeUp(s.Time, s.Delay, now) && EffectAt(s, span, t)) {
            record(s, t);
            return;
        }
    }
    // No change took effect, so the last recorded mask is repeated without a point.
    if (record_) record_(Recorded, nullptr, 0, false);
}

void SectionControl::RequestRedraw(bool force, uint32_t now) {
    if (!force && redrawStarted_ && !IsTimeUp(lastRedraw_, kOverlayPeriod, now)) return;
    redrawStarted_ = true;
    lastRedraw_ = now;
    overlayPending_ = true;
    // A forced redraw also discards the image's validity, so Upkeep requests a new one instead of
    // only overlaying.
    if (force) valid_ = false;
}

void SectionControl::UpdatePrescription(const SectionInputs& in, const UArray<ApplicationLayer>* layers,
                                        BinList& bins) {
    if (prescriptionStarted_ && !IsTimeUp(lastPrescription_, kPrescriptionPeriod, in.Now)) return;
    prescriptionStarted_ = true;
    lastPrescription_ = in.Now;
    if (layers == nullptr || layers->Count() == 0) {
        for (uint32_t i = 0; i < bins.Count(); ++i)
            bins.Get(i).State().PrescriptionValid = 0;
        return;
    }
    const UVector::Coord2 p = LookAheadPoint(in.Position, in.Heading, in.OnTime * in.Speed + in.Overlap);
    for (uint32_t i = 0; i < bins.Count(); ++i) {
        BinState& bin = bins.Get(i).State();
        bin.PrescriptionValid = 0;
        for (uint32_t k = 0; k < layers->Count(); ++k) {
            const ApplicationLayer& layer = layers->Get(k);
            // The first layer with rates that contains the point decides for the bin, even if it
            // has no rate for it; later overlapping layers are not consulted.
            if (layer.Rates.Count() == 0 || !layer.Boundary.Contains(p)) continue;
            if (i < layer.Rates.Count()) {
                bin.PrescriptionRate = layer.Rates.Get(i);
                if (i < layer.RateValid.Count() && layer.RateValid.Get(i)) bin.PrescriptionValid = 1;
            }
            break;
        }
    }
}
