#pragma once

// The bus coordinator: joins the CAN ports and managers to the vehicle's and the implement's control
// roles. The guidance thread is the coordinator. Binding discovered modules to the roles and creating the
// steering type's bus driver come with the module drivers; until then the roles stay empty.

#include "ControlNode.h"
#include "PCManager.h"

#include <cstdint>

class Cordavik : public PCManager {
public:
    Cordavik(ControlNode_Vehicle* vehicleNode, ControlNode_Implement* implementNode);

    // Once per guidance cycle: the bus service, then both roles' updates; the AND of the three. A call
    // made while another runs gives false at once.
    bool Service() override;
    // Empties the module lists and the roles, so that discovery starts again.
    bool ResetModules() override;
    // Binds the discovered modules to the roles; with start the bound modules are started. True.
    bool AssignRoles(bool start) override;
    // A manager added a module.
    virtual bool RefreshRoles();

    // Posted by the setup pages and the façade; false until the roles bind their modules.
    bool SetVehicleNavZero(double x);
    bool SetImplementNavZero(double x);
    bool SetWheelCentre(uint8_t code);

protected:
    // For an owner whose role nodes are built after the coordinator.
    void BindNodes(ControlNode_Vehicle* vehicle, ControlNode_Implement* implement);

    ControlNode_Vehicle* vehicleNode;
    ControlNode_Implement* implementNode;

private:
    // Steps of the reset that come with the bus drivers and the nav filters.
    void CreateSteeringDriver() {}
    void ResetNavAttitude() {}
};
