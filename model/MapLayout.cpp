#include "MapLayout.h"

#include "GPSLayout.h"
#include "UClock.h"
#include "UPlatform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <span>
#include <utility>
#include <vector>

std::atomic<bool> EndRunlineMarking{false};

void MapLayoutPathDetail::Assign(const MapLayoutPathDetail& other) {
    if (this == &other) return;
    PassNumber = other.PassNumber;
    Width = other.Width;
    Crossings.Fractions = other.Crossings.Fractions;
    Crossings.Inside = other.Crossings.Inside;
    Marks = other.Marks;
}

ULocus_TraversePointDetail* ULocus_TraversePointDetail::Clone() const {
    return new ULocus_TraversePointDetail(*this);
}

void MapLayoutPath::Clear() {
    Crossings.Fractions.Clear();
    Marks.Clear();
    Line.Clear();
}

void MapLayoutPath::Assign(const MapLayoutPath& other) {
    if (this == &other) return;
    MapLayoutPathDetail::Assign(other);
    Line.Assign(other.Line);
}

MapLayoutPath& MapLayout::CurrentPath(uint32_t selection, MapLayout& paths) {
    return paths.At(selection < paths.Count() ? selection : 0);
}

using UVector::Coord2;

namespace {

constexpr double kMinWidth = 0.1;           // metres: narrower swaths are widened to this
constexpr int32_t kMaxPassesPerSide = 1500; // passes to each side of the runline
constexpr double kStraightReach = 20000.0;  // metres to each side covered by straight-line passes
constexpr double kCurvedReach = 3000.0;     // the same for contours and circles, whose offsets cost more
constexpr uint32_t kBuildPeriod = 90000000; // microseconds a whole pattern may take
constexpr uint32_t kMaxSpiralRings = 500;
constexpr double kMinPointSpacing = 0.1;       // metres: closer points of a pass are dropped
constexpr double kPassDrawingWidth = 0.75;     // share of the swath a pass is drawn with
constexpr double kAdaptiveDrawingWidth = 0.5;  // the same for adaptive lines,
constexpr double kMaxAdaptiveDrawingWidth = 3; // up to this many metres

bool IsCurved(uint32_t type) {
    return type == GPSRunline::kContour || type == GPSRunline::kCircle || type == GPSRunline::kCircle1;
}

bool IsCircle(uint32_t type) {
    return type == GPSRunline::kCircle || type == GPSRunline::kCircle1;
}

double PlaneDistance(const GPSPoint& a, const GPSPoint& b) {
    return UVector::Coord2(a.x, a.y).Distance(UVector::Coord2(b.x, b.y));
}

// Drops a point closer than kMinPointSpacing to the one before it; the point after a dropped one is kept
// and compared with the next. One pass: removing points one at a time shifts the rest each time.
void ThinPoints(ULocus_TraversePoint& path) {
    const uint32_t n = path.Count();
    uint32_t first = 0; // the first pair that is too close
    while (first + 1 < n && PlaneDistance(path.PointAt(first), path.PointAt(first + 1)) >= kMinPointSpacing)
        ++first;
    if (first + 1 >= n) return;
    std::vector<char> kept(n, 1);
    for (uint32_t k = first; k + 1 < n;) {
        if (PlaneDistance(path.PointAt(k), path.PointAt(k + 1)) < kMinPointSpacing) {
            kept[k + 1] = 0;
            k += 2;
        } else {
            ++k;
        }
    }
    GPSPoint** slots = path.UArray<GPSPoint>::begin();
    uint32_t w = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (!kept[k]) continue;
        std::swap(slots[w], slots[k]);
        ++w;
    }
    if (w < n) path.UArray<GPSPoint>::SetCount(w);
}

// The perimeters that can bound anything: clipping to a ring of fewer than three points hands the path back
// whole, which next to the pieces cut by the other perimeters would bring the unclipped pass back.
const GPSPerimeterList& ValidPerimeters(const GPSPerimeterList& perimeters, GPSPerimeterList& scratch) {
    bool allValid = true;
    for (const GPSPerimeter* p : perimeters)
        if (!p || !p->IsValid()) allValid = false;
    if (allValid) return perimeters;
    scratch.DeleteAll();
    for (const GPSPerimeter* p : perimeters)
        if (p && p->IsValid()) scratch.AddCopy(*p);
    return scratch;
}

// Every point after the first joined; the first joined exactly when the path is closed.
void JoinAll(ULocus_TraversePoint& path) {
    for (uint32_t k = 0; k < path.Count(); ++k)
        path.PointAt(k).SetConnected(k > 0 || path.IsClosed());
}

// A closed piece as the open path that runs once round it, so that it can be cut and continued.
void OpenRing(ULocus_TraversePoint& ring) {
    if (!ring.IsClosed()) return;
    ring.SetClosed(false);
    if (ring.Count() > 0) {
        const GPSPoint first = ring.PointAt(0);
        ring.AddCopy(first);
    }
}

// Continues the spiral with the next ring from the ring's point nearest the spiral's end. A closed ring is
// entered there and followed once round, back to that point; an open one is followed from there on.
//
// The rings lie one swath apart all along, so a nearest approach searched over the whole of both is a near
// tie everywhere, and wherever it fell the spiral was cut there and lost the rest of its last ring. The
// spiral's end is the one place that is not a tie.
void JoinRing(ULocus_TraversePoint& spiral, ULocus_TraversePoint& ring) {
    const bool loop = ring.IsClosed();
    OpenRing(ring);
    uint32_t first = 0; // ring points from here on are appended as they are
    if (spiral.Count() > 0 && ring.Count() >= 2) {
        const GPSPoint& end = spiral.PointAt(spiral.Count() - 1);
        double fraction = 0.0;
        double t = 0.0;
        const int32_t segment = ring.Nearest(UVector::Coord2(end.x, end.y), true, &fraction, &t);
        if (segment >= 0 && fraction > 0.0 && fraction < 1.0) {
            if (loop) {
                // Rotate: foot, the points after it round to the ring's start and on to the segment's start,
                // and the foot again.
                const uint32_t n = ring.Count(); // the last point repeats the first
                const uint32_t s = uint32_t(segment);
                const UVector::Coord2 foot = ULine2S(ring.PointXY(s), ring.PointXY(s + 1)).PointAt(t, true);
                ULocus_TraversePoint rotated;
                rotated.AddPoint();
                rotated.SetPointXY(0, foot);
                for (uint32_t k = s + 1; k < n; ++k)
                    rotated.AddCopy(ring.PointAt(k));
                for (uint32_t k = 1; k <= s; ++k)
                    rotated.AddCopy(ring.PointAt(k));
                rotated.SetPointXY(rotated.Count(), foot);
                ring = rotated;
            } else {
                ring.TrimAt(fraction, true);
            }
        } else if (segment >= 0 && fraction >= 1.0 && !loop) {
            first = ring.Count() - 1; // only the ring's end is near
        }
    }
    for (uint32_t k = first; k < ring.Count(); ++k)
        spiral.AddCopy(ring.PointAt(k));
}

void AddEndMark(ULocus_TraversePoint& marks, const UVector::Coord2& at, int32_t pass) {
    GPSPoint& mark = marks.AddPoint();
    mark.x = at.x;
    mark.y = at.y;
    mark.SetLabel("End Line");
    mark.Spare = 1;
    mark.Word = pass;
}

// Far more than the clipping's tolerances (micrometres): a point this far beyond a side of a boundary's
// box is outside the boundary, whatever way the clipping decides the points near its rings.
constexpr double kClearOfBounds = 10.0; // metres

// Whether a ray from p in direction d keeps clear of the box widened by kClearOfBounds.
bool RayClear(const Coord2& p, const Coord2& d, double minX, double minY, double maxX, double maxY) {
    double from = 0.0;
    double to = INFINITY;
    const auto slab = [&](double start, double step, double low, double high) {
        if (step == 0.0) return start >= low && start <= high;
        double a = (low - start) / step;
        double b = (high - start) / step;
        if (a > b) std::swap(a, b);
        from = std::max(from, a);
        to = std::min(to, b);
        return from <= to;
    };
    const double m = kClearOfBounds;
    return !(slab(p.x, d.x, minX - m, maxX + m) && slab(p.y, d.y, minY - m, maxY + m));
}

// Whether clipping an open line's pieces to the bounds can keep anything of them. Every piece is cut from
// the line's points and from points on its segments, and the clipping reaches an open piece's ends on
// along its first and last segment: when every segment lies beyond one side of each boundary's box, and
// the line's end segments, reached on, miss every box, the clipping keeps nothing. True whenever that is
// not certain.
bool CanReachBounds(std::span<const Coord2> points, const GPSPerimeterList& bounds) {
    const std::size_t n = points.size();
    if (n < 2) return true;
    for (const Coord2& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return true;
    const Coord2 back = points[0].Difference(points[1]);
    const Coord2 on = points[n - 1].Difference(points[n - 2]);
    // Too short to say which way the clipping reaches.
    if (back.Length() < 0.001 || on.Length() < 0.001) return true;
    const double m = kClearOfBounds;
    for (const GPSPerimeter* perimeter : bounds) {
        if (perimeter == nullptr || perimeter->Count() == 0) return true;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (uint32_t k = 0; k < perimeter->Count(); ++k) {
            const Coord2 p = perimeter->PointXY(k);
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return true;
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
        if (!RayClear(points[0], back, minX, minY, maxX, maxY) ||
            !RayClear(points[n - 1], on, minX, minY, maxX, maxY))
            return true;
        for (std::size_t k = 0; k + 1 < n; ++k) {
            const Coord2& a = points[k];
            const Coord2& b = points[k + 1];
            const bool clear = (a.x < minX - m && b.x < minX - m) || (a.x > maxX + m && b.x > maxX + m) ||
                               (a.y < minY - m && b.y < minY - m) || (a.y > maxY + m && b.y > maxY + m);
            if (!clear) return true;
        }
    }
    return false;
}

// One pass of runline R. The public BuildPassPath always passes the layout's current runline; the pattern
// of another runline passes that one, and then gets no trigger marks, which are laid along the current
// runline. bounds are the valid perimeters of perimeters.
bool BuildPass(GPSLayout& layout, GPSRunline& R, bool isCurrent, ULocus_TraversePointDetailList& details,
               const GPSPerimeterList& perimeters, const GPSPerimeterList& bounds,
               const MapLayoutPathDetail& header, bool clip, const GPSLayout::Trigger& trigger) {
    const double offset = layout.ParallelDistance(header.PassNumber) +
                          layout.GridScaleFactor() * (layout.Offset + layout.OffsetPermanent);
    if (!std::isfinite(offset)) return false;

    const bool clipping = clip && bounds.Count() > 0;
    const bool clipThis = R.IsMainLine() && bounds.Count() > 0 && (clipping || IsCircle(R.Type));
    ULocus_TraversePointList pieces;
    // Clipping reaches the ends out to the boundary itself; the long extension is for drawing unclipped.
    // A pass far outside the field is neither cut into pieces nor clipped: nothing of it would stay.
    GPSRunline::PathLineTest wanted;
    if (clipThis && clipping)
        wanted = [&bounds](std::span<const Coord2> line) { return CanReachBounds(line, bounds); };
    if (!R.GeneratePathPieces(pieces, offset, clipping, wanted)) return false;

    for (ULocus_TraversePoint* piece : pieces) {
        if (!piece || piece->Count() < 2) continue;
        ULocus_TraversePointDetail& detail = details.AddNew();
        // A generated point carries nothing but its position and flags: taking it is copying it.
        detail.TakePoints(*piece);
        JoinAll(detail);
        if (clipThis) detail.ClipToPerimeters(bounds, false);
        ThinPoints(detail);
        if (detail.Count() < 2) {
            details.DeleteAt(details.Count() - 1);
            continue;
        }
        detail.MapLayoutPathDetail::Assign(header);
        if (!clipThis) detail.FindCrossings(perimeters);
    }

    ULocus_TraversePointDetail& last =
        details.Count() > 0 ? details.At(details.Count() - 1) : details.AddNew();
    if (header.PassNumber == 0) {
        static const char* const kLabels[] = {"A", "B", "C"};
        for (uint32_t k = 0; k < 3 && k < R.Count(); ++k) {
            GPSPoint& mark = last.Marks.AddCopy(R.PointAt(k));
            mark.SetLabel(kLabels[k]);
            mark.Word = 0;
        }
    } else if (EndRunlineMarking.load() && R.Count() == 2 && perimeters.Count() == 0) {
        const GPSPoint& a = R.PointAt(0);
        const GPSPoint& b = R.PointAt(1);
        const ULine2S line = ULine2S(UVector::Coord2(a.x, a.y), UVector::Coord2(b.x, b.y))
                                 .Offset(UVector::Coord2(0.0, offset));
        AddEndMark(last.Marks, line.start, header.PassNumber);
        AddEndMark(last.Marks, line.PointAt(1.0, false), header.PassNumber);
    }

    // 64 bits: the magnitude of the lowest 32-bit pass number does not fit in 32.
    if (isCurrent && R.Count() == 2 && std::llabs(int64_t(header.PassNumber)) <= int64_t(trigger.Swath_Count))
        layout.PlaceTriggerMarks(details, perimeters, header.PassNumber, offset, trigger);
    return true;
}

// A failed or throwing pass ends its side only. A pass that throws leaves none of its pieces behind: they
// may be unclipped or without their header.
bool BuildSide(GPSLayout& layout, GPSRunline& R, bool isCurrent, ULocus_TraversePointDetailList& details,
               const GPSPerimeterList& perimeters, const GPSPerimeterList& bounds,
               const MapLayoutPathDetail& header, bool clip, const GPSLayout::Trigger& trigger) {
    const uint32_t before = details.Count();
    try {
        return BuildPass(layout, R, isCurrent, details, perimeters, bounds, header, clip, trigger);
    } catch (...) {
        if (details.Count() > before) details.DeleteRange(before, details.Count() - before);
        return false;
    }
}

MapLayoutPath& NewPath(MapLayout& paths, const ULocus_TraversePointDetail& detail) {
    MapLayoutPath& path = paths.AddNew();
    path.MapLayoutPathDetail::Assign(detail);
    return path;
}

void AddXY(MapLayoutPath& path, const GPSPoint& p) {
    path.Line.Add(UVector::Coord2(p.x, p.y));
}

void ConvertClosed(MapLayout& paths, const ULocus_TraversePointDetail& detail) {
    const uint32_t n = detail.Count();
    if (n == 0) return;
    uint32_t j = 0; // the last break; point 0's bit only says the ring is closed
    for (uint32_t k = n - 1; k >= 1; --k)
        if (!detail.PointAt(k).IsConnected()) {
            j = k;
            break;
        }
    if (j == 0) {
        MapLayoutPath& path = NewPath(paths, detail);
        path.Line.SetClosed(true);
        for (uint32_t k = 0; k < n; ++k)
            AddXY(path, detail.PointAt(k));
        return;
    }
    // The run that starts at the last break wraps round through point 0 to the next break. It has two
    // ends, so it is open: closing it would draw the gap it leaves out.
    MapLayoutPath* path = &NewPath(paths, detail);
    for (uint32_t k = j; k < n; ++k)
        AddXY(*path, detail.PointAt(k));
    for (uint32_t k = 0; k < j; ++k) {
        const GPSPoint& p = detail.PointAt(k);
        if (k > 0 && !p.IsConnected()) path = &NewPath(paths, detail);
        AddXY(*path, p);
    }
}

void ConvertOpen(MapLayout& paths, const ULocus_TraversePointDetail& detail) {
    MapLayoutPath* path = nullptr;
    for (uint32_t k = 0; k < detail.Count(); ++k) {
        const GPSPoint& p = detail.PointAt(k);
        if (!path || !p.IsConnected()) {
            path = &NewPath(paths, detail);
            if (p.IsConnected()) path->Line.SetClosed(true); // a ring from its first point on
        }
        AddXY(*path, p);
    }
}

} // namespace

void MakeLayoutPaths(MapLayout& paths, const ULocus_TraversePointDetailList& details) {
    paths.DeleteAll();
    for (const ULocus_TraversePointDetail* detail : details) {
        if (!detail) continue;
        if (detail->IsClosed())
            ConvertClosed(paths, *detail);
        else
            ConvertOpen(paths, *detail);
    }
}

void GPSLayout::MakeMapLayout(MapLayout& paths, const std::atomic<bool>* cancel, bool clip) {
    // Without a current runline there is no pattern, and a stale one must not stay on the map.
    if (Runlines.Count() == 0 || !HasCurrentRunline()) {
        paths.DeleteAll();
        return;
    }
    MakeRunlinePaths(CurrentRunline(), paths, cancel, clip);
}

void GPSLayout::MakeRunlinePaths(GPSRunline& runline, MapLayout& paths, const std::atomic<bool>* cancel,
                                 bool clip) {
    ULocus_TraversePointDetailList details;
    BuildPaths(runline, details, cancel, clip);
    MakeLayoutPaths(paths, details);
}

void GPSLayout::BuildPaths(GPSRunline& runline, ULocus_TraversePointDetailList& details,
                           const std::atomic<bool>* cancel, bool clip) {
    details.DeleteAll();
    switch (runline.Type) {
    case GPSRunline::kSpiralLeft:
    case GPSRunline::kSpiralRight:
        BuildSpiralPaths(runline, details);
        return;
    case GPSRunline::kRacetrack: {
        const double width =
            std::min(GridScaleFactor() * Width * kAdaptiveDrawingWidth, double(kMaxAdaptiveDrawingWidth));
        ULocus_TraversePointDetail* detail = nullptr;
        int32_t pass = 0;
        for (uint32_t k = 0; k < runline.Count(); ++k) {
            const GPSPoint& p = runline.PointAt(k);
            if (!detail || !p.IsConnected()) {
                detail = &details.AddNew();
                detail->PassNumber = pass++;
                detail->Width = width;
            }
            detail->AddCopy(p);
        }
        return;
    }
    case GPSRunline::kStraightAB:
    case GPSRunline::kStraightAPlus:
    case GPSRunline::kContour:
    case GPSRunline::kCircle:
    case GPSRunline::kCircle1:
        break;
    default:
        return;
    }

    // A swath that is not a number spaces no passes (and every offset would be NaN).
    if (!std::isfinite(Width)) return;
    if (Width < kMinWidth) Width = kMinWidth;

    // One set of trigger settings for the whole pattern, whatever the window events change meanwhile.
    const Trigger trigger(TriggerSettings);
    GPSPerimeterList scratch;
    const GPSPerimeterList& bounds = ValidPerimeters(Perimeters, scratch);
    const bool isCurrent = HasCurrentRunline() && &CurrentRunline() == &runline;

    const double scale = GridScaleFactor();
    MapLayoutPathDetail right;
    right.PassNumber = 0;
    right.Width = scale * Width * kPassDrawingWidth;
    MapLayoutPathDetail left = right;
    left.PassNumber = -1;

    int32_t limit = kMaxPassesPerSide;
    const double fit = std::trunc((IsCurved(runline.Type) ? kCurvedReach : kStraightReach) / (scale * Width));
    if (std::isfinite(fit) && fit >= 0.0 && fit < double(limit)) limit = int32_t(fit);
    int32_t rightLeft = limit;
    int32_t leftLeft = limit;
    bool rightOn = true;
    bool leftOn = true;

    const uint32_t start = TickMicroseconds();
    while (rightOn || leftOn) {
        if (rightOn) {
            rightOn =
                BuildSide(*this, runline, isCurrent, details, Perimeters, bounds, right, clip, trigger) &&
                --rightLeft > 0;
            ++right.PassNumber;
        }
        if (leftOn) {
            leftOn = BuildSide(*this, runline, isCurrent, details, Perimeters, bounds, left, clip, trigger) &&
                     --leftLeft > 0;
            --left.PassNumber;
        }
        if (cancel) {
            if (cancel->load(std::memory_order_acquire)) break;
            ProcessMessages();
        }
        if (IsTimeUp(start, kBuildPeriod, TickMicroseconds())) break;
    }
}

void GPSLayout::BuildSpiralPaths(GPSRunline& runline, ULocus_TraversePointDetailList& details) {
    details.DeleteAll();
    const int direction = runline.Type == GPSRunline::kSpiralLeft    ? -1
                          : runline.Type == GPSRunline::kSpiralRight ? 1
                                                                     : 0;
    if (direction == 0) return;

    ULocus_TraversePointList spiral; // the spiral first, then the loops
    ULocus_TraversePointList ring;
    int32_t n = 0;
    for (uint32_t i = 0; i < kMaxSpiralRings; ++i, n += direction) {
        const double offset = ParallelDistance(n) + Offset + OffsetPermanent;
        if (!std::isfinite(offset)) break;
        if (i == 0) {
            if (!runline.GeneratePieces(spiral, offset, false) || spiral.Count() == 0) break;
            OpenRing(spiral.At(0));
            continue;
        }
        if (!runline.GeneratePieces(ring, offset, false) || ring.Count() == 0 || ring.At(0).Count() < 2)
            break;
        for (uint32_t k = 1; k < ring.Count(); ++k)
            if (const ULocus_TraversePoint* loop = ring.begin()[k]) spiral.AddCopy(*loop);

        JoinRing(spiral.At(0), ring.At(0));
    }

    const double width = GridScaleFactor() * Width * kPassDrawingWidth;
    for (const ULocus_TraversePoint* piece : spiral) {
        if (!piece) continue;
        ULocus_TraversePointDetail& detail = details.AddNew();
        static_cast<ULocus_TraversePoint&>(detail) = *piece;
        JoinAll(detail);
        detail.Width = width;
        detail.PassNumber = 0;
    }
}

bool GPSLayout::BuildPassPath(ULocus_TraversePointDetailList& details, const GPSPerimeterList& perimeters,
                              const MapLayoutPathDetail& header, bool clip, const Trigger& trigger) {
    if (!HasCurrentRunline()) return false;
    GPSPerimeterList scratch;
    return BuildPass(*this, CurrentRunline(), true, details, perimeters, ValidPerimeters(perimeters, scratch),
                     header, clip, trigger);
}
