#pragma once

// The common base of the vehicle and implement guidance nodes, as far as the guidance thread reaches it so
// far: the node updates, the readiness tests and the path trackers come with the nodes.

#include "ControlNode.h"
#include "GPSOEM.h"
#include "MapLayout.h"
#include "VehicleSetup.h"

#include <cstdint>

// The guidance thread's layout state, published with the snapshot; the path trackers fill it. The second
// flag is cleared whenever the thread takes over a new layout.
struct GuideLayoutState {
    int32_t Value1 = 0;
    int32_t Value2 = 0;
    bool Flag1 = false;
    bool Flag2 = false;
};

// What the nodes see of the thread's layout.
struct GuideLayoutView {
    GuideLayoutState* State = nullptr;
    MapLayout* Layout = nullptr;
};

class GuideNode {
public:
    GuideNode(NodeSetup* setup, NodeState* state, GPS::OEM* receiver, ControlNode* controlNode)
        : setup(setup), state(state), receiver(receiver), controlNode(controlNode) {}
    GuideNode(const GuideNode&) = delete;
    GuideNode& operator=(const GuideNode&) = delete;
    virtual ~GuideNode() = default;

    // The per-cycle step. True.
    virtual bool Update() { return true; }
    // May the node engage? Not before the node knows its readiness.
    virtual bool CanEngage() { return false; }
    // The node's receiver has a configured port.
    virtual bool ReceiverStatus() { return receiver != nullptr && receiver->IsPortConfigured(); }

    GPS::OEM* Receiver() const { return receiver; }

protected:
    NodeSetup* setup;
    NodeState* state;
    GPS::OEM* receiver;       // not owned
    ControlNode* controlNode; // the node's own control role
};
