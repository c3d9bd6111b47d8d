#include "RunlineOffset.h"

#include <algorithm>
#include <vector>

using UVector::Coord2;

namespace {

constexpr uint8_t kCrossingFlag = 0x04; // the point starts a segment that crosses another
constexpr double kSamePoint = 0.01;     // metres: a closed piece's last point this near its first is dropped
constexpr uint32_t kRun = 32;           // segments per box in the crossing search
// Boxes are widened by this much, so pairs whose crossing rounding could still place within both segments
// are always tried.
constexpr double kBoxMargin = 0.001;

struct Box {
    double minX, minY, maxX, maxY;

    static Box Of(const Coord2& a, const Coord2& b) {
        return {std::min(a.x, b.x) - kBoxMargin, std::min(a.y, b.y) - kBoxMargin,
                std::max(a.x, b.x) + kBoxMargin, std::max(a.y, b.y) + kBoxMargin};
    }
    void Widen(const Box& o) {
        minX = std::min(minX, o.minX);
        minY = std::min(minY, o.minY);
        maxX = std::max(maxX, o.maxX);
        maxY = std::max(maxY, o.maxY);
    }
    bool Overlaps(const Box& o) const {
        return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
    }
};

void AddXY(ULocus_TraversePoint& target, const Coord2& p) {
    GPSPoint& q = target.AddPoint();
    q.x = p.x;
    q.y = p.y;
}

} // namespace

// Every pair is a candidate; boxes over runs of consecutive segments, which lie close together on a
// recorded line, pass over the pairs that cannot meet.
void FindRunlineCrossings(const ULocus_TraverseBase& line, GPSRunlineIntersectList& crossings) {
    crossings.DeleteAll();
    const uint32_t vc = line.VertexCount();
    if (vc < 4) return;
    const uint32_t m = vc - 1; // segments
    const bool closed = line.IsClosed();

    std::vector<Coord2> v(vc);
    for (uint32_t i = 0; i < vc; ++i)
        v[i] = line.PointXY(i);
    std::vector<Box> boxes(m);
    for (uint32_t i = 0; i < m; ++i)
        boxes[i] = Box::Of(v[i], v[i + 1]);
    const uint32_t runs = (m + kRun - 1) / kRun;
    std::vector<Box> runBoxes(runs);
    for (uint32_t r = 0; r < runs; ++r) {
        runBoxes[r] = boxes[r * kRun];
        for (uint32_t i = r * kRun + 1; i < std::min(m, (r + 1) * kRun); ++i)
            runBoxes[r].Widen(boxes[i]);
    }

    struct Hit {
        uint32_t i, j;
        double t1, t2;
    };
    std::vector<Hit> hits;
    for (uint32_t ra = 0; ra < runs; ++ra) {
        for (uint32_t rb = ra; rb < runs; ++rb) {
            if (!runBoxes[ra].Overlaps(runBoxes[rb])) continue;
            const uint32_t aEnd = std::min(m, (ra + 1) * kRun);
            for (uint32_t i = ra * kRun; i < aEnd && i + 2 < m; ++i) {
                // Segment 0 of a closed line touches the last one.
                const uint32_t jLast = (closed && i == 0) ? m - 2 : m - 1;
                const uint32_t jFrom = std::max(i + 2, rb * kRun);
                const uint32_t jEnd = std::min(jLast + 1, std::min(m, (rb + 1) * kRun));
                // A segment clear of the other run's box meets none of its segments.
                if (jFrom >= jEnd || !boxes[i].Overlaps(runBoxes[rb])) continue;
                const ULine2S a(v[i], v[i + 1]);
                for (uint32_t j = jFrom; j < jEnd; ++j) {
                    if (!boxes[i].Overlaps(boxes[j])) continue;
                    double t1 = 0.0;
                    double t2 = 0.0;
                    if (!a.Intersect(ULine2S(v[j], v[j + 1]), &t1, &t2)) continue;
                    if (t1 >= 0.0 && t1 < 1.0 && t2 >= 0.0 && t2 < 1.0) hits.push_back({i, j, t1, t2});
                }
            }
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.i != b.i) return a.i < b.i;
        if (a.t1 != b.t1) return a.t1 < b.t1;
        return a.j < b.j;
    });
    for (const Hit& h : hits) {
        GPSRunlineIntersect& x = crossings.AddNew();
        x.i = h.i;
        x.j = h.j;
        x.t1 = h.t1;
        x.t2 = h.t2;
    }
}

void SplitAtCrossings(ULocus_TraversePointList& pieces, const GPSRunlineIntersectList& crossings, uint32_t c,
                      bool topLevel) {
    if (pieces.Count() < 2 || c >= crossings.Count()) return;
    const ULocus_TraversePoint& source = pieces.Get(0);
    // Loops found below append further traverses; this one stays the target.
    ULocus_TraversePoint& target = pieces.Get(pieces.Count() - 1);
    const uint32_t vc = source.VertexCount();
    const auto pointOn = [&source](uint32_t segment, double t) {
        const Coord2 a = source.PointXY(segment);
        return a.Sum(source.PointXY(segment + 1).Difference(a).Scaled(t));
    };

    const GPSRunlineIntersect& own = crossings.Get(c);
    uint32_t index = 0;
    uint32_t end = source.Count();
    if (!topLevel) {
        // A loop: from the crossing along segment i to segment j and back to the crossing. Point j
        // belongs to it unless the crossing lies exactly on it.
        if (own.i + 1 < vc) AddXY(target, pointOn(own.i, own.t1));
        index = own.i + 1;
        end = std::min(end, own.t2 > 0.0 ? own.j + 1 : own.j);
    }
    while (index < end) {
        const GPSPoint& p = source.PointAt(index);
        target.AddCopy(p);
        if (p.Flags & kCrossingFlag) {
            // A crossing that starts here opens a loop; one that ends here closes one found elsewhere.
            // Where a point has both, the loop is taken.
            int64_t found = -1;
            bool starts = false;
            for (uint32_t q = 0; q < crossings.Count() && found < 0; ++q)
                if ((topLevel || q != c) && crossings.Get(q).i == index) {
                    found = q;
                    starts = true;
                }
            for (uint32_t q = 0; q < crossings.Count() && found < 0; ++q)
                if ((topLevel || q != c) && crossings.Get(q).j == index) found = q;
            if (found >= 0) {
                const GPSRunlineIntersect& x = crossings.Get(uint32_t(found));
                if (starts) {
                    if (x.t1 > 0.0 && x.i + 1 < vc) AddXY(target, pointOn(x.i, x.t1));
                    pieces.AddNew();
                    SplitAtCrossings(pieces, crossings, uint32_t(found), false);
                } else if (x.t2 > 0.0 && x.j + 1 < vc) {
                    AddXY(target, pointOn(x.j, x.t2));
                }
                index = x.j + 1;
                continue;
            }
        }
        ++index;
    }
}

bool GPSRunline::SplitGenerated(ULocus_TraversePointList& pieces) {
    // Circles do not cross themselves.
    if (Type == kCircle || Type == kCircle1) return true;
    const int winding = Orientation();
    // An open line's winding is taken over the chord that closes it, which says nothing of how the line
    // turns: the main piece of an open line is kept whatever its winding.
    const bool open = !IsClosed();
    ULocus_TraversePoint& generated = pieces.Get(0);

    GPSRunlineIntersectList crossings;
    FindRunlineCrossings(generated, crossings);
    if (crossings.Count() == 0) {
        if (open || generated.Orientation() == winding) return true;
        // Turned inside out.
        generated.Clear();
        return false;
    }
    for (uint32_t k = 0; k < crossings.Count(); ++k) {
        const GPSRunlineIntersect& x = crossings.Get(k);
        generated.PointAt(x.i).Flags |= kCrossingFlag;
        generated.PointAt(x.j).Flags |= kCrossingFlag;
    }

    pieces.AddNew();
    SplitAtCrossings(pieces, crossings, 0, true);

    // The main piece and the loops: only those turning the runline's way are kept.
    bool mainKept = false;
    uint32_t k = 1;
    for (uint32_t original = 1; k < pieces.Count(); ++original) {
        ULocus_TraversePoint& piece = pieces.Get(k);
        if (piece.Count() >= 2 && ((open && original == 1) || piece.Orientation() == winding)) {
            for (uint32_t p = 0; p < piece.Count(); ++p)
                piece.PointAt(p).Flags = GPSPoint::kJoined;
            piece.SetClosed(true);
            if (original == 1) mainKept = true;
            ++k;
        } else {
            pieces.DeleteAt(k);
        }
    }
    // Only a main piece that survived is opened again; a loop in its place stays a loop.
    if (mainKept) {
        const bool closed = IsClosed();
        ULocus_TraversePoint& main = pieces.Get(1);
        main.SetClosed(closed);
        main.PointAt(0).SetConnected(closed);
        if (closed) {
            const uint32_t n = main.Count();
            if (main.PointXY(0).Distance(main.PointXY(n - 1)) < kSamePoint) main.RemoveAt(n - 1);
            if (main.Count() < 2) pieces.DeleteAt(1);
        }
    }
    pieces.DeleteAt(0);
    return true;
}

bool GPSRunline::GeneratePieces(ULocus_TraversePointList& pieces, double offset, bool noEndStubs) {
    pieces.DeleteAll();
    ULocus_TraversePoint& generated = pieces.AddNew();
    if (!GenerateLine(generated, offset, noEndStubs) || generated.Count() == 0) return false;
    return SplitGenerated(pieces);
}

bool GPSRunline::GeneratePathPieces(ULocus_TraversePointList& pieces, double offset, bool noExtension,
                                    const PathLineTest& wanted) {
    pieces.DeleteAll();
    ULocus_TraversePoint& generated = pieces.AddNew();
    bool unwanted = false;
    const bool made = MakePathLine(generated, offset, noExtension, wanted, unwanted);
    if (unwanted) {
        pieces.DeleteAll();
        return true;
    }
    if (!made || generated.Count() == 0) return false;
    return SplitGenerated(pieces);
}
