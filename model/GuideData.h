// The guidance data as the model sees it: the run's one set of vehicle, implement and product lists and
// the way to its farm tree. The guidance engine owns the instance and fills it; the model reaches the
// current farm, field and implement only through the accessors here.
#pragma once

#include "ImplementSetup.h"
#include "ProductType.h"
#include "UArray.h"
#include "VehicleSetup.h"

#include <atomic>
#include <cstdint>

class GPSFarm;
class GPSField;

// A list of records with a current index. The current record is the one at the index, or record 0 when
// the index is out of range; either is created when missing, so an empty list yields a default record.
template <class T> class FrameList : public UArray<T> {
public:
    T& Current() { return this->At(current_ < this->Count() ? current_ : 0); }
    uint16_t CurrentIndex() const { return current_; }
    void SetCurrentIndex(uint16_t index) { current_ = index; }

private:
    uint16_t current_ = 0;
};

// The farm list's current farm and field, as the owner of the farm list gives them.
class GuideFarmSource {
public:
    virtual ~GuideFarmSource() = default;
    virtual GPSFarm* CurrentFarm() = 0;
    virtual GPSField* CurrentField() = 0;
    // The current field's "NoPSF" flag: grid distances are ground distances there.
    virtual bool CurrentFieldNoPSF() { return false; }
};

class GuideData {
public:
    // The farm list's current farm, and that farm's current field. Null until a farm source is installed.
    GPSFarm* CurrentFarm();
    GPSField* CurrentField();
    bool CurrentFieldNoPSF();
    // The implement list's current record; never null.
    ImplementTypeStatic* CurrentImplement() { return &Implements.Current(); }

    // The source stays the caller's; nullptr removes it. Gives the one installed before.
    GuideFarmSource* SetFarmSource(GuideFarmSource* source);

    // The run's guidance data, installed by the guidance engine when it creates it; null before.
    static GuideData* Instance();
    // nullptr removes it. Gives the one installed before.
    static GuideData* SetInstance(GuideData* data);

    // The UTM zone of the receiver's last position, kept by the receiver reader; 0 while none is known.
    uint16_t ReceiverZone() const { return receiverZone_.load(std::memory_order_relaxed); }
    void SetReceiverZone(uint16_t zone) { receiverZone_.store(zone, std::memory_order_relaxed); }

    FrameList<VehicleTypeStatic> Vehicles;
    FrameList<ImplementTypeStatic> Implements;
    ProductList Products;

private:
    GuideFarmSource* farms_ = nullptr;
    std::atomic<uint16_t> receiverZone_{0};
};
