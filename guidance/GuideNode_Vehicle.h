#pragma once

// The vehicle's guidance node, as far as the guidance thread reaches it so far: its update, motion state,
// trackers and steering law come with the node.

#include "GuideNode.h"
#include "VehicleSetup.h"

class GuideNode_Implement;

class GuideNode_Vehicle : private detail::VehicleStorage,
                          public VehicleType,
                          public ControlNode_Vehicle,
                          public GuideNode {
public:
    // What the snapshot publishes of the node's guidance; the trackers' states come with them.
    struct GuideState {};

    // The record's setup and state, not the controller's setup record of the control role.
    using VehicleType::Setup;
    using VehicleType::State;

    GuideNode_Vehicle(const GuideLayoutView& layout, GuideNode_Implement* implementNode, GPS::OEM* receiver)
        : VehicleType(OwnSetup, OwnState), GuideNode(&OwnSetup, &OwnState, receiver, this), layout(layout),
          implementNode(implementNode) {}

    // Switching on takes effect only while the node may engage.
    bool SetEngaged(bool on) { return Engage(on && GuideNode::CanEngage(), Setup().WithoutWheelAngle()); }

    GuideState Guide;

private:
    GuideLayoutView layout;
    GuideNode_Implement* implementNode; // not owned
};
