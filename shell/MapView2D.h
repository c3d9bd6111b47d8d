#pragma once

// The map renderer of the run screen. A view holds private copies of everything the map shows (the job's
// trail, the marks, the application map, the boundaries, the layout paths, the vehicle and implement and
// the guidance facts the scene reads), a camera and a render thread. The GUI thread copies the model into
// the view (SyncFromModel) and asks for a redraw; the render thread draws the image from the copies alone,
// reads it back and sleeps again; the GUI thread then reads the image. The render thread never touches
// the guidance data or the farm tree.
//
// The hand-over is the redraw flag: the GUI thread sets it and signals; the render thread draws holding
// the view's lock for the whole frame and clears the flag at its end. While it is set the GUI thread
// neither syncs nor reads the image, so the GUI thread never waits on a frame.
//
// OpenGL: a threaded view draws in a context of its own, made on its render thread on an off-screen
// surface made on the GUI thread, into a framebuffer object with depth and 8 stencil bits, read back with
// glReadPixels. A view without a thread makes the same context on the GUI thread at its first projection.
// The GL objects a view keeps (the ramp texture, label textures, the cached coverage) are made lazily in
// the context that draws with them and dropped when the view finds itself in another context.
//
// Angles are radians in the model and degrees only at the OpenGL rotation calls; every drawn point is
// relative to the view centre.

#include "ApplicationMap.h"
#include "DesignSurface.h"
#include "GLImage.h"
#include "GPSPerimeter.h"
#include "ImplementSetup.h"
#include "MapCoverageList.h"
#include "MapCoverageStrips.h"
#include "MapLayout.h"
#include "UAngle.h"
#include "UArray.h"
#include "ULocus.h"
#include "UString.h"
#include "UThread.h"
#include "UVector.h"
#include "VehicleSetup.h"

#include <QImage>
#include <QOpenGLContext>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QOffscreenSurface;
class QOpenGLFramebufferObject;
class QPainter;
class MapCoverageCache;
struct MapMiniImage;

// What the vehicle setup page shows of the render threads: the stage of the last render loop (1 to 14),
// 2 in the thread status once a loop has ended, and the number of ground images asked for.
extern std::atomic<uint32_t> MapRenderStage;
extern std::atomic<uint32_t> MapThreadStatus;
extern std::atomic<uint32_t> MapGroundRequests;

// One row of a ground image: the world points its left and right edges show (t 0 bottom, 1 top).
struct LayerPoint {
    double t = 0;
    UVector::Coord2 left;
    UVector::Coord2 right;
};

// A label or icon of the marks: its picture made on the GUI thread, its texture made on first use in
// the context that draws it.
struct MapLabelImage {
    UString Name;
    GLImagePixels Pixels;
    bool HasPixels = false;
    uint32_t Texture = 0;
};

// The guidance and settings facts the scene reads, copied at each sync so that no drawing reads the
// guidance façade or the system manager.
struct MapSceneFacts {
    struct MarkedPoint {
        bool Set = false;
        int32_t Path = 0;
        UVector::Coord2 Point;
    };

    bool Night = false;
    // COLORREFs (red in the lowest byte), as the settings' defaults until the first sync.
    uint32_t CoverageColour = 0x00008000;
    uint32_t HighColour = 0x000000FF;
    uint32_t LowColour = 0x00FF0000;
    bool RateColouring = false;
    uint32_t SelectedBin = 0;
    bool ViewFlat = false;
    bool CanEngage = false;
    bool FieldHasRunlines = false;
    bool RunlineHasPoints = false;
    UVector::Coord2 TrackPoint;
    double TrackAngle = 0; // radians, anticlockwise from east: the guidance segment's direction
    int32_t CurrentPath = 0;
    bool TriggerMode = false;
    // The runline recording.
    bool Recording = false;
    bool BoundaryMode = false;
    bool SideMode = false;
    bool BoundaryBegun = false;
    UVector::Coord2 LivePoint;
    MarkedPoint Marked[3]; // A, B, C
};

class MapView2D : public UThread {
public:
    // How long a stop waits for the render thread before it is reported and left.
    static constexpr int32_t kStopMilliseconds = 5000;

    MapView2D();
    ~MapView2D() override;
    MapView2D(const MapView2D&) = delete;
    MapView2D& operator=(const MapView2D&) = delete;

    // Camera and size (each under the lock).
    void SetViewSize(uint32_t width, uint32_t height);
    virtual void ResetView(bool noRepaint = false);
    virtual void ZoomOut(double factor);
    virtual void ZoomIn(double factor);
    void RotateBy(URadian angle);
    virtual double GetScale() const { return MinWidth; }
    UVector::Coord2 OrthoExtents() const { return UVector::Coord2(OrthoWidth, OrthoHeight); }

    // The hand-over.
    void RequestRedraw(bool force = false);
    bool IsBusy() const { return RedrawRequested.load() != 0; }
    virtual void MarkChanged() {
        LayoutChanged = 1;
        ModelChanged = 1;
    }
    // Copies the model into the view; nothing while a request is pending. GUI thread.
    void SyncFromModel(bool coverageOnly);
    void StopThread();

    // The context and the image.
    virtual bool CreateContext();
    virtual void ReleaseContext();
    // Leaves the context, its surface and framebuffer to a render thread that did not stop.
    void AbandonContext();
    bool HasContext() const { return context_ != nullptr; }
    void SetProjection();
    void EnsureBuffer();
    void ClearBackground(bool night);
    void FinishFrame();
    // One image by the mode, as the render thread draws it (on the GUI thread for a view without one).
    void RenderFrame();
    virtual void Render();
    // Reads the frame drawn into the image.
    void ReadBack();
    // The last image read back: RGBA rows from the bottom. Read only while no request is pending.
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    int ImageWidth() const { return dibWidth_; }
    int ImageHeight() const { return dibHeight_; }
    bool HasImage() const { return dibWidth_ > 0 && dibHeight_ > 0 && !pixels_.empty(); }
    // The image top row first, opaque.
    QImage Image() const;
    // w or h 0: the view's own size; a source width or height of 0: the view's own.
    void BlitTo(QPainter& painter, int x, int y, int w = 0, int h = 0) const;
    void CopyTo(QPainter& painter, const QRect& destination, const QRect& source) const;

    // Screen and world; window points from the bottom left, on the current matrices and viewport.
    bool ScreenToWorld(double windowX, double windowY, UVector::Coord2& world) const;
    bool WorldToScreen(const UVector::Coord2& world, int& windowX, int& windowY) const;
    bool UnprojectPoint(double windowX, double windowY, double depth, UVector::Coord3& point) const;
    void SaveMatrices(double block[64]) const;
    void LoadMatrices(const double block[64]) const;
    void ComputeGroundRows();

    // The texture of a label or icon (0: none). With noTexture only the picture is made (GUI thread).
    uint32_t LabelTexture(const UString& name, bool noTexture);
    // A bitmap stretched to powers of two (at most 1024) and made opaque; false when it cannot be.
    static bool BitmapPixels(const QImage& bitmap, GLImagePixels& pixels);
    // The label picture of a text without a glyph.
    static QImage LabelBitmap(const UString& text);
    // The GPU-side old coverage, for its figures.
    const MapCoverageCache& CoverageCache() const { return *coverageCache_; }
    // The 128 texels of the rate ramp.
    static void RampTexels(uint8_t texels[128 * 4]);
    uint32_t RampTexture();

    // The scene (MapView2DScene.cpp).
    void DrawScene();
    void DrawLayers();
    void DrawCoverage(const MapCoverageList& list, bool noCull, uint32_t first, const bool* live = nullptr,
                      bool plain = false);
    // The same for a whole list, old records from GPU-side blocks: the pixels of DrawCoverage from 0.
    void DrawCoverageCached(const MapCoverageList& list, const bool* live = nullptr, bool plain = false);
    void SetValueColour(double value, double rate);
    void DrawApplicationMap(const ApplicationMap& map);
    void DrawApplicationLayers(const ApplicationMap& map);
    void DrawGrid(double spacing);
    void DrawLocus(const ULocus_TraverseBase& locus, bool close, const UVector::Coord2* extra = nullptr,
                   bool polygon = false);
    void DrawLocusTransformed(const UVector::Coord2& origin, const UVector::Coord2& offset, double angle,
                              const ULocus_TraverseBase& locus, bool close,
                              const UVector::Coord2* extra = nullptr, bool polygon = false);
    void DrawMiniMap();
    virtual void PrepareGround() {}
    virtual void RedrawCoverage();
    // Whether the application map is drawn in a frame of its own, and that frame.
    struct MapFrame {
        bool Framed = false;
        UVector::Coord2 Origin;
        UVector::Coord2 Offset;
        double Angle = 0; // radians, anticlockwise
    };
    static MapFrame FrameOf(const ApplicationMap& map);
    // The ramp of the coverage's colour mode; false when coverage is drawn plain.
    bool CoverageColourMode(MapStripOptions& options, bool plain);

    // What stands on the map (MapView2DVehicle.cpp).
    void DrawVehicle(const VehicleTypeStatic& vehicle, const ImplementTypeStatic& implement);
    void DrawWhippyLine(const UVector::Coord2& start, double speed, bool flat);
    void DrawGuidanceMarker(const UVector::Coord2& point, URadian angle);
    void DrawMarks(const ULocus_TraversePoint& points, double angle, bool flat);
    void DrawMapLabels(const UVector::Coord2& origin, const UVector::Coord2& offset, double frameAngle,
                       const ULocus_TraversePoint& points, double angle, bool flat);
    void DrawArrowMarker(const UVector::Coord2& point, double size);
    // The whippy line's length for a speed: 2 s ahead, within 3 to 12 m.
    static double WhippyLength(double speed);
    // The icon half size of the marks for a scale.
    static double MarkHalfSize(double scale, bool triggerMode);
    // The vehicle's COLORREF.
    static uint32_t VehicleColour(uint8_t colour);

    // Size and state, guarded by the lock.
    uint32_t Width = 100;
    uint32_t Height = 100;
    uint8_t FlatLabels = 1;
    uint32_t DrawVehicleFlag = 1;
    double MetresPerPixel = 0;
    uint8_t Changed = 1;
    uint8_t ChangedGround = 1;
    int16_t FarmIndex = 0;
    int16_t FieldIndex = 0;
    int16_t JobIndex = 0;
    uint8_t RecordingLive = 0;
    MapCoverageList Trail;
    ULocus_TraversePoint FieldMarks;
    ULocus_TraversePoint JobMarks;
    ApplicationMap Map;
    GPSPerimeterList Perimeters;
    MapLayout LayoutPaths;
    uint8_t LayoutChanged = 1; // the layout paths are copied whole on the next full sync
    uint8_t ModelChanged = 1;  // every copy is made afresh on the next sync, full or coverage only
    VehicleTypeStatic Vehicle;
    ImplementTypeStatic Implement;
    UVector::Coord2 VehiclePosition;
    UVector::Coord2 ImplementPosition;
    URadian Heading;
    uint8_t ImplementDrawn = 0;
    UVector::Coord2 HitchPoint;
    double OrthoWidth = 0;
    double OrthoHeight = 0;
    double CameraDistance = 0;
    URadian Rotation;
    URadian MapHeading;
    UVector::Coord2 Centre;
    double MinWidth = 200;
    double ViewHeight = 200;
    UArray<LayerPoint> GroundRows;
    std::atomic<uint8_t> RedrawRequested{0};
    double HeadingDegrees = 0;
    uint32_t HeadingTick = 0;
    uint8_t HeadingValid = 0;
    double RampMax = 0;
    double RampMin = 0;
    double RampMid = 0;
    float RampColours[9] = {};
    ApplicationMap_Point DesignPoint;
    uint8_t Mode = 0;
    double SavedMatrices[64] = {};
    MapSceneFacts Facts;

protected:
    bool Run() override;
    bool OnStop() override;
    bool RenderLoop();
    void DrawGroundImage();
    void DrawCoverageImage();
    // Makes sure the view's GL objects belong to the current context (forgetting them otherwise).
    void AdoptCurrentContext();
    // Deletes the view's GL objects when their context is current, else forgets them.
    virtual void ReleaseGLObjects();
    // Drops the names of the view's GL objects without deleting them.
    virtual void ForgetGLObjects();
    // Shows an OpenGL failure on the GUI thread.
    static void ReportFailure(const char* prefix, const char* reason);
    // The heading smoothing of a sync: the vehicle heading in degrees at a tick.
    void SmoothHeading(double degrees, uint32_t tick, bool steered);
    // Makes the label pictures the scene will ask for (GUI thread).
    void PrepareLabels(const ULocus_TraversePoint& points);
    // Marks or map labels: icons, poles and radius rings; a frame places the points first.
    void DrawMarkSet(const ULocus_TraversePoint& points, double angle, bool flat, bool triggerSizing,
                     const MapFrame* frame);
    // The field's boundaries, the one being recorded open to the live point.
    void DrawBoundaries();
    // The walk's options of a coverage drawing: the live record, the culling box and the colour mode.
    MapStripOptions CoverageOptions(const bool* live, bool noCull, bool plain);
    // Brings the mini-map's coverage image up to date; false when there is none to draw.
    bool UpdateMiniImage(const MapStripOptions& options);
    void DrawMiniImage(const MapStripOptions& options);
    // The GL state of a coverage drawing, and back.
    void BeginCoverage();
    void EndCoverage();

    std::unique_ptr<QOffscreenSurface> surface_;
    QOpenGLContext* context_ = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::vector<uint8_t> pixels_;
    int dibWidth_ = 0;
    int dibHeight_ = 0;
    UEventFlag wake_{nullptr, false};
    UArray<MapLabelImage> labelImages_;
    // The context the view's GL objects were made in.
    QPointer<QOpenGLContext> objectsContext_;
    uint32_t rampTexture_ = 0;
    std::unique_ptr<MapCoverageCache> coverageCache_;
    std::unique_ptr<MapMiniImage> miniImage_;
    // The colours of the last colour mode, for SetValueColour.
    MapValueRamp valueRamp_;
    bool valueUseRate_ = true;
};
