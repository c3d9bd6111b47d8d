#pragma once

// The run screen's land-levelling widget: the grade indicator with the height error, the height and tilt
// rows, the design profile ahead, the job-offset and job buttons, and the panel that switches height and
// tilt control and sets the preset tilt. The main screen gives it the area beside the variable-rate column
// and its unit u, and places the map beside its left panel (Width).
//
// What is shown comes from the guidance data's current implement and job, read in each refresh into
// PlanovekValues; the texts, steps and positions are plain functions below, testable without a view.

#include "DesignSurface.h"
#include "GUIButton.h"
#include "GUIFrame.h"
#include "GUILabel.h"
#include "ImplementSetup.h"
#include "UArray.h"
#include "UString.h"

#include <cstdint>
#include <functional>

class GuideData;

// What the widgets draw.
struct PlanovekValues {
    bool Levelling = false; // the implement's "GuideMode" has the levelling bit
    ImplementSetup::LevellingSetup Setup;
    ImplementState::LevelState Level;
    double MeasuredTilt = 0; // degrees
    bool HasJob = false;
    uint32_t DesignType = 0;
    double Offset = 0; // the job design's offset, m
    uint32_t JobIndex = 0;
    uint32_t JobCount = 0;
    UArray<ApplicationMap_Point> Profile;
};

namespace Planovek {

// The current implement's and job's values; the profile from the store given (may be null).
PlanovekValues Read(GuideData& data, const UArray<ApplicationMap_Point>* profile);
// "DisplayScaleY" as it divides: below 0.01 it counts as 1.
double ScaleY(double scaleY);
// A slope in percent of a tilt in degrees, and the tilt in degrees of a slope in percent.
double SlopePercent(double degrees);
double TiltDegrees(double percent);
// The offset buttons' texts: the small step in whole centimetres, with one decimal when its fraction is
// 0.05 cm or more; the large step in whole centimetres.
UString SmallStepText(double metres, bool raise);
UString LargeStepText(double metres, bool raise);
// The grade indicator: the pointer's height in a widget of height h, and the error in centimetres.
double GradePointer(double heightError, double scaleY, double h);
UString GradeText(double heightError);
// The job buttons shown: next while a next job exists, previous while the current is not the first.
struct JobButtons {
    bool Next = false;
    bool Previous = false;
};
JobButtons JobButtonsShown(bool jobButton, uint32_t index, uint32_t count);
// "TiltMode" stepped 0, 1, 2, 0; a stored mode past 2 steps to 0.
uint32_t NextTiltMode(uint32_t mode);
// The edit panel's status texts.
UString HeightStatus(bool noHeight);
UString TiltStatus(uint32_t mode);
// The slope glyph's direction of a slope in percent: +1, -1 or 0 within 0.1.
int SlopeDirection(double percent);

// The six rows, bottom up: the text shown (empty: the value is not valid, the caption stays) and the
// kind.
struct Row {
    UString Caption;
    UString Value;
    bool Slope = false;
    double Number = 0;
    bool Shown = false;
};
void Rows(const PlanovekValues& v, double smoothedTiltPercent, const UString (&captions)[7], Row (&rows)[6]);

} // namespace Planovek

class GUI_Planovek;

class GUI_PlanovekGrade : public GUIObject {
public:
    void Draw(GUIView* view) override;
    GUI_Planovek* Owner = nullptr;
    uint32_t Ramp = 0;
};

class GUI_PlanovekHeights : public GUIObject {
public:
    void Draw(GUIView* view) override;
    GUI_Planovek* Owner = nullptr;
    // "Offset", "Target", "~ Original", "Blade", "~ Blade", "Target Tilt", "Actual Tilt", translated.
    UString Captions[7] = {"Offset",  "Target",      "~ Original", "Blade",
                           "~ Blade", "Target Tilt", "Actual Tilt"};
    Planovek::Row Shown[6]; // what the last draw showed
};

class GUI_PlanovekProfile : public GUIObject {
public:
    void Draw(GUIView* view) override;
    GUI_Planovek* Owner = nullptr;
    uint32_t Ramp = 0;
};

class GUI_PlanovekButtons : public GUIFrame {
public:
    GUI_PlanovekButtons();
    void Layout() override;
    void Draw(GUIView* view) override;
    bool ChildrenOverflow() const override { return true; }
    void Click(GUIEvent& event) override;

    GUI_Planovek* Owner = nullptr;
    double Unit = 1;
    GUIButton LargeRaise, LargeLower, SmallRaise, SmallLower, NextJob, PreviousJob;
};

class GUI_PlanovekHeights_Edit : public GUIFrame {
public:
    GUI_PlanovekHeights_Edit();
    void Layout() override;
    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;
    // The keypad's answer: the preset tilt in percent.
    bool TiltEntered(bool accepted, const UString& text);

    GUI_Planovek* Owner = nullptr;
    GUIButton Height, TiltMode, PresetTilt, PresetSign, Job, Setup;
    GUILabel HeightLabel, TiltLabel, HeightState, TiltState;
};

class GUI_Planovek : public GUIFrame {
public:
    GUI_Planovek();

    void Prepare(GUIView* view) override;
    void Layout() override;
    void Draw(GUIView* view) override;
    void Refresh() override;
    void Click(GUIEvent& event) override;

    // The left panel's width: 3 u with the edit panel open, else 1.5 u.
    double Width() const { return EditOpen ? 3 * u : 1.5 * u; }
    double Unit() const { return u; }
    void SetUnit(double unit) { u = unit > 0 ? unit : 1; }

    // Reads the values afresh from the guidance data (the refresh's step).
    void ReadValues();
    // The implement's levelling settings in the guidance data changed: save and hand over.
    void SaveLevelling(const ImplementSetup::LevellingSetup& setup);
    // The current job's design offset moved by metres, and the job's record saved.
    void MoveOffset(double metres);
    // The field's current job stepped by +1 or -1 when that job exists.
    void StepJob(int step);

    GUI_PlanovekGrade Grade;
    GUI_PlanovekHeights Heights;
    GUI_PlanovekProfile Profile;
    GUI_PlanovekButtons Buttons;
    GUI_PlanovekHeights_Edit Edit;
    uint32_t Ramp = 0;
    double u = 1;
    bool EditOpen = false;
    bool Night = false;
    PlanovekValues Values;
    // The actual tilt's slope, smoothed (gain 1 per second).
    double SmoothedTilt = 0;
    uint32_t LastTiltTick = 0;
    // The edit panel opened or closed: the main screen lays out again, the map beside the new width.
    std::function<void()> OnPanelChanged;
    // The layout's result: the profile shown (a design of type 1).
    bool ProfileShown = false;
};
