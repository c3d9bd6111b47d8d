#include "CurrentSetup.h"

#include "ImplementSetup.h"
#include "VehicleSetup.h"

#include <atomic>

namespace CAN {

namespace {

std::atomic<VehicleSetup*> workingVehicle{nullptr};
std::atomic<ImplementSetup*> workingImplement{nullptr};
std::atomic<ApplicatorType*> workingApplicator{nullptr};

} // namespace

void CurrentSetup::Install(VehicleSetup* vehicle, ImplementSetup* implement) {
    workingVehicle.store(vehicle, std::memory_order_release);
    workingImplement.store(implement, std::memory_order_release);
}

VehicleSetup* CurrentSetup::Vehicle() {
    return workingVehicle.load(std::memory_order_acquire);
}

ImplementSetup* CurrentSetup::Implement() {
    return workingImplement.load(std::memory_order_acquire);
}

ApplicatorType* CurrentSetup::Applicator() {
    return workingApplicator.load(std::memory_order_acquire);
}

void CurrentSetup::InstallApplicator(ApplicatorType* applicator) {
    workingApplicator.store(applicator, std::memory_order_release);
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
