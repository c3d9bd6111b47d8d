/*
 * Gives modules their sending, time-out and link supervision over the port they hold. Own-bus
 * modules step through their link states in Update, judged by the age of LastSeen, and new driver
 * objects come from an exchangeable factory.
 */
#include "CANModule.h"

#include "CANPort.h"
#include "UClock.h"

#include <atomic>

namespace CAN {

bool Module::IsTimedOut() {
    if (LastSeen == 0) return true;
    return IsTimeUp(LastSeen, uint32_t(TimeoutSeconds() * 1000000.0), TickMicroseconds());
}

bool Module::Send(const Frame& frame) {
    return BusPort != nullptr && BusPort->Send(frame);
}

// Only the pointer to the port is copied; the source keeps its own link.
void Module::CopyLink(const Module& source) {
    BusPort = source.BusPort;
    Node = source.Node;
    LastSeen = source.LastSeen;
}

// Both calls go through BusPort, so it must still be valid here or be null, when they do nothing.
Module_Ordanix::~Module_Ordanix() {
    RequestPeriodic(0, 0);
    RemoveFilter(0);
}

bool Module_Ordanix::Update() {
    const uint32_t now = TickMicroseconds();
    if (LinkState == LinkNew) {
        // Set before Start, so that Start can itself set LinkLost; the return below then keeps
        // that state from being turned back to LinkUp in the same call.
        LinkState = LinkUp;
        Start();
        if (LinkState == LinkLost) return true;
    }
    if (LinkState == LinkUp) {
        if (IsTimeUp(LastSeen, kLinkLostMicroseconds, now)) LinkState = LinkLost;
    } else if (LinkState == LinkLost) {
        if (!IsTimeUp(LastSeen, kLinkLostMicroseconds, now)) LinkState = LinkUp;
    }
    return true;
}

bool Module_Ordanix::RequestPeriodic(uint16_t code, double period) {
    const ID identifier(kRequestCode, Node);
    if (code == 0) return Send(Frame(identifier, 0, 0));
    uint16_t milliseconds = 0;
    // A period that is no number asks for none.
    if (period > 65.535)
        milliseconds = 0xFFFF;
    else if (period >= 0.01)
        milliseconds = uint16_t(period * 1000.0);
    const uint8_t data[4] = {uint8_t(milliseconds), uint8_t(milliseconds >> 8), uint8_t(code),
                             uint8_t(code >> 8)};
    return Send(Frame(identifier, 0, 4, data));
}

bool Module_Ordanix::AddFilter(uint16_t code) {
    return BusPort != nullptr && BusPort->AddFilter(ID(code, Node));
}

bool Module_Ordanix::RemoveFilter(uint16_t code) {
    return BusPort != nullptr && BusPort->RemoveFilter(ID(code, Node));
}

namespace {

std::atomic<Module_Ordanix::Factory> installedFactory{nullptr};

} // namespace

Module_Ordanix* Module_Ordanix::Create(uint32_t low, uint32_t high) {
    // Loaded once, so the null test and the call use the same pointer even if SetFactory runs in
    // between.
    const Factory factory = installedFactory.load(std::memory_order_acquire);
    return factory != nullptr ? factory(low, high) : nullptr;
}

Module_Ordanix::Factory Module_Ordanix::SetFactory(Factory factory) {
    return installedFactory.exchange(factory, std::memory_order_acq_rel);
}

// High half 0x80002140 masks to 0x2040, so with low half 0x109507FC it matches Names::SwitchB;
// Names::Korvex does not, as its low half differs.
bool Module_Ordanix::MatchesName(uint64_t name, uint64_t code) {
    constexpr uint64_t mask = 0x0000E0FF00000000ull | 0xFFFFFFFFull;
    return (name & mask) == (code & mask);
}

} // namespace CAN
