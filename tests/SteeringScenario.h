#pragma once

// The runs that steering laws are compared on: a straight line, a 50 m radius curve and an S-curve of two
// 50 m arcs, each at 5, 12 and 25 km/h, with the same tractor, the same start 2 m to the right of the
// path turned 20 degrees further right, and the same measure (SteeringPath.h). A law's runner places the
// tractor with Start, samples Foot at every fix into a TrackErrorMeter and ends the run once Done.

#include "SteeringPath.h"
#include "VehicleSetup.h"
#include "VehicleSimulator.h"

#include <string>
#include <utility>
#include <vector>

struct SteeringScenario {
    static constexpr uint16_t kZone = 33;

    SteeringScenario(std::string name_, SteeringPath path_)
        : name(std::move(name_)), path(std::move(path_)) {}

    std::string name; // "path/speed"
    SteeringPath path;
    double speed = 0;         // m/s
    double startOffset = 2.0; // m to the right of the path's start
    double startTurn = 20.0;  // degrees right of the path's heading
    double end = 0;           // arc length at which the run ends; the path runs on 30 m for the look-ahead
    TractorModel::Setup tractor;
    // The wheel-angle sensor's calibration for a law that steers through the simulated controller.
    AngleCalibration calibration;

    // Puts the tractor at the start, at the speed, the wheel straight.
    void Start(TractorModel& model) const {
        const SteeringPath::Pose pose = path.At(0);
        const double psi = SteeringPath::Radians(pose.heading);
        model.setup = tractor;
        model.position = UVector::Coord2(pose.point.x + startOffset * std::cos(psi),
                                         pose.point.y - startOffset * std::sin(psi));
        model.heading = TractorModel::Wrap(pose.heading + startTurn);
        model.speed = speed;
        model.wheel = 0;
        model.travelled = 0;
        model.Hold();
    }
    // The antenna's foot on the path; near is the arc length of the fix before.
    SteeringPath::Foot Foot(const TractorModel& model, double near) const {
        return path.Locate(model.Antenna(), near);
    }
    bool Done(const SteeringPath::Foot& foot, double seconds) const {
        return foot.s >= end || seconds > 3 * end / speed + 60;
    }
};

// The nine runs, in the grid of zone 33 near 48.2 N 16.4 E.
inline std::vector<SteeringScenario> SteeringScenarios() {
    const UVector::Coord2 origin = VehicleSimulator::GridOf(48.2, 16.4, SteeringScenario::kZone);
    constexpr double kHeading = 30; // no path runs along a grid axis
    struct Shape {
        const char* name;
        SteeringPath path;
    };
    std::vector<Shape> shapes;
    shapes.push_back({"straight", SteeringPath(origin, kHeading).Straight(300).Straight(30)});
    shapes.push_back({"curve50", SteeringPath(origin, kHeading).Arc(50, 320).Straight(30)});
    shapes.push_back({"scurve50", SteeringPath(origin, kHeading).Arc(50, 120).Arc(50, -120).Straight(30)});

    TractorModel::Setup tractor;
    tractor.Wheelbase = 3.0;
    tractor.MaxWheelAngle = 35;
    tractor.RateLimit = 30;
    tractor.FullRate = 30;
    tractor.DeadBand = 0.1;
    AngleCalibration calibration;
    calibration.Left = {-3500, -35};
    calibration.Zero = {0, 0};
    calibration.Right = {3500, 35};

    std::vector<SteeringScenario> scenarios;
    for (const Shape& shape : shapes)
        for (const double kmh : {5.0, 12.0, 25.0}) {
            SteeringScenario s(std::string(shape.name) + "/" + std::to_string(int(kmh)) + "kmh", shape.path);
            s.speed = kmh / 3.6;
            s.end = shape.path.Length() - 30;
            s.tractor = tractor;
            s.calibration = calibration;
            scenarios.push_back(s);
        }
    return scenarios;
}
