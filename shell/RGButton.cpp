/*
 * Replaces a bitmap button by one that is painted in advance. AssignFrom takes over the source
 * button's place, picture and caption and paints three faces, for day, night and pressed;
 * paintEvent then only picks one and copies it. A click still runs the source's own handler, so
 * the source is hidden but must live on. One busy flag is shared by all these buttons. The last
 * part draws shaded edges for frames and their corners, independent of the buttons.
 */
#include "RGButton.h"

#include "Buttonform.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"

#include <QFontMetrics>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Shared by every button: while one handler runs, perhaps with an event loop of its own, presses
// and releases on all of them are ignored.
bool busyFlag = false;

// Faces are drawn at the designs' 96 dots per inch, whatever the screen says.
constexpr int kDotsPerMetre = 3780;

// The resolution is 96 / 0.0254, about 3780 dots per metre. Sizes below 1 are raised, since an
// empty image could not be painted on.
QImage FaceImage(int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    return image;
}

// Text is measured against an image with the faces' resolution; measured for the screen, it could
// come out wider on the face than was allowed for.
const QImage& MeasureDevice() {
    static const QImage device = FaceImage(1, 1);
    return device;
}

// The picture of a glyph: a two-image glyph (exactly twice as wide as high) gives its first image; white
// is transparent in a large picture, the bottom-left pixel's colour in a small one.
QImage PictureOf(const QPixmap& glyph) {
    if (glyph.isNull()) return QImage();
    const int height = glyph.height();
    const int width = glyph.width() == 2 * height ? height : glyph.width();
    QImage picture = glyph.toImage().copy(0, 0, width, height).convertToFormat(QImage::Format_ARGB32);
    // Read before the loop, which clears this very pixel. In a two-image glyph, say 32 by 16, it
    // comes from the first 16 by 16 image.
    const QRgb transparent = height >= 32 ? qRgb(255, 255, 255) : picture.pixel(0, height - 1);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[x] = 0;
    }
    return picture;
}

QColor FaceColour(int face) {
    // In the order of FaceIndex: day, night, pressed.
    static const QRgb colours[3] = {kDayFace, kNightFace, kPressedFace};
    return QColor::fromRgb(colours[face]);
}

} // namespace

TRGButton::TRGButton(QWidget* owner) : QWidget(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TRGButton::~TRGButton() = default;

void TRGButton::SetBusy(bool busy) { busyFlag = busy; }

bool TRGButton::Busy() { return busyFlag; }

int TRGButton::FaceIndex(bool pressed, bool night) { return pressed ? 2 : night ? 1 : 0; }

// The separator is a backslash and an n, two characters, not a line break. Without it an
// untranslated caption stays whole, while a translated one is split at ", " or else at blanks: "Go
// back" gives two lines. One empty line at the end is dropped.
QStringList SplitCaption(const QString& caption, bool translated) {
    QString separator = QStringLiteral("\\n");
    if (translated && !caption.contains(separator))
        separator = caption.contains(QStringLiteral(", ")) ? QStringLiteral(", ") : QStringLiteral(" ");
    QStringList lines = caption.split(separator);
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QFont CaptionFont(int pointSize) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(pointSize);
    return font;
}

// Tries 14 down to 9 points and takes the first that fits. A button 100 wide needs its widest line
// below 83.3; one 85 high allows less than 68 for all lines, or less than 34 beside a picture. The
// 8 returned at the end is untested, so the text may still be too wide.
int FitCaptionPointSize(const QStringList& lines, int width, int height, bool withPicture) {
    const double share = withPicture ? 0.4 : 0.8;
    for (int size = 14; size >= 9; --size) {
        const QFontMetrics metrics(CaptionFont(size), &MeasureDevice());
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int total = metrics.height() * int(lines.size());
        if (width > 1.2 * widest && total < share * height) return size;
    }
    return 8;
}

// Finds the row below the lettering drawn into the top half of a picture, or 0 if there is none.
// Five rows in succession without a near-black pixel end the search. In a picture 84 high with
// lettering in rows 12 to 20, rows 10 and 11 count as empty, row 12 resets the count, and the
// search stops after row 25 with 21.
int FindLetteringEnd(const QImage& picture) {
    int end = 0;
    int emptyRows = 0;
    for (int y = 10; 2 * y < picture.height() && emptyRows < 5; ++y) {
        bool dark = false;
        for (int x = 5; x + 5 < picture.width() && !dark; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            dark = qAlpha(pixel) > 0 && qRed(pixel) < 32 && qGreen(pixel) < 32 && qBlue(pixel) < 32;
        }
        if (dark) {
            end = y + 1;
            emptyRows = 0;
        } else {
            ++emptyRows;
        }
    }
    return end;
}

void TRGButton::AssignFrom(TBitBtn* button) {
    Source = button;
    const QString caption = button->Caption();
    glyph_ = button->Glyph();
    // A caption starting with "=" names a picture of the library; if it is not found there, the
    // button keeps its own glyph.
    if (caption.startsWith('=') && ButtonForm != nullptr)
        if (const QPixmap* library = ButtonForm->GlyphByCaption(caption)) glyph_ = *library;

    setParent(button->parentWidget());
    setGeometry(button->geometry());
    // A button that a layout places hands its place over, at its own fixed size.
    if (QWidget* parent = button->parentWidget(); parent != nullptr && parent->layout() != nullptr) {
        // The layout hands back the old item, which then belongs to the caller and must be
        // deleted.
        if (QLayoutItem* place = parent->layout()->replaceWidget(button, this)) {
            delete place;
            setFixedSize(button->size());
        }
    }
    const int width = button->width();
    const int height = button->height();

    const QImage picture = PictureOf(glyph_);
    // A large picture fills the whole face and carries its own lettering. A missing one has height
    // 0 and so counts as small.
    const bool large = picture.height() >= 32;
    for (QImage& face : Faces)
        face = FaceImage(width, height);

    // A small picture's place: beside the text on a wide button, above it otherwise.
    QRect place;
    if (width > height)
        place = QRect(picture.width() / 4, int(height * 0.25), picture.width(), 32);
    else
        place = QRect((width - picture.width()) / 2, int(height * 0.5), picture.width(), 32);

    const QString translation = ToQString(SystemManager::TranslateText(ToUString(caption)));
    translated_ = !translation.isEmpty() && translation != caption;
    lines_ = SplitCaption(translated_ ? translation : caption, translated_);
    pointSize_ = FitCaptionPointSize(lines_, width, height, !picture.isNull());
    // A one-line caption wider than the button even at the smallest size is broken at its blanks, as a
    // translated one is, rather than cut at both sides.
    if (!translated_ && lines_.size() == 1 && lines_.front().contains(' ') &&
        QFontMetrics(CaptionFont(pointSize_), &MeasureDevice()).horizontalAdvance(lines_.front()) > width - 4) {
        // Only the lines change: translated_ stays false, so the text keeps its normal place. The
        // shorter lines may also allow a larger size, hence the second fit.
        lines_ = SplitCaption(caption, true);
        pointSize_ = FitCaptionPointSize(lines_, width, height, !picture.isNull());
    }

    const QFont font = CaptionFont(pointSize_);
    const QFontMetrics metrics(font, &Faces[0]);
    int textWidth = 0;
    for (const QString& line : lines_)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int textHeight = metrics.height() * int(lines_.size());
    QRect textBox((width - textWidth) / 2, width > height ? (height - textHeight) / 2 : int(height * 0.1),
                  textWidth, textHeight);
    // Moves the text up to where a large picture's own lettering is painted out below.
    if (translated_) textBox.moveTop(3);

    letteringEnd_ = translated_ && large ? FindLetteringEnd(picture) : 0;

    for (int i = 0; i < 3; ++i) {
        // The painter is made anew for each face and ends with the loop's body, as a painter works
        // on one image at a time.
        QPainter canvas(&Faces[i]);
        const QColor colour = FaceColour(i);
        canvas.fillRect(Faces[i].rect(), colour);
        bool drawText = true;
        if (!large) {
            canvas.setRenderHint(QPainter::Antialiasing);
            canvas.setPen(QPen(QColor::fromRgb(kPictureFrame), 2));
            canvas.setBrush(colour);
            canvas.drawRoundedRect(QRectF(1, 1, width - 1, height - 1), 4.5, 4.5);
            canvas.setRenderHint(QPainter::Antialiasing, false);
            if (!picture.isNull()) canvas.drawImage(place, picture);
        } else {
            canvas.drawImage(Faces[i].rect(), picture);
            // Paints out the original lettering before the translation goes over it: with an end
            // of 21 and a width of 100, columns 2 to 96 and rows 3 to 20, which leaves the
            // picture's border.
            if (translated_ && letteringEnd_ > 3)
                canvas.fillRect(QRect(QPoint(2, 3), QPoint(width - 4, letteringEnd_ - 1)), colour);
            // An untranslated large picture already shows its lettering, so text over it would
            // double it.
            drawText = translated_;
        }
        if (drawText) {
            canvas.setFont(font);
            canvas.setPen(Qt::black);
            int top = textBox.top();
            for (const QString& line : lines_) {
                canvas.drawText(QRect(textBox.left(), top, textBox.width(), metrics.height()),
                                Qt::AlignHCenter | Qt::AlignTop, line);
                top += metrics.height();
            }
        }
    }

    button->hide();
    // Needed because setParent hides a widget.
    show();
    update();
}

void TRGButton::paintEvent(QPaintEvent*) {
    // Chosen at each paint, so a change between day and night needs a repaint but no new faces.
    const int face = FaceIndex(Pressed != 0, System().ColorMode);
    if (Faces[face].isNull()) return;
    QPainter canvas(this);
    canvas.drawImage(0, 0, Faces[face]);
}

void TRGButton::MouseDown() {
    if (busyFlag) return;
    Pressed = 1;
    update();
}

void TRGButton::MouseUp() {
    if (busyFlag) return;
    Pressed = 0;
    update();
    System().PlayClick();
    if (Source == nullptr || !Source->OnClick) return;
    // A copy: the handler may replace the button's own.
    const TBitBtn::ClickHandler handler = Source->OnClick;
    busyFlag = true;
    // Clears the flag even if the handler throws. After the handler no member is touched, so the
    // handler may delete this button.
    struct Clear {
        ~Clear() { busyFlag = false; }
    } clear;
    handler(Source.data());
}

void TRGButton::mousePressEvent(QMouseEvent*) { MouseDown(); }

void TRGButton::mouseReleaseEvent(QMouseEvent*) { MouseUp(); }

// Gives the colour of line i of an edge w wide, from pink at both sides to yellow in the middle.
// With w = 5, i = 0 and 4 give (255, 160, 160), i = 1 gives (255, 208, 80) and i = 2 gives (255,
// 255, 0).
QColor ShadedEdgeColour(int i, int w) {
    const int n = w <= 1 ? 1 : w - 1;
    double c = 2.0 * i / n;
    if (c > 1) c = 2 - c;
    // An index outside 0 to w - 1 would exceed 1; the limit gives it the side colour. Ring relies
    // on this, passing w at its inner radius.
    c = std::min(1.0, 1 - c);
    auto channel = [c](int a, int b) { return std::clamp(b + int(std::trunc((a - b) * c)), 0, 255); };
    return QColor(channel(255, 255), channel(160, 255), channel(160, 0));
}

namespace {

void Pixel(QPainter& canvas, int x, int y, const QColor& colour) { canvas.fillRect(x, y, 1, 1, colour); }

// An axis-parallel line from (x1, y1) toward (x2, y2), its end point left out as a canvas line does.
void Line(QPainter& canvas, int x1, int y1, int x2, int y2, const QColor& colour) {
    if (x1 == x2 && y1 != y2) {
        // The start pixel is drawn whatever the direction: from 5 toward 2 the rows are 3, 4 and
        // 5. A slanted or empty line draws nothing.
        const int step = y2 > y1 ? 1 : -1;
        const int top = std::min(y1, y2 - step);
        canvas.fillRect(x1, top, 1, std::abs(y2 - y1), colour);
    } else if (y1 == y2 && x1 != x2) {
        const int step = x2 > x1 ? 1 : -1;
        const int left = std::min(x1, x2 - step);
        canvas.fillRect(left, y1, std::abs(x2 - x1), 1, colour);
    }
}

// The quarter rings of the corners with a radius.
void Ring(QPainter& canvas, int type, int x, int y, int r, int w) {
    // The outer radius: r = 4 and w = 3 cover the distances 4, 5 and 6 from a centre that lies
    // this far inside the corner.
    const int reach = r + w - 1;
    const int cx = type == 2 || type == 4 ? x + reach : x - reach;
    const int cy = type == 2 || type == 3 ? y + reach : y - reach;
    for (int a = 0; a <= reach; ++a) {
        for (int b = 0; b <= reach; ++b) {
            const int d = int(std::sqrt(double(a * a + b * b)));
            if (d < r || d > reach) continue;
            QColor colour;
            if (type == 2) {
                colour = ShadedEdgeColour(r + w - d, w);
            } else if (type == 5) {
                colour = ShadedEdgeColour(d - r, w);
            } else {
                // These two corners join sides shaded in opposite orders, so the order is blended
                // around the arc. u runs from 0 at an axis to 0.5 on the diagonal, where outward
                // and inward are equal and the switch between them leaves no seam.
                const int larger = std::max(a, b);
                const double u = larger == 0 ? 0 : 2 / std::numbers::pi * std::atan(double(std::min(a, b)) / larger);
                const double outward = (d - r) * u + (1 - u) * (r + w - d);
                const double inward = (1 - u) * (d - r) + u * (r + w - d);
                const double v = (type == 3) == (b <= a) ? outward : inward;
                // Scaled by 100 because ShadedEdgeColour takes whole numbers and the blend would
                // lose its fractions.
                colour = ShadedEdgeColour(int(std::trunc(100 * v)), 100 * w);
            }
            switch (type) {
            case 2: Pixel(canvas, cx - b, cy - a, colour); break;
            case 3: Pixel(canvas, cx + b, cy - a, colour); break;
            case 4: Pixel(canvas, cx - b, cy + a, colour); break;
            default: Pixel(canvas, cx + b, cy + a, colour); break;
            }
        }
    }
}

} // namespace

// Types 0 and 1 are straight edges with r as their length, 2 to 5 are corners, and 6 and 7 are
// junctions that ignore r. A corner with a radius goes to Ring; with r = 0 it is built from w
// nested angles. Arguments out of range draw nothing.
void DrawShadedEdge(QPainter& canvas, int type, int x, int y, int r, int w) {
    if (r < 0 || w <= 0 || type < 0 || type > 7) return;
    if (r > 0 && type >= 2 && type <= 5) {
        Ring(canvas, type, x, y, r, w);
        return;
    }
    const int h = std::max(1, w / 2);
    for (int i = 0; i < w; ++i) {
        const QColor colour = ShadedEdgeColour(i, w);
        switch (type) {
        case 0: Line(canvas, x, y + i, x + r, y + i, colour); break;
        case 1: Line(canvas, x + i, y, x + i, y + r, colour); break;
        case 2:
            // This line stops short of the corner pixel, which the next line draws as its start.
            Line(canvas, x + i, y + w - 1, x + i, y + i, colour);
            Line(canvas, x + i, y + i, x + w, y + i, colour);
            break;
        case 3:
            Line(canvas, x - w + 1 + i, y + w - 1 - i, x - w + 1 + i, y + w, colour);
            Line(canvas, x - w + 1, y + i, x - i + 1, y + i, colour);
            break;
        case 4:
            Line(canvas, x + i, y - w + 1, x + i, y - i + 1, colour);
            Line(canvas, x + w - 1 - i, y - w + 1 + i, x + w, y - w + 1 + i, colour);
            break;
        case 5: {
            const QColor reverse = ShadedEdgeColour(w - 1 - i, w);
            Line(canvas, x - i, y - w + 1, x - i, y - i, reverse);
            Line(canvas, x - i, y - i, x - w, y - i, reverse);
            break;
        }
        default: Line(canvas, x, y + i, x + w, y + i, colour); break;
        }
    }
    // The junctions already have a full horizontal edge; a triangle of vertical lines now goes
    // over it, from below for 6 and from above for 7. With type 6 and w = 6, columns 0 to 5 get 0,
    // 1, 2, 3, 2 and 1 pixels, so the tip meets the middle of the edge.
    if (type < 6) return;
    for (int i = 0; i < w; ++i) {
        const QColor colour = ShadedEdgeColour(i, w);
        if (type == 6) {
            if (i < h)
                Line(canvas, x + i, y + w - i, x + i, y + w, colour);
            else
                Line(canvas, x + i, y + i, x + i, y + w, colour);
        } else {
            if (i < h)
                Line(canvas, x + i, y, x + i, y + i, colour);
            else
                Line(canvas, x + i, y, x + i, y + w - 1 - i, colour);
        }
    }
}
