#pragma once

// The applicator of an implement: its bins and fans over the implement's applicator setup and state, the
// section arithmetic that turns section states into coverage cells, and the application step that the
// guidance thread runs once per cycle.

#include "ApplicatorSetup.h"
#include "BinType.h"
#include "Bits256.h"
#include "UArray.h"

#include <cstdint>

class UItem;

// The spray-line controller's run-time values.
struct ApplicatorPodState {
    double RateNow = 0;
    double FlowPerMinute = 0;
    double Pressure = 0;
    Bits256 SectionDemand; // the sections that should be on
    // The two banks of a two-line sprayer (Type 5): A the second line, B the first.
    uint8_t OutputA = 0;
    uint8_t OutputB = 0;
};

// The implement's run-time application state.
struct ApplicatorState : ApplicatorPodState {
    Bits256 SectionRequest; // switched on by the operator or the section switches
    Bits256 SprayLineMask;  // the request plus the spray-line outputs (two-line sprayers, Type 5)
    Bits256 PendingMask;    // sections whose output change is being timed
    UArraySmall<uint32_t> SectionTimers; // TickMicroseconds when each section's change began
    Bits256 SectionOutput;               // sections whose output is on after the delays
    Bits256 SectionFeedback;             // sections the section hardware reports on

    uint8_t ApplicationOn = 0;    // the master switch
    uint8_t ApplicationOn2 = 0;   // the second master switch
    uint16_t PendingWrites = 0;   // writes to the CAN boxes not yet confirmed
    uint8_t StatusBlock1[7] = {}; // the ISO sprayer's two status blocks
    uint8_t StatusBlock2[7] = {};
    uint8_t Flush = 0; // the lines are flushed while the machine stands or starts
    double TotalQuantity = 0; // litres the flow meter totalled
    double FlowPulses = 0;    // flow meter pulses since the spray page's reset
    double CycleQuantity = 0; // quantity this cycle
    uint32_t FlushStart = 0;  // TickMicroseconds
    uint8_t FlushTiming = 0;

    double SensorSpeed = 0; // raw reading x the setup's speed ratio
    double RawSpeed = 0;
    double Speed = 0;    // speed used, m/s
    double AreaRate = 0; // m² per second: speed used x working width
    double Width = 0;    // working width, m
};

// What the applicator reads of the guidance data's current implement; the guidance data installs it.
class UCurrentImplement {
public:
    static constexpr uint32_t kSectionControl = 0x08; // GuideMode bit: width from the sections

    virtual ~UCurrentImplement() = default;
    virtual uint32_t GuideMode() = 0;
    virtual double Width() = 0; // fixed working width, m
};
// Installs the source (nullptr removes it) and returns the one installed before. Without one the
// applicator assumes a new implement record: section control on, width 6 m.
UCurrentImplement* SetCurrentImplement(UCurrentImplement* implement);

// The part of a job record that the application step counts into.
class ApplicatorJob {
public:
    virtual ~ApplicatorJob() = default;
    virtual double& AppliedHours() = 0;
    virtual BinList& Bins() = 0;
};

class ApplicatorType {
public:
    static constexpr uint32_t kMaxBins = 10;
    static constexpr uint32_t kMaxFans = 10;
    static constexpr uint16_t kCells = 256;

    ApplicatorType(ApplicatorSetup& setup, ApplicatorState& state) : setup_(&setup), state_(&state) {}
    // An applicator belongs to the setup and state it was built over.
    ApplicatorType(const ApplicatorType&) = delete;
    // Copies the bins and fans; this applicator keeps its own setup and state.
    ApplicatorType& operator=(const ApplicatorType& other);

    ApplicatorSetup& Setup() { return *setup_; }
    const ApplicatorSetup& Setup() const { return *setup_; }
    ApplicatorState& State() { return *state_; }
    const ApplicatorState& State() const { return *state_; }

    // The setup on node itself, then the bins ("Bin") and fans ("Fan") as counted child lists; reading
    // keeps at most 10 of each. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // Keeps the raw ground-speed reading and stores it scaled by the setup's speed ratio.
    void SetScaledInput(double raw);

    // The implement's fixed width without section control; else 0 while neither application nor flush
    // is on; else the width of the requested sections.
    double ActiveWidth() const;

    // Times each section's output change: a change in demand takes effect once the on or off delay has
    // passed since it was first seen.
    void ApplySectionDelays();

    // Divides cells across the sections in proportion to their widths: bounds gets one entry per
    // section and a last one of cells. Gives the section count, at least 1.
    uint32_t SectionBoundaries(UArraySmall<uint16_t>& bounds, uint16_t cells) const;

    // The 256 coverage cells of sections (or, when not given, of the section demand with useDemand, else
    // of the section output, and then only while application is on). With innerOnly only the inner
    // cells of the sections that are on are set, one cell left free at each edge.
    void SectionCellMask(Bits256& cellMask, bool useDemand, bool innerOnly,
                         const Bits256* sections = nullptr) const;

    // The sections with the setup's manual masks applied.
    Bits256 EffectiveSectionMask(const Bits256& sections) const;

    // One application step: dt seconds since the last, the ground speed in m/s, the current job or
    // nullptr (then the job's counters are discarded). Ends a flush by speed or time, posting the release
    // of the spray page's flush button to the GUI thread, and advances the time, content, applied,
    // filter and alarm values. Gives true.
    bool Cycle(double dt, double speed, ApplicatorJob* job);

    // A flush end whose release the GUI queue refused; posted again on the next steps.
    bool FlushReleasePending() const { return flushReleasePending_; }

    BinList Bins;
    UArray<FanType> Fans;

private:
    void PostFlushRelease();

    ApplicatorSetup* setup_;
    ApplicatorState* state_;
    bool flushReleasePending_ = false;
};
