#include "ISODrivers.h"

#include "ISOModule.h"

namespace CAN::ISO {

Module_ISO* MakeDevice(uint64_t name) {
    return new Module_Passive(name);
}

Module_ISO* MakeDriver(Cordavik::IsoDriver driver) {
    switch (driver) {
    default:
        return nullptr;
    }
}

void InstallDrivers() {
    Cordavik::SetIsoDriverMaker(&MakeDriver);
    Manager_ISO::SetDeviceFactory(&MakeDevice);
}

} // namespace CAN::ISO
