/*
 * Lays out, draws and answers touches on two edit panels, of which Show makes at most one visible.
 * The constructors register the buttons and labels as child objects, Layout places them from the
 * panel's current size, and Draw refreshes their texts and visibility from the implement before
 * the base class paints them. Touches change a bin's set rate, which is saved, or its run state,
 * which is also handed to the running copy; the flush and the flow test go through the spray page.
 */
#include "GUI_VRC.h"

#include "Editnum.h"
#include "GUIDraw.h"
#include "GUIView.h"
#include "GUI_VRCParts.h"
#include "GuideMain.h"
#include "ProductType.h"
#include "Spraypage.h"
#include "SystemManager.h"
#include "Tankpage.h"
#include "UiText.h"
#include "Vehicleselect.h"

#include <QPushButton>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace vrc;

// The application layer's colour ramp: lowest, middle and highest rate.
constexpr uint32_t kRamp[3] = {Rgba(0, 0, 255), Rgba(0, 255, 0), Rgba(255, 0, 0)};

void Place(GUIObject& object, float x, float y, float w, float h) { object.SetRect(x, y, w, h); }
// A square button of 0.95 units with its lower left at (column, row) units.
void Square(GUIObject& object, float unit, float column, float row) {
    // Layout passes half the panel width as the unit, so two squares fit side by side. On a panel
    // 100 wide the unit is 50: column 0.05 spans 2.5 to 50 and column 1.05 spans 52.5 to 100.
    object.SetRect(column * unit, row * unit, 0.95f * unit, 0.95f * unit);
}

// Alignment 1 anchors a label by its middle. A background of 0 has zero alpha, whereas kBlack
// carries alpha 255.
void Label(GUILabel& label, const char* text, uint32_t colour, uint32_t background) {
    label.Text = UString(text);
    label.HAlign = 1;
    label.VAlign = 1;
    label.Colour = colour;
    label.Background = background;
}

void SideBars(float w, float h) {
    GUIDrawRectangle(0, 0, 2, h, kGrey, 0);
    GUIDrawRectangle(w - 2, 0, 2, h, kGrey, 0);
}

// The corners must go round the rectangle, otherwise the quad would cross itself. OpenGL blends
// the colour between the left and the right pair.
void Shade(float x, float y, float w, float h, uint32_t left, uint32_t right) {
    glBegin(GL_QUADS);
    GUISetColour(left);
    glVertex2f(x, y);
    glVertex2f(x, y + h);
    GUISetColour(right);
    glVertex2f(x + w, y + h);
    glVertex2f(x + w, y);
    glEnd();
}

} // namespace

// ---- bin panel ----

GUI_VRC_Edit_Bin::GUI_VRC_Edit_Bin() {
    RateButton.Image = "Button_Blank";
    PlusButton.Image = "Icon_Plus";
    MinusButton.Image = "Icon_Minus";
    EditButton.Image = "Button_Edit";
    RunButton.Image = "Button_Running";
    for (GUIObject* child : std::initializer_list<GUIObject*>{&RateButton, &PlusButton, &MinusButton, &EditButton,
                                                              &RunButton, &AppliedLabel, &AppliedValue,
                                                              &EmptyLabel, &AreaValue, &TimeValue, &ScaleLabel})
        Add(child);
    Label(AppliedLabel, "Applied", kWhite, kBlack);
    Label(AppliedValue, "", kBlack, 0);
    Label(EmptyLabel, "Empty In", kWhite, kBlack);
    Label(AreaValue, "", kBlack, 0);
    Label(TimeValue, "", kBlack, 0);
    Label(ScaleLabel, "Scale", kWhite, kBlack);
}

void GUI_VRC_Edit_Bin::Layout() {
    // Buttons are sized by the width and stacked from the bottom, labels by the height and stacked
    // from the top, with y growing upwards.
    const float W = width;
    const float H = height;
    const float u = W / 2;
    Square(PlusButton, u, 0.05f, 0.05f);
    Square(MinusButton, u, 1.05f, 0.05f);
    Place(RateButton, 0.05f * u, 1.05f * u, 0.95f * W, 0.95f * u);
    Square(EditButton, u, 0.05f, 2.05f);
    Square(RunButton, u, 1.05f, 2.05f);
    // Each y is a label's middle: with H = 600, L is 30 and AppliedLabel at 585 covers 570 to 600.
    const float L = 0.05f * H;
    const float w = 0.9f * W;
    Place(AppliedLabel, W / 2, H - 0.5f * L, w, L);
    Place(AppliedValue, W / 2, H - 1.5f * L, w, L);
    Place(EmptyLabel, W / 2, H - 2.75f * L, w, L);
    Place(AreaValue, W / 2, H - 3.75f * L, w, L);
    Place(TimeValue, W / 2, H - 4.75f * L, w, L);
    Place(ScaleLabel, W / 2, H - 6.0f * L, w, L);
    GUIFrame::Layout();
}

void GUI_VRC_Edit_Bin::Draw(GUIView* view) {
    if (!IsVisible()) return;
    BinType* bin = VrcRules::BinOf(BinIndex);
    const float W = width;
    const float H = height;
    const float u = W / 2;
    const float L = 0.05f * H;
    GUIDrawRectangle(0, 0, W, H, kWhite, 0);
    // BinOf gives null only without bins; the panel then stays blank, its child buttons and labels
    // undrawn.
    if (bin == nullptr) {
        SideBars(W, H);
        return;
    }
    const BinSetup& setup = bin->Setup();
    const BinState& state = bin->State();
    // The image shows the state that the RunButton touch steps through: stopped, running at the
    // set rate, or following the prescription.
    const UString image = !state.On                   ? UString("Button_Stopped")
                          : state.PrescriptionEnabled ? UString("Button_RunAuto")
                                                      : UString("Button_Running");
    // The texture is dropped and prepared again only when the state has changed, not on each draw.
    if (!(RunButton.Image == image)) {
        RunButton.Image = image;
        RunButton.Texture = 0;
        RunButton.Prepare(view);
    }
    // Forces full opacity whatever the top byte of the stored colour holds.
    const uint32_t colour = setup.Color | 0xFF000000u;
    for (GUILabel* label : {&AppliedLabel, &EmptyLabel, &ScaleLabel})
        label->Background = colour;

    ImplementTypeStatic& implement = Implement();
    double applied = 0;
    GPSJob* job = Guide().Data().CurrentJob();
    // The job's own bin count is tested because it may differ from the implement's. Without a job
    // or a matching bin the amount stays 0.
    if (job != nullptr && BinIndex < job->Bins().Count()) applied = job->Bins().Get(BinIndex).State().Applied;
    // From 10000 on the amount is shown in thousands, and the unit name follows directly: 12345
    // gives "12.3 k" plus the unit, 950 gives "950 " plus the unit.
    UString appliedText = applied >= 10000 ? Format("%.1lf k", applied / 1000) : Format("%.0lf ", applied);
    appliedText.AppendNarrow(GetProductUnitOf(setup).Name);
    AppliedValue.Text = appliedText;

    // Flow per minute: the spray box reports litres per minute, the bins their flow per second.
    const double q = implement.Applicator.Setup().Type == 2 ? implement.Applicator.State().FlowPerMinute
                                                              : 60 * state.Flow;
    // Also keeps the divisions below away from zero while nothing flows.
    if (q < 0.01) {
        AreaValue.Text = UString("? Ha");
        TimeValue.Text = UString("? min");
    } else {
        // An overfull bin counts as full.
        const double contents = std::min(bin->FillRatio(), 1.0) * setup.Size;
        // Hectares per minute, with the speed in metres per second and the width in metres; fabs
        // keeps it positive in reverse. Speed 3 and width 20 give 0.36, so contents of 500 at a
        // flow of 50 last 10 min and cover 3.6 Ha.
        const double areaRate = std::fabs(implement.Applicator.State().Speed) * implement.Setup().Width * 60 / 10000;
        AreaValue.Text = Format("%.1lf Ha", contents * areaRate / q);
        TimeValue.Text = Format("%.0lf min", contents / q);
    }

    // The ramp hangs below the Scale label, so it relies on Layout having placed that label. The
    // two halves meet at W / 2 in the same middle colour, which makes the ramp continuous.
    const float scaleY = ScaleLabel.y;
    const float top = scaleY - L;
    const float bottom = scaleY - 3 * L;
    Shade(0.05f * W, bottom, 0.45f * W, top - bottom, kRamp[0], kRamp[1]);
    Shade(0.5f * W, bottom, 0.45f * W, top - bottom, kRamp[1], kRamp[2]);
    // Shade leaves the ramp's last colour set, so the figures need their own.
    GUISetColour(kBlack);
    if (view != nullptr) {
        view->DrawText(nullptr, 0.05 * W, scaleY - 2 * L, L, Format("%.0lf", setup.Scale.Min), 0, 1, 0, 0, 0.4 * W);
        view->DrawText(nullptr, 0.95 * W, scaleY - 2 * L, L, Format("%.0lf", setup.Scale.Max), 2, 1, 0, 0, 0.4 * W);
    }

    // The children come first, so the rate box and its figure lie over RateButton, which still
    // takes the touch.
    GUIFrame::Draw(view);
    GUIDrawRoundedRectangle(RateButton.x, RateButton.y, RateButton.width, RateButton.height, 0.05f * u, kWhite,
                            kBlack);
    GUISetColour(kBlack);
    if (view != nullptr) {
        // The prescription's rate appears above the buttons only while it is followed and valid;
        // the large figure below stays the set rate.
        if (state.PrescriptionEnabled && state.PrescriptionValid)
            view->DrawText(nullptr, u, 3.25 * u, L, Format("%.2lf", state.PrescriptionRate), 1, 1, 0, 0, 0.8 * W);
        view->DrawText(nullptr, u, 1.55 * u, 0.8 * u, Format("%.1lf", setup.Rate.Area), 1, 1, 0, 0, 0.8 * W);
    }
    SideBars(W, H);
}

// The bin is looked up again when the answer arrives, by the index the panel has then. A cancelled
// entry changes and saves nothing.
bool GUI_VRC_Edit_Bin::RateEntered(bool accepted, double value) {
    if (!accepted) return true;
    if (BinType* bin = VrcRules::BinOf(BinIndex)) {
        bin->Setup().Rate.Area = value;
        System().SaveSettings(true);
    }
    return true;
}

void GUI_VRC_Edit_Bin::Click(GUIEvent& event) {
    if (event.handled) return;
    BinType* bin = VrcRules::BinOf(BinIndex);
    if (bin == nullptr) return;
    GUIObject* target = event.target;
    if (target == &RateButton) {
        event.handled = true;
        // The callback keeps this panel's pointer, so the panel must exist until the keypad has
        // answered.
        EditNumberForm->EditValue(
            [this](bool accepted, const UString& text) {
                return RateEntered(accepted, ToQString(text).trimmed().toDouble());
            },
            Format("%.1lf", bin->Setup().Rate.Area), "Rate", 10000, 0);
    } else if (target == &PlusButton || target == &MinusButton) {
        event.handled = true;
        event.redraw = true;
        // A reference, so the step changes the setting itself. The rate stops at zero: 3 less a
        // step of 5 gives 0.
        double& rate = bin->Setup().Rate.Area;
        rate += target == &PlusButton ? bin->Setup().Rate.Step : -bin->Setup().Rate.Step;
        if (rate < 0) rate = 0;
        System().SaveSettings(true);
    } else if (target == &RunButton) {
        event.handled = true;
        event.redraw = true;
        BinList& bins = Implement().Applicator.Bins;
        GuideMain::RunningAccess running = Guide().Running();
        // BinOf falls back to bin 0 for an index past the end, but switching must not hit another
        // bin, so here such an index does nothing. The running copy must have the bin as well.
        if (BinIndex >= running.Mirror().Bins.Count() || BinIndex >= bins.Count()) return;
        BinState& state = bins.Get(BinIndex).State();
        GPSJob* job = Guide().Data().CurrentJob();
        const bool withMap = job != nullptr && job->Map.Layers.Count() > 0;
        uint8_t on = state.On;
        uint8_t follow = state.PrescriptionEnabled;
        // Without map layers the button toggles on and off and leaves the follow flag alone. With
        // layers it goes from stopped to the set rate, then to the prescription, then to stopped;
        // each start clears the follow flag, so a bin never restarts straight into the
        // prescription.
        if (!withMap) {
            on = on ? 0 : 1;
        } else if (!on) {
            on = 1;
            follow = 0;
        } else if (!follow) {
            follow = 1;
        } else {
            on = 0;
        }
        state.On = on;
        state.PrescriptionEnabled = follow;
        const uint32_t index = BinIndex;
        // The values are captured by copy, so both sides receive the same pair. The index is
        // tested again because the live list is the one accessed here.
        running.Change([index, on, follow](RunningCopy::View& live) {
            if (index >= live.Bins.Count()) return;
            live.Bins.Get(index).State().On = on;
            live.Bins.Get(index).State().PrescriptionEnabled = follow;
        });
    } else if (target == &EditButton) {
        event.handled = true;
        if (TankForm != nullptr) TankForm->ShowImplementBins(BinIndex, true);
    }
}

// ---- fan and pressure panel ----

GUI_VRC_Edit_FanPressure::GUI_VRC_Edit_FanPressure() {
    SetupButton.Image = "Button_Setup";
    CalibrateButton.Image = "Button_Calibrate";
    RunManualButton.Image = "Button_RunManual";
    HoldButton.Image = "Button_Hold";
    for (GUIObject* child :
         std::initializer_list<GUIObject*>{&SetupButton, &CalibrateButton, &RunManualButton, &HoldButton, &FlushingLabel})
        Add(child);
    Label(FlushingLabel, "Flushing", kWhite, Rgba(255, 0, 0));
    FlushingLabel.SetVisible(false);
}

void GUI_VRC_Edit_FanPressure::Layout() {
    const float a = width / 2;
    Square(SetupButton, a, 0.05f, 3.05f);
    Square(CalibrateButton, a, 0.05f, 2.05f);
    // RunManualButton and HoldButton share one place; Draw shows one of them according to the
    // flush.
    Square(RunManualButton, a, 0.05f, 0.05f);
    Square(HoldButton, a, 0.05f, 0.05f);
    Place(FlushingLabel, 1.5f * a, 0.5f * a, 0.9f * a, 0.25f * a);
    GUIFrame::Layout();
}

void GUI_VRC_Edit_FanPressure::Draw(GUIView* view) {
    if (!IsVisible()) return;
    GUIDrawRectangle(0, 0, width, height, kWhite, 0);
    // Read on each draw and applied before the children are painted, so the panel also follows a
    // flush switched elsewhere.
    const bool flushing = Implement().Applicator.State().Flush != 0;
    FlushingLabel.SetVisible(flushing);
    HoldButton.SetVisible(flushing);
    RunManualButton.SetVisible(!flushing);
    GUIFrame::Draw(view);
    SideBars(width, height);
}

void GUI_VRC_Edit_FanPressure::Click(GUIEvent& event) {
    if (event.handled) return;
    GUIObject* target = event.target;
    if (target == &SetupButton) {
        event.handled = true;
        if (VehicleSelectForm != nullptr) VehicleSelectForm->ShowPage(1);
    } else if (target == &CalibrateButton) {
        event.handled = true;
        if (SprayForm != nullptr) SprayForm->TestButtonClick(nullptr);
    } else if ((target == &RunManualButton || target == &HoldButton) && SprayForm != nullptr) {
        event.handled = true;
        // setChecked does not raise a click in Qt, so the handler is called by hand, after the
        // button already has its new state: checked starts the flush, unchecked ends it.
        SprayForm->FlushLine1Button->setChecked(target == &RunManualButton);
        SprayForm->FlushLine1ButtonClick(SprayForm->FlushLine1Button);
        if (target == &HoldButton) event.redraw = true;
    }
}

// ---- the edit panel ----

GUI_VRC_Edit::GUI_VRC_Edit() {
    Add(&Bin);
    Add(&FanPressure);
    Bin.SetVisible(false);
    FanPressure.SetVisible(false);
}

void GUI_VRC_Edit::Layout() {
    // Both panels get the full area, the hidden one too, so Show needs to switch visibility only.
    Bin.SetRect(0, 0, width, height);
    FanPressure.SetRect(0, 0, width, height);
    GUIFrame::Layout();
}

// A state other than 1 or 2 hides both panels. The index is taken only for the bin panel, whose
// previous bin is otherwise kept.
void GUI_VRC_Edit::Show(uint8_t state, uint8_t index) {
    Bin.SetVisible(state == 1);
    FanPressure.SetVisible(state == 2);
    if (state == 1) Bin.BinIndex = index;
}
