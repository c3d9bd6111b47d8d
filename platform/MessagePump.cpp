/*
 * Holds the one pump of the process in an atomic pointer, so installing and reading need no lock.
 */
#include "MessagePump.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<MessagePump*> installed{nullptr};
} // namespace

MessagePump* CurrentMessagePump() {
    return installed.load(std::memory_order_acquire);
}

MessagePump* SetMessagePump(MessagePump* pump) {
    return installed.exchange(pump, std::memory_order_acq_rel);
}

} // namespace platform
