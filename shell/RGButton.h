#pragma once

// The owner-drawn button that takes the place of every enabled bitmap button of the pages. It renders
// the button's picture and translated caption once into three faces (day, night, pressed), shows the
// right one, clicks on release and runs the hidden button's handler with the hidden button as sender.
// While any handler runs, every owner-drawn button ignores presses (one shared busy flag), so that a
// handler that pumps messages cannot be re-entered.
//
// Also the shaded frame bands of the main window.

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QPainter;
class TBitBtn;

class TRGButton : public QWidget {
    Q_OBJECT
public:
    // No faces until AssignFrom.
    explicit TRGButton(QWidget* owner);
    ~TRGButton() override;

    // Takes the button's place, caption, picture and handler; hides the button and shows itself.
    void AssignFrom(TBitBtn* button);

    static void SetBusy(bool busy);
    static bool Busy();

    // The pointer went down (any button) or up on this button.
    void MouseDown();
    void MouseUp();

    // 0 the day face, 1 the night face, 2 the pressed face.
    static int FaceIndex(bool pressed, bool night);

    QPointer<TBitBtn> Source;
    uint8_t Pressed = 0;
    QImage Faces[3];

    // What the take-over chose: the picture, whether the caption counts as translated, its lines and
    // font size, and the end row of the picture's own lettering (0 when none was looked for or found).
    const QPixmap& Glyph() const { return glyph_; }
    bool CaptionTranslated() const { return translated_; }
    const QStringList& CaptionLines() const { return lines_; }
    int CaptionPointSize() const { return pointSize_; }
    int LetteringEnd() const { return letteringEnd_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap glyph_;
    bool translated_ = false;
    QStringList lines_;
    int pointSize_ = 0;
    int letteringEnd_ = 0;
};

// The face colours and the frame of small pictures.
inline constexpr QRgb kDayFace = 0xFFFFFF;
inline constexpr QRgb kNightFace = 0xC0C0C0;
inline constexpr QRgb kPressedFace = 0x008080;
inline constexpr QRgb kPictureFrame = 0x606060;

// A caption cut into lines: at each backslash-n pair; a translated caption without one at each ", ",
// failing that at each blank. An empty rest after the last cut is dropped; no cut at all is one line.
QStringList SplitCaption(const QString& caption, bool translated);
// The caption's font size in points: the first of 14 down to 9 at which the button is more than 1.2
// times as wide as the widest line and the lines take less than 0.8 (no picture) or 0.4 (with a picture)
// of its height; else 8.
int FitCaptionPointSize(const QStringList& lines, int width, int height, bool withPicture);
// The caption font at a size.
QFont CaptionFont(int pointSize);
// The row after a large picture's own dark lettering, searched from row 10 down through the upper half
// between 5 pixels from either side; the search ends after five rows without a dark pixel. 0 when none.
int FindLetteringEnd(const QImage& picture);

// Line i of a band of width w: light red at both edges, yellow in the middle.
QColor ShadedEdgeColour(int i, int w);
// A shaded band of width w: type 0 horizontal and 1 vertical of length r at (x, y); 2 to 5 the upper-left,
// lower-left, upper-right and lower-right corners (square for r 0, else a quarter ring of radius r); 6 and
// 7 the junctions with a band from below and from above. Nothing for r < 0, w <= 0 or a type above 7.
void DrawShadedEdge(QPainter& canvas, int type, int x, int y, int r, int w);
