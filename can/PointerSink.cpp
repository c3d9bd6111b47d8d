/*
 * Keeps the installed sink in one atomic pointer, exchanged and read without a lock and never
 * deleted here.
 */
#include "PointerSink.h"

#include <atomic>

namespace {

std::atomic<PointerSink*> installed{nullptr};

} // namespace

PointerSink* PointerSink::Set(PointerSink* sink) {
    return installed.exchange(sink, std::memory_order_acq_rel);
}

PointerSink* PointerSink::Current() {
    return installed.load(std::memory_order_acquire);
}
