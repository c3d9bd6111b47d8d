// Draws the button glyph library into data/glyphs: one 76 x 76 PNG per picture, a short black lettering
// across the top (the caption of an untranslated button) and a plain pictogram below it. The background
// is transparent. Run: make-glyphs <folder>.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Paints two tables of entries, each pairing a file name and caption with a drawing callback, and
// saves one image per entry. For each entry main makes a cleared image and a new painter, runs the
// callback, ends the painter and only then saves; the first table also gets its caption, the key
// table is shrunk by a transform instead. The callbacks place shared shape helpers around a fixed
// centre, with y growing downward. The helpers communicate only through the painter's pen and
// brush, and some outline shapes set no brush and rely on finding none. The first failed save ends
// the run with exit code 1.
constexpr int kSize = 76;
const QColor kGreen(0, 150, 60);
const QColor kRed(200, 30, 30);
const QColor kBlue(30, 90, 200);
const QColor kOrange(230, 130, 0);
const QColor kGrey(110, 110, 110);
const QColor kBrown(140, 90, 40);
const QColor kYellow(235, 190, 0);

using Draw = std::function<void(QPainter&)>;

// Round caps reach half the pen width past both ends of a line, so a stroke of width 7 is 3.5 px
// longer at each end than its coordinates say. Allow for that when placing shapes near an image
// edge.
QPen Pen(const QColor& colour, double width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// An arrow from (x1, y1) to (x2, y2) with a filled head.
void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, double width = 5) {
    // The two points must differ, because their distance is the divisor for the unit vector below.
    // The head is a fixed 11 px long whatever the length or width, so a very short arrow is nearly
    // all head.
    p.setPen(Pen(colour, width));
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    const QPointF unit = d / length;
    // The direction turned by a quarter turn, used to spread the head to both sides. For an arrow
    // from (20, 0) to (-22, 0) the unit is (-1, 0), and the head's base sits at x = -11, 7.7 px
    // above and below the shaft.
    const QPointF normal(-unit.y(), unit.x());
    const double head = 11;
    // The shaft stops 6.6 px short of the tip, underneath the head. Drawn to the tip itself, its
    // round cap would stick out past the point and blunt it.
    p.drawLine(from, to - unit * head * 0.6);
    p.setPen(Pen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({to, to - unit * head + normal * head * 0.7, to - unit * head - normal * head * 0.7}));
    p.setBrush(Qt::NoBrush);
}

void Tick(QPainter& p, QPointF c, double s, const QColor& colour) {
    p.setPen(Pen(colour, 7));
    // The short stroke falls to the low corner and the long one rises to the right. With s = 18
    // the points are (-18, 0), (-5.4, 12.6) and (18, -14.4) from the centre.
    p.drawPolyline(QPolygonF({c + QPointF(-s, 0), c + QPointF(-s * 0.3, s * 0.7), c + QPointF(s, -s * 0.8)}));
}

void Cross(QPainter& p, QPointF c, double s, const QColor& colour, double width = 7) {
    p.setPen(Pen(colour, width));
    p.drawLine(c + QPointF(-s, -s), c + QPointF(s, s));
    p.drawLine(c + QPointF(-s, s), c + QPointF(s, -s));
}

void Plus(QPainter& p, QPointF c, double s, const QColor& colour, double width = 6) {
    p.setPen(Pen(colour, width));
    p.drawLine(c + QPointF(-s, 0), c + QPointF(s, 0));
    p.drawLine(c + QPointF(0, -s), c + QPointF(0, s));
}

void Minus(QPainter& p, QPointF c, double s, const QColor& colour, double width = 6) {
    p.setPen(Pen(colour, width));
    p.drawLine(c + QPointF(-s, 0), c + QPointF(s, 0));
}

// A field: a green four-sided plot with rows.
void Field(QPainter& p, QPointF c, double s) {
    // The corners run bottom left, top left, top right, bottom right. The row loop below picks its
    // edges by these indexes, so the order must stay.
    const QPolygonF outline({c + QPointF(-s, s * 0.6), c + QPointF(-s * 0.6, -s * 0.6), c + QPointF(s, -s * 0.5),
                             c + QPointF(s * 0.8, s * 0.6)});
    // darker(130) divides the brightness by 1.3, so a green of 150 comes out near 115. The
    // outlines of the other shapes get their darker shade of the fill the same way.
    p.setPen(Pen(kGreen.darker(130), 2.5));
    p.setBrush(QColor(170, 220, 140));
    p.drawPolygon(outline);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kGreen, 1.5));
    for (int i = 1; i < 4; ++i) {
        const double t = i / 4.0;
        // Joins points at the same fraction of the left and right edges, so the rows follow the
        // slant of the plot. With s = 24 and t = 0.5 the row runs from (-19.2, 0) to (21.6, 1.2).
        // The loop skips fractions 0 and 1, where a row would lie on the outline.
        p.drawLine(outline[0] + (outline[1] - outline[0]) * t, outline[3] + (outline[2] - outline[3]) * t);
    }
}

// A map pin.
void Pin(QPainter& p, QPointF tip, double s, const QColor& colour) {
    // Positioned by its tip, not its centre: the pin stands 2.2 s above that point. The curves do
    // not touch their control points, so it reaches only 0.75 s to each side; s = 18 gives a pin
    // 39.6 px high and 27 px wide.
    QPainterPath path;
    path.moveTo(tip);
    path.cubicTo(tip + QPointF(-s, -s), tip + QPointF(-s, -2.2 * s), tip + QPointF(0, -2.2 * s));
    path.cubicTo(tip + QPointF(s, -2.2 * s), tip + QPointF(s, -s), tip);
    p.setPen(Pen(colour.darker(140), 2));
    p.setBrush(colour);
    p.drawPath(path);
    p.setBrush(Qt::white);
    p.drawEllipse(tip + QPointF(0, -1.5 * s), s * 0.3, s * 0.3);
    p.setBrush(Qt::NoBrush);
}

void Pencil(QPainter& p, QPointF tip, double s) {
    // d runs up and to the right along the pencil, n lies across it at a right angle. The first
    // quarter of d is the sharpened point and the rest is the shaft, both sharing the edge at d *
    // 0.25, so the two polygons meet without a gap.
    const QPointF d(s * 0.7, -s * 0.7);
    const QPointF n(s * 0.16, s * 0.16);
    p.setPen(Pen(kBrown.darker(150), 1.5));
    p.setBrush(kOrange);
    p.drawPolygon(QPolygonF({tip + d * 0.25 + n, tip + d + n, tip + d - n, tip + d * 0.25 - n}));
    p.setBrush(QColor(240, 210, 160));
    p.drawPolygon(QPolygonF({tip, tip + d * 0.25 + n, tip + d * 0.25 - n}));
    p.setBrush(Qt::NoBrush);
}

void Gear(QPainter& p, QPointF c, double r, const QColor& colour) {
    QPolygonF teeth;
    for (int i = 0; i < 32; ++i) {
        const double a = i * M_PI / 16;
        // Points go in pairs, two on the outer radius and then two on the inner, which gives
        // flat-topped teeth. Points 0 and 1 are outer, 2 and 3 inner, 4 and 5 outer again, so 32
        // points make 8 teeth. With r = 21 the gaps lie at 15.75.
        const double radius = (i / 2) % 2 == 0 ? r : r * 0.75;
        teeth << c + QPointF(std::cos(a) * radius, std::sin(a) * radius);
    }
    p.setPen(Pen(colour.darker(140), 1.5));
    p.setBrush(colour);
    p.drawPolygon(teeth);
    p.setBrush(Qt::white);
    p.drawEllipse(c, r * 0.32, r * 0.32);
    p.setBrush(Qt::NoBrush);
}

void Printer(QPainter& p, QPointF c) {
    p.setPen(Pen(kGrey.darker(150), 2));
    p.setBrush(Qt::white);
    // The order of the three boxes gives the depth. The body covers the lowest 2 px of this upper
    // sheet, so the paper seems to go in behind it, while the lower sheet is painted last and lies
    // in front.
    p.drawRect(QRectF(c + QPointF(-11, -20), QSizeF(22, 14)));
    p.setBrush(QColor(170, 170, 180));
    p.drawRoundedRect(QRectF(c + QPointF(-20, -8), QSizeF(40, 18)), 3, 3);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(c + QPointF(-11, 4), QSizeF(22, 14)));
    p.setBrush(Qt::NoBrush);
}

void Tractor(QPainter& p, QPointF c) {
    p.setPen(Pen(kGreen.darker(160), 2));
    p.setBrush(kGreen);
    p.drawRect(QRectF(c + QPointF(-6, -14), QSizeF(14, 14)));
    p.drawRect(QRectF(c + QPointF(-6, -2), QSizeF(26, 10)));
    p.setBrush(QColor(60, 60, 60));
    // The wheels come after the bodywork so that they overlap it. Their radii and centres are
    // matched to stand on one ground line: 8 + 10 and 12 + 6 both give 18 below the centre.
    p.drawEllipse(c + QPointF(-10, 8), 10, 10);
    p.drawEllipse(c + QPointF(16, 12), 6, 6);
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(c + QPointF(-10, 8), 4, 4);
    p.setBrush(Qt::NoBrush);
}

void Implement(QPainter& p, QPointF c) {
    p.setPen(Pen(kOrange.darker(150), 2));
    p.setBrush(kOrange);
    p.drawRect(QRectF(c + QPointF(-24, -6), QSizeF(48, 8)));
    p.drawLine(c + QPointF(0, -6), c + QPointF(0, -18));
    p.setPen(Pen(kGrey.darker(150), 3));
    // Five tines at -20, -10, 0, 10 and 20, starting at the lower edge of the bar and leaning 3 px
    // to the left.
    for (int i = -20; i <= 20; i += 10) p.drawLine(c + QPointF(i, 2), c + QPointF(i - 3, 14));
}

void Satellite(QPainter& p, QPointF c) {
    p.setPen(Pen(kBlue.darker(150), 1.5));
    p.setBrush(kBlue);
    p.drawRect(QRectF(c + QPointF(-22, -6), QSizeF(14, 12)));
    p.drawRect(QRectF(c + QPointF(8, -6), QSizeF(14, 12)));
    p.setBrush(QColor(200, 200, 210));
    p.drawEllipse(c, 7, 7);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kBlue, 2));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, hence the
    // factor 16 here and in the other arcs. From 200 degrees over 140 it ends at 340, which is the
    // lower part of the ellipse.
    p.drawArc(QRectF(c + QPointF(-12, 6), QSizeF(24, 20)), 200 * 16, 140 * 16);
}

void Monitor(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2));
    p.setBrush(QColor(120, 170, 230));
    p.drawRoundedRect(QRectF(c + QPointF(-20, -16), QSizeF(40, 26)), 2, 2);
    p.setBrush(QColor(90, 90, 90));
    // The parts are stacked edge to edge: the screen ends at 10, the neck runs from 10 to 16 and
    // the foot starts at 16. Moving one means moving those below it.
    p.drawRect(QRectF(c + QPointF(-4, 10), QSizeF(8, 6)));
    p.drawRect(QRectF(c + QPointF(-12, 16), QSizeF(24, 3)));
    p.setBrush(Qt::NoBrush);
}

void Person(QPainter& p, QPointF c, double s, const QColor& colour) {
    p.setPen(Pen(colour.darker(150), 1.5));
    p.setBrush(colour);
    p.drawEllipse(c + QPointF(0, -s), s * 0.55, s * 0.55);
    QPainterPath body;
    body.moveTo(c + QPointF(-s, s * 1.1));
    // The curve gives the shoulders and closeSubpath the straight lower edge. It peaks 0.2 s below
    // c, while the head ends 0.45 s above it; with s = 11 that leaves a gap of about 7 px for the
    // neck.
    body.cubicTo(c + QPointF(-s, -0.1 * s), c + QPointF(s, -0.1 * s), c + QPointF(s, s * 1.1));
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
}

void Lines(QPainter& p, QPointF c, const QColor& colour, bool dashedMiddle) {
    p.setPen(Pen(colour, 3));
    for (int i = -1; i <= 1; ++i) {
        QPen pen = Pen(colour, 3);
        // Only the middle of the three lines can be dashed. The pen is built anew on each pass, so
        // the dash style does not carry over to the last line.
        if (dashedMiddle && i == 0) pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        // The lines stand 14 px apart and lean right, from 4 px left of their middle at the bottom
        // to 4 px right of it at the top.
        p.drawLine(c + QPointF(i * 14 - 4, 18), c + QPointF(i * 14 + 4, -18));
    }
}

void Plane(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(Pen(colour.darker(140), 1.5));
    p.setBrush(colour);
    // The outline starts at the nose and goes round by the right wing and tail to the left side.
    // The two halves mirror each other about the vertical axis, so a change to a point on one side
    // needs the same change on the other.
    QPolygonF plane({c + QPointF(0, -20), c + QPointF(3, -6), c + QPointF(22, 4), c + QPointF(22, 8),
                     c + QPointF(3, 3), c + QPointF(2, 14), c + QPointF(8, 19), c + QPointF(-8, 19),
                     c + QPointF(-2, 14), c + QPointF(-3, 3), c + QPointF(-22, 8), c + QPointF(-22, 4),
                     c + QPointF(-3, -6)});
    p.drawPolygon(plane);
    p.setBrush(Qt::NoBrush);
}

void Trash(QPainter& p, QPointF c) {
    p.setPen(Pen(kGrey.darker(150), 2));
    p.setBrush(QColor(190, 190, 195));
    p.drawRect(QRectF(c + QPointF(-12, -12), QSizeF(24, 30)));
    // The lid ends at -12, exactly where the bin begins, and is 4 px wider on each side.
    p.drawRect(QRectF(c + QPointF(-16, -17), QSizeF(32, 5)));
    p.setBrush(Qt::NoBrush);
    for (int i = -6; i <= 6; i += 6) p.drawLine(c + QPointF(i, -7), c + QPointF(i, 13));
}

void Magnifier(QPainter& p, QPointF c, bool in) {
    p.setPen(Pen(QColor(70, 70, 70), 4));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(c + QPointF(-4, -4), 14, 14);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kBrown, 7));
    // The handle starts about 15.6 px from the lens centre, just beyond the radius of 14, and its
    // round cap closes the distance to the rim.
    p.drawLine(c + QPointF(7, 7), c + QPointF(18, 18));
    // The sign is centred on the lens, not on c, and comes last because the filled glass would
    // cover it.
    if (in)
        Plus(p, c + QPointF(-4, -4), 8, kBlue, 4);
    else
        Minus(p, c + QPointF(-4, -4), 8, kBlue, 4);
}

void Eye(QPainter& p, QPointF c) {
    QPainterPath eye;
    eye.moveTo(c + QPointF(-24, 0));
    // A quadratic curve reaches half the height of its control point, so the 22 here gives lids 11
    // px from the centre line. That leaves 3 px above and below the iris of radius 8.
    eye.quadTo(c + QPointF(0, -22), c + QPointF(24, 0));
    eye.quadTo(c + QPointF(0, 22), c + QPointF(-24, 0));
    p.setPen(Pen(kBlue.darker(150), 2.5));
    p.setBrush(Qt::white);
    p.drawPath(eye);
    p.setBrush(kBlue);
    p.drawEllipse(c, 8, 8);
    p.setBrush(Qt::NoBrush);
}

void Calculator(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2));
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(c + QPointF(-15, -20), QSizeF(30, 40)), 3, 3);
    p.setBrush(QColor(180, 220, 180));
    p.drawRect(QRectF(c + QPointF(-11, -16), QSizeF(22, 8)));
    p.setBrush(Qt::white);
    // The keys repeat every 8 px. Columns start at -11, -3 and 5, and the last one is 6 wide and
    // ends at 11, flush with the right edge of the display above.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRect(QRectF(c + QPointF(-11 + col * 8, -4 + row * 8), QSizeF(6, 5)));
    p.setBrush(Qt::NoBrush);
}

void Power(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(Pen(colour, 5));
    p.drawArc(QRectF(c + QPointF(-16, -16), QSizeF(32, 32)), 120 * 16, -240 * 16);
    p.drawLine(c + QPointF(0, -20), c + QPointF(0, -2));
}

void Pylon(QPainter& p, QPointF c) {
    p.setPen(Pen(kGrey.darker(150), 2.5));
    p.drawLine(c + QPointF(-10, 20), c + QPointF(0, -20));
    p.drawLine(c + QPointF(10, 20), c + QPointF(0, -20));
    // The wires drawn last start from the ends of this top arm, 18 px out at height -10, so arm
    // and wires have to be moved together.
    p.drawLine(c + QPointF(-18, -10), c + QPointF(18, -10));
    p.drawLine(c + QPointF(-12, 0), c + QPointF(12, 0));
    p.drawLine(c + QPointF(-6, 8), c + QPointF(6, 8));
    p.setPen(Pen(kOrange, 1.5));
    p.drawLine(c + QPointF(-30, -2), c + QPointF(-18, -10));
    p.drawLine(c + QPointF(18, -10), c + QPointF(30, -2));
}

void Terminal(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2));
    p.setBrush(QColor(40, 60, 40));
    p.drawRoundedRect(QRectF(c + QPointF(-22, -18), QSizeF(44, 34)), 3, 3);
    p.setPen(Pen(QColor(120, 255, 120), 2.5));
    // An open chevron with a bar beside it, as a command prompt. A polyline is neither closed nor
    // filled, so the dark screen brush has no effect on it.
    p.drawPolyline(QPolygonF({c + QPointF(-14, -8), c + QPointF(-7, -2), c + QPointF(-14, 4)}));
    p.drawLine(c + QPointF(-3, 6), c + QPointF(10, 6));
}

void Plug(QPainter& p, QPointF c) {
    p.setPen(Pen(kGrey.darker(150), 2));
    p.setBrush(QColor(90, 90, 100));
    p.drawRoundedRect(QRectF(c + QPointF(-14, -8), QSizeF(28, 18)), 3, 3);
    p.setBrush(kYellow);
    // Five contacts from -8 to 8 in steps of 4. Each is 2 px wide and shifted by 1 to centre on
    // its step, and its foot at -8 meets the top of the body.
    for (int i = -8; i <= 8; i += 4) p.drawRect(QRectF(c + QPointF(i - 1, -14), QSizeF(2, 6)));
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(QColor(90, 90, 100), 4));
    p.drawLine(c + QPointF(0, 10), c + QPointF(0, 20));
}

void Chip(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(60, 60, 60), 2));
    for (int i = -12; i <= 12; i += 6) {
        // Each line runs right across the chip and the body painted afterwards hides its middle.
        // Five lines each way thus give five pins on every side, showing from 15 to 20 px out;
        // with the body first, the lines would cross its face.
        p.drawLine(c + QPointF(i, -20), c + QPointF(i, 20));
        p.drawLine(c + QPointF(-20, i), c + QPointF(20, i));
    }
    p.setBrush(QColor(80, 80, 90));
    p.drawRect(QRectF(c + QPointF(-15, -15), QSizeF(30, 30)));
    p.setBrush(Qt::NoBrush);
}

void Dial(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2.5));
    p.setBrush(Qt::white);
    // The box is centred on (0, 6), and half a turn from 0 fills its upper half. Needle and green
    // arc use the same centre, so all three must move together. The needle is 20 px long and stays
    // inside the radius of 22.
    p.drawPie(QRectF(c + QPointF(-22, -16), QSizeF(44, 44)), 0, 180 * 16);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kRed, 4));
    p.drawLine(c + QPointF(0, 6), c + QPointF(12, -10));
    p.setPen(Pen(kGreen, 3));
    // A negative span runs clockwise: from 150 degrees back to 90, the upper left part of the
    // scale.
    p.drawArc(QRectF(c + QPointF(-18, -12), QSizeF(36, 36)), 150 * 16, -60 * 16);
}

void Cylinder(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2));
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(c + QPointF(-24, -8), QSizeF(30, 16)), 3, 3);
    p.setBrush(QColor(200, 200, 200));
    // The rod starts at 6, where the barrel ends (-24 + 30), and shares its centre line.
    p.drawRect(QRectF(c + QPointF(6, -3), QSizeF(18, 6)));
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kBlue, 2.5));
    p.drawLine(c + QPointF(-18, -8), c + QPointF(-18, -18));
    p.drawLine(c + QPointF(0, -8), c + QPointF(0, -18));
}

void Nozzle(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(Pen(QColor(70, 70, 70), 2));
    p.setBrush(QColor(150, 150, 160));
    p.drawRect(QRectF(c + QPointF(-20, -20), QSizeF(40, 6)));
    p.drawRect(QRectF(c + QPointF(-4, -14), QSizeF(8, 8)));
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(colour, 2));
    // Five rays leave one point below the nozzle and spread to -16, -8, 0, 8 and 16, for an even
    // fan.
    for (int i = -2; i <= 2; ++i) p.drawLine(c + QPointF(0, -4), c + QPointF(i * 8, 18));
}

void Headset(QPainter& p, QPointF c) {
    p.setPen(Pen(kBlue.darker(130), 4));
    p.drawArc(QRectF(c + QPointF(-18, -20), QSizeF(36, 36)), 0, 180 * 16);
    p.setBrush(kBlue);
    // The cups are painted over the ends of the band, which come down at 18 px on each side, and
    // so hide its caps.
    p.drawRoundedRect(QRectF(c + QPointF(-22, -4), QSizeF(9, 16)), 3, 3);
    p.drawRoundedRect(QRectF(c + QPointF(13, -4), QSizeF(9, 16)), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(kBlue.darker(130), 2.5));
    // The microphone arm: a quarter arc from the bottom of its box clockwise to the left, ending
    // at (-18, 10) within the height of the left cup, so it seems to grow out of it.
    p.drawArc(QRectF(c + QPointF(-18, 0), QSizeF(28, 20)), 270 * 16, -90 * 16);
}

void Seeds(QPainter& p, QPointF c) {
    p.setPen(Pen(kBrown.darker(140), 1.5));
    p.setBrush(QColor(220, 180, 90));
    // A heap of six, with three seeds at the bottom, two above them and one on top. The offsets
    // are centres, and each seed is 12 by 8 px.
    const QPointF at[] = {{-14, 8}, {0, 12}, {14, 8}, {-7, -4}, {7, -4}, {0, -15}};
    for (const QPointF& d : at) p.drawEllipse(c + d, 6, 4);
    p.setBrush(Qt::NoBrush);
}

void TreeIcon(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2));
    p.setBrush(QColor(250, 220, 120));
    p.drawRect(QRectF(c + QPointF(-22, -18), QSizeF(14, 10)));
    p.drawRect(QRectF(c + QPointF(-4, -4), QSizeF(14, 10)));
    p.drawRect(QRectF(c + QPointF(-4, 10), QSizeF(14, 10)));
    p.setBrush(Qt::NoBrush);
    // Leaves the middle of the parent box's lower edge and ends at half the height of the first
    // child, -4 + 5 = 1. The second connector starts at this bend and goes on to the other child
    // at 10 + 5 = 15.
    p.drawPolyline(QPolygonF({c + QPointF(-15, -8), c + QPointF(-15, 1), c + QPointF(-4, 1)}));
    p.drawPolyline(QPolygonF({c + QPointF(-15, 1), c + QPointF(-15, 15), c + QPointF(-4, 15)}));
}

void Dots(QPainter& p, QPointF c, const QColor& colour) {
    // Without a pen the dots have no rim and keep their exact radius. The painter is left without
    // a pen, so a shape drawn afterwards must set its own.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = -1; i <= 1; ++i) p.drawEllipse(c + QPointF(i * 15, 0), 5, 5);
    p.setBrush(Qt::NoBrush);
}

void Door(QPainter& p, QPointF c) {
    p.setPen(Pen(kBrown.darker(150), 2));
    p.setBrush(QColor(200, 150, 90));
    p.drawRect(QRectF(c + QPointF(-20, -20), QSizeF(22, 40)));
    p.setBrush(Qt::NoBrush);
    // Starts inside the door and ends 22 px beyond its right edge, so it has to be drawn after the
    // door to stay visible on it.
    Arrow(p, c + QPointF(-4, 0), c + QPointF(24, 0), kRed, 4);
}

void BarsMenu(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(Pen(colour, 5));
    for (int i = -1; i <= 1; ++i) p.drawLine(c + QPointF(-18, i * 11), c + QPointF(18, i * 11));
}

void Crosshair(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(Pen(colour, 3));
    // No brush is set here, so the circle is hollow only if the painter has none on entry. A
    // helper that runs before this one must not leave a fill behind.
    p.drawEllipse(c, 14, 14);
    p.drawLine(c + QPointF(-20, 0), c + QPointF(20, 0));
    p.drawLine(c + QPointF(0, -20), c + QPointF(0, 20));
}

void Rover(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2));
    p.setBrush(QColor(230, 230, 235));
    p.drawEllipse(c + QPointF(0, -6), 16, 8);
    p.setBrush(Qt::NoBrush);
    p.drawLine(c + QPointF(0, 2), c + QPointF(0, 20));
}

void Base(QPainter& p, QPointF c) {
    p.setPen(Pen(QColor(70, 70, 70), 2.5));
    p.drawLine(c + QPointF(0, -10), c + QPointF(-14, 20));
    p.drawLine(c + QPointF(0, -10), c + QPointF(14, 20));
    p.drawLine(c + QPointF(0, -10), c + QPointF(0, 20));
    p.setBrush(QColor(230, 230, 235));
    // Painted after the legs to cover the point at -10 where the three meet; the head spans -20 to
    // -8.
    p.drawEllipse(c + QPointF(0, -14), 12, 6);
    p.setBrush(Qt::NoBrush);
}

void Circular(QPainter& p, QPointF c, const QColor& colour) {
    p.setPen(Pen(colour, 4));
    // Starts at the top and runs 300 degrees counter-clockwise to 30 degrees, leaving a gap at the
    // upper right. The arrowhead sits on the start of the arc and points right into that gap, so
    // the turn reads as clockwise.
    p.drawArc(QRectF(c + QPointF(-10, -6), QSizeF(20, 20)), 90 * 16, 300 * 16);
    p.setPen(Pen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({c + QPointF(0, -10), c + QPointF(7, -4), c + QPointF(0, 2)}));
    p.setBrush(Qt::NoBrush);
}

// One picture to write. The name is also the file's path below the output folder, so it may
// contain a subfolder and must be unique: a second entry with the same name would overwrite the
// first file. Both strings are literals, which stay valid for the whole run.
struct Glyph {
    const char* name;  // the picture's name, without the leading "="
    const char* label; // the lettering across the top
    Draw draw;         // the pictogram, centred on (38, 50)
};

// The middle of the 76 px width, but 12 px below the middle of the height, to clear the caption,
// whose box covers rows 7 to 22. A pictogram reaching 20 px each way fills rows 30 to 70.
const QPointF C(38, 50);

// Builds the table by value, and the callbacks capture nothing because the centre is a constant of
// the namespace. Within a callback later calls paint over earlier ones, so the order of the
// helpers decides what lies on top.
std::vector<Glyph> Glyphs() {
    return {
        {"MenuBack", "Back", [](QPainter& p) { Arrow(p, C + QPointF(20, 0), C + QPointF(-22, 0), kBlue, 7); }},
        {"ArrowUp", "Up", [](QPainter& p) { Arrow(p, C + QPointF(0, 20), C + QPointF(0, -20), kBlue, 7); }},
        {"ArrowDown", "Down", [](QPainter& p) { Arrow(p, C + QPointF(0, -20), C + QPointF(0, 20), kBlue, 7); }},
        {"ArrowEdit", "Edit",
         [](QPainter& p) {
             Arrow(p, C + QPointF(-20, 10), C + QPointF(4, 10), kBlue, 5);
             Pencil(p, C + QPointF(4, 4), 24);
         }},
        {"ArrowBack", "Back",
         [](QPainter& p) {
             p.setPen(Pen(kBlue, 6));
             // The box is centred on (2, -1), and the arc runs clockwise down its right side from
             // the top at (2, -16). The arrow starts at that same point, so bend and shaft join
             // into one stroke.
             p.drawArc(QRectF(C + QPointF(-14, -16), QSizeF(32, 30)), 90 * 16, -180 * 16);
             Arrow(p, C + QPointF(2, -16), C + QPointF(-20, -16), kBlue, 6);
         }},
        {"Accept", "Accept", [](QPainter& p) { Tick(p, C, 18, kGreen); }},
        {"ZoomIn", "Zoom In", [](QPainter& p) { Magnifier(p, C, true); }},
        {"ZoomOut", "Zoom Out", [](QPainter& p) { Magnifier(p, C, false); }},
        {"Field", "Field", [](QPainter& p) { Field(p, C, 24); }},
        {"Mark", "Mark", [](QPainter& p) { Pin(p, C + QPointF(0, 20), 18, kRed); }},
        {"PointAdd", "Add Pt",
         [](QPainter& p) {
             // The pin is moved left to make room for the sign at the upper right. With s = 16 it
             // reaches 12 px to each side, so it ends at 6, and the plus sign begins at 8.
             Pin(p, C + QPointF(-6, 20), 16, kRed);
             Plus(p, C + QPointF(16, -10), 8, kGreen, 5);
         }},
        {"PointEdit", "Edit Pt",
         [](QPainter& p) {
             Pin(p, C + QPointF(-8, 20), 16, kRed);
             Pencil(p, C + QPointF(6, 8), 22);
         }},
        {"PointDelete", "Del Pt",
         [](QPainter& p) {
             Pin(p, C + QPointF(-6, 20), 16, kRed);
             Cross(p, C + QPointF(16, -10), 7, kRed, 5);
         }},
        {"HideMenu", "Hide",
         [](QPainter& p) {
             // Moved up by 4, the bars lie at -15, -4 and 7, and the arrow leaves from the lowest
             // one.
             BarsMenu(p, C + QPointF(0, -4), kGrey);
             Arrow(p, C + QPointF(0, 6), C + QPointF(0, 22), kBlue, 5);
         }},
        {"Runline", "Runline", [](QPainter& p) { Lines(p, C, kBlue, true); }},
        {"Jobs", "Jobs",
         [](QPainter& p) {
             p.setPen(Pen(QColor(70, 70, 70), 2));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(C + QPointF(-16, -20), QSizeF(32, 40)));
             p.setBrush(Qt::NoBrush);
             // Gives three lines of writing, at -10, -3 and 4; the next step, 11, is past the
             // limit. The lower part of the sheet stays free for the tick.
             for (int i = -10; i <= 10; i += 7) p.drawLine(C + QPointF(-10, i), C + QPointF(10, i));
             Tick(p, C + QPointF(14, 12), 8, kGreen);
         }},
        {"Cancel", "Cancel", [](QPainter& p) { Cross(p, C, 16, kRed); }},
        {"ValueInc", "Inc", [](QPainter& p) { Plus(p, C, 18, kGreen, 8); }},
        {"ValueDec", "Dec", [](QPainter& p) { Minus(p, C, 18, kRed, 8); }},
        {"Setup", "Setup", [](QPainter& p) { Gear(p, C, 21, kGrey); }},
        {"MarkPoint", "Mark Pt",
         [](QPainter& p) {
             Crosshair(p, C, kRed);
             Dots(p, C + QPointF(0, 0), kRed);
         }},
        {"Print", "Print", [](QPainter& p) { Printer(p, C); }},
        {"AddNew", "Add New", [](QPainter& p) { Plus(p, C, 20, kGreen, 9); }},
        {"Delete", "Delete", [](QPainter& p) { Trash(p, C); }},
        {"View", "View", [](QPainter& p) { Eye(p, C); }},
        {"Rename", "Rename",
         [](QPainter& p) {
             p.setPen(Pen(QColor(70, 70, 70), 2));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(C + QPointF(-24, -8), QSizeF(40, 18)));
             p.setBrush(Qt::NoBrush);
             p.setPen(Pen(kBlue, 2));
             p.drawLine(C + QPointF(-18, 1), C + QPointF(0, 1));
             Pencil(p, C + QPointF(4, 8), 28);
         }},
        {"Flightline", "Flight",
         [](QPainter& p) {
             // The lines come first so that the plane passes over them. Its right wing ends at 38
             // + 14 + 22 = 74, which leaves 2 px to the edge of the image.
             Lines(p, C + QPointF(-6, 4), kBlue, false);
             Plane(p, C + QPointF(14, -6), kGrey);
         }},
        {"Tree", "Tree", [](QPainter& p) { TreeIcon(p, C); }},
        {"Other", "Other", [](QPainter& p) { Dots(p, C, kBlue); }},
        {"Fly", "Fly", [](QPainter& p) { Plane(p, C, kBlue); }},
        {"PrintEdit", "Print Ed",
         [](QPainter& p) {
             Printer(p, C + QPointF(-6, 0));
             Pencil(p, C + QPointF(10, 10), 24);
         }},
        {"Exit", "Exit", [](QPainter& p) { Door(p, C); }},
        {"PCExit", "System", [](QPainter& p) { Monitor(p, C); }},
        {"Powerlines", "Power", [](QPainter& p) { Pylon(p, C); }},
        {"ScrollUp", "Scroll",
         [](QPainter& p) {
             // The bar marks the end the arrow moves away from. The entry for scrolling down is
             // this one mirrored top to bottom.
             Arrow(p, C + QPointF(0, 8), C + QPointF(0, -20), kBlue, 6);
             Minus(p, C + QPointF(0, 18), 16, kGrey, 4);
         }},
        {"ScrollDown", "Scroll",
         [](QPainter& p) {
             Minus(p, C + QPointF(0, -18), 16, kGrey, 4);
             Arrow(p, C + QPointF(0, -8), C + QPointF(0, 20), kBlue, 6);
         }},
        {"Calculator", "Calc", [](QPainter& p) { Calculator(p, C); }},
        {"ResetRover", "Reset",
         [](QPainter& p) {
             // The rover and base resets have the same caption and the same turning arrow, so only
             // the antenna on the left tells them apart.
             Rover(p, C + QPointF(-8, 0));
             Circular(p, C + QPointF(16, -8), kGreen);
         }},
        {"ResetBase", "Reset",
         [](QPainter& p) {
             Base(p, C + QPointF(-8, 0));
             Circular(p, C + QPointF(16, -8), kGreen);
         }},
        {"OtherSetup", "Other",
         [](QPainter& p) {
             Gear(p, C + QPointF(-6, -2), 17, kGrey);
             Dots(p, C + QPointF(0, 20), kBlue);
         }},
        {"CommsSettings", "Comms", [](QPainter& p) { Plug(p, C); }},
        {"GPS", "GPS", [](QPainter& p) { Satellite(p, C); }},
        {"QuickSetup", "Quick",
         [](QPainter& p) {
             Gear(p, C + QPointF(-6, 0), 17, kGrey);
             p.setPen(Pen(kYellow.darker(120), 1.5));
             p.setBrush(kYellow);
             p.drawPolygon(QPolygonF({C + QPointF(18, -20), C + QPointF(8, 2), C + QPointF(16, 2),
                                      C + QPointF(10, 22), C + QPointF(26, -4), C + QPointF(18, -4)}));
             p.setBrush(Qt::NoBrush);
         }},
        {"Implement", "Implement", [](QPainter& p) { Implement(p, C + QPointF(0, 4)); }},
        {"Vehicle", "Vehicle", [](QPainter& p) { Tractor(p, C + QPointF(-2, 0)); }},
        {"Menu", "Menu", [](QPainter& p) { BarsMenu(p, C, kGrey.darker(120)); }},
        {"ZeroXTE", "Zero",
         [](QPainter& p) {
             Lines(p, C, kGrey, false);
             Arrow(p, C + QPointF(-22, 0), C + QPointF(-2, 0), kGreen, 4);
         }},
        {"UnZeroXTE", "UnZero",
         [](QPainter& p) {
             Lines(p, C, kGrey, false);
             Cross(p, C + QPointF(-10, 0), 7, kRed, 4);
         }},
        {"Operators", "Operators",
         [](QPainter& p) {
             Person(p, C + QPointF(-10, 2), 11, kBlue);
             Person(p, C + QPointF(10, 2), 11, kGreen);
         }},
        {"AddNewOperator", "Add Op",
         [](QPainter& p) {
             Person(p, C + QPointF(-6, 2), 13, kBlue);
             Plus(p, C + QPointF(18, -10), 7, kGreen, 5);
         }},
        {"ResetNVRAM", "NVRAM",
         [](QPainter& p) {
             Chip(p, C + QPointF(-4, 2));
             Circular(p, C + QPointF(18, -10), kGreen);
         }},
        {"Gain", "Gain", [](QPainter& p) { Dial(p, C); }},
        {"Hydraulics", "Hydraulic", [](QPainter& p) { Cylinder(p, C); }},
        {"CommsTerminal", "Terminal", [](QPainter& p) { Terminal(p, C); }},
        {"SprayRunHold", "Run/Hold", [](QPainter& p) { Nozzle(p, C, kBlue); }},
        {"Quintorelo", "Support", [](QPainter& p) { Headset(p, C); }},
        {"Variety", "Variety", [](QPainter& p) { Seeds(p, C); }},
        {"End Line", "End Line",
         [](QPainter& p) {
             Lines(p, C + QPointF(-8, 0), kBlue, false);
             p.setPen(Pen(kRed, 6));
             // Lies across the upper ends of the three lines, which stop at -18 and, moved left by
             // 8, span -26 to 14.
             p.drawLine(C + QPointF(-26, -20), C + QPointF(24, -20));
         }},
        // A picture of a form's own: the main menu's hide button, whose caption names no library picture.
        {"own/MenuHide", "Hide",
         [](QPainter& p) {
             BarsMenu(p, C + QPointF(0, -4), kGrey);
             Cross(p, C + QPointF(16, 14), 6, kRed, 4);
         }},
    };
}

// The keypads' small key pictures, 28 x 28 without lettering, drawn about (14, 14) and shrunk into the
// upper half: a square key shows a small picture from its middle down.
constexpr int kKeySize = 28;
// The key callbacks draw around this point, and main subtracts it before scaling. A callback that
// used another centre would come out displaced.
const QPointF K(14, 14);

// These entries have empty labels, since main does not draw lettering for them. Their coordinates
// are for the full 28 px square, before main shrinks the picture.
std::vector<Glyph> KeyGlyphs() {
    return {
        {"own/KeyDelete", "",
         [](QPainter& p) {
             // A backspace: a key cap pointing left with a cross.
             p.setPen(Pen(QColor(60, 60, 60), 2));
             // The polygon stays unfilled because each picture starts with a new painter, which
             // has no brush. The next entry's rectangle depends on this too.
             p.drawPolygon(QPolygonF({K + QPointF(-12, 0), K + QPointF(-5, -8), K + QPointF(12, -8),
                                      K + QPointF(12, 8), K + QPointF(-5, 8)}));
             Cross(p, K + QPointF(3, 0), 4, kRed, 2.5);
         }},
        {"own/KeyClear", "",
         [](QPainter& p) {
             p.setPen(Pen(QColor(60, 60, 60), 2));
             p.drawRect(QRectF(K + QPointF(-11, -9), QSizeF(22, 18)));
             Cross(p, K, 6, kRed, 3);
         }},
        {"own/KeySign", "",
         [](QPainter& p) {
             Plus(p, K + QPointF(-6, -5), 5, QColor(40, 40, 40), 2.5);
             Minus(p, K + QPointF(6, 6), 5, QColor(40, 40, 40), 2.5);
             p.setPen(Pen(QColor(40, 40, 40), 2));
             // The slash passes through the centre, between the plus at the upper left and the
             // minus at the lower right.
             p.drawLine(K + QPointF(5, -11), K + QPointF(-5, 11));
         }},
        {"own/KeyLeft", "", [](QPainter& p) { Arrow(p, K + QPointF(11, 0), K + QPointF(-12, 0), kBlue, 4); }},
        {"own/KeyRight", "", [](QPainter& p) { Arrow(p, K + QPointF(-11, 0), K + QPointF(12, 0), kBlue, 4); }},
        {"own/KeyUp", "", [](QPainter& p) { Arrow(p, K + QPointF(0, 11), K + QPointF(0, -12), kBlue, 4); }},
        {"own/KeyDown", "", [](QPainter& p) { Arrow(p, K + QPointF(0, -11), K + QPointF(0, 12), kBlue, 4); }},
        {"own/KeyEnter", "",
         [](QPainter& p) {
             p.setPen(Pen(kGreen, 3));
             p.drawLine(K + QPointF(10, -10), K + QPointF(10, 4));
             // Starts where the upright ends, at (10, 4), so the two strokes form the corner of
             // the enter sign.
             Arrow(p, K + QPointF(10, 4), K + QPointF(-12, 4), kGreen, 3);
         }},
        {"own/KeySpace", "",
         [](QPainter& p) {
             p.setPen(Pen(QColor(60, 60, 60), 2.5));
             p.drawPolyline(QPolygonF({K + QPointF(-12, 2), K + QPointF(-12, 8), K + QPointF(12, 8),
                                       K + QPointF(12, 2)}));
         }},
    };
}

void DrawLettering(QPainter& p, const QString& text) {
    // Where this family is not installed, Qt substitutes another font. The loop below measures the
    // font really used, so the fit does not depend on this one. Sizes are in pixels, which makes
    // them independent of the screen resolution.
    QFont font("Liberation Sans");
    font.setBold(true);
    font.setPixelSize(13);
    // Shrinks the caption one pixel at a time until it fits in 64 px, which leaves 6 at each side.
    // It stops at size 8 even if the text is still wider. The metrics are made anew each time
    // because they describe the font as it was when they were built.
    while (QFontMetrics(font).horizontalAdvance(text) > kSize - 12 && font.pixelSize() > 8)
        font.setPixelSize(font.pixelSize() - 1);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 7, kSize, 16), Qt::AlignHCenter | Qt::AlignTop, text);
}

bool Save(const QImage& image, const QString& folder, const char* name) {
    const QString path = folder + "/" + QString::fromUtf8(name) + ".png";
    // The format follows from the .png ending. The call creates no folders, so the target folder
    // must exist, otherwise it returns false and the path is reported.
    if (image.save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Fonts and text drawing need a running QGuiApplication, so it has to exist before the first
    // caption is measured, although no window is opened.
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("data/glyphs");
    // Makes the output folder, its parents and the subfolder for names that start with own/ in one
    // call, and accepts folders that already exist. The result is not checked here; if a folder is
    // missing, the first save into it fails and ends the run.
    QDir().mkpath(folder + "/own");
    for (const Glyph& glyph : Glyphs()) {
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it must be cleared before anything is painted,
        // or stray data would show through the transparent parts.
        image.fill(Qt::transparent);
        // A painter for each picture starts with the default pen, brush and transform, so nothing
        // a callback leaves set can affect the next picture.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        DrawLettering(p, QString::fromUtf8(glyph.label));
        glyph.draw(p);
        // The painter has to finish with the image before it is saved.
        p.end();
        if (!Save(image, folder, glyph.name)) return 1;
    }
    for (const Glyph& glyph : KeyGlyphs()) {
        QImage image(kKeySize, kKeySize, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The three transforms act on a point in reverse order: move the key's centre to the
        // origin, shrink to 0.6, then place it at (14, 8). The right tip of an arrow at (26, 14)
        // becomes (12, 0), then (7.2, 0), then (21.2, 8). Vertically, 12 px each way becomes rows
        // 0.8 to 15.2. Pen widths shrink too, so a 4 px stroke comes out 2.4 px wide.
        p.translate(14, 8);
        p.scale(0.6, 0.6);
        p.translate(-K);
        glyph.draw(p);
        p.end();
        if (!Save(image, folder, glyph.name)) return 1;
    }
    return 0;
}
