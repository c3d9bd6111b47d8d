// The pass pattern of a layout as the map pages draw it and guidance follows it: one path per pass piece,
// each a polyline with a header (pass number, drawing width, boundary crossings) and labelled mark points
// ("A", "B", "C", "End Line", "Tree", "Variety", "Mark").
//
// While a pattern is built each path is a point traverse with its header (ULocus_TraversePointDetail); the
// finished pattern keeps plane coordinates only (MapLayoutPath).
#pragma once

#include "GPSPoint.h"
#include "UArray.h"
#include "ULocus.h"

#include <atomic>
#include <cstdint>

class GPSPerimeterList;

class MapLayoutPathDetail {
public:
    MapLayoutPathDetail() = default;
    MapLayoutPathDetail(const MapLayoutPathDetail& other) { Assign(other); }
    MapLayoutPathDetail& operator=(const MapLayoutPathDetail& other) {
        Assign(other);
        return *this;
    }
    virtual ~MapLayoutPathDetail() = default;

    // Pass number, width, crossings with the starts-inside flag, and marks; Flag is left alone.
    void Assign(const MapLayoutPathDetail& other);

    int32_t PassNumber = 0; // 0 the runline's own pass, 1, 2 ... right, -1, -2 ... left
    double Width = 0.0;     // metres, for drawing
    bool Flag = false;
    TraverseIntersectList Crossings; // filled for paths that were not clipped
    // Label: the kind; Text2: the plot text; Word: the pass number; Index1 and Index2: the tree number or
    // the section numbers; Spare: 1 for trees and end-line marks.
    ULocus_TraversePoint Marks;
};

// A pass piece while the pattern is built.
class ULocus_TraversePointDetail : public ULocus_TraversePoint, public MapLayoutPathDetail {
public:
    ULocus_TraversePointDetail() = default;
    ULocus_TraversePointDetail(const ULocus_TraversePointDetail&) = default;
    ULocus_TraversePointDetail& operator=(const ULocus_TraversePointDetail& other) {
        ULocus_TraversePoint::operator=(other);
        MapLayoutPathDetail::Assign(other);
        return *this;
    }

    [[nodiscard]] ULocus_TraversePointDetail* Clone() const override;

    // Fills Crossings with the fractions along the path where it crosses an outer ring or a hole of the
    // perimeters, ascending without duplicates, and whether point 0 lies inside one (outside its holes).
    // False when a ring search failed.
    bool FindCrossings(const GPSPerimeterList& perimeters);
    // Adds the crossings with every ring of every perimeter; true for an empty list.
    bool FindPerimeterCrossings(TraverseIntersectList& list, const GPSPerimeterList& perimeters);
    // Adds the crossings with one ring; the path's ends always extend to it. False for a ring of two points
    // or fewer, a path of one point or fewer, or a path shorter than 1 mm.
    bool FindRingCrossings(TraverseIntersectList& list, const ULocus_TraverseBase& ring);
};

class ULocus_TraversePointDetailList : public UArray<ULocus_TraversePointDetail> {};

// A finished path: its header and a compact polyline.
class MapLayoutPath : public MapLayoutPathDetail {
public:
    MapLayoutPath() = default;
    MapLayoutPath(const MapLayoutPath& other) : MapLayoutPathDetail() { Assign(other); }
    MapLayoutPath& operator=(const MapLayoutPath& other) {
        Assign(other);
        return *this;
    }

    // Empties the crossings, the marks and the polyline.
    virtual void Clear();
    // The header, then the polyline.
    void Assign(const MapLayoutPath& other);

    ULocus_TraverseSmall Line;
};

// A finished pattern. Element access creates an empty path on first access.
class MapLayout : public UArray<MapLayoutPath> {
public:
    // The path the selection names; path 0 when the selection is not below the count (created when the
    // list is empty).
    static MapLayoutPath& CurrentPath(uint32_t selection, MapLayout& paths);
};

// Empties the path list and converts the details: each run of joined points becomes a path.
void MakeLayoutPaths(MapLayout& paths, const ULocus_TraversePointDetailList& details);

// Set from the mark page's "end of line" check box: passes other than the runline's own then carry
// "End Line" marks at their ends (straight lines on fields without boundaries only).
extern std::atomic<bool> EndRunlineMarking;
