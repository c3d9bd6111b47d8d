// Cutting point paths against boundary rings, listing where paths cross boundaries, and rounding the corners
// of a path.
//
// A path is grouped into runs by the joined bit of its points; the clipping marks the points it deletes with
// the removal bit and inserts a point wherever the path crosses the ring.
//
// Paths and rings share vertices, run along each other's edges and touch each other's corners (passes laid
// out from the same points as the boundary, a path clipped twice). Every crossing is therefore decided as if
// the path were moved by an infinitesimal fixed step (epsilon, epsilon squared): no path vertex then lies on
// the ring and no ring vertex on the path, so the decisions taken for one segment agree with those taken for
// its neighbours, and the part kept inside and the part kept outside are exact complements. Positions are
// still computed from the unmoved path.
#include "GPSPerimeter.h"
#include "MapLayout.h"
#include "ULocus.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using UVector::Coord2;

namespace {

// Closer than this to a line, a point lies on it and the infinitesimal step decides its side.
constexpr double kOnLine = 1e-6; // metres
// A crossing closer than this to an end of its segment lies at that end.
constexpr double kAtEnd = 1e-6; // metres
// A segment shorter than this has no line to cross.
constexpr double kNoLength = 1e-9; // metres
// Far more than the tolerances above: a segment this far clear of a ring's box cannot cross the ring.
constexpr double kBoxMargin = 1.0; // metres

double Cross(const Coord2& a, const Coord2& b) {
    return a.x * b.y - a.y * b.x;
}

int SignOf(double v) {
    return v > 0.0 ? 1 : -1;
}

// The side of a line of direction d towards which the step points: the sign of Cross(d, step). A point of
// the path lying on a ring edge's line is moved to this side of it; a ring vertex lying on a path segment's
// line is left on the other side of the moved line.
int StepSide(const Coord2& d) {
    return d.y != 0.0 ? -SignOf(d.y) : SignOf(d.x);
}

enum class Along { Behind, Within, Beyond }; // where on the segment's line a crossing lies

struct EdgeCut {
    double u = 0.0; // along the segment's line, 0 at its start and 1 at its end
    Along where = Along::Within;
    // The edge goes from the left of the segment to its right: the heading of the segment less that of the
    // edge is positive.
    bool leftToRight = false;
};

// The crossings of one ring, taken as a closed polygon whatever its closed flag, with the lines through the
// segments of a path.
class RingCutter {
public:
    explicit RingCutter(const ULocus_TraverseBase& ring) {
        const uint32_t n = ring.Count();
        vertex_.resize(n);
        for (uint32_t j = 0; j < n; ++j)
            vertex_[j] = ring.PointXY(j);
        distance_.resize(n);
        side_.resize(n);
        along_.resize(n);
        for (const Coord2& v : vertex_) {
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
                boxed_ = false;
                break;
            }
            minX_ = std::min(minX_, v.x);
            minY_ = std::min(minY_, v.y);
            maxX_ = std::max(maxX_, v.x);
            maxY_ = std::max(maxY_, v.y);
        }
    }

    // The segment from a to b lies clear of the ring's box with room to spare, so it can cross no edge
    // within its length. NaN never counts as clear.
    bool Clear(const Coord2& a, const Coord2& b) const {
        if (!boxed_ || vertex_.empty()) return false;
        return (a.x < minX_ - kBoxMargin && b.x < minX_ - kBoxMargin) ||
               (a.x > maxX_ + kBoxMargin && b.x > maxX_ + kBoxMargin) ||
               (a.y < minY_ - kBoxMargin && b.y < minY_ - kBoxMargin) ||
               (a.y > maxY_ + kBoxMargin && b.y > maxY_ + kBoxMargin);
    }

    uint32_t Edges() const { return uint32_t(vertex_.size()); }

    // False when the segment is too short to have a line.
    bool SetSegment(const Coord2& a, const Coord2& b) {
        a_ = a;
        b_ = b;
        direction_ = b.Difference(a);
        length_ = direction_.Length();
        if (!(length_ >= kNoLength)) return false; // also a NaN
        const double length2 = length_ * length_;
        // A ring vertex on the line lies opposite the step the path takes.
        const int onLine = -StepSide(direction_);
        for (size_t j = 0; j < vertex_.size(); ++j) {
            const Coord2 r = vertex_[j].Difference(a);
            const double s = Cross(direction_, r) / length_; // positive to the left
            const bool on = !(std::fabs(s) >= kOnLine);
            distance_[j] = on ? 0.0 : s;
            side_[j] = int8_t(on ? onLine : SignOf(s));
            along_[j] = (r.x * direction_.x + r.y * direction_.y) / length2;
        }
        return true;
    }

    // The crossing of edge j with the segment's line, if any.
    bool Cut(uint32_t j, EdgeCut& cut) const {
        const uint32_t k = Next(j);
        if (side_[j] == side_[k]) return false;
        const Coord2& p = vertex_[j];
        const Coord2 e = vertex_[k].Difference(p);
        const double el = e.Length();
        // The ends of the segment against the edge's line; an end on it lies where the step takes it.
        const double da = Cross(e, a_.Difference(p)) / el;
        const double db = Cross(e, b_.Difference(p)) / el;
        const bool onA = !(std::fabs(da) >= kOnLine);
        const bool onB = !(std::fabs(db) >= kOnLine);
        const int step = StepSide(e);
        const int sa = onA ? step : SignOf(da);
        const int sb = onB ? step : SignOf(db);
        if (sa != sb)
            cut.where = Along::Within;
        else
            cut.where =
                (onA ? 0.0 : std::fabs(da)) <= (onB ? 0.0 : std::fabs(db)) ? Along::Behind : Along::Beyond;

        double u;
        if (distance_[j] == 0.0)
            u = along_[j];
        else if (distance_[k] == 0.0)
            u = along_[k];
        else if (onA)
            u = 0.0;
        else if (onB)
            u = 1.0;
        else // the two distances have opposite signs, each at least kOnLine
            u = along_[j] + (along_[k] - along_[j]) * (distance_[j] / (distance_[j] - distance_[k]));
        if (cut.where == Along::Within)
            u = std::clamp(u, 0.0, 1.0);
        else if (cut.where == Along::Behind)
            u = std::min(u, 0.0);
        else
            u = std::max(u, 1.0);
        if (std::fabs(u) * length_ < kAtEnd)
            u = 0.0;
        else if (std::fabs(u - 1.0) * length_ < kAtEnd)
            u = 1.0;
        cut.u = u;
        cut.leftToRight = side_[j] > 0;
        return true;
    }

    // Inside the ring or on its edge (the closing edge always takes part). Only for a path that has no
    // segment to decide by.
    bool Inside(const Coord2& p) const {
        const uint32_t n = Edges();
        if (n < 3) return false;
        uint32_t left = 0;
        uint32_t right = 0;
        for (uint32_t j = 0; j < n; ++j) {
            const Coord2& a = vertex_[j];
            const Coord2& b = vertex_[Next(j)];
            if ((a.x == p.x && a.y == p.y) || (b.x == p.x && b.y == p.y)) return true;
            if (a.y == b.y) {
                if (a.y == p.y && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x)) return true;
            } else if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x == p.x) return true;
                if (x < p.x)
                    ++left;
                else
                    ++right;
            }
        }
        return (left & 1u) != 0 && (right & 1u) != 0;
    }

private:
    uint32_t Next(uint32_t j) const { return j + 1 == Edges() ? 0 : j + 1; }

    std::vector<Coord2> vertex_;
    std::vector<double> distance_; // per vertex: signed distance from the segment's line, 0 on it
    std::vector<int8_t> side_;     // per vertex: +1 left of the line, -1 right, with the step taken
    std::vector<double> along_;    // per vertex: parameter of its foot on the segment's line
    Coord2 a_;
    Coord2 b_;
    Coord2 direction_;
    double length_ = 0.0;
    bool boxed_ = true; // every vertex finite: the box below holds the ring
    double minX_ = INFINITY;
    double minY_ = INFINITY;
    double maxX_ = -INFINITY;
    double maxY_ = -INFINITY;
};

struct Crossing {
    double u;
    bool leftToRight;
};

// Keeps the list ordered by u. Crossings at one place alternate in direction, so two of them cancel out
// (the path only touches the ring there) and a third one stands.
void AddCrossing(std::vector<Crossing>& list, double u, bool leftToRight) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->u != u) continue;
        if (it->leftToRight != leftToRight) list.erase(it);
        return;
    }
    const auto at = std::upper_bound(list.begin(), list.end(), u,
                                     [](double value, const Crossing& c) { return value < c.u; });
    list.insert(at, Crossing{u, leftToRight});
}

struct PathSegment {
    Coord2 a;
    Coord2 b;
    double length = 0.0;
    bool gap = false;     // from the end of one run to the start of the next: not part of the path
    bool real = false;    // has a line
    bool endsRun = false; // the point after b starts a run
    uint32_t behind = 0;  // crossings of the line behind a, counted whether they are kept or not
    uint32_t movedIn = 0; // crossings at a moved here from the segment before
    std::vector<Crossing> crossings;
};

// The crossings of a path's segments with a ring, as read from the path before anything changes.
struct PathCrossings {
    std::vector<PathSegment> segments;
    std::vector<char> startsInside; // per vertex that starts a run (or point 0): its moved self lies inside
};

// With extendStart the first segment of an open path reaches back to the ring, with extendEnds the last
// segment of each run reaches forward.
PathCrossings FindPathCrossings(const ULocus_TraversePoint& path, RingCutter& cutter, bool extendStart,
                                bool extendEnds) {
    PathCrossings result;
    const uint32_t n = path.Count();
    const bool closed = path.IsClosed();
    const uint32_t vc = path.VertexCount();
    const uint32_t m = vc >= 2 ? vc - 1 : 0;
    std::vector<PathSegment>& segments = result.segments;
    segments.resize(m);
    // The first segment with a line in each run counts the crossings behind it, for where the run starts.
    bool firstOfRun = true;
    for (uint32_t s = 0; s < m; ++s) {
        PathSegment& seg = segments[s];
        seg.a = path.PointXY(s);
        seg.b = path.PointXY(s + 1);
        seg.length = seg.a.Distance(seg.b);
        seg.gap = !path.PointAt(s + 1).IsConnected();
        uint32_t after = s + 2;
        while (after >= n)
            after -= n;
        seg.endsRun = !path.PointAt(after).IsConnected();
        if (seg.gap) {
            firstOfRun = true;
            continue;
        }
        // A ring has no end to reach out from.
        const bool reachBack = extendStart && s == 0 && !closed;
        // Past the last stored point of a ring comes its closing segment, not an end.
        const bool reachOn = extendEnds && seg.endsRun && !(closed && s + 2 == n);
        // Only crossings within the segment count here, and there are none.
        if (!firstOfRun && !reachBack && !reachOn && cutter.Clear(seg.a, seg.b)) {
            // The test SetSegment makes.
            seg.real = seg.b.Difference(seg.a).Length() >= kNoLength;
            if (seg.real) continue;
        }
        seg.real = cutter.SetSegment(seg.a, seg.b);
        if (!seg.real) continue;
        firstOfRun = false;
        EdgeCut cut;
        for (uint32_t j = 0; j < cutter.Edges(); ++j) {
            if (!cutter.Cut(j, cut)) continue;
            if (cut.where == Along::Behind) {
                ++seg.behind;
                if (!reachBack) continue;
            } else if (cut.where == Along::Beyond && !reachOn) {
                continue;
            }
            AddCrossing(seg.crossings, cut.u, cut.leftToRight);
        }
    }

    // A crossing at a path vertex belongs to the segment that starts there, where it can meet the
    // crossings of that segment at the vertex: together they tell a crossing from a touch. Segments without
    // length are passed over.
    const auto next = [&](uint32_t s) -> int64_t {
        if (s + 1 < m) return s + 1;
        return closed && m > 0 ? 0 : -1;
    };
    for (uint32_t s = 0; s < m; ++s) {
        PathSegment& seg = segments[s];
        if (!seg.real || seg.crossings.empty() || seg.crossings.back().u != 1.0) continue;
        int64_t t = next(s);
        while (t >= 0 && t != int64_t(s) && !segments[t].gap && !segments[t].real)
            t = next(uint32_t(t));
        if (t < 0 || t == int64_t(s) || segments[t].gap) continue;
        while (!seg.crossings.empty() && seg.crossings.back().u == 1.0) {
            ++segments[t].movedIn;
            AddCrossing(segments[t].crossings, 0.0, seg.crossings.back().leftToRight);
            seg.crossings.pop_back();
        }
    }

    // Where a run starts: the parity of the crossings behind it on its first line, which is what its moved
    // self sees. Point 0 of a ring lies after the crossings moved to it from the closing side.
    result.startsInside.assign(m + 1, 0);
    for (uint32_t s = 0; s <= m; ++s) {
        if (s != 0 && !segments[s - 1].gap) continue;
        uint32_t r = s;
        while (r < m && !segments[r].gap && !segments[r].real)
            ++r;
        bool inside;
        if (r < m && segments[r].real) {
            inside = (segments[r].behind & 1u) != 0;
            if (s == 0) inside = inside != ((segments[r].movedIn & 1u) != 0);
        } else {
            inside = cutter.Inside(path.PointXY(s < n ? s : 0));
        }
        result.startsInside[s] = inside ? 1 : 0;
    }
    return result;
}

// Moves point k to slot w (w <= k), the point there to slot k.
void KeepAt(ULocus_TraversePoint& path, uint32_t w, uint32_t k) {
    GPSPoint** slots = path.UArray<GPSPoint>::begin();
    std::swap(slots[w], slots[k]);
}

// Deletes every kept point that starts a run of its own: the next point starts a run too, or there is no
// next point and the path does not close onto point 0.
void DropSinglePointRuns(ULocus_TraversePoint& path) {
    for (uint32_t k = 0; k < path.Count();) {
        if (path.PointAt(k).IsConnected()) {
            ++k;
            continue;
        }
        const uint32_t n = path.Count();
        const bool alone =
            k + 1 < n ? !path.PointAt(k + 1).IsConnected() : (k == 0 || !path.PointAt(0).IsConnected());
        if (alone)
            path.RemoveAt(k);
        else
            ++k;
    }
}

// Appends a piece of a path in open form. Only point 0 of a path can close it, so a ring among several
// pieces is opened at its last break (or, without one, written out with its first point repeated at the
// end) instead of closing onto the points of the other pieces.
void AppendOpen(ULocus_TraversePoint& whole, const ULocus_TraversePoint& piece) {
    const uint32_t n = piece.Count();
    if (n == 0) return;
    uint32_t start = 0;
    bool loop = false;
    if (piece.PointAt(0).IsConnected()) {
        uint32_t j = n - 1;
        while (j > 0 && piece.PointAt(j).IsConnected())
            --j;
        if (j > 0)
            start = j;
        else
            loop = true;
    }
    for (uint32_t k = 0; k < n; ++k) {
        GPSPoint& p = whole.AddCopy(piece.PointAt((start + k) % n));
        if (k == 0) p.SetConnected(false);
    }
    if (loop) whole.AddCopy(piece.PointAt(0)).SetConnected(true);
}

} // namespace

// Clipping

bool ULocus_TraversePoint::ClipToRing(const ULocus_TraverseBase& ring, bool invert, bool noExtend) {
    if (ring.Count() < 3 || Count() < 2) return false;
    if (PointAt(0).IsConnected()) SetClosed(true);
    const bool closed = IsClosed();
    const bool clockwise = ring.Orientation() > 0;
    // Reaching out to the ring means reaching from inside it; outside a ring there is no boundary ahead to
    // reach, only the far side of the ring.
    const bool extend = !noExtend && !invert;

    RingCutter cutter(ring);
    const PathCrossings found = FindPathCrossings(*this, cutter, extend, extend);
    const auto entering = [&](bool leftToRight) { return (leftToRight != clockwise) != invert; };
    const auto keptAt = [&](uint32_t s) { return (found.startsInside[s] != 0) != invert; };

    const uint32_t count = Count();
    // Reaching back, the walk starts far behind point 0, outside the ring.
    bool keep = !closed && extend && !found.segments.empty() && found.segments[0].real ? false : keptAt(0);
    GPSPoint spare; // takes the marks that point 0 must not get
    uint32_t i = 0;
    for (uint32_t s = 0; s < found.segments.size(); ++s) {
        const PathSegment& seg = found.segments[s];
        GPSPoint& a = PointAt(i);
        a.SetKept(keep);
        // On a ring the closing segment ends at point 0, whose mark its first segment has already set with
        // the crossings at point 0: the closing segment must not undo it.
        GPSPoint* b = closed && s + 1 == found.segments.size() ? &spare : &PointAt(i + 1);
        if (seg.gap) {
            keep = keptAt(s + 1);
            ++i;
            continue;
        }
        const ULine2S line(seg.a, seg.b);
        uint32_t cur = i;
        bool curIsA = true;
        for (const Crossing& c : seg.crossings) {
            GPSPoint* point = nullptr;
            if (c.u == 0.0 && curIsA) {
                point = &a;
            } else if (closed && s + 2 == count && c.u >= 1.0) {
                continue;
            } else {
                ++i;
                point = &InsertPoint(i);
                const Coord2 p = line.PointAt(c.u, false);
                point->x = p.x;
                point->y = p.y;
                point->SetConnected(true);
            }
            if (entering(c.leftToRight)) {
                point->SetKept(true);
                keep = true;
                b->SetKept(true);
                point->SetConnected(false);
            } else {
                PointAt(cur).SetKept(true);
                point->SetKept(true);
                keep = false;
                b->SetKept(false);
            }
            if (point != &PointAt(cur)) {
                cur = i;
                curIsA = false;
            }
        }
        ++i;
    }
    if (!closed && Count() > 0) LastPoint().SetKept(keep);

    // Delete the marked points. A kept point that followed a deleted one cannot be joined to it: it starts
    // a run (on a ring, point 0 follows the last point).
    // Both passes close up the kept points in place: removing them one at a time shifts the rest each time.
    // Slots from k on still hold the points as they were.
    {
        const uint32_t n = Count();
        bool previousRemoved = closed && n > 0 && !PointAt(n - 1).IsKept();
        uint32_t w = 0;
        for (uint32_t k = 0; k < n; ++k) {
            GPSPoint& p = PointAt(k);
            if (!p.IsKept()) {
                previousRemoved = true;
                continue;
            }
            if (previousRemoved) p.SetConnected(false);
            previousRemoved = false;
            KeepAt(*this, w++, k);
        }
        if (w < n) UArray<GPSPoint>::SetCount(w);
    }
    DropSinglePointRuns(*this);
    if (Count() == 1) Clear();

    // Each point is compared with the one before it as it stood, before any was removed.
    {
        const uint32_t n = Count();
        uint32_t w = n > 0 ? 1 : 0;
        const GPSPoint* before = n > 0 ? &PointAt(0) : nullptr;
        for (uint32_t k = 1; k < n; ++k) {
            const GPSPoint& p = PointAt(k);
            const bool close = p.IsConnected() && p.Distance(*before) < 0.01;
            before = &p;
            if (!close) KeepAt(*this, w++, k);
        }
        if (w < n) UArray<GPSPoint>::SetCount(w);
    }
    // Merging close points can leave a run of one point (a path that cut a ring's corner by a hair).
    DropSinglePointRuns(*this);
    if (Count() == 1) Clear();

    if (Count() > 0) SetClosed(PointAt(0).IsConnected());
    return true;
}

bool ULocus_TraversePoint::ClipToPerimeter(const GPSPerimeter& perimeter, bool noExtend) {
    bool ok = ClipToRing(perimeter, false, noExtend);
    const UArray<ULocus_TraversePoint>& holes = perimeter.Holes;
    for (uint32_t k = 0; k < holes.Count(); ++k) {
        // A path that the clipping has emptied has nothing left to cut; that is no failure.
        if (ok && Count() < 2) break;
        const ULocus_TraversePoint* hole = holes.begin()[k];
        if (!hole) {
            ok = false; // an empty slot: a hole without points
            continue;
        }
        if (!ClipToRing(*hole, true, true)) ok = false;
    }
    return ok;
}

bool ULocus_TraversePoint::ClipToPerimeters(const GPSPerimeterList& perimeters, bool noExtend) {
    const uint32_t count = perimeters.Count();
    if (count == 0) return true;
    if (count == 1) {
        const GPSPerimeter* only = perimeters.begin()[0];
        if (only) return ClipToPerimeter(*only, noExtend);
        const GPSPerimeter empty;
        return ClipToPerimeter(empty, noExtend);
    }
    std::vector<ULocus_TraversePoint> pieces;
    bool ok = true;
    for (uint32_t k = 0; k < count; ++k) {
        const GPSPerimeter* perimeter = perimeters.begin()[k];
        // A boundary without an outer ring holds no part of the path; its clip would leave the whole path.
        if (!perimeter || !perimeter->IsValid()) {
            ok = false;
            continue;
        }
        ULocus_TraversePoint piece(*this);
        if (!piece.ClipToPerimeter(*perimeter, noExtend)) ok = false;
        if (piece.Count() > 0) pieces.push_back(piece);
    }
    if (pieces.size() == 1) {
        ULocus_TraversePoint::operator=(pieces.front());
        return ok;
    }
    ULocus_TraversePoint whole;
    for (const ULocus_TraversePoint& piece : pieces)
        AppendOpen(whole, piece);
    ULocus_TraversePoint::operator=(whole);
    return ok;
}

// Crossings

bool ULocus_TraversePointDetail::FindCrossings(const GPSPerimeterList& perimeters) {
    Crossings.Fractions.Clear();
    if (Count() == 0) {
        Crossings.Inside = 0;
        return true;
    }
    const bool ok = FindPerimeterCrossings(Crossings, perimeters);
    double* first = Crossings.Fractions.begin();
    double* last = Crossings.Fractions.end();
    std::sort(first, last);
    Crossings.Fractions.SetCount(uint32_t(std::unique(first, last) - first));
    // Holes count: their crossings are in the list, so whether the path is inside alternates at each one.
    Crossings.Inside = perimeters.Contains(PointXY(0), true) ? 1 : 0;
    return ok;
}

bool ULocus_TraversePointDetail::FindPerimeterCrossings(TraverseIntersectList& list,
                                                        const GPSPerimeterList& perimeters) {
    bool ok = true;
    const ULocus_TraversePoint none;
    for (uint32_t k = 0; k < perimeters.Count(); ++k) {
        const GPSPerimeter* perimeter = perimeters.begin()[k];
        if (!FindRingCrossings(list, perimeter ? static_cast<const ULocus_TraverseBase&>(*perimeter) : none))
            ok = false;
        if (!perimeter) continue;
        for (uint32_t h = 0; h < perimeter->Holes.Count(); ++h) {
            const ULocus_TraversePoint* hole = perimeter->Holes.begin()[h];
            if (!FindRingCrossings(list, hole ? *hole : none)) ok = false;
        }
    }
    return ok;
}

bool ULocus_TraversePointDetail::FindRingCrossings(TraverseIntersectList& list,
                                                   const ULocus_TraverseBase& ring) {
    if (ring.Count() <= 2 || Count() <= 1 || Length() < 0.001) return false;
    if (PointAt(0).IsConnected()) SetClosed(true);
    const double total = Length();
    RingCutter cutter(ring);
    // The ends of the path always reach out here.
    const PathCrossings found = FindPathCrossings(*this, cutter, true, true);
    double before = 0.0;
    for (const PathSegment& seg : found.segments) {
        for (const Crossing& c : seg.crossings)
            list.Fractions.Add((c.u * seg.length + before) / total);
        before += seg.length;
    }
    return true;
}

// Corners

void ULocus_TraversePoint::RoundCorners(double x) {
    if (VertexCount() < 3) return;
    // An infinite reach would put the tangent points at infinity.
    if (x > 0.0 && std::isfinite(x)) {
        uint32_t q = 1;
        while (q + 1 < VertexCount()) {
            if (!PointAt(q).IsConnected() || !PointAt(q + 1).IsConnected()) {
                ++q;
                continue;
            }
            const Coord2 corner = PointXY(q);
            const ULine2S in(PointXY(q - 1), corner);
            const ULine2S out(corner, PointXY(q + 1));
            if (in.Length() < 0.05) {
                RemoveAt(q);
                continue;
            }
            if (out.Length() < 0.05) {
                // A segment this short has no heading to turn to; its end is merged into the corner.
                if (q + 1 < Count()) {
                    RemoveAt(q + 1);
                    continue;
                }
                ++q;
                continue;
            }
            const double turn = AngleDifference(out.Heading(), in.Heading()).Degrees();
            if (std::fabs(turn) < 5.0) {
                ++q;
                continue;
            }

            double r = x;
            uint32_t b = q - 1;
            while (b != 0 && PointAt(b).IsConnected()) {
                const double d = PointAt(b).Distance(PointAt(b + 1));
                if (d > r + 0.1) break;
                --b;
                if (d > r) break;
                r -= d;
            }
            const ULine2S lineB(PointXY(b), PointXY(b + 1));
            const double lengthB = lineB.Length();
            r = std::min(r, 0.9 * lengthB);

            double r2 = x;
            uint32_t e = q;
            while (e + 2 < VertexCount() && PointAt(e + 2).IsConnected()) {
                const double d = PointAt(e).Distance(PointAt(e + 1));
                if (d > r2 + 0.1) break;
                ++e;
                if (d > r2) break;
                r2 -= d;
            }
            const ULine2S lineE(PointXY(e), PointXY(e + 1));
            r2 = std::min(r2, 0.9 * lineE.Length());

            // Taken by distance, so that a segment of no length gives its end point instead of a division
            // by zero.
            const Coord2 arcStart = lineB.PointAtDistance(lengthB - r, false);
            const Coord2 arcEnd = lineE.PointAtDistance(r2, false);

            if (e > b + 1) RemoveRange(b + 1, e - b - 1);
            SetPointXY(b + 1, arcStart);
            GPSPoint& endPoint = InsertPoint(b + 2);
            endPoint.x = arcEnd.x;
            endPoint.y = arcEnd.y;
            endPoint.SetConnected(true);

            ULine2S t1(arcStart, arcStart.Sum(in.direction));
            t1.SetLength(2.0 * x);
            ULine2S t2(arcEnd, arcEnd.Sum(out.direction));
            t2.SetLength(2.0 * x);
            t2.direction = t2.direction.Negate();
            double u1 = 0.0;
            double u2 = 0.0;
            if (t1.Intersect(t2, &u1, &u2) && u1 > 0.0 && u1 < 1.0 && u2 > 0.0 && u2 < 1.0) {
                const Coord2 control = t1.PointAt(u1, false);
                t1.Set(t1.start, control);
                t2.Set(t2.start, control);
            }

            // Counts beyond 16 bits are held at the limit: converting them would be undefined.
            const auto count16 = [](double v) -> uint32_t {
                if (!(v > 0.0)) return 0;
                return v >= 65535.0 ? 65535u : uint32_t(v);
            };
            const double sweep = std::fabs(AngleDifference(t2.Heading(), t1.Heading()).Degrees());
            const uint32_t pieces = std::max(count16(sweep / 10.0), count16(arcStart.Distance(arcEnd) / 2.0));
            uint32_t endIndex = b + 2;
            for (uint32_t k = 1; k < pieces; ++k) {
                const double f = double(k) / double(pieces);
                const Coord2 p = ULine2S(t1.PointAt(f, false), t2.PointAt(1.0 - f, false)).PointAt(f, false);
                GPSPoint& arc = InsertPoint(endIndex);
                arc.x = p.x;
                arc.y = p.y;
                arc.SetConnected(true);
                ++endIndex;
            }
            q = endIndex + 1;
        }
    }

    // Stored points only: a ring's point 0 is not compared with its last point.
    for (uint32_t k = 1; k < Count();) {
        const GPSPoint& p = PointAt(k);
        if (p.IsConnected() && p.Distance(PointAt(k - 1)) < 0.05)
            RemoveAt(k);
        else
            ++k;
    }
}

// Point access and runs

GPSPoint& ULocus_TraversePoint::LastPoint() {
    return Count() ? PointAt(Count() - 1) : AddPoint();
}

GPSPoint& ULocus_TraversePoint::FirstPoint() {
    return PointAt(0);
}

void ULocus_TraversePoint::ConnectAll() {
    const uint32_t n = Count();
    if (n == 0) return;
    for (uint32_t k = 1; k < n; ++k)
        PointAt(k).SetConnected(true);
    PointAt(0).SetConnected(IsClosed());
}
