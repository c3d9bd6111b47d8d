/*
 * Holds the one picture that canvas map drawers share, and draws the vehicle with its implement on
 * a given canvas. A drawer calls BeginBackBuffer, paints through the canvas it gets, and calls
 * EndBackBuffer before another drawer starts. DrawVehicle lays the wheel or track pictures made by
 * the constructor first, then a simple body, then the implement, using SectionBoundaries to place
 * the section ovals. VehicleColourOf serves both DrawVehicle and VehicleColour.
 */
#include "Mappage.h"

#include "GuideMain.h"
#include "ImplementSetup.h"
#include "MapView2D_Old.h"
#include "QtCanvas.h"
#include "SystemManager.h"
#include "TPaintBox.h"
#include "VehicleSetup.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

TMapForm* MapForm = nullptr;

namespace {

constexpr uint32_t kGrey = UCanvas::Rgb(128, 128, 128);
constexpr uint32_t kYellow = UCanvas::Rgb(255, 255, 0);
constexpr uint32_t kOlive = UCanvas::Rgb(128, 128, 0);

void SolidBrush(UCanvas& canvas, uint32_t colour) {
    canvas.Brush.Colour = colour;
    canvas.Brush.Kind = UCanvas::Style::Solid;
}

void SolidPen(UCanvas& canvas, uint32_t colour, int width) {
    canvas.Pen.Colour = colour;
    canvas.Pen.Width = width;
    canvas.Pen.Kind = UCanvas::Style::Solid;
}

void Box(UCanvas& canvas, double left, double top, double right, double bottom) {
    canvas.Rectangle(UCanvas::Px(left), UCanvas::Px(top), UCanvas::Px(right), UCanvas::Px(bottom));
}

void Oval(UCanvas& canvas, double left, double top, double right, double bottom) {
    canvas.Ellipse(UCanvas::Px(left), UCanvas::Px(top), UCanvas::Px(right), UCanvas::Px(bottom));
}

// A tyre seen from above, front up: dark rubber with lugs across it.
QImage MakeWheelPicture() {
    QImage picture(20, 60, QImage::Format_RGB32);
    picture.fill(QColor(40, 40, 40));
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(90, 90, 90), 2));
    for (int y = 3; y < 60; y += 6)
        painter.drawLine(2, y, 17, y + 3);
    painter.setPen(QColor(15, 15, 15));
    painter.drawRect(0, 0, 19, 59);
    return picture;
}

// A rubber track: grousers across a dark band, the rollers' line down the middle.
QImage MakeTrackPicture() {
    QImage picture(20, 120, QImage::Format_RGB32);
    picture.fill(QColor(35, 35, 35));
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(95, 95, 95), 3));
    for (int y = 2; y < 120; y += 7)
        painter.drawLine(1, y, 18, y);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.drawLine(10, 0, 10, 119);
    return picture;
}

} // namespace

uint32_t VehicleColourOf(uint8_t setting) {
    switch (setting) {
    case 1:
        return UCanvas::Rgb(255, 0, 0);
    case 2:
        return kYellow;
    case 3:
        return UCanvas::Rgb(0, 0, 255);
    case 4:
        return kGrey;
    case 5:
        return UCanvas::Rgb(255, 128, 0);
    default:
        return UCanvas::Rgb(0, 128, 0);
    }
}

uint32_t VehicleColour() {
    return VehicleColourOf(Guide().Data().CurrentVehicle()->Setup().Color);
}

// Cuts are summed from the left and truncated to whole percent, each starting from the truncated
// cut before it, so the lost fractions end up in the last section. Widths of 2, 4 and 2 give 0,
// 25, 75, 100; three equal widths give 0, 33, 66, 100. An empty list counts as one section, 0 to
// 100.
std::vector<int> SectionBoundaries(const UArraySmall<double>& widths, double implementWidth) {
    const uint32_t n = std::max<uint32_t>(widths.Count(), 1);
    std::vector<double> width(n);
    double total = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const double w = k < widths.Count() ? widths.Get(k) : 0.0;
        width[k] = w > 0 ? w : implementWidth / n;
        total += width[k];
    }
    std::vector<int> bounds(n + 1, 0);
    for (uint32_t k = 0; k + 1 < n; ++k)
        // Without any width at all the sections share the implement equally.
        bounds[k + 1] = total > 0 ? int(bounds[k] + 100.0 * width[k] / total) : int(100 * (k + 1) / n);
    bounds[n] = 100;
    return bounds;
}

TMapForm::TMapForm() : TPageForm("MapForm", "MapForm") {
    WheelPicture = MakeWheelPicture();
    TrackPicture = MakeTrackPicture();
    WheelImage = new QLabel(this);
    WheelImage->setObjectName("WheelImage");
    WheelImage->setPixmap(QPixmap::fromImage(WheelPicture));
    WheelImage->hide();
    TrackImage = new QLabel(this);
    TrackImage->setObjectName("TrackImage");
    TrackImage->setPixmap(QPixmap::fromImage(TrackPicture));
    TrackImage->hide();
    Page = new TPaintBox(this, "Page");
    Page->setAttribute(Qt::WA_OpaquePaintEvent);
    Page->hide();
    Drawer = std::make_unique<MapView2D_Old>(Page);
    backCanvas_ = std::make_unique<QtCanvas>();
}

// Defined here, where MapView2D_Old and QtCanvas are complete types, as the unique_ptr members
// need for deletion.
TMapForm::~TMapForm() = default;

// Painting in progress is ended first, so the picture is not replaced under a canvas still drawing
// on it. Sides from 1 to 32767 are taken; others give null and leave the old picture as it was. A
// picture of the same size is reused without clearing and a new one starts uninitialised, so the
// drawer must paint the whole area.
UCanvas* TMapForm::BeginBackBuffer(uint32_t width, uint32_t height) {
    backCanvas_->End();
    if (width == 0 || height == 0 || width > 32767 || height > 32767) return nullptr;
    if (backBuffer_.width() != int(width) || backBuffer_.height() != int(height)) {
        QImage picture(int(width), int(height), QImage::Format_RGB32);
        if (picture.isNull()) return nullptr;
        backBuffer_ = std::move(picture);
    }
    return backCanvas_->Begin(backBuffer_) ? backCanvas_.get() : nullptr;
}

// The reference is to the shared picture, which the next drawer paints over; a caller that wants
// to keep the drawing needs a copy.
const QImage& TMapForm::EndBackBuffer() {
    backCanvas_->End();
    return backBuffer_;
}

void TMapForm::SetDefaultZoom() {
    MapView::ResetExtent(Drawer->Extent);
}

// Display modes 3 and 4 draw a bare symbol and return early, without wheels, implement or
// sections. Pen and brush are changed and not restored, so the caller sets its own afterwards.
void TMapForm::DrawVehicle(UCanvas& canvas, const VehicleTypeStatic& vehicle,
                           const ImplementTypeStatic& implement, double sx, double sy, int32_t x,
                           int32_t y) const {
    const VehicleSetup& v = vehicle.Setup();
    const ImplementSetup& im = implement.Setup();
    const double X = x;
    const double Y = y;
    const double W = v.Width;
    const double L = v.Length;
    const double G = v.GPSOffset.y;
    const uint32_t C = VehicleColourOf(v.Color);

    if (v.DisplayMode == 3) {
        SolidPen(canvas, C, 2);
        canvas.Line(x - 20, y, x + 20, y);
        canvas.Line(x, y - 20, x, y + 20);
        return;
    }
    if (v.DisplayMode == 4) {
        SolidBrush(canvas, C);
        Oval(canvas, X - 0.75 * sx, Y - 0.2 * L * sy, X + 0.75 * sx, Y + 0.8 * L * sy);
        Oval(canvas, X - W * sx / 2, Y, X + W * sx / 2, Y + 2 * sy);
        Oval(canvas, X - 2 * sx, Y + 0.7 * L * sy - sy, X + 2 * sx, Y + 0.7 * L * sy);
        SolidBrush(canvas, kGrey);
        Oval(canvas, X - 0.75 * sx, Y - 0.1 * L * sy, X + 0.75 * sx, Y);
        return;
    }

    SolidBrush(canvas, C);
    SolidPen(canvas, C, canvas.Pen.Width);
    // The row all later parts are measured from, L + G metres below the given pixel. With y 100, L
    // 3, G 1 and sy 10 it is 140: the front wheels run from 102.5 to 117.5 and the rear ones,
    // centred on it, from 132.5 to 147.5.
    const double Yr = Y + (L + G) * sy;
    const double hw = W * sx / 2;

    // Wheels or tracks.
    double left = X - hw - 0.25 * sx;
    // The extra pixel keeps a wheel visible when half a metre is less than a pixel.
    double right = left + 0.5 * sx + 1;
    double top = Yr - (L + 0.75) * sy;
    double bottom = 0;
    const auto picture = [&](const QImage& image) {
        canvas.StretchDraw(UCanvas::Px(left), UCanvas::Px(top), UCanvas::Px(right), UCanvas::Px(bottom),
                           image);
    };
    const auto across = [&](double by) {
        left += by;
        right += by;
    };
    if (v.Type == 1) {
        top = Yr - (L - 0.375) * sy;
        bottom = Yr + 0.75 * sy;
        picture(TrackPicture);
        across(W * sx);
        picture(TrackPicture);
    } else {
        bottom = Yr - (L - 0.75) * sy;
        picture(WheelPicture); // front left
        across(W * sx);
        picture(WheelPicture); // front right
        top += L * sy;
        bottom = Yr + 0.75 * sy;
        picture(WheelPicture); // rear right
        across(-W * sx);
        picture(WheelPicture); // rear left
    }

    // The body.
    const double yF = Yr - (L + 0.75) * sy;
    const double yB = Yr + 0.75 * sy;
    const double yM = Yr - 1.05 * sy;
    // The narrow part of the body reaches the wheels' inner edges: with W 2 it spans 0.75 m each
    // side, where the wheels begin.
    const double hb = (W - 0.5) / 2 * sx;
    const int32_t iw = UCanvas::Px(im.Width * sx) / 2;
    switch (v.Type) {
    case 1:
        Box(canvas, X - hb, yF, X + hb, yB);
        break;
    case 2:
    case 3: {
        if (v.Type == 2) Box(canvas, X - iw, yF - 1.5 * sy, X + iw, yF);
        const double yA = Yr - (L - 1.05) * sy;
        Box(canvas, X - hw, yF, X + hw, yA);
        Box(canvas, X - hb, yA, X + hb, yB);
        break;
    }
    default:
        Box(canvas, X - hw, yM, X + hw, yB);
        Box(canvas, X - hb, yF, X + hb, yM);
        break;
    }
    // Type 2 has its implement drawn in front, as the box ahead of the body, so neither a hitch
    // nor section ovals follow.
    if (v.Type == 2) return;

    // The implement behind, on its hitch.
    const double hl = v.HitchLength * sy;
    const double il = im.Length * sy;
    const double yI = Yr + hl + 0.75 * il;
    Box(canvas, X - iw, yI, X + iw, Yr + hl + 1.25 * il);
    canvas.Pen.Width = 2;
    canvas.Polyline({{UCanvas::Px(X - iw), UCanvas::Px(yI)},
                     {x, UCanvas::Px(Yr + 0.75 * sy)},
                     {UCanvas::Px(X + iw), UCanvas::Px(yI)}});

    if ((im.GuideMode & ImplementSetup::kSectionControl) == 0) return;
    SolidPen(canvas, UCanvas::kBlack, 1);
    const uint32_t bits = implement.State().Applicator.SectionOutput.ToULong();
    const double sh = std::max(il / 8, 1.0);
    const double Yc = Yr + hl + il;
    const std::vector<int> bounds = SectionBoundaries(im.Applicator.Widths, im.Width);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        // iw is half the implement's width in pixels, so one percent of the whole is iw * 0.02:
        // with iw 30, a cut at 25 lies 15 pixels from the left end.
        const double x1 = bounds[k] * iw * 0.02 + (X - iw);
        const double x2 = bounds[k + 1] * iw * 0.02 + (X - iw);
        // Bit k is section k from the left. The test against 32 comes first because shifting a
        // 32-bit value that far is undefined; later sections show as off.
        SolidBrush(canvas, k < 32 && (bits >> k & 1u) != 0 ? kYellow : kOlive);
        Oval(canvas, x1, Yc - sh, x2, Yc + sh);
    }
}
