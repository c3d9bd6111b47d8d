// The operator's RTK base-station positions and their list, kept in "Base.ini" in the data folder.
#pragma once

#include "GPSTreeType.h"
#include "UString.h"
#include "UVector.h"

#include <cstdint>

class UItem;

namespace GPS {

// One base-station position.
class Base {
public:
    // Named "Default " and the local date and time of construction.
    Base();

    // The node's name is the record's name; then Longitude, Latitude, Elevation, Number and Delay.
    // Gives true.
    bool Serialize(UItem& node, uint8_t write);

    UVector::Coord3
        Position;        // x longitude, y latitude (degrees, WGS84, negative west and south), z height (m)
    uint8_t Number = 1;  // station number in a group of bases sharing a channel
    double Delay = 0.03; // transmission delay of this base's frames, s
    UString Name;
};

// The stations in list order with the selected one.
class BaseList : public GPSListType<Base> {
public:
    // "Current", then the section "Base" with one child per record (the list resized to the file's
    // count on reading). Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // The index of the selected base, stored as it is whatever the count.
    uint16_t Current = 0;

    // The record at Current, or record 0 when Current is past the end (made when the list is empty).
    GPS::Base& CurrentBase() { return Item(Current < Count() ? Current : 0); }
};

} // namespace GPS
