#include "IsoSteeringView.h"

#include "ControlNode.h"
#include "ISOModule.h"

IsoSteeringView ViewIsoSteering(ControlNode& vehicle) {
    IsoSteeringView view;
    auto* iso = dynamic_cast<CAN::ISO::Module_CAN_ISO*>(vehicle.Modules.Control.Module());
    if (iso == nullptr) return view;
    view.Bound = true;
    view.DemandedCurvature[0] = iso->RateCommand;
    view.DemandedCurvature[1] = iso->TargetCommand;
    view.EstimatedCurvature[0] = iso->Reading;
    view.EstimatedCurvature[1] = iso->Reading2;
    view.Ok = iso->StatusOk;
    view.Status = iso->StatusWord;
    view.Override = iso->StatusB;
    view.Gear = iso->Mode;
    view.Lockout = iso->Lockout;
    view.Reset = iso->FlagB;
    // The device's fault bit is its communication flag; a device never heard from, or no longer heard
    // from, does not communicate whatever its last status said.
    view.CommOk = iso->StatusSeen && !iso->Fault && !iso->IsTimedOut();
    view.LastMessage = iso->StatusTime;
    view.Inching = iso->Fault2;
    view.SystemOk = iso->Ready;
    view.Engaged = iso->Engaged;
    return view;
}
