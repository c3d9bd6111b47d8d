#pragma once

// The common base of the vehicle and implement guidance nodes: a node's setup and run-time state, the
// receiver whose fixes it uses and the control role that drives its controller. It answers what the run
// screen, the engage command and the guidance cycle ask of every node (is a controller fitted, may the
// node engage, is it engaged, the one-line status), and its per-cycle step latches the fix quality at
// engagement and applies a change of the sprayer's section layout.
//
// Guidance thread only; the readiness flags reach the GUI thread through the snapshot.

#include "ControlNode.h"
#include "GPSOEM.h"
#include "MapLayout.h"
#include "PathTracker.h"
#include "UString.h"
#include "VehicleSetup.h"

#include <cstdint>

class GuideNode {
public:
    // Fix quality codes: 17 and above a fixed RTK solution, and GGA's code for one.
    static constexpr uint8_t kFixedQuality = 17;
    static constexpr uint8_t kGgaFixed = 4;

    GuideNode(NodeSetup* setup, NodeState* state, GPS::OEM* receiver, ControlNode* controlNode);
    GuideNode(const GuideNode&) = delete;
    GuideNode& operator=(const GuideNode&) = delete;
    virtual ~GuideNode() = default;

    // The per-cycle step; the derived nodes' updates run through it. Called on this side only, since the
    // control role has an update of its own.
    bool Update() { return UpdateNode(); }

    virtual int Reserved0() { return 0; }
    // 2 engaged, 1 ready, 0 not ready.
    virtual int EngageState();
    virtual UString StatusText();
    virtual bool HasController() { return false; }
    virtual bool CanEngage();
    // The node's receiver has a configured port.
    virtual bool ReceiverStatus();
    // Below the minimum speed for the setup's hold-off time.
    virtual bool SpeedTooLow();
    virtual bool SpeedTooHigh();
    virtual bool GpsAdequate();
    virtual bool AccuracyAdequate();

    GPS::OEM* Receiver() const { return receiver; }
    uint8_t QualityAtEngagement() const { return qualityAtEngagement; }
    // True once after the base step changed the implement's setup (a new section layout), so that the
    // change travels back to the pages' records.
    bool TakeSetupChanged();

protected:
    // The base step: the engagement latch and the section layout; true.
    virtual bool UpdateNode();
    // While the vehicle's steering auto-calibration runs, a low speed neither shows nor blocks.
    virtual bool AutoCalibrating() { return false; }
    // The signed forward speed's magnitude, km/h.
    double SpeedKmh() const;
    // Simulate mode: the receiver's state as if it had a fix at the node's antenna (the state's frame at
    // the setup's antenna offset), now.
    void WriteSimulatedFix();

    NodeSetup* setup;
    NodeState* state;
    bool started = false;
    uint32_t lastUpdateTime = 0;
    uint32_t lastFixTime = 0;
    GPS::CoordVector fixCopy;
    int32_t lastFixTick = 0;
    uint32_t lastNavSampleTime = 0;
    uint8_t qualityAtEngagement = 0;
    bool engagedLatch = false;
    GPS::OEM* receiver;       // not owned
    ControlNode* controlNode; // the node's own control role

private:
    void RebuildSectionLayout();

    bool setupChanged_ = false;
};
