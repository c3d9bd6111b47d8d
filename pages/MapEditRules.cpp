/*
 * Calculations for the map edit page and its print, each worked out from its arguments alone with
 * no state kept between calls. DrawScaleBar is the one function that draws, and it takes its sizes
 * from ScaleBarFor. For a printed map, LayoutPage gives the rectangles, HalveToFit the render size
 * for the map rectangle, and ChooseRunlineLabels and LabelsOverlap settle the row labels.
 * CrossSpacing supplies the step for Northings and Eastings, where 0 yields empty lists and so no
 * crosses.
 */
#include "MapEditRules.h"

#include <algorithm>
#include <cmath>

namespace mapedit {

bool TickBoxHit(int rowLeft, int rowRight, int level, int x) {
    // With rowLeft 0 and level 1 the box covers x 39 to 52. A row that ends left of the box leaves
    // an empty range, so nothing hits.
    const int left = rowLeft + 19 * level + 20;
    const int right = std::min(left + 14, rowRight);
    return x >= left && x < right;
}

double ZoomDragFactor(const UVector::Coord2& grab, const UVector::Coord2& cursor) {
    // Both points are offsets from the view centre: a grab at 100 m dragged to 50 m gives 2. The
    // floor of 1 keeps the division finite at the centre.
    const double a = std::max(std::hypot(cursor.x, cursor.y), 1.0);
    return std::hypot(grab.x, grab.y) / a;
}

ScaleBar ScaleBarFor(double metresPerPixel, int divisor, int width) {
    ScaleBar bar;
    bar.MetresPerPixel = std::max(metresPerPixel / std::max(divisor, 1), 0.1);
    const double c = std::max(width * 0.8 * bar.MetresPerPixel, 1.0);
    // The largest power of ten that fits in 80% of the width: 500 pixels at 0.5 m give c = 200, so
    // a 100 m bar with 100 pixels each side. As c is at least 1, the bar is never shorter than 1
    // m.
    bar.Metres = std::pow(10.0, std::trunc(std::floor(std::log10(c))));
    bar.HalfPixels = UCanvas::Px(bar.Metres * 0.5 / bar.MetresPerPixel);
    return bar;
}

void DrawScaleBar(UCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, double metresPerPixel,
                  int divisor) {
    const ScaleBar bar = ScaleBarFor(metresPerPixel, divisor, w);
    canvas.Pen = UCanvas::PenState{UCanvas::kBlack, 1, UCanvas::Style::Solid};
    canvas.Brush = UCanvas::BrushState{UCanvas::kWhite, UCanvas::Style::Solid};
    canvas.Font.Height = h / 2;
    canvas.Font.Colour = UCanvas::kBlack;
    const int32_t cx = x + w / 2;
    const int32_t hb = bar.HalfPixels;
    canvas.Rectangle(cx - hb, y + h / 2, cx + hb, y + h);
    canvas.Brush.Colour = UCanvas::kBlack;
    // Black lower-left and upper-right quarters over the white box make the checkered bar.
    canvas.Rectangle(cx - hb, y + 3 * h / 4, cx, y + h);
    canvas.Rectangle(cx, y + h / 2, cx + hb, y + 3 * h / 4);
    canvas.Brush.Kind = UCanvas::Style::Clear;
    const QString length = bar.Metres >= 1000 ? QString::asprintf("%.0lfkm", bar.Metres / 1000)
                                              : QString::asprintf("%.0lfm", bar.Metres);
    canvas.TextOut(cx + hb - canvas.TextWidth(length) / 2, y, length);
    const QString zero = QStringLiteral("0");
    canvas.TextOut(cx - hb - canvas.TextWidth(zero) / 2, y, zero);
}

void Box::Add(const UVector::Coord2& min, const UVector::Coord2& max) {
    // The corners mean nothing until the first box, so it replaces them instead of being merged.
    if (Empty) {
        Min = min;
        Max = max;
        Empty = false;
        return;
    }
    Min = UVector::Coord2(std::min(Min.x, min.x), std::min(Min.y, min.y));
    Max = UVector::Coord2(std::max(Max.x, max.x), std::max(Max.y, max.y));
}

PageLayout LayoutPage(int32_t pageWidth, int32_t pageHeight, uint8_t legendSide, bool landscape) {
    PageLayout layout;
    const int32_t mx = pageWidth / 20;
    const int32_t my = pageHeight / 15;
    layout.Page = Rect{mx, my, pageWidth - 2 * mx, pageHeight - 2 * my};
    const auto [px, py, pw, ph] = layout.Page;
    const int32_t lw = pw / 7;
    switch (legendSide) {
    case 1:
        // On a page of 2100 by 2970 the map ends at x 1723 and the legend starts at 1725, which
        // leaves room for a separator line.
        layout.Map = Rect{px + 1, py + 2, pw - lw - 3, ph - 3};
        layout.Legend = Rect{px + pw - lw, py + 1, lw, ph - 2};
        break;
    case 2: {
        layout.Map = layout.Page;
        const int32_t width = landscape ? pw / 7 : pw / 4;
        const int32_t height = landscape ? ph / 9 : ph / 15;
        layout.Legend = Rect{px + pw - width - 2, py + ph - height - 2, width, height};
        break;
    }
    default:
        layout.Map = Rect{px + lw + 2, py + 2, pw - lw - 3, ph - 3};
        layout.Legend = Rect{px + 1, py + 1, lw, ph - 2};
        break;
    }
    return layout;
}

RenderSize HalveToFit(int32_t width, int32_t height, int32_t limit) {
    double w = width;
    double h = height;
    int32_t k = 1;
    // 5000 by 3000 becomes 1250 by 750 with k = 4. Halving in doubles delays the truncation to the
    // end.
    while (w > limit || h > limit) {
        w /= 2;
        h /= 2;
        k *= 2;
    }
    return RenderSize{int32_t(w), int32_t(h), k};
}

std::vector<SwathArray> ChooseRunlineLabels(const MapLayout& paths) {
    std::vector<SwathArray> labels;
    for (uint32_t i = 0; i < paths.Count(); ++i) {
        const MapLayoutPath& path = paths.Get(i);
        const uint32_t n = path.Line.Count();
        if (n < 2) continue;
        const UVector::Coord2 first = path.Line.PointXY(0);
        const UVector::Coord2 last = path.Line.PointXY(n - 1);
        const auto row = int16_t(path.PassNumber);
        auto same =
            std::find_if(labels.begin(), labels.end(), [row](const SwathArray& l) { return l.Row == row; });
        if (same != labels.end()) {
            // Later paths of a row are judged by the axis and end that its first path fixed; just
            // the point can move, to a smaller coordinate.
            const UVector::Coord2 end = same->End ? last : first;
            const bool smaller = same->Axis ? end.y < same->Point.y : end.x < same->Point.x;
            if (smaller) same->Point = end;
            continue;
        }
        SwathArray label;
        label.Row = row;
        const double dx = last.x - first.x;
        const double dy = last.y - first.y;
        // From (0, 0) to (10, -200) the row counts as north-south, and the negative dy puts the
        // label at the last point, its southern end.
        label.Axis = std::fabs(dx) < std::fabs(dy);
        label.End = (label.Axis ? dy : dx) < 0;
        label.Point = label.End ? last : first;
        labels.push_back(label);
    }
    return labels;
}

bool LabelsOverlap(const SwathArray& a, const SwathArray& b) {
    // The strict comparisons let boxes that merely touch pass as separate.
    return a.x < b.x + b.TextWidth && b.x < a.x + a.TextWidth && a.y < b.y + b.TextHeight &&
           b.y < a.y + a.TextHeight;
}

double CrossSpacing(double extentX, double extentY) {
    // The negated comparison also turns away NaN.
    if (!(extentX >= 1)) return 0;
    const double l = std::min(extentX, extentY);
    if (!(l > 0)) return 0;
    // Extents of 450 and 300 m give 100 m.
    const double m = std::pow(10.0, std::trunc(std::floor(std::log10(l))));
    return m < 1 ? 0 : m;
}

std::vector<double> Northings(double top, double bottom, double spacing) {
    std::vector<double> out;
    if (!(spacing > 0)) return out;
    // Top 1234, bottom 1000 and spacing 100 give 1200 and 1100; the bottom itself is left out.
    for (double n = std::floor(top / spacing) * spacing; n > bottom; n -= spacing)
        out.push_back(n);
    return out;
}

std::vector<double> Eastings(double left, double right, double spacing) {
    std::vector<double> out;
    if (!(spacing > 0)) return out;
    for (double e = std::ceil(left / spacing) * spacing; e < right; e += spacing)
        out.push_back(e);
    return out;
}

QString ZoneLine(uint16_t zone) {
    if (zone == 0) return QStringLiteral("\nZone: (None Defined)");
    return QString::asprintf("\nZone: %u = CM%+d", unsigned(zone), 6 * int(zone) - 183) + QChar(0x00B0);
}

Distance TravelDistance(double metres) {
    if (metres < 10000) return Distance{metres, QStringLiteral("m")};
    return Distance{metres / 1000, QStringLiteral("km")};
}

} // namespace mapedit
