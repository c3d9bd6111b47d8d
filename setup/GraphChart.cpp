/*
 * Turns logged samples into a strip chart on a canvas. Each entry of the signal table pairs a
 * label with a function that reads one value from a sample and the scale that value is drawn
 * against. Colouring and drawing both walk the table beside a parallel vector of ticks, so an
 * index has to mean the same signal in both. Nothing is kept between calls; Draw uses whatever
 * colours AssignColours last left in the list.
 */
#include "GraphChart.h"

#include <algorithm>

namespace GraphChart {

namespace {

float Nav(const DataItem& d, uint8_t i) { return d.Nav[i]; }

} // namespace

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// GraphDataType.
std::vector<GraphDataType> Signals() {
    // The nav filter's x axis is pitch, y roll and z yaw; its raw angles are the accelerometers' (the
    // yaw's: before its zero is taken off).
    return {
        {"xTrack", [](const DataItem& d) { return d.XTrack; }, 0.5f},
        {"xHeading", [](const DataItem& d) { return d.HeadingError; }, 20},
        {"rate.y", [](const DataItem& d) { return Nav(d, DataItem::kNavRollRate); }, 20},
        {"angle.y", [](const DataItem& d) { return Nav(d, DataItem::kNavRoll); }, 20},
        {"angleRaw.y", [](const DataItem& d) { return Nav(d, DataItem::kNavRollAcceleration); }, 20},
        {"rate.z", [](const DataItem& d) { return Nav(d, DataItem::kNavYawRate); }, 20},
        {"angle.z", [](const DataItem& d) { return Nav(d, DataItem::kNavYaw); }, 180},
        {"angleRaw.z",
         [](const DataItem& d) { return Nav(d, DataItem::kNavYaw) + Nav(d, DataItem::kNavYawZero); }, 180},
        {"rate.x", [](const DataItem& d) { return Nav(d, DataItem::kNavPitchRate); }, 20},
        {"angleRaw.x", [](const DataItem& d) { return Nav(d, DataItem::kNavPitchAcceleration); }, 20},
        {"WASDemand", [](const DataItem& d) { return d.WheelDemand; }, 20},
        {"WASActual", [](const DataItem& d) { return d.WheelAngle; }, 20},
        {"Valve", [](const DataItem& d) { return d.Valve; }, 5},
        {"gps.speed", [](const DataItem& d) { return d.Vehicle.Speed; }, 2},
        {"gps.heading", [](const DataItem& d) { return d.Vehicle.Heading; }, 180},
    };
}

void AssignColours(std::vector<GraphDataType>& list, const std::vector<bool>& ticked) {
    // Counts ticked signals only, so a colour follows the place among the ticks: rows 0 and 3
    // alone are red and green, and ticking row 1 as well makes it green and moves row 3 to blue.
    uint32_t k = 0;
    for (size_t i = 0; i < list.size() && i < ticked.size(); ++i) {
        if (!ticked[i]) continue;
        list[i].colour = k < std::size(kColours) ? kColours[k] : UCanvas::kBlack;
        ++k;
    }
}

QString ItemText(const GraphDataType& signal, const DataItem& newest) {
    return QString::asprintf("%s %.2f", signal.name, double(signal.field(newest)));
}

void Draw(UCanvas& canvas, int32_t width, int32_t height, const std::vector<GraphDataType>& list,
          const std::vector<bool>& ticked, uint32_t seconds, const std::vector<DataItem>& samples) {
    canvas.Pen = {UCanvas::kWhite, 1, UCanvas::Style::Clear};
    canvas.Brush = {UCanvas::kWhite, UCanvas::Style::Solid};
    canvas.Rectangle(0, 0, width + 1, height + 1);
    if (samples.empty()) return;

    const double d = seconds;
    canvas.Pen = {UCanvas::kBlack, 1, UCanvas::Style::Solid};
    canvas.Line(0, height / 2, width, height / 2);

    canvas.Brush.Kind = UCanvas::Style::Clear;
    canvas.Pen.Width = 2;
    const DataItem& newest = samples.back();
    // The right edge stands for the newest sample's time, not the clock, so the trace stays still
    // while no samples arrive.
    const double t0 = newest.Time / 1000.0;
    uint32_t k = 0;
    for (size_t i = 0; i < list.size() && i < ticked.size(); ++i) {
        if (!ticked[i]) continue;
        const GraphDataType& s = list[i];
        canvas.Pen.Colour = s.colour;
        canvas.Font.Colour = s.colour;
        const int32_t textX = UCanvas::Px(double(width) * k / 10);
        canvas.TextOut(textX, 0, QString::asprintf("%.2lf", double(s.field(newest))));
        canvas.TextOut(textX, height - 20, QString::asprintf("%.2lf", double(s.scale)));
        ++k;

        std::vector<UCanvas::Point> trace;
        // Walks back from the newest sample; stopping at the first one that is too old relies on
        // the oldest-first order.
        for (size_t j = samples.size(); j-- > 0;) {
            const double age = t0 - samples[j].Time / 1000.0;
            if (age > d) break;
            // With scale 20 and height 500, a value of 20 gives 0, 0 gives 250 and -20 gives 500,
            // which the next step holds to 499.
            double y = (1.0 - double(s.field(samples[j])) / double(s.scale)) * 0.5 * height;
            // A value that is not a number is drawn on the bottom edge rather than nowhere.
            y = y >= 0 ? std::min(y, double(height - 1)) : (y < 0 ? 0.0 : double(height - 1));
            const double x = (width - 1) - width * age / d;
            trace.push_back({UCanvas::Px(x), UCanvas::Px(y)});
        }
        if (trace.size() > 1) canvas.Polyline(trace);
    }
}

} // namespace GraphChart
