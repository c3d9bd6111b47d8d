#include "ISODrivers.h"

#include "ISOModule.h"
#include "ISOSprayer.h"

namespace CAN::ISO {

Module_ISO* MakeDevice(uint64_t name) {
    return new Module_Passive(name);
}

Module_ISO* MakeDriver(Cordavik::IsoDriver driver) {
    switch (driver) {
    case Cordavik::IsoDriver::EUSprayer:
        return new Module_EUSprayer;
    case Cordavik::IsoDriver::Jacto_Spray:
        return new Module_Jacto_Spray;
    default:
        return nullptr;
    }
}

void InstallDrivers() {
    Cordavik::SetIsoDriverMaker(&MakeDriver);
    Manager_ISO::SetDeviceFactory(&MakeDevice);
}

} // namespace CAN::ISO
