/*
 * Turns a 64-bit module type code into a new driver object by way of one ordered table.
 * CreateModule asks FindModuleType for the first matching row and calls the maker in it.
 * InstallModuleFactory hands the same path to Module_Ordanix, so it has to run before that class
 * is asked to create modules from this table. Row order is part of the behaviour, because NAME
 * rows are compared under a mask and one code may fit several.
 */
#include "ModuleFactory.h"

#include "Module_ButtonSwitch.h"
#include "Module_Control.h"
#include "Module_ControlReichhardt.h"
#include "Module_ControlSD.h"
#include "Module_Korvex.h"
#include "Module_Nav.h"
#include "Module_Simple.h"

#include <iterator>

namespace CAN::Ordanix {

namespace {

using Kind = ModuleType::Kind;

// One instance per driver class gives the table a plain function pointer. The driver comes from
// new and is returned as a raw pointer, so its deletion falls to the receiver.
template <class T> Module_Ordanix* Make() {
    return new T;
}

// The navigation units serve the implement's guidance node or the vehicle's.
template <class T, uint8_t implement> Module_Ordanix* MakeNav() {
    T* nav = new T;
    // Set before the driver is handed out. Codes 85 and 84 both make a Module_Nav3 and differ just
    // in this value, 1 against 0.
    nav->Implement = implement;
    return nav;
}

// A driver adds itself by naming its maker in its row.
const ModuleType kTable[] = {
    {Kind::Name, Names::Korvex, "Module_Korvex", Names::Korvex, &Make<Module_Korvex>},
    // The button family, in the order its sub-factory tests them.
    {Kind::Name, Names::SwitchB, "Module_SwitchB", Names::SwitchB, &Make<Module_SwitchB>},
    {Kind::Name, Names::SwitchB_Simple, "Module_SwitchB_Simple", Names::SwitchB_Simple,
     &Make<Module_SwitchB_Simple>},
    {Kind::Name, Names::Button, "Module_Button", Names::Button, &Make<Module_Button>},
    {Kind::Name, Names::Button_Simple, "Module_Button_Simple", Names::Button_Simple,
     &Make<Module_Button_Simple>},
    {Kind::Name, Names::Ext_RunHold, "Module_Ext_RunHold", Names::Ext_RunHold, &Make<Module_Ext_RunHold>},
    {Kind::Name, Names::Ext_Engage_Vehicle, "Module_Ext_Engage_Vehicle", Names::Ext_Engage_Vehicle,
     &Make<Module_Ext_Engage_Vehicle>},
    {Kind::Name, Names::Ext_Engage_Implement, "Module_Ext_Engage_Implement", Names::Ext_Engage_Implement,
     &Make<Module_Ext_Engage_Implement>},
    {Kind::Name, Names::LoadCell, "Module_LoadCell", Names::LoadCell, &Make<Module_LoadCell>},
    {Kind::Code, 96, "Module_YieldCane", 96, &Make<Module_YieldCane>},
    {Kind::Code, 66, "Module_ExtInput", 66, &Make<Module_ExtInput>},
    {Kind::Code, 32, "Module_Lightbar", 32, &Make<Module_Lightbar>},
    {Kind::Code, 113, "Module_Mistraven_1", 113, &Make<Module_Mistraven_1>},
    {Kind::Code, 112, "Module_Mistraven", 112, &Make<Module_Mistraven>},
    {Kind::Code, 85, "Module_Nav3", 85, &MakeNav<Module_Nav3, 1>},
    {Kind::Code, 81, "Module_Nav", 81, &MakeNav<Module_Nav, 1>},
    {Kind::Code, 84, "Module_Nav3", 84, &MakeNav<Module_Nav3, 0>},
    {Kind::Code, 80, "Module_Nav", 80, &MakeNav<Module_Nav, 0>},
    {Kind::Code, 65, "Module_Switch_Implement", 65, &Make<Module_Switch_Implement>},
    {Kind::Code, 64, "Module_Switch", 64, &Make<Module_Switch>},
    {Kind::Code, 18, "Module_Temperature", 18, &Make<Module_Temperature>},
    {Kind::Code, 16, "Module_Angle", 16, &Make<Module_Angle>},
    {Kind::Code, 49, "Module_ControlVostrel", 49, &Make<Module_ControlVostrel>},
    {Kind::Code, 0xEF1C03, "Module_ControlReichhardt", 0xEF1C03, &Make<Module_ControlReichhardt>},
    // Both announce a vehicle steering controller.
    {Kind::Code, 50, "Module_Control", 48, &Make<Module_Control>},
    {Kind::Code, 48, "Module_Control", 48, &Make<Module_Control>},
    {Kind::Code, 0xEF011E, "Module_ControlSD_Implement", 0xEF011E, &Make<Module_ControlSD_Implement>},
    {Kind::Code, 0xEF011D, "Module_ControlSD", 0xEF011D, &Make<Module_ControlSD>},
};

Module_Ordanix* Create(uint32_t low, uint32_t high) {
    return CreateModule(low, high);
}

} // namespace

// Scans from the top and stops at the first hit, so a row moved above another can change which
// driver a code gets. Code 50 finds its own row, whose reported code is 48.
const ModuleType* FindModuleType(uint32_t low, uint32_t high) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t code = uint64_t(high) << 32 | low;
    for (const ModuleType& type : kTable) {
        if (type.kind == Kind::Name) {
            // NAME rows see all 64 bits. Code rows also require a zero high half, so a NAME whose
            // low half happens to be 64 is not taken for a Module_Switch.
            if (Module_Ordanix::MatchesName(type.code, code)) return &type;
        } else if (high == 0 && low == type.code) {
            return &type;
        }
    }
    return nullptr;
}

// Null stands for both an unknown code and a row without a maker, so callers have to test the
// result.
Module_Ordanix* CreateModule(uint32_t low, uint32_t high) {
    const ModuleType* type = FindModuleType(low, high);
    return type != nullptr && type->create != nullptr ? type->create() : nullptr;
}

void InstallModuleFactory() {
    Module_Ordanix::SetFactory(&Create);
}

} // namespace CAN::Ordanix
