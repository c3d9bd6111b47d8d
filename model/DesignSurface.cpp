/*
 * Works out heights at a position and reduces them to the one a display type asks for. On the way
 * a point carries two heights, z and Second.z, and a last step folds them into z. The triangle
 * search picks candidates by box and side tests but leaves the final word to the interpolation,
 * which writes its output only on success. The map evaluations therefore reset the record first,
 * so that a miss leaves z at zero. A caller's record also keeps its last triangle, which is tried
 * before the full search.
 */
#include "DesignSurface.h"

#include "ApplicationMap.h"

#include <algorithm>
#include <cmath>

using UVector::Coord2;
using UVector::Coord3;
using UVector::TriangleIndex;

namespace {

// Shorter distances count as none.
constexpr double kTiny = 0.0001;

Coord2 XY(const Coord3& p) {
    return Coord2(p.x, p.y);
}

// Position and second vector: all that the evaluation moves between points.
void CopyGeometry(GPSPoint& to, const GPSPoint& from) {
    // Assigning through the base class leaves the target's other fields alone, so an evaluation
    // record keeps its Stamp and Triangle.
    static_cast<Coord3&>(to) = from;
    to.Second = from.Second;
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
Coord3 Between(const Coord3& a, const Coord3& b, double t) {
    return Coord3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// Starts an evaluation at the position: no height yet, nothing left from the last one.
void StartAt(GPSPoint& record, const Coord2& position) {
    record.x = position.x;
    record.y = position.y;
    record.z = 0.0;
    record.Second = Coord3();
}

// Surveyed leaves z as it is. Cut/fill with Second.z 12 and z 10 gives 2, positive where the
// second height is the higher. Run it once per evaluation, since a second cut/fill pass would
// subtract from the difference.
void ApplyDisplay(GPSPoint& point, int displayType) {
    if (displayType == kDisplayDesign)
        point.z = point.Second.z;
    else if (displayType == kDisplayCutFill)
        point.z = point.Second.z - point.z;
}

const GPSPoint* PointOf(const UArray<GPSPoint>& list, uint32_t i) {
    return i < list.Count() ? list.begin()[i] : nullptr;
}

} // namespace

// TriangleSurface

bool UVector::TriangleSurface::Interpolate(uint32_t triangle, const Coord2& position, GPSPoint& out) const {
    // Interpolates in two steps: along the edge B-C to the crossing, then from A towards it. With
    // A (0,0) height 10, B (4,0) height 20, C (0,4) height 30 and position (1,1), the crossing is
    // (2,2), u is 0.5, the edge height 25, f 0.5 and the result 17.5. False leaves out untouched.
    if (triangle >= Count()) return false;
    const TriangleIndex* corners = begin()[triangle];
    if (corners == nullptr) return false;
    const GPSPoint* a = Vertex(corners->Index[0]);
    const GPSPoint* b = Vertex(corners->Index[1]);
    const GPSPoint* c = Vertex(corners->Index[2]);
    if (a == nullptr || b == nullptr || c == nullptr) return false;

    const Coord2 pa = XY(*a);
    const double e = position.Difference(pa).Length();
    // At corner A the line through the position would have no direction, so the corner itself is
    // the answer.
    if (e < kTiny) {
        CopyGeometry(out, *a);
        return true;
    }
    const Coord2 pb = XY(*b);
    const Coord2 pc = XY(*c);
    // With B and C in one place there is no opposite edge to cross.
    if (pb.Distance(pc) < kTiny) return false;
    // Through the position from A to the opposite edge: the crossing must lie on the edge and beyond
    // the position.
    double t = 0.0;
    double u = 0.0;
    if (!ULine2S(pa, position).Intersect(ULine2S(pb, pc), &t, &u)) return false;
    // Written as a negated conjunction so that a t or u that is not a number is refused too. This
    // doubles as the containment test that lets a remembered triangle be tried without Find.
    if (!(u >= 0.0 && u <= 1.0 && t >= 1.0)) return false;

    const Coord3 edge = Between(*b, *c, u);
    const Coord3 edgeSecond = Between(b->Second, c->Second, u);
    const double m = XY(edge).Difference(pa).Length();
    if (m < kTiny) {
        CopyGeometry(out, *a);
        return true;
    }
    // Share of the way from A to the crossing, at most about 1 because the crossing lies at or
    // beyond the position.
    const double f = e / m;
    static_cast<Coord3&>(out) = Between(*a, edge, f);
    out.Second = Between(a->Second, edgeSecond, f);
    return true;
}

// Linear search that returns the first match in list order, or -1 with out unchanged.
int32_t UVector::TriangleSurface::Find(const Coord2& position, GPSPoint& out) const {
    const uint32_t n = PointCount();
    if (n <= 2 || Count() == 0) return -1;
    for (uint32_t i = 0; i < Count(); ++i) {
        const TriangleIndex* corners = begin()[i];
        if (corners == nullptr) continue;
        const GPSPoint* a = Vertex(corners->Index[0]);
        const GPSPoint* b = Vertex(corners->Index[1]);
        const GPSPoint* c = Vertex(corners->Index[2]);
        if (a == nullptr || b == nullptr || c == nullptr) continue;
        // The box tests are cheap and spare most triangles the three line distances.
        if (position.x > std::max({a->x, b->x, c->x}) || position.x < std::min({a->x, b->x, c->x})) continue;
        if (position.y > std::max({a->y, b->y, c->y}) || position.y < std::min({a->y, b->y, c->y})) continue;
        const double ab = ULine2S(XY(*a), XY(*b)).DistanceTo(position, false);
        const double bc = ULine2S(XY(*b), XY(*c)).DistanceTo(position, false);
        const double ca = ULine2S(XY(*c), XY(*a)).DistanceTo(position, false);
        // Taking all signs alike, either way, makes the corner order irrelevant. Zero counts as
        // inside, so a position on a shared edge goes to the triangle listed first.
        const bool inside = (ab >= 0.0 && bc >= 0.0 && ca >= 0.0) || (ab <= 0.0 && bc <= 0.0 && ca <= 0.0);
        if (inside && Interpolate(i, position, out)) return static_cast<int32_t>(i);
    }
    return -1;
}

bool UVector::TriangleSurface::Corners(uint32_t index, GPSPoint& a, GPSPoint& b, GPSPoint& c) const {
    if (index >= Count()) return false;
    const TriangleIndex* corners = begin()[index];
    if (corners == nullptr) return false;
    const GPSPoint* pa = Vertex(corners->Index[0]);
    const GPSPoint* pb = Vertex(corners->Index[1]);
    const GPSPoint* pc = Vertex(corners->Index[2]);
    if (pa == nullptr || pb == nullptr || pc == nullptr) return false;
    // Copying starts only when all three corners exist, so a false answer leaves the outputs as
    // they were.
    CopyGeometry(a, *pa);
    CopyGeometry(b, *pb);
    CopyGeometry(c, *pc);
    return true;
}

// ApplicationPlane

double ApplicationPlane::HeightAt(const Coord2& position) const {
    // Slope is height change per unit of x and y. From point (100,200,5) with slopes 0.01 and
    // -0.02, position (110,250) gives 5 + 0.1 - 1 = 4.1.
    return Point.z + (position.x - Point.x) * Slope.x + (position.y - Point.y) * Slope.y;
}

// ApplicationMap

bool ApplicationMap::PlaneHeightAt(const Coord2& position, double& height) const {
    // Fewer than three boundary points enclose no area, so the plane then counts as unbounded.
    if (Boundary.Count() < 3 || Boundary.Contains(position)) {
        height = Plane.HeightAt(position);
        return true;
    }
    height = 0.0;
    return false;
}

bool ApplicationMap::SurfaceHeightAt(int displayType, const Coord2& position,
                                     ApplicationMap_Point& record) const {
    StartAt(record, position);
    bool answer;
    if (Type != kMapPlane) {
        answer = Surface.FindTriangle(position, record) >= 0;
    } else {
        bool found = false;
        // Design display needs no first height, so the triangle search is skipped.
        if (displayType != kDisplayDesign) found = Surface.FindTriangle(position, record) >= 0;
        if (displayType == kDisplaySurveyed)
            answer = found;
        else
            answer = PlaneHeightAt(XY(record), record.Second.z);
    }
    ApplyDisplay(record, displayType);
    return answer;
}

// Evaluates through the caller's record. Contour, other map types and the surveyed view of a plane
// return early; design and plane maps go on to the cached triangle. The branches differ in which
// flags they set.
bool ApplicationMap::DesignHeightAt(ApplicationMap_Point& record, int displayType, const ApplicationMap& map,
                                    const Coord2& position) {
    // Compared before the stamp is overwritten: a reloaded map may number its triangles
    // differently, so the remembered index must not be tried first.
    const bool changed = record.Stamp != map.Stamp;
    record.Stamp = map.Stamp;

    if (map.Type == kMapContour) {
        // Height depends only on the distance from the origin: at 100 with Slope.y 0.02 and
        // Point.z 5 it is 7. Both heights get it and the display type plays no part.
        const double h = position.Length() * map.Plane.Slope.y + map.Plane.Point.z;
        StartAt(record, position);
        record.z = h;
        record.Second.z = h;
        record.SurfaceFound = false;
        record.Inside = true;
        return true;
    }
    if (map.Type != kMapDesign && map.Type != kMapPlane) {
        record.SurfaceFound = false;
        const bool answer = map.SurfaceHeightAt(displayType, position, record);
        record.Inside = answer;
        record.Valid = answer;
        return answer;
    }
    if (map.Type == kMapPlane && displayType == kDisplaySurveyed) {
        record.Inside = false;
        const bool answer = map.SurfaceHeightAt(kDisplaySurveyed, position, record);
        record.SurfaceFound = answer;
        record.Valid = answer;
        return answer;
    }

    // The design may have been surveyed in a frame of its own: its first reference point stands for the
    // plane's point, and with a second one the frame turns too.
    Coord2 q = position;
    const GPSPoint* first = PointOf(map.Reference, 0);
    const bool adjusted = map.Type != kMapPlane && map.Plane.adjustFlag != 0 && first != nullptr;
    if (adjusted) {
        // Shifts the plane's point onto the first reference point: with the plane's point at
        // (100,100) and the reference at (10,20), position (105,103) becomes (15,23).
        q.Add(XY(*first).Difference(XY(map.Plane.Point)));
        const GPSPoint* second = PointOf(map.Reference, 1);
        // A Point1 of (0,0) counts as not set, and the frame is then shifted but not turned.
        if (second != nullptr && (map.Plane.Point1.x != 0.0 || map.Plane.Point1.y != 0.0)) {
            UDegree turn = map.Plane.Bearing;
            turn += XY(*first).AngleTo(XY(*second)).ToDegree();
            // The turn is about the first reference point, so the shift must come before it.
            q = XY(*first).Sum(q.Difference(XY(*first)).Rotate(URadian(turn)));
        }
    }

    const UVector::TriangleSurface& triangles = map.Surface.Triangles;
    // Checked before the index is used: the list may be shorter than when the index was stored.
    if (record.Triangle >= 0 && static_cast<uint32_t>(record.Triangle) >= triangles.Count())
        record.Triangle = -1;
    // The record starts from q, so for an adjusted design its x and y are in the design's frame,
    // not the caller's.
    StartAt(record, q);
    // The order of the tests matters: a negative index must be ruled out before the cast to
    // unsigned.
    if (record.Triangle < 0 || changed ||
        !triangles.Interpolate(static_cast<uint32_t>(record.Triangle), q, record))
        record.Triangle = triangles.Find(q, record);
    record.SurfaceFound = record.Triangle >= 0;

    // Must follow the triangle step, which overwrites the whole of Second and would wipe out the
    // plane's height.
    if (map.Type == kMapPlane)
        record.Inside = map.PlaneHeightAt(q, record.Second.z);
    else
        record.Inside = record.SurfaceFound;

    if (displayType == kDisplayDesign) {
        record.z = record.Second.z;
        // Brings the design height back to the plane's level: 51.5 with a reference at 50 and the
        // plane's point at 12 gives 13.5.
        if (adjusted) record.z = map.Plane.Point.z - first->z + record.z;
    } else if (displayType == kDisplayCutFill) {
        record.z = record.Second.z - record.z;
    }
    // On a plane map both conditions count: inside the boundary but off the triangles is not
    // valid, though Second.z holds the plane's height.
    record.Valid = record.Inside && record.SurfaceFound;
    return record.Valid;
}

bool ApplicationMap::TriangleAt(int displayType, uint32_t index, GPSPoint& a, GPSPoint& b,
                                GPSPoint& c) const {
    if (!Surface.Triangles.Corners(index, a, b, c)) return false;
    GPSPoint* corners[3] = {&a, &b, &c};
    bool answer = true;
    if (Type == kMapPlane && displayType != kDisplaySurveyed) {
        // A triangle counts as inside only when all three corners are; one that straddles the
        // boundary is not clipped but refused whole.
        const bool inside = Boundary.Count() < 3 || (Boundary.Contains(XY(a)) && Boundary.Contains(XY(b)) &&
                                                     Boundary.Contains(XY(c)));
        for (GPSPoint* corner : corners)
            corner->Second.z = inside ? Plane.HeightAt(XY(*corner)) : 0.0;
        answer = inside;
    }
    // Runs for a refused triangle as well, so the corners are filled in even when the answer is
    // false.
    for (GPSPoint* corner : corners)
        ApplyDisplay(*corner, displayType);
    return answer;
}

bool ApplicationMap::IsSingleSurface() const {
    // Layers rule a map out whatever its type.
    if (Layers.Count() > 0) return false;
    switch (Type) {
    case kMapDesign:
        return Surface.Count() > 0;
    case kMapPlane:
        return Boundary.Count() > 0 && Surface.Count() > 0;
    default:
        return true;
    }
}
