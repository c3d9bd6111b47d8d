#include "CurrentSetup.h"

#include "GuideData.h"

namespace CAN {

VehicleSetup* CurrentSetup::Vehicle() {
    GuideData* data = GuideData::Instance();
    // Current() would make a record in an empty list: the guidance thread never grows the GUI's lists.
    if (data == nullptr || data->Vehicles.Count() == 0) return nullptr;
    return &data->Vehicles.Current().Setup();
}

ImplementSetup* CurrentSetup::Implement() {
    GuideData* data = GuideData::Instance();
    if (data == nullptr || data->Implements.Count() == 0) return nullptr;
    return &data->Implements.Current().Setup();
}

uint8_t CurrentSetup::SteerType() {
    static const uint8_t fresh = VehicleSetup().SteerType;
    const VehicleSetup* vehicle = Vehicle();
    return vehicle != nullptr ? vehicle->SteerType : fresh;
}

uint8_t CurrentSetup::ImplementControlType() {
    static const uint8_t fresh = ImplementSetup().ControlType;
    const ImplementSetup* implement = Implement();
    return implement != nullptr ? implement->ControlType : fresh;
}

uint8_t CurrentSetup::SprayControlType() {
    static const uint8_t fresh = ApplicatorSetup().Type;
    const ImplementSetup* implement = Implement();
    return implement != nullptr ? implement->Applicator.Type : fresh;
}

} // namespace CAN
