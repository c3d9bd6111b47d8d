#include "ULocus.h"

#include <algorithm>
#include <cmath>
#include <limits>

using UVector::Coord2;

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Below this squared length a segment has no direction: ULine2S::DistanceTo then measures nothing across it
// and its heading is noise.
constexpr double kNoLength2 = 1e-10;

bool HasLength(const Coord2& a, const Coord2& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return dx * dx + dy * dy > kNoLength2;
}

// An along-track fraction whose division faults is stored as 0.
double Ratio(double numerator, double denominator) {
    const double r = numerator / denominator;
    return std::isfinite(r) ? r : 0.0;
}

void Put(double* out, double value) {
    if (out) *out = value;
}

double SegmentLength(const ULocus_TraverseBase& traverse, uint32_t i) {
    return traverse.PointXY(i).Distance(traverse.PointXY(i + 1));
}

// The best segment of the clamped search.
struct Winner {
    int32_t index = -1;
    double distance = 0.0; // signed
    double t = 0.0;
    double before = 0.0; // length of the segments before it
    double length = 0.0;
};

// Paths of fewer than three points. The linear search and the index share this, so they cannot differ.
template <class Vertex>
int32_t NearestShort(const Vertex& vertex, uint32_t count, const Coord2& p, bool clamp, double* fraction,
                     double* t, double* distance) {
    if (count == 0) {
        Put(fraction, 0.0);
        Put(t, 0.0);
        Put(distance, 0.0);
        return -1;
    }
    const Coord2 a = vertex(0);
    if (count == 2) {
        const Coord2 b = vertex(1);
        if (HasLength(a, b)) {
            double u = 0.0;
            const double d = ULine2S(a, b).DistanceTo(p, clamp, &u);
            Put(fraction, u);
            Put(t, u);
            Put(distance, d);
            return 0;
        }
    }
    // One point, or two on the same spot: an unclamped measure across no direction would read 0 everywhere.
    Put(fraction, 0.0);
    Put(t, 0.0);
    Put(distance, a.Distance(p));
    return 0;
}

// From the winner of the clamped search to the answer, extending the ends of an open path.
template <class Vertex>
int32_t NearestFinish(const Vertex& vertex, uint32_t vertexCount, bool closed, const Coord2& p, bool clamp,
                      Winner w, int32_t firstReal, int32_t lastReal, double total, double* fraction,
                      double* t, double* distance) {
    if (w.index < 0) {
        // No segment has a length: the path is one spot.
        const Coord2 a = vertex(0);
        w.index = 0;
        w.distance = a.Distance(p);
        w.t = 0.0;
        w.before = 0.0;
        w.length = a.Distance(vertex(1));
    }
    // A ring has no ends. On an open path the first segment extends only before the start and the last
    // only beyond the end: at a corner between them the corner itself is the nearest point.
    if (!clamp && !closed && (w.index == firstReal || w.index == lastReal)) {
        const ULine2S line(vertex(uint32_t(w.index)), vertex(uint32_t(w.index) + 1));
        double u = 0.0;
        const double d = line.DistanceTo(p, false, &u);
        const bool beyond = (w.index == firstReal && u < 0.0) || (w.index == lastReal && u > 1.0);
        if (beyond && std::fabs(d) < std::fabs(w.distance)) {
            const bool lastSegment = uint32_t(w.index) + 2 == vertexCount;
            Put(fraction, u > 1.0 && lastSegment ? 1.0 + Ratio(w.length * (u - 1.0), total)
                                                 : Ratio(w.before + w.length * u, total));
            Put(t, u);
            Put(distance, d);
            return w.index;
        }
    }
    Put(fraction, total > 0.0001 ? Ratio(w.before + w.t * w.length, total) : 0.0);
    Put(t, w.t);
    Put(distance, w.distance);
    return w.index;
}

} // namespace

// ULocus

int ULocus::TestAgainst(const ULocus&) const {
    return 0;
}

double ULocus::Length() const {
    return PointAtFraction(0.0, false).Distance(PointAtFraction(1.0, false));
}

double ULocus::FractionOf(const Coord2&, bool) const {
    return 0.0;
}

Coord2 ULocus::PointAtFraction(double, bool) const {
    return Coord2();
}

URadian ULocus::HeadingAtFraction(double) const {
    return URadian(0.0);
}

bool ULocus::SetClosed(bool) {
    return false;
}

bool ULocus::Bounds(Coord2&, Coord2&, bool) const {
    return false;
}

// ULocus_TraverseBase: counting and walking

int ULocus_TraverseBase::TestAgainst(const ULocus& other) const {
    (void)other.Type();
    return 0;
}

uint32_t ULocus_TraverseBase::VertexCount() const {
    const uint32_t n = Count();
    return closed_ && n > 0 ? n + 1 : n;
}

ULine2P ULocus_TraverseBase::SegmentAt(uint32_t i) const {
    const uint32_t vc = VertexCount();
    if (vc > 1 && i < vc - 1) return ULine2P(PointXY(i), PointXY(i + 1));
    return ULine2P();
}

double ULocus_TraverseBase::LengthTo(uint32_t vertex) const {
    const uint32_t vc = VertexCount();
    if (vc < 2 || vertex == 0) return 0.0;
    if (vertex >= vc) vertex = vc - 1;
    double sum = 0.0;
    for (uint32_t i = 0; i < vertex; ++i)
        sum += SegmentLength(*this, i);
    return sum;
}

double ULocus_TraverseBase::Length() const {
    return LengthTo(VertexCount());
}

void ULocus_TraverseBase::RealSegments(int32_t& first, int32_t& last) const {
    first = -1;
    last = -1;
    const uint32_t vc = VertexCount();
    for (uint32_t i = 0; i + 1 < vc; ++i) {
        if (!HasLength(PointXY(i), PointXY(i + 1))) continue;
        if (first < 0) first = int32_t(i);
        last = int32_t(i);
    }
}

int32_t ULocus_TraverseBase::SegmentAtFraction(double& f, bool clamp) const {
    const uint32_t vc = VertexCount();
    if (vc <= 1) return -1;
    const uint32_t last = vc - 2;
    const double total = Length();
    if (f <= 0.0) {
        if (clamp) {
            f = 0.0;
        } else {
            const double first = SegmentLength(*this, 0);
            f = f * total / (first > 0.0001 ? first : 1.0);
        }
        return 0;
    }
    if (f >= 1.0) {
        if (clamp) {
            f = 1.0;
        } else {
            const double final = SegmentLength(*this, last);
            f = total * (f - 1.0) / (final > 0.0001 ? final : 1.0) + 1.0;
        }
        return int32_t(last);
    }
    double r = f * total;
    for (uint32_t i = 0; i <= last; ++i) {
        const double length = SegmentLength(*this, i);
        if (length >= r) {
            f = length > 1e-6 ? r / length : 0.0;
            return int32_t(i);
        }
        r -= length;
    }
    // Summing the lengths again rounded a hair past the end: a fraction below 1 still lies on the path,
    // at its end, not at its start.
    f = 1.0;
    return int32_t(last);
}

Coord2 ULocus_TraverseBase::PointAtFraction(double fraction, bool clamp) const {
    if (Count() == 0) return Coord2();
    const uint32_t vc = VertexCount();
    if (vc > 1) {
        double u = fraction;
        int32_t s = SegmentAtFraction(u, clamp);
        if (s >= 0) {
            if (uint32_t(s) >= vc - 1) s = int32_t(vc - 2);
            return ULine2S(PointXY(uint32_t(s)), PointXY(uint32_t(s) + 1)).PointAt(u, clamp);
        }
    }
    return PointXY(0);
}

URadian ULocus_TraverseBase::HeadingAtFraction(double fraction) const {
    const uint32_t vc = VertexCount();
    if (vc < 2) return URadian(0.0);
    double u = fraction;
    const int32_t s = SegmentAtFraction(u, true);
    if (s < 0) return URadian(0.0);
    // A repeated point (a stop while recording) has no heading of its own: take the next segment that has
    // one, else the one before.
    uint32_t i = uint32_t(s);
    if (!HasLength(PointXY(i), PointXY(i + 1))) {
        uint32_t j = i + 1;
        while (j + 1 < vc && !HasLength(PointXY(j), PointXY(j + 1)))
            ++j;
        if (j + 1 < vc) {
            i = j;
        } else {
            j = i;
            while (j > 0 && !HasLength(PointXY(j - 1), PointXY(j)))
                --j;
            if (j > 0) i = j - 1;
        }
    }
    return ULine2S(PointXY(i), PointXY(i + 1)).Heading();
}

// Nearest segment

int32_t ULocus_TraverseBase::Nearest(const Coord2& p, bool clamp, double* fraction, double* t,
                                     double* distance) const {
    const auto vertex = [this](uint32_t i) { return PointXY(i); };
    const uint32_t n = Count();
    if (n < 3) return NearestShort(vertex, n, p, clamp, fraction, t, distance);
    const uint32_t vc = VertexCount();
    Winner w;
    double best = kInfinity;
    int32_t firstReal = -1;
    int32_t lastReal = -1;
    double before = 0.0;
    Coord2 a = vertex(0);
    for (uint32_t i = 0; i + 1 < vc; ++i) {
        const Coord2 b = vertex(i + 1);
        const double length = a.Distance(b);
        if (HasLength(a, b)) {
            if (firstReal < 0) firstReal = int32_t(i);
            lastReal = int32_t(i);
            double u = 0.0;
            const double d = ULine2S(a, b).DistanceTo(p, true, &u);
            if (std::fabs(d) < best) {
                best = std::fabs(d);
                w = Winner{int32_t(i), d, u, before, length};
            }
        }
        before += length;
        a = b;
    }
    return NearestFinish(vertex, vc, IsClosed(), p, clamp, w, firstReal, lastReal, before, fraction, t,
                         distance);
}

double ULocus_TraverseBase::SignedDistance(const Coord2& p, bool clamp, double* fraction) const {
    double d = 0.0;
    Nearest(p, clamp, fraction, nullptr, &d);
    return d;
}

double ULocus_TraverseBase::FractionOf(const Coord2& p, bool clamp) const {
    const uint32_t vc = VertexCount();
    if (vc <= 1) return 0.0;
    int32_t s = Nearest(p, clamp);
    if (s < 0) return 0.0;
    if (uint32_t(s) >= vc - 1) s = int32_t(vc - 2);
    const double total = Length();
    if (total < 1e-6) return 0.0;
    const ULine2S line(PointXY(uint32_t(s)), PointXY(uint32_t(s) + 1));
    double u = line.Project(p, clamp);
    if (!clamp && IsClosed()) {
        // A ring has no ends to reach beyond: before its first segment and after its last the fraction
        // stays at 0 and 1. Everywhere else the foot on the segment's line counts, past its ends too.
        int32_t first = -1;
        int32_t last = -1;
        RealSegments(first, last);
        if (u <= 0.0 && s == first) u = 0.0;
        if (u >= 1.0 && s == last) u = 1.0;
    }
    return Ratio(LengthTo(uint32_t(s)) + u * SegmentLength(*this, uint32_t(s)), total);
}

// Shape

int ULocus_TraverseBase::Orientation() const {
    const uint32_t n = Count();
    if (n < 3) return 0;
    // Total turning over the edges of the ring of stored points. A repeated point has no edge heading and
    // is passed over. A turn straight back (a spike, or points on one line) could count as half a turn
    // either way, so with any such turn the sign of the enclosed area decides instead.
    double turning = 0.0;
    uint32_t reversals = 0;
    uint32_t edges = 0;
    double first = 0.0;
    double previous = 0.0;
    const auto turn = [&](double next, double prior) {
        const double d = AngleDifference(URadian(next), URadian(prior)).Value();
        if (std::fabs(d) >= UPi - 1e-6)
            ++reversals;
        else
            turning += d;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const Coord2 a = PointXY(i);
        const Coord2 b = PointXY(i + 1 < n ? i + 1 : 0);
        if (!HasLength(a, b)) continue;
        const double h = VectorAngle(b.y - a.y, b.x - a.x).Value();
        if (edges++ == 0)
            first = h;
        else
            turn(h, previous);
        previous = h;
    }
    if (edges < 2) return 0;
    turn(first, previous);
    if (reversals == 0) return turning < -UHalfPi ? 1 : (turning > UHalfPi ? -1 : 0);

    const Coord2 origin = PointXY(0);
    double sum = 0.0;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const Coord2 a = PointXY(i).Difference(origin);
        const Coord2 b = PointXY(i + 1 < n ? i + 1 : 0).Difference(origin);
        sum += (b.y - a.y) * (a.x + b.x) / 2.0;
        minX = std::min(minX, a.x);
        minY = std::min(minY, a.y);
        maxX = std::max(maxX, a.x);
        maxY = std::max(maxY, a.y);
    }
    const double extent = std::max(maxX - minX, maxY - minY);
    const double tolerance = 1e-10 * extent * extent;
    return sum > tolerance ? -1 : (sum < -tolerance ? 1 : 0);
}

double ULocus_TraverseBase::Area() const {
    const uint32_t n = Count();
    if (n < 3) return 0.0;
    double sum = 0.0;
    Coord2 a = PointXY(0);
    for (uint32_t i = 1; i < n; ++i) {
        const Coord2 b = PointXY(i);
        sum += (b.y - a.y) * (a.x + b.x) / 2.0;
        a = b;
    }
    const Coord2 b = PointXY(0);
    sum += (b.y - a.y) * (a.x + b.x) / 2.0;
    return std::fabs(sum);
}

bool ULocus_TraverseBase::Bounds(Coord2& min, Coord2& max, bool widen) const {
    const uint32_t n = Count();
    if (n == 0) return false;
    uint32_t i = 0;
    if (!widen) {
        min = PointXY(0);
        max = min;
        i = 1;
    }
    for (; i < n; ++i) {
        const Coord2 p = PointXY(i);
        if (p.x == 0.0 && p.y == 0.0) continue; // a gap, not a point
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
    }
    return true;
}

// Containment: a ray from p towards +x. An edge counts when p's y lies in [lower end, upper end), so a ray
// through a vertex counts the two edges there once together, or not at all where the path only touches the
// ray and turns back.
bool ULocus_TraverseBase::Contains(const Coord2& p) const {
    if (Count() < 3) return false;
    const uint32_t vc = VertexCount();
    uint32_t left = 0;
    uint32_t right = 0;
    Coord2 a = PointXY(0);
    for (uint32_t i = 1; i < vc; ++i) {
        const Coord2 b = PointXY(i);
        if ((a.x == p.x && a.y == p.y) || (b.x == p.x && b.y == p.y)) return true;
        if (a.y == b.y) {
            if (a.y == p.y && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x)) return true;
        } else if ((a.y <= p.y) != (b.y <= p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x == p.x) return true; // on the edge
            if (x < p.x)
                ++left;
            else
                ++right;
        }
        a = b;
    }
    return (left & 1u) != 0 && (right & 1u) != 0;
}

bool ULocus_TraverseBase::ContainsAll(const ULocus_TraverseBase& other) const {
    const uint32_t m = other.Count();
    if (Count() <= 2 || m == 0) return false;
    for (uint32_t i = 0; i < m; ++i)
        if (!Contains(other.PointXY(i))) return false;
    return true;
}

// Crossings

bool ULocus_TraverseBase::IntersectLine(const ULine2S& line, double* fraction, double* u,
                                        URadian* headingDifference) const {
    const uint32_t n = Count();
    if (n < 2) return false;
    const bool closed = IsClosed();
    // A ring is tried all the way round, its closing segment included.
    const uint32_t segments = closed ? n : n - 1;
    const double total = Length();
    double before = 0.0;
    for (uint32_t i = 0; i < segments; ++i) {
        const Coord2 a = PointXY(i);
        const Coord2 b = PointXY(i + 1);
        const double length = a.Distance(b);
        double t = 0.0;
        double v = 0.0;
        URadian dh;
        if (ULine2S(a, b).Intersect(line, &t, &v, &dh) && v >= 0.0 && v <= 1.0 && t <= 1.0 &&
            (t >= 0.0 || (i == 0 && !closed))) {
            Put(fraction, Ratio(before + t * length, total));
            Put(u, v);
            if (headingDifference) *headingDifference = dh;
            return true;
        }
        before += length;
    }
    // A ring has no ends to extend: a crossing of the lines through its first or last segment is no
    // crossing of the ring.
    if (closed) return false;

    const Coord2 p0 = PointXY(0);
    const Coord2 p1 = PointXY(1);
    const Coord2 q0 = PointXY(n - 2);
    const Coord2 q1 = PointXY(n - 1);
    double t1 = 0.0, u1 = 0.0, t2 = 0.0, u2 = 0.0;
    const bool firstCrosses = ULine2S(p0, p1).Intersect(line, &t1, &u1);
    const bool lastCrosses = ULine2S(q0, q1).Intersect(line, &t2, &u2);
    bool useFirst = firstCrosses;
    if (firstCrosses && lastCrosses) {
        if (t1 <= 0.0)
            useFirst = true;
        else if (t2 >= 1.0)
            useFirst = false;
        else
            return false;
    } else if (!firstCrosses && !lastCrosses) {
        return false;
    }
    if (useFirst) {
        Put(fraction, Ratio(t1 * p0.Distance(p1), before));
        Put(u, u1);
    } else {
        Put(fraction, 1.0 - Ratio(q0.Distance(q1) * (1.0 - t2), before));
        Put(u, u2);
    }
    return true;
}

double ULocus_TraverseBase::IntersectTraverse(const ULocus_TraverseBase& other,
                                              ULT_Approach* approach) const {
    ULT_Approach local;
    ULT_Approach& r = approach ? *approach : local;
    r = ULT_Approach();
    const uint32_t va = VertexCount();
    const uint32_t vb = other.VertexCount();
    // Nothing to cross or approach: not a crossing (0 would claim one).
    if (va < 2 || vb < 2) return kInfinity;
    const double lengthA = Length();
    const double lengthB = other.Length();
    bool measured = false;
    double best = 0.0;
    double beforeA = 0.0;
    for (uint32_t i = 0; i + 1 < va; ++i) {
        const Coord2 a0 = PointXY(i);
        const Coord2 a1 = PointXY(i + 1);
        const ULine2S segA(a0, a1);
        const double lenA = a0.Distance(a1);
        double beforeB = 0.0;
        for (uint32_t j = 0; j + 1 < vb; ++j) {
            const Coord2 b0 = other.PointXY(j);
            const Coord2 b1 = other.PointXY(j + 1);
            const double lenB = b0.Distance(b1);
            double t = 0.0;
            double u = 0.0;
            if (segA.Intersect(ULine2S(b0, b1), &t, &u) && t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0) {
                r.Fraction = Ratio(beforeA + t * lenA, lengthA);
                r.OtherFraction = Ratio(beforeB + u * lenB, lengthB);
                r.Segment = i;
                r.OtherSegment = j;
                r.T = t;
                r.U = u;
                return 0.0;
            }
            for (int end = 0; end < 2; ++end) {
                double tq = 0.0;
                const double d = std::fabs(segA.DistanceTo(end ? b1 : b0, true, &tq));
                if (measured && !(d < best)) continue;
                measured = true;
                best = d;
                r.Fraction = Ratio(beforeA + tq * lenA, lengthA);
                r.OtherFraction = Ratio(beforeB + end * lenB, lengthB);
                r.Segment = i;
                r.OtherSegment = j;
                r.T = tq;
                r.U = end;
            }
            beforeB += lenB;
        }
        beforeA += lenA;
    }
    return best;
}

// Cutting and joining

bool ULocus_TraverseBase::TrimAt(double f, bool keepAfter) {
    const uint32_t vc = VertexCount();
    if (vc <= 1) return false;
    if (f <= 0.0) {
        if (!keepAfter) Clear();
        return false;
    }
    if (f >= 1.0) {
        if (keepAfter) Clear();
        return false;
    }
    double t = f;
    int32_t s = SegmentAtFraction(t, true);
    if (s < 0) s = 0;
    if (uint32_t(s) > vc - 2) s = int32_t(vc - 2);
    const uint32_t i = uint32_t(s);
    const Coord2 cut = ULine2S(PointXY(i), PointXY(i + 1)).PointAt(t, true);
    if (keepAfter) {
        RemoveRange(0, i);
        SetPointXY(0, cut);
    } else {
        SetCount(i + 2);
        SetPointXY(i + 1, cut);
    }
    return true;
}

void ULocus_TraverseBase::Assign(const ULocus_TraverseBase& other) {
    const uint32_t n = other.Count();
    SetCount(n);
    SetClosed(other.IsClosed());
    for (uint32_t i = 0; i < n; ++i)
        SetPointXY(i, other.PointXY(i));
}

void ULocus_TraverseBase::MoveRange(ULocus_TraverseBase& destination, uint32_t first, uint32_t last) {
    if (&destination == this) return;
    const uint32_t n = Count();
    if (n == 0 || first >= n) return;
    if (last < first) last = first;
    // Past the end there is nothing to move; reading on would create points here and there.
    if (last >= n) last = n - 1;
    const uint32_t m = last - first + 1;
    const uint32_t base = destination.Count();
    destination.SetCount(base + m);
    for (uint32_t k = 0; k < m; ++k) {
        destination.SetPointXY(base + k, PointXY(first));
        RemoveAt(first);
    }
}

void ULocus_TraverseBase::Splice(ULocus_TraverseBase& other, bool atStart) {
    // Joining a path to itself would end by clearing it.
    if (&other == this) return;
    const uint32_t m = other.Count();
    if (!atStart) {
        const uint32_t base = Count();
        SetCount(base + m);
        for (uint32_t k = 0; k < m; ++k)
            SetPointXY(base + k, other.PointXY(k));
    } else {
        for (uint32_t k = m; k-- > 0;) {
            const uint32_t n = Count();
            SetCount(n + 1);
            MovePoint(0, n);
            SetPointXY(0, other.PointXY(k));
        }
    }
    other.Clear();
}

// Concrete traverses

ULocus_TraversePoint& ULocus_TraversePoint::operator=(const ULocus_TraversePoint& other) {
    if (this == &other) return *this;
    const uint32_t n = other.Count();
    SetCount(n);
    const GPSPoint blank;
    for (uint32_t i = 0; i < n; ++i) {
        const GPSPoint* source = other.begin()[i];
        At(i) = source ? *source : blank;
    }
    // A copy of a ring is a ring: without the flag it would lose its closing edge.
    SetClosed(other.IsClosed());
    return *this;
}

void ULocus_TraversePoint::TakePoints(ULocus_TraversePoint& other) {
    if (this == &other) return;
    Clear();
    const uint32_t n = other.Count();
    UArraySmall<GPSPoint*, 0>::SetCount(n);
    GPSPoint** to = UArray<GPSPoint>::begin();
    GPSPoint** from = other.UArray<GPSPoint>::begin();
    for (uint32_t i = 0; i < n; ++i) {
        to[i] = from[i] ? from[i] : GPSPoint::Create();
        from[i] = nullptr;
    }
    other.Clear();
    SetClosed(other.IsClosed());
}

ULocus_TraversePoint* ULocus_TraversePoint::Clone() const {
    auto* copy = new ULocus_TraversePoint();
    *copy = *this;
    return copy;
}

ULocus_Traverse& ULocus_Traverse::operator=(const ULocus_Traverse& other) {
    UArray<UVector::Coord2>::operator=(other);
    ULocus_TraverseBase::Assign(other);
    return *this;
}

ULocus_Traverse* ULocus_Traverse::Clone() const {
    auto* copy = new ULocus_Traverse();
    *copy = *this;
    return copy;
}

void ULocus_TraverseSmall::Assign(const ULocus_TraverseSmall& other) {
    UArraySmall<UVector::Coord2, 0>::operator=(other);
    ULocus_TraverseBase::Assign(other);
}

ULocus_TraverseSmall* ULocus_TraverseSmall::Clone() const {
    auto* copy = new ULocus_TraverseSmall();
    copy->Assign(*this);
    return copy;
}

// Nearest-segment index

void ULocus_NearestIndex::Clear() {
    vertices_.clear();
    before_.clear();
    length_.clear();
    real_.clear();
    boxes_.clear();
    count_ = 0;
    closed_ = false;
    firstReal_ = -1;
    lastReal_ = -1;
    total_ = 0.0;
    scale_ = 0.0;
    start_ = 0;
}

void ULocus_NearestIndex::Build(const ULocus_TraverseBase& traverse) {
    Clear();
    count_ = traverse.Count();
    closed_ = traverse.IsClosed();
    const uint32_t vc = traverse.VertexCount();
    vertices_.resize(vc);
    for (uint32_t i = 0; i < vc; ++i) {
        vertices_[i] = traverse.PointXY(i);
        scale_ = std::max({scale_, std::fabs(vertices_[i].x), std::fabs(vertices_[i].y)});
    }
    const uint32_t segments = vc > 0 ? vc - 1 : 0;
    before_.resize(segments);
    length_.resize(segments);
    real_.resize(segments);
    // Summed in the same order as the linear search, so fractions agree to the last bit.
    double before = 0.0;
    for (uint32_t i = 0; i < segments; ++i) {
        const Coord2& a = vertices_[i];
        const Coord2& b = vertices_[i + 1];
        before_[i] = before;
        length_[i] = a.Distance(b);
        real_[i] = HasLength(a, b) ? 1 : 0;
        if (real_[i]) {
            if (firstReal_ < 0) firstReal_ = int32_t(i);
            lastReal_ = int32_t(i);
        }
        before += length_[i];
    }
    total_ = before;
    for (uint32_t s = 0; s < segments; s += kRun) {
        const uint32_t end = std::min(s + kRun, segments);
        Box box{vertices_[s].x, vertices_[s].y, vertices_[s].x, vertices_[s].y};
        for (uint32_t i = s + 1; i <= end; ++i) {
            box.minX = std::min(box.minX, vertices_[i].x);
            box.minY = std::min(box.minY, vertices_[i].y);
            box.maxX = std::max(box.maxX, vertices_[i].x);
            box.maxY = std::max(box.maxY, vertices_[i].y);
        }
        boxes_.push_back(box);
    }
}

int32_t ULocus_NearestIndex::Nearest(const Coord2& p, bool clamp, uint32_t& start, double* fraction,
                                     double* t, double* distance) const {
    const auto vertex = [this](uint32_t i) { return vertices_[i]; };
    if (count_ < 3) return NearestShort(vertex, count_, p, clamp, fraction, t, distance);
    const uint32_t segments = uint32_t(vertices_.size()) - 1;
    Winner w;
    double best = kInfinity;
    // Same measure as the linear search; on equal distances the lower index wins whatever the visiting
    // order.
    const auto visit = [&](uint32_t run) {
        const uint32_t end = std::min((run + 1) * kRun, segments);
        for (uint32_t i = run * kRun; i < end; ++i) {
            if (!real_[i]) continue;
            double u = 0.0;
            const double d = ULine2S(vertices_[i], vertices_[i + 1]).DistanceTo(p, true, &u);
            const double ad = std::fabs(d);
            if (ad < best || (ad == best && int32_t(i) < w.index)) {
                best = ad;
                w = Winner{int32_t(i), d, u, before_[i], length_[i]};
            }
        }
    };
    const uint32_t startRun = std::min(start, segments - 1) / kRun;
    visit(startRun);
    // A box farther than the best by more than the rounding of either measure cannot hold a segment that
    // measures as near or nearer.
    const double slack = 1e-6 + 1e-12 * (scale_ + std::fabs(p.x) + std::fabs(p.y));
    const uint32_t runs = uint32_t(boxes_.size());
    for (uint32_t run = 0; run < runs; ++run) {
        if (run == startRun) continue;
        const Box& box = boxes_[run];
        const double dx = p.x < box.minX ? box.minX - p.x : (p.x > box.maxX ? p.x - box.maxX : 0.0);
        const double dy = p.y < box.minY ? box.minY - p.y : (p.y > box.maxY ? p.y - box.maxY : 0.0);
        const double reach = best + slack + 1e-12 * best;
        if (dx * dx + dy * dy > reach * reach) continue;
        visit(run);
    }
    if (w.index >= 0) start = uint32_t(w.index);
    return NearestFinish(vertex, segments + 1, closed_, p, clamp, w, firstReal_, lastReal_, total_, fraction,
                         t, distance);
}
