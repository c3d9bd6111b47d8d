#include "GuideData.h"

#include "UDBFileText.h"
#include "UItem.h"
#include "UPlatform.h"
#include "UShellServices.h"

#include <algorithm>
#include <mutex>

namespace {

constexpr uint32_t kLinkBaud = 115200;
constexpr uint32_t kBoxBaud = 19200;

// Default ports: on the cab's embedded system the interface module, the receivers and the box link sit on
// other ports than on a desktop.
struct DefaultPorts {
    uint8_t Interface;
    uint8_t Receiver;
    uint8_t Box;
};

DefaultPorts PortsOfThisSystem() {
    if (GetSystemKind() == 2) return {2, 1, 0};
    return {8, 7, 6};
}

// The child named key (any letter case), or null.
UItem* FindChild(UItem& node, const char* key) {
    const int16_t index = node.IndexOfName(UString(key));
    return index < 0 ? nullptr : &node.ChildAt(static_cast<uint32_t>(index));
}

// A list with a current index on one node: the index under its key, then the records as the node's
// unnamed items (keys and items share the node's children, so the items are told apart by having no name).
template <class List, class Serializer>
void SerializeFrameList(List& list, UItem& node, uint8_t write, const char* indexKey, Serializer serialize) {
    if (write) {
        node.SetCount(0);
        uint16_t index = list.CurrentIndex();
        UDBase::WriteUInt16(node, indexKey, &index);
        for (uint32_t i = 0; i < list.Count(); ++i)
            serialize(list.At(i), node.Append());
        return;
    }
    uint16_t index = 0;
    UDBase::ReadUInt16(node, indexKey, &index, 0);
    uint32_t items = 0;
    for (uint32_t i = 0; i < node.Count(); ++i)
        if (node.ChildAt(i).Name().IsEmpty()) ++items;
    list.SetCount(items);
    list.SetCurrentIndex(index < items ? index : 0);
    uint32_t item = 0;
    for (uint32_t i = 0; i < node.Count(); ++i)
        if (node.ChildAt(i).Name().IsEmpty()) serialize(list.At(item++), node.ChildAt(i));
}

} // namespace

GuideData::GuideData() {
    SetFarmSource(&farmSource_);
}

GuideData::~GuideData() {
    SetFarmSource(nullptr);
}

bool GuideData::Serialize(UItem& node, uint8_t write) {
    const DefaultPorts defaults = PortsOfThisSystem();

    // 1. The interface module's links.
    PCManagerSetup& pc = *Interface.Setup;
    if (write)
        pc.Serialize(UDBase::OpenKey(node, UString("PC")), write);
    else if (UItem* child = FindChild(node, "PC"))
        pc.Serialize(*child, write);
    else
        pc.Com = UCommPortSetup(defaults.Interface, kLinkBaud);

    // 2. The serial box link.
    if (write)
        UCommPortSetup::Serialize(MerivanePort, UDBase::OpenKey(node, UString("Merivane")), write);
    else if (UItem* child = FindChild(node, "Merivane"))
        UCommPortSetup::Serialize(MerivanePort, *child, write);
    else
        MerivanePort = UCommPortSetup(defaults.Box, kBoxBaud);

    // 3. The correction client's settings, under its lock: the guidance cycle uses them meanwhile. A
    // credential that could not be sealed is written empty, which makes the block's write a failure.
    bool sealed = true;
    {
        std::lock_guard<UCriticalSection> guard(Ntrip);
        sealed = Ntrip.setup.Serialize(UDBase::OpenKey(node, UString("NTRIP")), write);
    }

    // 4. Products.
    if (write)
        SerializeProducts(UDBase::OpenKey(node, UString("Product")), write);
    else if (UItem* child = FindChild(node, "Product"))
        SerializeProducts(*child, write);

    // 5, 6. Vehicles and implements.
    SerializeFrameList(
        Vehicles, UDBase::OpenKey(node, UString("Vehicle")), write, "VehicleNo",
        [write](VehicleTypeStatic& vehicle, UItem& item) { vehicle.Setup().Serialize(item, write); });
    SerializeFrameList(
        Implements, UDBase::OpenKey(node, UString("Implement")), write, "ImplementNo",
        [write](ImplementTypeStatic& implement, UItem& item) { implement.Serialize(item, write); });

    // 7. The farm tree, with the current field loaded whole.
    if (write) {
        Farms.Save();
    } else {
        Farms.SetName(DataFolder.ConcatChars("\\Farm"));
        Farms.Load();
        if (GPSField* field = CurrentField()) field->LoadAll();
    }

    // 8. Receivers: each item holds the port, then the receiver's settings. Reading always reads two.
    UItem& receivers = UDBase::OpenKey(node, UString("GPS"));
    if (write) {
        receivers.SetCount(Receivers.Count());
        for (uint32_t i = 0; i < Receivers.Count(); ++i) {
            UItem& item = receivers.ChildAt(i);
            UCommPortSetup::Serialize(Ports.At(i).settings, item, write);
            Receivers.At(i).Serialize(item, write);
        }
    } else {
        for (uint32_t i = 0; i < 2; ++i) {
            UCommPortSetup& port = Ports.At(i).settings;
            port = UCommPortSetup(defaults.Receiver, kLinkBaud);
            GPS::Receiver& receiver = Receivers.At(i);
            if (i < receivers.Count()) {
                UItem& item = receivers.ChildAt(i);
                UCommPortSetup::Serialize(port, item, write);
                receiver.Serialize(item, write);
            } else {
                UStringValue missing;
                receiver.Serialize(missing, write);
            }
            receiver.IsBase = false;
        }
    }

    // 9. The base receiver.
    BaseReceiver.Serialize(UDBase::OpenKey(node, UString("GPSBase")), write);
    return sealed || !write;
}

bool GuideData::LoadBaseStations() {
    if (DataFolder.IsEmpty()) return false;
    UDBFileText file(DataFolder.ConcatChars("\\Base.ini"));
    if (!file.Load()) return false;
    return BaseStations.Serialize(file, 0);
}

bool GuideData::SaveBaseStations() {
    if (DataFolder.IsEmpty()) return false;
    UDBFileText file(DataFolder.ConcatChars("\\Base.ini"));
    return BaseStations.Serialize(file, 1) && file.Save();
}

bool GuideData::SerializeProducts(UItem& node, uint8_t write) {
    return Products.Serialize(node, write);
}

bool GuideData::SerializeBins(UItem& node, uint8_t write) {
    BinList& bins = CurrentImplement()->Applicator.Bins;
    UItem& list = UDBase::SubKey(node, "Bin", write);
    if (write) {
        list.SetCount(bins.Count());
        for (uint32_t i = 0; i < bins.Count(); ++i)
            bins.At(i).State().SerializeLevel(list.ChildAt(i), write);
        return true;
    }
    // A file with fewer items than bins leaves the other bins as they are.
    const uint32_t n = std::min(bins.Count(), list.Count());
    for (uint32_t i = 0; i < n; ++i)
        bins.At(i).State().SerializeLevel(list.ChildAt(i), write);
    return true;
}

NodeSetup& GuideData::GetNodeSetup(uint8_t which) {
    if (which == 0) return CurrentVehicle()->Setup();
    return CurrentImplement()->Setup();
}
