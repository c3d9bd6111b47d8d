/*
 * Draws the variable-rate panel and the section bar and handles touches on them. Layout stacks the
 * bin and fan frames, puts a sprayer's lines frame at the bottom, and gives the frames draw and
 * touch routines of GUI_VRC, which they call with their index. EditState links these routines: 0
 * is no edit, 1 a bin edit, 2 the fan and pressure edit. Section overrides are changed in the
 * setup first and then copied to the running engine by HandOverOverrides.
 */
#include "GUI_VRC.h"

#include "GUIDraw.h"
#include "GUIView.h"
#include "GUI_VRCParts.h"
#include "GuideMain.h"
#include "RunModes.h"
#include "Spraypage.h"
#include "SystemManager.h"
#include "UClock.h"

#include <QPushButton>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace vrc;

constexpr uint32_t kPink = Rgba(255, 128, 128);
constexpr uint32_t kDarkRed = Rgba(128, 0, 0);
constexpr uint32_t kGreen = Rgba(0, 207, 48);
constexpr uint32_t kYellow = Rgba(255, 255, 0);
constexpr uint32_t kBlue = Rgba(0, 0, 255);
constexpr uint32_t kForcedOn = Rgba(0, 168, 89, 192);
constexpr uint32_t kForcedOff = Rgba(255, 0, 0, 192);

void Text(GUIView* view, uint32_t colour, double x, double y, double size, const UString& text,
          double maxWidth) {
    if (view == nullptr) return;
    GUISetColour(colour);
    view->DrawText(nullptr, x, y, size, text, 1, 1, 0, 0, maxWidth);
}

void Triangle(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour) {
    GUISetColour(colour);
    glBegin(GL_TRIANGLES);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glVertex2f(x3, y3);
    glEnd();
}

// The first n sections.
Bits256 FirstSections(uint32_t n) {
    Bits256 mask;
    for (uint32_t i = 0; i < n && i < Bits256::kBits; ++i)
        mask.Set(uint16_t(i), true);
    return mask;
}

// Background of a bin or fan frame: red in alarm (pink when selected), else black (white when selected).
uint32_t FrameBackground(bool alarm, bool selected) {
    if (alarm) return selected ? kPink : kRed;
    return selected ? kWhite : kBlack;
}

} // namespace

namespace VrcRules {

float RowHeight(float height, float linesHeight, bool spray, uint32_t frames) {
    const float rows = float(std::max<uint32_t>(frames, 3));
    return (spray ? height - linesHeight : height) / rows;
}

// An index past the end gives the first bin, so null means that there are no bins.
BinType* BinOf(uint32_t index) {
    BinList& bins = Implement().Applicator.Bins;
    if (bins.Count() == 0) return nullptr;
    return &bins.Get(index < bins.Count() ? index : 0);
}

void ReleaseFlush() {
    if (SprayForm == nullptr || !SprayForm->FlushLine1Button->isChecked()) return;
    // Setting the button by code does not emit Qt's clicked signal, so its handler is called by
    // hand afterwards, when the button already reads as released.
    SprayForm->FlushLine1Button->setChecked(false);
    SprayForm->FlushLine1ButtonClick(SprayForm->FlushLine1Button);
}

// Three touches make a round of (mode, demand): from (0,0), not forced, to (1,1), forced on, to
// (1,0), forced off, and back to (0,0). The last step need not touch demand, which is already
// clear.
void CycleSection(Bits256& mode, Bits256& demand, uint16_t section) {
    if (!mode.Test(section)) {
        mode.Set(section, true);
        demand.Set(section, true);
    } else if (demand.Test(section)) {
        demand.Set(section, false);
    } else {
        mode.Set(section, false);
    }
}

void HandOverOverrides() {
    const ApplicatorSetup::ManualSetup manual = Implement().Applicator.Setup().Manual;
    GuideMain::RunningAccess running = Guide().Running();
    running.Change([manual](RunningCopy::View& live) {
        if (live.Applicator != nullptr) live.Applicator->Manual = manual;
    });
}

// Sections that are not all forced, or are forced to different states, first become all on; then
// follow all off and all released. With three sections of which one is forced, mode/demand goes to
// 111/111, 111/000 and 000/000.
void CycleAllSections(Bits256& mode, Bits256& demand, uint32_t sections) {
    const Bits256 all = FirstSections(sections);
    if (mode != all) {
        mode = all;
        demand = all;
    } else if (demand == all) {
        demand = Bits256();
    } else if (!demand.Any()) {
        mode = Bits256();
    } else {
        demand = all;
    }
}

} // namespace VrcRules

// ---- frames ----

void GUI_VRC_Frame::Draw(GUIView* view) {
    if (Owner != nullptr && DrawWith != nullptr) (Owner->*DrawWith)(view, 0, 0, width, height, Index);
}

void GUI_VRC_Frame::Click(GUIEvent& event) {
    if (Owner != nullptr && TouchWith != nullptr) (Owner->*TouchWith)(event, Index);
}

void GUI_VRC::Prepare(GUIView* view) { GUIFrameType<GUI_VRC_Frame>::Prepare(view); }

void GUI_VRC::Layout() {
    ImplementTypeStatic& implement = Implement();
    const uint32_t mode = implement.Setup().GuideMode;
    const uint32_t bins = implement.Applicator.Bins.Count();
    // An edit whose index no longer names a bin is closed, for example bin index 2 after the list
    // has shrunk to two. The flush goes with it.
    if (EditState != 0 && EditIndex >= bins) {
        EditState = 0;
        EditIndex = 0;
        VrcBinSelected = false;
        VrcRules::ReleaseFlush();
    }
    // The frames are kept and set anew: a touch routine that lays out runs inside a frame's click.
    uint32_t rows = 0;
    // rows counts the stacked frames that share the height; count also includes the lines frame.
    uint32_t count = 0;
    const auto add = [this, &count](uint8_t index, GUI_VRC_Frame::DrawRoutine draw,
                                    GUI_VRC_Frame::TouchRoutine touch) {
        // Frames are reused by position, so each of these fields is set again; one left from an
        // earlier layout could carry another routine.
        GUI_VRC_Frame& frame = Items.At(count++);
        frame.Owner = this;
        frame.Index = index;
        frame.DrawWith = draw;
        frame.TouchWith = touch;
        return &frame;
    };
    // The index is handed on as a byte, so at most 256 bins get a frame.
    for (uint32_t i = 0; i < bins && i <= UINT8_MAX; ++i, ++rows)
        add(uint8_t(i), &GUI_VRC::DrawBinFrame, &GUI_VRC::TouchBinFrame);
    const bool spray = (mode & kSpray) != 0;
    if ((mode & kVariableRate) != 0 || (spray && implement.Applicator.Setup().Pressure.Enable)) {
        add(0, &GUI_VRC::DrawFanFrame, &GUI_VRC::TouchFanFrame);
        ++rows;
    } else if ((mode & kSpreader) != 0) {
        // A touch on a spreader's fan frame opens the edit of the bin with the same index; a fan
        // without such a bin gets no touch routine.
        const uint32_t fans = std::min(implement.Applicator.Fans.Count(), kMaxFanFrames);
        for (uint32_t j = 0; j < fans; ++j, ++rows)
            add(uint8_t(j), &GUI_VRC::DrawFanFrame, j < bins ? &GUI_VRC::TouchBinFrame : nullptr);
    }
    const float g = VrcRules::RowHeight(height, LinesHeight, spray, rows);
    // y grows upwards, so row 0 is at the top: with height 300 and g 100 the rows start at 200,
    // 100 and 0.
    for (uint32_t k = 0; k < rows; ++k)
        Items.At(k).SetRect(0, height - float(k + 1) * g, width, g);
    if (spray) add(0, &GUI_VRC::DrawLinesFrame, &GUI_VRC::TouchLinesFrame)->SetRect(0, 0, width, LinesHeight);
    Items.SetCount(count);
    GUIFrameType<GUI_VRC_Frame>::Layout();
}

void GUI_VRC::Draw(GUIView* view) {
    if (!IsVisible()) return;
    GUIDrawRectangle(0, 0, width, height, kBlack, 0);
    GUIFrameType<GUI_VRC_Frame>::Draw(view);
}

void GUI_VRC::Click(GUIEvent& event) {
    // A touch that no frame has handled counts as one on the fan frame.
    if (!event.handled) TouchFanFrame(event, 0);
    // The flush stays on only while the fan and pressure edit is open.
    if (EditState != 2) VrcRules::ReleaseFlush();
}

void GUI_VRC::DrawBinFrame(GUIView* view, float, float, float w, float h, uint8_t index) {
    BinType* bin = VrcRules::BinOf(index);
    if (bin == nullptr) return;
    const BinState& state = bin->State();
    const bool selected = EditState == 1 && EditIndex == index;
    const bool rateAlarm = state.RateAlarm.Active != 0;
    const bool levelAlarm = state.LowAlarm.Active != 0;
    GUIDrawRectangle(0, 0, w, h, FrameBackground(rateAlarm, selected), 0);
    const uint32_t colour = bin->Setup().Color | 0xFF000000u;
    GUIDrawRectangle(0, 0.7f * h, w, 0.3f * h, levelAlarm ? kDarkRed : kGrey, 0);
    // Clamped so that an overfull or negative level cannot draw the bar outside the frame.
    const double ratio = std::clamp(bin->FillRatio(), 0.0, 1.0);
    GUIDrawRectangle(0, 0.7f * h, float(ratio * w), 0.3f * h, levelAlarm ? kRed : colour, 0);

    const ApplicatorState& applicator = Implement().Applicator.State();
    if (applicator.ApplicationOn && state.On) {
        // The phase changes every second. Of the 2 by 2 squares it shows (0,0) and (1,1), then
        // (0,1) and (1,0), so the pattern seems to move while the bin is on.
        const bool phase = TickMicroseconds() % 2000000u >= 1000000u;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (((i + j) % 2 == 0) != phase)
                    GUIDrawRectangle(0.02f * w + float(i) * 0.05f * w, float(j) * 0.35f * h, 0.05f * w, 0.35f * h,
                                     kGreen, 0);
    } else {
        GUIDrawRectangle(0.02f * w, 0, 0.1f * w, 0.7f * h, kRed, 0);
    }

    const ProductList& products = Guide().Data().Products;
    const uint32_t product = bin->Setup().ProductUID;
    UString title = products.FindByUid(product) < 0 ? UString("?") : ProductNameById(products, product);
    title.AppendNarrow("  ");
    const UString unit = bin->Setup().RateUnitText();
    title.Append(unit.IsEmpty() ? UString("L/Ha") : unit);
    Text(view, kWhite, 0.5 * w, 0.85 * h, 0.3 * h, title, 0.8 * w);
    Text(view, selected || rateAlarm ? kBlack : kWhite, 0.55 * w, 0.35 * h, 0.6 * h,
         Format("%.1lf", state.RateFilter.Value()), 0.8 * w);

    // New alarms sound once: their latches are taken from the engine's bin and cleared there.
    BinList& bins = Implement().Applicator.Bins;
    // Same fallback as BinOf, so the latches belong to the bin that is drawn.
    const uint32_t at = index < bins.Count() ? index : 0;
    bool beep = false;
    {
        // The block ends the running access before the sounds are played.
        GuideMain::RunningAccess running = Guide().Running();
        BinList& live = running.Mirror().Bins;
        if (at < live.Count()) {
            const BinType& mirror = live.Get(at);
            const bool inputAlarm = bin->Setup().Input.Alarm && mirror.State().Counter.InputAlarm != 0;
            const bool level = mirror.State().LowAlarm.Raised != 0;
            // A rate alarm sounds only when the drawn state shows it, the bin's input alarm is
            // enabled and the counter reports one; otherwise its latch is left as it is for a
            // later draw.
            const bool rate = rateAlarm && inputAlarm && mirror.State().RateAlarm.Raised != 0;
            if (level || rate) {
                beep = true;
                running.Change([at, rate](RunningCopy::View& view) {
                    if (at >= view.Bins.Count()) return;
                    BinState& s = view.Bins.Get(at).State();
                    s.LowAlarm.Raised = 0;
                    if (rate) s.RateAlarm.Raised = 0;
                });
            }
        }
    }
    if (beep) {
        Guide().Beep(3);
        System().PlaySound("SoundDisengage");
    }
}

void GUI_VRC::DrawFanFrame(GUIView* view, float, float, float w, float h, uint8_t index) {
    ImplementTypeStatic& implement = Implement();
    UArray<FanType>& fans = implement.Applicator.Fans;
    // Used when there are no fans, so the frame still has default values to show.
    const FanType none;
    const FanType& fan = fans.Count() == 0 ? none : fans.Get(index < fans.Count() ? index : 0);
    const bool selected = EditState == 2;
    const bool alarm = fan.PressureAlarm.Active != 0;
    GUIDrawRectangle(0, 0, w, h, FrameBackground(alarm, selected), 0);
    GUIDrawRectangle(0, 0.7f * h, w, 0.3f * h, kGrey, 0);
    const uint32_t ink = selected || alarm ? kBlack : kWhite;
    const uint32_t mode = implement.Setup().GuideMode;
    const ApplicatorSetup& setup = implement.Applicator.Setup();
    double p = fan.PressureFilter.Value();
    if ((mode & kSpray) != 0 && setup.Type == 2) p = implement.Applicator.State().Pressure;
    // Pressure is held in kPa: 200 kPa shows as 29.0 PSI.
    if (setup.Pressure.UnitPSI) p *= 0.145037738;
    const UString unit(setup.Pressure.UnitPSI ? "PSI" : "kPa");
    // Revolutions per second become rpm: 9 gives 540.
    const double rpm = fan.SpeedFilter.Value() * 60;
    // A sprayer shows pressure, a spreader the speed with the fan's number counted from 1, and
    // other modes show both side by side.
    if ((mode & kSpray) != 0) {
        Text(view, ink, 0.55 * w, 0.85 * h, 0.3 * h, unit, 0.45 * w);
        Text(view, ink, 0.55 * w, 0.35 * h, 0.6 * h, Format("%.1lf", p), 0.8 * w);
    } else if ((mode & kSpreader) != 0) {
        char text[32];
        std::snprintf(text, sizeof text, "rpm #%u", unsigned(index) + 1);
        Text(view, ink, 0.55 * w, 0.85 * h, 0.3 * h, UString(text), 0.45 * w);
        Text(view, ink, 0.55 * w, 0.35 * h, 0.4 * h, Format("%.0lf", rpm), 0.45 * w);
    } else {
        Text(view, ink, 0.25 * w, 0.85 * h, 0.3 * h, UString("rpm"), 0.45 * w);
        Text(view, ink, 0.75 * w, 0.85 * h, 0.3 * h, unit, 0.45 * w);
        Text(view, ink, 0.25 * w, 0.35 * h, 0.4 * h, Format("%.0lf", rpm), 0.45 * w);
        Text(view, ink, 0.75 * w, 0.35 * h, 0.4 * h, Format("%.1lf", p), 0.45 * w);
    }
}

void GUI_VRC::DrawLinesFrame(GUIView* view, float, float, float w, float h, uint8_t) {
    ImplementTypeStatic& implement = Implement();
    const ApplicatorSetup& setup = implement.Applicator.Setup();
    const ApplicatorState& state = implement.Applicator.State();
    GUIDrawRectangle(0, 0, w, h, kBlack, 0);
    const Bits256 all = FirstSections(setup.Widths.Count());
    // The tint stands for all sections together; with part of them forced, or forced to different
    // states, there is none.
    if (setup.Manual.Mode == all) {
        GUIBlend(true);
        if (setup.Manual.Demand == all)
            GUIDrawRectangle(0, 0, w, h, kForcedOn, 0);
        else if (!setup.Manual.Demand.Any())
            GUIDrawRectangle(0, 0, w, h, kForcedOff, 0);
        GUIBlend(false);
    }
    // s is the height of one line and the width of one small nozzle. Bounding it by h / 2 fits two
    // lines, and by w / 4 three nozzles: w 200 and h 80 give 40.
    const float s = std::min(0.25f * w, 0.5f * h);
    const float c = 0.5f * w;
    const bool line1 = (state.ApplicationOn && state.OutputB) || state.Flush;
    const uint32_t nozzle1 = line1 ? kYellow : kGrey;
    for (float cx : {c - s, c, c + s})
        Triangle(cx - s / 2, 0, cx + s / 2, 0, cx, s, nozzle1);
    GUIDrawRectangle(c - 1.5f * s, 0.7f * s, 3 * s, 0.3f * s, kBlue, 0);
    const UString line = SystemManager::Translate("Line");
    Text(view, line1 ? kGrey : kWhite, c, 0.35 * s, 0.5 * s, UString(line).AppendNarrow(" 1"), 0);
    const uint8_t mode = setup.Line2.Mode;
    if (mode != 1 && mode != 2) return;
    const bool line2 = (state.ApplicationOn && state.OutputA) || state.Flush;
    const uint32_t nozzle2 = line2 ? kYellow : kGrey;
    if (mode == 1) {
        Triangle(c - 1.5f * s, s, c + 1.5f * s, s, c, 2 * s, nozzle2);
    } else {
        for (float cx : {c - s, c, c + s})
            Triangle(cx - s / 2, s, cx + s / 2, s, cx, 2 * s, nozzle2);
    }
    GUIDrawRectangle(c - 1.5f * s, 1.7f * s, 3 * s, 0.3f * s, kBlue, 0);
    Text(view, line2 ? kGrey : kWhite, c, 1.35 * s, 0.5 * s, UString(line).AppendNarrow(" 2"), 0);
}

void GUI_VRC::TouchBinFrame(GUIEvent& event, uint8_t index) {
    event.handled = true;
    event.redraw = true;
    VrcRules::ReleaseFlush();
    // A second touch on the same bin closes the edit; a touch on another bin moves the edit there.
    if (EditState == 1 && EditIndex == index) {
        EditState = 0;
        EditIndex = 0;
        VrcBinSelected = false;
        Layout();
    } else {
        EditState = 1;
        EditIndex = index;
        // VrcSelectedBin keeps its value after the edit closes, so VrcBinSelected tells whether it
        // counts.
        VrcSelectedBin = index;
        VrcBinSelected = true;
    }
}

void GUI_VRC::TouchFanFrame(GUIEvent& event, uint8_t) {
    event.handled = true;
    event.redraw = true;
    // Opening this edit leaves the flush button alone; closing it releases the flush.
    if (EditState == 2) {
        EditState = 0;
        VrcRules::ReleaseFlush();
        Layout();
    } else {
        EditState = 2;
        EditIndex = 0;
    }
    VrcBinSelected = false;
}

void GUI_VRC::TouchLinesFrame(GUIEvent& event, uint8_t) {
    event.handled = true;
    event.redraw = true;
    VrcRules::ReleaseFlush();
    EditState = 0;
    EditIndex = 0;
    VrcBinSelected = false;
    Layout();
    ApplicatorSetup& setup = Implement().Applicator.Setup();
    // The setup must change first, since HandOverOverrides copies from it.
    VrcRules::CycleAllSections(setup.Manual.Mode, setup.Manual.Demand, setup.Widths.Count());
    VrcRules::HandOverOverrides();
}

// ---- section bar ----

float GUI_VRC_SprayBar::NumberHeight(uint32_t sections, float q) {
    // Zero means no numbers. With q = 40, ten sections give 20, eleven give 10 and twenty-one give
    // 0.
    if (sections == 0 || sections > 20) return 0;
    return sections < 11 ? q / 2 : q / 4;
}

void GUI_VRC_SprayBar::Draw(GUIView* view) {
    ImplementTypeStatic& implement = Implement();
    const ApplicatorSetup& setup = implement.Applicator.Setup();
    const ApplicatorState& state = implement.Applicator.State();
    const uint32_t n = setup.Widths.Count();
    if (n == 0) return;
    const float W = width;
    const float cw = W / float(n);
    const float q = height - 1;
    const float numbers = NumberHeight(n, q);
    GUIBlend(true);
    for (uint32_t i = 0; i < n; ++i) {
        const float x = float(i) * cw;
        // Keeps the cast in range; sections from kBits on are drawn as not forced and without
        // feedback, because the tests on i skip the mask.
        const uint16_t bit = uint16_t(std::min<uint32_t>(i, Bits256::kBits - 1));
        GUIDrawRectangle(x, q, cw, 1, Rgba(196, 196, 196), 0);
        uint32_t nozzle = Rgba(0, 0, 255, 192);
        if (i < Bits256::kBits && setup.Manual.Mode.Test(bit)) {
            const uint32_t tint = setup.Manual.Demand.Test(bit) ? kForcedOn : kForcedOff;
            GUIDrawRectangle(x, 0, cw, q, tint, 0);
            nozzle = tint;
        } else {
            GUIDrawRectangle(x, 0, cw, q, Rgba(0, 0, 0, 192), 0);
        }
        GUIDrawRectangle(x, 0.6f * q, cw, 0.4f * q, nozzle, 0);
        // The nozzle's colour comes from the reported feedback, not from the override, so a forced
        // section whose feedback differs can be seen.
        GUISetColour(i < Bits256::kBits && state.SectionFeedback.Test(bit) ? Rgba(255, 255, 0, 192)
                                                                         : Rgba(128, 128, 128, 192));
        glBegin(GL_QUADS);
        glVertex2f(x + cw / 4, 0.6f * q);
        glVertex2f(x, 0);
        glVertex2f(x + cw, 0);
        glVertex2f(x + 3 * cw / 4, 0.6f * q);
        glEnd();
        GUIDrawRectangle(x, 0, 1, q, Rgba(196, 196, 196), 0);
        GUIDrawRectangle(x + cw - 1, 0, 1, q, kBlack, 0);
        if (numbers > 0)
            Text(view, Rgba(0, 0, 0, 192), x + cw / 2, 0.3 * q, numbers, Format("%.0lf", double(i + 1)), 0);
    }
    GUIBlend(false);
}

void GUI_VRC_SprayBar::Click(GUIEvent& event) {
    event.handled = true;
    ApplicatorSetup& setup = Implement().Applicator.Setup();
    const uint32_t n = setup.Widths.Count();
    if (n == 0 || width <= 0) return;
    // With 8 sections, width 400 and x 130 this is floor(2.6) = 2, the third section. An x equal
    // to width gives n and is refused.
    const double at = std::floor(double(n) * event.x / width);
    if (at < 0 || at >= double(n) || at >= Bits256::kBits) return;
    VrcRules::CycleSection(setup.Manual.Mode, setup.Manual.Demand, uint16_t(at));
    VrcRules::HandOverOverrides();
    event.redraw = true;
}
