#pragma once

// What the main window's layout and pointer handling ask of the run screen: the OpenGL main screen with
// its 3D map, drawn over the main-view rectangle. The main screen installs one with
// TMainForm::SetMainView; until then the window only keeps the rectangle.

#include <QImage>

class UMainView {
public:
    virtual ~UMainView() = default;

    // The rectangle in window pixels (top-left origin) and the window's client height.
    virtual void SetViewRect(int left, int top, int width, int height, int clientHeight) = 0;
    // A pointer event in window pixels; true when a main-screen widget took it.
    virtual bool PointerEvent(int x, int y, bool left, bool right) = 0;
    // Shows a main-screen menu in place of a bottom bar (null: none).
    virtual void SetMenu(void* menu) = 0;
    virtual void Layout() = 0;
    virtual void Render() = 0;

    // The 3D map: whether a window point lies in its viewport, and its camera.
    virtual bool InViewport(int x, int y) = 0;
    virtual void Invalidate() = 0;
    virtual void MarkChanged() = 0;
    virtual void RotateBy(double degrees) = 0;
    virtual void ZoomIn(double factor) = 0;
    virtual void ZoomOut(double factor) = 0;
    virtual void ResetView() = 0;
    // Turns the current model view about its x and y axes, degrees.
    virtual void TurnModelView(double /*xDegrees*/, double /*yDegrees*/) {}
    // The 3D map's ground texture as it was drawn last (null before the first).
    virtual QImage GroundImage() { return QImage(); }
};
