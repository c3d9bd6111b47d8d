/*
 * Draws the canvas operations with a QPainter that is either the caller's or its own, begun on an
 * image. Shapes go through Prepare, which carries the current pen and brush over to the painter
 * and reports whether there is one; text and pictures check for the painter themselves. Boxes
 * exclude their right and bottom edges, so they are shrunk before Qt gets them.
 */
#include "QtCanvas.h"

#include <QFontMetrics>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

// Red is in the high byte of the lower three: 0xFF8000 gives 255, 128, 0. The top byte is ignored.
QColor ColourOf(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A box from two corners in either order; right and bottom outside.
QRect Box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // A QRect made from two points includes both, hence the -1. Corners (10, 20) and (4, 8) give x
    // 4 to 9 and y 8 to 19, a box of 6 by 12 pixels.
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
                 QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

QPolygon PolygonOf(const std::vector<UCanvas::Point>& points) {
    QPolygon polygon;
    polygon.reserve(int(points.size()));
    for (const UCanvas::Point& p : points)
        polygon.append(QPoint(p.x, p.y));
    return polygon;
}

// Counter-clockwise on the screen, in degrees from the positive x axis.
double ScreenAngle(double dx, double dy) {
    // Screen y grows downwards, so dy is negated: a point straight above the centre gives 90.
    return std::atan2(-dy, dx) * 180.0 / M_PI;
}

} // namespace

QtCanvas::QtCanvas(QPainter& painter) : painter_(&painter) {}

QtCanvas::QtCanvas(QImage& image) {
    Begin(image);
}

QtCanvas::~QtCanvas() {
    End();
}

bool QtCanvas::Begin(QImage& image) {
    // Comes before the null check, so a failed Begin leaves the canvas inactive and not on the
    // earlier image.
    End();
    if (image.isNull()) return false;
    own_ = std::make_unique<QPainter>();
    if (!own_->begin(&image)) {
        own_.reset();
        return false;
    }
    painter_ = own_.get();
    return true;
}

void QtCanvas::End() {
    // Only a painter of its own is ended; the caller's is merely let go.
    if (own_) own_->end();
    own_.reset();
    painter_ = nullptr;
}

bool QtCanvas::Prepare(bool filled) {
    if (painter_ == nullptr) return false;
    painter_->setRenderHint(QPainter::Antialiasing, false);
    if (Pen.Kind == Style::Clear) {
        painter_->setPen(Qt::NoPen);
    } else {
        QPen pen(ColourOf(Pen.Colour));
        // Width 0 is Qt's cosmetic pen, which stays one pixel wide under any scaling of the
        // painter.
        pen.setWidth(std::max(Pen.Width, 1) == 1 ? 0 : Pen.Width);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter_->setPen(pen);
    }
    if (filled && Brush.Kind == Style::Solid)
        painter_->setBrush(ColourOf(Brush.Colour));
    else
        painter_->setBrush(Qt::NoBrush);
    return true;
}

void QtCanvas::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!Prepare(false) || Pen.Kind == Style::Clear) return;
    painter_->drawLine(x1, y1, x2, y2);
}

void QtCanvas::Polyline(const std::vector<Point>& points) {
    if (points.size() < 2 || !Prepare(false) || Pen.Kind == Style::Clear) return;
    painter_->drawPolyline(PolygonOf(points));
}

void QtCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!Prepare(true)) return;
    const QRect box = Box(x1, y1, x2, y2);
    if (Brush.Kind == Style::Solid) painter_->fillRect(box, ColourOf(Brush.Colour));
    if (Pen.Kind == Style::Clear) return;
    painter_->setBrush(Qt::NoBrush);
    // Qt's outline reaches one pixel beyond the rectangle on the right and bottom. For corners 0
    // and 10 the box covers 0 to 9; shrunk to 0 to 8, its outline falls on 0 and 9, within the
    // fill.
    painter_->drawRect(box.adjusted(0, 0, -1, -1).normalized());
}

void QtCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!Prepare(true)) return;
    painter_->drawEllipse(Box(x1, y1, x2, y2).adjusted(0, 0, -1, -1));
}

void QtCanvas::Polygon(const std::vector<Point>& points) {
    if (points.size() < 2 || !Prepare(true)) return;
    painter_->drawPolygon(PolygonOf(points));
}

void QtCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                   int32_t y4) {
    if (!Prepare(false) || Pen.Kind == Style::Clear) return;
    const QRect box = Box(x1, y1, x2, y2).adjusted(0, 0, -1, -1);
    const double cx = (x1 + x2) / 2.0;
    const double cy = (y1 + y2) / 2.0;
    const double start = ScreenAngle(x3 - cx, y3 - cy);
    double span = ScreenAngle(x4 - cx, y4 - cy) - start;
    // The arc runs counter-clockwise from start to end: from 90 to 0 the difference is -90, so it
    // spans 270. Equal angles give the full 360.
    if (span <= 0) span += 360.0;
    // Qt takes sixteenths of a degree, so 90 becomes 1440.
    painter_->drawArc(box, int(std::lround(start * 16)), int(std::lround(span * 16)));
}

QFont QtCanvas::QtFont() const {
    QFont font(Font.Family);
    if (Font.Height > 0)
        font.setPixelSize(Font.Height);
    else
        font.setPointSize(std::max(Font.Points, 1));
    return font;
}

void QtCanvas::TextOut(int32_t x, int32_t y, const QString& text) {
    if (painter_ == nullptr) return;
    const QFont font = QtFont();
    const QFontMetrics metrics(font);
    if (Brush.Kind == Style::Solid)
        painter_->fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()),
                           ColourOf(Brush.Colour));
    painter_->setFont(font);
    painter_->setPen(ColourOf(Font.Colour));
    // The given y is the top of the text, while drawText wants the baseline: y 100 with an ascent
    // of 12 draws at 112.
    painter_->drawText(QPoint(x, y + metrics.ascent()), text);
}

int QtCanvas::TextWidth(const QString& text) {
    return QFontMetrics(QtFont()).horizontalAdvance(text);
}

int QtCanvas::TextHeight(const QString&) {
    return QFontMetrics(QtFont()).height();
}

void QtCanvas::Draw(int32_t x, int32_t y, const QImage& picture) {
    if (painter_ != nullptr && !picture.isNull()) painter_->drawImage(QPoint(x, y), picture);
}

void QtCanvas::StretchDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QImage& picture) {
    if (painter_ == nullptr || picture.isNull()) return;
    painter_->drawImage(Box(x1, y1, x2, y2), picture);
}
