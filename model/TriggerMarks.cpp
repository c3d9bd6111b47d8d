// Trigger marks of a planting pass on a straight A-B runline: trees at a fixed spacing, variety changes where
// the pass crosses a grid parallel to a second runline, and the starts of plot sections.
#include "GPSLayout.h"

#include "UString.h"
#include "UVector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using UVector::Coord2;

namespace {

// Shorter than this the A-B segment has no direction, so the pass cannot be moved to its offset.
constexpr double kMinLineLength = 1e-6;
// Trees of start modes 0 and 1 reach at most this far past the first one.
constexpr double kMaxTreeSpan = 5000.0;
// The longest pass the variety grid is measured on.
constexpr double kMaxVarietyPassLength = 5000.0;
// Positions or grid lines walked, and marks placed, on one pass. A spacing of 1 cm over the 5 km span
// would otherwise give half a million marks per pass.
constexpr uint32_t kMaxPassSteps = 10000;
// Marks the whole pattern may hold (about 200 bytes each): passes beyond it get no trigger marks, rather
// than exhausting memory when thousands of passes carry a fine spacing.
constexpr uint32_t kMaxPatternMarks = 1000000;
// A last position that lands on the limit within rounding still counts as reaching it.
constexpr double kStepTolerance = 1e-9;

// A value just below a whole number is that number: 0.7 / 0.1 must not put the first tree a whole step on.
double FractionPart(double v) {
    const double f = v - std::floor(v);
    return f > 1.0 - kStepTolerance ? 0.0 : f;
}

// After On marks the next Off positions are skipped, then the count starts again. Without an On part
// nothing is placed; negative settings count as 0.
class CountPattern {
public:
    explicit CountPattern(const GPSLayout::Trigger::CountSettings& count)
        : enabled_(count.Enable), on_(std::max<int64_t>(count.On, 0)), off_(std::max<int64_t>(count.Off, 0)) {
    }

    bool Next() {
        if (!enabled_) return true;
        if (on_ == 0) return false;
        const bool place = n_ < on_;
        if (++n_ >= on_ + off_) n_ = 0;
        return place;
    }

private:
    bool enabled_;
    int64_t on_;
    int64_t off_;
    int64_t n_ = 0;
};

// Appends marks to the last detail, which is created on the first mark when the list is empty.
class MarkSink {
public:
    explicit MarkSink(ULocus_TraversePointDetailList& details) : details_(details) {
        uint64_t held = 0;
        for (const ULocus_TraversePointDetail* detail : details)
            if (detail) held += detail->Marks.Count();
        const uint64_t room = held >= kMaxPatternMarks ? 0 : kMaxPatternMarks - held;
        room_ = uint32_t(std::min<uint64_t>(room, kMaxPassSteps));
    }

    // Null when the pass or the pattern has no room left.
    GPSPoint* Add(const Coord2& p, const char* label, int32_t passNumber) {
        if (room_ == 0) return nullptr;
        --room_;
        const uint32_t n = details_.Count();
        ULocus_TraversePointDetail& detail = n ? details_.At(n - 1) : details_.AddNew();
        GPSPoint& mark = detail.Marks.AddPoint();
        mark.x = p.x;
        mark.y = p.y;
        mark.SetLabel(label);
        mark.Word = passNumber;
        return &mark;
    }

private:
    ULocus_TraversePointDetailList& details_;
    uint32_t room_ = 0;
};

// Number of steps after the first position from a to b at the spacing; -1 when the walk is empty.
double StepsBetween(double a, double b, double spacing) {
    if (!(a <= b)) return -1.0;
    return std::floor((b - a) / spacing + kStepTolerance);
}

void PlaceTrees(MarkSink& sink, const ULine2S& pass, double length, const GPSPerimeterList& perimeters,
                int32_t passNumber, const GPSLayout::Trigger& trigger) {
    const double dist = trigger.Dist;
    const double start = trigger.Start;
    const double end = trigger.End;
    if (!(dist >= 0.01) || !std::isfinite(dist) || !std::isfinite(start) || !std::isfinite(end)) return;
    if (length - (start + end) < 0.0) return;

    // Where the pass line enters and leaves the boundaries, in metres from the pass start.
    bool crossed = false;
    double entry = 0.0;
    double exit = 0.0;
    for (const GPSPerimeter* perimeter : perimeters) {
        // An empty slot holds no edge; the perimeters after it still count.
        if (!perimeter || perimeter->Count() < 2) continue;
        const uint32_t edges = perimeter->VertexCount() - 1;
        for (uint32_t i = 0; i < edges; ++i) {
            const ULine2P edge = perimeter->SegmentAt(i);
            double t = 0.0;
            double u = 0.0;
            if (!pass.Intersect(ULine2S(edge.first, edge.second), &t, &u) || u < 0.0 || u > 1.0) continue;
            const double at = t * length;
            entry = crossed ? std::min(entry, at) : at;
            exit = crossed ? std::max(exit, at) : at;
            crossed = true;
        }
    }

    double a = 0.0;
    double b = 0.0;
    bool limited = true;
    switch (trigger.StartMode) {
    case 0:
        a = start;
        b = length - end;
        break;
    case 1:
        // Counted from the far end: the last tree stands Start before it.
        a = end + FractionPart((length - start - end) / dist) * dist;
        b = length - start;
        break;
    case 2:
        if (!crossed) return;
        a = entry + start;
        b = exit - end;
        limited = false;
        break;
    case 3:
        if (!crossed) return;
        a = entry + end;
        b = exit - start;
        a += FractionPart(std::fabs(b - a) / dist) * dist;
        limited = false;
        break;
    default:
        a = start;
        b = length - end;
        limited = false;
        break;
    }
    if (limited) {
        b = std::min(b, a + kMaxTreeSpan);
        if (trigger.Perimeter) {
            if (!crossed) return;
            // The first grid position past the entry, keeping the spacing through a.
            if (a < entry) a = entry + dist - FractionPart((entry - a) / dist) * dist;
            b = std::min(b, exit);
        }
    }
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    const double last = StepsBetween(a, b, dist);
    if (last < 0.0) return;
    const uint32_t count = last >= kMaxPassSteps ? kMaxPassSteps : uint32_t(last) + 1;

    CountPattern pattern(trigger.Count);
    int32_t tree = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Coord2 p = pass.PointAtDistance(a + double(i) * dist, false);
        // The ends lie on the boundary itself, where the inside test may go either way.
        if (trigger.Perimeter && i != 0 && double(i) != last && !perimeters.Contains(p, true)) continue;
        if (!pattern.Next()) continue;
        GPSPoint* mark = sink.Add(p, "Tree", passNumber);
        if (!mark) return;
        mark->Spare = 1;
        mark->Index1 = tree;
        mark->Index2 = tree;
        ++tree;
    }
}

void PlaceVarieties(MarkSink& sink, const ULine2S& pass, double length, const GPSRunlineList& runlines,
                    int32_t passNumber, const GPSLayout::Trigger& trigger) {
    const double dist = trigger.Dist;
    if (!std::isfinite(dist) || !std::isfinite(trigger.Start) || !std::isfinite(trigger.End)) return;
    if (trigger.RunlineNo >= runlines.Count()) return;
    const GPSRunline* second = runlines.begin()[trigger.RunlineNo];
    if (!second || second->Count() < 2) return;
    if (!(length >= 0.01)) return;
    length = std::min(length, kMaxVarietyPassLength);

    const ULine2S grid(second->PointXY(0), second->PointXY(1));
    double u0 = 0.0;
    double u1 = 0.0;
    if (!pass.Intersect(grid, &u0)) return;
    if (!pass.Intersect(grid.Offset(Coord2(0.0, dist)), &u1)) return;
    const double d = std::fabs(u1 - u0);
    if (!(d >= 1e-11)) return;

    double k0 = std::ceil((trigger.Start / length - u0) / d);
    const double k1 = std::floor((1.0 - u0 - trigger.End / length) / d);
    if (!std::isfinite(k0) || !std::isfinite(k1)) return;
    const double lines = k1 - k0;
    if (!(lines >= 1.0)) return;
    double step = 1.0;
    if (u1 < u0) {
        k0 = -k0;
        step = -1.0;
    }
    const uint32_t count = lines >= kMaxPassSteps ? kMaxPassSteps : uint32_t(lines);

    CountPattern pattern(trigger.Count);
    for (uint32_t i = 0; i < count; ++i) {
        const double k = k0 + step * double(i);
        double t = 0.0;
        if (!pass.Intersect(grid.Offset(Coord2(0.0, k * dist)), &t)) continue;
        if (!pattern.Next()) continue;
        if (!sink.Add(pass.PointAt(t, false), "Variety", passNumber)) return;
    }
}

void PlacePlotMarks(MarkSink& sink, const ULine2S& runline, double offset, const GPSPerimeterList& perimeters,
                    int32_t passNumber, const GPSLayout::Trigger& trigger) {
    const UArray<GPSLayout::_ZPV_Section>& sections = trigger.ZPV;
    const uint32_t n = sections.Count();
    if (n == 0) return;
    // An empty slot reads as a new section: inactive, no distance.
    static const GPSLayout::_ZPV_Section kEmpty;
    auto section = [&](uint32_t j) -> const GPSLayout::_ZPV_Section& {
        const GPSLayout::_ZPV_Section* s = sections.begin()[j];
        return s ? *s : kEmpty;
    };

    double total = 0.0;
    for (uint32_t j = 0; j < n; ++j)
        total += section(j).Distance;
    if (!std::isfinite(total)) return;

    if (perimeters.HasValid()) {
        const Coord2 first = runline.PointAtOffset(0.0, offset, false);
        const Coord2 last = runline.PointAtOffset(total, offset, false);
        // A start inside an obstacle is still inside the field, so holes do not count here.
        if (!perimeters.Contains(first, false) && !perimeters.Crosses(ULine2S(first, last), true)) return;
    }

    // Plot numbers as the layout's numbering gives them, counted here because the settings are shared.
    int32_t plot = 0;
    double s = 0.0;
    UString text;
    for (uint32_t j = 0; j < n; ++j) {
        const GPSLayout::_ZPV_Section& zpv = section(j);
        if (zpv.Active)
            text = UString::Format("%s-Swath:%ld,Plot:%lu", "Run", passNumber, uint32_t(plot++));
        else
            text = UString::Format("%s-Swath:%ld", "Hold", passNumber);
        GPSPoint* mark = sink.Add(runline.PointAtOffset(s, offset, false), "Mark", passNumber);
        if (!mark) return;
        mark->SetText2(text.NarrowText());
        mark->Index1 = int32_t(j) - 1;
        mark->Index2 = int32_t(j);
        s += zpv.Distance;
    }
    GPSPoint* closing = sink.Add(runline.PointAtOffset(s, offset, false), "Variety", passNumber);
    if (!closing) return;
    closing->SetText2(text.NarrowText());
    closing->Index1 = int32_t(n) - 1;
    closing->Index2 = -1;
}

} // namespace

void GPSLayout::PlaceTriggerMarks(ULocus_TraversePointDetailList& details, const GPSPerimeterList& perimeters,
                                  int32_t passNumber, double offset, const Trigger& trigger) {
    if (trigger.Mode < 1 || trigger.Mode > 3) return;
    // Asking for the current runline without one would create it.
    if (!HasCurrentRunline()) return;
    const GPSRunline& runline = CurrentRunline();
    if (runline.Count() < 2 || !std::isfinite(offset)) return;
    const ULine2S ab(runline.PointXY(0), runline.PointXY(1));
    const double length = ab.Length();
    if (!(length >= kMinLineLength)) return;
    const ULine2S pass = ab.Offset(Coord2(0.0, offset));

    MarkSink sink(details);
    switch (trigger.Mode) {
    case 1:
        PlaceTrees(sink, pass, length, perimeters, passNumber, trigger);
        break;
    case 2:
        PlaceVarieties(sink, pass, length, Runlines, passNumber, trigger);
        break;
    case 3:
        PlacePlotMarks(sink, ab, offset, perimeters, passNumber, trigger);
        break;
    }
}
