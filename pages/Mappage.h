#pragma once

// The map drawing resources: a form that no page shows, holding what every canvas map drawer shares:
// the one back-buffer picture, the wheel and track pictures with the vehicle drawing, and the followed
// position and heading of drawers in follow mode (which nothing moves from (0, 0) and 0). GUI thread only.

#include "PageForm.h"
#include "UArray.h"
#include "UCanvas.h"
#include "UVector.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

class ImplementTypeStatic;
class MapView2D_Old;
class QLabel;
class QtCanvas;
class TPaintBox;
class VehicleTypeStatic;

class TMapForm : public TPageForm {
    Q_OBJECT
public:
    TMapForm();
    ~TMapForm() override;

    // The back buffer, width x height (made anew only when a side differs), painted on from now on
    // through the returned canvas; null when it cannot be made or painted on. Every drawer uses the one
    // picture: one page's drawing ends (EndBackBuffer) before another's begins.
    UCanvas* BeginBackBuffer(uint32_t width, uint32_t height);
    // Ends the painting; the picture stays as drawn.
    const QImage& EndBackBuffer();
    const QImage& BackBuffer() const { return backBuffer_; }

    // The vehicle and its implement at pixel (x, y), sx and sy pixels a metre, screen y towards the back
    // of the vehicle.
    void DrawVehicle(UCanvas& canvas, const VehicleTypeStatic& vehicle, const ImplementTypeStatic& implement,
                     double sx, double sy, int32_t x, int32_t y) const;
    // The extent of the form's own drawer from the current implement (MapView::ResetExtent).
    void SetDefaultZoom();

    UVector::Coord2 FollowPosition;
    double FollowHeading = 0; // radians

    QLabel* WheelImage = nullptr;
    QLabel* TrackImage = nullptr;
    QImage WheelPicture;
    QImage TrackPicture;
    TPaintBox* Page = nullptr;
    std::unique_ptr<MapView2D_Old> Drawer;

private:
    QImage backBuffer_;
    std::unique_ptr<QtCanvas> backCanvas_;
};

extern TMapForm* MapForm;

// The colour of a vehicle "Color" setting: 1 red, 2 yellow, 3 blue, 4 grey, 5 orange, else green.
uint32_t VehicleColourOf(uint8_t setting);
// The current vehicle's.
uint32_t VehicleColour();
// Where the implement's sections meet, in whole percent of its width from the left: 0 first, 100 last,
// one more than there are sections (at least one). A width not above 0 counts as the implement's width
// shared out among the sections.
std::vector<int> SectionBoundaries(const UArraySmall<double>& widths, double implementWidth);
