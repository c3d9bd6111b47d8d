/*
 * Keeps the module list of each bus, routes received frames to it and creates modules for senders
 * it does not know yet. On the own bus the first module that accepts the identifier gets the
 * frame, and only a frame nobody accepts reaches Discover. On the ISO bus the whole list is
 * offered the frame, and a claim to all with an unlisted NAME goes to the installed factory. A new
 * module has its node, last-seen time and port set before ModuleAdded runs, so that hook can use
 * it at once. Service sends the bus's periodic requests first and updates the modules afterwards.
 */
#include "CANPort.h"

#include "UClock.h"

#include <atomic>

namespace CAN {

namespace {

// Modules stop their periodic messages when deleted; a port that is itself going away must not be
// asked to send them.
template <class List> void DeleteDetached(List& modules) {
    for (uint32_t i = 0; i < modules.Count(); ++i)
        if (modules.Get(i) != nullptr) modules.Get(i)->BusPort = nullptr;
    // Deletion waits until the whole list is detached, so no module still holds the port while
    // another is being destroyed.
    modules.DeleteAll();
}

constexpr uint8_t kProprietaryA = 0xEF;
constexpr uint8_t kAddressClaim = 0xEE;

} // namespace

Manager_Ordanix::~Manager_Ordanix() {
    DeleteDetached(modules_);
}

void Manager_Ordanix::Reset() {
    // Here the port outlives its modules and stays bound, so they can still send their stop
    // messages while being deleted.
    modules_.DeleteAll();
    // Makes the next Service broadcast at once instead of waiting out the period.
    broadcastStarted_ = false;
    discoverySent_ = false;
}

bool Manager_Ordanix::Service() {
    const uint32_t now = TickMicroseconds();
    if (!broadcastStarted_ || IsTimeUp(broadcastTime_, kBroadcastMicroseconds, now)) {
        discoverySent_ = true;
        const uint8_t query[2] = {0x00, 0x10};
        Send(Frame(ID(59, 0x31D01), 0, 2, query));
        Send(Frame(ID(59, 0x31E01), 0, 2, query));
        Send(Frame(ID(0xEAFF00), 0, 0));
        Send(Frame(ID(0), 1, 0));
        if (!broadcastStarted_) {
            broadcastTime_ = now;
            broadcastStarted_ = true;
        } else {
            // Stepping by the period keeps the rhythm free of drift: a start at 0 served at 4.1 s
            // counts from 4.0 s. After a long gap, say service at 9 s, one step would still be
            // overdue, so counting restarts from now rather than sending a burst.
            broadcastTime_ += kBroadcastMicroseconds;
            if (IsTimeUp(broadcastTime_, kBroadcastMicroseconds, now)) broadcastTime_ = now;
        }
    }
    // By index: a module's update may add modules.
    for (uint32_t i = 0; i < modules_.Count(); ++i)
        if (modules_.Get(i) != nullptr) modules_.Get(i)->Update();
    return true;
}

int Manager_Ordanix::Receive(const Frame& frame) {
    bool taken = false;
    return Receive(frame, taken);
}

int Manager_Ordanix::Receive(const Frame& frame, bool& taken, bool typeFromData) {
    taken = false;
    const ID identifier = frame.Identifier;
    // Such a frame is dropped before the lookup and can never create a module.
    if (identifier.Extension() == 0) return 0;
    for (uint32_t i = 0; i < modules_.Count(); ++i) {
        Module_Ordanix* module = modules_.Get(i);
        if (module == nullptr || !module->AcceptsId(identifier)) continue;
        taken = true;
        if (module->IsOwnBusModule()) {
            // An announcement after a lost link: the module subscribes again.
            if (identifier.Standard() == 0 && module->IsTimedOut()) module->Start();
        } else if (module->IsIsoModule() && module->IsTimedOut()) {
            module->Start();
        }
        if (module->TracksLastSeen()) module->LastSeen = TickMicroseconds();
        // Taken stays true even when the module refuses the frame, which tells a result of 0 here
        // from a frame without an owner.
        return module->Receive(frame) ? 1 : 0;
    }
    // The frame that creates a module is not passed to it; the caller sees 0 with taken set.
    taken = Discover(frame, typeFromData) != nullptr;
    return 0;
}

Module_Ordanix* Manager_Ordanix::Discover(const Frame& frame, bool typeFromData) {
    const ID identifier = frame.Identifier;
    if (identifier.Standard() == 0) {
        if (frame.Length < 4) return nullptr;
        // The type code is little-endian: bytes 04 03 02 01 give 0x01020304. A code the factory
        // does not know leaves the sender unlisted.
        Module_Ordanix* module = Module_Ordanix::Create(ReadLE32(frame, 0), 0);
        if (module == nullptr) return nullptr;
        return Add(module, identifier.Extension(), frame.Length == 8 ? ReadLE32(frame, 4) : 0);
    }
    if (identifier.PduFormat() == kProprietaryA) {
        Module_Ordanix* module =
            typeFromData && frame.Length >= 4 ? Module_Ordanix::Create(ReadLE32(frame, 0), 0) : nullptr;
        // Used when the data may not be read, is too short or names no known type. The mask drops
        // the priority and page bits, so 0x18EF1C26 is looked up as 0xEF1C26.
        if (module == nullptr) module = Module_Ordanix::Create(identifier.Value() & 0xFFFFFF, 0);
        if (module == nullptr) return nullptr;
        return Add(module, identifier.Extension(), 1);
    }
    if (identifier.PduFormat() == kAddressClaim) {
        if (frame.Length < 8) return nullptr;
        // A module made from a claim may not own the claims that follow (own-bus modules own frames by
        // their 18-bit extension): its node is known all the same and is never made twice.
        for (uint32_t i = 0; i < modules_.Count(); ++i)
            if (modules_.Get(i) != nullptr && modules_.Get(i)->Node == identifier.SourceAddress())
                return modules_.Get(i);
        const uint64_t name = ReadLE64(frame);
        // The low half of the NAME goes in as the first code and the high half as the second.
        Module_Ordanix* module = Module_Ordanix::Create(uint32_t(name), uint32_t(name >> 32));
        if (module == nullptr) return nullptr;
        modules_.Add(module);
        module->Node = identifier.SourceAddress();
        module->Version = 1;
        module->LastSeen = TickMicroseconds();
        module->BusPort = this;
        // Add is not used here because this call must fall between binding the port and announcing
        // the module.
        module->OnDiscovered();
        ModuleAdded(module);
        return module;
    }
    return nullptr;
}

Module_Ordanix* Manager_Ordanix::Add(Module_Ordanix* module, uint32_t node, uint32_t version) {
    if (module == nullptr) return nullptr;
    modules_.Add(module);
    module->Node = node;
    module->Version = version;
    module->LastSeen = TickMicroseconds();
    module->BusPort = this;
    ModuleAdded(module);
    return module;
}

namespace ISO {

namespace {

std::atomic<Manager_ISO::DeviceFactory> deviceFactory{nullptr};

} // namespace

Manager_ISO::DeviceFactory Manager_ISO::SetDeviceFactory(DeviceFactory factory) {
    // One factory serves all ISO managers. The previous one is returned, so a caller can put it
    // back.
    return deviceFactory.exchange(factory, std::memory_order_acq_rel);
}

bool ManagerBase::Service() {
    const uint32_t now = TickMicroseconds();
    const auto advance = [&](uint32_t period) {
        if (!IsTimeUp(ClaimTime, period, now)) return false;
        ClaimTime += period;
        if (IsTimeUp(ClaimTime, period, now)) ClaimTime = now;
        return true;
    };
    // From the null address, to all, for the address-claimed group.
    const uint8_t data[3] = {0x00, kAddressClaim, 0x00};
    // The identifier comes to 0x18EAFFFE, and the data holds group 0x00EE00 with its low byte
    // first.
    const Frame request(ID((6u << 26) | (0xEAu << 16) | (uint32_t(ID::kGlobalAddress) << 8) | 0xFE), 0, 3,
                        data);
    switch (ClaimPhase) {
    case ClaimIdle:
        Send(request);
        ClaimPhase = ClaimRequested;
        ClaimTime = now;
        break;
    case ClaimRequested:
        // The settling time moves ClaimTime on, so the first repeat goes out 6.25 s after the
        // first request: 1.25 s plus 5 s.
        if (advance(kSettleMicroseconds)) ClaimPhase = ClaimSteady;
        break;
    default:
        if (advance(kRequestMicroseconds)) Send(request);
        break;
    }
    return true;
}

Manager_ISO::~Manager_ISO() {
    DeleteDetached(modules_);
}

void Manager_ISO::Reset() {
    modules_.DeleteAll();
    // ClaimTime needs no reset, since the idle phase stamps it when it sends.
    ClaimPhase = ClaimIdle;
}

bool Manager_ISO::Service() {
    if (Enabled == 1) ManagerBase::Service();
    for (uint32_t i = 0; i < modules_.Count(); ++i)
        if (modules_.Get(i) != nullptr) modules_.Get(i)->Update();
    return true;
}

int Manager_ISO::Receive(const Frame& frame) {
    const ID identifier = frame.Identifier;
    if (identifier.PduFormat() != kAddressClaim) {
        for (uint32_t i = 0; i < modules_.Count(); ++i)
            if (modules_.Get(i) != nullptr) modules_.Get(i)->Receive(frame);
        return 1;
    }
    if (identifier.PduSpecific() != ID::kGlobalAddress || frame.Length != 8) return 1;
    // The first byte is the most significant here, unlike in Discover; TypeCode and the factory
    // must use this same order.
    const uint64_t name = ReadBE64(frame);
    bool known = false;
    for (uint32_t i = 0; i < modules_.Count(); ++i) {
        Module_ISO* module = modules_.Get(i);
        if (module == nullptr) continue;
        if (module->TypeCode() == name) known = true;
        // There is no stop at a match: modules with another NAME see the claim too.
        module->Receive(frame);
    }
    if (known) return 1;
    const DeviceFactory factory = deviceFactory.load(std::memory_order_acquire);
    // Without a factory, or when it returns null, the NAME stays unknown and its next claim asks
    // again.
    if (Module_ISO* module = factory != nullptr ? factory(name) : nullptr) {
        module->Node = identifier.SourceAddress();
        Add(module);
    }
    return 1;
}

Module_ISO* Manager_ISO::Add(Module_ISO* module) {
    if (module == nullptr) return nullptr;
    module->LastSeen = TickMicroseconds();
    module->BusPort = this;
    modules_.Add(module);
    ModuleAdded(module);
    return module;
}

} // namespace ISO

Manager_Ordanix_BT::~Manager_Ordanix_BT() {
    DeleteDetached(modules_);
}

int Manager_Ordanix_BT::Receive(const Frame& frame) {
    // Only the first slot counts; if it is null, later entries are not tried.
    if (modules_.Count() == 0 || modules_.Get(0) == nullptr) return 0;
    Module_Ordanix* module = modules_.Get(0);
    if (module->TracksLastSeen()) module->LastSeen = TickMicroseconds();
    return module->Receive(frame) ? 1 : 0;
}

} // namespace CAN
