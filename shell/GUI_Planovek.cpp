/*
 * Shows the levelling state beside the map and lets the operator change the offset, the job and
 * the levelling setup. Refresh copies the live data into Values and lays the parts out from it;
 * the parts draw from that copy through their Owner pointer. Touches go the other way: the parts
 * call SaveLevelling, MoveOffset or StepJob on the owner, which write the live data and the copy
 * together, so the screen is right before the next Refresh. The number rules and texts are plain
 * functions in the Planovek namespace. Prepare has to run first, as it makes the colour ramp and
 * the captions.
 */
#include "GUI_Planovek.h"

#include "Editnum.h"
#include "GUIDraw.h"
#include "GUIView.h"
#include "GuideMain.h"
#include "Headerlevelpage.h"
#include "Jobpage.h"
#include "SystemManager.h"
#include "UClock.h"
#include "Vehicleselect.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The same bit as MainScreenLayout::kLevelling, which gives the widget its room on the page; the
// two have to stay equal.
constexpr uint32_t kLevellingMode = 0x4;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Colours are packed as 0xAABBGGRR, with red in the lowest byte: kRed is 0xFF0000FF, and kYellow
// adds the green byte.
constexpr uint32_t kBackdrop = 0x80000000u; // translucent black
constexpr uint32_t kGreyBorder = 0xFF808080u;
constexpr uint32_t kPointerGrey = 0xFF606060u; // (96, 96, 96)
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kOlive = 0xFF00C4C4u; // (196, 196, 0)

void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour) {
    GUISetColour(colour);
    glBegin(GL_TRIANGLES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
}

// A slope glyph in a box: a line rising (+1), falling (-1) or flat.
void SlopeGlyph(float x, float y, float w, float h, int direction, uint32_t colour, float lineWidth) {
    // y grows upwards, so a rising line runs from the lower left corner to the upper right one.
    GUISetColour(colour);
    glLineWidth(lineWidth);
    glBegin(GL_LINES);
    const float mid = y + h / 2;
    glVertex2f(x, direction > 0 ? y : (direction < 0 ? y + h : mid));
    glVertex2f(x + w, direction > 0 ? y + h : (direction < 0 ? y : mid));
    glEnd();
    // The line width is GL state that outlasts this call, so it goes back to GL's default of 1.
    glLineWidth(1);
}

// The ramp: texture coordinate s from the bottom (s0) to the top (s1) of a strip.
void RampStrip(uint32_t ramp, float x, float y, float w, float h, float s0, float s1, bool night) {
    // A ramp of 0 means that the texture could not be made or Prepare has not run; the strip is
    // then left out.
    if (ramp == 0) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, ramp);
    // The colour multiplies the texels, so 0.5 halves the ramp's brightness at night.
    const float b = night ? 0.5f : 1.0f;
    glColor4f(b, b, b, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, 0.5f);
    glVertex2f(x, y);
    glTexCoord2f(s0, 0.5f);
    glVertex2f(x + w, y);
    glTexCoord2f(s1, 0.5f);
    glVertex2f(x + w, y + h);
    glTexCoord2f(s1, 0.5f);
    glVertex2f(x, y + h);
    glEnd();
    // Flat shapes drawn later would pick up the ramp if texturing stayed on.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void Text(GUIView* view, double x, double y, double size, const UString& text, int h, int v, uint32_t colour,
          double maxWidth = 0) {
    if (view == nullptr) return;
    GUISetColour(colour);
    view->DrawText(nullptr, x, y, size, text, h, v, 0, 0, maxWidth);
}

// A text scaled to a width; one that measures 0 wide counts as 1 wide.
void FittedText(GUIView* view, double x, double y, double width, const UString& text, int h, int v,
                uint32_t colour) {
    if (view == nullptr) return;
    // Measured at size 1, the width gives the scale directly: a text 3 wide that has to fill 60 is
    // drawn at size 20. Just the width is fitted, so a shorter text comes out taller. The negated
    // test below also catches NaN.
    double w = view->TextWidth(nullptr, text, 1.0);
    if (!(w > 0)) w = 1;
    Text(view, x, y, width / w, text, h, v, colour);
}

} // namespace

// ---- the plain rules ----

namespace Planovek {

// Takes a copy of what the widget shows. A current implement has to exist, while job, field and
// profile may be missing; their members then keep the defaults of PlanovekValues.
PlanovekValues Read(GuideData& data, const UArray<ApplicationMap_Point>* profile) {
    PlanovekValues v;
    ImplementTypeStatic& implement = *data.CurrentImplement();
    v.Levelling = (implement.Setup().GuideMode & kLevellingMode) != 0;
    v.Setup = implement.Setup().Levelling;
    v.Level = implement.State().Level;
    // In degrees, as ReadValues passes it to SlopePercent. Level.Targets.TargetTilt is in radians.
    v.MeasuredTilt = implement.State().Attitude.y;
    if (GPSJob* job = data.CurrentJob()) {
        v.HasJob = true;
        v.DesignType = job->Map.Type;
        v.Offset = job->Map.Offset.z;
    }
    if (GPSField* field = data.CurrentField()) {
        v.JobCount = field->Jobs.Count();
        v.JobIndex = field->Jobs.CurrentIndex();
    }
    if (profile != nullptr) v.Profile = *profile;
    return v;
}

// The result is used as a divisor, so it has to be finite and at least 0.01. A setting of 0, a
// negative one or NaN gives 1.
double ScaleY(double scaleY) {
    return scaleY < 0.01 || !std::isfinite(scaleY) ? 1.0 : scaleY;
}

// 45 degrees give 100 percent and 2 degrees about 3.5. TiltDegrees is the inverse.
double SlopePercent(double degrees) {
    return std::tan(degrees * kRadiansPerDegree) * 100;
}

double TiltDegrees(double percent) {
    return std::atan(percent / 100) / kRadiansPerDegree;
}

UString SmallStepText(double metres, bool raise) {
    const double cm = std::fabs(metres) * 100;
    const double fraction = cm - std::floor(cm + 1e-9);
    const bool decimal = fraction >= 0.05 - 1e-9 && fraction < 1 - 1e-9;
    return UString::Format(decimal ? (raise ? "+%.1lf" : "-%.1lf") : (raise ? "+%.0lf" : "-%.0lf"), cm);
}

UString LargeStepText(double metres, bool raise) {
    return UString::Format(raise ? "+%.0lf" : "-%.0lf", std::fabs(metres) * 100);
}

// Maps an error of minus to plus one scale onto 0 to h, with no error in the middle: 0.05 at a
// scale of 0.1 and h = 200 gives r = 0.5 and 150. Larger errors stop at the ends. NaN passes
// through the clamp and is caught below, which puts the pointer in the middle.
double GradePointer(double heightError, double scaleY, double h) {
    const double r = std::clamp(heightError / ScaleY(scaleY), -1.0, 1.0);
    return std::isfinite(r) ? (r + 1) * h / 2 : h / 2;
}

UString GradeText(double heightError) {
    // From metres to whole centimetres, with the plus sign printed too: 0.034 gives "+3".
    return UString::Format("%+.0lf", heightError * 100);
}

JobButtons JobButtonsShown(bool jobButton, uint32_t index, uint32_t count) {
    JobButtons b;
    if (!jobButton) return b;
    // The list does not wrap: the first of three jobs offers Next alone, the last one Previous
    // alone. An empty list or an index past the end, such as 3 of 2, offers neither.
    b.Next = index + 1 < count;
    b.Previous = index > 0 && index < count;
    return b;
}

uint32_t NextTiltMode(uint32_t mode) {
    // Goes round 0, 1, 2 and back to 0; a stored value above 2 also returns to 0.
    return mode >= 2 ? 0 : mode + 1;
}

UString HeightStatus(bool noHeight) {
    // The setup stores the height control as a negative, so true reads "Disabled".
    return noHeight ? UString("Disabled") : UString("Enabled");
}

UString TiltStatus(uint32_t mode) {
    switch (mode) {
    case 1:
        return UString("Enabled");
    case 2:
        return UString("Preset");
    default:
        return UString("Disabled");
    }
}

int SlopeDirection(double percent) {
    // Slopes under 0.1 percent either way count as flat, so the glyph does not flip with small
    // changes around level. NaN is flat as well.
    if (percent >= 0.1) return 1;
    if (percent <= -0.1) return -1;
    return 0;
}

// Fills the rows from the bottom of the screen upwards, while the captions run from the top down:
// captions[0] belongs to rows[5]. There is one caption more than rows because the blade row
// chooses between two.
void Rows(const PlanovekValues& v, double smoothedTiltPercent, const UString (&captions)[7], Row (&rows)[6]) {
    const ImplementState::LevelTargets& t = v.Level.Targets;
    const auto height = [](Row& row, const UString& caption, bool valid, double value) {
        row.Caption = caption;
        row.Slope = false;
        row.Shown = valid;
        row.Number = value;
        row.Value = valid ? UString::Format("%.3lf", value) : UString();
    };
    // The text drops the sign, as the slope glyph shows the direction from Number.
    const auto slope = [](Row& row, const UString& caption, bool valid, double value) {
        row.Caption = caption;
        row.Slope = true;
        row.Shown = valid;
        row.Number = value;
        row.Value = valid ? UString::Format("%.1lf%%", std::fabs(value)) : UString();
    };
    slope(rows[0], captions[6], true, smoothedTiltPercent);
    // A preset is in degrees and is shown without a valid target. The other modes show the
    // target's tilt, which is in radians and so goes to std::tan directly.
    if (v.Setup.TiltMode == 2)
        slope(rows[1], captions[5], true, SlopePercent(v.Setup.TiltTarget));
    else
        slope(rows[1], captions[5], t.TiltValid, std::tan(t.TargetTilt) * 100);
    // The blade against the target, or without a target its height.
    height(rows[2], t.HeightValid ? captions[4] : captions[3], true,
           t.HeightValid ? v.Level.MeasuredHeight - t.TargetHeight : v.Level.MeasuredHeight);
    // Positive where the original ground lies above the target: 12.5 against 12.3 shows 0.200. It
    // needs both heights to be valid.
    height(rows[3], captions[2], t.OriginalValid && t.HeightValid, t.OriginalHeight - t.TargetHeight);
    height(rows[4], captions[1], t.HeightValid, t.TargetHeight);
    height(rows[5], captions[0], true, v.Offset);
}

} // namespace Planovek

// ---- the widget ----

GUI_Planovek::GUI_Planovek() {
    for (GUIObject* child : std::initializer_list<GUIObject*>{&Grade, &Heights, &Profile, &Buttons, &Edit})
        Add(child);
    // The parts hold no data of their own to show: without an Owner they draw little or nothing,
    // and the clicks on the buttons and the edit panel are ignored.
    Grade.Owner = this;
    Heights.Owner = this;
    Profile.Owner = this;
    Buttons.Owner = this;
    Edit.Owner = this;
    Edit.SetVisible(false);
}

void GUI_Planovek::Prepare(GUIView* view) {
    GUIFrame::Prepare(view);
    if (view == nullptr) return;
    // Red for cut, through green, to blue for fill.
    uint8_t texels[128 * 4];
    // The first half runs from (255, 0, 0) to (3, 189, 0), the second from (0, 192, 0) to (0, 3,
    // 252). The halves meet at nearly the same green, so no step shows in the middle.
    for (int i = 0; i < 64; ++i) {
        uint8_t* a = texels + 4 * i;
        a[0] = uint8_t(255 - 4 * i);
        a[1] = uint8_t(3 * i);
        a[2] = 0;
        a[3] = 255;
        uint8_t* b = texels + 4 * (64 + i);
        b[0] = 0;
        b[1] = uint8_t(192 - 3 * i);
        b[2] = uint8_t(4 * i);
        b[3] = 255;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    Ramp = view->CreateTexture(texels, 128, 1, true);
    if (Ramp != 0) {
        glBindTexture(GL_TEXTURE_2D, Ramp);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // With GL's default of repeating, s = 1 would wrap round to texel 0 and show red at the
        // blue end.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        view->AddImage(Ramp);
    }
    // Both parts use the one texture. If it could not be made they get 0 and leave the ramp out.
    Grade.Ramp = Ramp;
    Profile.Ramp = Ramp;
    const char* english[7] = {"Offset", "Target", "Original", "Blade", "Blade", "Target Tilt", "Actual Tilt"};
    for (int i = 0; i < 7; ++i) {
        const UString t = SystemManager::Translate(UString(english[i]));
        // The mark goes to the two rows that show a difference from the target height: the
        // original ground, and the blade when there is a target.
        Heights.Captions[i] = (i == 2 || i == 4) ? UString("~ ").Concat(t) : t;
    }
}

// Everything is measured in the unit u. For u = 100 and a height of 600 the left column is 150
// wide, with the grade in the lower 200 and the heights in the 400 above it.
void GUI_Planovek::Layout() {
    const float U = float(u);
    const float W = width;
    const float H = height;
    Grade.SetRect(0, 0, 1.5f * U, 2 * U);
    Heights.SetRect(0, 2 * U, 1.5f * U, std::max(H - 2 * U, 0.0f));
    Buttons.Unit = u;
    // Two step buttons take 2 units and four take 4. The block hangs from the top edge and moves
    // right by the edit panel's 1.5 units while that is open.
    const float c = Values.Setup.OffsetAdjust.MaxEnable ? 4 * U : 2 * U;
    Buttons.SetRect(EditOpen ? 3 * U : 1.5f * U, H - c, U, c);
    ProfileShown = Values.HasJob && Values.DesignType == kMapDesign;
    Profile.SetVisible(ProfileShown);
    // The quarter unit between the left column and the profile is kept for the pointer that Draw
    // puts there.
    if (ProfileShown) Profile.SetRect(1.75f * U, 0, std::max(W - 1.75f * U, 0.0f), U);
    Edit.SetVisible(EditOpen);
    // The open edit panel stands on top of the profile strip, as the two overlap sideways.
    const float bottom = ProfileShown ? U : 0;
    if (EditOpen) Edit.SetRect(1.5f * U, bottom, 1.5f * U, std::max(H - bottom, 0.0f));
    GUIObject::Layout();
}

void GUI_Planovek::ReadValues() {
    const THeaderLevelForm* header = HeaderLevelForm;
    Values = Planovek::Read(Guide().Data(), header != nullptr ? &header->ProfilePoints : nullptr);
    Night = System().ColorMode;
    // The actual tilt's slope follows the measured tilt with a gain of 1 per second.
    const uint32_t now = TickMicroseconds();
    // The first reading uses a dt of 1, so the smoothed value starts at the measured one. Later,
    // 0.1 s moves it a tenth of the way: from 0 towards 4 percent gives 0.4. The cap at 1 prevents
    // overshoot after a pause, and the unsigned subtraction stays right when the 32-bit counter
    // wraps.
    const double dt = LastTiltTick == 0 ? 1.0 : std::min(double(uint32_t(now - LastTiltTick)) / 1e6, 1.0);
    LastTiltTick = now;
    const double slope = Planovek::SlopePercent(Values.MeasuredTilt);
    // One NaN added here would stay in SmoothedTilt for good, so such a reading is skipped.
    if (std::isfinite(slope)) SmoothedTilt += (slope - SmoothedTilt) * dt;
}

void GUI_Planovek::Refresh() {
    // The values come first: Layout decides from them whether the profile shows and how high the
    // button block is.
    ReadValues();
    Layout();
    GUIFrame::Refresh();
}

void GUI_Planovek::Draw(GUIView* view) {
    if (!IsVisible()) return;
    GUIBlend(true);
    GUIFrame::Draw(view);
    if (ProfileShown) {
        const float U = float(u);
        // Drawn after the children, in the gap to the left of the profile.
        GUIDrawRectangle(1.5f * U, 0, 0.25f * U, U, 0xC4000000u, 0);
        if (Values.Level.Targets.HeightValid) {
            const double scale = Planovek::ScaleY(Values.Setup.DisplayScaleY);
            const float ph = Profile.height;
            // Not clamped, unlike GradePointer, so that the branches below can tell when the blade
            // is off the scale. With ph = 100 and a scale of 0.1, an error of 0.05 gives 75 and a
            // triangle; 0.15 gives 125 and a flat bar at the top edge.
            const auto p = float(ph * (Values.Level.HeightError / scale + 1) / 2);
            const float x = Profile.x;
            const float s = 0.1f * U;
            if (p < 0)
                GUIDrawRectangle(x - 2 * s, 0, 2 * s, 0.05f * U, kPointerGrey, 0);
            else if (p > ph)
                GUIDrawRectangle(x - 2 * s, ph - 0.05f * U, 2 * s, 0.05f * U, kPointerGrey, 0);
            else
                Triangle(x, p, x - 2 * s, p + s, x - 2 * s, p - s, kPointerGrey);
        }
    }
    GUIBlend(false);
}

void GUI_Planovek::Click(GUIEvent& event) {
    // A click that one of the parts has already dealt with is left alone.
    if (event.handled) return;
    if (event.target == &Heights || event.target == &Grade) {
        event.handled = true;
        // A touch on the heights or the grade opens the edit panel and a second one closes it. The
        // widget's width changes with it, so OnPanelChanged lets the main screen lay out the map
        // again.
        EditOpen = !EditOpen;
        Layout();
        if (OnPanelChanged) OnPanelChanged();
        event.redraw = true;
    } else if (event.target == &Profile) {
        event.handled = true;
        if (VehicleSelectForm != nullptr) VehicleSelectForm->ShowPage(2);
    }
}

void GUI_Planovek::SaveLevelling(const ImplementSetup::LevellingSetup& setup) {
    Guide().Data().CurrentImplement()->Setup().Levelling = setup;
    // The copy is updated too, because the edit panel builds its next change from Values.Setup and
    // would otherwise undo this one until the next Refresh.
    Values.Setup = setup;
    System().SaveSettings(true);
    Layout();
}

void GUI_Planovek::MoveOffset(double metres) {
    // The step is signed and in metres. Without a current job there is nothing to move.
    if (GPSJob* job = Guide().Data().CurrentJob()) {
        job->Map.Offset.z += metres;
        Values.Offset = job->Map.Offset.z;
        // The offset is the job's: its record keeps it over a restart.
        job->Save();
    }
}

void GUI_Planovek::StepJob(int step) {
    GPSField* field = Guide().Data().CurrentField();
    if (field == nullptr) return;
    // Signed 64-bit arithmetic makes one step back from index 0 a plain -1, where uint32_t would
    // wrap to a huge index. The range is checked against the live list, as the buttons were shown
    // from an earlier copy.
    const int64_t next = int64_t(field->Jobs.CurrentIndex()) + step;
    if (next < 0 || next >= int64_t(field->Jobs.Count())) return;
    field->Jobs.SetCurrentIndex(uint32_t(next));
    Values.JobIndex = uint32_t(next);
    System().SaveSettings(true);
}

// ---- grade ----

void GUI_PlanovekGrade::Draw(GUIView* view) {
    if (Owner == nullptr || !Owner->Values.Levelling) return;
    const PlanovekValues& v = Owner->Values;
    GUIDrawRectangle(0, 0, width, height, kBackdrop, 0);
    RampStrip(Ramp, 0.7f * width, 0, 0.3f * width, height, 0, 1, Owner->Night);
    // Without a valid target height there is no error to point at, so the bar stays without
    // pointer and number.
    if (!v.Level.Targets.HeightValid) return;
    const float s = 0.06f * width;
    // Keeps the whole triangle inside the bar: at a width of 150, s is 9 and y stays within 9 and
    // height - 9. The number beside it is not limited, so it still tells how large an error past
    // the scale is.
    const auto y =
        float(std::clamp(Planovek::GradePointer(v.Level.HeightError, v.Setup.DisplayScaleY, height),
                         double(s), double(height - s)));
    Triangle(0.7f * width, y, 0.7f * width - 2 * s, y + s, 0.7f * width - 2 * s, y - s, kPointerGrey);
    Text(view, 0, y, 0.2 * width, Planovek::GradeText(v.Level.HeightError), 0, 1, kWhite, 0.45 * width);
    Text(view, 0.47 * width, y, 0.1 * width, UString("cm"), 0, 1, kWhite);
}

// ---- heights ----

void GUI_PlanovekHeights::Draw(GUIView* view) {
    if (Owner == nullptr) return;
    const PlanovekValues& v = Owner->Values;
    Planovek::Rows(v, Owner->SmoothedTilt, Captions, Shown);
    const float rh = height / 6;
    const float w = width;
    // The sign of the demand picks the arrow's direction, and the bits in Outputs decide whether
    // an arrow is drawn: 1 for height, 2 for tilt.
    const bool lowering = v.Level.HeightDemand < 0;
    const bool tiltLeft = v.Level.TiltDemand < 0;
    for (int i = 0; i < 6; ++i) {
        const Planovek::Row& row = Shown[i];
        const float y = i * rh;
        GUIDrawRectangle(0, y, w, rh, kBackdrop, kGreyBorder);
        GUIDrawRectangle(0, y + 0.7f * rh, w, 0.3f * rh, 0xFF808080u, 0);
        Text(view, 0.5 * w, y + 0.85 * rh, 0.3 * rh, row.Caption, 1, 1, kWhite, 0.95 * w);
        // The arrows belong to the two measured rows, the actual tilt (0) and the blade (2).
        const bool arrows = i == 0 || i == 2;
        if (!row.Slope) {
            // A row without a valid value keeps its box and caption, so the rows do not move when
            // a target comes or goes.
            if (row.Shown) Text(view, 0.5 * w, y + 0.35 * rh, 0.6 * rh, row.Value, 1, 1, kWhite, 0.8 * w);
            // The height valve: down while it lowers, up while it raises.
            if (arrows && (v.Level.Outputs & 1) != 0) {
                const float s = 0.08f * w;
                if (lowering)
                    Triangle(s, y + 0.45f * rh, 0, y + 0.65f * rh, 2 * s, y + 0.65f * rh, kRed);
                else
                    Triangle(w - s, y + 0.65f * rh, w - 2 * s, y + 0.45f * rh, w, y + 0.45f * rh, kRed);
            }
        } else {
            if (row.Shown) {
                Text(view, 0.98 * w, y + 0.35 * rh, 0.5 * rh, row.Value, 2, 1, kWhite, 0.6 * w);
                SlopeGlyph(0.05f * w, y + 0.15f * rh, 0.3f * w, 0.4f * rh,
                           Planovek::SlopeDirection(row.Number), kYellow, 3);
            }
            if (arrows && (v.Level.Outputs & 2) != 0) {
                // The tilt arrow sits at the edge it points to, left for a negative demand and
                // right otherwise.
                const float s = 0.08f * w;
                if (tiltLeft)
                    Triangle(0, y + 0.55f * rh, 2 * s, y + 0.65f * rh, 2 * s, y + 0.45f * rh, kRed);
                else
                    Triangle(w, y + 0.55f * rh, w - 2 * s, y + 0.65f * rh, w - 2 * s, y + 0.45f * rh, kRed);
            }
        }
    }
}

// ---- profile ----

void GUI_PlanovekProfile::Draw(GUIView* view) {
    if (Owner == nullptr) return;
    const PlanovekValues& v = Owner->Values;
    GUIDrawRectangle(0, 0, width, height, kBackdrop, 0);
    const double scale = Planovek::ScaleY(v.Setup.DisplayScaleY);
    const uint32_t n = v.Profile.Count();
    // Two points are the least that make a strip, and the spacing below divides by n - 1.
    if (n >= 2 && Ramp != 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, Ramp);
        const float b = Owner->Night ? 0.5f : 1.0f;
        glColor4f(b, b, b, 1);
        glBegin(GL_QUAD_STRIP);
        for (uint32_t i = 0; i < n; ++i) {
            const ApplicationMap_Point& p = v.Profile.Get(i);
            // f is 0 at one scale below zero, 1 at zero and 2 at one scale above. An invalid or
            // non-finite point gets 2, which gives the strip no height there.
            double f = p.Valid ? std::clamp(p.z / scale + 1, 0.0, 2.0) : 2.0;
            if (!std::isfinite(f)) f = 2.0;
            // The points are spread evenly over the width, whatever their own positions: five
            // points on 400 stand 100 apart.
            const auto x = float(i * width / (n - 1));
            glTexCoord2f(1, 0.5f);
            glVertex2f(x, 0);
            // The upper edge lies at height * (1 - f / 2) and takes s = f / 2, the lower edge s =
            // 1. The colour therefore depends on the height in the strip alone, with s = 1 - y /
            // height. For z = -0.05 at a scale of 0.1, f is 0.5, so the edge is at three quarters
            // of the height with s = 0.25.
            glTexCoord2f(float(f / 2), 0.5f);
            glVertex2f(x, float(height - height * f / 2));
        }
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    // Prints the scale after ScaleY, so the label agrees with the drawing when the setting was
    // replaced by 1.
    Text(view, width, height, 0.3 * height, UString::Format("+%.2lfm ^", scale), 2, 0, kWhite);
    Text(view, width, 0, 0.3 * height, UString::Format("-%.2lfm v", scale), 2, 2, kWhite);
    Text(view, width, 0.5 * height, 0.3 * height, UString::Format("< %.0lfm >", v.Setup.DisplayScaleX), 2, 1,
         kWhite);
}

// ---- offset and job buttons ----

GUI_PlanovekButtons::GUI_PlanovekButtons() {
    for (GUIButton* b : {&LargeRaise, &LargeLower, &SmallRaise, &SmallLower, &NextJob, &PreviousJob}) {
        b->Image = "Button_Blank";
        Add(b);
    }
}

void GUI_PlanovekButtons::Layout() {
    const auto U = float(Unit);
    // A button and its two margins fill one unit: 0.95 + 2 * 0.025.
    const float size = 0.95f * U;
    const float m = 0.025f * U;
    const bool large = Owner != nullptr && Owner->Values.Setup.OffsetAdjust.MaxEnable;
    LargeRaise.SetVisible(large);
    LargeLower.SetVisible(large);
    if (large) {
        // From the top down: large raise, small raise, small lower, large lower. Without the large
        // steps the small pair moves down to fill the block of two units.
        LargeRaise.SetRect(m, 3 * U + m, size, size);
        SmallRaise.SetRect(m, 2 * U + m, size, size);
        SmallLower.SetRect(m, U + m, size, size);
        LargeLower.SetRect(m, m, size, size);
    } else {
        SmallRaise.SetRect(m, U + m, size, size);
        SmallLower.SetRect(m, m, size, size);
    }
    Planovek::JobButtons jobs;
    if (Owner != nullptr)
        jobs = Planovek::JobButtonsShown(Owner->Values.Setup.JobButton, Owner->Values.JobIndex,
                                         Owner->Values.JobCount);
    NextJob.SetVisible(jobs.Next);
    PreviousJob.SetVisible(jobs.Previous);
    // The job buttons hang below the block at negative y, since the block's height counts just the
    // step buttons: Previous directly below it, Next one unit further down.
    NextJob.SetRect(m, -2 * U + m, size, size);
    PreviousJob.SetRect(m, -U + m, size, size);
    GUIObject::Layout();
}

void GUI_PlanovekButtons::Draw(GUIView* view) {
    // Laid out again on each draw, so that visibility and places follow a job or setup changed
    // since the last one; the labels below rely on both.
    Layout();
    GUIFrame::Draw(view);
    if (Owner == nullptr) return;
    const ImplementSetup::OffsetAdjustSetup& adjust = Owner->Values.Setup.OffsetAdjust;
    const double U = Unit;
    // Runs after the buttons have been drawn, so the text lies on top of their blank images.
    const auto label = [&](GUIButton& b, const UString& text, bool cm) {
        if (!b.IsVisible()) return;
        FittedText(view, b.x + b.width / 2, b.y + b.height * 0.55, 0.8 * U, text, 1, 1, kBlack);
        if (cm) Text(view, b.x + 0.05 * U, b.y + 0.05 * U, 0.3 * U, UString("cm"), 0, 2, kBlack);
    };
    label(LargeRaise, Planovek::LargeStepText(adjust.Max, true), true);
    label(LargeLower, Planovek::LargeStepText(adjust.Max, false), true);
    label(SmallRaise, Planovek::SmallStepText(adjust.Min, true), true);
    label(SmallLower, Planovek::SmallStepText(adjust.Min, false), true);
    label(NextJob, UString("Job v"), false);
    label(PreviousJob, UString("Job ^"), false);
}

void GUI_PlanovekButtons::Click(GUIEvent& event) {
    if (event.handled || Owner == nullptr) return;
    // The steps are in metres, and the labels are made from the same two values, so a button moves
    // the offset by what it shows, apart from rounding.
    const ImplementSetup::OffsetAdjustSetup& adjust = Owner->Values.Setup.OffsetAdjust;
    GUIObject* t = event.target;
    if (t == &LargeRaise)
        Owner->MoveOffset(adjust.Max);
    else if (t == &LargeLower)
        Owner->MoveOffset(-adjust.Max);
    else if (t == &SmallRaise)
        Owner->MoveOffset(adjust.Min);
    else if (t == &SmallLower)
        Owner->MoveOffset(-adjust.Min);
    else if (t == &NextJob)
        Owner->StepJob(1);
    else if (t == &PreviousJob)
        Owner->StepJob(-1);
    else
        return;
    // Reached for the six buttons; another target has returned above and leaves the event
    // unhandled.
    event.handled = true;
    event.redraw = true;
}

// ---- edit panel ----

GUI_PlanovekHeights_Edit::GUI_PlanovekHeights_Edit() {
    for (GUIButton* b : {&Height, &TiltMode, &PresetTilt, &PresetSign})
        b->Image = "Button_Blank";
    Job.Image = "Button_Edit";
    Setup.Image = "Button_Setup";
    HeightLabel.Text = "Height Control";
    TiltLabel.Text = "Tilt Control";
    for (GUILabel* l : {&HeightLabel, &TiltLabel}) {
        l->Colour = kWhite;
        l->Background = 0xFF808080u;
        l->HAlign = 1;
    }
    for (GUILabel* l : {&HeightState, &TiltState}) {
        // Stands until Layout runs with an Owner and puts in the real state.
        l->Text = "Disabled";
        l->Colour = kBlack;
        l->HAlign = 1;
        l->VAlign = 1;
    }
    for (GUIObject* o :
         std::initializer_list<GUIObject*>{&Height, &TiltMode, &PresetTilt, &PresetSign, &Job, &Setup,
                                           &HeightLabel, &TiltLabel, &HeightState, &TiltState})
        Add(o);
}

void GUI_PlanovekHeights_Edit::Layout() {
    const float W = width;
    const float H = height;
    const float d = W / 2;
    const float e = 0.05f * H;
    const float m = 0.025f * W;
    // y runs down from the top edge: a caption strip of e, a button row of d, again a strip and a
    // row, then two rows for the preset. The labels get W / 2 as x to go with their centred
    // alignment.
    float y = H - e;
    HeightLabel.SetRect(W / 2, y, W, e);
    y -= d;
    Height.SetRect(m, y + 0.025f * d, 0.95f * W, 0.95f * d);
    HeightState.SetRect(W / 2, y + d / 2, 0.9f * W, 0.3f * d);
    y -= e;
    TiltLabel.SetRect(W / 2, y, W, e);
    y -= d;
    TiltMode.SetRect(m, y + 0.025f * d, 0.95f * W, 0.95f * d);
    TiltState.SetRect(W / 2, y + d / 2, 0.9f * W, 0.3f * d);
    y -= d;
    PresetTilt.SetRect(m, y + 0.025f * d, 0.95f * W, 0.95f * d);
    y -= d;
    PresetSign.SetRect(m, y + 0.025f * d, 0.95f * W, 0.95f * d);
    // Setup and Job are counted from the bottom edge instead: squares of 0.475 W, centred, one in
    // each of the two lowest rows of d.
    const float s = 0.95f * W / 2;
    Setup.SetRect((W - s) / 2, 0.025f * d, s, s);
    Job.SetRect((W - s) / 2, d + 0.025f * d, s, s);
    // The preset's value and sign can be changed in tilt mode 2 alone; in the other modes their
    // rows stay empty.
    const bool preset = Owner != nullptr && Owner->Values.Setup.TiltMode == 2;
    PresetTilt.SetVisible(preset);
    PresetSign.SetVisible(preset);
    if (Owner != nullptr) {
        HeightState.Text = SystemManager::Translate(Planovek::HeightStatus(Owner->Values.Setup.NoHeight));
        TiltState.Text = SystemManager::Translate(Planovek::TiltStatus(Owner->Values.Setup.TiltMode));
    }
    GUIObject::Layout();
}

void GUI_PlanovekHeights_Edit::Draw(GUIView* view) {
    // The layout comes first because it sets the visibility that the check below uses to tell
    // whether a preset is active.
    Layout();
    GUIDrawRectangle(0, 0, width, height, kWhite, 0);
    GUIDrawRectangle(0, 0, 2, height, 0xFF808080u, 0);
    GUIDrawRectangle(width - 2, 0, 2, height, 0xFF808080u, 0);
    GUIFrame::Draw(view);
    if (Owner == nullptr || !PresetTilt.IsVisible()) return;
    const double percent = Planovek::SlopePercent(Owner->Values.Setup.TiltTarget);
    Text(view, PresetTilt.x + PresetTilt.width / 2, PresetTilt.y + PresetTilt.height / 2,
         0.4 * PresetTilt.height, UString::Format("%.1lf%%", percent), 1, 1, kBlack, 0.9 * PresetTilt.width);
    const GUIButton& b = PresetSign;
    SlopeGlyph(b.x + 0.3f * b.width, b.y + 0.25f * b.height, 0.4f * b.width, 0.5f * b.height,
               Planovek::SlopeDirection(percent), kBlack, 4);
    // The triangles have their tips at 5% and 95% of the width and so point outwards, left and
    // right of the slope glyph.
    const float s = 0.1f * b.height;
    const float cy = b.y + b.height / 2;
    Triangle(b.x + 0.05f * b.width, cy, b.x + 0.05f * b.width + 2 * s, cy + s, b.x + 0.05f * b.width + 2 * s,
             cy - s, kOlive);
    Triangle(b.x + 0.95f * b.width, cy, b.x + 0.95f * b.width - 2 * s, cy + s, b.x + 0.95f * b.width - 2 * s,
             cy - s, kOlive);
}

void GUI_PlanovekHeights_Edit::Click(GUIEvent& event) {
    if (event.handled || Owner == nullptr) return;
    GUIObject* t = event.target;
    // A change is made on a copy of the whole setup, and SaveLevelling stores it as a whole, so
    // the other fields keep their values.
    ImplementSetup::LevellingSetup setup = Owner->Values.Setup;
    if (t == &Height) {
        setup.NoHeight = !setup.NoHeight;
        Owner->SaveLevelling(setup);
    } else if (t == &TiltMode) {
        setup.TiltMode = Planovek::NextTiltMode(setup.TiltMode);
        Owner->SaveLevelling(setup);
    } else if (t == &PresetTilt) {
        // The stored degrees are offered as percent with two decimals, so accepting them unchanged
        // stores the rounded slope. The callback holds this, so the panel has to live until the
        // entry ends.
        if (EditNumberForm != nullptr)
            EditNumberForm->EditValue(
                [this](bool accepted, const UString& text) { return TiltEntered(accepted, text); },
                UString::Format("%.2lf", Planovek::SlopePercent(setup.TiltTarget)),
                SystemManager::Translate("Target Tilt"), 100, -100);
    } else if (t == &PresetSign) {
        // The tangent is odd, so turning the angle's sign keeps the same percentage with the
        // opposite slope.
        setup.TiltTarget = -setup.TiltTarget;
        Owner->SaveLevelling(setup);
    } else if (t == &Job) {
        if (JobForm != nullptr) JobForm->ShowPage(2);
    } else if (t == &Setup) {
        if (VehicleSelectForm != nullptr) VehicleSelectForm->ShowPage(2);
    } else {
        return;
    }
    // Reached for the panel's own buttons, also when the form to open does not exist.
    event.handled = true;
    event.redraw = true;
}

bool GUI_PlanovekHeights_Edit::TiltEntered(bool accepted, const UString& text) {
    // A cancelled entry returns true and changes nothing; false is kept for a value that is
    // refused.
    if (!accepted || Owner == nullptr) return true;
    const double percent = text.ToDouble();
    // The limits are the ones given to EditValue and stand for slopes of up to 45 degrees either
    // way.
    if (!std::isfinite(percent) || percent < -100 || percent > 100) return false;
    // Copied afresh and not carried over from the click, so a change saved while the number was
    // being entered is kept. An entry of 3.5 percent is stored as about 2 degrees.
    ImplementSetup::LevellingSetup setup = Owner->Values.Setup;
    setup.TiltTarget = Planovek::TiltDegrees(percent);
    Owner->SaveLevelling(setup);
    return true;
}
