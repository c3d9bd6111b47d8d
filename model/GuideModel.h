// The guidance data as the model sees it: the run's one set of vehicle, implement and product lists and
// the way to its farm tree. The guidance engine's GuideData derives from it and fills it; the model reaches
// the current farm, field and implement only through the accessors here.
#pragma once

#include "FrameList.h"
#include "ImplementSetup.h"
#include "ProductType.h"
#include "VehicleSetup.h"

#include <atomic>
#include <cstdint>

class GPSFarm;
class GPSField;
class GPSJob;

// The farm list's current farm and field, as the owner of the farm list gives them.
class GuideFarmSource {
public:
    virtual ~GuideFarmSource() = default;
    virtual GPSFarm* CurrentFarm() = 0;
    virtual GPSField* CurrentField() = 0;
    // The current field's "NoPSF" flag: grid distances are ground distances there.
    virtual bool CurrentFieldNoPSF() { return false; }
};

class GuideModel {
public:
    GuideModel() = default;
    GuideModel(const GuideModel&) = delete;
    GuideModel& operator=(const GuideModel&) = delete;

    // The farm list's current farm, and that farm's current field. Null until a farm source is installed.
    GPSFarm* CurrentFarm();
    GPSField* CurrentField();
    bool CurrentFieldNoPSF();
    // The current field's current job; null without a field or when the field has no job, so that no job
    // is made up just by asking.
    GPSJob* CurrentJob();
    // The list's current record; never null.
    VehicleTypeStatic* CurrentVehicle() { return &Vehicles.Current(); }
    ImplementTypeStatic* CurrentImplement() { return &Implements.Current(); }

    // The source stays the caller's; nullptr removes it. Gives the one installed before.
    GuideFarmSource* SetFarmSource(GuideFarmSource* source);

    // The run's guidance data, installed by the guidance engine when it creates it; null before.
    static GuideModel* Instance();
    // nullptr removes it. Gives the one installed before.
    static GuideModel* SetInstance(GuideModel* data);

    // The UTM zone of the receiver's last position, kept by the guidance engine's snapshot; 0 while none
    // is known.
    uint16_t ReceiverZone() const { return receiverZone_.load(std::memory_order_relaxed); }
    void SetReceiverZone(uint16_t zone) { receiverZone_.store(zone, std::memory_order_relaxed); }

    FrameList<VehicleTypeStatic> Vehicles;
    FrameList<ImplementTypeStatic> Implements;
    ProductList Products;

private:
    GuideFarmSource* farms_ = nullptr;
    std::atomic<uint16_t> receiverZone_{0};
};
