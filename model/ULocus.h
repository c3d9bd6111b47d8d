// Curves and point lists: ULocus is a curve with a parameter from 0 at its start to 1 at its end (the
// along-track fraction of its length); ULocus_TraverseBase is a polyline, or a polygon when closed, that can
// be measured, walked by fraction, searched for the nearest segment, tested for containment and cut;
// ULocus_TraverseA gives it a container of points.
//
// Geometry is planar on x and y (metres, x east, y north). Signed distances are positive to the right of
// the direction of travel. Nothing is cached: every measure walks the points again. No lock: whoever shares
// a traverse between threads serialises access to it.
//
// Segments shorter than 0.01 mm carry no direction. They never win a nearest-segment search against a
// segment with length, never give a heading, and take no part in the winding; a path made only of them
// behaves as the single point it is.
#pragma once

#include "GPSPoint.h"
#include "UArray.h"
#include "UVector.h"

#include <cstdint>
#include <vector>

class GPSPerimeter;
class GPSPerimeterList;

// One crossing found by the clipping of point paths.
struct ULT_Intersect {
    double Position = 0.0; // parameter along the cut segment
    bool Entering = false; // after this crossing the path is in the part being kept
};

// The closest approach of two traverses (IntersectTraverse).
struct ULT_Approach {
    double Fraction = 0.0;      // along this traverse
    double OtherFraction = 0.0; // along the other
    uint32_t Segment = 0;
    uint32_t OtherSegment = 0;
    double T = 0.0; // parameter on this traverse's segment
    double U = 0.0; // parameter on the other's segment
};

// Sorted along-track fractions at which a path crosses boundaries, and whether its first point lies inside
// one.
struct TraverseIntersectList {
    UArraySmall<double, 0> Fractions;
    int32_t Inside = 0;
};

class ULocus {
public:
    ULocus() = default;
    ULocus(const ULocus&) = default;
    ULocus& operator=(const ULocus&) = default;
    virtual ~ULocus() = default;

    virtual int Type() const { return 0; }
    // A new copy; the caller owns it.
    [[nodiscard]] virtual ULocus* Clone() const { return new ULocus(); }
    virtual int TestAgainst(const ULocus& other) const;
    virtual double Scalar() const { return 0.0; }
    virtual double Length() const;
    virtual double FractionOf(const UVector::Coord2& p, bool clamp) const;
    virtual UVector::Coord2 PointAtFraction(double fraction, bool clamp) const;
    virtual URadian HeadingAtFraction(double fraction) const;
    virtual bool IsClosed() const { return false; }
    // Stores the flag where the curve has one; gives the flag now held.
    virtual bool SetClosed(bool closed);
    // 1 clockwise, -1 counter-clockwise, 0 neither.
    virtual int Orientation() const { return 0; }
    virtual double Area() const { return 0.0; }
    // The box of the curve. With widen the box given is grown instead of started afresh.
    virtual bool Bounds(UVector::Coord2& min, UVector::Coord2& max, bool widen = false) const;
};

class ULocus_TraverseBase : public ULocus {
public:
    int Type() const override { return 3; }
    [[nodiscard]] ULocus_TraverseBase* Clone() const override = 0;
    int TestAgainst(const ULocus& other) const override;
    double Scalar() const override { return 0.0; }
    double Length() const override;
    double FractionOf(const UVector::Coord2& p, bool clamp) const override;
    UVector::Coord2 PointAtFraction(double fraction, bool clamp) const override;
    URadian HeadingAtFraction(double fraction) const override;
    bool IsClosed() const override { return closed_; }
    bool SetClosed(bool closed) override {
        closed_ = closed;
        return closed_;
    }
    int Orientation() const override;
    double Area() const override;
    bool Bounds(UVector::Coord2& min, UVector::Coord2& max, bool widen = false) const override;

    // Kind of point held: 2 plane coordinates, 4 recorded points.
    virtual int Kind() const { return 2; }

    // Point access, implemented on the container.
    virtual void Clear() = 0;
    virtual uint32_t Count() const = 0;
    virtual void SetCount(uint32_t n) = 0;
    // x and y of vertex i (Count of a closed traverse is point 0). Never grows the container: a missing
    // point reads as (0, 0).
    virtual UVector::Coord2 PointXY(uint32_t i) const = 0;
    // Sets x and y of vertex i, creating the point when missing; nothing else of the point changes.
    virtual void SetPointXY(uint32_t i, const UVector::Coord2& p) = 0;
    virtual void MovePoint(uint32_t to, uint32_t from) = 0;
    virtual void RemoveAt(uint32_t i) = 0;
    virtual void RemoveRange(uint32_t start, uint32_t count) = 0;

    // Moves points first..last (x and y) to the end of destination; last is kept within the points.
    virtual void MoveRange(ULocus_TraverseBase& destination, uint32_t first, uint32_t last);
    // Copies other's points (x and y) after this traverse's, or before them with atStart, then clears other.
    virtual void Splice(ULocus_TraverseBase& other, bool atStart);

    // Count, plus one when closed and not empty.
    uint32_t VertexCount() const;
    // Vertex i to vertex i + 1; all zero past the last segment.
    ULine2P SegmentAt(uint32_t i) const;
    // Length of the segments before vertex i.
    double LengthTo(uint32_t vertex) const;
    // The segment holding the fraction; fraction becomes the parameter within it. -1 with fewer than two
    // vertices.
    int32_t SegmentAtFraction(double& fraction, bool clamp) const;
    // Index of the nearest segment, with the fraction of the foot, its parameter and the signed distance.
    // Without clamp the ends of an open path extend, so a point before the start gives a negative fraction
    // and one beyond the end a fraction above 1. On equal distances the lower index wins. -1 when empty.
    int32_t Nearest(const UVector::Coord2& p, bool clamp, double* fraction = nullptr, double* t = nullptr,
                    double* distance = nullptr) const;
    double SignedDistance(const UVector::Coord2& p, bool clamp, double* fraction = nullptr) const;
    // Points on an edge or at a vertex are inside; an open traverse has no closing edge.
    bool Contains(const UVector::Coord2& p) const;
    bool ContainsAll(const ULocus_TraverseBase& other) const;
    // The first crossing of the segment line with this path: fraction along the path, u along line, and
    // the heading of line minus that of the crossed segment. An open path also extends at its ends.
    bool IntersectLine(const ULine2S& line, double* fraction, double* u,
                       URadian* headingDifference = nullptr) const;
    // 0 for a crossing, else the smallest distance of the other's vertices from this path's segments;
    // infinity when either has no segment.
    double IntersectTraverse(const ULocus_TraverseBase& other, ULT_Approach* approach = nullptr) const;
    // Cuts the path at the fraction, keeping the part after it or before it. True when a cut was made.
    bool TrimAt(double fraction, bool keepAfter);
    // Count, closed flag and x and y of every point from other.
    void Assign(const ULocus_TraverseBase& other);

protected:
    ULocus_TraverseBase() = default;
    ULocus_TraverseBase(const ULocus_TraverseBase&) = default;
    ULocus_TraverseBase& operator=(const ULocus_TraverseBase&) = default;

    // Stored index of vertex i: on a closed traverse Count is point 0.
    uint32_t StoredIndex(uint32_t i) const {
        if (closed_) {
            const uint32_t n = Count();
            if (i >= n) return i - n;
        }
        return i;
    }

private:
    // First and last segments that have a length; -1 when none has.
    void RealSegments(int32_t& first, int32_t& last) const;

    bool closed_ = false;
};

template <class C> struct ULocusContainer;
template <class T> struct ULocusContainer<UArray<T>> {
    using Point = T;
    static constexpr bool kOwning = true;
};
template <class T> struct ULocusContainer<UArraySmall<T, 0>> {
    using Point = T;
    static constexpr bool kOwning = false;
};

// A traverse over a point container: UArray<T> owns its points one by one, UArraySmall<T, 0> keeps them
// inline. In the inline form a point reference is valid only until the count next changes.
template <class C> class ULocus_TraverseA : public C, public ULocus_TraverseBase {
    static constexpr bool kOwning = ULocusContainer<C>::kOwning;

public:
    using Point = typename ULocusContainer<C>::Point;

    ULocus_TraverseA() = default;
    ULocus_TraverseA(const ULocus_TraverseA& other) : C(other), ULocus_TraverseBase(other) {}
    ULocus_TraverseA& operator=(const ULocus_TraverseA&) = default;

    void Clear() override {
        if constexpr (kOwning)
            C::DeleteAll();
        else
            C::Clear();
    }
    uint32_t Count() const override { return C::Count(); }
    void SetCount(uint32_t n) override { C::SetCount(n); }

    UVector::Coord2 PointXY(uint32_t i) const override {
        i = StoredIndex(i);
        if (i >= C::Count()) return {};
        if constexpr (kOwning) {
            const Point* p = C::begin()[i];
            return p ? UVector::Coord2(p->x, p->y) : UVector::Coord2();
        } else {
            const Point& p = C::begin()[i];
            return UVector::Coord2(p.x, p.y);
        }
    }
    void SetPointXY(uint32_t i, const UVector::Coord2& p) override {
        Point& q = PointAt(i);
        q.x = p.x;
        q.y = p.y;
    }

    // Point i (Count of a closed traverse is point 0); past the end the container grows to hold it.
    Point& PointAt(uint32_t i) { return C::At(StoredIndex(i)); }
    // Throws UArrayException past the end.
    const Point& PointAt(uint32_t i) const { return C::Get(StoredIndex(i)); }
    // Appends or inserts a new default point and gives it.
    Point& AddPoint() {
        if constexpr (kOwning)
            return C::AddNew();
        else
            return C::Add(Point());
    }
    Point& InsertPoint(uint32_t i) {
        if constexpr (kOwning)
            return C::InsertNew(i);
        else
            return C::Insert(i, Point());
    }

    void MovePoint(uint32_t to, uint32_t from) override { C::Move(to, from); }
    void RemoveAt(uint32_t i) override {
        if constexpr (kOwning)
            C::DeleteAt(i);
        else
            C::RemoveAt(i);
    }
    void RemoveRange(uint32_t start, uint32_t count) override {
        if constexpr (kOwning)
            C::DeleteRange(start, count);
        else
            C::RemoveRange(start, count);
    }
};

// The point list of trails, marks, boundaries, runlines, paths and maps.
class ULocus_TraversePoint : public ULocus_TraverseA<UArray<GPSPoint>> {
public:
    ULocus_TraversePoint() = default;
    ULocus_TraversePoint(const ULocus_TraversePoint&) = default;
    // Every point by GPSPoint's full assignment, and the closed flag.
    ULocus_TraversePoint& operator=(const ULocus_TraversePoint& other);
    // Replaces the points with other's own ones and takes its closed flag, leaving other without points:
    // assignment without a second copy of each point. Empty slots of other become default points, as
    // assignment makes them; the spare bytes come along, which assignment leaves alone.
    void TakePoints(ULocus_TraversePoint& other);

    int Kind() const override { return 4; }
    [[nodiscard]] ULocus_TraversePoint* Clone() const override;
    // Appends a full copy of point.
    GPSPoint& AddCopy(const GPSPoint& point) { return UArray<GPSPoint>::AddCopy(point); }

    // Cutting a path against boundary rings. The joined bit of each point groups the points into runs: a
    // point with it clear starts a new run, and on point 0 it means the path is closed.
    //
    // Keeps the part inside the ring (outside with invert). Keeping the inside without noExtend, the first
    // segment and the last segment of each run reach out to the ring. False, with the path unchanged, when
    // the ring has fewer than 3 points or the path fewer than 2.
    bool ClipToRing(const ULocus_TraverseBase& ring, bool invert, bool noExtend);
    // Inside the outer ring and outside every hole; false when any of the clips was.
    bool ClipToPerimeter(const GPSPerimeter& perimeter, bool noExtend);
    // The pieces inside each perimeter, in list order; a perimeter without an outer ring holds none (and
    // makes the result false). An empty list leaves the path as it is.
    bool ClipToPerimeters(const GPSPerimeterList& perimeters, bool noExtend);
    // Rounds the corners inside each run with arcs reaching about x metres along the path, and drops
    // joined points closer than 5 cm to the point kept before them.
    void RoundCorners(double x);
    // The last point; an empty path gains one.
    GPSPoint& LastPoint();
    // Point 0; an empty path gains one.
    GPSPoint& FirstPoint();
    // One run over the whole path: every point after the first joined, point 0 joined when closed.
    void ConnectAll();
};

// A polyline of plane coordinates, each point owned on its own.
class ULocus_Traverse : public ULocus_TraverseA<UArray<UVector::Coord2>> {
public:
    ULocus_Traverse() = default;
    ULocus_Traverse(const ULocus_Traverse&) = default;
    ULocus_Traverse& operator=(const ULocus_Traverse& other);

    [[nodiscard]] ULocus_Traverse* Clone() const override;
};

// A polyline of plane coordinates kept inline, for small lists rebuilt often.
class ULocus_TraverseSmall : public ULocus_TraverseA<UArraySmall<UVector::Coord2, 0>> {
public:
    ULocus_TraverseSmall() = default;
    ULocus_TraverseSmall(const ULocus_TraverseSmall&) = default;
    ULocus_TraverseSmall& operator=(const ULocus_TraverseSmall& other) {
        Assign(other);
        return *this;
    }

    using ULocus_TraverseBase::Assign;
    void Assign(const ULocus_TraverseSmall& other);
    [[nodiscard]] ULocus_TraverseSmall* Clone() const override;
};

class ULocus_TraversePointList : public UArray<ULocus_TraversePoint> {};

// The nearest-segment search of ULocus_TraverseBase::Nearest for a path that is searched every cycle:
// built once from a traverse, it answers exactly what the linear search answers on that traverse, without
// walking every segment. Boxes over runs of segments let most of the path be passed over, and the search
// starts from the segment found last, which is where a moving vehicle will be found again.
//
// The index holds its own copy of the coordinates: rebuild it whenever the path changes. A built index is
// only read, so threads may share it; each search keeps where it starts in a value of its caller's.
class ULocus_NearestIndex {
public:
    void Build(const ULocus_TraverseBase& traverse);
    void Clear();
    uint32_t Count() const { return count_; }
    // The path's length up to a vertex, as ULocus_TraverseBase::LengthTo sums it.
    double LengthTo(uint32_t vertex) const { return vertex < before_.size() ? before_[vertex] : total_; }

    // The search starts at the segment start names and leaves there the segment it found.
    int32_t Nearest(const UVector::Coord2& p, bool clamp, uint32_t& start, double* fraction = nullptr,
                    double* t = nullptr, double* distance = nullptr) const;
    // Starting from the segment this index found last.
    int32_t Nearest(const UVector::Coord2& p, bool clamp, double* fraction = nullptr, double* t = nullptr,
                    double* distance = nullptr) {
        return Nearest(p, clamp, start_, fraction, t, distance);
    }

private:
    struct Box {
        double minX, minY, maxX, maxY;
    };
    static constexpr uint32_t kRun = 32; // segments per box

    std::vector<UVector::Coord2> vertices_; // VertexCount of them
    std::vector<double> before_;            // per segment: length of the segments before it
    std::vector<double> length_;            // per segment
    std::vector<uint8_t> real_;             // per segment: has a length
    std::vector<Box> boxes_;                // per run of kRun segments
    uint32_t count_ = 0;
    bool closed_ = false;
    int32_t firstReal_ = -1;
    int32_t lastReal_ = -1;
    double total_ = 0.0;
    double scale_ = 0.0; // largest coordinate magnitude, for the rounding margin
    uint32_t start_ = 0; // segment found last
};
