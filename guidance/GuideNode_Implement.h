#pragma once

// The implement's guidance node, as far as the guidance thread reaches it so far: the node base and its
// nav filter; its update, sections, implement steering and levelling come with the node.

#include "GuideNode.h"
#include "ImplementSetup.h"
#include "NavFilter.h"

#include <cmath>

class GuideNode_Vehicle;

class GuideNode_Implement : private detail::ImplementStorage,
                            public ImplementType,
                            public ControlNode_Implement,
                            public GuideNode {
public:
    // What the snapshot publishes of the node's guidance; the tracker's state comes with it.
    struct GuideState {};

    // The record's setup and state, not the controller's setup record of the control role.
    using ImplementType::Setup;
    using ImplementType::State;

    GuideNode_Implement(const GuideLayoutView& layout, GuideNode_Vehicle* vehicleNode, GPS::OEM* receiver);

    // Switching on takes effect only while the node may engage.
    bool SetEngaged(bool on) { return Engage(on && GuideNode::CanEngage(), false); }
    void ResetNavAttitude() override { Nav.Reset(); }

    // The levelling step, run by the node's update when levelling is configured.
    bool UpdateLevelling(double dt, double limit1, double limit2) {
        (void)dt;
        (void)limit1;
        (void)limit2;
        return true;
    }

    // The ground speed the applicator runs on, m/s; the node's smoothing comes with its update.
    double GroundSpeed() const { return std::fabs(State().Velocity.y); }

    GuideState Guide;
    NavFilter Nav;

protected:
    // The vehicle's steering auto-calibration holds the low-speed test off here too.
    bool AutoCalibrating() override;

private:
    GuideLayoutView layout;
    GuideNode_Vehicle* vehicleNode; // not owned
};
