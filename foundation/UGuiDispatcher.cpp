/*
 * Holds the installed dispatcher in one atomic pointer, which Set swaps without deleting the old.
 */
#include "UGuiDispatcher.h"

#include <atomic>

namespace {

std::atomic<UGuiDispatcher*> installed{nullptr};

} // namespace

UGuiDispatcher* UGuiDispatcher::Set(UGuiDispatcher* dispatcher) {
    return installed.exchange(dispatcher);
}

UGuiDispatcher* UGuiDispatcher::Current() {
    return installed.load();
}
