#pragma once

// The canvas map drawer: a plan view of field data drawn on a canvas rather than with OpenGL, for the
// field select page's overview and thumbnails and the mark list's map. It keeps a view (centre, extent
// in metres, rotation); every page it draws is one BeginDraw (or BeginPaint), drawing operations in map
// coordinates (metres of the farm's UTM grid) and one EndDraw. North is up, y grows down the page.
//
// With the back buffer the drawing goes to the one shared picture of the map drawing resources
// (TMapForm) and EndDraw copies it to the page; all drawers share that picture, so one page's drawing
// ends before another's begins. GUI thread only.

#include "UAngle.h"
#include "UCanvas.h"
#include "UVector.h"

#include <cstdint>

class GPSField;
class ULocus_TraverseBase;
class ULocus_TraversePoint;
class QWidget;

class MapView {
public:
    UVector::Coord2 Extent; // metres, the zoom state
    UVector::Coord2 Centre;
    URadian Rotation{0.0};
    // 1: the view follows the followed position and heading of the map drawing resources.
    int32_t Follow = 1;

    // Both components 4 times the current implement's width, a width below 0.1 m counting as 0.1 m.
    static void ResetExtent(UVector::Coord2& extent);
};

class MapView2D_Old : public MapView {
public:
    // Extent at which zooming in and out stops.
    static constexpr double kMinZoomExtent = 4.0;
    static constexpr double kMaxZoomExtent = 50000.0;

    // The owner is the paint box that shows the drawer (none: a drawer of a picture).
    explicit MapView2D_Old(QWidget* owner = nullptr);

    // Prepares a page of width x height pixels on the target: the back buffer (when asked for and it
    // can be had, else the target itself), cleared to the day or night background, the view's scale
    // (pixels a metre, the smaller of the two fits) and transform.
    void BeginDraw(UCanvas* target, uint32_t width, uint32_t height, bool backBuffer);
    // BeginDraw on the owner's canvas of its paint at its size, with the back buffer; nothing without
    // an owner.
    void BeginPaint(UCanvas& ownerCanvas);
    // With the back buffer in use: the shared picture onto the target at (0, 0).
    void EndDraw();
    // Asks the owner to paint again.
    void Invalidate();
    void UpdateTransform();

    UCanvas::Point WorldToScreen(const UVector::Coord2& p) const;
    // Without rotation or screen offset; scales below 0.0001 are raised to it first.
    UVector::Coord2 ScreenToWorld(int32_t px, int32_t py, uint32_t width, uint32_t height);

    // Divide or multiply the extent by the factor while extent x is above 4 m or below 50000 m (one step
    // may cross the limit), then Invalidate.
    void ZoomIn(double factor);
    void ZoomOut(double factor);
    // FitBox over the locus's points; false when it has none.
    bool FitLocus(const ULocus_TraverseBase& locus);
    // Centre in the middle of the box, extent 1.2 times its size.
    void FitBox(const UVector::Coord2& min, const UVector::Coord2& max);
    void SetScreenOffset(int32_t x, int32_t y);

    // The drawing canvas's pen and brush (nothing while no page is being drawn).
    void SetPenColour(uint32_t colour);
    void SetPenWidth(uint16_t width);
    UCanvas::BrushState* Brush();

    // Lines in the pen as it was left.
    void DrawLine(const UVector::Coord2& a, const UVector::Coord2& b);
    void DrawGrid(double spacing, double xShift, double yShift);
    void DrawPolyline(const ULocus_TraverseBase& points, bool closed);
    void DrawLocus(const ULocus_TraverseBase& points);
    // A filled ellipse of the radius with both angles 0, else the arc between the angles (radians).
    void DrawCircle(const UVector::Coord2& centre, double radius, double startAngle, double endAngle);
    // A trail's swaths as quads, with wedges filling the joints of turns up to a quarter turn.
    void DrawCoverage(const ULocus_TraversePoint& trail);
    // Marks as crosses with their labels, a circle for those with a radius.
    void DrawMarks(const ULocus_TraversePoint& points);
    // In follow mode the current vehicle and implement at the page centre.
    void DrawVehicle();
    // A farm of the guidance data's farm list fitted into the page (offset and size in pixels): every
    // field's boundaries in blue, the selected one in red over them. Nothing for an index outside the
    // list or a farm without boundaries.
    void DrawFarm(const UVector::Coord2& offset, const UVector::Coord2& size, int32_t farm, int32_t selected);
    // A field's boundaries fitted into the page; nothing without a valid boundary.
    void DrawField(const UVector::Coord2& offset, const UVector::Coord2& size, GPSField& field);

    // The page being drawn.
    UCanvas* Target = nullptr;
    bool BackBuffer = false;
    uint32_t PageWidth = 1;
    uint32_t PageHeight = 1;
    double Cos = 1.0;
    double MSin = 0.0;
    double ScreenX = 0.0;
    double ScreenY = 0.0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    UCanvas* Canvas = nullptr;
    QWidget* Owner = nullptr;
    double ScaleX = 1.0;
    double ScaleY = 1.0;

private:
    // Scale and centre that fit the box into size (pixels) less a tenth, shifted by offset.
    void FitPage(UVector::Coord2 min, UVector::Coord2 max, const UVector::Coord2& offset,
                 const UVector::Coord2& size);
    void DrawBoundaries(GPSField& field);
};
