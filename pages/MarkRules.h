#pragma once

// What the mark page works out, apart from its widgets: a mark's label from its button, the texts of the
// mark list's positions, the fence offset, the swath mismatch test, the name a shapefile export writes
// to, and the texts of the planting section list.

#include "UString.h"

#include <cstdint>

class GPSLayout;
class GPSPoint;

namespace MarkRules {

// A mark's kind from its button's caption as the form holds it (untranslated): a leading "=", which names
// the button's picture, is dropped.
UString LabelOfCaption(const UString& caption);

// The mark list's coordinate forms; the geographic two only in a farm with a UTM zone.
enum : uint8_t { kGrid = 0, kDecimalDegrees = 1, kDegreesMinutesSeconds = 2 };

// An angle in degrees rounded to a tenth of an arc second and split: its sign ('-' below zero, else '+'),
// whole degrees, whole minutes and the seconds.
struct Dms {
    char Sign;
    double Degrees, Minutes, Seconds;
};
Dms SplitDms(double degrees);

// The "Detail" text of a mark at grid x, y, z in the form (grid whatever the form without a zone).
UString PositionText(uint8_t form, uint16_t zone, double x, double y, double z);
// The "Radius" text: the radius, and "*" for a mark joined to the one before.
UString RadiusText(const GPSPoint& mark);

// The offset that keeps the implement's edge on the fence when the swath grows from the width the current
// runline was made with: half the difference, to the right of the line for a fence on the left.
double FenceOffset(bool fenceOnLeft, double swath, double runlineWidth);

// The swath mismatch warning: the layout has a runline, the current one is not a racetrack, and the
// implement's working width is not the layout's swath width.
bool SwathMismatch(GPSLayout& layout, double workingWidth);

// The name an export writes to: the chosen path with its own ".shp" ending (any case) cut, its folder
// kept; empty when no file name is left.
UString ShapefileBase(const UString& path);

// A planting section's plot number, empty for a section that is not planted.
UString PlotNumberText(int32_t plotNo);

} // namespace MarkRules
