// Draws the run screen's pictures into data/Images: the menu buttons (128 x 128, a rounded tile with a
// plain pictogram or a short caption) and the header's tile icons and the compass (transparent
// background). Run: make-run-screen-images <folder>.

#include <QColor>
#include <QDir>
#include <QFont>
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

// Only the canvas takes its size from this. The shapes below use literal coordinates for a 128 by
// 128 picture centred on (64, 64), so changing the value alone would crop them or leave a margin,
// not scale them.
constexpr int kSize = 128;
const QColor kTile(40, 70, 120);
const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 168, 89);
const QColor kRed(210, 30, 30);
const QColor kGrey(150, 150, 150);
const QColor kYellow(255, 221, 0);

using Draw = std::function<void(QPainter&)>;

// Round caps run half the pen's width past each end point: a line from x = 16 drawn 8 wide starts
// at x = 12. Coordinates near the border have to allow for that.
QPen Pen(const QColor& colour, double width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Centres white bold text in the box. The text is not shrunk to fit, so the caller picks a pixel
// size that suits the words and the box. An explicit line break in the text is kept, and wrapping
// otherwise happens between words. The white pen and the font stay set on the painter afterwards.
void Caption(QPainter& p, const QString& text, double size, QRectF box = QRectF(8, 8, 112, 112)) {
    QFont font("Liberation Sans");
    font.setPixelSize(int(size));
    font.setBold(true);
    p.setFont(font);
    p.setPen(kWhite);
    p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text);
}

// The arrow is defined pointing up around the origin, then turned and moved to the centre.
// Positive angles turn clockwise because y runs down: at 90 the tip (0, -40) lands on (104, 64),
// pointing right.
void Arrow(QPainter& p, double angleDegrees, const QColor& colour) {
    p.save();
    // The move comes before the turn so that the arrow spins about the picture's centre; the other
    // way round, the centre itself would swing about the top left corner.
    p.translate(64, 64);
    p.rotate(angleDegrees);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(0, -40), QPointF(34, 0), QPointF(12, 0), QPointF(12, 38), QPointF(-12, 38),
                             QPointF(-12, 0), QPointF(-34, 0)}));
    p.restore();
}

void Wheel(QPainter& p, const QColor& colour) {
    p.setPen(Pen(colour, 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(64, 64), 38, 38);
    // The ends at 26 and 102 are the centre 64 less and plus the rim's radius 38, so the spokes
    // meet the rim. A new radius needs new end points here and in the next line.
    p.drawLine(QPointF(26, 64), QPointF(102, 64));
    p.drawLine(QPointF(64, 64), QPointF(64, 102));
}

void Tractor(QPainter& p, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(QRectF(30, 44, 50, 30));
    // The cab reaches down to y = 48 and the body starts at y = 44, so the two overlap and show no
    // seam.
    p.drawRect(QRectF(56, 26, 22, 22));
    p.drawEllipse(QPointF(44, 86), 18, 18);
    p.drawEllipse(QPointF(92, 92), 12, 12);
}

void Boom(QPainter& p, const QColor& colour) {
    p.setPen(Pen(colour, 8));
    p.drawLine(QPointF(16, 50), QPointF(112, 50));
    // Gives five strokes, at x = 24, 44, 64, 84 and 104, each leaning 8 to the left at its lower
    // end.
    for (int x = 24; x <= 104; x += 20)
        p.drawLine(QPointF(x, 50), QPointF(x - 8, 84));
}

// A button: a rounded tile, the pictogram over it, a red bar when off, grey when disabled.
QImage Button(const Draw& draw, const QColor& tile = kTile) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing it also leaves the corners outside the rounded
    // tile transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the tile's edge, so 4 wide on a tile from 4 to 124 it covers 2 to
    // 126 and stays inside the picture.
    p.setPen(Pen(QColor(200, 200, 200), 4));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 18, 18);
    // The pictogram inherits the outline's pen and the tile's brush. A closed shape drawn without
    // setting a brush is therefore filled in the tile's colour, as the map and the outer ellipse
    // of the view button are.
    draw(p);
    return image;
}

QImage Icon(const Draw& draw) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Unlike on a button, nothing has set a pen or brush yet, so the drawing must choose its own
    // or it gets Qt's thin black pen and no fill.
    draw(p);
    return image;
}

void Satellite(QPainter& p, const QColor& colour, bool china) {
    // Set before the save, so the fill and the missing outline remain in force after the restore;
    // only the shift and the turn are undone there.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.save();
    p.translate(64, 60);
    p.rotate(-35);
    p.drawRect(QRectF(-14, -14, 28, 28));
    p.drawRect(QRectF(-54, -9, 34, 18));
    p.drawRect(QRectF(20, -9, 34, 18));
    p.restore();
    if (china) {
        p.setPen(Pen(colour, 5));
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This runs from 30 to 150 degrees, the upper part of the ellipse, and lies level because
        // the turn has already been undone.
        p.drawArc(QRectF(30, 80, 68, 40), 30 * 16, 120 * 16);
    }
}

void Accuracy(QPainter& p, const QColor& colour, bool vertical) {
    p.setPen(Pen(colour, 8));
    if (vertical) {
        p.drawLine(QPointF(64, 16), QPointF(64, 112));
        p.drawLine(QPointF(44, 16), QPointF(84, 16));
        p.drawLine(QPointF(44, 112), QPointF(84, 112));
    } else {
        p.drawLine(QPointF(16, 64), QPointF(112, 64));
        p.drawLine(QPointF(16, 44), QPointF(16, 84));
        p.drawLine(QPointF(112, 44), QPointF(112, 84));
    }
    p.setBrush(colour);
    // The 8 wide pen is still set and adds 4 around the dot, so it shows with a radius of 14.
    p.drawEllipse(QPointF(64, 64), 10, 10);
}

void Radio(QPainter& p, const QColor& colour) {
    p.setPen(Pen(colour, 7));
    p.drawLine(QPointF(64, 50), QPointF(64, 116));
    p.setBrush(Qt::NoBrush);
    // Three arcs of radius 16, 32 and 48 share the mast's top (64, 50) as their centre and span 20
    // to 160 degrees, so they open upwards.
    for (int r = 16; r <= 48; r += 16)
        p.drawArc(QRectF(64 - r, 50 - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before text can be drawn. It also takes the options it knows
    // out of argc and argv, so it has to come before the argument check.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "make-run-screen-images <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The result is not checked here; if the folder cannot be made, the first save below fails and
    // ends the run with 1.
    QDir().mkpath(folder.path());
    struct Picture {
        const char* name;
        QImage image;
    };
    // Building this list draws every picture in memory, so nothing is written until all are drawn.
    // Each name becomes the file name, less its extension.
    const std::vector<Picture> pictures = {
        {"Button_Map", Button([](QPainter& p) {
             p.setPen(Pen(kWhite, 6));
             p.drawPolygon(QPolygonF({QPointF(20, 30), QPointF(50, 20), QPointF(78, 30), QPointF(108, 20),
                                      QPointF(108, 98), QPointF(78, 108), QPointF(50, 98), QPointF(20, 108)}));
         })},
        {"Button_GPS", Button([](QPainter& p) { Satellite(p, kWhite, false); })},
        {"Button_Vehicle", Button([](QPainter& p) { Tractor(p, kWhite); })},
        {"Button_Implement", Button([](QPainter& p) { Boom(p, kWhite); })},
        {"Button_View", Button([](QPainter& p) {
             p.setPen(Pen(kWhite, 7));
             p.drawEllipse(QPointF(64, 64), 40, 24);
             p.setBrush(kWhite);
             p.drawEllipse(QPointF(64, 64), 10, 10);
         })},
        {"Button_Hydraulics", Button([](QPainter& p) { Caption(p, "CAN", 36); })},
        {"Button_Steering", Button([](QPainter& p) { Wheel(p, kWhite); })},
        {"Button_Gain", Button([](QPainter& p) { Caption(p, "Gain", 34); })},
        {"Button_Select", Button([](QPainter& p) { Caption(p, "Select", 28); })},
        {"Button_DayNight", Button([](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kYellow);
             p.drawEllipse(QPointF(64, 64), 34, 34);
             p.setBrush(kTile);
             // Covers part of the yellow disc with the tile's colour to leave a crescent. This
             // works only while the button uses the default tile; on another tile the covering
             // disc would show.
             p.drawEllipse(QPointF(80, 52), 28, 28);
         })},
        {"Button_Flat3D", Button([](QPainter& p) { Caption(p, "2D\n3D", 34); })},
        {"Button_Mark", Button([](QPainter& p) {
             p.setPen(Pen(kWhite, 6));
             p.drawLine(QPointF(40, 112), QPointF(40, 20));
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawPolygon(QPolygonF({QPointF(42, 20), QPointF(96, 36), QPointF(42, 52)}));
         })},
        {"Button_Operator", Button([](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kWhite);
             p.drawEllipse(QPointF(64, 42), 20, 20);
             // Half a pie from 0 to 180 degrees fills only the upper half of its box, from y = 66
             // to the flat edge at y = 104. The box may therefore reach below the picture.
             p.drawPie(QRectF(26, 66, 76, 76), 0, 180 * 16);
         })},
        {"Button_Vehicle_Engage", Button([](QPainter& p) { Wheel(p, kGreen); })},
        {"Button_Vehicle_Disengage", Button([](QPainter& p) { Wheel(p, kRed); })},
        {"Button_Vehicle_Disabled", Button([](QPainter& p) { Wheel(p, kGrey); })},
        {"Button_Implement_Engage", Button([](QPainter& p) { Boom(p, kGreen); })},
        {"Button_Implement_Disengage", Button([](QPainter& p) { Boom(p, kRed); })},
        {"Button_Implement_Disabled", Button([](QPainter& p) { Boom(p, kGrey); })},
        {"Button_Run", Button([](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawPolygon(QPolygonF({QPointF(40, 26), QPointF(102, 64), QPointF(40, 102)}));
         })},
        {"Button_Hold", Button([](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawRect(QRectF(36, 28, 20, 72));
             p.drawRect(QRectF(72, 28, 20, 72));
         })},
        {"Button_ZoomIn", Button([](QPainter& p) { Caption(p, "+", 80); })},
        {"Button_ZoomOut", Button([](QPainter& p) { Caption(p, "\u2212", 80); })},
        {"Button_Runline_Multi", Button([](QPainter& p) {
             p.setPen(Pen(kWhite, 6));
             for (int x = 34; x <= 94; x += 20)
                 p.drawLine(QPointF(x, 20), QPointF(x, 108));
         })},
        {"Button_Left", Button([](QPainter& p) { Arrow(p, -90, kWhite); })},
        {"Button_Right", Button([](QPainter& p) { Arrow(p, 90, kWhite); })},
        {"Button_Up", Button([](QPainter& p) { Arrow(p, 0, kWhite); })},
        {"Button_Down", Button([](QPainter& p) { Arrow(p, 180, kWhite); })},
        {"Button_Menu", Button([](QPainter& p) {
             p.setPen(Pen(kWhite, 10));
             for (int y = 38; y <= 90; y += 26)
                 p.drawLine(QPointF(28, y), QPointF(100, y));
         })},
        {"Button_MenuHide", Button([](QPainter& p) {
             p.setPen(Pen(kWhite, 10));
             p.drawLine(QPointF(36, 36), QPointF(92, 92));
             p.drawLine(QPointF(36, 92), QPointF(92, 36));
         })},
        {"Icon_Satellite_Green", Icon([](QPainter& p) { Satellite(p, kGreen, false); })},
        {"Icon_Satellite_Red", Icon([](QPainter& p) { Satellite(p, kRed, false); })},
        {"Icon_Satellite_Green_China", Icon([](QPainter& p) { Satellite(p, kGreen, true); })},
        {"Icon_Satellite_Red_China", Icon([](QPainter& p) { Satellite(p, kRed, true); })},
        {"Icon_AccuracyH_Green", Icon([](QPainter& p) { Accuracy(p, kGreen, false); })},
        {"Icon_AccuracyH_Red", Icon([](QPainter& p) { Accuracy(p, kRed, false); })},
        {"Icon_AccuracyV_Green", Icon([](QPainter& p) { Accuracy(p, kGreen, true); })},
        {"Icon_AccuracyV_Red", Icon([](QPainter& p) { Accuracy(p, kRed, true); })},
        {"Icon_Radio_Green", Icon([](QPainter& p) { Radio(p, kGreen); })},
        {"Icon_Radio_Red", Icon([](QPainter& p) { Radio(p, kRed); })},
        {"Icon_Speed_kmh", Icon([](QPainter& p) { Caption(p, "km/h", 36); })},
        {"Icon_Swath", Icon([](QPainter& p) {
             p.setPen(Pen(kWhite, 6));
             for (int x = 30; x <= 98; x += 34)
                 p.drawLine(QPointF(x, 16), QPointF(x, 112));
         })},
        {"Icon_Swath_China", Icon([](QPainter& p) {
             p.setPen(Pen(kWhite, 6));
             for (int x = 30; x <= 98; x += 34)
                 p.drawLine(QPointF(x, 16), QPointF(x, 112));
             p.drawLine(QPointF(20, 64), QPointF(108, 64));
         })},
        {"Icon_Area_ha", Icon([](QPainter& p) { Caption(p, "ha", 56); })},
        {"Icon_Compass", Icon([](QPainter& p) {
             p.setPen(Pen(kWhite, 5));
             // Half-transparent black, so the white and red parts stand out while the background
             // still shows through.
             p.setBrush(QColor(0, 0, 0, 140));
             p.drawEllipse(QPointF(64, 64), 58, 58);
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawPolygon(QPolygonF({QPointF(64, 10), QPointF(78, 64), QPointF(50, 64)}));
             p.setBrush(kWhite);
             p.drawPolygon(QPolygonF({QPointF(64, 118), QPointF(78, 64), QPointF(50, 64)}));
             // Drawn last so that the letter lies on top of the red half of the needle, which its
             // box overlaps.
             Caption(p, "N", 22, QRectF(52, 12, 24, 24));
         })},
    };
    for (const Picture& picture : pictures) {
        const QString path = folder.filePath(QString(picture.name) + ".png");
        // The format follows from the .png ending. The first failure stops the run with 1, and
        // pictures already written stay in the folder; a missing argument gives 2 instead.
        if (!picture.image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
