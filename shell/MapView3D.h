#pragma once

// The moving map of the run screen: a perspective view from behind and above the vehicle, heading-up,
// that tilts down to a flat top view as the camera is zoomed out. It draws the scene of MapView2D with a
// perspective camera into the current context (the main screen's, on the GUI thread).
//
// Old coverage comes from the ground view, an embedded MapView2D whose render thread (mode 2) draws the
// ground (grid, application map, coverage) as the 3D camera sees it into a 1024 x 512 image, with the
// ground line each image row shows. The 3D view lays that image back on the ground plane as a texture
// and draws only the newest records live on top. A new ground image is asked for when the view moved
// 15 m, turned 5 degrees, changed zoom or flat mode, or the data changed; at most one is outstanding,
// and the GUI thread copies data in and takes the image out only while the ground view is idle.

#include "MapView2D.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>

#include <cstdint>

class MapView3D : public MapView2D {
public:
    static constexpr double kMinDistance = 20;         // zooming in to this or below is refused
    static constexpr double kMaxDistance = 2000000;    // zooming out to this or beyond is refused
    static constexpr double kFlatTilt = 0.08726646259722222; // 5 degrees
    static constexpr uint32_t kGroundWidth = 1024;
    static constexpr uint32_t kGroundHeight = 512;
    static constexpr uint32_t kLiveRecords = 20; // newest records kept out of the ground image while recording
    static constexpr double kGroundMove = 15;    // metres
    static constexpr double kGroundTurn = 5 * 3.1415926535 / 180;

    MapView3D();
    ~MapView3D() override;

    // The window whose context the view's own rendering uses (the main screen draws it into its own).
    void SetWindow(QOpenGLWidget* window, int x, int y, int width, int height, int windowHeight);
    void SetViewport(int x, int y, int width, int height, int windowHeight);
    // Starts the ground view's thread (mode 2, below normal priority) unless it runs.
    void StartGround();
    void ResetView(bool noRepaint = false) override;
    void ZoomOut(double factor) override;
    void ZoomIn(double factor) override;
    void RepaintWindow();
    // The camera and the full scene into the current context. GUI thread.
    void DrawPerspective();
    bool IsRunning() const;
    using UThread::Stop;
    // Stops the ground view's thread, then the view's own.
    void Stop();
    void Invalidate() { ChangedGround = 1; }
    double GetScale() const override { return CameraDistance; }
    void PrepareGround() override;
    void RedrawCoverage() override;
    bool CreateContext() override;
    void ReleaseContext() override;
    void Render() override;
    // The last ground image while the ground view is idle (null otherwise or before the first).
    QImage GroundImage() const;
    // Whether the ground logic would ask for a new image now.
    bool GroundNeeded() const;

    int32_t ViewportX = 0;
    int32_t ViewportY = 0;
    int32_t WindowHeight = 100;
    QPointer<QOpenGLWidget> Window;
    MapView2D Ground;
    uint32_t GroundTexture = 0;
    uint8_t GroundPending = 0;
    double GroundDistance = 0;
    uint32_t GroundCount = 0;
    uint8_t GroundFlat = 0;
    double Tilt = 0;
    UArray<LayerPoint> GroundImageRows; // the rows of the image in GroundTexture

protected:
    void ReleaseGLObjects() override;
    void ForgetGLObjects() override;

private:
    void TakeGround();
    void RequestGround();
};
