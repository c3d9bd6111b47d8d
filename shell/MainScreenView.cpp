/*
 * Joins the run screen page and its 3D map to the guidance data and to one OpenGL widget. The
 * constructor mostly installs callbacks that look up the current vehicle, implement and modes when
 * they are called, so a changed selection needs no rewiring. Create must succeed before the map's
 * ground work starts; after that Refresh pushes model and alert settings in, and Render merely
 * asks the widget to repaint. Pointer and viewport calls arrive in window pixels and are shifted
 * by the stored rectangle.
 */
#include "MainScreenView.h"

#include "GPSFarm.h"
#include "GUIView.h"
#include "GuideMain.h"
#include "RunModes.h"
#include "SystemManager.h"
#include "UClock.h"
#include "UShellServices.h"

#include <cmath>

// Fields without a source are left as the caller passed them: with no vehicle, Speed and
// VehicleXte are not written, and likewise for the implement, farm, field and job.
void GatherHeaderValues(GUI_HeaderValues& v) {
    GuideMain& guide = Guide();
    GuideData& data = guide.Data();
    v.Now = TickMicroseconds();
    v.Engage = guide.CanEngage();
    VehicleTypeStatic* vehicle = data.CurrentVehicle();
    ImplementTypeStatic* implement = data.CurrentImplement();
    v.Simulate = SimulateMode.load();
    if (vehicle != nullptr) {
        v.VehicleXte = vehicle->State().XTrack;
        v.Speed = vehicle->State().Velocity.y;
        v.DemandedAngle = vehicle->State().Demanded.Angle;
    }
    if (implement != nullptr) {
        const uint32_t mode = implement->Setup().GuideMode;
        v.ImplementGuidance = (mode & 0x01) != 0;
        v.VerticalForImplement = (mode & 0x04) != 0;
        v.ImplementXte = implement->State().XTrack;
    }
    // Bounded by the two header rows as well as by the receivers present, so a third receiver is
    // ignored.
    for (uint32_t r = 0; r < 2 && r < data.Receivers.Count(); ++r) {
        GPS::Receiver& receiver = data.Receivers.Get(r);
        GUI_HeaderValues::Receiver& row = v.Receivers[r];
        row.Configured = r < data.Ports.Count() && data.Ports.Get(r).settings.Port != 0;
        // The pages' copy holds the receiver's state, not its port (the engine's own): the state says
        // whether the receiver is heard and adequate.
        row.Valid = receiver.present != 0;
        row.StrictValid = receiver.present != 0 && receiver.adequate != 0;
        row.Gps = receiver.satellites.usedGps;
        row.Glonass = receiver.satellites.usedGlonass;
        row.Beidou = receiver.satellites.usedBeidou;
        // Without a radio entry the age becomes 999 rather than 0, which would read as a fresh
        // correction.
        row.CorrectionAge = receiver.radios.Count() > 0 ? receiver.radios.Get(0).age : 999;
        row.Horizontal = receiver.sigma.x;
        row.Vertical = receiver.sigma.z;
        if (r == 0) {
            v.OffsetX = receiver.offset.x;
            v.OffsetY = receiver.offset.y;
        }
    }
    // Depends on both rows being filled above: only the second receiver having a port makes it
    // true.
    v.ImplementOnly = !v.Receivers[0].Configured && v.Receivers[1].Configured;
    if (GPSFarm* farm = guide.CurrentFarm()) v.Farm = farm->Name();
    if (GPSField* field = guide.CurrentField()) v.Field = field->Name();
    if (GPSJob* job = guide.CurrentJob()) {
        v.Job = job->Name();
        v.TrailLoaded = job->IsLoaded();
        // The area is read only from a loaded job, so TrailLoaded must be set first.
        if (v.TrailLoaded) v.CoveredArea = job->CoveredArea();
    }
}

MainScreenView::MainScreenView(QWidget* parent) {
    Window = new GUIViewWidget(parent);
    Window->setObjectName("MainScreen");
    // The main window takes the pointer and forwards it.
    Window->setAttribute(Qt::WA_TransparentForMouseEvents);
    Window->OnPaint = [this] { Screen.Render(); };
    // Screen keeps a plain pointer to Map. Map is declared before Screen in the class, so it is
    // destroyed after it and the pointer outlives its user.
    Screen.MapView = &Map;
    Screen.SubMap = [] { return System().ViewSubMap; };
    Screen.GuideMode = [] {
        ImplementTypeStatic* implement = Guide().Data().CurrentImplement();
        return implement != nullptr ? implement->Setup().GuideMode : 0u;
    };
    Screen.Header.Gather = GatherHeaderValues;
    Screen.Alert.Alert = [] { return &Guide().Alert(); };
    Screen.EngageMenu.Zoom = [this](double factor, bool in) { in ? Map.ZoomIn(factor) : Map.ZoomOut(factor); };
    Screen.EngageMenu.RunHoldPressed = [] { RunHold = !RunHold.load(); };
    Screen.EngageMenu.State = [] {
        GUI_EngageState s;
        GuideMain& guide = Guide();
        GuideData& data = guide.Data();
        ImplementTypeStatic* implement = data.CurrentImplement();
        const uint32_t mode = implement != nullptr ? implement->Setup().GuideMode : 0;
        // Either of two mode bits shows the row. Mode 0x09, for example, gives 0x09 & 0x18 = 0x08,
        // so the row shows, and its lowest bit also sets ImplementController.
        s.RunHoldRow = (mode & 0x18) != 0;
        s.Running = RunHold.load();
        s.VehicleEngaged = data.VehicleEngaged;
        s.VehicleController = true;
        s.VehicleCanEngage = guide.CanEngage();
        s.ImplementEngaged = data.ImplementEngaged;
        s.ImplementController = (mode & 0x01) != 0;
        s.ImplementCanEngage = guide.CanEngage();
        s.MultiRunlines = System().ViewMultiRunlines;
        s.Simulate = SimulateMode.load();
        return s;
    };
}

MainScreenView::~MainScreenView() {
    Map.Stop();
    Screen.View.Release();
}

bool MainScreenView::Create() {
    const bool made = Screen.CreateView(Window);
    // Ground work begins only once the view exists; on failure the map is left unstarted and the
    // caller gets false.
    if (made) Map.StartGround();
    return made;
}

// The map and the alert inputs are brought up to date before Screen.Refresh, so the page does not
// refresh on the previous round's settings. Without a field the trigger mode falls back to 0.
void MainScreenView::Refresh() {
    Map.SyncFromModel(false);
    Guide().UpdateAlert();
    Screen.Alert.WarningOn = System().WarningEnable;
    Screen.Alert.WarningDistance = System().WarningDistance;
    const GPSField* field = Guide().Data().CurrentField();
    Screen.Alert.TriggerMode = field != nullptr ? field->TriggerSettings.Mode : 0;
    Screen.Alert.ColourMode = System().ColorMode;
    Screen.Refresh();
}

void MainScreenView::SetViewRect(int left, int top, int width, int height, int) {
    rect_ = QRect(left, top, width, height);
    Window->setGeometry(rect_);
    Window->setVisible(width > 0 && height > 0);
    // The page starts at 0, 0 because the widget itself already sits at left, top. Sizes are
    // clamped before the cast: a width of -5 would otherwise become 4294967291.
    Screen.SetViewRect(0, 0, uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)),
                       uint32_t(std::max(height, 0)));
}

bool MainScreenView::PointerEvent(int x, int y, bool left, bool right) {
    return Screen.PointerEvent(x - rect_.left(), y - rect_.top(), left, right);
}

void MainScreenView::SetMenu(void* menu) { Screen.SetMenu(static_cast<GUIObject*>(menu)); }

void MainScreenView::Render() { Window->update(); }

// Tests against the page's last layout, whose coordinates are relative to the widget. The right
// and bottom edges are exclusive: with MapLeft 0 and MapWidth 800, 799 is inside and 800 is not.
bool MainScreenView::InViewport(int x, int y) {
    const MainScreenLayout& l = Screen.Last;
    const int wx = x - rect_.left();
    const int wy = y - rect_.top();
    return wx >= l.MapLeft && wx < l.MapLeft + l.MapWidth && wy >= l.MapTop && wy < l.MapTop + l.MapHeight;
}

void MainScreenView::RotateBy(double degrees) { Map.RotateBy(URadian(degrees * 3.14159265358979323846 / 180)); }
