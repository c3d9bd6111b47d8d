/*
 * Joins module discovery on the two CAN buses to the vehicle and implement role nodes. An added
 * module arrives through ModuleAdded, which binds the roles again from both module lists.
 * ResetModules switches engaged controllers off, empties the roles and creates the ISO driver that
 * fits the steering type. Service runs the buses first and then both nodes' supervision. Steering
 * and spray types are read from CurrentSetup, so working setups have to be installed before a
 * reset for their values to count.
 */
#include "Cordavik.h"

#include "CurrentSetup.h"
#include "ImplementSetup.h"
#include "UShellServices.h"
#include "VehicleSetup.h"

#include <atomic>

namespace {

std::atomic<Cordavik::IsoDriverMaker> installedMaker{nullptr};

using IsoDriver = Cordavik::IsoDriver;

// The ISO steering drivers with the steering type that asks for each.
struct SteeringDriver {
    uint8_t steerType;
    IsoDriver driver;
    uint64_t name;
};

// One row ties a steering type to the driver to make and to the NAME that driver is later
// recognised by. ResetModules looks up by NAME and CreateSteeringDriver by type: type 6 makes
// AGCO_Fendt, while type 5 has no row and so gets no steering driver.
constexpr SteeringDriver kSteeringDrivers[] = {
    {3, IsoDriver::SD_PVED_CL, Cordavik::kName_SD_PVED_CL},
    {4, IsoDriver::AGCO_MT, Cordavik::kName_AGCO_MT},
    {6, IsoDriver::AGCO_Fendt, Cordavik::kName_AGCO_Fendt},
    {10, IsoDriver::EUSprayer, Cordavik::kName_EUSprayer},
    {11, IsoDriver::AGCO_Lexion, Cordavik::kName_AGCO_Lexion},
    {12, IsoDriver::Topcon_MDU, Cordavik::kName_Topcon_MDU},
};

const SteeringDriver* SteeringDriverOfName(uint64_t name) {
    for (const SteeringDriver& entry : kSteeringDrivers)
        if (entry.name == name) return &entry;
    return nullptr;
}

const SteeringDriver* SteeringDriverOfType(uint8_t steerType) {
    for (const SteeringDriver& entry : kSteeringDrivers)
        if (entry.steerType == steerType) return &entry;
    return nullptr;
}

// Switches a controller off when it is on or waits for an engage to be confirmed.
void SwitchOff(ControlModule::Control* control) {
    if (control != nullptr && (control->IsPowered() || control->IsModeActive())) control->SetEngage(0);
}

} // namespace

Cordavik::IsoDriverMaker Cordavik::SetIsoDriverMaker(IsoDriverMaker maker) {
    return installedMaker.exchange(maker);
}

Cordavik::Cordavik(ControlNode_Vehicle& vehicle, ControlNode_Implement& implement)
    : vehicleNode_(&vehicle), implementNode_(&implement) {}

Cordavik::~Cordavik() {
    // The nodes are already gone; the modules and the port are still here.
    SwitchOffControllers(nullptr, nullptr);
    KorvexVehicleModule = nullptr;
    ImplementRoleModule = nullptr;
}

void Cordavik::SetWorkingSetups(VehicleSetup* vehicle, ImplementSetup* implement) {
    CAN::CurrentSetup::Install(vehicle, implement);
}

bool Cordavik::Service() {
    // A nested call, made while the buses or nodes are being served, returns here instead of
    // re-entering them.
    if (inService_) return false;
    inService_ = true;
    const bool buses = PCManager::Service();
    // Each result is stored first, so a false from the buses does not skip the nodes' supervision.
    const bool vehicle = vehicleNode_->Update();
    const bool implement = implementNode_->Update();
    inService_ = false;
    return buses && vehicle && implement;
}

void Cordavik::ModuleAdded(CAN::Module* module) {
    (void)module;
    RefreshRoles();
}

bool Cordavik::RefreshRoles() {
    // While discovery settles after a reset the roles are bound without starting; the service starts
    // them once it has.
    return AssignRoles(!justReset_);
}

void Cordavik::SwitchOffControllers(ControlModule::Control* except1, ControlModule::Control* except2) {
    const auto visit = [&](CAN::Module* module) {
        auto* control = module != nullptr ? dynamic_cast<ControlModule::Control*>(module) : nullptr;
        if (control != except1 && control != except2) SwitchOff(control);
    };
    for (uint32_t i = 0; i < OwnBus().Modules().Count(); ++i)
        visit(OwnBus().Modules().Get(i));
    for (uint32_t i = 0; i < IsoBus().Modules().Count(); ++i)
        visit(IsoBus().Modules().Get(i));
}

bool Cordavik::ResetModules() {
    // The modules are about to go: nothing may stay engaged on them, nor a node think it is.
    ControlModule::Control* vehicleControl = vehicleNode_->Modules.Control.Get();
    // Both controllers are fetched before the lists are emptied, because the links read as empty
    // once the modules are gone.
    ControlModule::Control* implementControl = implementNode_->Modules.Control.Get();
    if (!SimulateMode.load()) {
        if (vehicleNode_->IsEngaged(false)) vehicleNode_->Engage(false, false);
        if (implementNode_->IsEngaged(false)) implementNode_->Engage(false, false);
    }
    // Reaches controllers that no role holds, such as one whose binding was replaced by a later
    // module.
    SwitchOffControllers(vehicleControl, implementControl);

    PCManager::ResetModules();
    vehicleNode_->Modules.Clear();
    implementNode_->Modules.Clear();
    KorvexVehicleModule = nullptr;
    ImplementRoleModule = nullptr;
    PCManager::ResetModules();

    const uint8_t steerType = CAN::CurrentSetup::SteerType();
    // Keeps a steering driver that already fits the type and deletes those of other types; modules
    // with other NAMEs stay. The index stands still after DeleteAt because the next entry moves
    // into the freed slot.
    bool found = false;
    UArrayPtr<CAN::Module_ISO>& iso = IsoBus().Modules();
    for (uint32_t i = 0; i < iso.Count();) {
        CAN::Module_ISO* module = iso.Get(i);
        const SteeringDriver* entry = module != nullptr ? SteeringDriverOfName(module->TypeCode()) : nullptr;
        if (entry == nullptr) {
            ++i;
        } else if (entry->steerType == steerType) {
            found = true;
            ++i;
        } else {
            iso.DeleteAt(i);
        }
    }
    // Created after the roles were cleared, because adding the driver binds them straight away.
    if (!found) CreateSteeringDriver(steerType);

    vehicleNode_->ResetNavAttitude();
    implementNode_->ResetNavAttitude();
    return true;
}

// The steering type is tried first, so the Jacto driver is made only when that type has no row in
// the table. The maker may return null, and then nothing is added.
void Cordavik::CreateSteeringDriver(uint8_t steerType) {
    const IsoDriverMaker maker = installedMaker.load();
    if (maker == nullptr) return;
    CAN::Module_ISO* driver = nullptr;
    if (const SteeringDriver* entry = SteeringDriverOfType(steerType))
        driver = maker(entry->driver);
    else if (CAN::CurrentSetup::SprayControlType() == kJactoSprayType)
        driver = maker(IsoDriver::Jacto_Spray);
    // Adding binds the roles at once.
    if (driver != nullptr) IsoBus().Add(driver);
}

// Binds on top of the existing links: an entry changes when a matching module turns up and is
// otherwise left alone. If several modules match one entry, the later one wins, except that the
// button box yields to a vehicle switch already bound. The ISO pass runs last, so an ISO steering
// driver displaces an own-bus controller.
bool Cordavik::AssignRoles(bool start) {
    ControlNode_ModuleList& vehicle = vehicleNode_->Modules;
    ControlNode_ModuleList& implement = implementNode_->Modules;
    UArrayPtr<CAN::Module_Ordanix>& own = OwnBus().Modules();
    for (uint32_t i = 0; i < own.Count(); ++i) {
        CAN::Module_Ordanix* module = own.Get(i);
        if (module == nullptr) continue;
        const uint64_t code = module->TypeCode();
        const auto named = [code](uint64_t name) { return CAN::Module_Ordanix::MatchesName(name, code); };
        // The Korvex controller enters itself into the implement's list when it takes a rate mode.
        if (named(CAN::Names::Korvex)) continue;
        if (named(CAN::Names::Ext_RunHold)) {
            implement.RunHold.Bind(module);
        } else if (named(CAN::Names::Ext_Engage_Vehicle)) {
            vehicle.Switch.Bind(module);
        } else if (named(CAN::Names::Ext_Engage_Implement)) {
            implement.Switch.Bind(module);
        } else if (named(CAN::Names::Button)) {
            implement.Button.Bind(module);
            // The button box stands in as vehicle switch only while none is bound. A dedicated
            // switch found earlier is kept, and one found later replaces the box through its plain
            // Bind.
            if (!vehicle.Switch) vehicle.Switch.Bind(module);
        } else {
            switch (code) {
            case 96:
                vehicle.Yield.Bind(module);
                break;
            case 66:
                vehicle.ExtInput.Bind(module);
                break;
            case 32:
                vehicle.Lightbar.Bind(module);
                break;
            case 113:
                implement.Spray2.Bind(module);
                break;
            case 112:
                implement.Spray.Bind(module);
                break;
            case 85:
            case 81:
                implement.Nav.Bind(module);
                // Runs on each binding pass, also for a nav unit bound before, so adding another
                // module resets the filter again.
                implementNode_->ResetNavAttitude();
                break;
            case 84:
            case 80:
                vehicle.Nav.Bind(module);
                vehicleNode_->ResetNavAttitude();
                break;
            case 65:
                implement.Switch.Bind(module);
                break;
            case 64:
                vehicle.Switch.Bind(module);
                break;
            case 18:
                vehicle.Temperature.Bind(module);
                break;
            case 16:
                vehicle.Angle.Bind(module);
                break;
            case 49:
            case 0xEF011E:
                implement.Control.Bind(module);
                break;
            case 0xEF1C03:
            case 0xEF011D:
            case 50:
            case 48:
                vehicle.Control.Bind(module);
                break;
            default:
                break;
            }
        }
    }
    ImplementRoleModule = implement.Nav.Module();

    UArrayPtr<CAN::Module_ISO>& iso = IsoBus().Modules();
    for (uint32_t i = 0; i < iso.Count(); ++i) {
        CAN::Module_ISO* module = iso.Get(i);
        if (module == nullptr) continue;
        const uint64_t name = module->TypeCode();
        if (name == kName_SD_PVED_CL) {
            // One module can fill several roles: Bind casts it to each function side, and a side
            // it lacks leaves that entry empty rather than keeping the earlier device.
            vehicle.Control.Bind(module);
            vehicle.Angle.Bind(module);
        } else if (name == kName_EUSprayer) {
            vehicle.Control.Bind(module);
            vehicle.Switch.Bind(module);
            vehicle.Angle.Bind(module);
        } else if (name == kName_AGCO_MT || name == kName_AGCO_Fendt || name == kName_AGCO_Lexion ||
                   name == kName_Topcon_MDU) {
            vehicle.Control.Bind(module);
        }
    }

    // Starting is repeated for modules already started, since each added module leads here again
    // once discovery has settled.
    if (start) {
        vehicleNode_->StartModules();
        implementNode_->StartModules();
    }
    return true;
}

bool Cordavik::SetVehicleNavZero(double x) {
    if (VehicleSetup* working = CAN::CurrentSetup::Vehicle()) {
        working->Nav.XZero = x;
        SettingsChanged();
    }
    return true;
}

bool Cordavik::SetImplementNavZero(double x) {
    if (ImplementSetup* working = CAN::CurrentSetup::Implement()) {
        working->Nav.XZero = x;
        SettingsChanged();
    }
    return true;
}

bool Cordavik::SetWheelCentre(int code) {
    if (vehicleNode_->OwnControl() == nullptr) return false;
    // Maps codes 0, 1 and 2 to turns of -1, 0 and 1. Control is known to be bound here, because
    // OwnControl gave a controller.
    vehicleNode_->Modules.Control->Turn(code - 1);
    return true;
}
