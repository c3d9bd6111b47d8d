/*
 * Puts one face on the modules bound to a role: each query goes to the bound module, or gives a
 * fixed answer when the slot is empty. Engagement is remembered here in engaged_ and autoEngaged_,
 * which EngageControl writes, while Update compares them with what the controller reports and
 * releases on a mismatch. Automatic driving lives only as long as DriveAtRate keeps being called,
 * because Update ends it once driveTime_ is too old. In simulate mode the engagement calls work on
 * the sim fields and leave the controller alone. StartModules starts the bound modules and then
 * links switch and angle sensor to the own controller.
 */
#include "ControlNode.h"

#include "ISOSteering.h"
#include "UClock.h"
#include "UItem.h"
#include "UShellServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<ControlNode::Beeper> installedBeeper{nullptr};

bool Simulating() {
    return SimulateMode.load();
}

// A null module matches no code, so callers can pass an empty slot's module directly.
bool IsOneOf(CAN::Module* module, std::initializer_list<uint64_t> codes) {
    if (module == nullptr) return false;
    const uint64_t code = module->TypeCode();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

void ControlNode_ModuleList::Clear() {
    Control.Clear();
    Switch.Clear();
    Angle.Clear();
    Nav.Clear();
    Temperature.Clear();
    Lightbar.Clear();
    Spray.Clear();
    Spray2.Clear();
    ExtInput.Clear();
    Yield.Clear();
    KorvexList.Clear();
    RunHold.Clear();
    Button.Clear();
}

ControlNode::Beeper ControlNode::SetBeeper(Beeper beeper) {
    return installedBeeper.exchange(beeper);
}

bool ControlNode::Beep(int kind) {
    // The pointer is loaded once, so the null test and the call use the same beeper even if
    // SetBeeper swaps it in between.
    Beeper beeper = installedBeeper.load();
    return beeper != nullptr && beeper(kind);
}

CAN::Ordanix::OwnController* ControlNode::OwnControl() {
    ControlModule::Control* control = Modules.Control.Get();
    // Null also for a bound controller of another kind, such as an ISO one; callers must treat
    // both cases alike.
    return control != nullptr ? dynamic_cast<CAN::Ordanix::OwnController*>(control) : nullptr;
}

bool ControlNode::Serialize(UItem& section, uint8_t write) {
    // Controller, switch and angle sensor share this one subkey, so the names they store under
    // must not collide.
    UItem& node = UDBase::SubKey(section, "Control", write);
    if (auto* control = Modules.Control.Get()) control->Serialize(node, write);
    if (auto* input = Modules.Switch.Get()) input->Serialize(node, write);
    if (auto* angle = Modules.Angle.Get()) angle->Serialize(node, write);
    return true;
}

// Forwarding to the bound controller; in simulate mode no module is called.

bool ControlNode::OutputOn(bool first) {
    if (Simulating()) {
        double a = 0.0, b = 0.0;
        SimulatedAngles(a, b);
        // The two simulated angles stand in for the outputs: with a = 2 and b = 5 only the first
        // is on, and with equal angles neither is.
        return simEngaged_ && (first ? a < b : a > b);
    }
    auto* control = Modules.Control.Get();
    return control != nullptr && (first ? control->IsOutputOn() : control->IsOutput1On());
}

bool ControlNode::IsOutputOn() {
    return OutputOn(true);
}

bool ControlNode::IsOutput1On() {
    return OutputOn(false);
}

bool ControlNode::IsAnyOutputOn() {
    if (Simulating()) return simEngaged_ && simOutput_ != 0;
    auto* control = Modules.Control.Get();
    return control != nullptr && control->IsAnyOutputOn();
}

bool ControlNode::IsEngaged(bool autoOnly) {
    // In simulate mode the two values of autoOnly exclude each other; with real modules, false
    // covers manual and automatic engagement alike.
    if (Simulating()) return autoOnly ? simEngaged_ && simAuto_ : simEngaged_ && !simAuto_;
    return autoOnly ? engaged_ && autoEngaged_ : engaged_;
}

bool ControlNode::IsFault() {
    auto* control = Simulating() ? nullptr : Modules.Control.Get();
    return control != nullptr && control->IsFault();
}

bool ControlNode::IsUnavailable() {
    auto* control = Simulating() ? nullptr : Modules.Control.Get();
    // An empty slot and simulate mode both count as unavailable, whereas IsFault answers false for
    // them.
    return control == nullptr || control->IsUnavailable();
}

bool ControlNode::IsAuxiliaryOn() {
    auto* control = Simulating() ? nullptr : Modules.Control.Get();
    return control != nullptr && control->IsAuxiliaryOn();
}

bool ControlNode::UsesEngageMode2() {
    auto* control = Simulating() ? nullptr : Modules.Control.Get();
    return control == nullptr || control->UsesEngageMode2();
}

bool ControlNode::SetRate(double percent, bool flag) {
    // While automatic driving runs, a manual rate is dropped but reported as accepted, so it
    // cannot overwrite the rate from DriveAtRate, which calls the controller directly.
    if (Simulating() || IsEngaged(true)) return true;
    auto* control = Modules.Control.Get();
    return control != nullptr && control->SetRate(std::clamp(percent, -100.0, 100.0), flag);
}

bool ControlNode::SetTarget(double value) {
    if (Simulating()) {
        // The value is limited before the cast because converting a double outside the int16_t
        // range is undefined. So -3.7 becomes -3, 40000 becomes 32767, and NaN or infinity becomes
        // 0.
        simOutput_ = std::isfinite(value) ? int16_t(std::clamp(std::trunc(value), -32768.0, 32767.0)) : 0;
        return true;
    }
    auto* control = Modules.Control.Get();
    return control != nullptr && control->SetTarget(value);
}

double ControlNode::Reading1() {
    auto* control = Simulating() ? nullptr : Modules.Control.Get();
    return control != nullptr ? control->Reading1() : 0.0;
}

double ControlNode::Reading2() {
    auto* control = Simulating() ? nullptr : Modules.Control.Get();
    // With no controller the answer is -1, not the 0 that Reading1 gives.
    return control != nullptr ? control->Reading2() : -1.0;
}

uint16_t ControlNode::ControlStatus() {
    if (Simulating()) return 0;
    CAN::Ordanix::OwnController* own = OwnControl();
    return own != nullptr ? own->ControlStatus() : 0;
}

bool ControlNode::ModuleCanEngage(bool automatic) {
    (void)automatic;
    if (Simulating()) return true;
    auto* control = Modules.Control.Get();
    return control != nullptr && control->CanEngage();
}

// Engagement.

bool ControlNode::EngageControl(bool on, bool automatic, bool forceMode2) {
    // Keeps the original request, because on is cleared below when the controller cannot engage.
    const bool asked = on;
    if (on) on = ModuleCanEngage(automatic);
    if (on) {
        engaged_ = true;
        autoEngaged_ = automatic;
    }
    bool result = false;
    if (auto* control = Modules.Control.Get()) {
        uint8_t mode = 0;
        // Mode 0 releases, 3 is automatic, and 1 or 2 is manual. A refused request also sends 0
        // and clears both flags below, so it ends an engagement that was already running. For
        // example, asking while CanEngage is false gives mode 0 and the result false.
        if (on) mode = automatic ? 3 : (UsesEngageMode2() || forceMode2 ? 2 : 1);
        control->SetEngage(mode);
        // A refused engagement is reported as such, not as done.
        result = on || !asked;
    }
    if (!on) {
        engaged_ = false;
        autoEngaged_ = false;
    }
    return result;
}

bool ControlNode::Engage(bool on, bool flag) {
    if (Simulating()) {
        simAuto_ = false;
        // Clearing the output keeps an old value from coming back at the next simulated
        // engagement.
        if (!on) simOutput_ = 0;
        simEngaged_ = on;
        return on;
    }
    return EngageControl(on, false, flag);
}

bool ControlNode::DriveAtRate(bool on, double rate, bool flag) {
    if (Simulating()) {
        simAuto_ = true;
        simEngaged_ = on;
        return on;
    }
    if (!on) return Engage(false, false);
    // Halves round upwards: 2.5 gives 3 and -2.5 gives -2. A rate that is not finite becomes 0.
    const double rounded = std::isfinite(rate) ? std::floor(rate + 0.5) : 0.0;
    // Every call with on set renews this time; Update releases the automatic engagement when the
    // calls stop coming.
    driveTime_ = TickMicroseconds();
    // Only the stored copy is limited: a rate of 250 is kept as 100, while the controller is
    // handed 250.
    driveRate_ = int16_t(std::clamp(rounded, -100.0, 100.0));
    driveFlag_ = flag;
    // The controller limits the rate itself.
    if (auto* control = Modules.Control.Get()) control->SetRate(rounded, flag);
    // Already driving automatically, so the new rate and time are enough. A manual engagement goes
    // on to the next line and becomes automatic.
    if (IsEngaged(true)) return true;
    return EngageControl(true, true, true);
}

bool ControlNode::Update() {
    if (Simulating()) return true;
    auto* control = Modules.Control.Get();
    if (IsEngaged(false)) {
        // A controller that reports neither an engage in progress nor the engaged state has dropped out;
        // so has one whose module is gone.
        if (control == nullptr || (!control->IsModeActive() && !control->IsPowered())) {
            // With the controller gone this only clears the flags. The automatic timeout below
            // then no longer applies, since IsEngaged(true) has become false.
            Engage(false, false);
            Beep(kFailureBeep);
        }
        if (IsEngaged(true) && IsTimeUp(driveTime_, kAutoEngageMicroseconds, TickMicroseconds()))
            Engage(false, false);
    } else if (control != nullptr && control->IsPowered() && !control->IsModeActive()) {
        // The controller reports the engaged state although nothing is engaged on this side, so it
        // is told to release. This repeats at each Update until its report changes.
        Engage(false, false);
    }
    return true;
}

// Inputs.

double ControlNode::Temperature() {
    if (Simulating()) return 0.0;
    auto* sensor = Modules.Temperature.Get();
    return sensor != nullptr ? sensor->Temperature() : -1.0;
}

bool ControlNode::IsEngageSwitchOn() {
    if (Simulating()) return false;
    // A bound switch that is off does not settle the answer; the own controller's built-in switch
    // input is asked next.
    if (auto* input = Modules.Switch.Get(); input != nullptr && input->IsEngageSwitchOn()) return true;
    if (CAN::Ordanix::OwnController* own = OwnControl())
        if (auto* input = dynamic_cast<ControlModule::Switch*>(own)) return input->IsEngageSwitchOn();
    return false;
}

bool ControlNode::IsOverride() {
    if (Simulating()) return false;
    if (auto* input = Modules.Switch.Get(); input != nullptr && input->IsOverride()) return true;
    // The button box's override is its third input.
    if (auto* button = Modules.Button.Get(); button != nullptr && button->IsInput3On()) return true;
    // When the own controller has switch inputs its answer is final, on or off; the check below
    // concerns a different kind of controller.
    if (CAN::Ordanix::OwnController* own = OwnControl())
        if (auto* input = dynamic_cast<ControlModule::Switch*>(own)) return input->IsOverride();
    if (auto* control = Modules.Control.Get())
        if (auto* lexion = dynamic_cast<CAN::ISO::Module_AGCO_Lexion*>(control))
            return lexion->LexionOverride();
    return false;
}

bool ControlNode::RunHoldState(bool which) {
    auto* input = Simulating() ? nullptr : Modules.RunHold.Get();
    if (input == nullptr) return false;
    // The module is read through the switch interface: true selects its override input, false its
    // engage input.
    return which ? input->IsOverride() : input->IsEngageSwitchOn();
}

namespace {

// The bound angle sensor, else the own controller's built-in angle input.
ControlModule::Angle_Sensor* AngleSource(ControlNode& node) {
    // A bound sensor takes precedence even when it reads 0; the built-in input serves only an
    // empty slot.
    if (auto* angle = node.Modules.Angle.Get()) return angle;
    if (CAN::Ordanix::OwnController* own = node.OwnControl())
        return dynamic_cast<ControlModule::Angle_Sensor*>(own);
    return nullptr;
}

} // namespace

int16_t ControlNode::AngleSensorValue() {
    if (Simulating()) return 0;
    ControlModule::Angle_Sensor* angle = AngleSource(*this);
    return angle != nullptr ? angle->Value() : 0;
}

bool ControlNode::AngleSensorState() {
    if (Simulating()) return false;
    ControlModule::Angle_Sensor* angle = AngleSource(*this);
    return angle != nullptr && angle->State();
}

void ControlNode::SetAngleSensor(double a, double b) {
    if (Simulating()) return;
    if (ControlModule::Angle_Sensor* angle = AngleSource(*this)) angle->Set(a, b);
}

// The two roles.

bool ControlNode_Vehicle::Serialize(UItem& section, uint8_t write) {
    // Pairs each optional module with the name of its subsection. SubKey is called for bound
    // modules only, and the names must stay as they are for stored settings to be found again.
    const struct {
        ControlModule::Base* module;
        const char* key;
    } parts[] = {
        {Modules.Nav.Get(), "Nav"},           {Modules.Temperature.Get(), "Temperature"},
        {Modules.Lightbar.Get(), "Lightbar"}, {Modules.Spray.Get(), "Mistraven"},
        {Modules.Spray2.Get(), "Mistraven1"}, {Modules.ExtInput.Get(), "ExtInput"},
        {Modules.Yield.Get(), "YieldCane"},
    };
    for (const auto& part : parts)
        if (part.module != nullptr) part.module->Serialize(UDBase::SubKey(section, part.key, write), write);
    return true;
}

namespace {

void StartInterface(ControlModule::Base* side) {
    if (side != nullptr) side->Start();
}

void StartModule(CAN::Module* module) {
    if (module != nullptr) module->Start();
}

// The switch module as the controller listens to it, and the angle module likewise: only the maker's own
// switch and angle sensor modules qualify.
CAN::Module* LinkedSwitch(ControlNode_ModuleList& modules) {
    // Module() is used only when the slot also yields its interface. Any other type of switch
    // gives null, which the controller receives as having no linked switch.
    CAN::Module* module = modules.Switch.Get() != nullptr ? modules.Switch.Module() : nullptr;
    return IsOneOf(module, {CAN::Ordanix::kSwitchCode, CAN::Ordanix::kImplementSwitchCode}) ? module
                                                                                            : nullptr;
}

CAN::Module* LinkedAngle(ControlNode_ModuleList& modules) {
    CAN::Module* module = modules.Angle.Get() != nullptr ? modules.Angle.Module() : nullptr;
    return IsOneOf(module, {CAN::Ordanix::kAngleCode}) ? module : nullptr;
}

} // namespace

bool ControlNode_Vehicle::StartModules() {
    StartInterface(Modules.Control.Get());
    StartInterface(Modules.Switch.Get());
    StartInterface(Modules.Angle.Get());
    for (CAN::Module* module :
         {Modules.Nav.Module(), Modules.Temperature.Module(), Modules.Lightbar.Module(),
          Modules.Spray.Module(), Modules.Spray2.Module(), Modules.ExtInput.Module(), Modules.Yield.Module()})
        StartModule(module);
    CAN::Ordanix::OwnController* own = OwnControl();
    if (own == nullptr) return false;
    // Linking follows the starts, and null is passed for whatever does not qualify. A false result
    // from this method means only that there was no own controller to link, since the modules have
    // been started by then.
    own->SetLinkedModules(LinkedSwitch(Modules), LinkedAngle(Modules));
    return true;
}

bool ControlNode_Implement::StartModules() {
    StartInterface(Modules.Control.Get());
    StartInterface(Modules.Switch.Get());
    StartInterface(Modules.Angle.Get());
    StartModule(Modules.Nav.Module());
    for (uint32_t i = 0; i < Modules.KorvexList.Count(); ++i)
        StartModule(Modules.KorvexList.Get(i).Module());
    CAN::Ordanix::OwnController* own = OwnControl();
    // Being an own controller is not enough on the implement: only this one type gets the links,
    // and for others the method returns false with the modules already started.
    if (own == nullptr || !IsOneOf(Modules.Control.Module(), {CAN::Ordanix::kVostrelCode})) return false;
    own->SetLinkedModules(LinkedSwitch(Modules), LinkedAngle(Modules));
    return true;
}
