// The working list of the path offset of runlines: one vertex per segment of the line being offset, in a
// ring list that is closed for closed runlines. The offset runs on trims (how far each segment's ends have
// moved along it) and moves the segments sideways only once, at the end.
#pragma once

#include "UAngle.h"
#include "UList.h"
#include "UVector.h"

class GPSRunline_LineSeg;
using GPSRunline_LineSegList = UList<GPSRunline_LineSeg>;
struct GPSRunline_OffsetSlot;

// One vertex and the segment that leaves it. A vertex without a predecessor has turn 0 and tangent 0.
class GPSRunline_LineSeg : public UListObject<GPSRunline_LineSeg> {
public:
    UVector::Coord2 Point;    // start of the segment
    double Length = 0.0;      // metres
    URadian Heading;          // counter-clockwise from +x; set through SetHeading
    bool Break = false;       // bit 1 of the source point's flags
    bool GrownRight = false;  // corner trimmed by the smoothing pass of positive sign
    bool GrownLeft = false;   // corner trimmed by the smoothing pass of negative sign
    double StartTrim = 0.0;   // metres the start has moved forward
    double EndTrim = 0.0;     // metres the end has moved back
    URadian Turn;             // heading minus the predecessor's, in (-pi, pi]
    double TurnTangent = 0.0; // tan(-Turn / 2)
    // While the main offset runs: its record of this vertex, told when the vertex goes.
    GPSRunline_OffsetSlot* Slot = nullptr;

    GPSRunline_LineSeg() = default;
    // A copy belongs to no list; it has the vertex's slot, which is none outside the main offset.
    GPSRunline_LineSeg(const GPSRunline_LineSeg&) = default;
    GPSRunline_LineSeg& operator=(const GPSRunline_LineSeg&) = default;
    ~GPSRunline_LineSeg() override;

    // An offset makes and drops vertices by the thousand: they come from a free list of the thread's own.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;

    // What is left of the segment between its trims.
    double TrimmedLength() const { return Length - StartTrim - EndTrim; }
    void SetHeading(URadian heading) {
        Heading = heading;
        direction_ = UVector::Coord2(heading.Cos(), heading.Sin());
    }
    // Unit vector along the heading, worked out once for each heading.
    const UVector::Coord2& Direction() const { return direction_; }

    // Turn and tangent from the predecessor. True when the turn is a reversal (outside [-3.1415, 3.1415]).
    bool UpdateTurn();

    // Removes the reversal at vertex (which has a predecessor): the shorter of the two segments cancels
    // against the longer one, which keeps the rest; equal ones both go. Gives the vertex whose corner
    // changed, or none when the list ran empty.
    static GPSRunline_LineSeg* MergeReversal(GPSRunline_LineSeg* vertex);
    // UpdateTurn and MergeReversal from vertex until its corner is no reversal. Gives the vertex reached,
    // or none when the list ran empty.
    static GPSRunline_LineSeg* ResolveReversals(GPSRunline_LineSeg* vertex);

private:
    UVector::Coord2 direction_{1.0, 0.0}; // of a heading of 0
};

// Puts zero-length vertices into every corner on the outer side of offset (metres, positive to the right)
// so that the corner grows as an arc of pieces about 2 m long at the full offset.
void InsertCornerArcs(GPSRunline_LineSegList& list, double offset);

// The main offset on the trims: |offset| metres towards the side of its sign, removing the segments that
// vanish on the way (at 1 mm) and the reversals they leave. The segments themselves do not move. False
// when the list collapses to a single vertex or runs empty.
bool OffsetTrims(GPSRunline_LineSegList& list, double offset);
