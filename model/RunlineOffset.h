// Working records of the runline offset: the segments of a contour being moved sideways step by step, and
// the self-crossing search over a generated line.
#pragma once

#include "GPSRunline.h"
#include "ULocus.h"
#include "UVector.h"

#include <functional>

// One segment of a line being offset. The tangents are tan(turn / 2) at each end: per metre of offset to
// the right, the segment's start moves back by the start tangent and its end forward by the end tangent,
// which keeps neighbouring segments meeting at their mitre.
struct GPSLayoutSegment {
    ULine2S Line;         // start point and direction; its end is start + direction
    bool Joined = false;  // continues the previous segment
    bool Spare = false;   // always false
    bool Settled = false; // has had corner segments inserted; no longer limits a step by growing
    double StartTangent = 0.0;
    bool StartReversed = false; // the line turns straight back at the start
    double StartAngle = 0.0;    // radians: this heading minus the previous one, in (-pi, pi]
    double EndTangent = 0.0;
    bool EndReversed = false;
    double EndAngle = 0.0;

    // Computes the corner between previous and this segment. True when the line turns straight back
    // there (both ends are then marked reversed). An unjoined segment has no corner.
    bool Join(GPSLayoutSegment& previous);
    // step (signed, the offset still to go) is replaced by how far this segment can go before it vanishes
    // (collapses) or grows past its length limit (reachesLimit); true when it can take the whole step.
    bool StepLimit(double& step, bool& collapses, bool& reachesLimit) const;
    // Moves the segment step metres to its right, mitring both ends.
    void Offset(double step);
};

// Building blocks shared by the guidance line and the path line of a runline. Points of generated lines
// carry x, y and the joined bit only.
void AddLinePoint(ULocus_TraversePoint& output, const UVector::Coord2& p, bool joined);
// 720 joined points in half-degree steps counter-clockwise from +x; the output is closed.
void AddCircle(ULocus_TraversePoint& output, const UVector::Coord2& centre, double radius);
// The A+ line: through the runline's first point along its heading, 20 km each way, moved offset to its
// right. False without a (finite) point.
bool GenerateAPlusLine(const GPSRunline& runline, ULocus_TraversePoint& output, double offset);
// The circle through the runline's first three points, its radius grown by offset. False for fewer than
// three points, points without a circle through them, or an inward offset of the radius or more.
bool GenerateThreePointCircle(const GPSRunline& runline, ULocus_TraversePoint& output, double offset);

// Runs the offset loop over the segments built from a runline: segments, the closed flag, whether a join
// found a reversal, the offset; reports whether the first and the last segment were removed.
using SegmentOffsetRun = std::function<void(UArray<GPSLayoutSegment>& segments, bool closed, bool reversal,
                                            double offset, bool& firstRemoved, bool& lastRemoved)>;
// The segment offset of the recorded-point types around a given offset loop: one segment per vertex pair
// with length, joined to its neighbours, then the survivors as the output's points with the end stubs.
bool GenerateSegmentOffset(GPSRunline& runline, ULocus_TraversePoint& output, double offset, bool noEndStubs,
                           const SegmentOffsetRun& run);

// Every crossing of two segments of line at least two apart, within both segments (0 <= t < 1 on each),
// the closing segment included when line is closed. Sorted by the first segment, then by t1.
void FindRunlineCrossings(const ULocus_TraverseBase& line, GPSRunlineIntersectList& crossings);
