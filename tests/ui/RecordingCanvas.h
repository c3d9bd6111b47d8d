#pragma once

// A canvas that records what is drawn on it, with the pen, brush and font of each operation, for tests
// of drawings. Text is measured with a fixed metric: the cell height is the font's pixel height (or 4/3
// of its points), each character half as wide.

#include "UCanvas.h"

#include <QSize>

#include <string>
#include <vector>

struct CanvasOp {
    enum Kind { Line, Polyline, Rectangle, Ellipse, Polygon, Arc, Text, Draw, Stretch };
    Kind kind = Line;
    std::vector<UCanvas::Point> points;
    QString text;
    QSize picture;
    UCanvas::PenState pen;
    UCanvas::BrushState brush;
    UCanvas::FontState font;
};

class RecordingCanvas : public UCanvas {
public:
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        Add(CanvasOp::Line, {{x1, y1}, {x2, y2}});
    }
    void Polyline(const std::vector<Point>& points) override { Add(CanvasOp::Polyline, points); }
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        Add(CanvasOp::Rectangle, {{x1, y1}, {x2, y2}});
    }
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        Add(CanvasOp::Ellipse, {{x1, y1}, {x2, y2}});
    }
    void Polygon(const std::vector<Point>& points) override { Add(CanvasOp::Polygon, points); }
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
             int32_t y4) override {
        Add(CanvasOp::Arc, {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}});
    }
    void TextOut(int32_t x, int32_t y, const QString& text) override {
        Add(CanvasOp::Text, {{x, y}}).text = text;
    }
    int TextWidth(const QString& text) override { return int(text.size()) * TextHeight(text) / 2; }
    int TextHeight(const QString&) override { return Font.Height > 0 ? Font.Height : Font.Points * 4 / 3; }
    void Draw(int32_t x, int32_t y, const QImage& picture) override {
        Add(CanvasOp::Draw, {{x, y}}).picture = picture.size();
    }
    void StretchDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QImage& picture) override {
        Add(CanvasOp::Stretch, {{x1, y1}, {x2, y2}}).picture = picture.size();
    }

    // The operations of one kind, in order.
    std::vector<CanvasOp> Of(CanvasOp::Kind kind) const {
        std::vector<CanvasOp> found;
        for (const CanvasOp& op : ops)
            if (op.kind == kind) found.push_back(op);
        return found;
    }
    std::size_t Count(CanvasOp::Kind kind) const { return Of(kind).size(); }
    void Clear() { ops.clear(); }

    std::vector<CanvasOp> ops;

private:
    CanvasOp& Add(CanvasOp::Kind kind, std::vector<Point> points) {
        CanvasOp op;
        op.kind = kind;
        op.points = std::move(points);
        op.pen = Pen;
        op.brush = Brush;
        op.font = Font;
        ops.push_back(std::move(op));
        return ops.back();
    }
};
