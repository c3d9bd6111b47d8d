/*
 * Passes farm and field queries to the installed source, derives the current job from the field it
 * gives, and publishes the shared instance through an atomic pointer.
 */
#include "GuideModel.h"

#include "GPSFarm.h"

#include <atomic>

namespace {

// Read from the guidance thread and the GUI thread alike.
std::atomic<GuideModel*> instance{nullptr};

} // namespace

GPSFarm* GuideModel::CurrentFarm() {
    return farms_ != nullptr ? farms_->CurrentFarm() : nullptr;
}

GPSField* GuideModel::CurrentField() {
    return farms_ != nullptr ? farms_->CurrentField() : nullptr;
}

bool GuideModel::CurrentFieldNoPSF() {
    return farms_ != nullptr && farms_->CurrentFieldNoPSF();
}

GPSJob* GuideModel::CurrentJob() {
    // Fetched once, so the null test, the job count and the returned job all concern the same
    // field.
    GPSField* field = CurrentField();
    if (field == nullptr || field->Jobs.Count() == 0) return nullptr;
    return &field->Jobs.Current();
}

GuideFarmSource* GuideModel::SetFarmSource(GuideFarmSource* source) {
    GuideFarmSource* before = farms_;
    farms_ = source;
    return before;
}

GuideModel* GuideModel::Instance() {
    return instance.load();
}

GuideModel* GuideModel::SetInstance(GuideModel* data) {
    return instance.exchange(data);
}
