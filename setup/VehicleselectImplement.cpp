// The implement editor of the select page: its tabs over the current implement's definition, and which
// tabs the control mode shows.
#include "Vehicleselect.h"

#include "ControlClick.h"
#include "EditorGrid.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "VehicleTransferTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

namespace {

using I = ImplementTypeStatic;

// "Flush" / "Duration" as the row of the prime time-out list.
Transfer<I> PrimeEntry(const char* control) {
    // The load side hands the stored duration and the list's row count to PrimeRow, and no mapping
    // is given for the way back. Both speed tables use this entry with their own combo, so the two
    // lists edit the same Flush.Duration.
    return RowEntry<I>(control, "Applicator/Flush/Duration",
                       [](I& i) -> double& { return i.Setup().Applicator.Flush.Duration; },
                       RowMap{[](double stored, int rows) { return PrimeRow(stored, rows); }, nullptr});
}

// The index is looked up from the page itself, so callers do not depend on the order in which the
// tabs were added. A hidden tab stays in the widget and keeps its contents.
void ShowTab(QTabWidget* tabs, QWidget* sheet, bool shown) {
    tabs->setTabVisible(tabs->indexOf(sheet), shown);
}

} // namespace

// TransferImplement runs this table first in both directions. On store in mode 1, I_WidthEdit must
// already hold the sum of the sections, because this is where its text goes into Setup().Width.
const std::vector<Transfer<I>>& ImplementMeasureTransfers() {
    // Built at the first call and shared afterwards. The accessors receive the implement as an
    // argument, so the table holds no reference to a particular implement and stays valid when the
    // current one changes.
    static const std::vector<Transfer<I>> table = {
        TextEntry<I>("I_TitleEdit", "Title", [](I& i) -> UString& { return i.Setup().Title; }),
        RowEntry<I>("I_HitchCombo", "HitchMode", [](I& i) -> uint8_t& { return i.Setup().HitchMode; }),
        NumberEntry<I>("I_WidthEdit", "Width", [](I& i) -> double& { return i.Setup().Width; }, "%.8lf"),
        NumberEntry<I>("I_OverlapEdit", "OverlapWidth", [](I& i) -> double& { return i.Setup().OverlapWidth; },
                       "%.8lf"),
        NumberEntry<I>("I_DrawbarEdit", "Length", [](I& i) -> double& { return i.Setup().Length; }, "%.2lf"),
        NumberEntry<I>("I_ArticulationEdit", "Length1", [](I& i) -> double& { return i.Setup().Length1; }, "%.2lf"),
        NumberEntry<I>("I_OffsetEdit", "Offset", [](I& i) -> double& { return i.Setup().Offset; }, "%.8lf"),
        NumberEntry<I>("I_GPSPosXEdit", "GPSOffset/x", [](I& i) -> double& { return i.Setup().GPSOffset.x; },
                       "%.3lf"),
        NumberEntry<I>("I_GPSPosYEdit", "GPSOffset/y", [](I& i) -> double& { return i.Setup().GPSOffset.y; },
                       "%.3lf"),
        NumberEntry<I>("I_GPSPosZEdit", "GPSOffset/z", [](I& i) -> double& { return i.Setup().GPSOffset.z; },
                       "%.3lf"),
        NumberEntry<I>("I_RunlineOffsetEdit", "Vostrel/Offset",
                       [](I& i) -> double& { return i.Setup().ImplementSteer.Offset; }, "%.3lf"),
    };
    return table;
}

// The first two entries share the GuideMode field, so they must stay in this order and run
// together. Mode and coverage rows are translated in both directions, because a row number is not
// taken as the stored value itself.
const std::vector<Transfer<I>>& ImplementModeTransfers() {
    static const std::vector<Transfer<I>> table = {
        // The mode's row replaces the stored mode; the steering bit is added after it.
        RowEntry<I>("I_ModeCombo", "GuideMode", [](I& i) -> uint32_t& { return i.Setup().GuideMode; },
                    RowMap{[](double stored, int) { return ModeRow(uint32_t(stored)); },
                           [](int row) -> std::optional<double> { return double(ModeValue(row)); }}),
        CheckEntry<I>("I_VostrelCheck", "GuideMode", [](I& i) -> uint32_t& { return i.Setup().GuideMode; }, false, 1),
        RowEntry<I>("I_CoverageCombo", "Record/Mode", [](I& i) -> uint32_t& { return i.Setup().RecordMode; },
                    RowMap{[](double stored, int) { return CoverageRow(uint32_t(stored)); },
                           [](int row) -> std::optional<double> { return double(CoverageValue(row)); }}),
    };
    return table;
}

// These entries cover the same fields as RateSpeedTransfers through other widgets, plus
// SlowHoldMode, which the other table lacks. Loading may run both, but storing must pick one, or
// the second run would overwrite what the first had written.
const std::vector<Transfer<I>>& SpraySpeedTransfers() {
    static const std::vector<Transfer<I>> table = {
        NumberEntry<I>("IS_SpeedOffEdit", "Applicator/SlowSpeed",
                       [](I& i) -> double& { return i.Setup().Applicator.SlowSpeed; }, "%.1lf"),
        RowEntry<I>("IS_SpeedHoldCombo", "Applicator/SlowHoldMode",
                    [](I& i) -> bool& { return i.Setup().Applicator.SlowHoldMode; }),
        NumberEntry<I>("IS_SpeedHoldEdit", "Applicator/SlowHold",
                       [](I& i) -> double& { return i.Setup().Applicator.SlowHold; }, "%.1lf"),
        RowEntry<I>("IS_PressureUnitCombo", "Applicator/Pressure/UnitPSI",
                    [](I& i) -> bool& { return i.Setup().Applicator.Pressure.UnitPSI; }),
        NumberEntry<I>("IS_SpeedStartEdit", "Applicator/StartSpeed",
                       [](I& i) -> double& { return i.Setup().Applicator.StartSpeed; }, "%.1lf"),
        CheckEntry<I>("I_RunHoldCheck", "RunHold/StaticStart", [](I& i) -> bool& { return i.Setup().StaticStart; }),
        PrimeEntry("I_ManualRunCombo"),
    };
    return table;
}

// The widgets of the variable rate tab, named with a trailing 1 to tell them from the spray tab's.
// A field added to one speed table usually needs its twin in the other, or its value will depend
// on the mode in which the form was stored.
const std::vector<Transfer<I>>& RateSpeedTransfers() {
    static const std::vector<Transfer<I>> table = {
        NumberEntry<I>("IS_SpeedOffEdit1", "Applicator/SlowSpeed",
                       [](I& i) -> double& { return i.Setup().Applicator.SlowSpeed; }, "%.1lf"),
        NumberEntry<I>("IS_SpeedHoldEdit1", "Applicator/SlowHold",
                       [](I& i) -> double& { return i.Setup().Applicator.SlowHold; }, "%.1lf"),
        NumberEntry<I>("IS_SpeedStartEdit1", "Applicator/StartSpeed",
                       [](I& i) -> double& { return i.Setup().Applicator.StartSpeed; }, "%.1lf"),
        PrimeEntry("I_ManualRunCombo1"),
        CheckEntry<I>("I_RunHoldCheck1", "RunHold/StaticStart", [](I& i) -> bool& { return i.Setup().StaticStart; }),
        RowEntry<I>("IS_PressureUnitCombo1", "Applicator/Pressure/UnitPSI",
                    [](I& i) -> bool& { return i.Setup().Applicator.Pressure.UnitPSI; }),
    };
    return table;
}

// The tilt entry passes true because the caption and the field have opposite senses: the box says
// "Use Tilt Compensation" while the field is NoTilt. A ticked box therefore stands for NoTilt
// being false.
const std::vector<Transfer<I>>& ImplementControlTransfers() {
    static const std::vector<Transfer<I>> table = {
        RowEntry<I>("I_SteerTypeCombo", "ControlType", [](I& i) -> uint8_t& { return i.Setup().ControlType; }),
        NumberEntry<I>("I_SpeedMaxEdit", "Speed/Max", [](I& i) -> double& { return i.Setup().Speed.Max; }, "%.1lf"),
        NumberEntry<I>("I_SpeedMinEdit", "Speed/Min", [](I& i) -> double& { return i.Setup().Speed.Min; }, "%.1lf"),
        NumberEntry<I>("I_SpeedMinTimeEdit", "Speed/MinTime", [](I& i) -> double& { return i.Setup().Speed.MinTime; },
                       "%.1lf"),
        CheckEntry<I>("I_HitchDisengageCheck", "Hitch/DisengageUp",
                      [](I& i) -> bool& { return i.Setup().Hitch.DisengageUp; }),
        CheckEntry<I>("I_TiltCheck", "Nav/NoTilt", [](I& i) -> bool& { return i.Setup().Nav.NoTilt; }, true),
        CheckEntry<I>("I_WASCheck", "Vostrel/UseWAS", [](I& i) -> bool& { return i.Setup().ImplementSteer.UseWAS; }),
        CheckEntry<I>("I_AutoCentreCheck", "Vostrel/AutoCentre",
                      [](I& i) -> bool& { return i.Setup().ImplementSteer.AutoCentre; }),
    };
    return table;
}

// Lengths on this page are shown in centimetres but kept in metres, so these entries carry a pair
// of conversions, the first for showing and the second for storing. An offset limit of 0.05 m
// reads 5.0 in the edit. Height control and original heights are inverted boxes over NoHeight and
// NoOriginal.
const std::vector<Transfer<I>>& LevelTransfers() {
    // Declared ahead of the table because the table's initialiser uses it. The two dead bands do
    // not use this pair: they have their own functions for the way back into the record.
    static const Scale cm{Centimetres, Metres};
    static const std::vector<Transfer<I>> table = {
        NumberEntry<I>("I_LevelLookaheadEdit", "Planovek/AdvanceTime",
                       [](I& i) -> double& { return i.Setup().Levelling.AdvanceTime; }, "%.1lf"),
        NumberEntry<I>("I_LevelDisplayScaleXEdit", "Planovek/DisplayScaleX",
                       [](I& i) -> double& { return i.Setup().Levelling.DisplayScaleX; }, "%.0lf"),
        NumberEntry<I>("I_LevelDisplayScaleYEdit", "Planovek/DisplayScaleY",
                       [](I& i) -> double& { return i.Setup().Levelling.DisplayScaleY; }, "%.2lf"),
        NumberEntry<I>("I_LevelOffsetAdjustMin", "Planovek/OffsetAdjust/Min",
                       [](I& i) -> double& { return i.Setup().Levelling.OffsetAdjust.Min; }, "%.1lf", cm),
        NumberEntry<I>("I_LevelOffsetAdjustMax", "Planovek/OffsetAdjust/Max",
                       [](I& i) -> double& { return i.Setup().Levelling.OffsetAdjust.Max; }, "%.1lf", cm),
        NumberEntry<I>("I_LevelOverrideHEdit", "Planovek/Override/Z",
                       [](I& i) -> double& { return i.Setup().Levelling.Override.Z; }, "%.1lf", cm),
        CheckEntry<I>("I_LevelJobButtonCheck", "Planovek/JobButton",
                      [](I& i) -> bool& { return i.Setup().Levelling.JobButton; }),
        CheckEntry<I>("I_LevelOffsetOriginalCheck", "Planovek/OffsetAdjust/NoOriginal",
                      [](I& i) -> bool& { return i.Setup().Levelling.OffsetAdjust.NoOriginal; }, true),
        CheckEntry<I>("I_LevelOffsetAdjustMaxCheck", "Planovek/OffsetAdjust/MaxEnable",
                      [](I& i) -> bool& { return i.Setup().Levelling.OffsetAdjust.MaxEnable; }),
        CheckEntry<I>("I_LevelHeightCheck", "Planovek/NoHeight",
                      [](I& i) -> bool& { return i.Setup().Levelling.NoHeight; }, true),
        // With no row chosen the stored tilt mode stays: no out-of-range mode is written.
        RowEntry<I>("I_LevelTiltCombo", "Planovek/TiltMode", [](I& i) -> uint32_t& { return i.Setup().Levelling.TiltMode; }),
        RowEntry<I>("I_LevelValveCombo", "Planovek/Differential",
                    [](I& i) -> bool& { return i.Setup().Levelling.Differential; }),
        RowEntry<I>("I_LevelPosCombo", "Planovek/XY_GPS", [](I& i) -> bool& { return i.Setup().Levelling.XY_GPS; }),
        NumberEntry<I>("I_LevelDeadbandEdit", "Planovek/Deadband",
                       [](I& i) -> double& { return i.Setup().Levelling.Deadband; }, "%.1lf",
                       Scale{Centimetres, DeadbandMetres}),
        NumberEntry<I>("I_LevelDeadbandTiltEdit", "Planovek/DeadbandTilt",
                       [](I& i) -> double& { return i.Setup().Levelling.DeadbandTilt; }, "%.2lf",
                       Scale{TiltPercent, TiltDegrees}),
    };
    return table;
}

// The number of spinners is the length of a list rather than a plain field, so this entry has
// hand-written load and store functions. They work on the implement's own Applicator, not on the
// one inside Setup().
const std::vector<Transfer<I>>& SpreaderTransfers() {
    static const std::vector<Transfer<I>> table = {
        {"I_SpreaderSpinnerCombo", "Applicator/Fan",
         [](I& i, QWidget* w) {
             // The combo offers rows 0 to 2. A stored count of 3 shows as row 2; passed on
             // unclamped, it would leave the combo with no row selected, and the store below would
             // then write no fans.
             static_cast<QComboBox*>(w)->setCurrentIndex(int(std::min<uint32_t>(i.Applicator.Fans.Count(), 2)));
         },
         [](I& i, QWidget* w) {
             const int row = static_cast<QComboBox*>(w)->currentIndex();
             // With no row selected the index is -1, which as an unsigned number would ask for
             // billions of fans. It counts as 0 instead; row 2 gives two fans.
             const uint32_t fans = row > 0 ? uint32_t(row) : 0;
             i.Applicator.Fans.SetCount(fans);
             for (uint32_t f = 0; f < fans; ++f) i.Applicator.Fans.At(f); // new fans made now
         }},
    };
    return table;
}

// Creates the editor's widgets without values; TransferImplement fills them later. The object
// names are the link to the transfer tables and to the handlers' Find calls, so renaming a widget
// here means renaming it there too. The order of the sheet calls is the order of the tabs.
void TVehicleSelectForm::BuildImplementEditor() {
    ImplementControl = TabbedPanel(this, "ImplementPanel", "ImplementControl", &ImplementPanel);
    auto sheet = [this](const char* name, const char* caption) { return AddSheet(ImplementControl, name, caption); };

    EditorGrid details(sheet("ImplementDetailSheet", "Details"));
    details.Edit("I_TitleEdit", "Name:", QString(), false);
    // I_ModeComboChange and TransferImplement test these rows by number: 1 is Mistraven ABS, 2
    // Planovek, 3 Variable Rate Control and 4 Spreader. Inserting or moving a row means changing
    // those tests and the mode mapping with it.
    details.Combo("I_ModeCombo", "Control Mode:",
                  {"None", "Mistraven ABS", "Planovek", "Variable Rate Control", "Spreader"});
    details.Check("I_VostrelCheck", "Vostrel Steering:");
    // The caption gets a name of its own so that I_ModeComboChange can hide it together with the
    // combo.
    details.Combo("I_CoverageCombo", "Coverage Record:",
                  {"No Recording", "When Engaged", "When Hitch Down", "Always", "Run/Hold Button"},
                  "I_CoverageLabel");
    details.End();

    EditorGrid measures(sheet("TabSheet5", "Measurements"));
    // Row 3, the type with two pivots, is the one that makes I_HitchComboChange show the
    // articulation length.
    measures.Combo("I_HitchCombo", "Hitch Type:",
                   {"Rigid Rear (3 Point)", "Rigid Front", "Drawbar (1 Pivot)", "Articulated (2 Pivots)"});
    measures.Edit("I_WidthEdit", "Width:", "m");
    // A holder of the button's size: its owner-drawn replacement takes the button's place in it.
    auto* widthHolder = new QFrame(measures.Host());
    widthHolder->setFixedSize(200, 40);
    measures.Whole(widthHolder);
    I_WidthButton = new TBitBtn(widthHolder, "I_WidthButton", "Edit Section Widths", QString(), 0, 0, 200, 40);
    I_WidthButton->OnClick = [this](QObject* s) { I_WidthButtonClick(s); };
    measures.Edit("I_OverlapEdit", "Overlap:", "m  (Automatically reduce swath width by this amount)");
    measures.Edit("I_DrawbarEdit", "Drawbar Length:", "m  (Distance from vehicle linkage to toolbar)");
    // Caption and unit are named so that they can be hidden along with the edit; the explanatory
    // label below belongs to the same set.
    measures.Edit("I_ArticulationEdit", "Articulation Length:", "m", true, "I_ArticulationLabel1",
                  "I_ArticulationLabel2");
    measures.Label("I_ArticulationLabel3", "(Distance between implement articulation points)");
    measures.Edit("I_OffsetEdit", "Offset:", "m  (Implement is offset by this distance, positive to right)");
    EditorGrid antenna = measures.Group("I_GPSPosGroup", "GPS Antenna Position");
    antenna.Edit("I_GPSPosXEdit", "X:", "m  (Distance right of implement centre line");
    antenna.Edit("I_GPSPosYEdit", "Y:", "m  (Distance in front of tool/scraper bar)");
    antenna.Edit("I_GPSPosZEdit", "Z:", "m  (Height above tool/scraper bar)");
    measures.Edit("I_RunlineOffsetEdit", "Runline Offset:",
                  "m  (Move implement runline by this distance. Positive = Right)");
    measures.End();

    // The page is created here without widgets, and its tab shows in modes 1, 3 and 4.
    // TransferImplement calls AttachBinPanel when it loads an implement.
    I_BinSheet = sheet("I_BinSheet", "Bins/Tanks");
    I_SpraySheet = sheet("I_SpraySheet", "Spray Control");
    // Has to run before the loop over the line edits at the end, which must find the spray tab's
    // edits and the mark that two of them carry.
    BuildSprayTab(I_SpraySheet);

    I_ControlSheet = sheet("I_ControlSheet", "Control");
    EditorGrid control(I_ControlSheet);
    // Row 0 means no control kit. A later row makes I_SteerTypeComboChange show the panel below
    // and enable the height dead band on the Planovek page.
    control.Combo("I_SteerTypeCombo", "Control Kit Type:",
                  {"None/Visual", "Brevolan (Separate Left & Right plugs)", "Case/NH/JD Remote (5V)",
                   "SD Ratiometric Proportional (%)", "SD Left/Right Proportional (single Left & Right plug)"});
    // The speed limits and the four check boxes sit in one panel so that a single call hides them
    // all when no kit is chosen.
    EditorGrid autosteer = control.Panel("I_AutosteerPanel");
    EditorGrid limits = autosteer.Group("GroupBox4", "Speed Limits");
    limits.Edit("I_SpeedMaxEdit", "Maximum:", "km/h");
    limits.Edit("I_SpeedMinEdit", "Minimum:", "km/h");
    limits.Edit("I_SpeedMinTimeEdit", "Minimum Time:", "allowed seconds below min speed");
    autosteer.Check("I_HitchDisengageCheck", "Disengage when Hitch Raised");
    autosteer.Check("I_TiltCheck", "Use Tilt Compensation");
    autosteer.Check("I_WASCheck", "Use Wheel Angle Sensor");
    autosteer.Check("I_AutoCentreCheck", "Auto Centre on Disengage");
    control.End();

    I_LevelSheet = sheet("I_LevelSheet", "Planovek");
    EditorGrid level(I_LevelSheet);
    level.Edit("I_LevelLookaheadEdit", "Lookahead Time:", "s");
    // The labels are named because the whole group is greyed out when the control kit type on the
    // Control page is row 0.
    level.Edit("I_LevelDeadbandEdit", "Allowed Height Variation:", "cm", true, "I_LevelDeadbandLabel1",
               "I_LevelDeadbandLabel3");
    level.Label("I_LevelDeadbandLabel2", "(Dead Band)");
    level.Check("I_LevelHeightCheck", "Height Control");
    level.Edit("I_LevelDeadbandTiltEdit", "Allowed Tilt Variation:", "%  (Dead Band)");
    level.Combo("I_LevelTiltCombo", QString(), {"Disable", "Enable", "Preset"});
    level.Edit("I_LevelDisplayScaleYEdit", "Cut/Fill Display Scale:", "m");
    level.Edit("I_LevelDisplayScaleXEdit", "Cut/Fill Display Width:", "m");
    level.Edit("I_LevelOverrideHEdit", "Manual Override Threshold:", "cm  (0 to disable)");
    level.Check("I_LevelJobButtonCheck", "Show Job Change Buttons:");
    EditorGrid adjust = level.Group("GroupBox8", "Offset Adjustment");
    adjust.Edit("I_LevelOffsetAdjustMin", "Minor:", "cm");
    adjust.Edit("I_LevelOffsetAdjustMax", "Major:", "cm");
    adjust.Check("I_LevelOffsetAdjustMaxCheck", "Enable");
    level.Check("I_LevelOffsetOriginalCheck", "Also Offset Original Heights:");
    level.Combo("I_LevelValveCombo", "Valves:", {"Lift + Tilt", "Lift(L) + Lift(R)"});
    level.Combo("I_LevelPosCombo", "Horizontal Position:", {"Vehicle Calculated", "Implement GPS"});
    level.End();

    I_SpreaderSheet = sheet("I_SpreaderSheet", "Spreader");
    EditorGrid spreader(I_SpreaderSheet);
    // The row number is the count itself, with no mapping between them. More rows here would also
    // need a higher clamp in SpreaderTransfers.
    spreader.Combo("I_SpreaderSpinnerCombo", "Number of Spinner Inputs:", {"0", "1", "2"});
    spreader.End();

    I_VRCSheet = sheet("I_VRCSheet", "VariableRate");
    EditorGrid rate(I_VRCSheet);
    // These edits repeat fields of the spray tab. Their names must differ from the originals,
    // since widgets are looked up by name across the form.
    rate.Edit("IS_SpeedOffEdit1", "Shutoff Speed:", "km/h");
    rate.Edit("IS_SpeedHoldEdit1", "Slow-Hold Speed:", "km/h");
    rate.Edit("IS_SpeedStartEdit1", "Prime Speed:", "km/h");
    rate.Combo("I_ManualRunCombo1", "Prime Timeout:", NumberedRows("Continuous", 10));
    rate.Check("I_RunHoldCheck1", "Run initiates Prime:");
    rate.Combo("IS_PressureUnitCombo1", "Pressure Unit:", {"kPa", "PSI"});
    rate.End();

    // findChildren searches the whole tree under the panel, including the nested spray pages, so
    // this comes after all pages are built. Edits with an ownClick property already have their own
    // click handler from BuildSprayTab and are passed over, otherwise EditClick would be set on
    // them as well.
    for (QLineEdit* edit : ImplementPanel->findChildren<QLineEdit*>())
        if (edit->property("ownClick").isNull())
            ControlClick::Set(edit, [this](QObject* s) { EditClick(s); });
    // The activated signal comes from the operator's choice and not from setCurrentIndex. Loading
    // therefore does not trigger these handlers, and TransferImplement has to call them itself.
    connect(Find<QComboBox>("I_ModeCombo"), &QComboBox::activated, this, [this] { I_ModeComboChange(this); });
    connect(Find<QComboBox>("I_HitchCombo"), &QComboBox::activated, this, [this] { I_HitchComboChange(this); });
    connect(Find<QComboBox>("I_SteerTypeCombo"), &QComboBox::activated, this,
            [this] { I_SteerTypeComboChange(this); });
}

// Moves the current implement between record and widgets: into the record when store is true, out
// of it otherwise. It needs a current implement. The one false result is a store in mode 1 without
// a section width, and it comes before anything is written to the record.
bool TVehicleSelectForm::TransferImplement(bool store) {
    ImplementTypeStatic& implement = *Guide().Data().CurrentImplement();
    // Used on store alone. On a load the combo still shows the previous implement at this point.
    const int mode = Find<QComboBox>("I_ModeCombo")->currentIndex();
    if (store && mode == 1) {
        // The sections make the width (the totals write it into the width edit, stored below); a boom
        // of no width is not taken.
        UpdateSectionTotals();
        // Written as a negated comparison so that a sum that is not a number is refused too.
        // Sections of 3.0 and 3.0 pass with 6.0; an empty list gives 0 and stops the store.
        if (!(SectionSum() > 0)) {
            System().ShowMessage(
                SystemManager::Translate("Enter the section widths: the sections add up to no width."), nullptr,
                false);
            return false;
        }
    }
    RunTransfers(ImplementMeasureTransfers(), implement, ImplementPanel, store);
    RunTransfers(ImplementModeTransfers(), implement, ImplementPanel, store);
    // The handlers need the hitch, mode and steering widgets that the two tables above have just
    // filled, so they cannot run earlier.
    if (!store) {
        AttachBinPanel(implement);
        I_HitchComboChange(this);
        I_ModeComboChange(this);
    }
    // Comes before the speed tables and the slow-hold labels, because PressureSensorUsable reads
    // the type combo and the sensor box that this call sets on load.
    TransferSpray(implement, store);
    if (store) {
        // Mode 1 takes the speeds from the spray tab, and every other mode from the variable rate
        // page. In modes 0 and 2 neither page is showing, and the variable rate widgets are
        // written back as they stand.
        RunTransfers(mode == 1 ? SpraySpeedTransfers() : RateSpeedTransfers(), implement, ImplementPanel, true);
    } else {
        // Both sets are filled on load, so that the right values are there whichever mode the
        // operator switches to afterwards.
        RunTransfers(SpraySpeedTransfers(), implement, ImplementPanel, false);
        RunTransfers(RateSpeedTransfers(), implement, ImplementPanel, false);
        IS_SpeedHoldComboChange(this);
    }
    // TransferSpray has already cleared this flag, but on store the spray speed table may just
    // have written "Pressure" back from the combo. Clearing it again keeps pressure hold out of a
    // record whose controller type or sensor setting gives no pressure.
    if (!PressureSensorUsable()) implement.Setup().Applicator.SlowHoldMode = false;
    RunTransfers(ImplementControlTransfers(), implement, ImplementPanel, store);
    // The panel and the dead band follow the combo that the line above has just set.
    if (!store) I_SteerTypeComboChange(this);
    RunTransfers(LevelTransfers(), implement, ImplementPanel, store);
    RunTransfers(SpreaderTransfers(), implement, ImplementPanel, store);
    // The earlier call ran before TransferSpray had filled the section grid, so in mode 1 it
    // summed the rows of the previous contents. This second call writes the real total: sections
    // of 3, 3 and 2 m put 8.000 into the width edit.
    if (!store) I_ModeComboChange(this);
    return true;
}

// Changes what is shown and leaves the record alone; hidden pages keep their values. Row 4, for
// example, shows the bins, spreader and variable rate tabs, hides the spray and Planovek tabs, and
// leaves the Control tab to the steering box.
void TVehicleSelectForm::I_ModeComboChange(QObject*) {
    const int r = Find<QComboBox>("I_ModeCombo")->currentIndex();
    ShowTab(ImplementControl, I_SpraySheet, r == 1);
    ShowTab(ImplementControl, I_BinSheet, r == 1 || r == 3 || r == 4);
    Find<QComboBox>("I_CoverageCombo")->setVisible(r != 1);
    Find<QLabel>("I_CoverageLabel")->setVisible(r != 1);
    ShowTab(ImplementControl, I_SpreaderSheet, r == 4);
    ShowTab(ImplementControl, I_VRCSheet, r == 3 || r == 4);
    // In mode 1 the width is the sum of the sections, so it cannot be typed; the button beside it
    // leads to the sections instead.
    Find<QLineEdit>("I_WidthEdit")->setEnabled(r != 1);
    ShowPageButton(I_WidthButton, r == 1);
    // Overwrites the width edit, so a width typed in another mode is replaced on switching to row
    // 1 and does not return on switching back.
    if (r == 1) UpdateSectionTotals();
    // Planovek needs the antenna position and the Control page whatever the steering box says; in
    // the other modes the box decides.
    const bool steering = r == 2 || Find<QCheckBox>("I_VostrelCheck")->isChecked();
    Find<QWidget>("I_GPSPosGroup")->setVisible(steering);
    ShowTab(ImplementControl, I_ControlSheet, steering);
    ShowTab(ImplementControl, I_LevelSheet, r == 2);
}

// Hiding does not clear the length: the edit keeps its text, and a store writes it for the other
// hitch types as well.
void TVehicleSelectForm::I_HitchComboChange(QObject*) {
    const bool articulated = Find<QComboBox>("I_HitchCombo")->currentIndex() == 3;
    for (const char* name : {"I_ArticulationEdit", "I_ArticulationLabel1", "I_ArticulationLabel2", "I_ArticulationLabel3"})
        Find<QWidget>(name)->setVisible(articulated);
}

// The panel disappears without a kit, while the height dead band, which lies on another page,
// stays visible but greyed. A combo with no row selected, index -1, counts as no kit.
void TVehicleSelectForm::I_SteerTypeComboChange(QObject*) {
    const bool kit = Find<QComboBox>("I_SteerTypeCombo")->currentIndex() > 0;
    Find<QWidget>("I_AutosteerPanel")->setVisible(kit);
    for (const char* name : {"I_LevelDeadbandEdit", "I_LevelDeadbandLabel1", "I_LevelDeadbandLabel2",
                             "I_LevelDeadbandLabel3"})
        Find<QWidget>(name)->setEnabled(kit);
}

// The section list lies two levels deep, so the outer editor is turned to the spray page and the
// inner one to its details. The button shows in mode 1, the mode in which the spray tab is visible
// too.
void TVehicleSelectForm::I_WidthButtonClick(QObject*) {
    ImplementControl->setCurrentWidget(I_SpraySheet);
    IS_SprayControl->setCurrentWidget(IS_DetailSheet);
}
