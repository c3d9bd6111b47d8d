#pragma once

namespace platform {

// Lets the window layer handle its pending events; the window layer installs one.
class MessagePump {
public:
    virtual ~MessagePump() = default;
    virtual void ProcessPending() = 0;
};

// The installed pump, or nullptr when none is (then there is nothing to process).
MessagePump* CurrentMessagePump();
// Installs a pump (nullptr removes it) and returns the one installed before.
MessagePump* SetMessagePump(MessagePump* pump);

} // namespace platform
