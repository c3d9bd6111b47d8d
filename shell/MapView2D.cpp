/*
 * Renders the map into an off-screen buffer and keeps the pixels for painting. SyncFromModel
 * copies the job, field, vehicle and settings into members under the object's lock; RequestRedraw
 * then wakes RenderLoop, which draws from those copies under the same lock. Each drawing mode
 * prepares the buffer, adopts the current context, clears, draws and ends in ReadBack, whose
 * pixels Image, BlitTo and CopyTo hand to a painter. Texture names belong to the context in
 * objectsContext_ and are forgotten when another one becomes current.
 */
#include "MapView2D.h"

#include "GPSFarm.h"
#include "GUIView.h"
#include "GUIViewFont.h"
#include "GuideMain.h"
#include "MapCoverageCache.h"
#include "MapMiniImage.h"
#include "MapTextures.h"
#include "RunModes.h"
#include "SystemManager.h"
#include "UClock.h"
#include "UPlatform.h"
#include "UShellServices.h"
#include "UiText.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The last step the render thread reached: RenderLoop stores 1, 2 and 9 to 14, DrawGroundImage 3
// to 8 between them.
std::atomic<uint32_t> MapRenderStage{0};
// Set to 2 when the render loop has ended or could not get a context.
std::atomic<uint32_t> MapThreadStatus{0};
std::atomic<uint32_t> MapGroundRequests{0};

namespace {

bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

QSurfaceFormat ViewFormat() {
    return GUIView::SurfaceFormat();
}

double HeightOffset(const ApplicationMap& map) {
    return map.Offset.z + map.OffsetPermanent.z;
}

// The points of a trail and a copy agree at both ends of the copy.
bool SameHeads(const MapCoverageList& copy, const ULocus_TraversePoint& points) {
    // Only the two ends are compared, so the cost does not grow with the trail. The trail must
    // hold at least as many points as the copy, or the read at last is out of range.
    if (copy.IsEmpty()) return true;
    const uint32_t last = copy.Count() - 1;
    return MapCoverageList::Same(copy.At(0), points.Get(0)) && MapCoverageList::Same(copy.At(last), points.Get(last));
}

// The copy and the trail agree but for the copy's last record, which the trail rewrote in place.
bool SameButLast(const MapCoverageList& copy, const ULocus_TraversePoint& points) {
    // With a single record there is nothing besides the last to recognise the trail by.
    if (copy.Count() < 2) return false;
    const uint32_t last = copy.Count() - 1;
    return MapCoverageList::Same(copy.At(0), points.Get(0)) &&
           MapCoverageList::Same(copy.At(last - 1), points.Get(last - 1));
}

} // namespace

MapView2D::MapView2D()
    : coverageCache_(std::make_unique<MapCoverageCache>()), miniImage_(std::make_unique<MapMiniImage>()) {
    ResetView(true);
    // The off-screen surface must be made on the GUI thread; the render thread makes its context on it.
    if (OnGuiThread() && QGuiApplication::instance() != nullptr) {
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(ViewFormat());
        surface_->create();
    }
    wake_.Reset();
}

MapView2D::~MapView2D() {
    if (!Stop(kStopMilliseconds)) {
        std::fprintf(stderr, "MapView2D: the render thread did not stop within %d ms\n", kStopMilliseconds);
        AbandonContext();
        return;
    }
    ReleaseContext(); // nothing once abandoned
}

// Leaks the context, the buffer and the surface: release() gives up ownership without deleting, so
// the member destructors that follow find nothing to free.
void MapView2D::AbandonContext() {
    // The thread still draws with the context: it cannot be freed under it, nor made current here.
    context_ = nullptr;
    (void)fbo_.release();
    (void)surface_.release();
}

// ---- camera and size ----

void MapView2D::SetViewSize(uint32_t width, uint32_t height) {
    std::lock_guard<UCriticalSection> lock(*this);
    Width = width;
    // At least 1, since the height is a divisor in the projection.
    Height = height == 0 ? 1 : height;
}

void MapView2D::ResetView(bool noRepaint) {
    std::lock_guard<UCriticalSection> lock(*this);
    MinWidth = ViewHeight = 200;
    Centre = UVector::Coord2();
    Rotation = URadian(0);
    if (!noRepaint) MarkChanged();
}

void MapView2D::ZoomOut(double factor) {
    // Written as a negation so that NaN is refused as well as factors of 1 and below.
    if (!(factor > 1)) return;
    std::lock_guard<UCriticalSection> lock(*this);
    MinWidth *= factor;
    ViewHeight *= factor;
}

void MapView2D::ZoomIn(double factor) {
    if (!(factor > 1)) return;
    std::lock_guard<UCriticalSection> lock(*this);
    MinWidth /= factor;
    ViewHeight /= factor;
}

void MapView2D::RotateBy(URadian angle) {
    std::lock_guard<UCriticalSection> lock(*this);
    Rotation = Rotation + angle;
}

// ---- the hand-over ----

void MapView2D::RequestRedraw(bool force) {
    // An unforced request adds nothing while another is pending, as one frame serves both.
    if (force || RedrawRequested.load() == 0) {
        RedrawRequested.store(1);
        wake_.Set();
    }
}

void MapView2D::StopThread() {
    RequestStop();
}

bool MapView2D::OnStop() {
    // Ends the loop's wait early, so that it tests for termination now and not after the full
    // bound.
    wake_.Set();
    return true;
}

bool MapView2D::Run() {
    return RenderLoop();
}

bool MapView2D::RenderLoop() {
    // Made here and not in the constructor, because a Qt context can be made current only on the
    // thread it belongs to.
    if (context_ == nullptr) CreateContext();
    if (context_ == nullptr) {
        MapThreadStatus.store(2);
        return false;
    }
    while (!IsTerminated()) {
        MapRenderStage.store(1);
        if (RedrawRequested.load() != 0) {
            // Held for the whole frame, so the camera and the copied model cannot change halfway
            // through a drawing.
            std::lock_guard<UCriticalSection> lock(*this);
            MapRenderStage.store(2);
            RenderFrame();
            MapRenderStage.store(9);
            glFinish();
            MapRenderStage.store(10);
            // The event is cleared before the flag. The other way round, a request arriving
            // between the two would have its wake-up wiped and would wait for the bound to pass.
            wake_.Reset();
            RedrawRequested.store(0);
            MapRenderStage.store(11);
        }
        MapRenderStage.store(12);
        // Idle until woken by a request or the stop; the bound only re-checks the stop.
        wake_.Wait(kStopMilliseconds);
        MapRenderStage.store(13);
        if (RedrawRequested.load() == 0) wake_.Reset();
        MapRenderStage.store(14);
    }
    // Must happen on this thread, where the context can still be made current to free its objects.
    ReleaseContext();
    MapThreadStatus.store(2);
    return true;
}

// ---- the sync ----

void MapView2D::SmoothHeading(double degrees, uint32_t tick, bool steered) {
    const double d = WrapDegrees(degrees);
    if (!HeadingValid) {
        HeadingDegrees = d;
    } else {
        // Moves the stored angle by a full turn when the two lie on either side of south, so that
        // the blend takes the short way. From 170 to -170, stored becomes -190 and the difference
        // is 20 degrees, not -340.
        double stored = HeadingDegrees;
        if (stored > 90 && d < -90)
            stored -= 360;
        else if (stored < -90 && d > 90)
            stored += 360;
        // Unsigned subtraction gives the right interval even when the tick counter has wrapped
        // once.
        const uint32_t elapsed = tick - HeadingTick;
        // The new heading counts in proportion to the time passed: after 250000 ticks half the
        // difference is taken, so -190 moves to -180 on the way to -170. After 500000 ticks or
        // more, or when not steered, the new heading is taken whole.
        if (elapsed < 500000 && steered)
            stored += (d - stored) * double(elapsed) / 500000.0;
        else
            stored = d;
        HeadingDegrees = stored;
    }
    HeadingTick = tick;
    HeadingValid = 1;
    Heading = URadian(HeadingDegrees * UPi / 180.0);
}

// Makes the label pictures but no textures. It has to run in the sync, because LabelTexture gives
// 0 on the render thread for a name it does not hold yet.
void MapView2D::PrepareLabels(const ULocus_TraversePoint& points) {
    for (uint32_t i = 0; i < points.Count(); ++i)
        LabelTexture(UString(points.Get(i).Label()), true);
}

void MapView2D::SyncFromModel(bool coverageOnly) {
    // Skips the sync while a frame is waiting or being drawn, so the caller does not queue for the
    // lock. ModelChanged is not cleared before this point, so the change is picked up by a later
    // sync.
    if (RedrawRequested.load() != 0) return;
    std::lock_guard<UCriticalSection> lock(*this);
    GuideMain& guide = Guide();
    SystemManager& system = System();
    // A coverage-only view never copies the layout paths, so its own flag is cleared here, not theirs.
    uint8_t changed = ModelChanged;
    ModelChanged = 0;

    GPSFarm* farm = guide.CurrentFarm();
    GPSField* field = guide.CurrentField();
    const int16_t farmIndex = int16_t(guide.Farms.CurrentIndex());
    const int16_t fieldIndex = farm != nullptr ? int16_t(farm->Fields.CurrentIndex()) : 0;
    const int16_t jobIndex = field != nullptr ? int16_t(field->Jobs.CurrentIndex()) : 0;
    // Another farm, field or job forces full copies below, because the counts compared there could
    // agree by chance.
    if (farmIndex != FarmIndex || fieldIndex != FieldIndex || jobIndex != JobIndex) {
        FarmIndex = farmIndex;
        FieldIndex = fieldIndex;
        JobIndex = jobIndex;
        changed = 1;
    }

    // Trail: new records only, unless anything else changed or the job's trail is not the copy's any more.
    GPSJob* job = guide.CurrentJob();
    if (job != nullptr) {
        if (!job->IsLoaded()) job->Load(false);
        // Besides allowing the short update, this guarantees that the trail reaches the copy's
        // last index, which both comparisons read.
        const bool grown = !changed && job->Count() >= Trail.Count();
        if (grown && SameHeads(Trail, *job)) {
            // Starts at the first index the copy lacks: with 500 records held and 503 in the job,
            // records 500 to 502 are added.
            Trail.AppendPoints(*job, Trail.Count());
        } else if (grown && SameButLast(Trail, *job)) {
            // The last record is replaced before appending, while Count() - 1 still names it.
            Trail.ReplaceLast(job->Get(Trail.Count() - 1));
            Trail.AppendPoints(*job, Trail.Count());
            Changed = 1; // a record held changed: the 3D ground takes the list again
        } else {
            Trail.Assign(*job);
            // Raised before the parts below are compared, so a trail taken anew makes them be
            // copied again too.
            changed = 1;
        }
    } else if (!Trail.IsEmpty()) {
        Trail.Clear();
        changed = 1;
    }
    RecordingLive = guide.Recording ? 1 : 0;

    if (job != nullptr) {
        // The height offset is compared besides the stamp, so a shift in height alone also brings
        // a new copy.
        if (changed || job->Map.Stamp != Map.Stamp || HeightOffset(job->Map) != HeightOffset(Map)) {
            Map = job->Map;
            changed = 1;
            if (!coverageOnly) {
                PrepareLabels(Map.Description);
                PrepareLabels(Map.Reference);
            }
        }
    } else if (Map.Type != kMapNone || Map.Layers.Count() != 0) {
        Map = ApplicationMap();
        changed = 1;
    }

    if (field != nullptr) {
        const GPSPerimeterList& source = field->Perimeters;
        // A cheap test: the number of perimeters, then the points and holes of the last one. An
        // edit that leaves these counts alone is copied only when changed is already set.
        bool differ = source.Count() != Perimeters.Count();
        if (!differ && source.Count() != 0) {
            const GPSPerimeter& a = source.Get(source.Count() - 1);
            const GPSPerimeter& b = Perimeters.Get(Perimeters.Count() - 1);
            differ = a.Count() != b.Count() || a.Holes.Count() != b.Holes.Count();
        }
        if (changed || differ) {
            Perimeters = source;
            changed = 1;
        }
    }

    if (!coverageOnly) {
        if (field != nullptr && (changed || field->Marks.Count() != FieldMarks.Count())) {
            FieldMarks = field->Marks;
            PrepareLabels(FieldMarks);
        }
        if (job != nullptr && (changed || job->Marks.Count() != JobMarks.Count())) {
            JobMarks = job->Marks;
            PrepareLabels(JobMarks);
        } else if (job == nullptr && JobMarks.Count() != 0) {
            JobMarks.Clear();
        }
        const MapLayout& paths = guide.Layout();
        if (changed || LayoutChanged || paths.Count() != LayoutPaths.Count()) {
            LayoutPaths = paths;
            LayoutChanged = 0;
        } else if (paths.Count() != 0) {
            // Paths being recorded only grow: each takes its new points, the last is copied whole.
            for (uint32_t p = 0; p + 1 < paths.Count(); ++p) {
                const MapLayoutPath& from = paths.Get(p);
                MapLayoutPath& to = LayoutPaths.Get(p);
                const uint32_t have = to.Line.Count();
                const uint32_t source = from.Line.Count();
                // With 40 points held and 43 in the source, points 40 to 42 are set. A path that
                // became shorter cannot be extended and is copied whole.
                if (source > have) {
                    for (uint32_t i = have; i < source; ++i)
                        to.Line.SetPointXY(i, from.Line.PointXY(i));
                } else if (source < have) {
                    to = from;
                }
            }
            LayoutPaths.Get(paths.Count() - 1) = paths.Get(paths.Count() - 1);
        }
        // Only the marks of the current path get label pictures.
        for (uint32_t p = 0; p < LayoutPaths.Count(); ++p)
            if (int32_t(p) == guide.LayoutState.PathIndex) PrepareLabels(LayoutPaths.Get(p).Marks);
    }

    Vehicle = *guide.CurrentVehicle();
    Implement = *guide.CurrentImplement();
    VehiclePosition = UVector::Coord2(Vehicle.State().x, Vehicle.State().y);
    ImplementPosition = UVector::Coord2(Implement.State().x, Implement.State().y);

    // Heading smoothing, while the heading means something.
    const uint32_t watched = guide.ImplementGuides() ? 1 : 0;
    bool moving = false;
    if (watched < guide.Receivers.Count()) {
        const GPS::Receiver& receiver = guide.Receivers.Get(watched);
        moving = receiver.grid.speed >= 0.2 || (watched == 0 && receiver.headingTime != 0);
    }
    const VehicleState& state = Vehicle.State();
    const bool allowed = state.DirectionEstablished && !state.Standstill;
    // When the heading is not to be used, HeadingValid is cleared, so the next accepted heading is
    // taken as it is and not blended with an old one.
    if (SimulateMode.load() || DemonstrationMode.load() || (moving && allowed))
        SmoothHeading(state.Attitude.z, TickMicroseconds(), Vehicle.Setup().SteerType != 0);
    else
        HeadingValid = 0;

    // What the scene reads of the guidance façade and the settings.
    MapSceneFacts& f = Facts;
    f.Night = system.ColorMode;
    f.CoverageColour = system.RecordColor;
    f.HighColour = system.ElevationMaxColor;
    f.LowColour = system.ElevationMinColor;
    f.RateColouring = VrcBinSelected.load();
    f.SelectedBin = VrcSelectedBin.load();
    f.ViewFlat = system.ViewFlat;
    f.CanEngage = guide.CanEngage();
    f.FieldHasRunlines = field != nullptr && field->Runlines.Count() > 0;
    // FieldHasRunlines stands in for the null test of field here, so it has to be set first.
    f.RunlineHasPoints = f.FieldHasRunlines && field->CurrentRunline().Count() > 0;
    f.TriggerMode = field != nullptr && field->TriggerSettings.Mode != 0;
    f.CurrentPath = guide.LayoutState.PathIndex;
    const PathTrackState& track = guide.VehicleGuide.TrackerB;
    // Limits the point to the segment: a T of 1.3 becomes 1, the end of the direction vector from
    // the start.
    const double along = std::clamp(track.T, 0.0, 1.0);
    f.TrackPoint = UVector::Coord2(track.Segment.start.x + track.Segment.direction.x * along,
                                   track.Segment.start.y + track.Segment.direction.y * along);
    // Measured from the x axis counter-clockwise, as atan2 gives it, not as a compass bearing; a
    // reversed layout turns it by half a circle.
    f.TrackAngle = std::atan2(track.Segment.direction.y, track.Segment.direction.x) +
                   (guide.LayoutState.Reversed ? UPi : 0.0);
    const RunlineRecord& runline = guide.Runline;
    f.Recording = runline.Recording;
    f.BoundaryMode = runline.Boundary;
    f.SideMode = runline.Side;
    f.BoundaryBegun = runline.BoundaryStarted;
    // BoundaryPoint is an offset from the vehicle, so the vehicle's position is added.
    f.LivePoint = UVector::Coord2(VehiclePosition.x + runline.BoundaryPoint.x, VehiclePosition.y + runline.BoundaryPoint.y);

    // Combined and not assigned, so that a change nobody has taken up yet is not lost.
    Changed |= changed;
}

// ---- context, buffer and image ----

void MapView2D::ReportFailure(const char* prefix, const char* reason) {
    // The system's error text is read here, on the thread where the call failed, before the
    // message is handed over.
    const UString text = UString(prefix).Concat(reason != nullptr ? UString(reason) : LastErrorText());
    if (OnGuiThread()) {
        ShowMessageBox(text, UString("OpenGL"), UMessageButton::Ok);
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // Widgets belong to the GUI thread. The call is queued with its own copy of the text, so the
    // render thread neither waits for the box nor has to keep the string alive.
    QMetaObject::invokeMethod(app, [text] { ShowMessageBox(text, UString("OpenGL"), UMessageButton::Ok); },
                              Qt::QueuedConnection);
}

bool MapView2D::CreateContext() {
    ReleaseContext();
    // There is no surface when the view was constructed off the GUI thread or without a GUI
    // application.
    if (!surface_ || !surface_->isValid()) {
        ReportFailure("OpenGL::hrc == NULL : ", "no off-screen surface");
        return false;
    }
    auto* context = new QOpenGLContext();
    context->setFormat(ViewFormat());
    if (!context->create()) {
        delete context;
        ReportFailure("OpenGL::hrc == NULL : ", nullptr);
        return false;
    }
    if (!context->makeCurrent(surface_.get())) {
        delete context;
        ReportFailure("OpenGL::MakeCurrent Failed : ", nullptr);
        return false;
    }
    // The driver may grant another profile than the one asked for, and the drawing depends on
    // calls such as glMatrixMode and glOrtho that a core profile lacks.
    if (context->format().profile() == QSurfaceFormat::CoreProfile) {
        context->doneCurrent();
        delete context;
        ReportFailure("OpenGL::hrc == NULL : ", "core profile without the legacy calls");
        return false;
    }
    // Stored only after every check has passed, so a null context_ tells callers that creation
    // failed. The context stays current, as SetupLighting needs it.
    context_ = context;
    GUIView::SetupLighting();
    return true;
}

// Drops the names without deleting the textures. The label pixels are kept, so LabelTexture can
// upload them again in the next context.
void MapView2D::ForgetGLObjects() {
    coverageCache_->Forget();
    miniImage_->Reset(); // a framebuffer of a context not current is freed with its context's next use
    rampTexture_ = 0;
    for (uint32_t i = 0; i < labelImages_.Count(); ++i)
        labelImages_.Get(i).Texture = 0;
}

void MapView2D::ReleaseGLObjects() {
    // Texture names are plain numbers that other contexts may use too, so they are deleted only
    // while the context that made them is current. In any other case they are just forgotten.
    if (objectsContext_ != nullptr && QOpenGLContext::currentContext() == objectsContext_) {
        if (rampTexture_ != 0) {
            const GLuint texture = rampTexture_;
            glDeleteTextures(1, &texture);
        }
        for (uint32_t i = 0; i < labelImages_.Count(); ++i)
            if (const GLuint texture = labelImages_.Get(i).Texture; texture != 0) glDeleteTextures(1, &texture);
        coverageCache_->Release();
        miniImage_->Reset();
    }
    ForgetGLObjects();
    objectsContext_ = nullptr;
}

void MapView2D::AdoptCurrentContext() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (current == objectsContext_) return;
    // Names of another context mean nothing here.
    ForgetGLObjects();
    objectsContext_ = current;
}

void MapView2D::ReleaseContext() {
    if (context_ == nullptr) return;
    if (context_->makeCurrent(surface_.get())) {
        ReleaseGLObjects();
        // Freed before doneCurrent, since the buffer's destructor needs its context to delete the
        // GL objects.
        fbo_.reset();
        context_->doneCurrent();
    } else {
        (void)fbo_.release(); // its names went with the context
        objectsContext_ = nullptr;
    }
    delete context_;
    context_ = nullptr;
}

// Sets the viewport and a straight-down projection, creating the context on first use. The context
// and the buffer, if there is one, are bound on return.
void MapView2D::SetProjection() {
    if (context_ == nullptr) CreateContext();
    if (context_ == nullptr) return;
    if (QOpenGLContext::currentContext() != context_) context_->makeCurrent(surface_.get());
    if (fbo_) fbo_->bind();
    const double width = Width;
    const double height = std::max<uint32_t>(Height, 1);
    glViewport(0, 0, GLsizei(Width), GLsizei(std::max<uint32_t>(Height, 1)));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The lower limit keeps MinWidth / aspect finite when the width is 0.
    const double aspect = std::max(width / height, 0.01);
    // Shows at least ViewHeight metres upwards and MinWidth metres across. With both at 200, a
    // view of 800 by 400 pixels shows 400 by 200 m; one of 400 by 800 would be only 100 m wide, so
    // it is enlarged to 200 by 400 m. Both come to 0.5 m a pixel.
    OrthoHeight = ViewHeight;
    OrthoWidth = ViewHeight * aspect;
    if (OrthoWidth < MinWidth) {
        OrthoWidth = MinWidth;
        OrthoHeight = MinWidth / aspect;
    }
    glOrtho(-OrthoWidth / 2, OrthoWidth / 2, -OrthoHeight / 2, OrthoHeight / 2, -0.5, 0.5);
    MetresPerPixel = OrthoHeight / height;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void MapView2D::EnsureBuffer() {
    // Comes first because it makes the context current, which creating a framebuffer requires.
    SetProjection();
    if (context_ == nullptr) return;
    const int w = int(std::max<uint32_t>(Width, 1));
    const int h = int(std::max<uint32_t>(Height, 1));
    if (!fbo_ || fbo_->width() != w || fbo_->height() != h) {
        fbo_.reset();
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setInternalTextureFormat(GL_RGBA8);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(w, h, format);
        // On failure fbo_ is left null, which is what the drawing methods test before going on.
        if (!fbo_->isValid()) {
            fbo_.reset();
            return;
        }
    }
    fbo_->bind();
    dibWidth_ = w;
    dibHeight_ = h;
}

void MapView2D::ClearBackground(bool night) {
    const float level = night ? 0.0f : 1.0f;
    glClearColor(level, level, level, 1.0f);
    // glClear obeys the colour mask, so alpha has to be writable here for the clear to set it to
    // 1.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The image stays opaque however its content blends.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void MapView2D::FinishFrame() {
    glFlush();
    glFinish();
}

void MapView2D::ReadBack() {
    if (!fbo_ || dibWidth_ <= 0 || dibHeight_ <= 0) return;
    pixels_.resize(size_t(dibWidth_) * dibHeight_ * 4);
    // The rows arrive without padding, four bytes a pixel, with the bottom row first as OpenGL
    // orders them; Image turns them over.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, dibWidth_, dibHeight_, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    // Undoes the alpha mask set by ClearBackground, so that later drawing in this context can
    // write alpha again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void MapView2D::RenderFrame() {
    switch (Mode) {
    case 2:
        DrawGroundImage();
        break;
    case 3:
        DrawCoverageImage();
        break;
    default:
        Render();
        break;
    }
}

void MapView2D::Render() {
    EnsureBuffer();
    if (!fbo_) return;
    AdoptCurrentContext();
    ClearBackground(Facts.Night);
    DrawScene();
    FinishFrame();
    ReadBack();
}

void MapView2D::DrawGroundImage() {
    EnsureBuffer();
    if (!fbo_) return;
    AdoptCurrentContext();
    MapRenderStage.store(3);
    // Replaces the projection that EnsureBuffer has just set with the saved camera, so the image
    // and the ground rows belong to that camera.
    LoadMatrices(SavedMatrices);
    MapRenderStage.store(4);
    ClearBackground(Facts.Night);
    // Without the depth test the drawing order decides: coverage lies over the application map,
    // and that over the grid.
    glDisable(GL_DEPTH_TEST);
    DrawGrid(100);
    MapRenderStage.store(5);
    DrawApplicationMap(Map);
    MapRenderStage.store(6);
    const bool noLive = false;
    DrawCoverageCached(Trail, &noLive, false);
    MapRenderStage.store(7);
    // Reads the matrices back from OpenGL, so it has to run while this context is current.
    ComputeGroundRows();
    MapRenderStage.store(8);
    FinishFrame();
    ReadBack();
}

void MapView2D::DrawCoverageImage() {
    EnsureBuffer();
    if (!fbo_) return;
    AdoptCurrentContext();
    ClearBackground(false);
    // Without the coverage action the image is still cleared and read back, so an old picture does
    // not remain.
    if (Implement.Setup().Applicator.Action.Coverage) {
        glDisable(GL_DEPTH_TEST);
        const bool noLive = false;
        DrawCoverageCached(Trail, &noLive, true);
    }
    FinishFrame();
    ReadBack();
}

QImage MapView2D::Image() const {
    if (!HasImage()) return QImage();
    // This image only refers to pixels_. The mirrored one returned is a copy with its own memory,
    // so it stays valid when the next frame overwrites the buffer.
    const QImage image(pixels_.data(), dibWidth_, dibHeight_, dibWidth_ * 4, QImage::Format_RGBX8888);
    return image.mirrored(false, true);
}

void MapView2D::BlitTo(QPainter& painter, int x, int y, int w, int h) const {
    if (!HasImage()) return;
    const QImage image = Image();
    // Source and destination have the same size, so nothing is scaled. A zero width or height
    // stands for that of the whole buffer.
    painter.drawImage(QRect(x, y, w == 0 ? dibWidth_ : w, h == 0 ? dibHeight_ : h), image,
                      QRect(0, 0, w == 0 ? dibWidth_ : w, h == 0 ? dibHeight_ : h));
}

void MapView2D::CopyTo(QPainter& painter, const QRect& destination, const QRect& source) const {
    if (!HasImage()) return;
    QRect from = source;
    if (from.width() == 0) from.setWidth(dibWidth_);
    if (from.height() == 0) from.setHeight(dibHeight_);
    // Unlike BlitTo, this scales the source rectangle to fit the destination.
    painter.drawImage(destination, Image(), from);
}

// ---- screen and world ----

namespace {

// A snapshot of the matrices and viewport in force, so one can be built only while the context is
// current.
struct Matrices {
    Matrices() {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    double modelview[16];
    double projection[16];
    GLint viewport[4];
};

} // namespace

// Depth 0 is the near plane and 1 the far plane, and windowY counts from the bottom. The scene is
// drawn relative to Centre, so Centre is added to get world coordinates. Fails when the matrices
// cannot be inverted.
bool MapView2D::UnprojectPoint(double windowX, double windowY, double depth, UVector::Coord3& point) const {
    const Matrices m;
    double x = 0, y = 0, z = 0;
    if (gluUnProject(windowX, windowY, depth, m.modelview, m.projection, m.viewport, &x, &y, &z) != GL_TRUE)
        return false;
    point = UVector::Coord3(x + Centre.x, y + Centre.y, z);
    return true;
}

bool MapView2D::ScreenToWorld(double windowX, double windowY, UVector::Coord2& world) const {
    UVector::Coord3 p;
    // The near plane is enough when looking straight down, where each depth has the same x and y.
    // ComputeGroundRows follows the whole line of sight for a tilted camera.
    if (!UnprojectPoint(windowX, windowY, 0, p)) return false;
    world = UVector::Coord2(p.x, p.y);
    return true;
}

// The reverse of ScreenToWorld for points at height 0, rounded to whole pixels counted from the
// bottom.
bool MapView2D::WorldToScreen(const UVector::Coord2& world, int& windowX, int& windowY) const {
    const Matrices m;
    double x = 0, y = 0, z = 0;
    if (gluProject(world.x - Centre.x, world.y - Centre.y, 0, m.modelview, m.projection, m.viewport, &x, &y, &z) !=
        GL_TRUE)
        return false;
    windowX = int(std::lround(x));
    windowY = int(std::lround(y));
    return true;
}

void MapView2D::SaveMatrices(double block[64]) const {
    glGetDoublev(GL_MODELVIEW_MATRIX, block);
    // The block holds the modelview matrix in elements 0 to 15 and the projection in 32 to 47; the
    // others are not written. LoadMatrices relies on the same places.
    glGetDoublev(GL_PROJECTION_MATRIX, block + 32);
}

void MapView2D::LoadMatrices(const double block[64]) const {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(block + 32);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(block);
}

// Finds, for each pixel row from the bottom up, the ground points seen at the left and right edges
// of the view, by cutting the line of sight with height 0.
void MapView2D::ComputeGroundRows() {
    GroundRows.Clear();
    const double height = std::max<uint32_t>(Height, 1);
    const auto groundPoint = [this](double wx, double wy, UVector::Coord2& out) {
        UVector::Coord3 far;
        UVector::Coord3 near;
        if (!UnprojectPoint(wx, wy, 1, far) || !UnprojectPoint(wx, wy, 0, near)) return false;
        // A line that still ends above the ground at the far plane does not reach it, as happens
        // above the horizon.
        if (far.z > 0) return false;
        // With nearly equal heights the division below would be by almost nothing, so the near
        // point is taken as it is.
        if (std::fabs(far.z - near.z) < 0.1) {
            out = UVector::Coord2(near.x, near.y);
            return true;
        }
        // The share of the way at which the height becomes 0: from 10 down to -30 it is 10 / 40, a
        // quarter of the line.
        const double f = near.z / (near.z - far.z);
        out = UVector::Coord2(near.x + (far.x - near.x) * f, near.y + (far.y - near.y) * f);
        return true;
    };
    // Runs to Height inclusive, giving up to Height + 1 rows with t from 0 to 1, so both borders
    // of the image are covered.
    for (uint32_t i = 0; i <= Height; ++i) {
        LayerPoint row;
        row.t = double(i) / height;
        if (!groundPoint(0, row.t * height, row.left) || !groundPoint(Width, row.t * height, row.right)) break;
        GroundRows.Add(row);
    }
}

// ---- label and ramp textures ----

bool MapView2D::BitmapPixels(const QImage& bitmap, GLImagePixels& pixels) {
    pixels = GLImagePixels();
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0) return false;
    // Rounds up to a power of two, at most 1024: 100 becomes 128, and 1500 is reduced to 1024.
    // Width and height are rounded separately, so the picture may be stretched.
    const auto powerOfTwo = [](int n) {
        int p = 1;
        while (p < n && p < 1024)
            p <<= 1;
        return p;
    };
    const int w = powerOfTwo(bitmap.width());
    const int h = powerOfTwo(bitmap.height());
    const QImage stretched = bitmap.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
    if (stretched.width() != w || stretched.height() != h) return false;
    pixels.Width = uint32_t(w);
    pixels.Height = uint32_t(h);
    pixels.Step = 1;
    pixels.Rgba.resize(size_t(w) * h * 4);
    uint8_t* texel = pixels.Rgba.data();
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(stretched.constScanLine(y));
        for (int x = 0; x < w; ++x, texel += 4) {
            // QRgb is an integer whose bytes depend on the machine's byte order, so the channels
            // are taken out one by one into the R, G, B, A order of the upload.
            texel[0] = uint8_t(qRed(line[x]));
            texel[1] = uint8_t(qGreen(line[x]));
            texel[2] = uint8_t(qBlue(line[x]));
            texel[3] = 255;
        }
    }
    return true;
}

QImage MapView2D::LabelBitmap(const UString& text) {
    QImage bitmap(128, 128, QImage::Format_RGB32);
    bitmap.fill(QColor(224, 224, 224));
    QPainter painter(&bitmap);
    painter.fillRect(0, 0, 128, 3, Qt::black);
    painter.fillRect(0, 125, 128, 3, Qt::black);
    painter.fillRect(0, 0, 3, 128, Qt::black);
    painter.fillRect(125, 0, 3, 128, Qt::black);
    const QString caption = ToQString(text);
    QFont font = FontForCellHeight(FontFamilyFor(UString("Arial")), 64);
    int textWidth = QFontMetrics(font).horizontalAdvance(caption);
    if (textWidth > 110) {
        // 7040 is 64 times 110, so the height shrinks in proportion to bring the text to about 110
        // pixels: a caption 220 wide gets height 32. The lower limit keeps very long captions from
        // reaching height 0.
        font = FontForCellHeight(FontFamilyFor(UString("Arial")), std::max(1, 7040 / textWidth));
        textWidth = QFontMetrics(font).horizontalAdvance(caption);
    }
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int textHeight = metrics.height();
    // drawText places the baseline, so the ascent is added to the top of the centred text.
    painter.drawText(64 - textWidth / 2, 64 - textHeight / 2 + metrics.ascent(), caption);
    return bitmap;
}

// Pictures are kept by name, and one that gave no pixels is kept too, so it is not tried again.
// With noTexture the result is whatever texture exists already, possibly 0.
uint32_t MapView2D::LabelTexture(const UString& name, bool noTexture) {
    MapLabelImage* image = nullptr;
    for (uint32_t i = 0; i < labelImages_.Count(); ++i)
        if (labelImages_.Get(i).Name == name) {
            image = &labelImages_.Get(i);
            break;
        }
    if (image == nullptr) {
        // Pictures are drawn on the GUI thread (the button glyphs are the GUI thread's); the render thread
        // only uploads the ones the sync made.
        if (!OnGuiThread()) return 0;
        image = &labelImages_.AddNew();
        image->Name = name;
        const QPixmap* glyph = System().GlyphForCaption(name);
        const QImage bitmap = glyph != nullptr && !glyph->isNull() ? glyph->toImage() : LabelBitmap(name);
        image->HasPixels = BitmapPixels(bitmap, image->Pixels);
    }
    if (noTexture || image->Texture != 0 || !image->HasPixels) return image->Texture;
    if (QOpenGLContext::currentContext() == nullptr) return 0;
    // Forgets the textures of an earlier context before a new one is made. The pointer to the
    // picture stays good, as only its texture number is reset.
    AdoptCurrentContext();
    const GLuint texture = NewMapTexture(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(image->Pixels.Width), GLsizei(image->Pixels.Height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image->Pixels.Rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    image->Texture = texture;
    return texture;
}

// Runs from red through green to blue in two halves: texel 0 is (255, 0, 0), texel 63 (3, 189, 0),
// texel 64 (0, 192, 0) and texel 127 (0, 3, 252).
void MapView2D::RampTexels(uint8_t texels[128 * 4]) {
    for (int a = 0; a < 64; ++a) {
        uint8_t* t = texels + a * 4;
        t[0] = uint8_t(255 - 4 * a);
        t[1] = uint8_t(3 * a);
        t[2] = 0;
        t[3] = 255;
    }
    for (int j = 0; j < 64; ++j) {
        uint8_t* t = texels + (64 + j) * 4;
        t[0] = 0;
        t[1] = uint8_t(192 - 3 * j);
        t[2] = uint8_t(4 * j);
        t[3] = 255;
    }
}

uint32_t MapView2D::RampTexture() {
    if (QOpenGLContext::currentContext() == nullptr) return 0;
    // Has to come before the test below, because it resets rampTexture_ when the context has
    // changed; otherwise a name from the old context would be returned.
    AdoptCurrentContext();
    if (rampTexture_ != 0) return rampTexture_;
    uint8_t texels[128 * 4];
    RampTexels(texels);
    const GLuint texture = NewMapTexture1D(texels, 128);
    glBindTexture(GL_TEXTURE_1D, 0);
    rampTexture_ = texture;
    return texture;
}
