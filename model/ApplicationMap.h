// Application maps: the design that the levelling control follows (a triangulated design surface read from
// a design text file, a sloping plane or a contour rule) or the layers of a variable-rate map. Every job owns
// one; the map's node has the job as parent and no name, so its folder is the job's.
//
// The job description file keeps the map's type, titles, planes and offset heights; the points, boundaries
// and triangles come back only from the design file copied into the job's folder ("Job.tavrenko").
//
// Design files come from outside (USB sticks). A file that is not a design text this terminal takes (too
// large, a line too long, too many points, triangles, fields or features) is refused whole: the map stays
// as it was. Within those limits the grammar is tolerant: unreadable numbers read as 0.
#pragma once

#include "GPSPoint.h"
#include "GPSTreeType.h"
#include "UAngle.h"
#include "UArray.h"
#include "ULocus.h"
#include "UString.h"
#include "UVector.h"

#include <cstdint>

class UItem;
class ApplicationMap;
class ApplicationMap_Point;

// Map types.
constexpr uint32_t kMapNone = 0;
constexpr uint32_t kMapDesign = 1;  // design surface from a design file
constexpr uint32_t kMapPlane = 2;   // sloping plane
constexpr uint32_t kMapContour = 3; // height rising with the distance from the origin
constexpr uint32_t kMapRates = 4;   // variable-rate layers from design points

// Limits of what a design file may hold.
constexpr uint32_t kMaxDesignFileSize = 64u * 1024u * 1024u;
constexpr uint32_t kMaxDesignLine = 4096;      // characters, line end not counted
constexpr uint32_t kMaxDesignPoints = 1000000; // points of every list together
constexpr uint32_t kMaxDesignTriangles = 2000000;
constexpr uint32_t kMaxDesignLayers = 10000; // also the most layers read back from the job file
constexpr uint32_t kMaxDesignFeatures = 10000;

namespace UVector {

// The three point indexes of a triangle.
struct TriangleIndex {
    uint32_t Index[3] = {0, 0, 0};

    TriangleIndex() = default;
    TriangleIndex(uint32_t a, uint32_t b, uint32_t c) : Index{a, b, c} {}

    // Slot k; slot 0 for k above 2.
    uint32_t Corner(uint32_t k) const { return Index[k > 2 ? 0 : k]; }
};

// Triangles over a point list that someone else owns. Every operation checks the indexes against the
// list, so a triangle that points past it is passed over, never followed.
//
// The evaluation fills only the position and the second vector of an out point: the first height is the
// position's z, the second height the second vector's z.
class TriangleSurface : public UArray<TriangleIndex> {
public:
    explicit TriangleSurface(const UArray<GPSPoint>* points = nullptr) : points_(points) {}
    // A copy indexes the same list as its original.
    TriangleSurface(const TriangleSurface& other) = default;
    // The triangles only: the target keeps its own list.
    TriangleSurface& operator=(const TriangleSurface& other) {
        UArray<TriangleIndex>::operator=(other);
        return *this;
    }

    const UArray<GPSPoint>* Points() const { return points_; }
    void Bind(const UArray<GPSPoint>* points) { points_ = points; }
    uint32_t PointCount() const { return points_ ? points_->Count() : 0; }
    // Point i of the list, or null past its end.
    const GPSPoint* Vertex(uint32_t i) const;

    // Sum of the areas of the triangles whose corners are all in the list, in the plane.
    double Area() const;

    // Index of the first triangle in list order that contains the position, with the interpolated point
    // in out; -1 when none does (out is then unchanged).
    int32_t Find(const Coord2& position, GPSPoint& out) const;
    // The point of the triangle at the position, when the triangle contains it; out is only changed then.
    bool Interpolate(uint32_t triangle, const Coord2& position, GPSPoint& out) const;
    // The corners of the triangle; false (nothing changed) when the triangle or a corner is missing.
    bool Corners(uint32_t index, GPSPoint& a, GPSPoint& b, GPSPoint& c) const;

private:
    const UArray<GPSPoint>* points_;
};

} // namespace UVector

// A point list with triangles over its points.
class ULocus_SurfacePoint : public ULocus_TraversePoint {
public:
    ULocus_SurfacePoint() : Triangles(this) {}
    ULocus_SurfacePoint(const ULocus_SurfacePoint& other);
    // Points, closed flag and triangles; the triangles stay bound to this list.
    ULocus_SurfacePoint& operator=(const ULocus_SurfacePoint& other);

    [[nodiscard]] ULocus_SurfacePoint* Clone() const override;
    // The points and the triangles over them.
    void Clear() override;

    int32_t FindTriangle(const UVector::Coord2& position, GPSPoint& out) const {
        return Triangles.Find(position, out);
    }

    UVector::TriangleSurface Triangles;
};

class ApplicationPlane {
public:
    // All zero; Point1 is kept.
    void Reset();
    double HeightAt(const UVector::Coord2& position) const;
    bool Serialize(UItem& node, uint8_t write);

    UVector::Coord3 Point;
    UVector::Coord3 Point1;
    UVector::Coord2 Slope; // fall per metre along x and y
    uint8_t adjustFlag = 0;
    UDegree Bearing;
};

class ApplicationLayer {
public:
    // Empties every list of the layer and resets its plane.
    void Reset();
    // Title, then the plane on the "Plane" child.
    bool Serialize(UItem& node, uint8_t write);
    // The layer's part of the map report.
    UString FormatSurface(uint32_t mapType, const UString& prefix) const;
    // Grows the box by the boundary and the first surface; with widen the box given is grown, else it
    // starts afresh. True when either had points.
    bool ExtendBounds(UVector::Coord2& min, UVector::Coord2& max, bool widen) const;

    UString Title;
    ULocus_SurfacePoint Surface;     // design points: z the surveyed height, Second.z the design height
    ULocus_SurfacePoint Reference;   // reference points
    ULocus_SurfacePoint Description; // description points
    ULocus_TraversePoint Boundary;
    UArray<ULocus_TraversePoint> Rings;
    UArraySmall<double, 0> Rates;
    UArraySmall<bool, 0> RateValid; // parallel to Rates
    ApplicationPlane Plane;
};

class ApplicationFeature : public ULocus_TraversePoint {
public:
    UString Title;
};

// The base layer is the map's own layer; Layers are the further ones.
class ApplicationMap : public GPSTreeType, public ApplicationLayer {
public:
    ApplicationMap() = default;
    explicit ApplicationMap(GPSTreeType* parent) : GPSTreeType(parent) {}
    ApplicationMap(const ApplicationMap& other) = default;
    ApplicationMap& operator=(const ApplicationMap& other) = default;
    ~ApplicationMap() override = default;

    // Empties the map before a parse; the type and the tree node stay.
    void Reset();
    // The map's sub-tree of the job description file. Reading also loads the design from the job's folder.
    bool Serialize(UItem& node, uint8_t write);

    ApplicationLayer& AddLayer() { return Layers.AddNew(); }
    // The last layer; a new one when there is none.
    ApplicationLayer& LastLayer();
    // Layer index, made when missing.
    ApplicationLayer& Layer(uint32_t index) { return Layers.At(index); }
    ApplicationFeature& AddFeature() { return Features.AddNew(); }
    ApplicationFeature& LastFeature();

    UString FormatReport() const;
    // The box over the base layer and every further layer; false when none has points.
    bool ExtendBounds(UVector::Coord2& min, UVector::Coord2& max, bool widen) const;

    // The design file in the job's folder; empty when the map has no folder.
    UString DesignFilePath() const;

    // Evaluation. Display types: 1 the first height, 2 the second (design) height, 3 second minus first.
    //
    // The base plane's height when the base boundary holds fewer than 3 points or contains the position;
    // else 0 and false.
    bool PlaneHeightAt(const UVector::Coord2& position, double& height) const;
    bool SurfaceHeightAt(int displayType, const UVector::Coord2& position,
                         ApplicationMap_Point& record) const;
    // The design at the position into the record, reusing the record's triangle while the position stays in
    // it and the map has not been loaded again. True when the record is valid.
    static bool DesignHeightAt(ApplicationMap_Point& record, int displayType, const ApplicationMap& map,
                               const UVector::Coord2& position);
    // The corners of a design triangle for drawing, heights by display type.
    bool TriangleAt(int displayType, uint32_t index, GPSPoint& a, GPSPoint& b, GPSPoint& c) const;
    bool IsSingleSurface() const;

    // 0 while a design is parsed, then the tick at which the parse ended; evaluators compare it.
    uint32_t Stamp = 0;
    uint32_t Type = kMapNone;
    UString Title;
    UVector::Coord3 OffsetPermanent; // only z is stored
    UVector::Coord3 Offset;          // only z is stored
    UArray<ApplicationLayer> Layers;
    UArray<ApplicationFeature> Features;
};

// Reads the design file into the map. False when the file cannot be opened or read or is refused (the map
// is then unchanged).
bool ParseDesignText(ApplicationMap& map, const UString& path);
// Copies the design file into the job's folder as "Job.tavrenko" and loads it. The copy replaces the old
// one only when the file was taken and written whole; otherwise false, with the old copy and the map as
// they were.
bool ImportJobDesign(ApplicationMap& map, const UString& source);
