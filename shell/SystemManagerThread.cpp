// The field preload, the start and stop of the guidance engine, the runline recalculation with the
// placement of the simulated vehicle, the restart of the program, and helpers the pages share.

#include "SystemManager.h"

#include "DesignSurface.h"
#include "GPSFarm.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "UPlatform.h"
#include "UShellServices.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

namespace {

// The waits of the engine's stop and restart: steps of half a second, window messages handled between.
constexpr double kStopStepSeconds = 0.5;
constexpr int kRestartSteps = 3;

} // namespace

SystemManagerLoadThread::~SystemManagerLoadThread() {
    RequestStop();
    Stop(DestructorStopMilliseconds);
}

bool SystemManagerLoadThread::Begin() {
    if (IsRunning()) return false;
    stop_ = false;
    progress_ = 0.0;
    return Start();
}

bool SystemManagerLoadThread::Run() {
    progress_ = 0.0;
    if (farms_ == nullptr) return false;
    farms_->PreloadFields(stop_, [this](double fraction) { progress_ = fraction; });
    return !stop_.load();
}

bool SystemManagerLoadThread::OnStop() {
    stop_ = true;
    return true;
}

double SystemManager::LoadProgress(bool hurry) {
    if (hurry) loadThread_.SetPriority(0);
    return loadThread_.IsRunning() ? loadThread_.Progress() : 1.0;
}

bool SystemManager::LoadThreadRunning() const {
    return loadThread_.IsRunning();
}

bool SystemManager::ThreadsRunning() const {
    return loadThread_.IsRunning() || Guide().Thread().IsRunning();
}

bool SystemManager::StopLoadThread() {
    if (!loadThread_.IsRunning()) return true;
    loadThread_.RequestStop();
    // It stops before its next field; a field being read is read to its end.
    for (int step = 0; step < kPreloadStopSteps && loadThread_.IsRunning(); ++step)
        SleepProcessing(kStopStepSeconds);
    if (!loadThread_.IsRunning()) return true;
    const bool stopped = loadThread_.Stop(static_cast<int32_t>(kStopStepSeconds * 1000));
    if (!stopped) std::fprintf(stderr, "The field preload did not stop; it is left to end by itself.\n");
    return stopped;
}

bool SystemManager::StartGuidance() {
    SetDisplayMode(ColorMode);
    SetGuiThread();
    return Guide().Start();
}

bool SystemManager::StopGuidance() {
    GuideData& data = Guide().Data();
    if (GPSJob* job = data.CurrentJob()) job->Save();
    GuideThread& thread = Guide().Thread();
    if (!thread.IsRunning() && !loadThread_.IsRunning()) return false;
    StopLoadThread();
    // The receivers are told to sleep, then the engine stops.
    Guide().ReceiverCommand(0, 2);
    Guide().ReceiverCommand(1, 2);
    Guide().Stop();
    return true;
}

bool SystemManager::RestartGuidance(bool simulate) {
    StopGuidance();
    for (int step = 0; step < kRestartSteps && ThreadsRunning(); ++step)
        SleepProcessing(kStopStepSeconds);
    ::SimulateMode = simulate;
    CanSimulated = simulate;
    return StartGuidance();
}

SimulatorStart FindSimulatorStart(GPSField& field, GPSJob* job, bool levelling) {
    SimulatorStart start;
    GPSLayout& layout = field.Layout();
    const bool runline = layout.Runlines.Count() > 0 && layout.HasCurrentRunline();
    GPSRunline* line = runline ? &layout.CurrentRunline() : nullptr;
    if (line != nullptr && line->Count() > 0) {
        const GPSPoint& a = line->At(0);
        start.Placed = start.HasHeading = true;
        if (line->Count() == 1) {
            start.Position = UVector::Coord2(a.x, a.y);
            start.Heading = 0;
        } else {
            const GPSPoint& b = line->At(1);
            const double angle = std::atan2(b.y - a.y, b.x - a.x);
            start.Heading = WrapDegrees(90.0 - angle * 180.0 / std::numbers::pi);
            // The layout's offset lies to the right of the line, looking along it.
            const UVector::Coord2 offset = UVector::Coord2(0.0, -layout.Offset).Rotate(URadian(angle));
            start.Position = UVector::Coord2(a.x + offset.x, a.y + offset.y);
        }
    } else {
        for (uint32_t i = 0; i < layout.Perimeters.Count(); ++i) {
            GPSPerimeter& perimeter = layout.Perimeters.At(i);
            if (perimeter.Count() == 0) continue;
            start.Placed = true;
            start.Position = UVector::Coord2(perimeter.At(0).x, perimeter.At(0).y);
        }
        if (!start.Placed && job != nullptr) {
            job->Load(false);
            const auto place = [&start](const GPSPoint& p, bool height) {
                start.Placed = true;
                start.Position = UVector::Coord2(p.x, p.y);
                start.HasHeight = height;
                start.Height = p.z;
            };
            if (job->Count() > 0) {
                const GPSPoint& p = job->At(0);
                place(p, std::fabs(p.z) > 1.0);
            } else if (job->Map.Surface.Count() > 0) {
                place(job->Map.Surface.At(0), true);
            } else if (job->Map.Layers.Count() > 0 && job->Map.Layers.At(0).Boundary.Count() > 0) {
                place(job->Map.Layers.At(0).Boundary.At(0), true);
            }
        }
    }
    if (start.Placed && levelling && job != nullptr) {
        ApplicationMap_Point record;
        if (ApplicationMap::DesignHeightAt(record, kDisplayDesign, job->Map, start.Position)) {
            start.HasHeight = true;
            start.Height = record.z + job->Map.Offset.z;
        }
    }
    return start;
}

void SystemManager::RecalculateRunlines(bool placeSimulator) {
    ShowWaitMessage(Translate(UString("Calculating Runlines. Please wait...")),
                    Translate(UString("Calculating Runlines")), UString(), nullptr);
    Guide().RebuildLayout();
    // The 3D view's full redraw joins here once the view is built.
    GuideData& data = Guide().Data();
    GuideThread& thread = Guide().Thread();
    GPSField* field = data.CurrentField();
    if (placeSimulator && ::SimulateMode && field != nullptr) {
        const bool levelling = (data.CurrentImplement()->Setup().GuideMode & RecordInputs::kLevelling) != 0;
        const SimulatorStart start = FindSimulatorStart(*field, data.CurrentJob(), levelling);
        // The simulator belongs to the guidance thread: it is placed while the thread does not run (the
        // start-up's load comes before the engine starts). A running engine keeps its position.
        if (start.Placed && !thread.IsRunning()) {
            VehicleState& state = thread.VehicleNode().State();
            state.x = start.Position.x;
            state.y = start.Position.y;
            if (start.HasHeight) state.z = start.Height;
            if (start.HasHeading) state.Attitude.z = start.Heading;
            data.CurrentVehicle()->State() = state;
        }
    }
    HideWaitMessage();
}

void SystemManager::Restart() {
    restartRequested_ = true;
    if (MainForm != nullptr) MainForm->close();
}

void SystemManager::UnloadAllTrails() {
    if (SystemKind != 2) return;
    GPSFarmList& farms = Guide().Data().Farms;
    // Only the GUI thread stops the preload; the farm list's lock keeps any other caller apart from it.
    if (!IsGuiThread()) {
        farms.UnloadTrails();
        return;
    }
    const bool preloading = loadThread_.IsRunning();
    StopLoadThread();
    farms.UnloadTrails();
    if (preloading) loadThread_.Begin();
}

double StepToNextMultiple(double value, double step, double limit) {
    if (step > 0) {
        if (value + step <= limit) value = step * std::floor(value / step + 1.5);
    } else if (step < 0) {
        const double size = std::fabs(step);
        if (value - size >= limit) value = size * std::floor(value / size - 0.5);
    }
    return value;
}
