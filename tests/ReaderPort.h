#pragma once

// For rigs that feed the program's port readers through pseudo-terminals: what a port's reader has stored,
// and a wait (within a bound of real time) until it has stored what its line was given, so that the next
// guidance cycle reads it.

#include "UComm.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

// What the reader of the port has stored and the guidance thread not yet taken; -1 when the port is not
// open.
inline int64_t StoredPortBytes(uint8_t port) {
    std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
    UDevicePortType& entry = UDeviceManager::Entry(port - 1u);
    auto* comm = dynamic_cast<UComm*>(entry.holder);
    if (comm == nullptr || !comm->IsOpen()) return -1;
    return comm->BytesAvailable();
}

// Until the reader of the port has stored want bytes, the port closes or two seconds have passed.
inline void AwaitStoredPortBytes(uint8_t port, int64_t want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (StoredPortBytes(port) >= 0 && StoredPortBytes(port) < want && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
}
