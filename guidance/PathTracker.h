#pragma once

// Where a guided point lies on the active layout's paths: the nearest path, the current segment, the
// cross-track distance, the heading error, the distances along the path and points ahead on it. A node
// keeps one tracker per point it follows; the trackers of the guidance thread share one layout selection
// (the path followed and the direction it is followed in).
//
// Guidance thread only.

#include "GuideLayout.h"
#include "MapLayout.h"
#include "UAngle.h"
#include "ULocus.h"
#include "UVector.h"

#include <cstdint>

struct FrameState;
class RunlineRecord;

// The layout selection, published with the snapshot. Serial changes whenever the thread's layout does;
// the lock is dropped then, so that the new paths are chosen afresh.
struct GuideLayoutState {
    int32_t PathIndex = 0;
    int32_t Serial = 0;
    bool Reversed = false; // the path is followed against its point order
    bool Locked = false;   // the nodes are captured by the current path
};

// What the nodes see of the thread's layout, and of the runline being recorded into it.
struct GuideLayoutView {
    GuideLayoutState* State = nullptr;
    GuideLayoutHold* Layout = nullptr;
    const RunlineRecord* Record = nullptr;
};

struct PathTrackState {
    double XTrack = 0; // metres, right of the path; negated when it is followed backwards
    UDegree HeadingError;
    double DistanceDone = 0;
    double DistanceToGo = 0;
    double Fraction = 0;
    UVector::Coord2 Offset; // from the foot point to the point
    bool Valid = false;     // a segment has been loaded
    ULine2S Segment;
    uint32_t SegmentIndex = 0; // the segment's first vertex
    double SegmentLength = 0;
    double SegmentStart = 0; // path distance of the first vertex
    double Remaining = 0;    // path length after the segment
    double T = 0;            // of the foot point on the segment, not clamped
    UDegree SegmentHeading;  // grid angle from the x axis
    double SignedDistance = 0;
    UDegree HeadingDifference; // of the point's heading from the path's compass direction
    int32_t Serial = 0;        // of the layout the segment was loaded from
};

class PathTracker {
public:
    // The capture distance of a path never falls below this, metres.
    static constexpr double kMinimumCapture = 30.0;
    // The direction flips beyond 110 degrees of heading difference and back below 70.
    static constexpr double kReverseAbove = 110.0;
    static constexpr double kForwardBelow = 70.0;

    PathTracker(bool active, const GuideLayoutView& layout, PathTrackState& state);

    bool Active = false; // only an active tracker changes the selection
    // The current implement's width, from which the capture distance follows.
    double CaptureWidth = 0;

    // The path followed; null while the layout has none.
    const MapLayoutPath* Path() const;
    // (force, or a loaded segment on a path the nodes are locked on) and the path has two points or more.
    bool HasPath(bool force) const;
    bool SelectNearestPath(const UVector::Coord2& point, double heading, bool force);
    bool SetSegment();
    bool Locate(const FrameState& point, bool select);
    bool Evaluate(const FrameState& point);
    // The point on the path a signed distance along it from the foot of point; found false, with a zero
    // point, when no segment can be loaded.
    UVector::Coord2 PointAhead(const UVector::Coord2& point, double distance, bool& found);
    // From the path's start, or from its end.
    double DistanceFromStart(bool fromEnd) const;
    double DistanceAlong() const;
    double Fraction() const { return state_->Fraction; }
    // The foot point clamped to the segment, whether it lies within the path, and the path's compass
    // heading there.
    UVector::Coord2 EndState(bool& onPath, double& heading) const;

    PathTrackState& State() { return *state_; }
    const PathTrackState& State() const { return *state_; }
    bool Reversed() const { return layout_.State->Reversed; }

private:
    const MapLayoutPath* PathAt(uint32_t i) const;
    // The index of the path followed: the selection's, or 0 when that is not a path.
    uint32_t PathIndex() const;
    double PathLength() const;
    // Signed distance of point from path i, ends not extended.
    double DistanceFrom(uint32_t i, const UVector::Coord2& point);

    GuideLayoutView layout_;
    PathTrackState* state_;
};
