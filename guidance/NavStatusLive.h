#pragma once

// What the status page shows beside the published node states: the raw readings of the multi-purpose
// controller whose nav unit feeds the vehicle's attitude filter, the filter's rate zeros and tilt offset,
// and the cross-track error the vehicle's steering works on. Filled by the guidance thread in the
// hand-over, so the page never reads a module or a node.

class GuideNode_Implement;
class GuideNode_Vehicle;

struct NavStatusLive {
    // A multi-purpose controller's nav unit feeds the vehicle's filter; the raw readings are 0 without.
    bool RawPresent = false;
    double RawRate[3] = {};         // x, y, z: degrees a second
    double RawAcceleration[3] = {}; // g
    double RawAngle[3] = {};        // the unit's own angle counters, thousandths
    // The vehicle filter's learnt rate biases (degrees a second) and its tilt zero (degrees).
    double RateZero[3] = {};
    double TiltOffset = 0;
    // The guidance point's cross-track with the implement's offset, as the steering law takes it, metres.
    double SteeringXTrack = 0;
};

// The guidance thread's side: the values of the live nodes and of the controller bound as the vehicle's
// nav unit. Guidance thread only.
void PublishNavStatus(NavStatusLive& live, GuideNode_Vehicle& vehicle, GuideNode_Implement& implement);
