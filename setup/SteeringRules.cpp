/*
 * Computes the steering setup's gain steps, wheel graph, tilt angle and averages. Most of it is
 * plain functions: MakeWheelGraph turns a calibration into pixel points, and DrawWheelGraph paints
 * them in a box that should have the same size. HeadingFollower and TiltAveraging gather values
 * from call to call, so Start or Reset belongs before a new run. TiltAveraging does not move
 * through its states by itself; its user sets State between the passes.
 */
#include "SteeringRules.h"

#include "SystemManager.h"

#include <algorithm>
#include <cmath>

namespace SteeringRules {

// Without a heading row, 0 leads straight to 2.
uint8_t NextGainRow(uint8_t row, bool headingRow) {
    row = row + 1 >= kRowCount ? 0 : uint8_t(row + 1);
    if (row == 1 && !headingRow) row = 2;
    return row;
}

// Without a heading row, 2 leads straight to 0.
uint8_t PreviousGainRow(uint8_t row, bool headingRow) {
    row = row == 0 ? 4 : uint8_t(row - 1);
    if (row == 1 && !headingRow) row = 0;
    return row;
}

double StepGain(double value, bool up) {
    return up ? StepToNextMultiple(value, 0.1, 50) : StepToNextMultiple(value, -0.1, 0);
}

WheelGraph MakeWheelGraph(const AngleCalibration& c, int width, int height) {
    WheelGraph g;
    g.MinAngle = std::min({c.Left.Angle, c.Zero.Angle, c.Right.Angle});
    g.MaxAngle = std::max({c.Left.Angle, c.Zero.Angle, c.Right.Angle});
    g.MinValue = std::min({c.Left.Value, c.Zero.Value, c.Right.Value});
    g.MaxValue = std::max({c.Left.Value, c.Zero.Value, c.Right.Value});
    // Both spans are divisors below, so a calibration with less than 0.1 of either returns before
    // the points are computed.
    g.Calibrated = g.MaxAngle - g.MinAngle >= 0.1 && g.MaxValue - g.MinValue >= 0.1;
    if (!g.Calibrated) return g;
    // Maps a point into the box with a margin of 5 pixels, the largest value at the top. At width
    // 210 and angles from -30 to 30, angle 0 lands at 200 * 30 / 60 + 5 = 105.
    const auto at = [&](const AngleCalibration::Point& p) {
        const double x = (width - 10) * (p.Angle - g.MinAngle) / (g.MaxAngle - g.MinAngle) + 5;
        const double y = (height - 10) * (g.MaxValue - p.Value) / (g.MaxValue - g.MinValue) + 5;
        return UCanvas::Point{int32_t(std::lround(x)), int32_t(std::lround(y))};
    };
    g.Left = at(c.Left);
    g.Centre = at(c.Zero);
    g.Right = at(c.Right);
    return g;
}

void DrawWheelGraph(UCanvas& canvas, const WheelGraph& g, int width, int height, bool night,
                    const QString& notCalibrated) {
    const uint32_t ink = night ? UCanvas::kWhite : UCanvas::kBlack;
    const uint32_t paper = night ? UCanvas::kBlack : UCanvas::kWhite;
    canvas.Pen = {ink, 1, UCanvas::Style::Solid};
    canvas.Brush = {paper, UCanvas::Style::Solid};
    canvas.Rectangle(0, 0, width, height);
    if (!g.Calibrated) {
        canvas.Font.Family = QStringLiteral("Liberation Sans");
        canvas.Font.Points = 12;
        canvas.Font.Height = 0;
        canvas.Font.Colour = ink;
        canvas.Brush.Kind = UCanvas::Style::Clear;
        canvas.TextOut((width - canvas.TextWidth(notCalibrated)) / 2,
                       (height - canvas.TextHeight(notCalibrated)) / 2, notCalibrated);
        return;
    }
    canvas.Pen.Colour = UCanvas::Rgb(128, 128, 128);
    canvas.Line(g.Centre.x, 0, g.Centre.x, height);
    canvas.Line(0, g.Centre.y, width, g.Centre.y);
    canvas.Pen.Colour = UCanvas::Rgb(255, 0, 0);
    canvas.Polyline({g.Left, g.Centre, g.Right});
    canvas.Pen.Colour = UCanvas::kBlack;
    canvas.Brush = {UCanvas::Rgb(255, 0, 0), UCanvas::Style::Solid};
    // Each square reaches 5 pixels from its point, which just fits the margin MakeWheelGraph
    // leaves.
    for (const UCanvas::Point& p : {g.Left, g.Centre, g.Right})
        canvas.Rectangle(p.x - 5, p.y - 5, p.x + 5, p.y + 5);
}

// 10 cm at a height of 3 m gives atan2(-0.1, 3), about -1.91 degrees.
double RowOffsetAngle(double centimetres, double height) {
    const double d = centimetres / -100.0;
    return std::atan2(d, height) * 180.0 / M_PI;
}

// A jump of more than 180 degrees between two calls is taken as a wrap: from 179 to -179 adds a
// turn and gives 181. Calls must therefore come often enough that the real change stays below half
// a turn.
double HeadingFollower::Follow(double integratedHeading) {
    const double h = -integratedHeading;
    if (h - last_ > 180) --turns_;
    if (h - last_ < -180) ++turns_;
    last_ = h;
    return h - start_ + 360.0 * turns_;
}

// Readings are weighted by distance, so time spent slowly does not count more: 1 m at 2 degrees
// and 3 m at 4 degrees average 14 / 4 = 3.5.
void TiltAveraging::Add(double d, bool moving, double tilt, double wheel, double wheelRaw) {
    if (!moving || (State != FirstPass && State != SecondPass)) return;
    Pass& p = Passes[State == FirstPass ? 0 : 1];
    p.TiltSum += tilt * d;
    p.TiltDistance += d;
    p.WheelSum += wheel * d;
    p.WheelRawSum += wheelRaw * d;
    p.WheelDistance += d;
}

namespace {

// Both passes weigh the same whatever their lengths: means of 2 over 10 m and 4 over 50 m give 3.
// Without distance in the first pass the value is left untouched.
bool TwoPassMean(const TiltAveraging::Pass (&passes)[2], double TiltAveraging::Pass::*sum,
                 double TiltAveraging::Pass::*distance, double& value) {
    if (!(passes[0].*distance > 0.0001)) return false;
    value = passes[0].*sum / passes[0].*distance;
    if (passes[1].*distance > 0.0001) value = 0.5 * value + 0.5 * (passes[1].*sum / passes[1].*distance);
    return true;
}

} // namespace

bool TiltAveraging::TiltAverage(double& value) const {
    return TwoPassMean(Passes, &Pass::TiltSum, &Pass::TiltDistance, value);
}

bool TiltAveraging::WheelAverage(double& value) const {
    return TwoPassMean(Passes, &Pass::WheelSum, &Pass::WheelDistance, value);
}

bool TiltAveraging::WheelRawAverage(double& value) const {
    return TwoPassMean(Passes, &Pass::WheelRawSum, &Pass::WheelDistance, value);
}

} // namespace SteeringRules
