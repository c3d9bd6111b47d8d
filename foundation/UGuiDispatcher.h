#pragma once

// Hands work from other threads to the GUI thread. Code below the window layer never touches the GUI
// itself: it posts what must run there, and the window layer runs it on its own thread.

#include <functional>

class UGuiDispatcher {
public:
    virtual ~UGuiDispatcher() = default;

    // Queues work to run later on the GUI thread and returns at once; never runs it on the calling
    // thread. False when the queue refused it.
    virtual bool Post(std::function<void()> work) = 0;

    // Installs a dispatcher (nullptr removes it) and returns the one installed before. Install before
    // the threads that post start, remove after they stop.
    static UGuiDispatcher* Set(UGuiDispatcher* dispatcher);
    // The installed dispatcher, or nullptr.
    static UGuiDispatcher* Current();
};
