/*
 * Queues flush press and release calls on the current dispatcher; when they run, they reach
 * whichever sink is installed then.
 */
#include "SprayFlush.h"

#include "UGuiDispatcher.h"

#include <atomic>

namespace {

// Not owned: replacing the pointer deletes nothing, so the installer manages the sink's lifetime.
std::atomic<USprayFlushSink*> installedSink{nullptr};

} // namespace

// Swaps in one atomic step and returns the previous sink, letting a caller restore it; null
// uninstalls.
USprayFlushSink* SetSprayFlushSink(USprayFlushSink* sink) {
    return installedSink.exchange(sink);
}

USprayFlushSink* SprayFlushSink() {
    return installedSink.load();
}

FlushReleasePost PostFlushLine1Release() {
    UGuiDispatcher* dispatcher = UGuiDispatcher::Current();
    if (!dispatcher) return FlushReleasePost::NoDispatcher;
    // The sink is looked up when the work runs, so a page closed in the meantime is not called.
    const bool queued = dispatcher->Post([] {
        if (USprayFlushSink* sink = SprayFlushSink()) sink->FlushLine1Released();
    });
    // Posted confirms queueing only: if the sink is null when the work runs, the release is
    // dropped silently.
    return queued ? FlushReleasePost::Posted : FlushReleasePost::Refused;
}

FlushReleasePost PostFlushLine1Press() {
    UGuiDispatcher* dispatcher = UGuiDispatcher::Current();
    if (!dispatcher) return FlushReleasePost::NoDispatcher;
    const bool queued = dispatcher->Post([] {
        if (USprayFlushSink* sink = SprayFlushSink()) sink->FlushLine1Pressed();
    });
    return queued ? FlushReleasePost::Posted : FlushReleasePost::Refused;
}
