/*
 * Paints the satellite sky plot, its legend and the nav dials on a canvas, and turns satellite
 * lists and readings into table cells, angles and words. Nothing is kept between calls except the
 * pen, brush and font left on the canvas. A dial is built in layers: DialFace wipes the whole box,
 * so it has to come before Needle or LevelLine.
 */
#include "StatusView.h"

#include <cmath>

namespace StatusView {

// The cosine is subtracted because y grows downwards on the canvas. With c = 100 and radius 50,
// azimuth 0 gives (100, 50) and azimuth 90 gives (150, 100).
UCanvas::Point SkyPoint(int32_t c, double azimuth, double radius) {
    const double a = azimuth * kPi / 180.0;
    return {UCanvas::Px(c + std::sin(a) * radius), UCanvas::Px(c - std::cos(a) * radius)};
}

namespace {

void Cross(UCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.Line(x1, y1, x2, y2);
    canvas.Line(x1, y2, x2, y1);
}

} // namespace

void DrawSkyPlot(UCanvas& canvas, int32_t width, int32_t h, bool night, bool headsUp, double heading,
                 const GPS::_State::_satellite& satellites) {
    const uint32_t background = night ? UCanvas::kBlack : UCanvas::kWhite;
    const uint32_t outline = night ? UCanvas::kWhite : UCanvas::kBlack;
    canvas.Pen = {background, 1, UCanvas::Style::Solid};
    canvas.Brush = {background, UCanvas::Style::Solid};
    canvas.Rectangle(0, 0, width, h);

    // Both the centre and the outer radius come from the height alone, so the plot sits at the
    // left edge and extra width stays background.
    const int32_t c = h / 2;
    // The turn is taken in whole degrees and added to each azimuth drawn below. With heading 90 it
    // is -90, so a satellite in the east appears at the top.
    const double rot = headsUp ? double(UCanvas::Px(-heading)) : 0.0;
    canvas.Pen = {kGrey, 1, UCanvas::Style::Solid};
    canvas.Brush.Kind = UCanvas::Style::Clear;
    canvas.Font.Points = 8;
    canvas.Font.Colour = kGrey;
    for (int i = 0; i < 6; ++i) {
        // Ring i stands for an elevation of 15 * i degrees, from the horizon at the rim inwards.
        // With c = 120, ring 3 has inset 60 and radius 60 and is labelled 45. The labels lie at
        // azimuth 75, between the spokes at 60 and 90.
        const int32_t inset = i * c / 6;
        canvas.Ellipse(inset + 1, inset + 1, h - 1 - inset, h - 1 - inset);
        const UCanvas::Point p = SkyPoint(c, 75 + rot, c * (6.0 - i) / 6.0);
        canvas.TextOut(p.x - 5, p.y - 5, QString::number(15 * i) + "'");
    }
    for (int az = 0; az < 360; az += 30) {
        const UCanvas::Point end = SkyPoint(c, az + rot, h / 2);
        canvas.Line(c, c, end.x, end.y);
        const UCanvas::Point label = SkyPoint(c, az + rot, 0.93 * c);
        canvas.TextOut(label.x - 5, label.y - 5, QString::number(az) + "'");
    }

    // BeiDou first, GPS last, so that GPS lies on top.
    for (int system = 2; system >= 0; --system) {
        if (uint32_t(system) >= satellites.inView.Count()) continue;
        const UArray<GPS::Satellite>& list = satellites.inView.Get(uint32_t(system));
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const GPS::Satellite& s = list.Get(i);
            if (s.prn == 0) continue;
            // Elevation runs linearly from the rim (0) to the centre (90): with c = 120, a
            // satellite at 30 degrees is drawn 80 pixels out.
            const UCanvas::Point p = SkyPoint(c, s.azimuth + rot, c * (90.0 - s.elevation) / 90.0);
            // The pen is set again for each satellite, because the cross of an unused one leaves
            // it at width 2.
            canvas.Pen = {outline, 1, UCanvas::Style::Solid};
            canvas.Brush = {s.used ? kUsed[system] : kUnused[system], UCanvas::Style::Solid};
            canvas.Ellipse(p.x - 7, p.y - 7, p.x + 7, p.y + 7);
            canvas.Brush.Kind = UCanvas::Style::Clear;
            // The number has the full colour of its system even when the satellite is unused; the
            // pale fill and the cross show that.
            canvas.Font.Colour = kUsed[system];
            canvas.TextOut(p.x - 4, p.y + 10, QString::number(s.prn));
            if (!s.used) {
                canvas.Pen.Width = 2;
                Cross(canvas, p.x - 7, p.y - 7, p.x + 7, p.y + 7);
            }
        }
    }
}

void DrawLegendRow(UCanvas& canvas, int32_t x, int32_t y, bool night, uint32_t used, uint32_t unused,
                   const QString& text) {
    constexpr int32_t r = 7;
    canvas.Pen = {night ? UCanvas::kWhite : UCanvas::kBlack, 1, UCanvas::Style::Solid};
    canvas.Brush = {used, UCanvas::Style::Solid};
    canvas.Ellipse(x - r, y - r, x + r, y + r);
    canvas.Brush.Colour = unused;
    // The second circle's centre is 3 * r = 21 pixels to the right. The cross below uses 21
    // directly, so a new radius means changing both.
    canvas.Ellipse(x + 3 * r - r, y - r, x + 3 * r + r, y + r);
    canvas.Pen.Width = 2;
    canvas.Line(x + 21 - r, y + r, x + 21 + r, y - r);
    canvas.Line(x + 21 - r, y - r, x + 21 + r, y + r);
    canvas.Brush.Kind = UCanvas::Style::Clear;
    canvas.Font.Colour = night ? UCanvas::kWhite : UCanvas::kBlack;
    canvas.TextOut(x + 5 * r, y - r, text);
}

// Row numbers of the result can differ from list indices, since empty entries are dropped. The six
// cells follow the column order of the table.
std::vector<QStringList> SatelliteRows(const UArray<GPS::Satellite>& list) {
    std::vector<QStringList> rows;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const GPS::Satellite& s = list.Get(i);
        if (s.prn == 0) continue;
        rows.push_back({QString::number(s.prn), s.used ? QString() : QStringLiteral("X"),
                        QString::number(s.elevation), QString::number(s.snr), QString::number(s.snr2),
                        QString::number(s.snr3)});
    }
    return rows;
}

void DialFace(UCanvas& canvas, int32_t width, int32_t height, bool night) {
    const uint32_t background = night ? UCanvas::kBlack : UCanvas::kWhite;
    canvas.Pen = {background, 1, UCanvas::Style::Solid};
    canvas.Brush = {background, UCanvas::Style::Solid};
    canvas.Rectangle(0, 0, width, height);
    canvas.Pen = {kTeal, 3, UCanvas::Style::Solid};
    canvas.Ellipse(1, 1, width - 1, height - 1);
}

// Width and height are scaled separately, so in an oblong box the tip follows an ellipse. In a 100
// x 100 box a quarter turn with k = 0.8 runs from (90, 50) to the centre (50, 50).
void Needle(UCanvas& canvas, int32_t width, int32_t height, double radians, double k, uint32_t colour) {
    const int32_t cx = width / 2, cy = height / 2;
    canvas.Pen = {colour, 3, UCanvas::Style::Solid};
    canvas.Line(UCanvas::Px(cx + std::sin(radians) * k * cx), UCanvas::Px(cy - std::cos(radians) * k * cy), cx,
                cy);
}

// Positive degrees lower the right end. In a 100 x 100 box, 30 degrees with k = 1 joins (7, 25)
// and (93, 75).
void LevelLine(UCanvas& canvas, int32_t width, int32_t height, double degrees, double k, uint32_t colour) {
    const int32_t cx = width / 2, cy = height / 2;
    const double a = degrees * kPi / 180.0;
    canvas.Pen = {colour, 3, UCanvas::Style::Solid};
    canvas.Line(UCanvas::Px(cx - std::cos(a) * k * cx), UCanvas::Px(cy - std::sin(a) * k * cy),
                UCanvas::Px(cx + std::cos(a) * k * cx), UCanvas::Px(cy + std::sin(a) * k * cy));
}

double RateAngle(double rate) {
    if (!(rate > -kPi)) return -kPi; // a value that is not a number too
    return rate < kPi ? rate : kPi;
}

// The limits are tested before the arcsine, which has no result beyond 1. 0.5 g gives 30 degrees;
// a value that is not a number fails the first test and gives -90.
double AccelerationAngle(double g) {
    if (!(g > -1)) return -90;
    if (g >= 1) return 90;
    return std::asin(g) * 180 / kPi;
}

// The order of the tests sets the priority: a vehicle that is both at standstill and below its
// minimum speed reads "Stopped".
const char* DirectionText(const VehicleState& state) {
    if (!state.DirectionEstablished) return "DirInit";
    if (state.Standstill) return "Stopped";
    if (state.LowSpeedState == NodeState::LowSpeedElapsed) return "Slow";
    return "Moving";
}

} // namespace StatusView
