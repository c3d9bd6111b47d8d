/*
 * Follows a point along the chosen path of a layout and keeps its cross-track, heading error and
 * distances in the track state. Locate searches for the segment afresh, SetSegment loads it with
 * its distances, and Evaluate steps from segment to segment as the point moves, going back to
 * Locate only when the state is invalid or the layout's serial has changed. The chosen path, its
 * lock and the driving direction live in the layout's state; in Locate only a tracker with Active
 * set changes them.
 */
#include "PathTracker.h"

#include "RunlineRecord.h"
#include "VehicleSetup.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Segments shorter than this carry no direction.
constexpr double kNoLength = 0.00001;

} // namespace

// ---- PathTracker ----

PathTracker::PathTracker(bool active, const GuideLayoutView& layout, PathTrackState& state)
    : Active(active), layout_(layout), state_(&state) {}

const MapLayoutPath* PathTracker::PathAt(uint32_t i) const {
    if (layout_.Layout == nullptr || i >= layout_.Layout->Paths().Count()) return nullptr;
    return &layout_.Layout->Paths().Get(i);
}

// An index out of range falls back to 0, so an empty layout still needs PathAt's null check.
// Layout may be null here, State may not.
uint32_t PathTracker::PathIndex() const {
    const int32_t index = layout_.State->PathIndex;
    return layout_.Layout != nullptr && index >= 0 && uint32_t(index) < layout_.Layout->Paths().Count()
               ? uint32_t(index)
               : 0;
}

const MapLayoutPath* PathTracker::Path() const {
    return PathAt(PathIndex());
}

bool PathTracker::HasPath(bool force) const {
    const MapLayoutPath* path = Path();
    if (path == nullptr || path->Line.Count() < 2) return false;
    return force || (state_->Valid && layout_.State->Locked);
}

double PathTracker::PathLength() const {
    if (Path() == nullptr) return 0.0;
    return layout_.Layout->Length(PathIndex());
}

double PathTracker::DistanceFrom(uint32_t i, const UVector::Coord2& point) {
    double d = 0.0;
    layout_.Layout->Nearest(i, point, true, &d);
    return d;
}

// True means that a choice was made, even if the nearest path lies beyond the capture width or
// none was found; Locked tells whether one was captured.
bool PathTracker::SelectNearestPath(const UVector::Coord2& point, double heading, bool force) {
    (void)heading;
    if (layout_.Layout == nullptr) return false;
    // While a line is recorded into the layout: a main line keeps the path chosen; the racetrack's new
    // paths are chosen afresh.
    if (!force && layout_.Record != nullptr) {
        switch (layout_.Record->PathSelection()) {
        case RunlineRecord::Selection::Keep:
            return false;
        case RunlineRecord::Selection::Fresh:
            force = true;
            break;
        case RunlineRecord::Selection::Usual:
            break;
        }
    }
    GuideLayoutState& selection = *layout_.State;
    const double capture = std::max(CaptureWidth, kMinimumCapture);
    const uint32_t count = layout_.Layout->Paths().Count();
    // A locked path is kept while the point is within the capture width, even if a neighbour is
    // nearer: with 6 m, a path 5 m away holds against one at 1 m. This stops jumps between close
    // paths.
    if (!force && selection.Locked && count > 0) {
        const uint32_t current = PathIndex();
        if (PathAt(current)->Line.Count() >= 2 && std::fabs(DistanceFrom(current, point)) <= capture)
            return false;
    }
    int32_t best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (uint32_t i = 0; i < count; ++i) {
        if (PathAt(i)->Line.Count() < 2) continue;
        const double d = std::fabs(DistanceFrom(i, point));
        if (d < bestDistance) {
            bestDistance = d;
            best = int32_t(i);
        }
    }
    selection.PathIndex = best >= 0 ? best : 0;
    selection.Locked = best >= 0 && bestDistance <= capture;
    return true;
}

bool PathTracker::SetSegment() {
    const MapLayoutPath* path = Path();
    if (path == nullptr) return false;
    const ULocus_TraverseSmall& line = path->Line;
    const uint32_t vertices = line.VertexCount();
    if (vertices < 2) return false;
    PathTrackState& s = *state_;
    // A segment needs two vertices, so with 5 of them the last index is 3. Short segments are
    // skipped forwards, but the last one is loaded whatever its length.
    uint32_t index = std::min(s.SegmentIndex, vertices - 2);
    ULine2S segment;
    for (;;) {
        segment.SetFromSegment(line.SegmentAt(index));
        if (segment.Length() >= kNoLength || index + 2 >= vertices) break;
        ++index;
    }
    s.Segment = segment;
    s.SegmentIndex = index;
    s.SegmentLength = segment.Length();
    // A long contour is walked segment by segment; its start is not summed again at every step.
    s.SegmentStart = layout_.Layout->LengthTo(PathIndex(), index);
    s.Remaining = PathLength() - s.SegmentStart - s.SegmentLength;
    s.SegmentHeading = UDegree(segment.Heading().Degrees());
    s.Valid = true;
    s.Serial = layout_.State->Serial;
    return true;
}

bool PathTracker::Locate(const FrameState& point, bool select) {
    const UVector::Coord2 p(point.x, point.y);
    if (select && Active) SelectNearestPath(p, point.Attitude.z, false);
    const MapLayoutPath* path = Path();
    if (path == nullptr || path->Line.Count() < 2) return false;
    const int32_t nearest = layout_.Layout->Nearest(PathIndex(), p, true);
    if (nearest < 0) return false;
    state_->SegmentIndex = uint32_t(nearest);
    // SetSegment comes first because it sets Valid and the serial; without them Evaluate would
    // call Locate again.
    if (!SetSegment() || !Evaluate(point)) return false;
    if (Active) {
        GuideLayoutState& selection = *layout_.State;
        const double difference = std::fabs(state_->HeadingDifference.Value());
        // The limit depends on the direction now held: a reversed tracker turns forward once the
        // difference is no more than kForwardBelow, a forward one turns round above kReverseAbove.
        selection.Reversed = selection.Reversed ? difference > kForwardBelow : difference > kReverseAbove;
    }
    return true;
}

bool PathTracker::Evaluate(const FrameState& point) {
    PathTrackState& s = *state_;
    if (!s.Valid || s.Serial != layout_.State->Serial) {
        if (!Locate(point, false)) return false;
    }
    const MapLayoutPath* path = Path();
    if (path == nullptr) return false;
    const ULocus_TraverseSmall& line = path->Line;
    const uint32_t vertices = line.VertexCount();
    if (vertices < 2 || s.SegmentIndex + 1 >= vertices) return false;
    const bool closed = line.IsClosed();
    const bool reversed = layout_.State->Reversed;
    const UVector::Coord2 p(point.x, point.y);

    double t = s.Segment.Project(p, false);
    // Beyond the segment's end the segment steps on until the point lies within one. One step per fix
    // falls behind where the layout's vertices lie closer than the distance driven between two fixes, and
    // the tracker would then measure the cross-track against a segment the vehicle has long passed.
    for (uint32_t steps = 0; steps < vertices; ++steps) {
        uint32_t index = s.SegmentIndex;
        // Steps go only in the driving direction, so a point that slips back the other way stays
        // on its segment with t outside 0 to 1.
        if (reversed && t < 0) {
            // One segment back; repeated points are passed over, since loading a segment skips them forwards.
            const auto back = [&](uint32_t i) -> uint32_t {
                if (i > 0) return i - 1;
                return closed ? vertices - 2 : i;
            };
            uint32_t next = back(index);
            for (uint32_t guard = 0; next != index && guard < vertices; ++guard) {
                if (ULine2S(line.SegmentAt(next).first, line.SegmentAt(next).second).Length() >= kNoLength)
                    break;
                const uint32_t before = back(next);
                if (before == next) break;
                next = before;
            }
            index = next;
        } else if (!reversed && t >= 1) {
            // The last segment starts at vertex vertices - 2. From there a ring goes on at 0,
            // while an open path stays put and lets t grow past 1.
            if (index + 2 < vertices)
                ++index;
            else if (closed)
                index = 0;
        }
        if (index == s.SegmentIndex) break;
        s.SegmentIndex = index;
        if (!SetSegment()) return false;
        t = s.Segment.Project(p, false);
    }

    s.T = t;
    s.SignedDistance = s.Segment.DistanceTo(p, false);
    // 90 minus the segment's heading brings it to the sense of Attitude.z: a segment heading of 0
    // becomes 90, and a vehicle at 100 differs by 10. Driven the other way at 265 the difference
    // is 175, and the error below becomes -5.
    s.HeadingDifference = UDegree(WrapDegrees(point.Attitude.z - (90.0 - s.SegmentHeading.Value())));
    s.XTrack = reversed ? -s.SignedDistance : s.SignedDistance;
    s.HeadingError =
        reversed ? UDegree(WrapDegrees(s.HeadingDifference.Value() - 180.0)) : s.HeadingDifference;
    // With 30 m before the segment, 20 in it, 50 after it and t at 0.25, along is 35 and other 65;
    // reversed driving swaps them as done and to go. Fraction stays measured from the path's first
    // vertex.
    const double along = s.SegmentStart + t * s.SegmentLength;
    const double other = (1 - t) * s.SegmentLength + s.Remaining;
    s.DistanceDone = reversed ? other : along;
    s.DistanceToGo = reversed ? along : other;
    const double length = PathLength();
    s.Fraction = along / (length < 0.001 ? 1.0 : length);
    s.Offset = p.Difference(s.Segment.PointAt(t, false));
    return true;
}

// Measures in the order of the path's vertices, not in the driving direction, from where the point
// projects onto the tracked segment; a negative distance walks back. The walk itself uses local
// copies, so it does not move the tracked segment.
UVector::Coord2 PathTracker::PointAhead(const UVector::Coord2& point, double distance, bool& found) {
    found = false;
    PathTrackState& s = *state_;
    if (!s.Valid || s.Serial != layout_.State->Serial) {
        FrameState at;
        at.x = point.x;
        at.y = point.y;
        // Only the segment: a point without a heading must not turn the direction round.
        const bool active = Active;
        Active = false;
        const bool located = Locate(at, false);
        Active = active;
        if (!located) return UVector::Coord2();
    }
    const MapLayoutPath* path = Path();
    if (path == nullptr) return UVector::Coord2();
    const ULocus_TraverseSmall& line = path->Line;
    const uint32_t vertices = line.VertexCount();
    if (vertices < 2) return UVector::Coord2();
    found = true;
    const bool closed = line.IsClosed();

    uint32_t index = s.SegmentIndex;
    ULine2S segment = s.Segment;
    double t0 = segment.Project(point, false);
    double length = segment.Length();
    double L = std::fabs(distance);
    // A ring is walked round once at most.
    const double total = PathLength();
    // On a ring of 100 m a distance of 250 becomes 50.
    if (closed && total >= kNoLength && L > total) L = std::fmod(L, total);
    const uint32_t steps = 2 * vertices + 2;

    if (distance < 0) {
        for (uint32_t step = 0; step < steps; ++step) {
            if (length >= kNoLength && t0 - L / length >= 0) return segment.PointAt(t0 - L / length, false);
            if (index == 0 && !closed)
                return length >= kNoLength ? segment.PointAt(t0 - L / length, false) : segment.start;
            index = index == 0 ? vertices - 2 : index - 1;
            // The part behind the point is used up first: at 0.25 of a 20 m segment, 5 of 12 m go,
            // and the other 7 are walked from the end of the previous segment.
            L -= t0 * length;
            t0 = 1;
            segment.SetFromSegment(line.SegmentAt(index));
            length = segment.Length();
        }
        return segment.start;
    }
    for (uint32_t step = 0; step < steps; ++step) {
        if (length >= kNoLength && t0 + L / length <= 1) return segment.PointAt(t0 + L / length, false);
        if (index + 2 >= vertices && !closed)
            return length >= kNoLength ? segment.PointAt(t0 + L / length, false) : segment.PointAt(1, false);
        index = index + 2 >= vertices ? 0 : index + 1;
        L -= (1 - t0) * length;
        t0 = 0;
        segment.SetFromSegment(line.SegmentAt(index));
        length = segment.Length();
    }
    return segment.PointAt(1, false);
}

double PathTracker::DistanceAlong() const {
    return state_->SegmentStart + state_->T * state_->SegmentLength;
}

// Counted in the path's own order whatever Reversed says, unlike DistanceDone, and as old as the
// last Evaluate.
double PathTracker::DistanceFromStart(bool fromEnd) const {
    if (!fromEnd) return DistanceAlong();
    return (1 - state_->T) * state_->SegmentLength + state_->Remaining;
}

UVector::Coord2 PathTracker::EndState(bool& onPath, double& heading) const {
    const PathTrackState& s = *state_;
    const MapLayoutPath* path = Path();
    const uint32_t vertices = path != nullptr ? path->Line.VertexCount() : 0;
    const bool closed = path != nullptr && path->Line.IsClosed();
    const bool first = s.SegmentIndex == 0;
    const bool last = s.SegmentIndex + 2 >= vertices;
    // Only an open path can be left, before its first segment or past its last; on a ring a T
    // outside 0 to 1 still counts as on the path.
    onPath = s.Valid && (closed || !((first && s.T < 0) || (last && s.T > 1)));
    const bool reversed = layout_.State->Reversed;
    // The heading of the drive along the segment, 180 degrees more when reversed. It is not
    // wrapped: a segment heading of 0 gives 270 in reverse, not -90.
    heading = (reversed ? 270.0 : 90.0) - s.SegmentHeading.Value();
    return s.Segment.PointAt(s.T, true);
}
