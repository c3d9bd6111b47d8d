// Field boundaries: an outer ring with any number of holes (obstacles, ground not to be worked), and the
// list of them that a layout keeps.
//
// On disk a layout's boundaries are the shapefile pair "Perimeter.shp" / "Perimeter.shx" in its folder: one
// PolygonM record per boundary, the outer ring as the first part and each hole as a further part, every ring
// closed by repeating its first vertex. Heights travel as the measure of each vertex, the place PolygonM
// has for them; files from elsewhere may also be PolygonZ (heights from Z) or plain Polygon (no heights).
#pragma once

#include "GPSPoint.h"
#include "UArray.h"
#include "ULocus.h"
#include "UString.h"
#include "UVector.h"

#include <cstdint>

// The points of the traverse are the outer ring. Rings are closed traverses; empty hole slots count as
// holes without points.
class GPSPerimeter : public ULocus_TraversePoint {
public:
    GPSPerimeter() = default;
    GPSPerimeter(const GPSPerimeter&) = default;
    GPSPerimeter& operator=(const GPSPerimeter&) = default;

    // The outer ring has more than two points.
    bool IsValid() const { return Count() > 2; }
    // Outer ring less every hole, never negative; 0 for an invalid perimeter. Square metres.
    double Area() const override;
    // Inside the outer ring (its edges count as inside) and, with respectHoles, inside no hole.
    bool Contains(const UVector::Coord2& p, bool respectHoles) const;
    // Adds the offset's position and second vector to every point of every ring; nothing else of a point
    // changes.
    void ApplyOffset(const GPSPoint& offset);

    UArray<ULocus_TraversePoint> Holes;
};

class GPSPerimeterList : public UArray<GPSPerimeter> {
public:
    // At least one perimeter is valid.
    bool HasValid() const;
    // Some perimeter contains the point.
    bool Contains(const UVector::Coord2& p, bool respectHoles) const;
    // Sum of the perimeters' areas, square metres.
    double Area() const;
    // The box over the outer rings. The first ring with points starts a new box unless extend is set, so
    // that the caller's box is widened instead. False when no perimeter has points.
    bool GetBounds(UVector::Coord2& min, UVector::Coord2& max, bool extend) const;
    // The line crosses some outer ring; with clamp the crossing must also lie within the line's segment.
    bool Crosses(const ULine2S& line, bool clamp) const;
    // Perimeters lying wholly inside the outer ring of an earlier one become holes of it and leave the
    // list. With lastOnly only the last perimeter (a newly recorded one) is tested. Gives the count left.
    uint32_t NestHoles(bool lastOnly);

    // Replaces the list with the boundaries of "Perimeter.shp" / "Perimeter.shx" in the folder. A pair that
    // is missing, unreadable, not of a polygon type or beyond the size limits leaves the list as it was and
    // gives false.
    bool LoadPerimeterShapes(const UString& folder);
    // Writes the list as "Perimeter.shp" / "Perimeter.shx" in the folder, marking every ring closed. Both
    // files are written under temporary names and replace the old pair only when every write succeeded;
    // otherwise the old pair stays and the result is false. Perimeters whose outer ring has no points, and
    // holes without points, are not written.
    bool SavePerimeterShapes(const UString& folder);

private:
    // Takes other's perimeters in place of this list's own; other is left empty.
    void TakeFrom(GPSPerimeterList& other);
};

// Bounds on a boundary file taken from outside: more shapes or vertices than this and it is not read.
constexpr uint32_t kMaxPerimeterShapes = 100000;
constexpr uint32_t kMaxPerimeterVertices = 1000000;
