/*
 * Ties the legacy OpenGL context of a widget to the fonts and image textures made in it. Create
 * has to succeed first; a frame then runs from BeginFrame, which applies the stored viewport and
 * clears, through the drawing calls to EndFrame. Text passes from AdvanceSum through PlaceText
 * into batches of glyph quads, and a named image passes from the cache or a file into a texture. A
 * non-null context_ is what makes the view valid. Release and ContextLost both reset it together
 * with the fonts and images, so texture names obtained earlier must not be used afterwards.
 */
#include "GUIView.h"

#include "FileSystem.h"
#include "SystemManager.h"
#include "UPlatform.h"
#include "UiText.h"

#include <QOpenGLContext>
#include <QPixmap>

#include <GL/gl.h>

#include <algorithm>

GUIView::GUIView() : GLViewport{0, 0, 100, 100} {}

GUIView::~GUIView() {
    Release();
}

QSurfaceFormat GUIView::SurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

// Drops the previous context's resources first, so a view can be created again, and a failure
// leaves it invalid instead of attached to the old window. The members are set only after every
// check has passed.
bool GUIView::Create(QOpenGLWidget* window) {
    Release();
    if (window == nullptr) return false;
    // A widget makes its context on its first paint; a grab paints it now.
    if (!window->isValid()) window->grabFramebuffer();
    QOpenGLContext* context = window->context();
    if (!window->isValid() || context == nullptr || !context->isValid()) {
        ShowMessageBox(UString("OpenGL::hrc == NULL : ").Concat(LastErrorText()), UString("OpenGL"),
                       UMessageButton::Ok);
        return false;
    }
    // A core profile would refuse every call of the legacy pipeline the views draw with.
    if (context->format().profile() == QSurfaceFormat::CoreProfile) {
        ShowMessageBox(UString("OpenGL::hrc == NULL : ").ConcatChars("core profile without the legacy calls"),
                       UString("OpenGL"), UMessageButton::Ok);
        return false;
    }
    // makeCurrent reports no result, so success is judged by which context is current afterwards.
    window->makeCurrent();
    if (QOpenGLContext::currentContext() != context) {
        ShowMessageBox(UString("OpenGL::MakeCurrent Failed : ").Concat(LastErrorText()), UString("OpenGL"),
                       UMessageButton::Ok);
        return false;
    }
    window_ = window;
    context_ = context;
    // The direct connection runs ContextLost while the context still exists; a queued call would
    // come too late to delete textures.
    contextGone_ = QObject::connect(
        context, &QOpenGLContext::aboutToBeDestroyed, window, [this] { ContextLost(); },
        Qt::DirectConnection);
    SetupLighting();
    // This has to follow the assignment of context_, because SelectFont skips the build while the
    // view is invalid.
    defaultFont_ = AddFont(UString("Arial"), true, true);
    return true;
}

// The texture names live in the two lists, so deletion comes before clearing. defaultFont_ refers
// to an entry of fonts_ and is reset with them.
void GUIView::ReleaseResources(bool deleteTextures) {
    for (uint32_t i = 0; i < fonts_.Count(); ++i)
        fonts_.Get(i).Release(deleteTextures);
    if (deleteTextures)
        for (uint32_t i = 0; i < images_.Count(); ++i)
            if (const GLuint texture = images_.Get(i).Texture; texture != 0) glDeleteTextures(1, &texture);
    fonts_.Clear();
    images_.Clear();
    defaultFont_ = nullptr;
}

// Disconnects first, so that a later end of the context no longer reaches this view. window_
// becomes null when the widget is destroyed; current then stays false and the textures are
// forgotten, because deleting by name in some other context could hit unrelated textures. A second
// call returns at once.
void GUIView::Release() {
    if (context_ == nullptr) return;
    QObject::disconnect(contextGone_);
    bool current = false;
    if (window_ != nullptr) {
        window_->makeCurrent();
        current = QOpenGLContext::currentContext() == context_;
    }
    ReleaseResources(current);
    if (current) window_->doneCurrent();
    context_ = nullptr;
    window_ = nullptr;
}

void GUIView::ContextLost() {
    QObject::disconnect(contextGone_);
    // The widget makes its own context current before it goes; without it the names mean nothing.
    ReleaseResources(QOpenGLContext::currentContext() == context_);
    context_ = nullptr;
    window_ = nullptr;
}

void GUIView::MakeCurrent() {
    if (context_ != nullptr && window_ != nullptr && QOpenGLContext::currentContext() != context_)
        window_->makeCurrent();
}

// Only stores the values; OpenGL sees them at the next SetProjection. The minimum of 1 keeps the
// page's pointer scaling from dividing by zero and gives glOrtho a range that is not empty.
void GUIView::SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t windowHeight) {
    if (windowHeight == 0) windowHeight = height;
    ViewX = x;
    ViewY = y;
    ViewWidth = std::max<uint32_t>(width, 1);
    ViewHeight = std::max<uint32_t>(height, 1);
    WindowHeight = std::max<uint32_t>(windowHeight, 1);
}

void GUIView::SetProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // OpenGL counts from the bottom: a window height of 600, ViewY 20 and ViewHeight 500 give 80.
    // The signed 64-bit arithmetic lets a view that reaches below the window go negative and end
    // at 0 instead of wrapping.
    const int64_t bottom = std::max<int64_t>(0, int64_t(WindowHeight) - ViewY - ViewHeight);
    GLViewport = GUIRect{float(ViewX), float(bottom), float(ViewWidth), float(ViewHeight)};
    glViewport(GLint(ViewX), GLint(bottom), GLsizei(ViewWidth), GLsizei(ViewHeight));
    // One unit is one pixel. Depths outside -0.5 to 0.5 are clipped, which also limits the depth
    // given to DrawText.
    glOrtho(0, ViewWidth, 0, ViewHeight, -0.5, 0.5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GUIView::BeginFrame() {
    if (!IsValid()) return;
    MakeCurrent();
    SetProjection();
    Clear(System().ColorMode);
}

void GUIView::Clear(bool night) {
    const float level = night ? 0.0f : 1.0f;
    glClearColor(level, level, level, 1.0f);
    // glClear obeys the colour mask, and the previous Clear may have left alpha masked, so it is
    // opened before clearing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Blending would leave alpha below 1 and the widget's image translucent: alpha stays as cleared.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void GUIView::EndFrame() {
    if (!IsValid()) return;
    // Restores alpha writes for whatever draws in this context after the frame.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFlush();
}

void GUIView::SetupLighting() {
    const GLfloat white[4] = {1, 1, 1, 1};
    const GLfloat none[4] = {0, 0, 0, 0};
    // The last component is 0, which makes this a direction along z and not a position.
    const GLfloat direction[4] = {0, 0, 1, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glDisable(GL_LIGHTING);
}

// Being listed in fonts_ is what lets ReleaseResources release the font's textures. Without
// buildNow, or while the view is invalid, the build is left to a later SelectFont.
GUIViewFont* GUIView::AddFont(const UString& face, bool proportional, bool buildNow) {
    auto* font = new GUIViewFont(face, proportional);
    fonts_.Add(font);
    if (buildNow) SelectFont(font);
    return font;
}

void GUIView::SelectFont(GUIViewFont* font) {
    if (font == nullptr || font->IsBuilt() || !IsValid()) return;
    MakeCurrent();
    font->Build();
}

// On a built font, Glyph renders missing characters as a side effect, which DrawText relies on. An
// unbuilt font is measured instead, since its basic glyphs are still empty and would add 0.
double GUIView::AdvanceSum(GUIViewFont* font, const UString& text) {
    double sum = 0;
    if (font->IsBuilt()) {
        for (char16_t c : text.Wide())
            sum += font->Glyph(c).Advance;
    } else {
        for (char16_t c : text.Wide())
            sum += font->MeasureAdvance(c);
    }
    return sum;
}

// Advance 256 at size 20 is 256 * 20 / 128 = 40 wide. With maxWidth 30 the size becomes 20 * 30 /
// 40 = 15 and the width 30, so height shrinks along with width. Centred both ways, the text then
// starts at -15 with its bottom at -7.5. A maxWidth of 0 or less sets no limit.
GUITextPlacement GUIView::PlaceText(double advance, double size, int h, int v, double maxWidth) {
    GUITextPlacement place;
    place.Width = advance * size / GUIViewFont::CellSize;
    if (maxWidth > 0 && maxWidth < place.Width) {
        size = size * maxWidth / place.Width;
        place.Width = advance * size / GUIViewFont::CellSize;
    }
    place.Size = size;
    place.StartX = h == 1 ? -advance * size / (2 * GUIViewFont::CellSize) : h == 2 ? -place.Width : 0;
    place.BottomY = v == 1 ? -size / 2 : v == 2 ? 0 : -size;
    return place;
}

// Gives the width before any shrinking. It also works on an invalid view that is passed a font, by
// measuring; with neither a font nor a default one it returns 0.
double GUIView::TextWidth(GUIViewFont* font, const UString& text, double size) {
    if (font == nullptr) font = defaultFont_;
    if (font == nullptr) return 0;
    SelectFont(font);
    return AdvanceSum(font, text) * size / GUIViewFont::CellSize;
}

void GUIView::DrawText(GUIViewFont* font, double x, double y, double size, const UString& text, int h, int v,
                       double depth, double rotation, double maxWidth) {
    if (text.IsEmpty() || !IsValid()) return;
    if (font == nullptr) font = defaultFont_;
    if (font == nullptr) return;
    SelectFont(font);
    glPushMatrix();
    // Translating before rotating turns the text about (x, y) and not about the view's origin.
    glTranslated(x, y, depth);
    glRotated(rotation, 0, 0, 1);
    const GUITextPlacement place = PlaceText(AdvanceSum(font, text), size, h, v, maxWidth);
    const GLboolean blending = glIsEnabled(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    double left = place.StartX;
    const double bottom = place.BottomY;
    const double s = place.Size;
    constexpr double cellSpan = double(GUIViewFont::CellSize) / GUIViewFont::PageSize;
    // One batch of quads for each run of characters on the same page. The advances above made every
    // glyph, so none is rendered inside a batch.
    uint32_t page = 0;
    for (char16_t c : text.Wide()) {
        const GUIViewFontChar& glyph = font->Glyph(c);
        if (glyph.Texture != 0) {
            // page starts at 0, which no real texture has, so the first glyph drawn opens a batch.
            // The open batch has to end before the bind, as glBindTexture is not allowed between
            // glBegin and glEnd.
            if (glyph.Texture != page) {
                if (page != 0) glEnd();
                page = glyph.Texture;
                glBindTexture(GL_TEXTURE_2D, page);
                glBegin(GL_QUADS);
            }
            // The cell is clear right of the advance, so the quad stops there: the same picture with
            // half the pixels.
            const double part = glyph.Advance > 0 ? double(glyph.Advance) / GUIViewFont::CellSize : 1.0;
            const double u = double(GUIViewFont::CellX(glyph.Cell)) / GUIViewFont::PageSize;
            const double v = double(GUIViewFont::CellY(glyph.Cell)) / GUIViewFont::PageSize;
            // An advance of 64 makes part 0.5: at size 20 the quad is 10 wide and spans 64 texels
            // of the page.
            const double right = left + s * part;
            // Cells are uploaded top row first, so the larger v belongs to the bottom edge.
            glTexCoord2d(u, v + cellSpan);
            glVertex2d(left, bottom);
            glTexCoord2d(u + cellSpan * part, v + cellSpan);
            glVertex2d(right, bottom);
            glTexCoord2d(u + cellSpan * part, v);
            glVertex2d(right, bottom + s);
            glTexCoord2d(u, v);
            glVertex2d(left, bottom + s);
        }
        // Also runs for a glyph without a texture, so the following characters keep their places.
        left += s * glyph.Advance / GUIViewFont::CellSize;
    }
    if (page != 0) glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    if (!blending) glDisable(GL_BLEND);
    glPopMatrix();
}

// The key is the lower-case name alone: a cached image keeps the transparency it was first loaded
// with.
uint32_t GUIView::LoadImage(const UString& name, bool transparent) {
    const UString lower = name.LowerCase();
    for (uint32_t i = 0; i < images_.Count(); ++i)
        if (images_.Get(i).Name == lower) return images_.Get(i).Texture;
    return LoadBitmapTexture(lower, transparent);
}

uint32_t GUIView::LoadBitmapTexture(const UString& name, bool transparent) {
    if (name.IsEmpty() || !IsValid()) return 0;
    const UString folder =
        ImageFolder.IsEmpty() ? ProgramDirectory().ConcatChars("/Data/Images") : ImageFolder;
    const std::string path = platform::ResolveCase(
        ToQString(folder.Concat(UString("/")).Concat(name)).append(".png").toStdString());
    QImage bitmap;
    // A missing file and one that cannot be decoded both fall back to the caption's glyph.
    if (platform::PathKind(path) != platform::EntryKind::File || !bitmap.load(QString::fromStdString(path))) {
        const QPixmap* glyph = System().GlyphForCaption(name);
        if (glyph == nullptr || glyph->isNull()) return 0;
        bitmap = glyph->toImage();
    }
    if (bitmap.width() == 0 || bitmap.height() == 0 || bitmap.width() > 2048 || bitmap.height() > 2048)
        return 0;

    // A button image of a translated program carries its caption in the chosen language.
    const UString lower = name.LowerCase();
    if (!System().IsDefaultLanguage() && lower.Left(7).Equals("button_")) {
        UString caption = lower.Rest(7);
        // For "button_start_down" the caption is "start": the prefix goes, then everything from
        // the next underscore on.
        if (const int end = caption.Find("_"); end >= 0) caption = caption.Left(uint16_t(end));
        const UString translated = SystemManager::TranslateText(caption);
        if (translated != caption) GLImageRelabel(bitmap, ToQString(translated));
    }

    GLImagePixels pixels;
    if (!GLImageToPixels(bitmap, transparent, pixels)) return 0;
    MakeCurrent();
    const uint32_t texture = CreateTexture(pixels.Rgba.data(), pixels.Width, pixels.Height, true);
    // Stored under the lower-case name that LoadImage looks up.
    if (texture != 0) AddImage(texture)->Name = lower;
    return texture;
}

// Hands the texture to the view, which deletes it in ReleaseResources.
GLImage* GUIView::AddImage(uint32_t texture) {
    GLImage& image = images_.AddNew();
    image.Texture = texture;
    return &image;
}

// The texture is not recorded here; without AddImage the caller has to delete it.
uint32_t GUIView::CreateTexture(const uint8_t* pixels, uint32_t width, uint32_t height, bool withAlpha) {
    if (!IsValid()) return 0;
    MakeCurrent();
    // Rows are tightly packed. Three RGB pixels take 9 bytes, and the default alignment of 4 would
    // read the next row from byte 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLuint texture = NewClampedTexture();
    const GLenum format = withAlpha ? GL_RGBA : GL_RGB;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(width), GLsizei(height), 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

GUIViewWidget::GUIViewWidget(QWidget* parent) : QOpenGLWidget(parent) {
    // Has to happen before the widget makes its context, which fixes the format.
    setFormat(GUIView::SurfaceFormat());
}

void GUIViewWidget::paintGL() {
    // Qt has already made the context current and bound the widget's framebuffer here, so
    // MakeCurrent in BeginFrame leaves both alone.
    if (OnPaint) OnPaint();
}
