// The main window's section control by coverage and prescription look-up, on every tick of the main timer.

#include "Gpsmain.h"

#include "Fieldselect.h"
#include "GPSFarm.h"
#include "Gpspage.h"
#include "Jobpage.h"
#include "Markpage.h"
#include "Operatorpage.h"
#include "Pcpage.h"
#include "Runlinepage.h"
#include "Vehiclepage.h"
#include "GuideMain.h"
#include "MainScreenView.h"
#include "MapView2D.h"
#include "SectionControl.h"
#include "SectionCoverageViews.h"
#include "SystemManager.h"
#include "UClock.h"
#include "UShellServices.h"

namespace {

// The pointer aims into the current job's own map, so callers fetch it anew for each look-up
// instead of keeping it; it is null without a job.
const UArray<ApplicationLayer>* PrescriptionLayers() {
    GPSJob* job = Guide().CurrentJob();
    return job != nullptr ? &job->Map.Layers : nullptr;
}

} // namespace

// Takes one snapshot of the implement's setup and state for the section control. The implement is
// not const because an unusable width or section list is corrected in the setup itself. The width
// test is negated so that a NaN, which fails every comparison, is replaced as well. MapAllows is
// not filled in here; UpdateSectionControl sets it.
SectionInputs SectionInputsFor(ImplementType& implement, uint32_t now, bool canSimulated) {
    ImplementSetup& setup = implement.Setup();
    ApplicatorSetup& applicator = setup.Applicator;
    const ImplementState& state = implement.State();
    // A width under 0.1 m and a list without sections are made usable, and kept so.
    if (!(setup.Width >= 0.1)) setup.Width = 0.1;
    if (applicator.Widths.Count() == 0) {
        // The single section made here spans the whole implement, so the width must have been
        // corrected before this point.
        applicator.Widths.SetCount(1);
        applicator.Widths.Get(0) = setup.Width;
    }
    SectionInputs in;
    in.GuideMode = setup.GuideMode;
    in.Now = now;
    in.Position = UVector::Coord2(state.x, state.y);
    in.Speed = state.Velocity.y;
    in.Heading = state.Attitude.z;
    in.Width = setup.Width;
    // Asked for after the corrections above, when the setup has a usable width and at least one
    // section.
    implement.Applicator.SectionBoundaries(in.Boundaries, SectionControl::kCellsPerWidth);
    in.OnTime = applicator.OnTime;
    in.OffTime = applicator.OffTime;
    in.Overlap = applicator.Overlap;
    in.OverlapGap = applicator.Action.OverlapGap;
    in.SlowSpeed = applicator.SlowSpeed;
    in.ShowFeedback = applicator.ShowFeedback;
    in.SimulateCan = canSimulated;
    // Run and Master both follow the one application state, so they are equal in a snapshot made
    // here.
    in.Run = state.Applicator.ApplicationOn != 0;
    in.Master = state.Applicator.ApplicationOn != 0;
    in.Manual = applicator.Manual.Mode;
    in.SwitchedOn = applicator.Manual.Demand;
    in.Feedback = state.Applicator.SectionFeedback;
    return in;
}

// Mode 1 means the implement, any other mode the vehicle. The mode is set before the button is
// acted on, because buttons 1 and 2 use the same handler for both and differ only by it. An
// unknown button still switches the mode.
void OpenVehicleMenuEntry(int mode, int button) {
    if (VehicleForm == nullptr) return;
    const bool implement = mode == 1;
    VehicleForm->SetImplementMode(implement ? 1 : 0);
    switch (button) {
    case 0:
        implement ? VehicleForm->ImplementButtonClick(nullptr) : VehicleForm->VehicleButtonClick(nullptr);
        break;
    case 1: VehicleForm->GainButtonClick(nullptr); break;
    case 2: VehicleForm->WheelCentreButtonClick(nullptr); break;
    case 3:
        implement ? VehicleForm->I_CANSetupButtonClick(nullptr) : VehicleForm->CANSetupButtonClick(nullptr);
        break;
    default: break;
    }
}

namespace {

// Where the run screen's menus and header lead.
void ConnectRunScreen(GUI_Main& screen) {
    // Does nothing for a form that does not exist. The form pointers are globals read when a menu
    // entry is used, not when it is connected, so pages may be created after the run screen.
    auto show = [](auto* form, int kind) {
        if (form != nullptr) form->ShowPage(kind);
    };
    GUI_MenuActions& actions = MenuActions();
    actions.GPSPage = [show] { show(GPSForm, 0); };
    actions.FieldSelect = [show] { show(FieldSelectForm, 0); };
    actions.ExitPage = [show] { show(PCForm, 0); };
    actions.OperatorPage = [show] { show(OperatorForm, 0); };
    actions.VehiclePage = [](int mode, int button) { OpenVehicleMenuEntry(mode, button); };
    // Action 0 flips the colour mode and action 1 the flat view, both saved at once; every other
    // number goes to the mark page, if there is one.
    actions.ViewAction = [](int action) {
        if (action == 0) {
            System().SetDisplayMode(!System().ColorMode);
            System().SaveSettings(false);
        } else if (action == 1) {
            System().ViewFlat = !System().ViewFlat;
            System().SaveSettings(false);
        } else if (MarkForm != nullptr) {
            MarkForm->UpdateDisplay();
            MarkForm->MarkButtonClick(nullptr);
        }
    };
    screen.Header.OpenGPSPage = [show] { show(GPSForm, 0); };
    screen.Header.OpenJobPage = [show] { show(JobForm, 1); };
    screen.EngageMenu.OpenRunlines = [show] { show(RunlineForm, 0); };
}

} // namespace

// Runs once. The view is kept even when its Create fails, so a later call returns at once without
// a second try; the main view is then left unset here, while the section control starts all the
// same.
void TMainForm::CreateMainScreen() {
    if (MainScreen) return;
    MainScreen = std::make_unique<MainScreenView>(this);
    // The handlers are connected before Create, so the screen has them from its first moment.
    ConnectRunScreen(MainScreen->Screen);
    if (MainScreen->Create()) SetMainView(MainScreen.get());
    // The layout places it, or keeps it out of sight behind a page shown at start (the conditions of use).
    ArrangePanels();
    StartSectionControl();
}

void TMainForm::RefreshMainScreen() {
    if (MainScreen && MainView != nullptr) MainScreen->Refresh();
}

// The two map views must exist before the object that is built on them. Sections is assigned last
// and doubles as the sign that everything is built, which the other methods test.
void TMainForm::StartSectionControl() {
    if (Sections) return;
    CoverageView = std::make_unique<MapView2D>();
    OverlayView = std::make_unique<MapView2D>();
    CoverageViews = std::make_unique<SectionCoverageViews>(*CoverageView, *OverlayView);
    CoverageView->Start();
    Sections = std::make_unique<SectionControl>(
        *CoverageViews, [](const Bits256& mask) { Guide().SetSectionMask(mask); },
        [this](const Bits256& recorded, const UVector::Coord2* point, float heading, bool useHeading) {
            // The decision is copied into members, the point by value with a flag for "no point",
            // before the recording runs. RecordFromSections is up only during that call, so that
            // code reached from it can tell a section decision from the timer's own call.
            RecordedSections = recorded;
            SectionRecordPoint = point != nullptr ? *point : UVector::Coord2();
            SectionRecordHasPoint = point != nullptr;
            SectionRecordHeading = heading;
            SectionRecordUseHeading = useHeading;
            RecordFromSections = true;
            System().UpdateRecording(false, point, heading, useHeading);
            RecordFromSections = false;
        });
}

// Does nothing if the section control was never started. The wait for the thread has a time limit.
// The objects stay allocated, so StartSectionControl will not start the view again afterwards.
void TMainForm::StopSectionControl() {
    if (CoverageView) {
        CoverageView->StopThread();
        CoverageView->Stop(MapView2D::kStopMilliseconds);
    }
}

// On false the timer makes the recording decision itself, which is why a missing implement or
// section control must not return true.
bool TMainForm::UpdateSectionControl() {
    ImplementTypeStatic* implement = Guide().Data().CurrentImplement();
    if (implement == nullptr || !Sections) return false;
    // The monotonic clock: a receiver that stalls must not stop the switch-off hold.
    SectionInputs in = SectionInputsFor(*implement, PerformanceMicroseconds(), CanSimulated.load());
    // Has to be set before Update. The timer calls UpdatePrescription earlier in the same tick, so
    // the bins are read here after that step.
    in.MapAllows = PrescriptionAllows(implement->Applicator.Bins, PrescriptionLayers());
    return Sections->Update(in);
}

// Takes its own snapshot with its own clock reading; MapAllows keeps its default in it.
void TMainForm::UpdatePrescription() {
    ImplementTypeStatic* implement = Guide().Data().CurrentImplement();
    if (implement == nullptr || !Sections) return;
    const SectionInputs in = SectionInputsFor(*implement, PerformanceMicroseconds(), CanSimulated.load());
    Sections->UpdatePrescription(in, PrescriptionLayers(), implement->Applicator.Bins);
}

// A request made before the section control exists is dropped. The time comes from the same clock
// as the updates, so the two can be compared.
void TMainForm::RequestRedraw(bool force) {
    if (Sections) Sections->RequestRedraw(force, PerformanceMicroseconds());
}
