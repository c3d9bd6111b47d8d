#pragma once

// What the job page computes, apart from its window: the grid's texts, the bin comparison behind the
// product question, the index rule after a delete, and the slope and plane arithmetic of the application
// tab.

#include "UString.h"
#include "UVector.h"

#include <cstdint>

class BinList;
struct BinSetup;
class GPSJob;

namespace JobRules {

// "12.34 Ha / 56 L" once the trail is loaded, else "?.?? Ha / 56 L".
UString AppliedText(bool trailLoaded, double coveredSquareMetres, double totalApplied);
// The earliest harvest date as the grid shows it, "yyyy/mm/dd".
UString EhdText(const GPSJob& job);

// Whether two bin setups hold the same products and settings (title, products, product, size, colour,
// unit, rates, alarms, limits).
bool SameBinSetup(const BinSetup& a, const BinSetup& b);
// Same count and every pair in order the same.
bool SameBins(const BinList& a, const BinList& b);

// The current index after the job at current was removed from a list now holding count jobs.
uint32_t IndexAfterDelete(uint32_t current, uint32_t count);

// A compass bearing (clockwise from grid north) brought into 0 .. 360 by one turn.
double NormalBearing(double degrees);
// The compass bearing of to seen from from.
double CompassBearing(const UVector::Coord2& from, const UVector::Coord2& to);

// Main slope in percent and bearing in degrees from the reference point r to the ground point g; false
// (nothing set) when the two are less than 1 m apart.
bool MainSlope(const UVector::Coord3& r, const UVector::Coord3& g, double& slopePercent, double& bearing);
// Cross slope in percent of g, across the main slope line through r with the bearing and the main slope
// (percent); 0 when g is less than 1 m off the line. Positive rises to the right of the main slope.
double CrossSlope(const UVector::Coord3& r, double bearingDegrees, double mainPercent,
                  const UVector::Coord3& g);

// The stored slope vector (rise per metre east and north) of a plane with a compass bearing and main and
// cross slopes in percent, and back.
UVector::Coord2 SlopeVector(double bearingDegrees, double mainPercent, double crossPercent);
void SlopesFromVector(const UVector::Coord2& slope, double bearingDegrees, double& mainPercent,
                      double& crossPercent);

// Which controls of the application tab a map type shows.
struct TypeVisibility {
    bool Load = false;  // the memo, the reference-point adjust group and the load button
    bool Slope = false; // the two slope panels
    bool Cross = false; // the cross slope group and the bearing edit with its labels
};
TypeVisibility VisibilityFor(int typeIndex);

} // namespace JobRules
