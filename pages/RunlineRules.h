#pragma once

// What the runline strip and the runline list work out, apart from their widgets: when a line has all
// its points and which point comes next, which recording buttons the strip shows, where a marked point
// lies, the line at right angles to an A-B line, a delete that keeps each set's current line, and which
// import a file takes.

#include "UString.h"
#include "UVector.h"

#include <cstdint>

class GPSLayout;
class GPSRunline;

namespace RunlineRules {

// Whether a runline of the type holds its full set of points: two for an A-B line, three for a circle,
// one for every other type.
bool IsComplete(uint32_t type, uint32_t points);

// The point button the strip offers for the parallel line in use (none for a contour, which is driven).
enum class PointButton : uint8_t { None, A, B, C };
PointButton NextPoint(uint32_t type, uint32_t points);

// The recording buttons' visibility: the first row of the table that matches.
enum class Visibility : uint8_t { Unchanged, Shown, Hidden };
struct RecordState {
    bool Paused = false;
    bool WhenApplying = false;
    bool Recording = false;
    bool Offered = false; // racetrack mode, a boundary being recorded, or a contour as the line
};
struct RecordButtons {
    Visibility WhenSpraying, Record, RecordPoint, Pause, Stop;
};
RecordButtons RecordButtonsFor(const RecordState& state);

// The implement's centre beside the vehicle: the vehicle point and the implement's lateral offset (to
// the right, metres) turned by the vehicle heading (degrees clockwise from grid north).
UVector::Coord3 PointBeside(const UVector::Coord3& vehicle, double heading, double implementOffset);

// Through the source's first point at right angles to its first segment, turned clockwise, a hundred
// times as long. False, target untouched, when the source has fewer than two points.
bool MakePerpendicular(const GPSRunline& source, GPSRunline& target);

// Removes runline number from the layout; each set's current number that lay after it moves with its
// line, so that the line guided on stays the same. False when there is no such runline.
bool DeleteRunline(GPSLayout& layout, uint32_t number);

// A runline import by the file's own extension, whatever its case.
enum class RunlineFile : uint8_t { Database, Shapefile, Other };
RunlineFile KindOfRunlineFile(const UString& path);

// A list row's name: the runline's, or the translated "No Name" between double quotes.
UString RowName(const UString& name);

} // namespace RunlineRules
