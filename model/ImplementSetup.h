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
};

// Run-time state of an implement node. Only what the model itself needs is declared here; the implement
// node adds its own members as it comes to use them.
struct ImplementState : NodeState {
    ApplicatorState Applicator;
    UArray<JactoSectionType> Sections; // filled by the ISO sprayer driver
    int16_t AutoCentre = 0;            // 0 idle, -1 or +1 while the implement steering centres
    double SteerAngle = 0;             // the implement steering's angle, degrees
    bool ReceiverPosition = false;     // the implement's own receiver gives its point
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
