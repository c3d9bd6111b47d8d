#pragma once

// One QApplication for a test program that draws with OpenGL: on the X server around the tests (xcb,
// Mesa's software renderer), never on the offscreen platform, where QOpenGLWidget has no context. Include
// it once per test program, instead of ui/QtTestApplication.h.
//
// Drawing tests check chosen pixels with a tolerance, never whole golden images; pictures for people to
// look at go to "gl-artefacts" beside the test program, in the build folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QString>
#include <QSurfaceFormat>

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

// Mesa unloads its driver at exit, and LeakSanitizer then reports what the driver's module held as
// leaks from an unknown module. Keeping every library loaded leaves the reports readable.
extern "C" int dlclose(void*) noexcept {
    return 0;
}

class GLTestApplication : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        // The accessibility bridge would look for a session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "gl_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

inline const auto* const glTestEnvironment = ::testing::AddGlobalTestEnvironment(new GLTestApplication);

// The current context is one the legacy calls work in: a compatibility profile (or a version below 3.2,
// which has no profiles).
inline ::testing::AssertionResult CompatibilityContext() {
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    if (context == nullptr) return ::testing::AssertionFailure() << "no current OpenGL context";
    const QSurfaceFormat format = context->format();
    const bool legacy =
        format.profile() == QSurfaceFormat::CompatibilityProfile || format.version() < qMakePair(3, 2);
    if (!legacy)
        return ::testing::AssertionFailure()
               << "a core profile " << format.majorVersion() << "." << format.minorVersion();
    return ::testing::AssertionSuccess();
}

// glGetError is clear (and stays clear for the next check).
inline ::testing::AssertionResult NoGLError() {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return ::testing::AssertionSuccess();
    while (glGetError() != GL_NO_ERROR) {
    }
    return ::testing::AssertionFailure() << "glGetError() 0x" << std::hex << error;
}

// The pixel at x, y (from the image's top left) is within 2 of the colour in every channel.
inline ::testing::AssertionResult PixelNear(const QImage& image, int x, int y, QColor expected,
                                            int tolerance = 2) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the image";
    const QColor got = image.pixelColor(x, y);
    const bool near = std::abs(got.red() - expected.red()) <= tolerance &&
                      std::abs(got.green() - expected.green()) <= tolerance &&
                      std::abs(got.blue() - expected.blue()) <= tolerance &&
                      std::abs(got.alpha() - expected.alpha()) <= tolerance;
    if (near) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << qPrintable(got.name(QColor::HexArgb)) << ", expected "
           << qPrintable(expected.name(QColor::HexArgb));
}

// The same for a point in page coordinates (origin bottom left, Y up) of an image of the page's height.
inline ::testing::AssertionResult PagePixelNear(const QImage& image, int x, int y, QColor expected,
                                                int tolerance = 2) {
    return PixelNear(image, x, image.height() - 1 - y, expected, tolerance);
}

// A point of a page (origin bottom left) and the colour expected there.
struct PageSpot {
    int x;
    int y;
    QColor colour;
};

inline void ExpectPagePixels(const QImage& image, std::initializer_list<PageSpot> spots) {
    for (const PageSpot& spot : spots)
        EXPECT_TRUE(PagePixelNear(image, spot.x, spot.y, spot.colour));
}

// A widget that asks for a core profile, in which the legacy calls fail: views must refuse it.
inline void AskForCoreProfile(QOpenGLWidget& widget) {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    widget.setFormat(format);
    widget.resize(32, 32);
}

// Saves a picture for people to look at; returns its path.
inline std::string SaveArtefact(const QImage& image, const std::string& name) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = self.parent_path() / "gl-artefacts";
    std::filesystem::create_directories(folder, error);
    const std::string path = (folder / (name + ".png")).string();
    image.save(QString::fromStdString(path));
    return path;
}
