// Runlines for the geometry tests.
#pragma once

#include "GPSRunline.h"
#include "UVector.h"

#include <cstdint>
#include <vector>

// A runline of the type through the points, every point joined to the one before it.
inline GPSRunline MakeRunline(uint32_t type, const std::vector<UVector::Coord2>& points,
                              bool closed = false) {
    GPSRunline runline;
    runline.Type = type;
    for (const UVector::Coord2& p : points) {
        GPSPoint& point = runline.AddPoint();
        point.x = p.x;
        point.y = p.y;
        point.SetConnected(true);
    }
    runline.SetClosed(closed);
    return runline;
}
