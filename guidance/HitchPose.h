#pragma once

// The implement's reference point, heading and forward speed from the vehicle's pose and the hitch
// geometry: mounted (0), front mounted (1), trailed (2) and trailed behind a second pivot (3). The vehicle
// node's pose step runs it on every update.

#include "UVector.h"

#include <cstdint>

// A distance lateral (to the right) and forward turned into the grid at a heading (degrees clockwise from
// grid north).
UVector::Coord2 GridFromBody(double lateral, double forward, double heading);

struct HitchPose {
    enum : uint8_t { Mounted = 0, FrontMounted = 1, Trailed = 2, TwoPivots = 3 };
    // A trailed length below this turns as if it were this long.
    static constexpr double kMinimumTurningLength = 0.5;

    struct Geometry {
        uint8_t Mode = Mounted;
        double Offset = 0;        // lateral offset of the hitch, metres
        double L1 = 0;            // the implement's "Length"
        double L2 = 0;            // its "Length1": the first pivot's drawbar in mode 3
        double HitchPosition = 0; // along-track, from the vehicle reference point (negative behind)
        double HitchLength = 0;   // the vehicle's
        double VehicleLength = 0; // the vehicle's
    };
    struct Vehicle {
        UVector::Coord3 Reference; // the vehicle reference point
        double Heading = 0;        // degrees
        double Pitch = 0;          // degrees
        double Speed = 0;          // signed forward speed, m/s
    };

    // One step of dt seconds; with tilt the height follows the vehicle's pitch over the hitch.
    void Step(const Geometry& geometry, const Vehicle& vehicle, double dt, bool tilt);
    // Along-track position of the implement point from the vehicle reference point.
    static double AlongTrack(const Geometry& geometry);

    UVector::Coord3 Point;
    double Heading = 0;      // degrees
    double Intermediate = 0; // the first pivot's heading in mode 3, degrees
    double Speed = 0;        // forward speed, m/s
};
