#pragma once

// The test's side of the interface module's text link: a pseudo-terminal mapped to a port number, and
// the line format the module speaks.

#include "PortMap.h"
#include "PseudoTerminal.h"

#include <cstdio>
#include <string>

// "text*xx\r" with the 8-bit sum of text in two lower-case digits.
inline std::string ModuleLine(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02x\r", sum & 0xFF);
    return text + tail;
}

// A pseudo-terminal that port number Port opens while the peer lives.
class InterfaceModulePeer : public Pty {
public:
    explicit InterfaceModulePeer(uint8_t port) : port_(port), scoped_(map_) { map_.Set(port, Path()); }
    uint8_t Port() const { return port_; }
    // Maps one more port number to another pseudo-terminal.
    void Map(uint8_t port, const std::string& path) { map_.Set(port, path); }

    void SendLine(const std::string& text) const { Send(ModuleLine(text)); }

private:
    uint8_t port_;
    platform::PortMap map_;
    platform::ScopedPortMap scoped_;
};
