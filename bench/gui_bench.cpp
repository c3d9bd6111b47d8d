// Drawing a run-screen-sized widget tree on the software renderer: 200 frames, buttons and labels with
// texture-font text on a 1024 x 768 view. The map shares the 50 ms frame, so the widgets should take a
// few milliseconds. Run under Xvfb: xvfb-run -a build/gui_bench

#include "GUIButton.h"
#include "GUIDraw.h"
#include "GUILabel.h"
#include "GUIPage.h"
#include "SystemManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A panel as the run screen has them (a status box, a menu block): a translucent rounded background,
// four image buttons and five labels of status text.
struct Panel : GUIFrame {
    Panel() {
        OnDraw = [](GUIObject& o) {
            GUIBlend(true);
            GUIDrawRoundedRectangle(0, 0, o.width, o.height, 8, 0x80404040, 0xFFFFFFFF);
            GUIBlend(false);
        };
        for (int i = 0; i < 4; ++i) {
            buttons[i].Image = UString("Button_Bench");
            buttons[i].SetRect(4 + (i % 2) * 48.0f, 4 + (i / 2) * 48.0f, 44, 44);
            Add(&buttons[i]);
        }
        for (int i = 0; i < 5; ++i) {
            labels[i].Text = UString::Format("Swath %u: 12.%u m", unsigned(i + 1), unsigned(i));
            labels[i].SetRect(50, 112 + i * 16.0f, 92, 14);
            labels[i].HAlign = 1;
            labels[i].VAlign = 2;
            Add(&labels[i]);
        }
    }
    GUIButton buttons[4];
    GUILabel labels[5];
};

// The application comes before every widget.
struct Application {
    Application() {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        app = std::make_unique<QApplication>(argc, argv);
    }
    int argc = 1;
    char name[10] = "gui_bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

struct Screen : Application {
    Screen() {
        InstallSystem(&system, nullptr);
        QImage picture(76, 76, QImage::Format_RGB32);
        picture.fill(qRgb(40, 90, 160));
        QPainter(&picture).fillRect(10, 10, 56, 56, Qt::white);
        picture.save(folder.filePath("Button_Bench.png"));
        page.View.ImageFolder = UString(folder.path().toUtf8().constData());
        widget.resize(1024, 768);
        page.SetViewRect(0, 0, 1024, 768, 768);
        // 20 panels of 10 widgets: 200 frames, buttons and labels.
        for (int i = 0; i < 20; ++i) {
            panels[i].SetRect(4 + 102.0f * (i % 10), 100 + 200.0f * (i / 10), 100, 196);
            page.Add(&panels[i]);
        }
        valid = page.CreateView(&widget);
    }
    SystemManager system;
    QTemporaryDir folder;
    GUIViewWidget widget;
    GUIPage page;
    Panel panels[20];
    bool valid = false;
};

Screen& TheScreen() {
    static Screen* screen = new Screen; // lives to the end: Mesa's contexts go with the process
    return *screen;
}

void BM_RunScreenWidgets(benchmark::State& state) {
    Screen& screen = TheScreen();
    if (!screen.valid) {
        state.SkipWithError("no OpenGL view (is there an X server?)");
        return;
    }
    screen.widget.makeCurrent();
    for (auto _ : state) {
        screen.page.Render();
        glFinish();
    }
    state.counters["widgets"] = 200;
}
BENCHMARK(BM_RunScreenWidgets)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
