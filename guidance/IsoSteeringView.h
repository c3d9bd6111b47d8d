#pragma once

// What the CAN page shows of the ISO steering interface that serves the vehicle's control role: the
// curvatures it is sent and reports, and its status flags. The guidance thread fills it from the driver
// at each publish; the page reads the published copy.

#include <cstdint>

class ControlNode;

struct IsoSteeringView {
    bool Bound = false; // an ISO steering driver serves the role; all else is 0 without one
    int16_t DemandedCurvature[2] = {};
    int16_t EstimatedCurvature[2] = {};
    bool Ok = false;
    uint32_t Status = 0;
    bool Override = false;
    uint8_t Gear = 0;
    bool Lockout = false;
    bool Reset = false;
    bool CommOk = false;
    uint32_t LastMessage = 0; // microsecond tick of its last status, 0 before the first
    bool Inching = false;
    bool SystemOk = false;
    bool Engaged = false;
};

// The vehicle role's ISO steering driver as the page sees it; on the guidance thread.
IsoSteeringView ViewIsoSteering(ControlNode& vehicle);
