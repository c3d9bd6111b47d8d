#pragma once

// Implement definitions: the setup with its levelling and implement-steering blocks, the run-time state,
// and the type that binds an applicator to them. The guidance data keeps a list of ImplementTypeStatic;
// the guidance thread's implement node runs on a copy of the current one.
//
// As with the vehicle records, a new record and a read of a node that lacks a key do not always agree;
// the comments give the value taken for a missing key where it differs.

#include "ApplicatorSetup.h"
#include "ApplicatorType.h"
#include "ControlSetup.h"
#include "UArray.h"
#include "UString.h"
#include "VehicleSetup.h"

#include <cstdint>

class UItem;

struct ImplementSetup : NodeSetup {
    static constexpr uint32_t kControlSetups = 4; // controller setups stored
    static constexpr uint32_t kSectionControl = UCurrentImplement::kSectionControl; // GuideMode bit

    struct TivomerSetup {
        bool LeftSide = false;
        bool DoubleStroke = false;
        bool RetractOnStart = false; // missing: true
        double ValveInTime = 0;      // missing: 2
        double ValveOutTime = 0;     // missing: 2
    };
    struct OverrideSetup {
        double Z = 0;
        double YAngle = 0;
    };
    struct OffsetAdjustSetup {
        double Min = 0.01;
        double Max = 0.1;
        bool MaxEnable = false;
        bool NoOriginal = false;
    };
    // Stored as "Planovek".
    struct LevellingSetup {
        double AdvanceTime = 0;
        double DisplayScaleX = 100;
        double DisplayScaleY = 1;
        double Deadband = 0;     // missing: 0.005
        double DeadbandTilt = 0; // degrees; missing: the angle whose tangent is 0.1 / 100
        OverrideSetup Override;
        OffsetAdjustSetup OffsetAdjust;
        bool NoHeight = false;
        uint32_t TiltMode = 0; // stored as one byte; missing: 1
        double TiltTarget = 0;
        bool JobButton = false;
        bool Differential = false;
        bool XY_GPS = false;
    };
    // Stored as "Vostrel".
    struct SteeringSetup {
        bool UseWAS = false;
        bool AutoCentre = false; // missing: true
        double Offset = 0;
    };

    ImplementSetup();

    // "Title", "Width", "OverlapWidth", "Length", "Length1", "Offset", "HitchMode", "GuideMode",
    // "ControlType", "Record" "Mode" (older files: "RecordMode"), "RunHold" "StaticStart", the node setup,
    // "GPSOffset" again, "Tivomer", "Planovek" (whose "OffsetAdjust" keys older files hold on "Planovek"
    // itself), the controller setups on children 0 to 3 of "Control", "Vostrel". The applicator setup is
    // stored with the applicator (ImplementTypeStatic::Serialize). Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // Working width: Width less the overlap, at least 0.1 m.
    double SwathWidth() const;

    UString Title = "Default"; // missing: empty
    UArray<ControlModule::Control::Setup> Control;
    double Width = 6; // metres
    double OverlapWidth = 0;
    double Length = 3;
    double Length1 = 0;
    uint8_t HitchMode = 0;                // hitch kind, chosen on the implement page
    double Offset = 0;                    // metres
    uint32_t GuideMode = kSectionControl; // missing: 0
    uint8_t ControlType = 1;
    uint32_t RecordMode = 1;
    bool StaticStart = false; // "RunHold" "StaticStart"
    TivomerSetup Tivomer;
    ApplicatorSetup Applicator;
    LevellingSetup Levelling;
    SteeringSetup ImplementSteer;
    // The multi-purpose controller's service values; set by the rate page and the controller's driver,
    // not stored.
    struct KorvexSetup {
        uint32_t Serial = 0;       // the box's serial number: parameter 5 high, parameter 4 low
        uint16_t Hardware[2] = {}; // parameters 1 and 2 as the box reported them
        uint8_t ValveLayout = 1;   // mode 4: 1 coil pairs and switched outputs, 2 and 3 proportional, 4 pairs
        uint8_t Options = 0;       // bit 3: the points of bins without a section output drive spinners
        uint8_t SectionOutputs[2] = {}; // 1-based section places that are outputs, not sections; 0 none
        int8_t SectionOutputBin = -1;   // the bin whose section point drives the section output; -1 none
        bool MasterSection = false;     // one section is the master of the others
        uint16_t MasterIndex = 0;       // its place
        uint32_t PressureSensor = 0;    // 0 default, 1 "Air" (0.7 V offset), 2 "Liquid"
    };
    KorvexSetup Korvex;
};

// Run-time state of an implement node. Only what the model itself needs is declared here; the implement
// node adds its own members as it comes to use them.
struct ImplementState : NodeState {
    // The rate page's service fields of the multi-purpose controller: requests the page sets in the
    // guidance engine's running copy, and what the driver publishes back.
    struct KorvexServiceState {
        uint16_t ServiceMode = 0;    // the mode the service panel programs: 0..5, or 12 for the simple test
        uint8_t ServiceRequest = 0;  // program the mode and serial number
        uint8_t FirmwareRequest = 0; // download the firmware
        uint32_t FirmwareWordsLeft = 0;
        uint8_t TestRunning = 0;   // the harness self-test runs
        uint8_t RepeatTest = 0;    // its power test repeats
        uint8_t SpinnerEnable = 0; // the spinners get the field's spread value
        double SpreadValue = 0;    // of the current field; the guidance side fills it
        uint32_t PointCounter = 0; // the vehicle node's point counter; the guidance side fills it
        double SupplyVolts = 0;
        double Temperature = 0;
        double Live3 = 0;
        double Live6 = 0;
        double Live7 = 0;
        uint32_t Mode = 0;       // the application mode the box reported
        Bits256 SectionMasks[3]; // the section inputs, first and second; the sections to switch
        UString FirmwareStatus;  // what the last firmware request did, for the operator
    };

    // Levelling. The targets are the GUI's level-target step's, taken into the implement node in each
    // snapshot hand-over; the rest is the node's.
    struct LevelTargets {
        double TargetHeight = 0;   // metres
        double OriginalHeight = 0; // metres
        double TargetTilt = 0;     // radians
        bool TargetSet = false;
        bool HeightValid = false;
        bool OriginalValid = false;
        bool TiltValid = false;
    };
    struct LevelState {
        LevelTargets Targets;
        double Distance = 0;       // travelled, metres
        double MeasuredHeight = 0; // metres
        double HeightError = 0;    // measured - target, metres
        double TiltError = 0;      // degrees
        bool GuardArmed = false;   // the runaway guard
        double GuardLowest = 0;    // the lowest height error since it armed
        double HeightDemand = 0;   // percent, for display
        double TiltDemand = 0;     // percent, for display
        uint8_t Outputs = 0;       // the controller's valve outputs on: bit 0 height, bit 1 tilt
    };

    ApplicatorState Applicator;
    LevelState Level;
    UArray<JactoSectionType> Sections; // filled by the ISO sprayer driver
    int16_t AutoCentre = 0;            // 0 idle, -1 or +1 while the implement steering centres
    double SteerAngle = 0;             // the implement steering's angle, degrees
    bool ReceiverPosition = false;     // the implement's own receiver gives its point
    KorvexServiceState Korvex;
};

class ImplementType {
public:
    ImplementType(ImplementSetup& setup, ImplementState& state)
        : Applicator(setup.Applicator, state.Applicator), setup_(&setup), state_(&state) {}
    // An implement type belongs to the setup and state it was built over.
    ImplementType(const ImplementType&) = delete;
    ImplementType& operator=(const ImplementType&) = delete;
    virtual ~ImplementType() = default;

    ImplementSetup& Setup() { return *setup_; }
    const ImplementSetup& Setup() const { return *setup_; }
    ImplementState& State() { return *state_; }
    const ImplementState& State() const { return *state_; }

    ApplicatorType Applicator; // over the setup's applicator setup and the state's applicator state

private:
    ImplementSetup* setup_;
    ImplementState* state_;
};

namespace detail {
// Built before the ImplementType base that points into it.
struct ImplementStorage {
    ImplementSetup OwnSetup;
    ImplementState OwnState;
};
} // namespace detail

// An implement with its own setup and state: the element of the implement list.
class ImplementTypeStatic : private detail::ImplementStorage, public ImplementType {
public:
    ImplementTypeStatic() : ImplementType(OwnSetup, OwnState) {}
    ImplementTypeStatic(const ImplementTypeStatic& other) : ImplementTypeStatic() { *this = other; }
    // Copies setup, state, bins and fans; this implement stays bound to its own.
    ImplementTypeStatic& operator=(const ImplementTypeStatic& other);

    // The setup on node, then the applicator (its setup, bins and fans) on the "Applicator" child.
    // Gives true.
    bool Serialize(UItem& node, uint8_t write);
};
