#pragma once

// The receiver base and its serial port, as far as the guidance engine reaches them so far: the receiver
// drivers complete them.

#include "GPSSetup.h"
#include "UComm.h"
#include "UString.h"

#include <cstdint>

namespace GPS {

// A receiver's serial port with its settings.
class Port : public UComm, public virtual UCommPortSetup {
public:
    // Port 0 (none) at 115200 baud.
    Port();
};

class Receiver : public _Setup, public _State {
public:
    Receiver() = default;
    virtual ~Receiver() = default;

    // Reads and parses at most one line: the port's, or text instead when it is not empty (a replayed
    // recording). Gives the update mask; 0 when no line was there.
    virtual uint16_t Poll(uint16_t zone, const UString& text);

    // A port is bound and has a port number.
    bool IsPortConfigured() const;

    // The owner binds the port; the receiver does not own it.
    void SetPort(Port* port) { port_ = port; }
    Port* GetPort() const { return port_; }

private:
    Port* port_ = nullptr;
};

} // namespace GPS
