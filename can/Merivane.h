#pragma once

// The serial link to the older spray controllers and switch boxes, as far as the guidance engine reaches
// it so far: the box drivers complete it.

#include "UArray.h"
#include "UComm.h"

namespace Merivane {

// A box on the link.
class Module {
public:
    virtual ~Module() = default;
};

class Module_Spray : public Module {};

// The spray controller box.
class Module_Lunvesk : public Module_Spray {};

// The section switch box.
class Module_SwitchBox : public Module {};

class Manager {
public:
    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    UCommPortSetup* PortSetting = &OwnPortSetting; // the link's port ("Merivane")
    UArray<Module> Modules;                        // owned
    UCommPortSetup OwnPortSetting{0, 0};
};

} // namespace Merivane
