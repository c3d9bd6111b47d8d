#pragma once

// The settings of the sprayer or spreader an implement carries. A new record holds the defaults below;
// reading a node takes the same values for missing keys, except where a comment says otherwise.

#include "Bits256.h"
#include "ControlSetup.h"
#include "UArray.h"

#include <cstdint>

class UItem;

// The spray-line controller: flow input, bypass valve, one or two lines with pressure steps, the pressure
// sensor and its alarm band, control time, flow meter and speed sensor constants.
struct ApplicatorPodSetup {
    struct Line1Setup {
        uint8_t OutputNo = 0; // controller output, 0 = not used
    };
    struct Line2Setup {
        uint8_t Mode = 0; // 0 = single line
        uint8_t StepMode = 0;
        bool Priority = false;
        double PressureStepOn = 325;
        double PressureStepOff = 165;
        uint8_t OutputNo = 0;
    };
    struct PressureSetup {
        bool Enable = false;
        double Offset = 0;
        bool UnitPSI = false;
        double LowAlarm = 100;
        double HighAlarm = 500;
        uint32_t SensorType = 0; // stored as one byte
    };

    bool Serialize(UItem& node, uint8_t write);

    bool FlowFlag = false;
    bool BypassValve = false;
    Line1Setup Line1;
    Line2Setup Line2;
    double SlowHold = 0; // km/h
    bool SlowHoldMode = false;
    PressureSetup Pressure;
    double CtrlTime = 6; // "Advance" "CtrlTime"
    double PulsesPerLitre = 650;
    double MetresPerPulse = 0.8;
};

struct ApplicatorSetup : ApplicatorPodSetup {
    struct ActionSetup {
        bool Coverage = true;
        bool Perimeter = false; // read as true when missing
        double OverlapGap = 0;
    };
    // Sections under manual control and their manual state, all 256 stored.
    struct ManualSetup {
        Bits256 Mode;
        Bits256 Demand;
    };
    struct DumpSetup {
        bool Enable = false;
        uint8_t Output = 0;
    };
    struct SpeedSetup {
        bool Ground = false; // take speed from the ground-speed input
        double Ratio = 1;    // scale of that input
    };
    struct FlushSetup {
        double Duration = 0; // s
    };

    ApplicatorSetup();

    // The pod setup, then the rest, on the same node. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // Sum of the section widths.
    double TotalWidth() const;

    UArraySmall<CAN::ID> CANAddress; // the applicator's modules
    uint8_t Type = 2;
    UArraySmall<double> Widths; // one per section, metres
    ActionSetup Action;
    bool Invert = false;
    double OnTime = 1.2; // section output delays, s ("Advance")
    double OffTime = 0.6;
    double Overlap = 0;
    double SlowSpeed = 0.5; // km/h
    double StartSpeed = 2;  // km/h
    bool RecordOnFlush = false;
    bool ShowFeedback = false;
    FlushSetup Flush;
    ManualSetup Manual;
    DumpSetup Dump;
    SpeedSetup Speed;
    // Written by the section switch boxes, not stored: the sections whose switch is not off, and those
    // whose switch is on; word 0 holds sections 0 to 31.
    Bits256 SwitchEnable;
    Bits256 SwitchForce;
};
