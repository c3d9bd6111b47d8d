/*
 * Publishes the guidance engine's setup copies, running implement, receiver and nav filters to the
 * CAN code through atomic pointers. The install methods store with release and the getters load
 * with acquire, so a reader that sees a pointer also sees what was written to its object before
 * the install. The objects stay the installer's: none is deleted here, and each has to outlive its
 * installation.
 */
#include "CurrentSetup.h"

#include "ImplementSetup.h"
#include "VehicleSetup.h"

#include <atomic>

namespace CAN {

namespace {

std::atomic<VehicleSetup*> workingVehicle{nullptr};
std::atomic<ImplementSetup*> workingImplement{nullptr};
std::atomic<ImplementType*> workingRecord{nullptr};
std::atomic<GPS::Receiver*> mainReceiver{nullptr};
std::atomic<ControlModule::NavAttitude*> vehicleNav{nullptr};
std::atomic<ControlModule::NavAttitude*> implementNav{nullptr};

} // namespace

// The two pointers are stored one after the other, not as a pair, which is why both belong in
// place before any reader runs.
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

ImplementType* CurrentSetup::ImplementRecord() {
    return workingRecord.load(std::memory_order_acquire);
}

ApplicatorType* CurrentSetup::Applicator() {
    ImplementType* implement = ImplementRecord();
    // Points inside the implement record, so it is valid just as long as that record.
    return implement != nullptr ? &implement->Applicator : nullptr;
}

void CurrentSetup::InstallImplementRecord(ImplementType* implement) {
    workingRecord.store(implement, std::memory_order_release);
}

GPS::Receiver* CurrentSetup::MainReceiver() {
    return mainReceiver.load(std::memory_order_acquire);
}

void CurrentSetup::InstallMainReceiver(GPS::Receiver* receiver) {
    mainReceiver.store(receiver, std::memory_order_release);
}

ControlModule::NavAttitude* CurrentSetup::NavFilter(bool implement) {
    return (implement ? implementNav : vehicleNav).load(std::memory_order_acquire);
}

void CurrentSetup::InstallNavFilters(ControlModule::NavAttitude* vehicle, ControlModule::NavAttitude* implement) {
    vehicleNav.store(vehicle, std::memory_order_release);
    implementNav.store(implement, std::memory_order_release);
}

uint8_t CurrentSetup::SteerType() {
    // Taken from a default-constructed record on the first call and kept, so later calls do not
    // build a whole setup for one byte.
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
