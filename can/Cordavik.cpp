#include "Cordavik.h"

#include <atomic>

namespace {

// Program-wide: a module callback must not start a second service inside the first.
std::atomic<bool> servicing{false};

} // namespace

Cordavik::Cordavik(ControlNode_Vehicle* vehicle, ControlNode_Implement* implement)
    : vehicleNode(vehicle), implementNode(implement) {}

void Cordavik::BindNodes(ControlNode_Vehicle* vehicle, ControlNode_Implement* implement) {
    vehicleNode = vehicle;
    implementNode = implement;
}

bool Cordavik::Service() {
    if (servicing.exchange(true)) return false;
    bool ok = PCManager::Service();
    if (vehicleNode != nullptr) ok = vehicleNode->Update() && ok;
    if (implementNode != nullptr) ok = implementNode->Update() && ok;
    servicing.store(false);
    return ok;
}

bool Cordavik::ResetModules() {
    PCManager::ResetModules();
    if (vehicleNode != nullptr) vehicleNode->modules.Clear();
    if (implementNode != nullptr) implementNode->modules.Clear();
    PCManager::ResetModules();
    CreateSteeringDriver();
    ResetNavAttitude();
    return true;
}

bool Cordavik::AssignRoles(bool start) {
    (void)start;
    return true;
}

bool Cordavik::RefreshRoles() {
    // Nothing is discovered before the module drivers exist.
    return true;
}

bool Cordavik::SetVehicleNavZero(double x) {
    (void)x;
    return false;
}

bool Cordavik::SetImplementNavZero(double x) {
    (void)x;
    return false;
}

bool Cordavik::SetWheelCentre(uint8_t code) {
    (void)code;
    return false;
}
