#pragma once

// The canvas on a QPainter: a widget's paint (the painter of its paint event), a printer page (the
// printer canvas's painter) or a picture of its own (the painter begun on the image here). Drawn without
// anti-aliasing, pixel for pixel as the designs' canvas draws.

#include "UCanvas.h"

#include <QPainter>

#include <memory>

class QtCanvas : public UCanvas {
public:
    // Not painting until Begin.
    QtCanvas() = default;
    // On a painter that is painting; the painter stays the caller's.
    explicit QtCanvas(QPainter& painter);
    // On a painter of its own over the image, until End.
    explicit QtCanvas(QImage& image);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;

    // Paints on the image from now on (ending what it painted before); false when the image cannot be
    // painted on (a null image). Pen, brush and font stay as they are.
    bool Begin(QImage& image);
    // Lets go of the image or painter; drawing does nothing until the next Begin.
    void End();
    bool IsActive() const { return painter_ != nullptr; }

    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void Polyline(const std::vector<Point>& points) override;
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void Polygon(const std::vector<Point>& points) override;
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
             int32_t y4) override;
    void TextOut(int32_t x, int32_t y, const QString& text) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;
    void Draw(int32_t x, int32_t y, const QImage& picture) override;
    void StretchDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QImage& picture) override;

    // The font as Qt gives it.
    QFont QtFont() const;

private:
    // The pen and brush of a filled shape; false when there is no painter.
    bool Prepare(bool filled);

    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> own_;
};
