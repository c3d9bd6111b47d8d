// The OpenGL view on Mesa under Xvfb: its context, the texture fonts, text placement and the image cache.

#include "GLImage.h"
#include "GUIView.h"
#include "GUIViewFont.h"
#include "Language.h"
#include "MessageBoxSink.h"
#include "SystemManager.h"
#include "TempFolderTest.h"
#include "TestPaths.h"
#include "UiText.h"

#include "GLTestApplication.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

namespace {

class RecordingBox : public platform::MessageBoxSink {
public:
    uint32_t Show(const std::u16string& text, const std::u16string&, uint32_t, uint32_t) override {
        texts.push_back(UString(text));
        return platform::MessageButton::Ok;
    }
    std::vector<UString> texts;
};

// The texels of a texture, RGBA, row 0 first.
std::vector<uint8_t> TextureTexels(uint32_t texture, int& width, int& height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> texels(size_t(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// A glyph's cell of its page, 128 x 128 texels; border tells whether the ring around it is clear.
std::vector<uint8_t> CellTexels(const GUIViewFontChar& glyph, bool* border = nullptr) {
    int w = 0;
    int h = 0;
    const std::vector<uint8_t> page = TextureTexels(glyph.Texture, w, h);
    EXPECT_EQ(w, GUIViewFont::PageSize);
    EXPECT_EQ(h, GUIViewFont::PageSize);
    const int x0 = GUIViewFont::CellX(glyph.Cell);
    const int y0 = GUIViewFont::CellY(glyph.Cell);
    std::vector<uint8_t> cell;
    for (int row = 0; row < 128; ++row) {
        const uint8_t* line = &page[(size_t(y0 + row) * w + x0) * 4];
        cell.insert(cell.end(), line, line + 128 * 4);
    }
    if (border != nullptr) {
        *border = true;
        for (int i = -1; i <= 128; ++i)
            for (auto [x, y] :
                 {std::pair{x0 + i, y0 - 1}, {x0 + i, y0 + 128}, {x0 - 1, y0 + i}, {x0 + 128, y0 + i}})
                if (page[(size_t(y) * w + x) * 4 + 3] != 0) *border = false;
    }
    return cell;
}

struct ViewTest : TempFolderTest {
    void SetUp() override {
        TempFolderTest::SetUp();
        InstallSystem(&system, nullptr);
        widget.resize(160, 60);
        view.ImageFolder = UString(dir_.c_str());
        ASSERT_TRUE(view.Create(&widget));
        widget.makeCurrent();
    }
    void TearDown() override {
        view.Release();
        InstallSystem(nullptr, nullptr);
        TempFolderTest::TearDown();
    }
    // Saves a picture into the image folder.
    void SaveImage(const QImage& image, const std::string& file) {
        ASSERT_TRUE(image.save(QString::fromStdString((dir_ / file).string())));
    }

    SystemManager system;
    GUIViewWidget widget;
    GUIView view;
};

TEST_F(ViewTest, CreatesACompatibilityContextWithTheDefaultFontBuilt) {
    ASSERT_TRUE(view.IsValid());
    EXPECT_TRUE(CompatibilityContext());
    ASSERT_NE(view.DefaultFont(), nullptr);
    EXPECT_TRUE(view.DefaultFont()->IsBuilt());
    // Arial's stand-in, sized so that its cell (ascent and descent) fills the 128 rows.
    const QFont& font = view.DefaultFont()->Font();
    EXPECT_EQ(QFontInfo(font).family(), QString("Liberation Sans"));
    const QFontMetrics metrics(font);
    EXPECT_LE(metrics.ascent() + metrics.descent(), 128);
    EXPECT_GT(metrics.ascent() + metrics.descent(), 124);
    EXPECT_TRUE(NoGLError());
}

TEST(ViewCreation, ACoreProfileOrNoWindowLeavesTheViewInvalid) {
    SystemManager system;
    InstallSystem(&system, nullptr);
    RecordingBox box;
    platform::SetMessageBoxSink(&box);
    GUIView view;
    EXPECT_FALSE(view.Create(nullptr));

    QOpenGLWidget core;
    AskForCoreProfile(core);
    EXPECT_FALSE(view.Create(&core));
    EXPECT_FALSE(view.IsValid());
    ASSERT_EQ(box.texts.size(), 1u);
    EXPECT_EQ(box.texts[0].Left(22), UString("OpenGL::hrc == NULL : "));
    // Nothing that needs the context does anything.
    view.BeginFrame();
    view.DrawText(nullptr, 0, 0, 10, UString("Text"));
    EXPECT_EQ(view.LoadImage(UString("Anything"), false), 0u);
    EXPECT_EQ(view.DefaultFont(), nullptr);
    platform::SetMessageBoxSink(nullptr);
    InstallSystem(nullptr, nullptr);
}

TEST(ViewCreation, AViewWhoseWidgetGoesFirstIsLeftInvalid) {
    SystemManager system;
    InstallSystem(&system, nullptr);
    auto widget = std::make_unique<GUIViewWidget>();
    widget->resize(32, 32);
    GUIView view;
    ASSERT_TRUE(view.Create(widget.get()));
    widget.reset();
    EXPECT_FALSE(view.IsValid());
    EXPECT_EQ(view.Window(), nullptr);
    view.BeginFrame();
    view.Release();
    InstallSystem(nullptr, nullptr);
}

TEST_F(ViewTest, GlyphsAreWhiteWithTheInkCoverageAsAlpha) {
    GUIViewFont* font = view.DefaultFont();
    // Advances are Arial's widths at the cell's size.
    const std::pair<char16_t, int> advances[] = {{u'l', 25}, {u'W', 108}, {u'a', 63}, {u'm', 95}, {u' ', 32}};
    for (const auto& [c, advance] : advances)
        EXPECT_EQ(font->Glyph(c).Advance, advance) << char(c);

    const GUIViewFontChar& l = font->Glyph(u'l');
    bool clearBorder = false;
    const std::vector<uint8_t> texels = CellTexels(l, &clearBorder);
    EXPECT_TRUE(clearBorder);
    int solid = 0;
    for (int row = 0; row < 128; ++row)
        for (int column = 0; column < 128; ++column) {
            const uint8_t* t = &texels[size_t(row * 128 + column) * 4];
            if (column >= l.Advance) {
                ASSERT_EQ(t[3], 0) << column << "," << row; // nothing past the advance
            } else if (t[3] != 0) {
                ASSERT_EQ(t[0] & t[1] & t[2], 255);
            }
            if (t[3] == 255) ++solid;
        }
    // The stem is solid ink; the row above the letter's top and the cell's right part are clear.
    EXPECT_GT(solid, 500);
    for (int column = 0; column < 128; ++column)
        EXPECT_EQ(texels[size_t(column) * 4 + 3], 0);
    EXPECT_TRUE(NoGLError());
}

TEST_F(ViewTest, Codes126And127ShowTheDeltaAndTheDegreeSign) {
    GUIViewFont* font = view.DefaultFont();
    const std::pair<char16_t, char16_t> pairs[] = {{126, u'\u0394'}, {127, u'\u00B0'}};
    for (const auto& [code, sign] : pairs) {
        const std::vector<uint8_t> basic = CellTexels(font->Glyph(code));
        const std::vector<uint8_t> extra = CellTexels(font->Glyph(sign));
        EXPECT_EQ(basic, extra) << int(code);
        EXPECT_EQ(font->Glyph(code).Advance, font->Glyph(sign).Advance);
        EXPECT_NE(font->Glyph(code).Cell, font->Glyph(sign).Cell);
    }
    EXPECT_EQ(font->ExtraCount(), 2u);
    // Characters from 128 up are rendered once and then reused.
    view.DrawText(font, 0, 0, 20, UString(u"\u00B0\u0394 \u5730\u5730"));
    view.DrawText(font, 0, 0, 20, UString(u"\u5730"));
    EXPECT_EQ(font->ExtraCount(), 3u);
    EXPECT_TRUE(NoGLError());
}

TEST_F(ViewTest, AGlyphWiderThanTheCellIsNarrowedToItsRow) {
    GUIViewFont* font = view.DefaultFont();
    // The two-em dash is about 190 pixels wide at the cell's size.
    ASSERT_GT(QFontMetrics(font->Font()).horizontalAdvance(QString(QChar(0x2E3A))), 128);
    const GUIViewFontChar& dash = font->Glyph(u'\u2E3A');
    EXPECT_EQ(dash.Advance, 128);
    bool clearBorder = false;
    const std::vector<uint8_t> texels = CellTexels(dash, &clearBorder);
    EXPECT_TRUE(clearBorder); // nothing spilt into the next cell
    int right = -1;
    int left = 128;
    for (int row = 0; row < 128; ++row)
        for (int column = 0; column < 128; ++column)
            if (texels[size_t(row * 128 + column) * 4 + 3] > 128) {
                right = std::max(right, column);
                left = std::min(left, column);
            }
    // The whole dash is there, squeezed: it spans the row instead of being cut at its end.
    EXPECT_LT(left, 16);
    EXPECT_GT(right, 112);
}

TEST(TextPlacement, ShrinksToTheExactWidthAndAnchorsByAlignment) {
    // An advance of 640 cell pixels is 5 sizes wide.
    struct {
        double size, maxWidth;
        int h, v;
        double placedSize, startX, bottomY;
    } const cases[] = {
        {20, 0, 0, 0, 20, 0, -20},     {20, 200, 1, 1, 20, -50, -10}, // fits: unchanged
        {20, 60, 0, 2, 12, 0, 0},      {20, 60, 2, 0, 12, -60, -12},  // shrunk to 60 wide
        {20, 100, 1, 1, 20, -50, -10}, {20, 99.5, 2, 2, 19.9, -99.5, 0},
    };
    for (const auto& c : cases) {
        const GUITextPlacement place = GUIView::PlaceText(640, c.size, c.h, c.v, c.maxWidth);
        EXPECT_DOUBLE_EQ(place.Size, c.placedSize) << c.maxWidth;
        EXPECT_DOUBLE_EQ(place.StartX, c.startX) << c.maxWidth;
        EXPECT_DOUBLE_EQ(place.BottomY, c.bottomY) << c.maxWidth;
        EXPECT_DOUBLE_EQ(place.Width, 640 * c.placedSize / 128);
        if (c.maxWidth > 0) EXPECT_LE(place.Width, c.maxWidth);
    }
}

TEST_F(ViewTest, TextIsDrawnInTheCurrentColourWithinItsWidth) {
    const UString text("WWWWWWWW");
    ASSERT_GT(view.TextWidth(nullptr, text, 40), 100);
    widget.OnPaint = [&] {
        view.SetViewport(0, 0, 160, 60, 60);
        view.BeginFrame();
        glColor4ub(0, 0, 255, 255);
        // Right-aligned at x 130, shrunk from about 270 to 100 pixels, on the line y 30.
        view.DrawText(nullptr, 130, 30, 40, text, 2, 2, 0, 0, 100);
        view.EndFrame();
    };
    const QImage image = widget.grabFramebuffer();
    SaveArtefact(image, "view_text");
    int left = 160;
    int right = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x) {
            const QColor c = image.pixelColor(x, y);
            EXPECT_EQ(c.alpha(), 255);
            if (c.red() < 128) { // ink: blue on white
                EXPECT_GE(c.blue(), 250);
                left = std::min(left, x);
                right = std::max(right, x);
                EXPECT_LE(image.height() - 1 - y, 30 + 40 * 100 / view.TextWidth(nullptr, text, 40) + 1);
                EXPECT_GE(image.height() - 1 - y, 29);
            }
        }
    EXPECT_GE(left, 30);
    EXPECT_LE(left, 34);
    EXPECT_LE(right, 130);
    EXPECT_GE(right, 126);
    EXPECT_TRUE(PagePixelNear(image, 5, 5, QColor(255, 255, 255)));
    widget.makeCurrent();
    EXPECT_TRUE(NoGLError());
}

TEST(ImagePixels, APowerOfTwoTextureSampledWithOneStep) {
    // Columns by tens and rows by tens carry their own colour, so each texel tells which pixel it took.
    QImage bitmap(100, 60, QImage::Format_RGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            bitmap.setPixel(x, y, qRgb(x, y, 200));
    GLImagePixels pixels;
    ASSERT_TRUE(GLImageToPixels(bitmap, false, pixels));
    EXPECT_EQ(pixels.Width, 128u);
    EXPECT_EQ(pixels.Height, 64u);
    EXPECT_DOUBLE_EQ(pixels.Step, 0.78125);
    auto texel = [&](int c, int r) { return &pixels.Rgba[size_t(r * 128 + c) * 4]; };
    // The last texel takes pixel (99, 49): the upper 100 x 50 of the bitmap, not stretched.
    const struct {
        int c, r, x, y;
    } samples[] = {{0, 0, 0, 0}, {127, 63, 99, 49}, {64, 32, 50, 25}, {1, 1, 0, 0}, {2, 2, 1, 1}};
    for (const auto& s : samples) {
        EXPECT_EQ(texel(s.c, s.r)[0], s.x) << s.c << "," << s.r;
        EXPECT_EQ(texel(s.c, s.r)[1], s.y) << s.c << "," << s.r;
        EXPECT_EQ(texel(s.c, s.r)[2], 200);
        EXPECT_EQ(texel(s.c, s.r)[3], 255);
    }
    // Transparent: the top left pixel's colour becomes texel 0.
    QImage keyed(4, 4, QImage::Format_RGB32);
    keyed.fill(qRgb(255, 0, 255));
    keyed.setPixel(2, 1, qRgb(10, 20, 30));
    ASSERT_TRUE(GLImageToPixels(keyed, true, pixels));
    EXPECT_EQ(pixels.Rgba[0] | pixels.Rgba[1] | pixels.Rgba[2] | pixels.Rgba[3], 0);
    EXPECT_EQ(pixels.Rgba[(1 * 4 + 2) * 4 + 3], 255);

    EXPECT_FALSE(GLImageToPixels(QImage(), false, pixels));
    EXPECT_FALSE(GLImageToPixels(QImage(2049, 2, QImage::Format_RGB32), false, pixels));
    ASSERT_TRUE(GLImageToPixels(QImage(2048, 3, QImage::Format_RGB32), false, pixels));
    EXPECT_EQ(pixels.Width, 1024u);
    EXPECT_EQ(pixels.Height, 4u);
}

TEST_F(ViewTest, ImagesAreUploadedOnceAndLookedUpByName) {
    QImage bitmap(100, 60, QImage::Format_RGB32);
    bitmap.fill(qRgb(0, 128, 0));
    bitmap.setPixel(99, 49, qRgb(255, 0, 0));
    SaveImage(bitmap, "Button_Test.png");

    const uint32_t texture = view.LoadImage(UString("Button_Test"), false);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(view.LoadImage(UString("BUTTON_TEST"), false), texture);
    EXPECT_EQ(view.ImageCount(), 1u);
    int w = 0;
    int h = 0;
    const std::vector<uint8_t> texels = TextureTexels(texture, w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    const uint8_t* corner = &texels[size_t(63 * 128 + 127) * 4];
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(texels[1], 128);

    // A missing image is not cached, so it is tried again once it is there.
    EXPECT_EQ(view.LoadImage(UString("Icon_Later"), false), 0u);
    EXPECT_EQ(view.ImageCount(), 1u);
    SaveImage(bitmap, "ICON_LATER.PNG");
    EXPECT_NE(view.LoadImage(UString("Icon_Later"), false), 0u);
    EXPECT_EQ(view.ImageCount(), 2u);
    EXPECT_TRUE(NoGLError());
}

// A button picture: light grey, the caption as a black bar at the top, a red mark in the lower half.
QImage ButtonPicture() {
    QImage image(128, 64, QImage::Format_RGB32);
    image.fill(qRgb(200, 200, 200));
    QPainter painter(&image);
    painter.fillRect(10, 6, 108, 8, Qt::black);
    painter.fillRect(50, 40, 20, 16, Qt::red);
    return image;
}

TEST(ImageRelabel, PaintsTheOldCaptionOverAndCentresTheNewOne) {
    QImage image = ButtonPicture();
    GLImageRelabel(image, "Karte");
    // The bar's ends are background now; the new caption's ink is near the middle of the top part.
    EXPECT_EQ(image.pixel(12, 10), qRgb(200, 200, 200));
    EXPECT_EQ(image.pixel(115, 10), qRgb(200, 200, 200));
    int left = 128;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (qRed(image.pixel(x, y)) < 64 && qGreen(image.pixel(x, y)) < 64) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    EXPECT_NEAR((left + right) / 2.0, 64, 3);
    EXPECT_GE(left, 20);
    EXPECT_LT(bottom, 30);
    // The rest of the picture is as it was.
    EXPECT_EQ(image.pixel(60, 48), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 10), qRgb(200, 200, 200));
}

struct TranslatedViewTest : ViewTest {
    TranslatedViewTest() {
        language = std::make_unique<TLanguageForm>(UString((TestDataDir() + "/language").c_str()));
        LanguageForm = language.get();
    }
    ~TranslatedViewTest() override { LanguageForm = nullptr; }
    std::unique_ptr<TLanguageForm> language;
};

TEST_F(TranslatedViewTest, AButtonImageCarriesTheTranslatedCaption) {
    SaveImage(ButtonPicture(), "Button_Map_Day.png");
    SaveImage(ButtonPicture(), "Icon_Map.png");
    const auto topTexel = [&](uint32_t texture) {
        int w = 0;
        int h = 0;
        const std::vector<uint8_t> texels = TextureTexels(texture, w, h);
        return int(texels[size_t(10 * 128 + 12) * 4]); // red of the bar's left end
    };
    // English: the picture as it is.
    EXPECT_EQ(topTexel(view.LoadBitmapTexture(UString("button_map_day"), false)), 0);

    language->SelectLanguage(UString("German"));
    language->InstallAsShellTranslator();
    EXPECT_EQ(topTexel(view.LoadBitmapTexture(UString("button_map_day"), false)), 200);
    // Only "button_" images carry captions.
    EXPECT_EQ(topTexel(view.LoadBitmapTexture(UString("icon_map"), false)), 0);
    EXPECT_TRUE(NoGLError());
}

} // namespace
