/*
 * Saves or loads base-station records with one Serialize for both directions: nonzero write takes
 * the values from the members to the node, zero the other way round. The list hands each record
 * its own child node.
 */
#include "GPSBase.h"

#include "UDateTime.h"
#include "UItem.h"

namespace GPS {

Base::Base() : Name(UDateTime::Now().Format("Default yyyy/mm/dd hh:mi")) {}

bool Base::Serialize(UItem& node, uint8_t write) {
    if (write)
        node.SetName(Name);
    else
        Name = node.Name();
    UDBase::SerializeDouble(node, write, "Longitude", &Position.x, 0.0);
    UDBase::SerializeDouble(node, write, "Latitude", &Position.y, 0.0);
    UDBase::SerializeDouble(node, write, "Elevation", &Position.z, 0.0);
    UDBase::SerializeUInt8(node, write, "Number", &Number, 0);
    UDBase::SerializeDouble(node, write, "Delay", &Delay, 0.03);
    return true;
}

bool BaseList::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeUInt16(node, write, "Current", &Current, 0);
    UItem& section = UDBase::OpenKey(node, UString("Base"));
    // The counts are matched first because the loop below pairs record i with child i.
    if (write)
        section.SetCount(Count());
    else
        Resize(section.Count());
    for (uint32_t i = 0; i < section.Count(); ++i)
        Item(i).Serialize(section.ChildAt(i), write);
    return true;
}

} // namespace GPS
