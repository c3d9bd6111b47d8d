#pragma once

// What the map edit page computes beside its window: the tick box of a tree row, the zoom of a drag,
// the scale bar, the fitted box, and the layout of a printed page with its runline labels and
// coordinate crosses.

#include "MapLayout.h"
#include "UCanvas.h"
#include "UVector.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace mapedit {

// The tick box of a tree row at level (0 for fields): x from rowLeft + 19 level + 20, 14 pixels wide,
// never beyond the row's right edge.
bool TickBoxHit(int rowLeft, int rowRight, int level, int x);

// The extent factor of a zoom drag: the grabbed point follows the cursor radially; the cursor's distance
// from the centre counts at least 1 m.
double ZoomDragFactor(const UVector::Coord2& grab, const UVector::Coord2& cursor);

// The bar's length in metres and its half length in target pixels, for metres per screen pixel and the
// divisor of the target's pixels.
struct ScaleBar {
    double Metres = 1;
    int32_t HalfPixels = 0;
    double MetresPerPixel = 0.1;
};
ScaleBar ScaleBarFor(double metresPerPixel, int divisor, int width);
// The two-segment bar in the lower half of the box, "0" and the length above its ends.
void DrawScaleBar(UCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, double metresPerPixel,
                  int divisor);

// A box that grows by union.
struct Box {
    bool Empty = true;
    UVector::Coord2 Min;
    UVector::Coord2 Max;
    void Add(const UVector::Coord2& min, const UVector::Coord2& max);
};

// The page, map and legend rectangles of a printed page.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
struct PageLayout {
    Rect Page;
    Rect Map;
    Rect Legend;
};
// legendSide 0 left (and any unknown value), 1 right, 2 bottom-right (a title block).
PageLayout LayoutPage(int32_t pageWidth, int32_t pageHeight, uint8_t legendSide, bool landscape);

// The size the map is rendered at for a rectangle: halved until neither side exceeds the limit, and the
// multiplier from render pixels to printer pixels.
struct RenderSize {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Multiplier = 1;
};
RenderSize HalveToFit(int32_t width, int32_t height, int32_t limit = 2048);

// One runline number label on the printed map.
struct SwathArray {
    int16_t Row = 0;
    UVector::Coord2 Point;
    int32_t x = 0;
    int32_t y = 0;
    int32_t TextWidth = 0;
    int32_t TextHeight = 0;
    bool Axis = false; // true: the row runs mostly north-south, compared by y
    bool End = false;  // true: the row's last point is its label end
    bool Placed = false;
};
// One label per row, at the row's lowest end along its axis.
std::vector<SwathArray> ChooseRunlineLabels(const MapLayout& paths);
// The label boxes overlap.
bool LabelsOverlap(const SwathArray& a, const SwathArray& b);

// The spacing of the coordinate crosses, 0 for none (an extent below 1 m, or a spacing below 1 m).
double CrossSpacing(double extentX, double extentY);
// Northings from the multiple of spacing at or below top, downwards while above bottom.
std::vector<double> Northings(double top, double bottom, double spacing);
// Eastings from the multiple of spacing at or above left, rightwards while left of right.
std::vector<double> Eastings(double left, double right, double spacing);

// "\nZone: 55 = CM+147°", or "\nZone: (None Defined)" for zone 0.
QString ZoneLine(uint16_t zone);
// Metres below 10 km, else kilometres: (value, unit).
struct Distance {
    double Value = 0;
    QString Unit;
};
Distance TravelDistance(double metres);

} // namespace mapedit
