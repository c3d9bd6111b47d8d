/*
 * Draws the perspective map and keeps the ground image beneath it up to date. Each frame
 * DrawPerspective fills the background, fixes Centre and MapHeading, sets the camera from
 * CameraDistance and hands over to the inherited DrawScene. The ground image makes a round trip
 * through the embedded ground view: RequestGround copies data and camera into it, TakeGround later
 * uploads the result, and RedrawCoverage spreads that texture over the ground. GL objects may be
 * deleted only while the context that owns them is current, so ReleaseContext comes before a
 * change of window and at the view's end.
 */
#include "MapView3D.h"

#include "MapCoverageCache.h"
#include "MapTextures.h"
#include "UPlatform.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kSin5 = 0.08715574274765817;  // sin(5 degrees)
constexpr double kSin10 = 0.17364817766693033; // sin(10 degrees)

} // namespace

MapView3D::MapView3D() {
    WindowHeight = int32_t(Height);
    ResetView(true);
    FlatLabels = 0;
    CameraDistance = 100;
    Tilt = 0;
    ImplementDrawn = 0;
}

MapView3D::~MapView3D() {
    Stop();
    // The ground thread ends before anything it draws from goes (its own destructor waits, bounded).
    if (!Ground.UThread::Stop(kStopMilliseconds)) {
        std::fprintf(stderr, "MapView3D: the ground thread did not stop within %d ms\n", kStopMilliseconds);
        Ground.AbandonContext(); // a second stop finds nothing to wait for, yet the thread still has it
    }
    ReleaseContext();
    // Covers objects made in a context other than the window's, which ReleaseContext skips. After
    // a release through the window no context is current, so nothing is deleted twice.
    if (objectsContext_ != nullptr && QOpenGLContext::currentContext() == objectsContext_) ReleaseGLObjects();
}

void MapView3D::SetWindow(QOpenGLWidget* window, int x, int y, int width, int height, int windowHeight) {
    // Must run while Window still names the old window, whose context has to be current for the
    // deletion.
    ReleaseContext();
    Window = window;
    ViewportX = x;
    ViewportY = y;
    Width = uint32_t(std::max(width, 0));
    Height = uint32_t(std::max(height, 1));
    WindowHeight = windowHeight != 0 ? windowHeight : int32_t(Height);
}

void MapView3D::SetViewport(int x, int y, int width, int height, int windowHeight) {
    std::lock_guard<UCriticalSection> lock(*this);
    ViewportX = x;
    ViewportY = y;
    Width = uint32_t(std::max(width, 0));
    Height = uint32_t(std::max(height, 1));
    WindowHeight = windowHeight != 0 ? windowHeight : int32_t(Height);
}

void MapView3D::StartGround() {
    if (Ground.UThread::IsRunning()) return;
    Ground.Mode = 2;
    Ground.SetPriority(-1);
    Ground.Start();
}

void MapView3D::ResetView(bool noRepaint) {
    {
        std::lock_guard<UCriticalSection> lock(*this);
        CameraDistance = 80;
        Rotation = URadian(0);
    }
    if (!noRepaint) RepaintWindow();
}

void MapView3D::ZoomOut(double factor) {
    // Written as negations so that a NaN factor is refused too. A step that would reach the limit
    // is dropped, not clamped: 1000000 times 2 is refused.
    if (!(factor > 1) || !(CameraDistance * factor < kMaxDistance)) return;
    {
        std::lock_guard<UCriticalSection> lock(*this);
        CameraDistance *= factor;
    }
    RepaintWindow();
}

void MapView3D::ZoomIn(double factor) {
    if (!(factor > 1) || !(CameraDistance / factor > kMinDistance)) return;
    {
        std::lock_guard<UCriticalSection> lock(*this);
        CameraDistance /= factor;
    }
    RepaintWindow();
}

void MapView3D::RepaintWindow() {
    // A deleted window reads as null through the QPointer. A request made while the view is busy
    // is dropped, not queued.
    if (Window != nullptr && !IsBusy()) Window->update();
}

bool MapView3D::IsRunning() const {
    return UThread::IsRunning() || Ground.UThread::IsRunning();
}

void MapView3D::Stop() {
    Ground.StopThread();
    StopThread();
}

// ---- the frame ----

void MapView3D::DrawPerspective() {
    if (QOpenGLContext::currentContext() == nullptr) return;
    AdoptCurrentContext();
    // OpenGL counts rows from the bottom, ViewportY from the top: in a window 600 high, a view 500
    // high at row 0 starts at 100.
    const int32_t bottom = std::max<int32_t>(0, WindowHeight - ViewportY - int32_t(Height));
    glViewport(ViewportX, bottom, GLsizei(Width), GLsizei(Height));
    const double aspect = Height == 0 ? 1.0 : double(Width) / double(Height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -0.5, 0.5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With the depth test off the background also writes no depth, so it cannot hide what is drawn
    // later.
    glDisable(GL_DEPTH_TEST);
    if (Facts.Night)
        glColor4f(0, 0, 0.3f, 1);
    else
        glColor4f(0.8f, 0.8f, 1.0f, 1);
    glBegin(GL_QUADS);
    glVertex2d(0, 0);
    glVertex2d(1, 0);
    glVertex2d(1, 1);
    glVertex2d(0, 1);
    glEnd();

    Centre = VehiclePosition;
    MapHeading = Heading;

    const double d = std::sqrt(CameraDistance * CameraDistance + 10 * 10);
    // At distance 80 this is atan(2.5), about 68 degrees. It shrinks as the distance grows and
    // falls below the 5 degree limit at about 2286, where the view turns flat.
    Tilt = std::atan(200 / CameraDistance);
    FlatLabels = (Facts.ViewFlat || Tilt < kFlatTilt) ? 1 : 0;
    double nearPlane;
    double farPlane;
    if (!FlatLabels) {
        nearPlane = std::max(5.0, d - kSin10 * d * std::tan(Tilt) - 0.2 * CameraDistance - 100);
        farPlane = 1.5 * d + 1000 * std::sin(Tilt) + 10;
    } else {
        Tilt = 0;
        nearPlane = std::max(10.0, d - 0.2 * CameraDistance - 100);
        farPlane = 3 * d + 300;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(30, aspect, nearPlane, farPlane);
    // The call nearest the vertices acts first: the scene is tilted, moved d away, then lowered.
    // With a 30 degree view the half height at d is about 0.268 d, so lowering by 0.087 d puts the
    // vehicle about a third of the way from the middle to the bottom edge.
    glTranslated(0, -kSin5 * d, 0);
    glTranslated(0, 0, -d);
    glRotated(-Tilt * 180 / UPi, 1, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    DrawScene();
    glMatrixMode(GL_MODELVIEW);
}

bool MapView3D::GroundNeeded() const {
    if (Changed || ChangedGround || GroundTexture == 0) return true;
    const double turn = WrapRadians(Rotation.Value() + MapHeading.Value() - Ground.Rotation.Value());
    if (std::fabs(turn) >= kGroundTurn) return true;
    if (VehiclePosition.Distance(Ground.Centre) >= kGroundMove) return true;
    // Exact comparison works because RequestGround stores plain copies, so any zoom step counts as
    // a change.
    return CameraDistance != GroundDistance || FlatLabels != GroundFlat;
}

void MapView3D::RequestGround() {
    uint32_t n = Trail.Count();
    if (RecordingLive) n = n > kLiveRecords ? n - kLiveRecords : 0;
    {
        std::lock_guard<UCriticalSection> lock(Ground);
        MapCoverageList& copy = Ground.Trail;
        // A full copy is needed when the data changed or the copy is too long, as when recording
        // starts: 100 records were copied, but n is now 80. Otherwise only the missing tail is
        // added, such as 80 up to 95.
        if (Changed || copy.IsEmpty() || copy.Count() > n) {
            copy = Trail;
            copy.Truncate(n);
        } else if (copy.Count() != n) {
            copy.AppendFrom(Trail, copy.Count(), n);
        }
        if (Changed || Ground.Map.Stamp != Map.Stamp) Ground.Map = Map;
        // Cleared only here, since both copies above depend on it.
        Changed = 0;
        ChangedGround = 0;
        // What the ground's drawing reads besides.
        Ground.Facts = Facts;
        Ground.Implement = Implement;

        // The ground camera sees more than the screen, so the image lasts while the vehicle moves on.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        if (FlatLabels) {
            glTranslated(0, 0, -std::min(0.2 * CameraDistance + 100, 1.8 * CameraDistance + 300));
        } else {
            // Moves the scene a tenth of the distance further along the line of sight, whatever
            // the heading: at distance 80 that is 8, split into about 7.4 along the ground and 3.0
            // down.
            const double a = Rotation.Value() + MapHeading.Value();
            const double m = 0.1 * CameraDistance * std::sin(Tilt);
            glTranslated(std::sin(a) * m, std::cos(a) * m, -0.1 * CameraDistance * std::cos(Tilt));
        }
        // Taken between push and pop, so the ground view gets the wider camera while the screen's
        // own stays as it was.
        Ground.SaveMatrices(Ground.SavedMatrices);
        glPopMatrix();

        Ground.SetViewSize(kGroundWidth, kGroundHeight);
        Ground.Centre = Centre;
        Ground.Rotation = URadian(MapHeading.Value() + Rotation.Value());
        Ground.MinWidth = 0;
        Ground.ViewHeight = 2000;
        Ground.RecordingLive = 0;
    }
    Ground.RequestRedraw();
    // Remembered at the request, not at the image's arrival, so that GroundNeeded measures later
    // changes against the view that was asked for.
    GroundDistance = CameraDistance;
    GroundFlat = FlatLabels;
    GroundPending = 1;
    MapGroundRequests.fetch_add(1);
}

void MapView3D::TakeGround() {
    GroundPending = 0;
    if (Ground.HasImage() && Ground.ImageWidth() == int(kGroundWidth) && Ground.ImageHeight() == int(kGroundHeight)) {
        if (GroundTexture == 0) {
            GroundTexture = NewMapTexture(GL_TEXTURE_2D);
        }
        glBindTexture(GL_TEXTURE_2D, GroundTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(kGroundWidth), GLsizei(kGroundHeight), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, Ground.Pixels().data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    GroundImageRows = Ground.GroundRows;
    GroundCount = Ground.Trail.Count();
    glFinish();
}

void MapView3D::PrepareGround() {
    // In a call that takes an image, GroundPending has already blocked this line, so the next
    // request waits for a later call.
    if (GroundNeeded() && !GroundPending && !Ground.IsBusy()) RequestGround();
    if (GroundPending && !Ground.IsBusy()) TakeGround();
}

void MapView3D::RedrawCoverage() {
    if (GroundTexture != 0 && GroundImageRows.Count() >= 2) {
        glColor4ub(255, 255, 255, 255);
        glBindTexture(GL_TEXTURE_2D, GroundTexture);
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_QUAD_STRIP);
        for (uint32_t i = 0; i < GroundImageRows.Count(); ++i) {
            const LayerPoint& row = GroundImageRows.Get(i);
            glTexCoord2d(0, row.t);
            glVertex2d(row.left.x - Centre.x, row.left.y - Centre.y);
            glTexCoord2d(1, row.t);
            glVertex2d(row.right.x - Centre.x, row.right.y - Centre.y);
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Starts one record before the first live one, so that the two parts join: with 80 records
        // in the image it starts at index 79.
        DrawCoverage(Trail, true, GroundCount != 0 ? GroundCount - 1 : 0);
    } else {
        DrawCoverageCached(Trail, nullptr, false);
    }
}

QImage MapView3D::GroundImage() const {
    if (Ground.IsBusy() || GroundTexture == 0) return QImage();
    return Ground.Image();
}

// ---- the window's own context ----

bool MapView3D::CreateContext() {
    ReleaseContext();
    if (Window == nullptr) return false;
    StartGround();
    // A widget that was not shown yet has no context; grabbing its framebuffer makes Qt create
    // one.
    if (!Window->isValid()) Window->grabFramebuffer();
    QOpenGLContext* context = Window->context();
    if (!Window->isValid() || context == nullptr || !context->isValid()) {
        ReportFailure("OpenGL::hrc == NULL : ", nullptr);
        return false;
    }
    Window->makeCurrent();
    if (QOpenGLContext::currentContext() != context) {
        ReportFailure("OpenGL::MakeCurrent Failed : ", nullptr);
        return false;
    }
    return true;
}

void MapView3D::ForgetGLObjects() {
    MapView2D::ForgetGLObjects();
    // Only the name is dropped, with no GL call. Zero makes GroundNeeded ask for a new image.
    GroundTexture = 0;
}

void MapView3D::ReleaseGLObjects() {
    // A texture name has a meaning only in its own context; elsewhere the same number may belong
    // to another texture.
    if (GroundTexture != 0 && objectsContext_ != nullptr && QOpenGLContext::currentContext() == objectsContext_) {
        const GLuint texture = GroundTexture;
        glDeleteTextures(1, &texture);
    }
    MapView2D::ReleaseGLObjects();
}

void MapView3D::ReleaseContext() {
    if (Window == nullptr || Window->context() == nullptr) return;
    if (objectsContext_ != Window->context()) return;
    Window->makeCurrent();
    ReleaseGLObjects();
    Window->doneCurrent();
}

void MapView3D::Render() {
    if (Window == nullptr) return;
    if (QOpenGLContext::currentContext() != Window->context()) Window->makeCurrent();
    if (QOpenGLContext::currentContext() == nullptr) return;
    DrawPerspective();
    glFlush();
    Window->update();
}
