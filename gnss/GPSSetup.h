#pragma once

// The receiver's setup and state records, as far as the guidance engine reaches them so far: the
// receiver drivers complete them.

#include "UDateTime.h"
#include "UVector.h"

#include <cstdint>

class UItem;

namespace GPS {

// A position with its motion.
struct CoordVector {
    UVector::Coord3 position;
    int32_t time = 0; // microsecond tick of the position
};

class _Setup {
public:
    // Reads or writes the receiver's settings below node. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    bool Base = false; // set for the base receiver object; cleared after every settings load, never stored
};

class _State {
public:
    CoordVector grid;       // projected position: x easting, y northing
    int16_t zone = 0;       // projection zone of grid
    UVector::Coord3 offset; // operator-set offset added to the position (east, north, height), metres
    UDateTime utc;          // receiver date and UTC time of day
};

} // namespace GPS
