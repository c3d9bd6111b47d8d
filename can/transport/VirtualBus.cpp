/*
 * Passes frames between endpoints in one process by copying each sent frame into the queue of
 * every other endpoint. One mutex in the bus guards the list of endpoints and all their queues.
 * VirtualBusTransport wraps an endpoint that exists from Open to Close, so frames sent while it is
 * closed do not reach it.
 */
#include "VirtualBus.h"

#include <algorithm>

namespace CAN {

VirtualBus::Endpoint::Endpoint(VirtualBus& bus) : bus_(&bus) {
    std::lock_guard<std::mutex> guard(bus.lock_);
    bus.endpoints_.push_back(this);
}

VirtualBus::Endpoint::~Endpoint() {
    // The bus clears bus_ under its lock when it goes first; nothing else changes it.
    if (bus_ == nullptr) return;
    std::lock_guard<std::mutex> guard(bus_->lock_);
    auto& list = bus_->endpoints_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool VirtualBus::Endpoint::Send(const Frame& frame) {
    if (bus_ == nullptr) return false;
    std::lock_guard<std::mutex> guard(bus_->lock_);
    for (Endpoint* other : bus_->endpoints_) {
        if (other == this) continue;
        // At 1024 waiting frames the oldest makes room, so the queue of a node that does not read
        // stops growing.
        if (other->waiting_.size() >= kQueueLimit) other->waiting_.pop_front();
        other->waiting_.push_back(frame);
    }
    return true;
}

bool VirtualBus::Endpoint::Receive(Frame& frame) {
    if (bus_ == nullptr) return false;
    std::lock_guard<std::mutex> guard(bus_->lock_);
    if (waiting_.empty()) return false;
    frame = waiting_.front();
    waiting_.pop_front();
    return true;
}

size_t VirtualBus::Endpoint::Waiting() const {
    if (bus_ == nullptr) return 0;
    std::lock_guard<std::mutex> guard(bus_->lock_);
    return waiting_.size();
}

VirtualBus::~VirtualBus() {
    std::lock_guard<std::mutex> guard(lock_);
    for (Endpoint* endpoint : endpoints_)
        endpoint->bus_ = nullptr;
}

bool VirtualBusTransport::Open() {
    // A repeated Open keeps the endpoint and the frames it holds; Close discards both.
    if (!endpoint_) endpoint_ = std::make_unique<VirtualBus::Endpoint>(bus_);
    return true;
}

bool VirtualBusTransport::Send(uint8_t bus, const Frame& frame) {
    (void)bus;
    return endpoint_ != nullptr && endpoint_->Send(frame);
}

uint32_t VirtualBusTransport::Receive(TransportReceiver& receiver) {
    if (!endpoint_) return 0;
    uint32_t handed = 0;
    Frame frame;
    // The limit is tested first, so a frame beyond it stays queued for the next step.
    while (handed < kMaxFramesPerStep && endpoint_->Receive(frame)) {
        receiver.OnFrame(TransportReceiver::kSharedBus, frame);
        ++handed;
    }
    return handed;
}

} // namespace CAN
