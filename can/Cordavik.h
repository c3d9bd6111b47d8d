#pragma once

// The bus coordinator: the CAN connection joined to the vehicle's and the implement's control roles. It
// decides which ISO device driver exists for the vehicle's steering type, binds every discovered module
// to a role by its type code or NAME, starts the bound modules, and once per guidance cycle serves the
// buses and both roles. The guidance thread derives from it.
//
// Everything here runs on the guidance thread; the nav-zero and wheel-centre operations arrive through
// its command queue.

#include "ControlNode.h"
#include "PCManager.h"

#include <cstdint>

struct ImplementSetup;
struct VehicleSetup;

class Cordavik : public PCManager {
public:
    // The ISO device drivers the coordinator creates itself: one for the vehicle's steering type, or the
    // sprayer's for the implement.
    enum class IsoDriver : uint8_t {
        SD_PVED_CL,
        AGCO_MT,
        AGCO_Fendt,
        EUSprayer,
        AGCO_Lexion,
        Topcon_MDU,
        Jacto_Spray
    };
    // Makes a driver of the kind, or null while that driver is not built. The ISO device drivers install
    // it; none is installed until they are.
    using IsoDriverMaker = CAN::Module_ISO* (*)(IsoDriver driver);
    static IsoDriverMaker SetIsoDriverMaker(IsoDriverMaker maker);

    // The NAMEs the ISO steering drivers answer, by which the roles are bound.
    static constexpr uint64_t kName_SD_PVED_CL = 0x0102030100860029ull;
    static constexpr uint64_t kName_AGCO_MT = 0xFC07950E00170090ull;
    static constexpr uint64_t kName_AGCO_Fendt = 0x0000A00800170220ull;
    static constexpr uint64_t kName_AGCO_Lexion = 0x0000A00800170221ull;
    static constexpr uint64_t kName_EUSprayer = 0xFC07950E00170093ull;
    static constexpr uint64_t kName_Topcon_MDU = 0x0000A00800170285ull;
    // The implement's spray control type of the sprayer whose ISO driver the coordinator creates.
    static constexpr uint8_t kJactoSprayType = 6;

    // Only keeps the two nodes: they may be built after the coordinator, and are gone before it.
    Cordavik(ControlNode_Vehicle& vehicle, ControlNode_Implement& implement);
    // Switches off every controller still engaged before the modules go.
    ~Cordavik() override;

    // One service of the buses, then each role's supervision; false while one is already running.
    bool Service() override;
    // Starts discovery over: every module deleted (anything engaged switched off first), the roles
    // emptied, the ISO driver of the vehicle's steering type created and both nav filters reset. Gives
    // true.
    bool ResetModules() override;
    // Binds the own-bus and ISO modules to the roles, then starts the roles' modules when start is set.
    // Gives true.
    bool AssignRoles(bool start) override;
    // After a module was added: binds again, starting the modules once discovery has settled.
    virtual bool RefreshRoles();
    void ModuleAdded(CAN::Module* module) override;

    // Sets the nav X zero of the guidance engine's working copy of the vehicle's (implement's) setup and
    // tells SettingsChanged, so that the change travels back to the pages' records through the settings
    // hand-over (the guidance thread never writes those). Give true.
    bool SetVehicleNavZero(double x);
    bool SetImplementNavZero(double x);
    // Code 0, 1 or 2 (20 degrees left, centre, 20 degrees right) to the maker's own vehicle controller;
    // false when none is bound.
    bool SetWheelCentre(int code);

    // The guidance engine's working copies of the setups, which the drivers read (CAN::CurrentSetup) and
    // the nav-zero operations set; null for none.
    void SetWorkingSetups(VehicleSetup* vehicle, ImplementSetup* implement);
    // The working copies changed on the guidance thread.
    virtual void SettingsChanged() {}

    ControlNode_Vehicle& VehicleNode() { return *vehicleNode_; }
    ControlNode_Implement& ImplementNode() { return *implementNode_; }

protected:
    ControlNode_Vehicle* vehicleNode_;
    ControlNode_Implement* implementNode_;

private:
    // Sends the off command to every controller on either bus that is still on, except those given.
    void SwitchOffControllers(ControlModule::Control* except1, ControlModule::Control* except2);
    void CreateSteeringDriver(uint8_t steerType);

    bool inService_ = false;
};
