#pragma once

// The run screen's variable-rate controls: a column of frames (one per bin with its rate, product, level
// and alarms; fan speed and pressure; the spray lines), the section bar along the bottom of the map and
// the edit panel for a bin or for the fans and pressure that opens beside the column. They read and change
// the current implement of the guidance data, and act on the spray page for the flush and the flow test.

#include "GUIButton.h"
#include "GUIFrame.h"
#include "GUIFrameType.h"
#include "GUILabel.h"

#include "Bits256.h"

#include <cstdint>

class GUI_VRC;
class BinType;

// One frame of the column: it draws and takes touches through its owner's routines.
class GUI_VRC_Frame : public GUIObject {
public:
    using DrawRoutine = void (GUI_VRC::*)(GUIView* view, float x, float y, float w, float h, uint8_t index);
    using TouchRoutine = void (GUI_VRC::*)(GUIEvent& event, uint8_t index);

    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;

    GUI_VRC* Owner = nullptr;
    uint8_t Index = 0;
    DrawRoutine DrawWith = nullptr;
    TouchRoutine TouchWith = nullptr; // may be empty
};

class GUI_VRC : public GUIFrameType<GUI_VRC_Frame> {
public:
    static constexpr uint32_t kSpray = 8;
    static constexpr uint32_t kVariableRate = 16;
    static constexpr uint32_t kSpreader = 128;
    static constexpr uint32_t kMaxFanFrames = 2;

    void Prepare(GUIView* view) override;
    void Layout() override;
    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;

    bool IsEditOpen() const { return EditState != 0; }

    void DrawBinFrame(GUIView* view, float x, float y, float w, float h, uint8_t index);
    void DrawFanFrame(GUIView* view, float x, float y, float w, float h, uint8_t index);
    void DrawLinesFrame(GUIView* view, float x, float y, float w, float h, uint8_t index);
    void TouchBinFrame(GUIEvent& event, uint8_t index);
    void TouchFanFrame(GUIEvent& event, uint8_t index);
    void TouchLinesFrame(GUIEvent& event, uint8_t index);

    float LinesHeight = 0; // the spray-lines frame's height, set by the main screen
    uint8_t EditState = 0; // 0 none, 1 bin edit, 2 fan and pressure edit
    uint8_t EditIndex = 0;
};

// The section bar: one column per section with its override tint, nozzle and spray fan.
class GUI_VRC_SprayBar : public GUIObject {
public:
    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;
    // The section numbers' height on a bar of inner height q (0: no numbers).
    static float NumberHeight(uint32_t sections, float q);
};

class GUI_VRC_Edit_Bin : public GUIFrame {
public:
    GUI_VRC_Edit_Bin();
    void Layout() override;
    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;
    // The rate keypad's answer: the bin's set rate, saved.
    bool RateEntered(bool accepted, double value);

    uint8_t BinIndex = 0;
    GUIButton RateButton, PlusButton, MinusButton, EditButton, RunButton;
    GUILabel AppliedLabel, AppliedValue, EmptyLabel, AreaValue, TimeValue, ScaleLabel;
};

class GUI_VRC_Edit_FanPressure : public GUIFrame {
public:
    GUI_VRC_Edit_FanPressure();
    void Layout() override;
    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;

    GUIButton SetupButton, CalibrateButton, RunManualButton, HoldButton;
    GUILabel FlushingLabel;
};

class GUI_VRC_Edit : public GUIFrame {
public:
    GUI_VRC_Edit();
    void Layout() override;
    // 1: the bin panel for that bin; 2: the fan and pressure panel; else nothing.
    void Show(uint8_t state, uint8_t index);

    GUI_VRC_Edit_Bin Bin;
    GUI_VRC_Edit_FanPressure FanPressure;
};

// Helpers the frames share, kept apart for the tests.
namespace VrcRules {
// Row height of the bin and fan frames: (height less the spray-lines frame with spray) / max(n, 3).
float RowHeight(float height, float linesHeight, bool spray, uint32_t frames);
// The bin of a frame or panel index: bin 0 past the end; null without bins.
BinType* BinOf(uint32_t index);
// Releases the spray page's flush when it is on.
void ReleaseFlush();
// The three-state section cycle of the section bar: Auto -> forced on -> forced off -> Auto.
void CycleSection(Bits256& mode, Bits256& demand, uint16_t section);
// Hands the guidance data's override masks to the engine's running copy at once.
void HandOverOverrides();
// The lines-frame touch: All On, All Off, All Auto in turn for the first n sections.
void CycleAllSections(Bits256& mode, Bits256& demand, uint32_t sections);
} // namespace VrcRules
