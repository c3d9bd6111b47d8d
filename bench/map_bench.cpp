// The map on the software renderer with a whole season's coverage loaded: a job of 1,000,000 coverage
// records (10 operations over a field of 100 passes of 12 m, 1,000 m long, a record a metre) and one of
// 10,000, on a 1024 x 768 main screen.
//  (a) MainScreenFrame: one frame on the GUI thread: the 3D view with its ground image, the live records
//      and the vehicle, and the mini-map in its 800 m square, while the vehicle drives on at 6 m/s and
//      records coverage. Goal: median under 30 ms at 1,000,000 records, within 1.5 times the 10,000 figure.
//  (b) GroundImage and CoverageImage: one 1024 x 512 ground image and one 512 x 512 coverage image for
//      section control, each in its view's thread. Goal: under 150 ms each at 1,000,000 records.
//  (c) Memory: the resident size the loaded views add (counters of MainScreenFrame), with the bytes of
//      the trail copies and the vertices of the GPU-side blocks.
// Run on request, in a Release build, under Xvfb: xvfb-run -a build-rel/map_bench

#include "MapCoverageCache.h"
#include "MapView3D.h"
#include "SystemManager.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <GL/gl.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double ResidentMegabytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Application {
    Application() {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        app = std::make_unique<QApplication>(argc, argv);
        InstallSystem(&system, nullptr);
    }
    int argc = 1;
    char name[10] = "map_bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    SystemManager system;
};

Application& TheApplication() {
    static Application* application = new Application; // lives to the end: Mesa's contexts go with the process
    return *application;
}

constexpr double kPassWidth = 12;
constexpr int kPassRecords = 1000;
constexpr int kPasses = 100;
constexpr double kSpeed = 6;        // m/s
constexpr double kFrameStep = 0.3;  // metres a 50 ms frame

// The record of index i of the season: operation after operation over the same passes, each operation
// 1.2 m across from the last; every 250 m the left half of the sections is off for 20 m.
GPSPoint SeasonRecord(uint64_t i) {
    const uint64_t operation = i / (uint64_t(kPasses) * kPassRecords);
    const uint64_t pass = (i / kPassRecords) % kPasses;
    const int along = int(i % kPassRecords);
    const bool north = pass % 2 == 0;
    GPSPoint p;
    p.x = double(pass) * kPassWidth + double(operation % 10) * 1.2;
    p.y = north ? along : kPassRecords - 1 - along;
    p.Second.x = kPassWidth;
    p.Flags = along == 0 ? 0 : GPSPoint::kJoined;
    p.Sections.SetAll(true);
    if (along % 250 >= 230)
        for (uint16_t c = 0; c < 128; ++c)
            p.Sections.Set(c, false);
    return p;
}

// The main screen's context and framebuffer, on the GUI thread.
struct MainScreen {
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    MainScreen() {
        surface.create();
        context.create();
        context.makeCurrent(&surface);
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setInternalTextureFormat(GL_RGBA8);
        fbo = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, format);
    }
    ~MainScreen() {
        context.makeCurrent(&surface);
        fbo.reset();
        context.doneCurrent();
    }
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

// A loaded job: the main screen's 3D view (and its ground view) and the coverage view of section
// control, each with its own copy of the trail as their syncs make them.
struct Season {
    explicit Season(uint64_t records) : records(records) {
        TheApplication();
        rssBefore = ResidentMegabytes();
        screen = std::make_unique<MainScreen>();
        main = std::make_unique<MapView3D>();
        coverage = std::make_unique<MapView2D>();
        for (uint64_t i = 0; i < records; ++i) {
            const GPSPoint p = SeasonRecord(i + kPassRecords / 2);
            main->Trail.Append(p);
            coverage->Trail.Append(p);
        }
        next = records + kPassRecords / 2;
        rssLoaded = ResidentMegabytes();

        // 3D map viewport under the header (the top 17.5 %); the mini-map square below the header.
        const int header = int(0.175 * MainScreen::kHeight);
        main->SetViewport(0, header, MainScreen::kWidth, MainScreen::kHeight - header, MainScreen::kHeight);
        const double c = 1.1 * 0.7 * (0.175 * MainScreen::kHeight);
        const double frameY = MainScreen::kHeight - 0.175 * MainScreen::kHeight - 2 * c;
        miniX = int(0.025 * 2 * c);
        miniY = int(frameY + 0.025 * 2 * c);
        miniSide = int(0.95 * 2 * c);
        main->RecordingLive = 1;
        main->Implement.Setup().Width = kPassWidth;
        coverage->Implement.Setup().Width = kPassWidth;
        coverage->Mode = 3;
        coverage->Start();
        main->StartGround();
        Place();
    }
    ~Season() {
        screen->context.makeCurrent(&screen->surface);
        main.reset();
        coverage.reset();
        screen.reset();
    }

    // The vehicle at the implement's next record, 4 m ahead of it on the pass.
    void Place() {
        const GPSPoint at = SeasonRecord(next);
        const bool north = (next / kPassRecords) % 2 == 0;
        const double dir = north ? 1 : -1;
        main->ImplementPosition = UVector::Coord2(at.x, at.y - dir * (1 - travelled));
        main->VehiclePosition = UVector::Coord2(at.x, main->ImplementPosition.y + dir * 4);
        main->Heading = URadian(north ? 0.0 : UPi);
        main->Vehicle.State().x = main->VehiclePosition.x;
        main->Vehicle.State().y = main->VehiclePosition.y;
        main->Vehicle.State().Velocity.y = kSpeed;
        main->Implement.State().x = main->ImplementPosition.x;
        main->Implement.State().y = main->ImplementPosition.y;
    }

    // Drives on a frame's distance, recording a record each metre.
    void Drive() {
        travelled += kFrameStep;
        while (travelled >= 1) {
            travelled -= 1;
            main->Trail.Append(SeasonRecord(next));
            ++next;
        }
        Place();
    }

    // One main screen frame: the 3D map, then the mini-map (800 m square) over it.
    void Frame() {
        screen->context.makeCurrent(&screen->surface);
        screen->fbo->bind();
        glViewport(0, 0, MainScreen::kWidth, MainScreen::kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        main->DrawPerspective();
        glFinish();
        const auto mini = Clock::now();
        glViewport(miniX, miniY, miniSide, miniSide);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-400, 400, -400, 400, -0.5, 0.5);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        main->DrawMiniMap();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glFinish();
        lastMiniMs = Milliseconds(Clock::now() - mini);
    }

    bool GroundSettled() const { return main->GroundTexture != 0 && !main->GroundPending && !main->Ground.IsBusy(); }

    uint64_t records;
    uint64_t next = 0;
    double travelled = 0;
    double lastMiniMs = 0; // of the last frame, its mini-map
    double rssBefore = 0;
    double rssLoaded = 0;
    int miniX = 0;
    int miniY = 0;
    int miniSide = 0;
    std::unique_ptr<MainScreen> screen;
    std::unique_ptr<MapView3D> main;
    std::unique_ptr<MapView2D> coverage;
};

// One season at a time, freed by each benchmark's teardown while Qt still runs (its thread storage is
// gone by the time static objects are destroyed).
std::unique_ptr<Season> season;

Season& TheSeason(uint64_t records) {
    if (!season || season->records != records) {
        season.reset();
        season = std::make_unique<Season>(records);
    }
    return *season;
}

void FreeSeason(const benchmark::State&) {
    season.reset();
}

bool WaitIdle(const MapView2D& view) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (view.IsBusy()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void BM_MainScreenFrame(benchmark::State& state) {
    Season& s = TheSeason(uint64_t(state.range(0)));
    if (!s.screen->fbo->isValid()) {
        state.SkipWithError("no OpenGL context (is there an X server?)");
        return;
    }
    // The first frame makes the GPU-side blocks the mini-map shows; then the ground image settles.
    const auto first = Clock::now();
    s.Frame();
    const double firstMs = Milliseconds(Clock::now() - first);
    for (int i = 0; i < 2000 && !s.GroundSettled(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s.Frame();
    }
    const double rssWarm = ResidentMegabytes();

    std::vector<double> frames;
    std::vector<double> minis;
    const uint32_t requests = MapGroundRequests.load();
    for (auto _ : state) {
        s.Drive();
        const auto t0 = Clock::now();
        s.Frame();
        const double ms = Milliseconds(Clock::now() - t0);
        frames.push_back(ms);
        minis.push_back(s.lastMiniMs);
        state.SetIterationTime(ms / 1000);
        // The rest of the 50 ms tick, as the program leaves it to the threads.
        if (ms < 50) std::this_thread::sleep_for(std::chrono::microseconds(int((50 - ms) * 1000)));
    }
    state.counters["median_ms"] = Median(frames);
    state.counters["max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["mini_median_ms"] = Median(minis);
    state.counters["first_ms"] = firstMs;
    state.counters["ground_images"] = MapGroundRequests.load() - requests;
    state.counters["rss_views_mb"] = rssWarm - s.rssBefore;
    state.counters["rss_lists_mb"] = s.rssLoaded - s.rssBefore;
    state.counters["trail_mb"] = double(s.main->Trail.BytesHeld()) / (1024 * 1024);
    state.counters["main_vertices"] = double(s.main->CoverageCache().VerticesHeld());
    state.counters["ground_vertices"] = double(s.main->Ground.CoverageCache().VerticesHeld());
}
BENCHMARK(BM_MainScreenFrame)->Arg(10000)->Arg(1000000)->Iterations(300)->UseManualTime()->Teardown(FreeSeason)->Unit(benchmark::kMillisecond);

void BM_GroundImage(benchmark::State& state) {
    Season& s = TheSeason(uint64_t(state.range(0)));
    for (int i = 0; i < 2000 && !s.GroundSettled(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s.Frame();
    }
    std::vector<double> images;
    for (auto _ : state) {
        // A turn of the map by hand asks for a new image at the next frame; it is timed from that frame's
        // start to the ground view's idle.
        s.main->Invalidate();
        const auto t0 = Clock::now();
        s.Frame();
        if (!WaitIdle(s.main->Ground)) {
            state.SkipWithError("the ground view did not finish");
            return;
        }
        const double ms = Milliseconds(Clock::now() - t0);
        images.push_back(ms);
        state.SetIterationTime(ms / 1000);
        s.Frame(); // takes the image
    }
    state.counters["median_ms"] = Median(images);
    state.counters["max_ms"] = images.empty() ? 0 : *std::max_element(images.begin(), images.end());
}
BENCHMARK(BM_GroundImage)->Arg(10000)->Arg(1000000)->Iterations(20)->UseManualTime()->Teardown(FreeSeason)->Unit(benchmark::kMillisecond);

void BM_CoverageImage(benchmark::State& state) {
    Season& s = TheSeason(uint64_t(state.range(0)));
    MapView2D& view = *s.coverage;
    std::vector<double> images;
    uint64_t at = s.records / 2;
    for (auto _ : state) {
        // The look-ahead point 10 m on each time, as section control asks for a new image.
        at += 10;
        const GPSPoint p = SeasonRecord(at);
        {
            std::lock_guard<UCriticalSection> lock(view);
            view.SetViewSize(512, 512);
            view.MinWidth = 4 * kPassWidth;
            view.ViewHeight = 4 * kPassWidth;
            view.Rotation = URadian(0);
            view.Centre = UVector::Coord2(p.x, p.y);
        }
        const auto t0 = Clock::now();
        view.RequestRedraw();
        if (!WaitIdle(view)) {
            state.SkipWithError("the coverage view did not finish");
            return;
        }
        const double ms = Milliseconds(Clock::now() - t0);
        images.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["median_ms"] = Median(images);
    state.counters["max_ms"] = images.empty() ? 0 : *std::max_element(images.begin(), images.end());
    state.counters["coverage_vertices"] = double(view.CoverageCache().VerticesHeld());
    state.counters["trail_mb"] = double(view.Trail.BytesHeld()) / (1024 * 1024);
}
BENCHMARK(BM_CoverageImage)->Arg(10000)->Arg(1000000)->Iterations(40)->UseManualTime()->Teardown(FreeSeason)->Unit(benchmark::kMillisecond);

} // namespace
