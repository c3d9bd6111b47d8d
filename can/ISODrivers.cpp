/*
 * Turns a driver kind, or the NAME a device claims an address with, into a newly allocated ISO
 * module that the caller takes over. Both makers take effect through InstallDrivers, which has to
 * run before modules are reset or discovered.
 */
#include "ISODrivers.h"

#include "ISOModule.h"
#include "ISOSprayer.h"
#include "ISOSteering.h"

namespace CAN::ISO {

Module_ISO* MakeDevice(uint64_t name) {
    switch (name) {
    case Module_AGCO_MT::kName:
        return new Module_AGCO_MT;
    case Module_Trimble_EZSteer::kName:
        return new Module_Trimble_EZSteer;
    case Module_Topcon_MDU::kName:
        return new Module_Topcon_MDU;
    // An unknown NAME still gets a module, so the foreign node's address can be followed.
    default:
        return new Module_Passive(name);
    }
}

Module_ISO* MakeDriver(Cordavik::IsoDriver driver) {
    switch (driver) {
    case Cordavik::IsoDriver::SD_PVED_CL:
        return new Module_SD_PVED_CL;
    case Cordavik::IsoDriver::AGCO_MT:
        return new Module_AGCO_MT;
    case Cordavik::IsoDriver::AGCO_Fendt:
        return new Module_AGCO_Fendt;
    case Cordavik::IsoDriver::AGCO_Lexion:
        return new Module_AGCO_Lexion;
    case Cordavik::IsoDriver::Topcon_MDU:
        return new Module_Topcon_MDU;
    case Cordavik::IsoDriver::EUSprayer:
        return new Module_EUSprayer;
    case Cordavik::IsoDriver::Jacto_Spray:
        return new Module_Jacto_Spray;
    default:
        return nullptr;
    }
    return nullptr;
}

void InstallDrivers() {
    Cordavik::SetIsoDriverMaker(&MakeDriver);
    Manager_ISO::SetDeviceFactory(&MakeDevice);
}

} // namespace CAN::ISO
