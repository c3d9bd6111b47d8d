#pragma once

// Which transport carries the run's CAN frames. Start-up selects it once from the command line; every
// PCManager made afterwards runs on it. Without a selection, or when the chosen library is refused, the
// interface module's serial link carries the frames.

#include "SocketCanTransport.h"
#include "Transport.h"
#include "UString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace CAN {

class VirtualBus;

enum class TransportKind : uint8_t { InterfaceModule, Pcan, BuiltIn, CanCmd, CanToUsb, Virtual };

class TransportSelection {
public:
    // The transport switch of the command line: the first of "CP", "CI", "CL" and "CT", in this order,
    // written after "/" or "-" anywhere in it (letter case ignored); InterfaceModule when none is.
    static TransportKind Requested(const UString& commandLine);

    // Selects the transport, loading its library from the program's folder first. A library that does
    // not load or lacks an entry point is refused with the "DLL Error" message; the run then keeps the
    // interface module and the result is false.
    static bool Select(TransportKind kind);
    // Loads the library from folder without any message; false when refused.
    static bool SelectFrom(TransportKind kind, const std::string& folder, std::string* refusal = nullptr);
    // The built-in controller through sockets that opener makes (tests hand it a socket pair).
    static void SelectBuiltIn(SocketCanTransport::SocketOpener opener);
    // Every PCManager made afterwards is a node of bus, which must outlive them.
    static void SelectVirtualBus(VirtualBus& bus);
    // Back to the interface module; the loaded library is let go.
    static void Clear();

    static TransportKind Selected();
    // A new transport of the selection, or null for the interface module. canInterface names the
    // built-in controller's interface.
    static std::unique_ptr<Transport> Make(const std::string& canInterface);
};

} // namespace CAN
