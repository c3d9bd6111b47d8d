#include "RunlineOffset.h"

#include <algorithm>
#include <cmath>

using UVector::Coord2;

namespace {

constexpr double kAPlusReach = 20000.0;               // metres either side of an A+ line's point
constexpr uint32_t kCirclePoints = 720;               // half-degree steps
constexpr double kNoLength2 = 1e-10;                  // squared: pairs closer than 0.01 mm carry no direction
constexpr double kLineNoLength = 1e-6;                // an A-B line this short cannot be moved sideways
constexpr double kReversalTolerance = 0.001;          // radians from a half turn
constexpr double kNoRate = 1e-6;                      // length change per metre of offset that counts as none
constexpr double kNoMove = 1e-6;                      // shorter segments stay where they are
constexpr double kNoMitreLength = 0.0001;             // shorter segments are moved but not mitred
constexpr double kKeepFraction = 1e-9;                // shortest length kept, as a fraction of the old one
constexpr double kLongLimit = 20.0;                   // metres a nearly straight segment may grow to
constexpr double kShortLimit = 5.0;                   // metres a segment at a real corner may grow to
constexpr double kStraightTurn = 0.04363323129861111; // 2.5 degrees
constexpr double kCornerLength = 0.001;               // the short segment inserted at a corner
constexpr double kCornerMin = 0.001;                  // a corner segment with any turn below this is dropped
constexpr double kVanished = 0.0001;                  // a single segment left shorter than this is nothing
constexpr double kShortOutput = 0.02;                 // joined segments shorter than this give no point
constexpr double kStubLength = 0.01;                  // end stubs along the runline's own end directions

// The heading of a working segment. The full arc tangent, not VectorAngle: its dead zone is absolute, and
// on the 1 mm corner segments it would snap headings by several degrees, breaking the mitres.
double SegmentHeading(const ULine2S& line) {
    return std::atan2(line.direction.y, line.direction.x);
}

bool IsFinite(const Coord2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The perpendicular bisector of the chord a-b.
ULine2S Bisector(const Coord2& a, const Coord2& b) {
    ULine2S line;
    line.start = Coord2((a.x + b.x) / 2.0, (a.y + b.y) / 2.0);
    line.direction = Coord2(-(b.y - a.y), b.x - a.x);
    return line;
}

Coord2 Unit(const ULine2S& line) {
    const double length = line.Length();
    return length > 0.0 ? line.direction.Scaled(1.0 / length) : Coord2();
}

// The segments of one offset, with the removal bookkeeping every operation shares.
class SegmentOffset {
public:
    SegmentOffset(UArray<GPSLayoutSegment>& segments, bool closed) : s_(segments), closed_(closed) {}

    bool firstRemoved = false;
    bool lastRemoved = false;
    bool reversal = false; // a join found a reversal that the next clean-up must resolve

    void Run(double offset);

private:
    GPSLayoutSegment& At(uint32_t i) { return s_.Get(i); }
    uint32_t Count() const { return s_.Count(); }

    void Remove(uint32_t i) {
        if (i == 0) firstRemoved = true;
        if (i + 1 == Count()) lastRemoved = true;
        s_.DeleteAt(i);
    }
    // Joins segment i with its predecessor (the last one for i = 0); true on a reversal.
    bool JoinAt(uint32_t i) {
        const uint32_t previous = i > 0 ? i - 1 : Count() - 1;
        return At(i).Join(At(previous));
    }

    void CleanReversals();
    void RemoveCollapsed(uint32_t k);
    void InsertCorners(uint32_t k);

    UArray<GPSLayoutSegment>& s_;
    const bool closed_;
};

// A segment turning straight back over its predecessor is merged with it: the shorter one goes and the
// longer one keeps only what reaches beyond the other.
void SegmentOffset::CleanReversals() {
    while (reversal) {
        reversal = false;
        uint32_t i = 0;
        while (i < Count()) {
            GPSLayoutSegment& a = At(i);
            if (!a.EndReversed) {
                ++i;
                continue;
            }
            if (Count() < 2) {
                // Nothing to merge with: the mark only goes.
                reversal |= JoinAt(i);
                ++i;
                continue;
            }
            const uint32_t j = i + 1 < Count() ? i + 1 : 0;
            GPSLayoutSegment& b = At(j);
            const double la = a.Line.Length();
            const double lb = b.Line.Length();
            uint32_t survivor;
            bool survivorIsB;
            if (la < lb) {
                // B now runs from A's start to its own end: what is left of it once the stretch back over
                // A is gone. A break before A becomes a break before B.
                b.Line.SetStart(a.Line.start);
                b.Joined = a.Joined;
                Remove(i);
                survivor = j > i ? i : j;
                survivorIsB = true;
            } else {
                a.Line.SetLength(la - lb);
                Remove(j);
                survivor = j > i ? i : i - 1;
                survivorIsB = false;
            }
            if (At(survivor).Line.Length() * At(survivor).Line.Length() <= kNoLength2) {
                // Equal lengths: nothing is left of either; the neighbours meet directly.
                const bool joined = At(survivor).Joined;
                Remove(survivor);
                if (Count() == 0) return;
                if (survivor >= Count()) survivor = 0;
                if (!joined) At(survivor).Joined = false;
                reversal |= JoinAt(survivor);
                i = survivor > 0 ? survivor - 1 : 0;
                continue;
            }
            // Also with a single segment left: a stale reversal mark would make it collapse.
            if (survivorIsB)
                reversal |= JoinAt(survivor);
            else
                reversal |= JoinAt(survivor + 1 < Count() ? survivor + 1 : 0);
            i = survivor;
        }
    }
}

void SegmentOffset::RemoveCollapsed(uint32_t k) {
    for (;;) {
        const uint32_t count = Count();
        GPSLayoutSegment& s = At(k);
        const uint32_t next = k + 1 < count ? k + 1 : 0;
        if (!s.Joined && next != k) At(next).Joined = false;
        // Across a turn of half a circle or more the neighbours would meet inside out: the next segment
        // goes as well.
        if (k != 0 && k + 1 != count && s.Joined && At(k + 1).Joined &&
            std::fabs(s.EndAngle + s.StartAngle) >= UPi) {
            Remove(k);
            continue;
        }
        Remove(k);
        if (Count() == 0) return;
        if (k >= Count()) k = 0;
        reversal |= JoinAt(k);
        return;
    }
}

// The segment has grown as long as it may at a corner: 1 mm segments halfway through each of its corners
// take over the growth there, so a convex corner is cut progressively instead of mitred to a spike.
void SegmentOffset::InsertCorners(uint32_t k) {
    GPSLayoutSegment* seg = &At(k);
    seg->Settled = true;
    const uint32_t count = Count();
    GPSLayoutSegment* previous = nullptr;
    GPSLayoutSegment* next = nullptr;
    if (seg->Joined && count >= 2) {
        if (k > 0)
            previous = &At(k - 1);
        else if (closed_)
            previous = &At(count - 1);
    }
    if (k + 1 < count)
        next = &At(k + 1);
    else if (closed_ && count >= 2)
        next = &At(0);
    if (next && !next->Joined) next = nullptr;
    if (previous) previous->Settled = true;
    if (next) next->Settled = true;

    const double h = SegmentHeading(seg->Line);
    GPSLayoutSegment* m = nullptr;
    if (next) {
        const Coord2 d = Coord2(kCornerLength, 0.0).Rotate(URadian(h + seg->EndAngle / 2.0));
        m = &s_.InsertNew(k + 1);
        m->Joined = true;
        m->Line.start = next->Line.start.Difference(d.Scaled(0.5));
        m->Line.direction = d;
        next->Line.SetStart(m->Line.start.Sum(d));
    }
    uint32_t mIndex = k + 1;
    if (previous) {
        const Coord2 d = Coord2(kCornerLength, 0.0).Rotate(URadian(h - seg->StartAngle / 2.0));
        GPSLayoutSegment& q = s_.InsertNew(k);
        q.Joined = true;
        q.Line.start = seg->Line.start.Difference(d.Scaled(0.5));
        q.Line.direction = d;
        seg->Line.SetStart(q.Line.start.Sum(d));
        reversal |= q.Join(*previous);
        reversal |= seg->Join(q);
        if (std::fabs(q.StartTangent) < kCornerMin || std::fabs(q.StartAngle) < kCornerMin ||
            std::fabs(q.EndTangent) < kCornerMin || std::fabs(q.EndAngle) < kCornerMin) {
            s_.DeleteAt(k);
            reversal |= seg->Join(*previous);
        } else {
            ++mIndex;
        }
    }
    if (m) {
        reversal |= m->Join(*seg);
        reversal |= next->Join(*m);
        if (std::fabs(m->StartTangent) < kCornerMin || std::fabs(m->StartAngle) < kCornerMin ||
            std::fabs(m->EndTangent) < kCornerMin || std::fabs(m->EndAngle) < kCornerMin) {
            s_.DeleteAt(mIndex);
            reversal |= next->Join(*seg);
        }
    }
}

// Each step goes as far as no segment vanishes or outgrows its limit, so the work follows the number of
// such events, not the size of the offset.
void SegmentOffset::Run(double offset) {
    const double sign = offset < 0.0 ? -1.0 : 1.0;
    double remaining = std::fabs(offset);
    while (remaining > 0.0) {
        CleanReversals();

        double step = remaining;
        int64_t limiting = -1;
        bool collapses = false;
        bool reaches = false;
        const uint32_t count = Count();
        GPSLayoutSegment* const* segments = s_.begin();
        for (uint32_t i = 0; i < count; ++i) {
            double s = sign * remaining;
            bool c = false;
            bool r = false;
            if (segments[i]->StepLimit(s, c, r)) continue;
            const double limit = std::fabs(s);
            if (limiting < 0 || limit < step) {
                step = limit;
                limiting = i;
                collapses = c;
                reaches = r;
            }
            if (limit == 0.0) break;
        }
        if (step > 0.0)
            for (uint32_t i = 0; i < count; ++i)
                segments[i]->Offset(sign * step);
        remaining -= step;
        if (limiting < 0) break;
        if (collapses)
            RemoveCollapsed(uint32_t(limiting));
        else if (reaches)
            InsertCorners(uint32_t(limiting));
    }
}

} // namespace

bool GPSLayoutSegment::Join(GPSLayoutSegment& previous) {
    if (!Joined) {
        // No corner here; a turn left from an earlier neighbour would only mislead the length limit.
        StartTangent = previous.EndTangent = 0.0;
        StartAngle = previous.EndAngle = 0.0;
        StartReversed = previous.EndReversed = false;
        return false;
    }
    const double a = WrapRadians(SegmentHeading(Line) - SegmentHeading(previous.Line));
    if (std::fabs(a - UPi) < kReversalTolerance || std::fabs(a + UPi) < kReversalTolerance) {
        StartReversed = previous.EndReversed = true;
        return true;
    }
    StartReversed = previous.EndReversed = false;
    StartTangent = previous.EndTangent = std::tan(a / 2.0);
    StartAngle = previous.EndAngle = a;
    return false;
}

bool GPSLayoutSegment::StepLimit(double& step, bool& collapses, bool& reachesLimit) const {
    collapses = false;
    reachesLimit = false;
    if (StartReversed || EndReversed) {
        step = 0.0;
        collapses = true;
        return false;
    }
    const double r = StartTangent + EndTangent;
    if (std::fabs(r) < kNoRate) return true;
    const double s = step;
    const double length = Line.Length();
    if ((r > 0.0) != (s > 0.0)) {
        const double c = length / std::fabs(r);
        step = std::copysign(c, s);
        collapses = std::fabs(s) >= c;
        return !collapses;
    }
    if (Settled) return true;
    const double limit = std::fabs(StartAngle) < kStraightTurn && std::fabs(EndAngle) < kStraightTurn
                             ? kLongLimit
                             : kShortLimit;
    const double c = (limit - length) / std::fabs(r);
    if (c < 0.0) {
        step = 0.0;
        reachesLimit = true;
        return false;
    }
    step = std::copysign(c, s);
    reachesLimit = std::fabs(s) > c;
    return !reachesLimit;
}

void GPSLayoutSegment::Offset(double step) {
    if (StartReversed || EndReversed) return;
    const double length = Line.Length();
    if (length < kNoMove) return; // as ULine2S::Offset: no direction to move across
    const double k = step / length;
    Line.start.Add(Line.Normal().Scaled(k));
    if (length < kNoMitreLength) return;
    // Both ends are placed from the old length, so a start mitred past the old end cannot turn the
    // segment round; a segment at its collapse keeps a trace of its direction for the joins to come.
    Line.start.Add(Line.direction.Scaled(-StartTangent * k));
    Line.direction.Scale(std::max(1.0 + k * (StartTangent + EndTangent), kKeepFraction));
}

void AddLinePoint(ULocus_TraversePoint& output, const Coord2& p, bool joined) {
    GPSPoint& q = output.AddPoint();
    q.x = p.x;
    q.y = p.y;
    q.SetConnected(joined);
}

void AddCircle(ULocus_TraversePoint& output, const Coord2& centre, double radius) {
    for (uint32_t k = 0; k < kCirclePoints; ++k) {
        const double a = k * UPi / 360.0;
        AddLinePoint(output, Coord2(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)), true);
    }
    output.SetClosed(true);
}

bool GenerateAPlusLine(const GPSRunline& runline, ULocus_TraversePoint& output, double offset) {
    if (runline.Count() < 1) return false;
    const Coord2 a = runline.PointXY(0);
    if (!IsFinite(a)) return false;
    ULine2S line;
    line.start = a;
    line.direction = Coord2(0.0, 1.0).Rotate(URadian(-runline.Heading.Radians()));
    line = line.Offset(Coord2(0.0, offset));
    AddLinePoint(output, line.PointAt(-kAPlusReach, false), false);
    AddLinePoint(output, line.PointAt(kAPlusReach, false), true);
    return true;
}

bool GenerateThreePointCircle(const GPSRunline& runline, ULocus_TraversePoint& output, double offset) {
    if (runline.Count() < 3) return false;
    const Coord2 p0 = runline.PointXY(0);
    const ULine2S first = Bisector(p0, runline.PointXY(1));
    const ULine2S second = Bisector(p0, runline.PointXY(2));
    double t = 0.0;
    // Coincident or collinear points have no circle.
    if (!first.Intersect(second, &t)) return false;
    const Coord2 centre = first.PointAt(t, false);
    const double radius = centre.Distance(p0);
    if (!IsFinite(centre) || !std::isfinite(radius) || -offset >= radius) return false;
    AddCircle(output, centre, radius + offset);
    return true;
}

bool GPSRunline::GenerateLine(ULocus_TraversePoint& output, double offset, bool noEndStubs) {
    output.Clear();
    output.SetClosed(false);
    const uint32_t n = Count();

    if (Type == kStraightAPlus) return GenerateAPlusLine(*this, output, offset);
    if (n < 2) return false;

    if (Type == kStraightAB) {
        const ULine2S ab(PointXY(0), PointXY(1));
        // Two equal points give no direction to move across.
        if (ab.Length() < kLineNoLength) return false;
        const ULine2S line = ab.Offset(Coord2(0.0, offset));
        AddLinePoint(output, line.start, false);
        AddLinePoint(output, line.PointAt(1.0, false), true);
        return true;
    }

    if (Type == kCircle) return GenerateThreePointCircle(*this, output, offset);

    // Contours, spirals, racetrack lines and the second circle type: the segment offset.
    const bool closed = IsClosed();
    PointAt(0).SetConnected(closed);
    output.SetClosed(closed);

    // One segment per vertex pair. A pair without length has no direction to move along: it is left out,
    // and a break it carried passes to the next segment.
    UArray<GPSLayoutSegment> segments;
    const uint32_t pairs = closed ? n : n - 1;
    bool pendingBreak = false;
    for (uint32_t i = 0; i < pairs; ++i) {
        const Coord2 a = PointXY(i);
        const Coord2 b = PointXY(i + 1);
        const bool joined = PointAt(i).IsConnected();
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        if (dx * dx + dy * dy <= kNoLength2) {
            pendingBreak |= !joined;
            continue;
        }
        GPSLayoutSegment& s = segments.AddNew();
        s.Line = ULine2S(a, b);
        s.Joined = joined && !pendingBreak;
        pendingBreak = false;
    }
    const uint32_t built = segments.Count();
    if (built == 0) return false;
    if (closed && pendingBreak) segments.Get(0).Joined = false;
    // The ends as recorded, for the stubs.
    const ULine2S firstSegment = segments.Get(0).Line;
    const ULine2S lastSegment = segments.Get(built - 1).Line;

    SegmentOffset work(segments, closed);
    for (uint32_t i = 1; i < built; ++i)
        work.reversal |= segments.Get(i).Join(segments.Get(i - 1));
    if (closed) work.reversal |= segments.Get(0).Join(segments.Get(built - 1));

    work.Run(offset);

    const uint32_t remaining = segments.Count();
    if (remaining == 0) return false;
    if (remaining == 1 && segments.Get(0).Line.Length() < kVanished) return false;

    const GPSLayoutSegment* last = nullptr;
    for (uint32_t i = 0; i < remaining; ++i) {
        const GPSLayoutSegment& s = segments.Get(i);
        if (i > 0 && s.Joined && s.Line.Length() < kShortOutput) continue;
        AddLinePoint(output, s.Line.start, s.Joined);
        last = &s;
    }
    if (!closed) AddLinePoint(output, last->Line.PointAt(1.0, false), true);

    if (!noEndStubs && !closed && output.Count() >= 2) {
        if (work.firstRemoved) {
            const Coord2 p = output.PointXY(0).Difference(Unit(firstSegment).Scaled(kStubLength));
            output.PointAt(0).SetConnected(true);
            GPSPoint& q = output.InsertPoint(0);
            q.x = p.x;
            q.y = p.y;
        }
        if (work.lastRemoved)
            AddLinePoint(output,
                         output.PointXY(output.Count() - 1).Sum(Unit(lastSegment).Scaled(kStubLength)), true);
    }
    return output.Count() >= (closed ? 3u : 2u);
}
