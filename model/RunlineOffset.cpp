#include "RunlineOffset.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <vector>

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

// The segments of one offset. Between events every segment moves linearly with the offset, so each keeps
// its state as of the offset it was last touched at and is moved up only when an event looks at it; the
// next event of each segment waits in a queue keyed by offset and line order. Segments too short to be
// mitred do not move linearly: those few are looked at on every step instead.
class SegmentOffset {
public:
    SegmentOffset(UArray<GPSLayoutSegment>& segments, bool closed);

    bool firstRemoved = false;
    bool lastRemoved = false;
    bool reversal = false; // a join found a reversal that the next clean-up must resolve

    void Run(double offset);
    // The segments as moved, in line order.
    void Extract(UArray<GPSLayoutSegment>& segments);

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    struct Node {
        GPSLayoutSegment seg;
        double at = 0.0;    // offset (magnitude) seg is current at
        double event = 0.0; // offset of its next event, when it has one
        uint64_t label = 0; // order along the line
        uint32_t prev = kNone;
        uint32_t next = kNone;
        uint32_t version = 0;
        bool alive = true;
        bool hasEvent = false;
        bool collapses = false;
        bool reaches = false;
        bool shortOne = false; // in short_
        bool dirty = false;
    };
    struct Entry {
        double value;
        uint64_t label;
        uint32_t node;
        uint32_t version;
    };
    // Min-heap order: earliest offset, then earliest in the line.
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.value != b.value ? a.value > b.value : a.label > b.label;
        }
    };

    uint32_t Tail() const { return nodes_[head_].prev; }
    // The next in line order, kNone after the last.
    uint32_t After(uint32_t i) const { return i == Tail() ? kNone : nodes_[i].next; }

    void Bring(uint32_t i) {
        Node& n = nodes_[i];
        if (n.at != done_) {
            n.seg.Offset(sign_ * (done_ - n.at));
            n.at = done_;
        }
    }
    // A segment an event works on: moved up to now, and its next event looked at again afterwards.
    GPSLayoutSegment& S(uint32_t i) {
        Bring(i);
        Node& n = nodes_[i];
        if (!n.dirty) {
            n.dirty = true;
            dirty_.push_back(i);
        }
        return n.seg;
    }

    void Unlink(uint32_t i);
    void Remove(uint32_t i) {
        if (i == head_) firstRemoved = true;
        if (i == Tail()) lastRemoved = true;
        Unlink(i);
    }
    uint32_t InsertBefore(uint32_t b);
    uint32_t InsertAfter(uint32_t a);
    uint64_t LabelBetween(uint32_t lo, uint32_t hi);
    void Relabel();
    // Joins segment i with its predecessor (the last one for the first); true on a reversal.
    bool JoinAt(uint32_t i) {
        const uint32_t previous = nodes_[i].prev;
        GPSLayoutSegment& p = S(previous);
        return S(i).Join(p);
    }

    void Schedule(uint32_t i);
    void Flush();

    void CleanReversals();
    void RemoveCollapsed(uint32_t k);
    void InsertCorners(uint32_t k);

    std::vector<Node> nodes_;
    uint32_t head_ = kNone;
    uint32_t count_ = 0;
    const bool closed_;
    double sign_ = 1.0;
    double done_ = 0.0;
    double remaining_ = 0.0;
    std::priority_queue<Entry, std::vector<Entry>, Later> events_;
    std::priority_queue<Entry, std::vector<Entry>, Later>
        touches_; // where a shrinking one stops being mitred
    std::vector<uint32_t> short_;
    std::vector<uint32_t> dirty_;
};

SegmentOffset::SegmentOffset(UArray<GPSLayoutSegment>& segments, bool closed) : closed_(closed) {
    const uint32_t n = segments.Count();
    nodes_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        nodes_[i].seg = segments.Get(i);
        nodes_[i].prev = i > 0 ? i - 1 : n - 1;
        nodes_[i].next = i + 1 < n ? i + 1 : 0;
    }
    count_ = n;
    head_ = n > 0 ? 0 : kNone;
    Relabel();
}

void SegmentOffset::Extract(UArray<GPSLayoutSegment>& segments) {
    segments.Clear();
    for (uint32_t i = head_; i != kNone; i = After(i)) {
        Bring(i);
        segments.AddNew() = nodes_[i].seg;
    }
}

void SegmentOffset::Unlink(uint32_t i) {
    Node& n = nodes_[i];
    n.alive = false;
    --count_;
    if (count_ == 0) {
        head_ = kNone;
        return;
    }
    nodes_[n.prev].next = n.next;
    nodes_[n.next].prev = n.prev;
    if (head_ == i) head_ = n.next;
}

void SegmentOffset::Relabel() {
    if (count_ == 0) return;
    const uint64_t spacing = (UINT64_MAX / 2) / (uint64_t(count_) + 1);
    uint64_t label = spacing;
    for (uint32_t i = head_; i != kNone; i = After(i)) {
        nodes_[i].label = label;
        label += spacing;
    }
    // The queued labels are stale now.
    std::vector<Entry> kept;
    while (!events_.empty()) {
        Entry e = events_.top();
        events_.pop();
        const Node& n = nodes_[e.node];
        if (!n.alive || n.version != e.version) continue;
        e.label = n.label;
        kept.push_back(e);
    }
    for (const Entry& e : kept)
        events_.push(e);
}

// A label strictly between those of lo and hi (either may be kNone for the line's ends), relabelling the
// line when there is no room.
uint64_t SegmentOffset::LabelBetween(uint32_t lo, uint32_t hi) {
    for (;;) {
        const uint64_t a = lo == kNone ? 0 : nodes_[lo].label;
        const uint64_t b = hi == kNone ? UINT64_MAX : nodes_[hi].label;
        if (b - a >= 2) return a + (b - a) / 2;
        Relabel();
    }
}

uint32_t SegmentOffset::InsertAfter(uint32_t a) {
    const uint32_t i = uint32_t(nodes_.size());
    const uint64_t label = LabelBetween(a, After(a));
    nodes_.emplace_back();
    Node& n = nodes_[i];
    n.label = label;
    n.at = done_;
    n.prev = a;
    n.next = nodes_[a].next;
    nodes_[n.next].prev = i;
    nodes_[a].next = i;
    ++count_;
    n.dirty = true;
    dirty_.push_back(i);
    return i;
}

uint32_t SegmentOffset::InsertBefore(uint32_t b) {
    const uint32_t i = uint32_t(nodes_.size());
    const uint64_t label = LabelBetween(b == head_ ? kNone : nodes_[b].prev, b);
    nodes_.emplace_back();
    Node& n = nodes_[i];
    n.label = label;
    n.at = done_;
    n.next = b;
    n.prev = nodes_[b].prev;
    nodes_[n.prev].next = i;
    nodes_[b].prev = i;
    if (head_ == b) head_ = i;
    ++count_;
    n.dirty = true;
    dirty_.push_back(i);
    return i;
}

// The next event of a segment that is current: queued, or for a short or reversed one, left to the step
// search.
void SegmentOffset::Schedule(uint32_t i) {
    Node& n = nodes_[i];
    ++n.version;
    n.hasEvent = false;
    const GPSLayoutSegment& seg = n.seg;
    const double length = seg.Line.Length();
    if (seg.StartReversed || seg.EndReversed || length < kNoMitreLength) {
        if (!n.shortOne) {
            n.shortOne = true;
            short_.push_back(i);
        }
        return;
    }
    n.shortOne = false;
    const double rate = seg.StartTangent + seg.EndTangent;
    if (std::fabs(rate) >= kNoRate && (rate > 0.0) != (sign_ > 0.0)) {
        const double touch = done_ + (length - kNoMitreLength) / std::fabs(rate);
        if (touch < done_ + remaining_) touches_.push({touch, n.label, i, n.version});
    }
    double s = sign_ * remaining_;
    if (seg.StepLimit(s, n.collapses, n.reaches)) return;
    n.hasEvent = true;
    n.event = done_ + std::fabs(s);
    events_.push({n.event, n.label, i, n.version});
}

void SegmentOffset::Flush() {
    for (const uint32_t i : dirty_) {
        nodes_[i].dirty = false;
        if (nodes_[i].alive) Schedule(i);
    }
    dirty_.clear();
}

// A segment turning straight back over its predecessor is merged with it: the shorter one goes and the
// longer one keeps only what reaches beyond the other.
void SegmentOffset::CleanReversals() {
    while (reversal) {
        reversal = false;
        uint32_t i = head_;
        while (i != kNone) {
            if (!nodes_[i].seg.EndReversed) {
                i = After(i);
                continue;
            }
            if (count_ < 2) {
                // Nothing to merge with: the mark only goes.
                reversal |= JoinAt(i);
                i = After(i);
                continue;
            }
            const uint32_t j = nodes_[i].next;
            GPSLayoutSegment& a = S(i);
            GPSLayoutSegment& b = S(j);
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
                survivor = j;
                survivorIsB = true;
            } else {
                a.Line.SetLength(la - lb);
                Remove(j);
                survivor = i;
                survivorIsB = false;
            }
            const GPSLayoutSegment& kept = nodes_[survivor].seg;
            if (kept.Line.Length() * kept.Line.Length() <= kNoLength2) {
                // Equal lengths: nothing is left of either; the neighbours meet directly.
                const bool joined = kept.Joined;
                const uint32_t after = nodes_[survivor].next;
                Remove(survivor);
                if (count_ == 0) return;
                if (!joined) S(after).Joined = false;
                reversal |= JoinAt(after);
                i = after == head_ ? head_ : nodes_[after].prev;
                continue;
            }
            // Also with a single segment left: a stale reversal mark would make it collapse.
            if (survivorIsB)
                reversal |= JoinAt(survivor);
            else
                reversal |= JoinAt(nodes_[survivor].next);
            i = survivor;
        }
    }
}

void SegmentOffset::RemoveCollapsed(uint32_t k) {
    for (;;) {
        GPSLayoutSegment& s = S(k);
        const uint32_t next = nodes_[k].next;
        if (!s.Joined && next != k) S(next).Joined = false;
        // Across a turn of half a circle or more the neighbours would meet inside out: the next segment
        // goes as well.
        if (k != head_ && k != Tail() && s.Joined && nodes_[next].seg.Joined &&
            std::fabs(s.EndAngle + s.StartAngle) >= UPi) {
            Remove(k);
            k = next;
            continue;
        }
        Remove(k);
        if (count_ == 0) return;
        reversal |= JoinAt(next);
        return;
    }
}

// The segment has grown as long as it may at a corner: 1 mm segments halfway through each of its corners
// take over the growth there, so a convex corner is cut progressively instead of mitred to a spike.
void SegmentOffset::InsertCorners(uint32_t k) {
    S(k).Settled = true;
    uint32_t previous = kNone;
    uint32_t next = kNone;
    if (nodes_[k].seg.Joined && count_ >= 2) {
        if (k != head_)
            previous = nodes_[k].prev;
        else if (closed_)
            previous = Tail();
    }
    if (k != Tail())
        next = nodes_[k].next;
    else if (closed_ && count_ >= 2)
        next = head_;
    if (next != kNone && !nodes_[next].seg.Joined) next = kNone;
    if (previous != kNone) S(previous).Settled = true;
    if (next != kNone) S(next).Settled = true;

    // Nodes may move as new ones are added: no references across the insertions.
    const double h = SegmentHeading(nodes_[k].seg.Line);
    uint32_t m = kNone;
    if (next != kNone) {
        const Coord2 d = Coord2(kCornerLength, 0.0).Rotate(URadian(h + nodes_[k].seg.EndAngle / 2.0));
        m = InsertAfter(k);
        GPSLayoutSegment& ms = nodes_[m].seg;
        ms.Joined = true;
        ms.Line.start = nodes_[next].seg.Line.start.Difference(d.Scaled(0.5));
        ms.Line.direction = d;
        nodes_[next].seg.Line.SetStart(ms.Line.start.Sum(d));
    }
    if (previous != kNone) {
        const Coord2 d = Coord2(kCornerLength, 0.0).Rotate(URadian(h - nodes_[k].seg.StartAngle / 2.0));
        const uint32_t q = InsertBefore(k);
        GPSLayoutSegment& qs = nodes_[q].seg;
        GPSLayoutSegment& seg = nodes_[k].seg;
        qs.Joined = true;
        qs.Line.start = seg.Line.start.Difference(d.Scaled(0.5));
        qs.Line.direction = d;
        seg.Line.SetStart(qs.Line.start.Sum(d));
        reversal |= qs.Join(nodes_[previous].seg);
        reversal |= seg.Join(qs);
        if (std::fabs(qs.StartTangent) < kCornerMin || std::fabs(qs.StartAngle) < kCornerMin ||
            std::fabs(qs.EndTangent) < kCornerMin || std::fabs(qs.EndAngle) < kCornerMin) {
            Unlink(q);
            reversal |= seg.Join(nodes_[previous].seg);
        }
    }
    if (m != kNone) {
        GPSLayoutSegment& ms = nodes_[m].seg;
        GPSLayoutSegment& seg = nodes_[k].seg;
        GPSLayoutSegment& ns = nodes_[next].seg;
        reversal |= ms.Join(seg);
        reversal |= ns.Join(ms);
        if (std::fabs(ms.StartTangent) < kCornerMin || std::fabs(ms.StartAngle) < kCornerMin ||
            std::fabs(ms.EndTangent) < kCornerMin || std::fabs(ms.EndAngle) < kCornerMin) {
            Unlink(m);
            reversal |= ns.Join(seg);
        }
    }
}

// Each step goes as far as no segment vanishes or outgrows its limit, so the work follows the number of
// such events, not the size of the offset.
void SegmentOffset::Run(double offset) {
    sign_ = offset < 0.0 ? -1.0 : 1.0;
    remaining_ = std::fabs(offset);
    for (uint32_t i = head_; i != kNone; i = After(i))
        Schedule(i);
    while (remaining_ > 0.0) {
        CleanReversals();
        Flush();

        // The queue's first live entry against the short segments, looked at as they stand.
        double step = remaining_;
        uint32_t limiting = kNone;
        bool collapses = false;
        bool reaches = false;
        while (!events_.empty()) {
            const Entry& e = events_.top();
            const Node& n = nodes_[e.node];
            if (n.alive && n.version == e.version) {
                step = std::min(std::max(e.value - done_, 0.0), remaining_);
                limiting = e.node;
                collapses = n.collapses;
                reaches = n.reaches;
                break;
            }
            events_.pop();
        }
        uint32_t kept = 0;
        for (const uint32_t i : short_) {
            Node& n = nodes_[i];
            if (!n.alive || !n.shortOne) {
                n.shortOne = false;
                continue;
            }
            short_[kept++] = i;
            Bring(i);
            double s = sign_ * remaining_;
            bool c = false;
            bool r = false;
            if (n.seg.StepLimit(s, c, r)) continue;
            const double limit = std::fabs(s);
            if (limiting == kNone || limit < step || (limit == step && n.label < nodes_[limiting].label)) {
                step = limit;
                limiting = i;
                collapses = c;
                reaches = r;
            }
        }
        short_.resize(kept);

        done_ += step;
        remaining_ -= step;
        // Shrinking segments left too short to mitre by this step are moved now, before they change
        // how they move.
        while (!touches_.empty() && touches_.top().value < done_) {
            const Entry e = touches_.top();
            touches_.pop();
            if (nodes_[e.node].alive && nodes_[e.node].version == e.version) S(e.node);
        }
        if (limiting == kNone) break;
        if (!nodes_[limiting].shortOne) events_.pop();
        nodes_[limiting].hasEvent = false;
        if (collapses)
            RemoveCollapsed(limiting);
        else if (reaches)
            InsertCorners(limiting);
        else
            S(limiting);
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

bool GenerateSegmentOffset(GPSRunline& runline, ULocus_TraversePoint& output, double offset, bool noEndStubs,
                           const SegmentOffsetRun& run) {
    output.Clear();
    output.SetClosed(false);
    const uint32_t n = runline.Count();
    if (n < 2) return false;
    const bool closed = runline.IsClosed();
    runline.PointAt(0).SetConnected(closed);
    output.SetClosed(closed);

    // One segment per vertex pair. A pair without length has no direction to move along: it is left out,
    // and a break it carried passes to the next segment.
    UArray<GPSLayoutSegment> segments;
    const uint32_t pairs = closed ? n : n - 1;
    bool pendingBreak = false;
    for (uint32_t i = 0; i < pairs; ++i) {
        const Coord2 a = runline.PointXY(i);
        const Coord2 b = runline.PointXY(i + 1);
        const bool joined = runline.PointAt(i).IsConnected();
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

    bool reversal = false;
    for (uint32_t i = 1; i < built; ++i)
        reversal |= segments.Get(i).Join(segments.Get(i - 1));
    if (closed) reversal |= segments.Get(0).Join(segments.Get(built - 1));

    bool firstRemoved = false;
    bool lastRemoved = false;
    run(segments, closed, reversal, offset, firstRemoved, lastRemoved);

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
        if (firstRemoved) {
            const Coord2 p = output.PointXY(0).Difference(Unit(firstSegment).Scaled(kStubLength));
            output.PointAt(0).SetConnected(true);
            GPSPoint& q = output.InsertPoint(0);
            q.x = p.x;
            q.y = p.y;
        }
        if (lastRemoved)
            AddLinePoint(output,
                         output.PointXY(output.Count() - 1).Sum(Unit(lastSegment).Scaled(kStubLength)), true);
    }
    return output.Count() >= (closed ? 3u : 2u);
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
    return GenerateSegmentOffset(*this, output, offset, noEndStubs,
                                 [](UArray<GPSLayoutSegment>& segments, bool closed, bool reversal, double d,
                                    bool& firstRemoved, bool& lastRemoved) {
                                     SegmentOffset work(segments, closed);
                                     work.reversal = reversal;
                                     work.Run(d);
                                     work.Extract(segments);
                                     firstRemoved = work.firstRemoved;
                                     lastRemoved = work.lastRemoved;
                                 });
}
