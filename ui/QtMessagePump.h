#pragma once

#include "MessagePump.h"

// Handles the GUI thread's pending events, for the message-pumping waits of the code below.
class QtMessagePump : public platform::MessagePump {
public:
    void ProcessPending() override;
};
