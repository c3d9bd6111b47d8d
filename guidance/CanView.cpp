/*
 * Copies the state of one ControlNode into a CanRoleView, so that the view holds plain values and
 * no module pointers. ViewRole turns each bound module into a small view through ViewModule, lets
 * ViewInput fall back to the controller for the switch and angle roles, then adds the controller's
 * own data and the node's live values. An unbound role is a null pointer and gives the default
 * view of kind None.
 */
#include "CanView.h"

#include "ControlNode.h"
#include "Module_Control.h"
#include "Module_ControlSD.h"
#include "Module_Korvex.h"

namespace {

using CAN::Ordanix::Module_Control;
using CAN::Ordanix::Module_Korvex;

// Only the low 16 bits of the serial number are shown: 0x12345678 gives 0x5678.
CanModuleView ViewModule(CAN::Module* module) {
    CanModuleView view;
    if (module == nullptr) return view;
    view.Node = module->NodeId();
    view.TimedOut = module->IsTimedOut();
    if (auto* korvex = dynamic_cast<Module_Korvex*>(module)) {
        view.Type = CanModuleView::Kind::Korvex;
        view.Ident = korvex->SerialNumber() & 0xFFFF;
    } else {
        view.Type = CanModuleView::Kind::Module;
    }
    return view;
}

// A switch or angle role without a module of its own is served by a controller that has that input.
CanModuleView ViewInput(CAN::Module* module, CAN::Module* control, bool (Module_Control::*hasInput)()) {
    // A separate module takes precedence, even when the controller has such an input too.
    if (module == nullptr && control != nullptr)
        if (auto* own = dynamic_cast<Module_Control*>(control); own != nullptr && (own->*hasInput)()) {
            CanModuleView view = ViewModule(control);
            view.Type = CanModuleView::Kind::Combined;
            return view;
        }
    return ViewModule(module);
}

} // namespace

CanRoleView ViewRole(ControlNode& node) {
    CanRoleView view;
    ControlNode_ModuleList& m = node.Modules;
    CAN::Module* control = m.Control.Module();
    view.Control = ViewModule(control);
    view.Switch = ViewInput(m.Switch.Module(), control, &Module_Control::HasBuiltInSwitch);
    view.Angle = ViewInput(m.Angle.Module(), control, &Module_Control::HasBuiltInAngleSensor);
    view.Nav = ViewModule(m.Nav.Module());
    // Compares the pointers: only when the same Korvex also steers is the role combined; a second
    // Korvex keeps its own kind.
    if (m.Nav.Module() != nullptr && m.Nav.Module() == control &&
        view.Nav.Type == CanModuleView::Kind::Korvex)
        view.Nav.Type = CanModuleView::Kind::Combined;
    view.TemperatureSensor = ViewModule(m.Temperature.Module());
    view.Lightbar = ViewModule(m.Lightbar.Module());
    view.ExtInput = ViewModule(m.ExtInput.Module());
    view.RunHold = ViewModule(m.RunHold.Module());
    view.Button = ViewModule(m.Button.Module());
    view.Spray = ViewModule(m.Spray.Module());
    view.Spray2 = ViewModule(m.Spray2.Module());
    // Empty list entries are skipped, and the limit of 2 is the size of view.Korvex.
    for (uint32_t i = 0; i < m.KorvexList.Count() && view.KorvexCount < 2; ++i)
        if (CAN::Module* korvex = m.KorvexList.At(i).Module()) {
            // The mode comes from the first bound entry only and stays 0 if that is not a
            // Module_Korvex.
            if (view.KorvexCount == 0)
                if (auto* box = dynamic_cast<Module_Korvex*>(korvex))
                    view.KorvexMode = box->ApplicationMode();
            view.Korvex[view.KorvexCount++] = ViewModule(korvex);
        }
    auto* own = control != nullptr ? dynamic_cast<Module_Control*>(control) : nullptr;
    view.OwnController = own != nullptr;
    view.KorvexController = view.Control.Type == CanModuleView::Kind::Korvex;
    // For another kind of controller, or none, these fields keep their defaults.
    if (own != nullptr) {
        for (int i = 0; i < 3; ++i)
            view.StatusWords[i] = own->Message16[i];
        view.ControllerSetup = own->SetupCopy();
        view.InputReversed = own->IsInputReversed();
        view.CanReverseInput = own->CanReverseInput();
        view.ResetAfterSetup = dynamic_cast<CAN::Ordanix::Module_ControlSD*>(own) != nullptr;
    }
    view.Status = node.ControlStatus();
    view.Engaged = node.IsEngaged(false);
    view.OutputOn = node.IsOutputOn();
    view.Output1On = node.IsOutput1On();
    view.AnyOutputOn = node.IsAnyOutputOn();
    view.Temperature = node.Temperature();
    view.SupplyVolts = node.Reading1();
    view.SensorVolts = node.Reading2();
    view.EngageSwitch = node.IsEngageSwitchOn();
    view.Override = node.IsOverride();
    return view;
}
