// Drawing a run-screen-sized widget tree on the software renderer: 200 frames, buttons and labels with
// texture-font text on a 1024 x 768 view. The map shares the 50 ms frame, so the widgets should take a
// few milliseconds. Run under Xvfb: xvfb-run -a build/gui_bench

#include "GUIButton.h"
#include "GUIDraw.h"
#include "GUILabel.h"
#include "GUIPage.h"
#include "GUI_Main.h"
#include "GuideMain.h"
#include "MapView3D.h"
#include "SystemManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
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


// The whole run screen at 1024 x 768: the 3D map over a season of a million coverage records (its ground
// image from the ground thread), the mini-map, the header and the engage menu with the main menu open.
// Each frame is timed by itself: median and 99th percentile.
struct RunScreen : Application {
    static constexpr int kRecords = 1000000;
    static constexpr int kPassRecords = 1000;

    RunScreen() {
        InstallSystem(&system, &guide);
        system.ViewSubMap = true;
        window.resize(1024, 768);
        screen.MapView = &map;
        screen.SubMap = [] { return true; };
        screen.EngageMenu.State = [] {
            GUI_EngageState s;
            s.VehicleController = true;
            s.VehicleCanEngage = true;
            s.RunHoldRow = true;
            s.Simulate = true;
            return s;
        };
        // Passes of 1 km, 12 m apart, side by side.
        for (int i = 0; i < kRecords; ++i) {
            GPSPoint p;
            const int pass = i / kPassRecords;
            const int along = i % kPassRecords;
            p.x = pass * 12.0;
            p.y = pass % 2 == 0 ? along : kPassRecords - 1 - along;
            p.Second.x = 12;
            p.Flags = along == 0 ? 0 : GPSPoint::kJoined;
            p.Sections.SetAll(true);
            map.Trail.Append(p);
        }
        map.Implement.Setup().Width = 12;
        map.VehiclePosition = UVector::Coord2(500 * 12.0 + 6, 500);
        map.ImplementPosition = UVector::Coord2(500 * 12.0 + 6, 496);
        screen.SetViewRect(0, 0, 1024, 768, 768);
        valid = screen.CreateView(&window);
        screen.SetMenu(&screen.EngageMenu.MainMenu);
        GUI_HeaderValues values;
        values.Engage = true;
        values.Receivers[0] = {true, true, true, 12, 8, 0, 1, 0.012, 0.02};
        values.TrailLoaded = true;
        values.CoveredArea = 12e6;
        screen.Header.Refresh(values);
        if (valid) map.StartGround();
    }
    SystemManager system;
    GuideMain guide;
    GUIViewWidget window;
    MapView3D map;
    GUI_Main screen;
    bool valid = false;
};

void BM_RunScreenFrame(benchmark::State& state) {
    static RunScreen* run = new RunScreen; // lives to the end: Mesa's contexts go with the process
    if (!run->valid) {
        state.SkipWithError("no OpenGL view (is there an X server?)");
        return;
    }
    run->window.makeCurrent();
    // Warming up: the first frames ask for the ground image and build the caches; each waits (bounded)
    // for the ground thread, so that the timed frames are the steady state.
    for (int i = 0; i < 30; ++i) {
        run->screen.Render();
        glFinish();
        for (int wait = 0; wait < 5000 && run->map.Ground.IsBusy(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run->screen.Render();
        glFinish();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["median_ms"] = frames[frames.size() / 2];
        state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    }
}
BENCHMARK(BM_RunScreenFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
