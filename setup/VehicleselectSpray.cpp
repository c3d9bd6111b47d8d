// The implement editor's spray-control tab: the controller type and what it offers, the boom's sections,
// valves and look-ahead, pressure sensing, the second line and the application speeds.
#include "Vehicleselect.h"

#include "ControlClick.h"
#include "EditorGrid.h"
#include "Editnum.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "VclProperties.h"
#include "VehicleTransferTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using I = ImplementTypeStatic;

// Returns a reference into the implement's setup, so the table entries below can write through it
// as well as read.
ApplicatorSetup& Spray(I& i) {
    return i.Setup().Applicator;
}

} // namespace

// Kept apart from the other spray fields because the type has to be in its combo before anything
// that depends on it. TransferSpray runs this table first and then adapts the page to the type.
const std::vector<Transfer<I>>& SprayTypeTransfers() {
    static const std::vector<Transfer<I>> table = {
        RowEntry<I>("IS_TypeCombo", "Applicator/Type", [](I& i) -> uint8_t& { return Spray(i).Type; }),
        CheckEntry<I>("IS_RecordCheck", "Applicator/RecordOnFlush", [](I& i) -> bool& { return Spray(i).RecordOnFlush; }),
        CheckEntry<I>("IS_FeedbackCheck", "Applicator/ShowFeedback", [](I& i) -> bool& { return Spray(i).ShowFeedback; }),
    };
    return table;
}

// Most entries pair one widget with one field. The dump valve and the coverage gap have their own
// load and store functions, since the first covers two fields and the second is free text in a
// combo.
const std::vector<Transfer<I>>& SprayTransfers() {
    static const std::vector<Transfer<I>> table = {
        RowEntry<I>("IS_ValveCombo", "Applicator/BypassValve", [](I& i) -> bool& { return Spray(i).BypassValve; }),
        {"IS_DumpCombo", "Applicator/Dump",
         [](I& i, QWidget* w) {
             // The combo joins an enable flag and an output number. DumpRow turns the pair into a
             // row and is given the number of rows in the list.
             auto* combo = static_cast<QComboBox*>(w);
             combo->setCurrentIndex(DumpRow(Spray(i).Dump.Enable, Spray(i).Dump.Output, combo->count()));
         },
         [](I& i, QWidget* w) {
             const int row = static_cast<QComboBox*>(w)->currentIndex();
             // Row 0 means no dump valve, and the outputs are stored counting from zero. Row 5
             // gives Enable true and Output 4; row 0, or no row at all, gives false and 0.
             Spray(i).Dump.Enable = row >= 1;
             Spray(i).Dump.Output = row >= 1 ? uint8_t(row - 1) : 0;
         }},
        NumberEntry<I>("IS_LookaheadOnEdit", "Applicator/Advance/OnTime", [](I& i) -> double& { return Spray(i).OnTime; },
                       "%.1lf"),
        NumberEntry<I>("IS_LookaheadOffEdit", "Applicator/Advance/OffTime",
                       [](I& i) -> double& { return Spray(i).OffTime; }, "%.1lf"),
        NumberEntry<I>("IS_LookaheadOverlapEdit", "Applicator/Advance/Overlap",
                       [](I& i) -> double& { return Spray(i).Overlap; }, "%.1lf"),
        NumberEntry<I>("IS_LookaheadCtrlEdit", "Applicator/Advance/CtrlTime",
                       [](I& i) -> double& { return Spray(i).CtrlTime; }, "%.1lf"),
        NumberEntry<I>("IS_FlowcalEdit", "Applicator/PulsesPerLitre",
                       [](I& i) -> double& { return Spray(i).PulsesPerLitre; }, "%.1lf"),
        {"IS_GapCombo", "Applicator/OverlapGap",
         [](I& i, QWidget* w) {
             // The combo is editable, so a value outside its list still shows: a gap of 30 appears
             // as "30" though no row has it. Decimals are rounded off, and 12.4 would be shown,
             // and then stored, as 12.
             static_cast<QComboBox*>(w)->setCurrentText(ToQString(UString::Format("%.0lf", Spray(i).Action.OverlapGap)));
         },
         [](I& i, QWidget* w) {
             Spray(i).Action.OverlapGap = EditNumber(ToUString(static_cast<QComboBox*>(w)->currentText()));
         }},
        CheckEntry<I>("IS_InvertCheck", "Applicator/Invert", [](I& i) -> bool& { return Spray(i).Invert; }),
    };
    return table;
}

// Run for every controller type, even when the pressure page is hidden, so the alarms and the
// offset survive a change of type.
const std::vector<Transfer<I>>& SprayPressureTransfers() {
    static const std::vector<Transfer<I>> table = {
        NumberEntry<I>("IS_PressureHighEdit", "Applicator/Pressure/HighAlarm",
                       [](I& i) -> double& { return Spray(i).Pressure.HighAlarm; }, "%.1lf"),
        NumberEntry<I>("IS_PressureLowEdit", "Applicator/Pressure/LowAlarm",
                       [](I& i) -> double& { return Spray(i).Pressure.LowAlarm; }, "%.1lf"),
        NumberEntry<I>("IS_PressureOffsetEdit", "Applicator/Pressure/Offset",
                       [](I& i) -> double& { return Spray(i).Pressure.Offset; }, "%.1lf"),
    };
    return table;
}

// Like the pressure figures, these are loaded and stored even while the Line2 page is hidden. The
// step points are plain numbers whose unit depends on the step mode; IS_Line2StepComboChange shows
// the unit but does not convert them.
const std::vector<Transfer<I>>& SprayLineTransfers() {
    static const std::vector<Transfer<I>> table = {
        RowEntry<I>("IS_Line2ModeCombo", "Applicator/Line2/Mode", [](I& i) -> uint8_t& { return Spray(i).Line2.Mode; }),
        RowEntry<I>("IS_Line1OutputCombo", "Applicator/Line1/OutputNo",
                    [](I& i) -> uint8_t& { return Spray(i).Line1.OutputNo; }),
        RowEntry<I>("IS_Line2OutputCombo", "Applicator/Line2/OutputNo",
                    [](I& i) -> uint8_t& { return Spray(i).Line2.OutputNo; }),
        RowEntry<I>("IS_Line2PriorityCombo", "Applicator/Line2/Priority",
                    [](I& i) -> bool& { return Spray(i).Line2.Priority; }),
        RowEntry<I>("IS_Line2StepCombo", "Applicator/Line2/StepMode",
                    [](I& i) -> uint8_t& { return Spray(i).Line2.StepMode; }),
        NumberEntry<I>("IS_Line2StepOffEdit", "Applicator/Line2/PressureStepOff",
                       [](I& i) -> double& { return Spray(i).Line2.PressureStepOff; }, "%.1lf"),
        NumberEntry<I>("IS_Line2StepOnEdit", "Applicator/Line2/PressureStepOn",
                       [](I& i) -> double& { return Spray(i).Line2.PressureStepOn; }, "%.1lf"),
    };
    return table;
}

// Called once while the implement editor is built, before that method goes through its line edits.
// It lays a second tab widget inside the given sheet and connects the combos at the end, when all
// the widgets they affect exist.
void TVehicleSelectForm::BuildSprayTab(QWidget* sheet) {
    IS_SprayControl = new QTabWidget(sheet);
    IS_SprayControl->setObjectName("IS_SprayControl");
    (new QVBoxLayout(sheet))->addWidget(IS_SprayControl);
    auto tab = [this](const char* name, const char* caption) { return AddSheet(IS_SprayControl, name, caption); };

    IS_DetailSheet = tab("IS_DetailSheet", "Details");
    EditorGrid details(IS_DetailSheet);
    // The row number goes straight to SprayTypeFeatures, which decides what the rest of the tab
    // offers, so the order of the names matters. The eight names take rows 0 to 7, and the row
    // appended below is row 8.
    QComboBox* type = details.Combo("IS_TypeCombo", "Type:",
                                    {"Other", "Mistraven", "Rate Box 1", "Rate Box 2", "Hardi JobComm", "Korvex",
                                     "Jacto Tip-To-Tip", "EUSprayer"});
    type->addItem("Custom Unit");
    EditorGrid widths = details.Group("SectionWidthGroup", "Section Widths");
    // With "L" above the list and "R" beneath it, the rows run from the left end of the boom to
    // the right: row 0 is the leftmost section.
    widths.Label(nullptr, "L");
    IS_SectionGrid = new QTableWidget(0, 1, widths.Host());
    IS_SectionGrid->setObjectName("IS_SectionGrid");
    IS_SectionGrid->horizontalHeader()->hide();
    IS_SectionGrid->verticalHeader()->hide();
    IS_SectionGrid->setColumnWidth(0, 135);
    IS_SectionGrid->setFixedWidth(139);
    // One whole row is selected at a time and cells cannot be typed into. The current row thus
    // names the section that the buttons act on, and new widths arrive through the number keypad.
    IS_SectionGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    IS_SectionGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    IS_SectionGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widths.Whole(IS_SectionGrid);
    widths.Label(nullptr, "R");
    auto* buttons = new QFrame(widths.Host());
    buttons->setMinimumSize(400, 80);
    widths.Whole(buttons);
    // The buttons differ in name, caption and handler alone, so a table of member function
    // pointers drives one loop. The order here is the order on the screen.
    const struct {
        const char* name;
        const char* caption;
        void (TVehicleSelectForm::*handler)(QObject*);
    } sectionButtons[] = {
        {"IS_SectionUpButton", "=ScrollUp", &TVehicleSelectForm::IS_SectionUpButtonClick},
        {"IS_SectionDownButton", "=ScrollDown", &TVehicleSelectForm::IS_SectionDownButtonClick},
        {"IS_SectionAddButton", "=AddNew", &TVehicleSelectForm::IS_SectionAddButtonClick},
        {"IS_SectionEditButton", "=ArrowEdit", &TVehicleSelectForm::IS_SectionEditButtonClick},
        {"IS_SectionDeleteButton", "=Delete", &TVehicleSelectForm::IS_SectionDeleteButtonClick},
    };
    int x = 0;
    for (const auto& b : sectionButtons) {
        auto* button = new TBitBtn(buttons, b.name, b.caption, QString(), x, 0);
        // The handler is copied into the lambda because the table is a local array that is gone by
        // the time a button is pressed; a captured reference would dangle.
        button->OnClick = [this, handler = b.handler](QObject* s) { (this->*handler)(s); };
        // Steps of 80 place the five buttons at 0, 80, 160, 240 and 320, which is what the frame's
        // minimum width of 400 allows for. A sixth button needs a wider frame.
        x += 80;
    }
    widths.Label("IS_SectionTotalLabel", "m (Total)");
    // The alternative to the section list for controllers whose sections share one width.
    // IS_TypeComboChange shows one group and hides the other.
    EditorGrid uniform = details.Group("SectionWidthJactoGroup", "Section Widths");
    uniform.Edit("ISJ_SectionCountEdit", "Number of Sections:", QString());
    uniform.Edit("ISJ_SectionWidthEdit", "Section Width:", "m");
    uniform.Label("ISJ_SectionTotalLabel", "m (Total)");
    for (const char* name : {"ISJ_SectionCountEdit", "ISJ_SectionWidthEdit"}) {
        auto* edit = Find<QLineEdit>(name);
        // The mark that BuildImplementEditor looks for. These two edits change the whole boom at
        // once and need their own handler, not the general one.
        edit->setProperty("ownClick", true);
        ControlClick::Set(edit, [this](QObject* s) { ISJ_SectionCountEditClick(s); });
    }
    details.Check("IS_RecordCheck", "Record during Flush");
    details.Check("IS_FeedbackCheck", "Show Feedback State");
    details.End();

    EditorGrid control(tab("TabSheet7", "Control"));
    // The label is named so that it can be hidden with the combo for types without pressure
    // support.
    control.Combo("IS_ValveCombo", "Section Valve Type:", {"Normal", "Bypass"}, "IS_ValveLabel");
    control.Combo("IS_DumpCombo", "Dump Valve on Output #:", NumberedRows("None", 20));
    EditorGrid lookahead = control.Group("GroupBox5", "Lookahead Time");
    lookahead.Edit("IS_LookaheadOnEdit", "On:", "s");
    lookahead.Edit("IS_LookaheadOffEdit", "Off:", "s");
    lookahead.Edit("IS_LookaheadOverlapEdit", "Overlap:", "m");
    // The response time has a panel of its own, which lets it vanish for types without pressure
    // support while the other look-ahead times remain.
    EditorGrid flow = control.Panel("IS_FlowCtrlPanel");
    flow.Edit("IS_LookaheadCtrlEdit", "Flow Control Response:", "s");
    control.Edit("IS_FlowcalEdit", "Flow Sensor Calibration:", "pulses/Litre");
    QComboBox* gap = control.Combo("IS_GapCombo", "Allowed Coverage Gap:", {"0", "10", "25", "50", "75"});
    // Gaps other than the listed ones can be typed. The transfer therefore works on the text and
    // not on the row.
    gap->setEditable(true);
    control.Check("IS_InvertCheck", "Invert Boom Section Outputs");
    control.End();

    IS_PressureSheet = tab("IS_PressureSheet", "Pressure");
    EditorGrid pressure(IS_PressureSheet);
    QCheckBox* sensor = pressure.Check("IS_PressureCheck", "Enable Pressure Sensor");
    connect(sensor, &QCheckBox::clicked, this, [this] { IS_PressureCheckClick(this); });
    pressure.Combo("IS_PressureUnitCombo", "Unit:", {"kPa", "PSI"});
    EditorGrid alarms = pressure.Panel("IS_PressurePanel").Group("GroupBox6", "Pressure Alarms");
    alarms.Edit("IS_PressureHighEdit", "High:", "kPa");
    alarms.Edit("IS_PressureLowEdit", "Low:", "kPa");
    pressure.Edit("IS_PressureOffsetEdit", "Pressure Sensor Offset:", "kPa");
    pressure.End();

    IS_Line2Sheet = tab("IS_Line2Sheet", "Line2");
    EditorGrid line(IS_Line2Sheet);
    line.Combo("IS_Line2ModeCombo", "Line Mode:", {"Single Line", "Dual (Full 2nd Line)", "Dual (Split 2nd Line)"});
    line.Combo("IS_Line1OutputCombo", "Line1 Output #:", NumberedRows("Not used", 10));
    // The panel holds the line priority alone and is hidden for a single line. Both output numbers
    // are placed outside it and stay visible in every line mode.
    EditorGrid second = line.Panel("IS_Line2Panel");
    second.Combo("IS_Line2PriorityCombo", "Line Priority:", {"First", "Second"});
    line.Combo("IS_Line2OutputCombo", "Line2 Output #:", NumberedRows("Not used", 10));
    line.Combo("IS_Line2StepCombo", "Line2 Step Mode:",
               {"Speed", "Pressure (Single-Step)", "Pressure (Dual-Step)", "Flow Rate (Single-Step)",
                "Flow Rate (Dual-Step)"},
               "IS_Line2StepLabel");
    EditorGrid steps = line.Group("GroupBox7", "Line2 Step Points");
    // For these two edits the name ending in 1 is the caption and the other is the unit.
    // IS_Line2StepComboChange sets both.
    steps.Edit("IS_Line2StepOffEdit", "Off:", "km/h", true, "IS_Line2StepOffLabel1", "IS_Line2StepOffLabel");
    steps.Edit("IS_Line2StepOnEdit", "On:", "km/h", true, "IS_Line2StepOnLabel1", "IS_Line2StepOnLabel");
    line.End();

    EditorGrid speed(tab("IS_SpeedSheet", "Speed"));
    speed.Edit("IS_SpeedOffEdit", "Shutoff Speed:", "km/h");
    EditorGrid hold = speed.Panel("IS_SpeedPanel");
    hold.Combo("IS_SpeedHoldCombo", "Slow-Hold Mode:", {"Speed", "Pressure"});
    // Here the naming is the other way round from the step points: IS_SpeedHoldLabel is the
    // caption and IS_SpeedHoldLabel1 the unit.
    speed.Edit("IS_SpeedHoldEdit", "Slow-Hold Speed:", "km/h", true, "IS_SpeedHoldLabel", "IS_SpeedHoldLabel1");
    speed.Edit("IS_SpeedStartEdit", "Prime Speed:", "km/h");
    speed.Combo("I_ManualRunCombo", "Prime Timeout:", NumberedRows("Continuous", 10));
    speed.Check("I_RunHoldCheck", "Run initiates Prime:");
    speed.End();

    // Activated follows the operator's choice and not a row set by code, so TransferSpray and
    // TransferImplement call these handlers themselves after loading.
    connect(type, &QComboBox::activated, this, [this] { IS_TypeComboChange(this); });
    for (const char* name : {"IS_Line2ModeCombo", "IS_Line1OutputCombo", "IS_Line2OutputCombo"})
        connect(Find<QComboBox>(name), &QComboBox::activated, this, [this] { IS_Line2ModeComboChange(this); });
    connect(Find<QComboBox>("IS_Line2StepCombo"), &QComboBox::activated, this,
            [this] { IS_Line2StepComboChange(this); });
    connect(Find<QComboBox>("IS_SpeedHoldCombo"), &QComboBox::activated, this,
            [this] { IS_SpeedHoldComboChange(this); });
}

// Order matters here: the type is transferred first, then the page is adapted to it, then the
// sensor box is settled, and last come the checks that read both. The two coverage flags, and the
// clearing of pressure settings the type cannot use, change the record on a load as well as on a
// store.
void TVehicleSelectForm::TransferSpray(ImplementTypeStatic& implement, bool store) {
    ApplicatorSetup& spray = implement.Setup().Applicator;
    // This tab's implements record coverage, never a boundary.
    spray.Action.Coverage = true;
    spray.Action.Perimeter = false;
    RunTransfers(SprayTypeTransfers(), implement, ImplementPanel, store);
    if (store) {
        const int rows = IS_SectionGrid->rowCount();
        // Resized before the widths are written, so that sections deleted from the grid also leave
        // the record. A row without an item is stored as 0.
        spray.Widths.SetCount(uint32_t(rows));
        for (int r = 0; r < rows; ++r) {
            const QTableWidgetItem* item = IS_SectionGrid->item(r, 0);
            spray.Widths.At(uint32_t(r)) = item ? EditNumber(ToUString(item->text())) : 0.0;
        }
    } else {
        // A record with more sections than the limit shows the first kMaxSections of them. The
        // grid owns the items given to it, and setting a cell again deletes the old one.
        const uint32_t count = std::min(spray.Widths.Count(), kMaxSections);
        IS_SectionGrid->setRowCount(int(count));
        for (uint32_t r = 0; r < count; ++r)
            IS_SectionGrid->setItem(int(r), 0,
                                    new QTableWidgetItem(ToQString(UString::Format("%.3lf", spray.Widths.At(r)))));
        // The uniform group mirrors the list, showing its length and the width of the first
        // section. With no sections it offers 1.000 as a starting width.
        Find<QLineEdit>("ISJ_SectionCountEdit")->setText(ToQString(UString::Format("%u", count)));
        Find<QLineEdit>("ISJ_SectionWidthEdit")
            ->setText(ToQString(UString::Format("%.3lf", count > 0 ? spray.Widths.At(0) : 1.0)));
    }
    // Needed on store too, not just on load: it reads the type combo and brings the groups and
    // pages into line with it.
    IS_TypeComboChange(this);
    RunTransfers(SprayTransfers(), implement, ImplementPanel, store);
    // The pressure sensor belongs to the controller types that read one.
    auto* sensor = Find<QCheckBox>("IS_PressureCheck");
    // A type without pressure support forces the sensor off in the record in both directions. The
    // box is cleared on load alone; on store it may keep its tick, which does no harm because
    // PressureSensorUsable tests the type as well.
    if (SprayTypeFeatures(Find<QComboBox>("IS_TypeCombo")->currentIndex()).Pressure) {
        if (store)
            spray.Pressure.Enable = sensor->isChecked();
        else
            sensor->setChecked(spray.Pressure.Enable);
    } else {
        spray.Pressure.Enable = false;
        if (!store) sensor->setChecked(false);
    }
    RunTransfers(SprayPressureTransfers(), implement, ImplementPanel, store);
    RunTransfers(SprayLineTransfers(), implement, ImplementPanel, store);
    // On load this comes before TransferImplement fills the slow-hold combo, which therefore shows
    // "Speed" when there is no usable sensor.
    if (!PressureSensorUsable()) spray.SlowHoldMode = false;
    // Comes last because the step units depend on the sensor box settled above. On store the
    // labels already match the combos.
    if (!store) {
        IS_Line2ModeComboChange(this);
        IS_Line2StepComboChange(this);
    }
}

// Asks the widgets and not the record, so the answer follows edits that are not stored yet. Both
// the type and the tick are needed: a tick left over from another type does not count.
bool TVehicleSelectForm::PressureSensorUsable() const {
    return SprayTypeFeatures(Find<QComboBox>("IS_TypeCombo")->currentIndex()).Pressure &&
           Find<QCheckBox>("IS_PressureCheck")->isChecked();
}

// Changes visibility and nothing else. Values in hidden widgets remain and are still transferred,
// so trying another type and going back loses no entries.
void TVehicleSelectForm::IS_TypeComboChange(QObject*) {
    const SprayFeatures features = SprayTypeFeatures(Find<QComboBox>("IS_TypeCombo")->currentIndex());
    Find<QWidget>("IS_FeedbackCheck")->setVisible(features.Feedback);
    Find<QWidget>("SectionWidthGroup")->setVisible(!features.Uniform);
    Find<QWidget>("SectionWidthJactoGroup")->setVisible(features.Uniform);
    // The Line2 page goes with the pressure feature, just as the pressure page does.
    IS_SprayControl->setTabVisible(IS_SprayControl->indexOf(IS_PressureSheet), features.Pressure);
    IS_SprayControl->setTabVisible(IS_SprayControl->indexOf(IS_Line2Sheet), features.Pressure);
    for (const char* name : {"IS_PressurePanel", "IS_FlowCtrlPanel", "IS_ValveLabel", "IS_ValveCombo", "IS_SpeedPanel"})
        Find<QWidget>(name)->setVisible(features.Pressure);
}

// Row 0 is the single line, which has no priority to choose. The two output combos are connected
// here as well, although the result depends on the mode alone.
void TVehicleSelectForm::IS_Line2ModeComboChange(QObject*) {
    Find<QWidget>("IS_Line2Panel")->setVisible(Find<QComboBox>("IS_Line2ModeCombo")->currentIndex() > 0);
}

// Relabels the two step points. Row 0 gives km/h with "On:" and "Off:"; row 3 gives L/min with
// "1+2:" and "1:"; row 4 differs from row 3 in having "2:" for the lower label. The numbers in the
// edits stay as they are.
void TVehicleSelectForm::IS_Line2StepComboChange(QObject*) {
    const int step = Find<QComboBox>("IS_Line2StepCombo")->currentIndex();
    QString unit = "km/h", on = "On:", off = "Off:";
    if (step == 1 || step == 2) {
        // Without a usable sensor the pressure modes keep km/h as their unit.
        if (PressureSensorUsable()) unit = "kPa";
    } else if (step == 3 || step == 4) {
        unit = "L/min";
        on = "1+2:";
        off = step == 3 ? "1:" : "2:";
    }
    Find<QLabel>("IS_Line2StepOnLabel")->setText(unit);
    Find<QLabel>("IS_Line2StepOffLabel")->setText(unit);
    Find<QLabel>("IS_Line2StepOnLabel1")->setText(on);
    Find<QLabel>("IS_Line2StepOffLabel1")->setText(off);
}

// Pressure hold counts when the sensor is usable and row 1 is chosen; otherwise caption and unit
// speak of speed, even if the combo still says "Pressure".
void TVehicleSelectForm::IS_SpeedHoldComboChange(QObject*) {
    const bool pressure = PressureSensorUsable() && Find<QComboBox>("IS_SpeedHoldCombo")->currentIndex() == 1;
    // The colon is added after translation, so the text that is looked up carries no punctuation.
    Find<QLabel>("IS_SpeedHoldLabel")
        ->setText(ToQString(SystemManager::Translate(pressure ? "Slow-Hold Pressure" : "Slow-Hold Speed")) + ":");
    Find<QLabel>("IS_SpeedHoldLabel1")->setText(pressure ? "kPa" : "km/h");
}

void TVehicleSelectForm::IS_PressureCheckClick(QObject*) {}

// Adds up the widths as shown, to three decimals or as typed, and skips rows that have no item.
// Rows of 3.000, 3.500 and 3.000 give 9.5, and an empty grid gives 0, which makes a store in mode
// 1 fail.
double TVehicleSelectForm::SectionSum() const {
    double sum = 0;
    for (int r = 0; r < IS_SectionGrid->rowCount(); ++r)
        if (const QTableWidgetItem* item = IS_SectionGrid->item(r, 0)) sum += EditNumber(ToUString(item->text()));
    return sum;
}

// Call this after every change to the grid. It carries the grid over to the width edit, both total
// labels and the uniform group, and leaves the record untouched; TransferImplement stores the
// width edit later.
void TVehicleSelectForm::UpdateSectionTotals() {
    auto* width = Find<QLineEdit>("I_WidthEdit");
    width->setText(ToQString(UString::Format("%.3lf", SectionSum())));
    // Built from the text of the width edit rather than from a new sum, so that the total and the
    // width show the same rounding.
    const QString total =
        ToQString(SectionTotalText(ToUString(width->text()), SystemManager::Translate("Total")));
    Find<QLabel>("IS_SectionTotalLabel")->setText(total);
    Find<QLabel>("ISJ_SectionTotalLabel")->setText(total);
    Find<QLineEdit>("ISJ_SectionCountEdit")->setText(QString::number(IS_SectionGrid->rowCount()));
    // An empty grid has no first item; the uniform width is then left blank.
    const QTableWidgetItem* first = IS_SectionGrid->rowCount() > 0 ? IS_SectionGrid->item(0, 0) : nullptr;
    Find<QLineEdit>("ISJ_SectionWidthEdit")->setText(first ? first->text() : QString());
}

// Moves the selection and not the section. On the first row, or with nothing selected, nothing
// happens.
void TVehicleSelectForm::IS_SectionUpButtonClick(QObject*) {
    const int row = IS_SectionGrid->currentRow();
    if (row > 0) IS_SectionGrid->selectRow(row - 1);
}

void TVehicleSelectForm::IS_SectionDownButtonClick(QObject*) {
    const int row = IS_SectionGrid->currentRow();
    // The test for a selected row is needed: without a selection the row is -1, and -1 + 1 would
    // pass the upper bound and select row 0.
    if (row >= 0 && row + 1 < IS_SectionGrid->rowCount()) IS_SectionGrid->selectRow(row + 1);
}

// Adds a blank section at the right end and opens the keypad for it. If the keypad is cancelled,
// the blank row stays in the list.
void TVehicleSelectForm::IS_SectionAddButtonClick(QObject*) {
    const int rows = IS_SectionGrid->rowCount();
    // Tested before the row is made, so a refusal leaves the grid unchanged.
    if (uint32_t(rows) >= kMaxSections) {
        RefuseSections();
        return;
    }
    IS_SectionGrid->setRowCount(rows + 1);
    IS_SectionGrid->setItem(rows, 0, new QTableWidgetItem(QString()));
    // The edit handler called below works on the current row, so the new row must be selected
    // first. With two sections, the new one is row 2.
    IS_SectionGrid->selectRow(rows);
    UpdateSectionTotals();
    IS_SectionEditButtonClick(this);
}

void TVehicleSelectForm::IS_SectionEditButtonClick(QObject*) {
    const int row = IS_SectionGrid->currentRow();
    if (row < 0 || row >= IS_SectionGrid->rowCount() || EditNumberForm == nullptr) return;
    // Remembered because the result arrives through a callback, which must write to the section
    // that was opened and not to whichever is selected then.
    editedSection_ = row;
    const QTableWidgetItem* item = IS_SectionGrid->item(row, 0);
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return OnSectionWidthEdited(accepted, text); },
                              ToUString(item ? item->text() : QString()), SystemManager::Translate("Section Width"),
                              0, 0);
}

// A cancelled entry changes nothing. An accepted one replaces the cell with the text as entered,
// without reformatting, and the totals are worked out again.
bool TVehicleSelectForm::OnSectionWidthEdited(bool accepted, const UString& text) {
    if (!accepted) return true;
    // The remembered row is checked against the grid as it is now, in case there are fewer rows
    // than when the keypad was opened.
    if (editedSection_ >= 0 && editedSection_ < IS_SectionGrid->rowCount()) {
        IS_SectionGrid->setItem(editedSection_, 0, new QTableWidgetItem(ToQString(text)));
        UpdateSectionTotals();
    }
    return true;
}

void TVehicleSelectForm::IS_SectionDeleteButtonClick(QObject*) {
    const int row = IS_SectionGrid->currentRow();
    // The last remaining section cannot be deleted, so this button cannot empty the boom.
    if (IS_SectionGrid->rowCount() < 2 || row < 0 || row >= IS_SectionGrid->rowCount()) return;
    IS_SectionGrid->removeRow(row);
    UpdateSectionTotals();
}

void TVehicleSelectForm::ISJ_SectionCountEditClick(QObject* sender) {
    // Records which of the two edits was clicked, since both share this handler and its callback.
    // The cast gives null for another kind of sender, and then no keypad opens.
    touchedEdit_ = qobject_cast<QLineEdit*>(sender);
    touchedCombo_ = nullptr;
    if (touchedEdit_ == nullptr || EditNumberForm == nullptr) return;
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return OnUniformSectionsEdited(accepted, text); },
                              ToUString(touchedEdit_->text()), UString(), 0, 0);
}

// Applies one count and one width to the whole boom. The edit that was clicked supplies its value
// from the new text, and the other supplies what it already shows.
bool TVehicleSelectForm::OnUniformSectionsEdited(bool accepted, const UString& text) {
    if (!accepted || touchedEdit_ == nullptr) return true;
    auto* countEdit = Find<QLineEdit>("ISJ_SectionCountEdit");
    // The new text is not in its edit yet, so the count is taken from it directly when the count
    // was edited, and from the count edit when the width was.
    const UString countText = touchedEdit_ == countEdit ? text : ToUString(countEdit->text());
    const uint16_t count = countText.ToUInt16(nullptr, 10, 100);
    // Tested before the new text goes into its edit, so a refused count leaves the old number on
    // the screen.
    if (count > kMaxSections) {
        // The section state sets hold no more: nothing changes.
        RefuseSections();
        return true;
    }
    touchedEdit_->setText(ToQString(text));
    // Read after the new text has been set, because the width edit may be the very one that was
    // changed.
    const double width = EditNumber(ToUString(Find<QLineEdit>("ISJ_SectionWidthEdit")->text()));
    // Written into the record at once, as the operator sees the boom change.
    ApplicatorSetup& spray = Guide().Data().CurrentImplement()->Setup().Applicator;
    // Unlike changes to single sections, which wait for the store, these reach the record even if
    // the form is not stored afterwards.
    spray.Widths.SetCount(count);
    for (uint32_t s = 0; s < count; ++s) spray.Widths.At(s) = width;
    // Makes sure that every row has an item; the loop below uses the items without a null test.
    SetSectionRows(count);
    for (uint32_t s = 0; s < count; ++s)
        IS_SectionGrid->item(int(s), 0)->setText(ToQString(UString::Format("%.3lf", width)));
    auto* widthEdit = Find<QLineEdit>("I_WidthEdit");
    // Multiplied out from the entered width instead of adding up the cells, which are rounded to
    // three decimals. Three sections of 0.3333 give 1.000 here, while their cells of 0.333 would
    // add up to 0.999.
    widthEdit->setText(ToQString(UString::Format("%.3lf", count * width)));
    const QString total = ToQString(SectionTotalText(ToUString(widthEdit->text()), SystemManager::Translate("Total")));
    Find<QLabel>("IS_SectionTotalLabel")->setText(total);
    Find<QLabel>("ISJ_SectionTotalLabel")->setText(total);
    return true;
}

// Rows beyond the count are dropped together with their items. Rows that are new have no item
// until one is set, and existing items keep their text.
void TVehicleSelectForm::SetSectionRows(uint32_t count) {
    IS_SectionGrid->setRowCount(int(count));
    for (uint32_t s = 0; s < count; ++s)
        if (IS_SectionGrid->item(int(s), 0) == nullptr) IS_SectionGrid->setItem(int(s), 0, new QTableWidgetItem);
}

// Shared by the add button and the uniform entry. The form is passed as the timer's context, so
// the pending call is dropped if the form is destroyed first.
void TVehicleSelectForm::RefuseSections() {
    // After the keypad has closed, so that the message is what the operator sees.
    QTimer::singleShot(0, this, [] {
        System().ShowMessage(SystemManager::Translate("Sections at most:")
                                 .Concat(UString::Format(" %u", unsigned(kMaxSections))),
                             nullptr, false);
    });
}
