#pragma once

// What the steering setup pages compute, apart from their windows: the gain rows' navigation and steps,
// the wheel-angle graph, the tilt corrections and the two-pass averages.

#include "UCanvas.h"
#include "VehicleSetup.h"

#include <QString>

#include <cstdint>

namespace SteeringRules {

// The gain rows: 0 cross-track, 1 heading (implements that level land only), 2 integral switch,
// 3 heading rate, 4 look-ahead, 5 reverse cross-track.
constexpr uint8_t kRowCount = 6;
// Down: past 5 back to 0; the heading row is skipped where it does not exist.
uint8_t NextGainRow(uint8_t row, bool headingRow);
// Up: below 0 round to 4, so that the reversing row is reached only downwards.
uint8_t PreviousGainRow(uint8_t row, bool headingRow);
// A gain stepped by 0.1 up (limit 50) or down (limit 0), onto the next multiple of 0.1.
double StepGain(double value, bool up);

// The wheel-angle graph of a calibration in a box of width x height pixels.
struct WheelGraph {
    double MinAngle = 0, MaxAngle = 0, MinValue = 0, MaxValue = 0;
    bool Calibrated = false; // the points span an angle and a reading
    UCanvas::Point Left, Centre, Right;
};
WheelGraph MakeWheelGraph(const AngleCalibration& calibration, int width, int height);
// Draws it: the frame and background for the display mode, then the message when not calibrated, else
// the axes through the centre and the red line and squares through the three points.
void DrawWheelGraph(UCanvas& canvas, const WheelGraph& graph, int width, int height, bool night,
                    const QString& notCalibrated);

// The tilt-zero change that moves the rows by the distance (cm, right positive) for an antenna at height
// (m): the angle of the vector (-cm / 100 across, height up), degrees.
double RowOffsetAngle(double centimetres, double height);

// The heading change since a coupling run's start from the integrated heading, counting whole turns when
// the integral wraps round.
class HeadingFollower {
public:
    void Start() { *this = HeadingFollower(); }
    // The change since the start, degrees.
    double Follow(double integratedHeading);

private:
    double start_ = 0;
    double last_ = 0;
    int16_t turns_ = 0;
};

// The tilt and wheel averaging over two opposite passes of one straight line.
class TiltAveraging {
public:
    enum : uint8_t { Off, Ready, FirstPass, Turning, SecondPass };
    struct Pass {
        double TiltSum = 0, TiltDistance = 0, WheelSum = 0, WheelRawSum = 0, WheelDistance = 0;
    };

    void Reset(uint8_t state) {
        State = state;
        Passes[0] = Passes[1] = Pass();
    }
    // One refresh's distance d (m) with the readings: summed in the passes while the vehicle moves forward.
    void Add(double d, bool moving, double tilt, double wheel, double wheelRaw);
    // The first pass's mean, or the mean of both passes' means once the second has distance; false
    // without distance.
    bool TiltAverage(double& value) const;
    bool WheelAverage(double& value) const;
    bool WheelRawAverage(double& value) const;

    uint8_t State = Off;
    Pass Passes[2];
};

} // namespace SteeringRules
