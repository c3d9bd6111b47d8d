/*
 * Draws field data in plan view, turning map coordinates into pixels through WorldToScreen.
 * BeginDraw picks the canvas, clears it and derives scale and transform from Centre, Extent and
 * Rotation; the drawing calls then use that state, and EndDraw copies a back buffer to the target.
 * Zooming and FitBox change just the view, so their effect shows at the next BeginDraw. DrawFarm
 * and DrawField work differently: after BeginDraw they replace scale and centre through FitPage to
 * fill a given part of the page.
 */
#include "MapView2D_Old.h"

#include "GPSFarm.h"
#include "GuideMain.h"
#include "Mappage.h"
#include "SystemManager.h"
#include "ULocus.h"
#include "UiText.h"

#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kBlue = UCanvas::Rgb(0, 0, 255);
constexpr uint32_t kRed = UCanvas::Rgb(255, 0, 0);
constexpr uint32_t kGreen = UCanvas::Rgb(0, 128, 0);
constexpr uint32_t kOlive = UCanvas::Rgb(128, 128, 0);

// A true ColorMode means black background and white mark labels.
bool Night() {
    return System().ColorMode;
}

} // namespace

void MapView::ResetExtent(UVector::Coord2& extent) {
    const double width = std::max(Guide().Data().CurrentImplement()->Setup().Width, 0.1);
    extent = UVector::Coord2(4 * width, 4 * width);
}

MapView2D_Old::MapView2D_Old(QWidget* owner) : Owner(owner) {}

void MapView2D_Old::BeginDraw(UCanvas* target, uint32_t width, uint32_t height, bool backBuffer) {
    PageWidth = width;
    PageHeight = height;
    Target = target;
    BackBuffer = backBuffer;
    Canvas = nullptr;
    if (BackBuffer) {
        // A picture that cannot be had: this page is drawn straight onto the target.
        Canvas = MapForm != nullptr ? MapForm->BeginBackBuffer(width, height) : nullptr;
        // Clearing the flag also makes EndDraw skip its copy, since the drawing already stands on
        // the target.
        if (Canvas == nullptr) BackBuffer = false;
    }
    if (!BackBuffer) Canvas = Target;

    // Without a back buffer and with a null target there is no canvas. The scale is still worked
    // out below, and the drawing methods return early.
    if (Canvas != nullptr) {
        const uint32_t background = Night() ? UCanvas::kBlack : UCanvas::kWhite;
        // Brush and pen share the background colour, so the rectangle clears the page without
        // leaving a visible border.
        Canvas->Brush = {background, UCanvas::Style::Solid};
        Canvas->Pen.Colour = background;
        Canvas->Pen.Kind = UCanvas::Style::Solid;
        Canvas->Rectangle(0, 0, int32_t(width), int32_t(height));
    }

    // In follow mode the followed position overwrites Centre on every page, so a centre set by
    // FitBox lasts only when Follow is not 1. Otherwise the rotation is reset and north points up.
    if (Follow == 1) {
        Centre = MapForm != nullptr ? MapForm->FollowPosition : UVector::Coord2();
        Rotation = URadian(MapForm != nullptr ? MapForm->FollowHeading : 0.0);
    } else {
        Rotation = URadian(0.0);
    }
    // The negated test catches NaN as well as zero or negative extents, which would spoil the
    // divisions below.
    if (!(Extent.x >= 0.0001)) Extent.x = 10.0;
    if (!(Extent.y >= 0.0001)) Extent.y = 10.0;
    ScaleX = double(width) / Extent.x;
    ScaleY = double(height) / Extent.y;
    // One scale for both axes keeps circles round. An extent of 100 by 100 m on 800 by 600 pixels
    // gives 8 and 6, so 6 is used and the spare width shows more ground.
    ScaleX = ScaleY = std::min(ScaleX, ScaleY);
    UpdateTransform();
}

void MapView2D_Old::BeginPaint(UCanvas& ownerCanvas) {
    if (Owner == nullptr) return;
    // A negative size would wrap to a huge value in the unsigned cast, so it counts as 0.
    BeginDraw(&ownerCanvas, uint32_t(std::max(Owner->width(), 0)), uint32_t(std::max(Owner->height(), 0)),
              true);
}

void MapView2D_Old::EndDraw() {
    if (!BackBuffer || MapForm == nullptr) return;
    const QImage& picture = MapForm->EndBackBuffer();
    if (Target != nullptr) Target->Draw(0, 0, picture);
}

void MapView2D_Old::Invalidate() {
    if (Owner != nullptr) Owner->update();
}

void MapView2D_Old::UpdateTransform() {
    ScreenX = double(PageWidth / 2) + OffsetX;
    ScreenY = double(PageHeight / 2) + OffsetY;
    Cos = std::cos(Rotation.Value());
    // MSin is the sine of the negated rotation. With that sign one value serves both rows of
    // WorldToScreen, the rotation and the flip of y together.
    MSin = std::sin(-Rotation.Value());
}

UCanvas::Point MapView2D_Old::WorldToScreen(const UVector::Coord2& p) const {
    const double dx = (p.x - Centre.x) * ScaleX;
    const double dy = (p.y - Centre.y) * ScaleY;
    // Without rotation or offset, at scale 6 on 800 by 600 pixels, a point 10 m east and 5 m north
    // of the centre lands at (460, 270).
    return {UCanvas::Px(Cos * dx + MSin * dy + ScreenX), UCanvas::Px(MSin * dx - Cos * dy + ScreenY)};
}

UVector::Coord2 MapView2D_Old::ScreenToWorld(int32_t px, int32_t py, uint32_t width, uint32_t height) {
    // The raised scale is stored in the members, so it stays in force for WorldToScreen until the
    // scale is set again.
    if (!(ScaleX >= 0.0001)) ScaleX = 0.0001;
    if (!(ScaleY >= 0.0001)) ScaleY = 0.0001;
    // The casts to signed come before the subtraction; in unsigned arithmetic a pixel left of the
    // middle would wrap instead of going negative.
    return UVector::Coord2(double(px - int32_t(width / 2)) / ScaleX + Centre.x,
                           double(int32_t(height / 2) - py) / ScaleY + Centre.y);
}

void MapView2D_Old::ZoomIn(double factor) {
    // A factor that is zero, negative or NaN changes nothing and asks for no repaint. Extent.x
    // alone decides about the limit, while both components are divided alike and keep their
    // proportion.
    if (!(factor > 0) || !(Extent.x > kMinZoomExtent)) return;
    Extent.x /= factor;
    Extent.y /= factor;
    Invalidate();
}

void MapView2D_Old::ZoomOut(double factor) {
    if (!(factor > 0) || !(Extent.x < kMaxZoomExtent)) return;
    Extent.x *= factor;
    Extent.y *= factor;
    Invalidate();
}

bool MapView2D_Old::FitLocus(const ULocus_TraverseBase& locus) {
    UVector::Coord2 min;
    UVector::Coord2 max;
    if (!locus.Bounds(min, max, false)) return false;
    FitBox(min, max);
    return true;
}

void MapView2D_Old::FitBox(const UVector::Coord2& min, const UVector::Coord2& max) {
    Centre = UVector::Coord2((min.x + max.x) / 2, (min.y + max.y) / 2);
    // The factor 1.2 leaves a tenth of the box's size free on each side. A box of a single point
    // gives extent 0, which BeginDraw replaces by 10 m. No repaint is requested here.
    Extent = UVector::Coord2(std::fabs(max.x - min.x) * 1.2, std::fabs(max.y - min.y) * 1.2);
}

// The offset takes effect at the next UpdateTransform, which BeginDraw and DrawCoverage call.
void MapView2D_Old::SetScreenOffset(int32_t x, int32_t y) {
    OffsetX = x;
    OffsetY = y;
}

void MapView2D_Old::SetPenColour(uint32_t colour) {
    if (Canvas != nullptr) Canvas->Pen.Colour = colour;
}

void MapView2D_Old::SetPenWidth(uint16_t width) {
    if (Canvas != nullptr) Canvas->Pen.Width = width;
}

UCanvas::BrushState* MapView2D_Old::Brush() {
    return Canvas != nullptr ? &Canvas->Brush : nullptr;
}

void MapView2D_Old::DrawLine(const UVector::Coord2& a, const UVector::Coord2& b) {
    if (Canvas == nullptr) return;
    const UCanvas::Point p = WorldToScreen(a);
    const UCanvas::Point q = WorldToScreen(b);
    Canvas->Line(p.x, p.y, q.x, q.y);
}

void MapView2D_Old::DrawGrid(double spacing, double xShift, double yShift) {
    // The sum of both sides is at least the diagonal of the extent, so the lines span it at any
    // rotation.
    const double reach = Extent.x + Extent.y;
    // An infinite reach would keep the line loops below from ending.
    if (!std::isfinite(reach) || !std::isfinite(spacing)) return;
    double s = spacing < 1e-8 ? 1e-8 : spacing;
    // Coarsens the grid until at most 100 spacings fit the reach: with a reach of 200 m, a spacing
    // of 0.5 m becomes 5 m.
    while (reach / s > 100)
        s *= 10;
    // The start is a whole multiple of the spacing, so the lines stay fixed to the ground while
    // the view moves. A centre at 1234 with spacing 100 starts from 1200.
    const double gx = s * std::trunc(Centre.x / s) + xShift;
    const double gy = s * std::trunc(Centre.y / s) + yShift;
    // The start can lie almost one spacing from the centre, and the extra step makes up for it.
    const double far = reach + s;
    const auto vertical = [&](double k) {
        DrawLine(UVector::Coord2(gx + k, gy - far), UVector::Coord2(gx + k, gy + far));
    };
    const auto horizontal = [&](double k) {
        DrawLine(UVector::Coord2(gx - far, gy + k), UVector::Coord2(gx + far, gy + k));
    };
    for (double k = 0; k <= far; k += s)
        vertical(k);
    // Begins at -s because the loop above has already drawn the line at 0.
    for (double k = -s; k >= -far; k -= s)
        vertical(k);
    for (double k = 0; k <= far; k += s)
        horizontal(k);
    for (double k = -s; k >= -far; k -= s)
        horizontal(k);
}

void MapView2D_Old::DrawPolyline(const ULocus_TraverseBase& points, bool closed) {
    const uint32_t n = points.Count();
    if (Canvas == nullptr || n < 2) return;
    std::vector<UCanvas::Point> pixels;
    pixels.reserve(n + 1);
    for (uint32_t i = 0; i < n; ++i)
        pixels.push_back(WorldToScreen(points.PointXY(i)));
    if (closed) pixels.push_back(pixels.front());
    Canvas->Polyline(pixels);
}

void MapView2D_Old::DrawLocus(const ULocus_TraverseBase& points) {
    DrawPolyline(points, points.IsClosed());
}

void MapView2D_Old::DrawCircle(const UVector::Coord2& centre, double radius, double startAngle,
                               double endAngle) {
    if (Canvas == nullptr) return;
    const int32_t rx = UCanvas::Px(radius * ScaleX);
    const int32_t ry = UCanvas::Px(radius * ScaleY);
    const UCanvas::Point c = WorldToScreen(centre);
    if (startAngle == 0 && endAngle == 0) {
        Canvas->Ellipse(c.x - rx, c.y - ry, c.x + rx, c.y + ry);
        return;
    }
    if (startAngle > endAngle) std::swap(startAngle, endAngle);
    // The arc's ends are passed as points on the ellipse. Both offsets are subtracted, so angle 0
    // lies left of the centre and a quarter turn above it; the view's rotation does not turn these
    // angles.
    Canvas->Arc(c.x - rx, c.y - ry, c.x + rx, c.y + ry, UCanvas::Px(c.x - std::cos(startAngle) * rx),
                UCanvas::Px(c.y - std::sin(startAngle) * ry), UCanvas::Px(c.x - std::cos(endAngle) * rx),
                UCanvas::Px(c.y - std::sin(endAngle) * ry));
}

void MapView2D_Old::DrawCoverage(const ULocus_TraversePoint& trail) {
    const uint32_t n = trail.Count();
    if (Canvas == nullptr || n < 2) return;
    // Picks up a screen offset or rotation changed since BeginDraw.
    UpdateTransform();
    Canvas->Brush = {kOlive, UCanvas::Style::Solid};
    Canvas->Pen.Colour = UCanvas::kBlack;
    Canvas->Pen.Kind = UCanvas::Style::Clear;
    const GPSPoint* previous = &trail.PointAt(0);
    bool joint = false;
    double heading = 0;
    UVector::Coord2 before; // the previous quad's half-width vector
    for (uint32_t i = 1; i < n; ++i) {
        const GPSPoint& q = trail.PointAt(i);
        const GPSPoint& p = *previous;
        previous = &q;
        // An unconnected point starts a new piece. It has already become the previous point, so
        // the next quad begins there, and the gap before it stays bare.
        if (!q.IsConnected()) {
            joint = false;
            continue;
        }
        const double h = UVector::Coord2(q.x - p.x, q.y - p.y).Angle().Value();
        const double w = q.Second.x;
        // Half the swath width at right angles to the travel, taken from the later point. For h =
        // 0 and a width of 6 m it is (0, -3), so the quad reaches 3 m to either side of the path.
        const UVector::Coord2 v(std::sin(h) * w / 2, -std::cos(h) * w / 2);
        // A turn sharper than a quarter turn leaves the joint open.
        if (joint && std::fabs(AngleDifference(URadian(h), URadian(heading)).Value()) > UHalfPi)
            joint = false;
        heading = h;
        const auto at = [this](double x, double y) { return WorldToScreen(UVector::Coord2(x, y)); };
        // This quad's starting edge and the last quad's end edge cross at p, so the polygon is two
        // triangles meeting there. One fills the gap on the outside of the turn; the other falls
        // on the inside, where the quads overlap.
        if (joint)
            Canvas->Polygon({at(p.x - v.x, p.y - v.y), at(p.x + v.x, p.y + v.y),
                             at(p.x + before.x, p.y + before.y), at(p.x - before.x, p.y - before.y)});
        Canvas->Polygon({at(p.x - v.x, p.y - v.y), at(p.x + v.x, p.y + v.y), at(q.x + v.x, q.y + v.y),
                         at(q.x - v.x, q.y - v.y)});
        before = v;
        joint = true;
    }
    // The lines the caller draws next (boundaries, marks) must show.
    Canvas->Pen.Kind = UCanvas::Style::Solid;
}

void MapView2D_Old::DrawMarks(const ULocus_TraversePoint& points) {
    if (Canvas == nullptr) return;
    Canvas->Font.Height = 10;
    Canvas->Font.Colour = Night() ? UCanvas::kWhite : UCanvas::kBlack;
    // A clear brush keeps the circles from covering what was drawn beneath them.
    Canvas->Brush.Kind = UCanvas::Style::Clear;
    for (uint32_t i = 0; i < points.Count(); ++i) {
        const GPSPoint& point = points.PointAt(i);
        if (point.Second.x != 0) {
            Canvas->Pen.Colour = kGreen;
            DrawCircle(UVector::Coord2(point.x, point.y), point.Second.x, 0, 0);
        }
        // Set again for each mark, because a circle leaves the pen green.
        Canvas->Pen.Colour = kRed;
        const UCanvas::Point at = WorldToScreen(UVector::Coord2(point.x, point.y));
        // The arms are 5 pixels long at any zoom, unlike the circle, whose radius is in metres.
        Canvas->Line(at.x, at.y - 5, at.x, at.y + 5);
        Canvas->Line(at.x - 5, at.y, at.x + 5, at.y);
        if (const char* label = point.Label()) Canvas->TextOut(at.x, at.y, ToQString(UString(label)));
    }
}

void MapView2D_Old::DrawVehicle() {
    if (Follow != 1 || Canvas == nullptr || MapForm == nullptr) return;
    GuideData& data = Guide().Data();
    MapForm->DrawVehicle(*Canvas, *data.CurrentVehicle(), *data.CurrentImplement(), ScaleX, ScaleY,
                         int32_t(PageWidth / 2), int32_t(PageHeight / 2));
}

void MapView2D_Old::FitPage(UVector::Coord2 min, UVector::Coord2 max, const UVector::Coord2& offset,
                            const UVector::Coord2& size) {
    // A box narrower than 1 m is widened to 1 m, which keeps the divisions below away from zero.
    if (max.x - min.x < 1) max.x = min.x + 1;
    if (max.y - min.y < 1) max.y = min.y + 1;
    ScaleX = size.x * 0.9 / (max.x - min.x);
    ScaleY = size.y * 0.9 / (max.y - min.y);
    ScaleX = ScaleY = std::min(ScaleX, ScaleY);
    // Moving the centre back by the offset shifts the box right by offset.x pixels and up by
    // offset.y when there is no rotation. Extent is untouched, so the next BeginDraw derives its
    // scale from it again.
    Centre =
        UVector::Coord2((min.x + max.x) / 2 - offset.x / ScaleX, (min.y + max.y) / 2 - offset.y / ScaleY);
}

void MapView2D_Old::DrawBoundaries(GPSField& field) {
    for (GPSPerimeter* perimeter : field.Perimeters) {
        // A perimeter without points is skipped together with its holes.
        if (perimeter == nullptr || perimeter->Count() == 0) continue;
        DrawPolyline(*perimeter, true);
        for (ULocus_TraversePoint* hole : perimeter->Holes)
            if (hole != nullptr) DrawPolyline(*hole, true);
    }
}

void MapView2D_Old::DrawFarm(const UVector::Coord2& offset, const UVector::Coord2& size, int32_t farm,
                             int32_t selected) {
    GPSFarmList& farms = Guide().Data().Farms;
    // Fields other than the current one may be loading on the preload thread.
    auto lock = farms.Lock();
    // The index is checked with the lock already held, and the lock lasts until the method
    // returns, so it spans the check and the drawing.
    if (Canvas == nullptr || farm < 0 || uint32_t(farm) >= farms.Count()) return;
    GPSFarm& shown = farms.Item(uint32_t(farm));
    UVector::Coord2 min;
    UVector::Coord2 max;
    if (!shown.GetBounds(min, max)) return;
    SetPenWidth(3);
    SetPenColour(kBlue);
    Canvas->Pen.Kind = UCanvas::Style::Solid;
    FitPage(min, max, offset, size);
    const uint32_t count = shown.Fields.Count();
    // The selected field is left out here and drawn last, so its red lies on top where fields
    // share an edge. A negative selection draws them all in blue.
    for (uint32_t i = 0; i < count; ++i)
        if (selected < 0 || i != uint32_t(selected)) DrawBoundaries(shown.Fields.Item(i));
    if (selected >= 0 && uint32_t(selected) < count) {
        SetPenColour(kRed);
        DrawBoundaries(shown.Fields.Item(uint32_t(selected)));
    }
}

void MapView2D_Old::DrawField(const UVector::Coord2& offset, const UVector::Coord2& size, GPSField& field) {
    auto lock = Guide().Data().Farms.Lock();
    UVector::Coord2 min;
    UVector::Coord2 max;
    if (Canvas == nullptr || !field.Perimeters.HasValid() || !field.GetBounds(min, max, false)) return;
    SetPenWidth(3);
    SetPenColour(kBlue);
    Canvas->Pen.Kind = UCanvas::Style::Solid;
    FitPage(min, max, offset, size);
    DrawBoundaries(field);
}
