/*
 * Splits blocks into single-byte calls, so a monitor that overrides just the byte handlers sees
 * the whole block, and leaves attaching to the port entry.
 */
#include "UDeviceTerminal.h"

#include "UComm.h"

UDeviceTerminal::~UDeviceTerminal() {
    Detach();
}

void UDeviceTerminal::Received(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        ReceivedByte(data[i]);
}

void UDeviceTerminal::Written(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        WrittenByte(data[i]);
}

void UDeviceTerminal::SendBlock(const uint8_t* data, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        Send(data[i]);
}

// The entry does the linking; detaching while nothing is watched does nothing.
void UDeviceTerminal::Attach(UDevicePortType* entry) {
    if (entry != nullptr)
        entry->SetMonitor(this);
    else if (UDevicePortType* watched = Entry())
        watched->RemoveMonitor(this);
}
