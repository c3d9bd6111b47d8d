#pragma once

// What the status page draws and lists apart from its window: the sky plot of a receiver's satellites,
// its legend rows and the satellite tables, from the receiver state the engine published.

#include "GPSSetup.h"
#include "UCanvas.h"
#include "VehicleSetup.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace StatusView {

constexpr double kPi = 3.1415926535;
constexpr uint32_t kGrey = UCanvas::Rgb(176, 176, 176);

// Used and unused colours of GPS, GLONASS and BeiDou.
constexpr uint32_t kUsed[3] = {UCanvas::Rgb(0, 0, 255), UCanvas::Rgb(255, 0, 0), UCanvas::Rgb(0, 255, 0)};
constexpr uint32_t kUnused[3] = {UCanvas::Rgb(160, 160, 255), UCanvas::Rgb(255, 160, 160),
                                 UCanvas::Rgb(160, 255, 160)};

// The point at azimuth degrees (clockwise from up) and radius r from the centre (c, c), whole pixels.
UCanvas::Point SkyPoint(int32_t c, double azimuth, double radius);

// The sky plot over the box's height h (square): background, grid, then BeiDou, GLONASS and GPS.
// headsUp turns it so that the heading points up.
void DrawSkyPlot(UCanvas& canvas, int32_t width, int32_t h, bool night, bool headsUp, double heading,
                 const GPS::_State::_satellite& satellites);

// One legend row at (x, y): used and crossed unused circle, then the text.
void DrawLegendRow(UCanvas& canvas, int32_t x, int32_t y, bool night, uint32_t used, uint32_t unused,
                   const QString& text);

// The rows of a satellite table after its header: number, "X" when unused, elevation, the three signal
// levels. Empty entries (number 0) are left out.
std::vector<QStringList> SatelliteRows(const UArray<GPS::Satellite>& list);

constexpr uint32_t kTeal = UCanvas::Rgb(0, 128, 128);

// A dial's face: the background and a teal ring inset by a pixel; the pen stays width 3.
void DialFace(UCanvas& canvas, int32_t width, int32_t height, bool night);
// A needle from the rim at radians (north up, clockwise), k of the radius long, to the centre.
void Needle(UCanvas& canvas, int32_t width, int32_t height, double radians, double k, uint32_t colour);
// A level line through the centre at degrees, k of the radius each way.
void LevelLine(UCanvas& canvas, int32_t width, int32_t height, double degrees, double k, uint32_t colour);
// A rate in degrees per second drawn as an angle, held to half a turn either way.
double RateAngle(double rate);

// The tilt an acceleration in g stands for, degrees: a quarter turn at 1 g and beyond.
double AccelerationAngle(double g);
// "DirInit" until the vehicle's direction is established; then "Stopped", "Slow" (below its minimum
// speed for the hold-off time) or "Moving".
const char* DirectionText(const VehicleState& state);

} // namespace StatusView
