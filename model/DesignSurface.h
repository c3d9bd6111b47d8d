// Evaluating an application map at a position: the design surface's triangles, the plane and the contour
// rule, with a per-caller record that remembers the triangle it used last.
#pragma once

#include "ApplicationMap.h"
#include "GPSPoint.h"

#include <cstdint>

// Display types of the evaluation.
constexpr int kDisplaySurveyed = 1; // the first height
constexpr int kDisplayDesign = 2;   // the second height: design height, or the plane's
constexpr int kDisplayCutFill = 3;  // second height minus first

// One caller's evaluation record. The point receives the evaluated position, the height of the display
// type in z and the second height in Second.z. Keep one record per evaluation point: its triangle cache
// is only worth something while the point moves little between calls.
class ApplicationMap_Point : public GPSPoint {
public:
    uint32_t Stamp = 0;    // the map's load stamp at the last evaluation
    int32_t Triangle = -1; // triangle used last, -1 for none
    bool Valid = false;
    bool SurfaceFound = false;
    bool Inside = false;
};
