#pragma once

// The own-bus module factory: the table from module type codes to driver classes, in the order the
// factory tests them. A type code is 64 bits: a small announcement code or the low 24 bits of a
// proprietary identifier (high half 0), or the ISO NAME of an address claim (masked test).

#include "CANModule.h"

#include <cstdint>

namespace CAN::Ordanix {

struct ModuleType {
    enum class Kind : uint8_t { Name, Code };

    Kind kind;
    uint64_t code;
    const char* className;
    // What the driver answers from TypeCode (NAME drivers answer their own NAME).
    uint64_t reportedCode;
    // Makes the driver; null while its driver is not built, and then nothing is made for the code.
    Module_Ordanix* (*create)();
};

// The row whose code the type code matches first, or null.
const ModuleType* FindModuleType(uint32_t low, uint32_t high);
// A new driver for the type code, or null (unknown code, or a driver not built yet).
Module_Ordanix* CreateModule(uint32_t low, uint32_t high);
// Makes CreateModule the factory of Module_Ordanix::Create.
void InstallModuleFactory();

} // namespace CAN::Ordanix
