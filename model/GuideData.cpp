/*
 * Answers farm and field queries through an installed source, with null or false when there is
 * none, and holds the shared instance pointer without owning either.
 */
#include "GuideData.h"

#include <atomic>

namespace {

// Read from the guidance thread and the GUI thread alike.
std::atomic<GuideData*> instance{nullptr};

} // namespace

GPSFarm* GuideData::CurrentFarm() {
    return farms_ != nullptr ? farms_->CurrentFarm() : nullptr;
}

GPSField* GuideData::CurrentField() {
    return farms_ != nullptr ? farms_->CurrentField() : nullptr;
}

bool GuideData::CurrentFieldNoPSF() {
    return farms_ != nullptr && farms_->CurrentFieldNoPSF();
}

GuideFarmSource* GuideData::SetFarmSource(GuideFarmSource* source) {
    GuideFarmSource* before = farms_;
    farms_ = source;
    return before;
}

GuideData* GuideData::Instance() {
    return instance.load();
}

GuideData* GuideData::SetInstance(GuideData* data) {
    // One atomic step, so no pointer installed by another thread in between is lost.
    return instance.exchange(data);
}
