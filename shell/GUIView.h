#pragma once

// The OpenGL view of one window: its context, the 2D projection (page units are window pixels, Y up), the
// frame's clear, the texture fonts and the cache of images uploaded as textures.
//
// The window is a QOpenGLWidget with a compatibility-profile context (legacy OpenGL: immediate mode and
// the matrix stack). The widget shows what its paint draws: a frame is requested with update() and drawn
// from paintGL (GUIViewWidget calls its paint handler there). The view draws into whatever framebuffer is
// bound when its context is already current, so the same code draws into an off-screen framebuffer.
//
// GUI thread only. Every operation that needs the context does nothing while the view is invalid.

#include "GLImage.h"
#include "GUIObject.h"
#include "GUIViewFont.h"
#include "UArray.h"
#include "UString.h"

#include <QMetaObject>
#include <QOpenGLWidget>
#include <QPointer>
#include <QSurfaceFormat>

#include <cstdint>
#include <functional>

class QOpenGLContext;

// Where the text of DrawText goes, for a sum of glyph advances (cell pixels) and the asked size.
struct GUITextPlacement {
    double Size = 0;    // after shrinking to the maximum width
    double StartX = 0;  // left end relative to the origin
    double BottomY = 0; // bottom of the glyph cells relative to the origin
    double Width = 0;
};

class GUIView {
public:
    GUIView();
    ~GUIView();
    GUIView(const GUIView&) = delete;
    GUIView& operator=(const GUIView&) = delete;

    // The format of the views' windows: a compatibility profile with 24 depth and 8 stencil bits.
    static QSurfaceFormat SurfaceFormat();

    // Makes the view on the widget's context (made now when the widget has none yet). A failure is shown
    // in a message box and leaves the view invalid.
    bool Create(QOpenGLWidget* window);
    void Release();
    bool IsValid() const { return context_ != nullptr; }
    QOpenGLWidget* Window() const { return window_; }
    // Makes the context current unless it already is (then the bound framebuffer stays).
    void MakeCurrent();

    // x and y from the window's top left; a window height of 0 means the height; sizes of 0 become 1.
    void SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t windowHeight);
    void SetProjection();
    void BeginFrame();
    void Clear(bool night);
    void EndFrame();
    // The map's lighting set-up of the current context (lighting itself stays off).
    static void SetupLighting();

    GUIViewFont* AddFont(const UString& face, bool proportional, bool buildNow);
    // Builds the font on first use.
    void SelectFont(GUIViewFont* font);
    GUIViewFont* DefaultFont() const { return defaultFont_; }
    // h: 0 left, 1 centred, 2 right of x; v: 0 below y, 1 centred on it, 2 above it. A maxWidth above 0
    // shrinks a wider text to it. Rotation in degrees about the origin.
    void DrawText(GUIViewFont* font, double x, double y, double size, const UString& text, int h = 0,
                  int v = 0, double depth = 0, double rotation = 0, double maxWidth = 0);
    double TextWidth(GUIViewFont* font, const UString& text, double size);
    static GUITextPlacement PlaceText(double advance, double size, int h, int v, double maxWidth);

    // The texture of a named image from the cache, else loaded (0 on failure, which is not cached).
    uint32_t LoadImage(const UString& name, bool transparent);
    // Loads an image without looking in the cache: the file "<name>.png" of the image folder (letter case
    // ignored), else the glyph of the window button with that caption. In a translated program the
    // English caption printed in a "button_" image is replaced by its translation.
    uint32_t LoadBitmapTexture(const UString& name, bool transparent);
    GLImage* AddImage(uint32_t texture);
    uint32_t CreateTexture(const uint8_t* pixels, uint32_t width, uint32_t height, bool withAlpha);
    uint32_t ImageCount() const { return images_.Count(); }

    // The viewport in window pixels from the top left.
    uint32_t ViewX = 0;
    uint32_t ViewY = 0;
    uint32_t ViewWidth = 100;
    uint32_t ViewHeight = 100;
    uint32_t WindowHeight = 100;
    // The OpenGL viewport last set (from the bottom left).
    GUIRect GLViewport;
    // The folder of the program's images (Data/Images of the program folder unless set).
    UString ImageFolder;

private:
    // The context is going (its widget is destroyed or moved): forget what lived in it.
    void ContextLost();
    void ReleaseResources(bool deleteTextures);
    double AdvanceSum(GUIViewFont* font, const UString& text);

    QPointer<QOpenGLWidget> window_;
    QOpenGLContext* context_ = nullptr;
    QMetaObject::Connection contextGone_;
    UArray<GUIViewFont> fonts_;
    UArray<GLImage> images_;
    GUIViewFont* defaultFont_ = nullptr;
};

// A widget for a view: made with the views' format; its paint runs OnPaint.
class GUIViewWidget : public QOpenGLWidget {
public:
    explicit GUIViewWidget(QWidget* parent = nullptr);
    std::function<void()> OnPaint;

protected:
    void paintGL() override;
};
