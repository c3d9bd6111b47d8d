// The mark page's repeating points: the current field's trigger settings (points along an A-B line or at
// the crossings of another runline, the alert before each, the plant counts), the planting plot sections,
// and the export of the repeating points with the marks to a shapefile. The layout changes in memory;
// it is written when the swath set-up page is left.

#include "Markpage.h"

#include "Editnum.h"
#include "Edittext.h"
#include "FilePicker.h"
#include "GPSFarm.h"
#include "GPSRunline.h"
#include "GuideMain.h"
#include "MarkRules.h"
#include "PageWidgets.h"
#include "ShapeExchange.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UPlatform.h"
#include "UiText.h"
#include "VclProperties.h"
#include "WidgetClick.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// The order of the items matters: for the mode and start combos the index is the number stored in
// the layout. An empty list gives a combo to be filled later, as TriggerButtonClick does with the
// runlines.
QComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setFont(PageFont(12));
    for (const char* item : items) combo->addItem(QString::fromUtf8(item));
    return combo;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    group->setObjectName(name);
    group->setFont(PageFont(12, true));
    return group;
}

void SetText(QLineEdit* box, const UString& text) {
    box->setText(ToQString(text));
}

UString BoxText(const QLineEdit* box) {
    return ToUString(box->text());
}

// Equal numbers with different meanings: the first is the count of items the mode combo is built
// with, which tells that the fourth has not been added yet; the second is the index, and so the
// stored Mode, of that fourth item.
constexpr int kPlantingModes = 3;
constexpr int kPlantingPlots = 3;

} // namespace

// Makes a box that cannot be typed into: a click goes to EditClick, which opens an editor, and
// EditEntered writes the accepted text back. The parent passed in owns the box.
QLineEdit* TMarkForm::NumberBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFont(PageFont(12));
    box->setFixedWidth(120);
    // Every box of the page takes a number.
    SetTag(box, 1);
    SetWidgetClick(box, [this, box] { EditClick(box); });
    return box;
}

// Builds the settings page and the section edit page, each with its own button bar. No stored
// values are filled in here; TriggerButtonClick loads the settings page before pushing it. The
// panels of the different modes are stacked in one column, and UpdateTriggerPanels chooses which
// of them are visible.
void TMarkForm::CreateTrigger() {
    TriggerPanel = new QFrame(this);
    TriggerPanel->setObjectName("TriggerPanel");
    TriggerPanel->hide();
    auto* page = new QHBoxLayout(TriggerPanel);
    auto* settings = new QVBoxLayout;
    page->addLayout(settings, 1);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(MakePageLabel(TriggerPanel, "Label21", "Mode:"));
    TriggerModeCombo = Combo(TriggerPanel, "TriggerModeCombo",
                             {"Disabled", "Distance along A-B", "Runline Intersection"});
    modeRow->addWidget(TriggerModeCombo, 1);
    settings->addLayout(modeRow);
    // activated comes from the user's choice and not from setCurrentIndex, so code that sets the
    // mode has to call UpdateTriggerPanels itself, as TriggerButtonClick does.
    connect(TriggerModeCombo, &QComboBox::activated, this, [this] { UpdateTriggerPanels(); });

    TriggerDistPanel = new QFrame(TriggerPanel);
    TriggerDistPanel->setObjectName("TriggerDistPanel");
    auto* dist = new QGridLayout(TriggerDistPanel);
    dist->addWidget(MakePageLabel(TriggerDistPanel, "Label22", "Start From:"), 0, 0);
    TriggerDistCombo = Combo(TriggerDistPanel, "TriggerDistCombo", {"A Point", "B Point", "A Boundary", "B Boundary"});
    dist->addWidget(TriggerDistCombo, 0, 1, 1, 2);
    dist->addWidget(MakePageLabel(TriggerDistPanel, "Label23", "Repeating Distance:"), 1, 0);
    TriggerRepeatEdit = NumberBox(TriggerDistPanel, "TriggerRepeatEdit");
    dist->addWidget(TriggerRepeatEdit, 1, 1);
    dist->addWidget(MakePageLabel(TriggerDistPanel, "Label24", "Lead-in Distance FromStart/ToEnd:"), 2, 0);
    TriggerStartEdit = NumberBox(TriggerDistPanel, "TriggerStartEdit");
    TriggerEndEdit = NumberBox(TriggerDistPanel, "TriggerEndEdit");
    dist->addWidget(TriggerStartEdit, 2, 1);
    dist->addWidget(TriggerEndEdit, 2, 2);
    settings->addWidget(TriggerDistPanel);

    TriggerRunlinePanel = new QFrame(TriggerPanel);
    TriggerRunlinePanel->setObjectName("TriggerRunlinePanel");
    auto* crossing = new QGridLayout(TriggerRunlinePanel);
    crossing->addWidget(MakePageLabel(TriggerRunlinePanel, "Label25", "Intersecting Runline:"), 0, 0);
    TriggerRunlineCombo = Combo(TriggerRunlinePanel, "TriggerRunlineCombo", {});
    crossing->addWidget(TriggerRunlineCombo, 0, 1, 1, 2);
    crossing->addWidget(MakePageLabel(TriggerRunlinePanel, "Label26", "Intersecting Runline Swath Width:"), 1, 0);
    TriggerRunlineSwathEdit = NumberBox(TriggerRunlinePanel, "TriggerRunlineSwathEdit");
    crossing->addWidget(TriggerRunlineSwathEdit, 1, 1);
    crossing->addWidget(MakePageLabel(TriggerRunlinePanel, "Label27", "Lead-in Distance From A / To B:"), 2, 0);
    TriggerRunlineStartEdit = NumberBox(TriggerRunlinePanel, "TriggerRunlineStartEdit");
    TriggerRunlineEndEdit = NumberBox(TriggerRunlinePanel, "TriggerRunlineEndEdit");
    crossing->addWidget(TriggerRunlineStartEdit, 2, 1);
    crossing->addWidget(TriggerRunlineEndEdit, 2, 2);
    settings->addWidget(TriggerRunlinePanel);

    TriggerBoundaryCheck = MakePageCheck(TriggerPanel, "TriggerBoundaryCheck", "Limit to Boundary");
    settings->addWidget(TriggerBoundaryCheck);

    TriggerAlertGroup = Group(TriggerPanel, "TriggerAlertGroup", "Audible Alert");
    auto* alert = new QHBoxLayout(TriggerAlertGroup);
    TriggerAlertCheck = MakePageCheck(TriggerAlertGroup, "TriggerAlertCheck", "Enable");
    TriggerAlertDistEdit = NumberBox(TriggerAlertGroup, "TriggerAlertDistEdit");
    TriggerAlertTimeEdit = NumberBox(TriggerAlertGroup, "TriggerAlertTimeEdit");
    TriggerAlertUnitCombo = Combo(TriggerAlertGroup, "TriggerAlertUnitCombo", {"m", "s"});
    // Nothing reads it.
    TriggerAlertUnitCombo->setEnabled(false);
    TriggerAlertUnitCombo->hide();
    alert->addWidget(TriggerAlertCheck);
    alert->addWidget(TriggerAlertDistEdit);
    alert->addWidget(MakePageLabel(TriggerAlertGroup, "Label28", "m"));
    alert->addWidget(TriggerAlertTimeEdit);
    alert->addWidget(MakePageLabel(TriggerAlertGroup, "Label29", "s"));
    alert->addWidget(TriggerAlertUnitCombo);
    settings->addWidget(TriggerAlertGroup);

    TriggerSwathGroup = Group(TriggerPanel, "TriggerSwathGroup", "Swaths to Step Across");
    auto* swaths = new QHBoxLayout(TriggerSwathGroup);
    TriggerSwathEdit = NumberBox(TriggerSwathGroup, "TriggerSwathEdit");
    swaths->addWidget(TriggerSwathEdit);
    swaths->addStretch(1);
    settings->addWidget(TriggerSwathGroup);

    TriggerPlantGroup = Group(TriggerPanel, "TriggerPlantGroup", "Plant On/Off");
    auto* plant = new QHBoxLayout(TriggerPlantGroup);
    TriggerPlantCheck = MakePageCheck(TriggerPlantGroup, "TriggerPlantCheck", "Enable");
    TriggerPlantOnEdit = NumberBox(TriggerPlantGroup, "TriggerPlantOnEdit");
    TriggerPlantOffEdit = NumberBox(TriggerPlantGroup, "TriggerPlantOffEdit");
    plant->addWidget(TriggerPlantCheck);
    plant->addWidget(MakePageLabel(TriggerPlantGroup, "Label30", "On for"));
    plant->addWidget(TriggerPlantOnEdit);
    plant->addWidget(MakePageLabel(TriggerPlantGroup, "Label31", "plants"));
    plant->addWidget(MakePageLabel(TriggerPlantGroup, "Label32", "Off for"));
    plant->addWidget(TriggerPlantOffEdit);
    plant->addWidget(MakePageLabel(TriggerPlantGroup, "Label33", "plants"));
    settings->addWidget(TriggerPlantGroup);

    TriggerPulseGroup = Group(TriggerPanel, "TriggerPulseGroup", "Output On Time");
    auto* pulse = new QHBoxLayout(TriggerPulseGroup);
    TriggerPulseEdit = NumberBox(TriggerPulseGroup, "TriggerPulseEdit");
    pulse->addWidget(TriggerPulseEdit);
    pulse->addWidget(MakePageLabel(TriggerPulseGroup, "Label34", "s"));
    pulse->addStretch(1);
    settings->addWidget(TriggerPulseGroup);
    settings->addStretch(1);

    ZPV_Box = Group(TriggerPanel, "ZPV_Box", "Planting Sections");
    auto* box = new QHBoxLayout(ZPV_Box);
    ZPV_Section_List = MakePageGrid(ZPV_Box, "ZPV_Section_List", 4);
    ZPV_Section_List->setFixedSize(480, 400);
    ZPV_Section_List->setColumnWidth(0, 120);
    ZPV_Section_List->setColumnWidth(1, 120);
    ZPV_Section_List->horizontalHeader()->setStretchLastSection(true);
    box->addWidget(ZPV_Section_List);
    auto* sectionButtons = new QFrame(ZPV_Box);
    sectionButtons->setFixedWidth(84);
    ZPVAddButton = new TBitBtn(sectionButtons, "ZPVAddButton", "=AddNew", "6", 4, 4);
    ZPVAddButton->OnClick = [this](QObject* s) { ZPVAddButtonClick(s); };
    ZPVDeleteButton = new TBitBtn(sectionButtons, "ZPVDeleteButton", "=Delete", "3", 4, 84);
    ZPVDeleteButton->OnClick = [this](QObject* s) { ZPVDeleteButtonClick(s); };
    ZPVEditButton = new TBitBtn(sectionButtons, "ZPVEditButton", "=ArrowEdit", "", 4, 164);
    ZPVEditButton->OnClick = [this](QObject* s) { ZPVEditButtonClick(s); };
    box->addWidget(sectionButtons);
    box->addStretch(1);
    // At the left edge, under the mode: the only thing shown in its mode.
    settings->insertWidget(1, ZPV_Box);

    TriggerMenuPanel = MakeBottomBar(this, "TriggerMenuPanel");
    TriggerAcceptButton = new TBitBtn(TriggerMenuPanel, "TriggerAcceptButton", "=Accept", "", 2, 4);
    TriggerAcceptButton->OnClick = [this](QObject* s) { TriggerAcceptButtonClick(s); };
    TriggerCencelButton = new TBitBtn(TriggerMenuPanel, "TriggerCencelButton", "=Cancel", "", 82, 4);
    TriggerCencelButton->OnClick = [this](QObject* s) { TriggerCancelButtonClick(s); };
    RepeatExportButton = new TBitBtn(TriggerMenuPanel, "RepeatExportButton", "Export to\\nShape File", "", 2 + 80 * 8, 4);
    RepeatExportButton->OnClick = [this](QObject* s) { RepeatExportButtonClick(s); };

    // One edit page serves new and existing sections: ZPVAddButtonClick and ZPVEditButtonClick
    // both push it, and the section it writes to is the one selected in the list when the user
    // accepts.
    ZPV_EditPanel = new QFrame(this);
    ZPV_EditPanel->setObjectName("ZPV_EditPanel");
    ZPV_EditPanel->hide();
    auto* edit = new QGridLayout(ZPV_EditPanel);
    QLabel* title = MakePageLabel(ZPV_EditPanel, "Label37", "Edit Planting Section");
    title->setFont(PageFont(16, true));
    edit->addWidget(title, 0, 0, 1, 3);
    edit->addWidget(MakePageLabel(ZPV_EditPanel, "Label38", "Length:"), 1, 0);
    LengthEdit = NumberBox(ZPV_EditPanel, "LengthEdit");
    edit->addWidget(LengthEdit, 1, 1);
    edit->addWidget(MakePageLabel(ZPV_EditPanel, "Label39", "m"), 1, 2);
    PlantingCheckbox = MakePageCheck(ZPV_EditPanel, "PlantingCheckbox", "Planting:");
    PlantingCheckbox->setLayoutDirection(Qt::RightToLeft);
    edit->addWidget(PlantingCheckbox, 2, 0, 1, 2);
    edit->setRowStretch(3, 1);
    edit->setColumnStretch(3, 1);
    ZPV_EditMenuPanel = MakeBottomBar(this, "ZPV_EditMenuPanel");
    ZPV_EditAcceptButton = new TBitBtn(ZPV_EditMenuPanel, "ZPV_EditAcceptButton", "=Accept", "", 2, 4);
    ZPV_EditAcceptButton->OnClick = [this](QObject* s) { ZPVEditAcceptButtonClick(s); };
    ZPV_EditCancel_button = new TBitBtn(ZPV_EditMenuPanel, "ZPV_EditCancel_button", "=Cancel", "", 82, 4);
    ZPV_EditCancel_button->OnClick = [this](QObject* s) { ZPVEditCancelButtonClick(s); };
}

// A reference into the layout, not a copy: what is written through it takes effect in memory at
// once.
GPSLayout::Trigger& TMarkForm::TriggerSettings() {
    return Layout().TriggerSettings;
}

// Loads the stored settings into the boxes and opens the page. Start, Dist and End go into both
// the A-B boxes and the intersection boxes, so switching the mode first shows the same figures.
// What is entered in these boxes does not reach the layout until TriggerAcceptButtonClick reads
// them back.
void TMarkForm::TriggerButtonClick(QObject*) {
    GPSLayout& layout = Layout();
    const GPSLayout::Trigger& trigger = layout.TriggerSettings;
    TriggerModeCombo->setCurrentIndex(trigger.Mode > 2 ? 0 : trigger.Mode);
    TriggerBoundaryCheck->setChecked(trigger.Perimeter);
    // Untranslated, as it always was.
    if (TriggerModeCombo->count() == kPlantingModes) TriggerModeCombo->addItem(QStringLiteral("Planting Plots"));
    ZPV_Box->hide();
    UpdateZPVSectionList();
    // Has to follow the adding of the fourth item, or a stored mode 3 would have no entry to
    // select. A mode above 3 is shown as Disabled.
    TriggerModeCombo->setCurrentIndex(trigger.Mode > 3 ? 0 : trigger.Mode);
    TriggerDistCombo->setCurrentIndex(trigger.StartMode > 3 ? 0 : trigger.StartMode);

    for (QLineEdit* start : {TriggerStartEdit, TriggerRunlineStartEdit})
        SetText(start, UString::Format("%.1lf", trigger.Start));
    for (QLineEdit* repeat : {TriggerRepeatEdit, TriggerRunlineSwathEdit})
        SetText(repeat, UString::Format("%.3lf", trigger.Dist));
    for (QLineEdit* end : {TriggerEndEdit, TriggerRunlineEndEdit})
        SetText(end, UString::Format("%.1lf", trigger.End));

    // The combo and triggerRunlines_ are emptied and filled together, so that the item at a
    // position stands for the runline number at the same position. TriggerAcceptButtonClick relies
    // on this to get from the chosen item back to a number.
    TriggerRunlineCombo->clear();
    triggerRunlines_.clear();
    RebuildRunlineSets(layout.Runlines, true);
    int selected = -1;
    // MainSet holds runline numbers, not the runlines themselves. With 2 and 5 in the set, items 0
    // and 1 stand for runlines 2 and 5, and a stored RunlineNo of 5 selects item 1.
    for (uint32_t k = 0; k < layout.Runlines.MainSet.Count(); ++k) {
        const uint32_t number = layout.Runlines.MainSet.Get(k);
        const UString name = layout.Runlines.At(number).Name();
        TriggerRunlineCombo->addItem(ToQString(name.IsEmpty() ? Tr("No Name") : name));
        triggerRunlines_.push_back(number);
        if (number == trigger.RunlineNo) selected = int(k);
    }
    // The combo takes its first item by itself: none is chosen unless the stored runline is offered.
    TriggerRunlineCombo->setCurrentIndex(selected);

    TriggerAlertCheck->setChecked(trigger.Alert.Enable);
    SetText(TriggerAlertDistEdit, UString::Format("%.1lf", trigger.Alert.Dist));
    SetText(TriggerAlertTimeEdit, UString::Format("%.1lf", trigger.Alert.Time));
    SetText(TriggerSwathEdit, UString::Format("%lu", static_cast<unsigned long>(trigger.Swath_Count)));
    SetText(TriggerPulseEdit, UString::Format("%.3lf", trigger.Alert.Duration));
    TriggerPlantCheck->setChecked(trigger.Count.Enable);
    SetText(TriggerPlantOnEdit, UString::Format("%lu", static_cast<unsigned long>(uint32_t(trigger.Count.On))));
    SetText(TriggerPlantOffEdit, UString::Format("%lu", static_cast<unsigned long>(uint32_t(trigger.Count.Off))));

    UpdateTriggerPanels();
    System().PushPage(TriggerPanel, TriggerMenuPanel, 0);
}

// Follows the mode chosen in the combo, not the stored one, so the page changes before anything is
// accepted. Mode 1 has the distance panel and the boundary box, mode 2 the runline panel, and both
// share the alert, swath, plant and pulse groups. Mode 3 shows the section list, and mode 0 none
// of these.
void TMarkForm::UpdateTriggerPanels() {
    const int mode = TriggerModeCombo->currentIndex();
    const bool repeating = mode == 1 || mode == 2;
    TriggerDistPanel->setVisible(mode == 1);
    TriggerBoundaryCheck->setVisible(mode == 1);
    TriggerRunlinePanel->setVisible(mode == 2);
    for (QWidget* group : {TriggerAlertGroup, TriggerSwathGroup, TriggerPlantGroup, TriggerPulseGroup})
        group->setVisible(repeating);
    ZPV_Box->setVisible(mode == kPlantingPlots);
}

// Reads the page back into the layout in memory and closes it; the field is not saved here. The
// alert, swath, plant and pulse values are stored in every mode, also when their groups are
// hidden.
void TMarkForm::TriggerAcceptButtonClick(QObject*) {
    GPSLayout::Trigger& trigger = TriggerSettings();
    // currentIndex is -1 when nothing is chosen, and as a uint8_t that would become 255; the floor
    // turns it into 0, Disabled.
    trigger.Mode = uint8_t(std::max(TriggerModeCombo->currentIndex(), 0));
    trigger.StartMode = uint8_t(std::max(TriggerDistCombo->currentIndex(), 0));
    trigger.Perimeter = TriggerBoundaryCheck->isChecked();
    // Dist, Start and End are single fields with two sets of boxes, so the set belonging to the
    // mode is read and the hidden one ignored. In modes 0 and 3 neither set is shown, and the
    // stored values are kept.
    if (trigger.Mode == 1) {
        trigger.Dist = BoxText(TriggerRepeatEdit).ToDouble();
        trigger.Start = BoxText(TriggerStartEdit).ToDouble();
        trigger.End = BoxText(TriggerEndEdit).ToDouble();
    } else if (trigger.Mode == 2) {
        trigger.Dist = BoxText(TriggerRunlineSwathEdit).ToDouble();
        trigger.Start = BoxText(TriggerRunlineStartEdit).ToDouble();
        trigger.End = BoxText(TriggerRunlineEndEdit).ToDouble();
    }
    // The combo gives a position, which triggerRunlines_ turns into a runline number. With no item
    // chosen, or a position past the list, 0 is stored.
    const int runline = TriggerRunlineCombo->currentIndex();
    trigger.RunlineNo =
        runline >= 0 && size_t(runline) < triggerRunlines_.size() ? uint8_t(triggerRunlines_[size_t(runline)]) : 0;
    trigger.Alert.Enable = TriggerAlertCheck->isChecked();
    trigger.Alert.Dist = BoxText(TriggerAlertDistEdit).ToDouble();
    trigger.Alert.Time = BoxText(TriggerAlertTimeEdit).ToDouble();
    trigger.Swath_Count = BoxText(TriggerSwathEdit).ToUInt16();
    trigger.Alert.Duration = BoxText(TriggerPulseEdit).ToDouble();
    trigger.Count.Enable = TriggerPlantCheck->isChecked();
    trigger.Count.On = int32_t(BoxText(TriggerPlantOnEdit).ToUInt());
    trigger.Count.Off = int32_t(BoxText(TriggerPlantOffEdit).ToUInt());
    System().Back();
}

void TMarkForm::TriggerCancelButtonClick(QObject*) {
    System().Back();
}

// The clicked box is remembered in editedBox_ because the answer brings just a flag and the text.
// Tag 1, which NumberBox sets, picks the number editor; another tag picks the text editor. If the
// editor form needed is null, nothing opens.
void TMarkForm::EditClick(QObject* sender) {
    auto* box = qobject_cast<QLineEdit*>(sender);
    if (box == nullptr) return;
    editedBox_ = box;
    const auto answer = [this](bool accepted, const UString& text) { return EditEntered(accepted, text); };
    if (Tag(box) == 1) {
        if (EditNumberForm != nullptr) EditNumberForm->EditValue(answer, BoxText(box), UString(), 0, 0);
    } else if (EditTextForm != nullptr) {
        EditTextForm->EditText(answer, UString(), BoxText(box));
    }
}

// Writes an accepted text into the box that EditClick remembered. The layout is not touched here;
// the accept handlers convert the text to numbers later. The answer is true for a cancelled entry
// too.
bool TMarkForm::EditEntered(bool accepted, const UString& text) {
    if (accepted && editedBox_ != nullptr) SetText(editedBox_, text);
    return true;
}

// Rebuilds the whole list from the layout. The sections are numbered first, because the plot
// column prints their plotNo, with an empty cell for a negative one. Row 0 holds the headings, so
// section i is in row i + 1 and the grid has one row more than there are sections.
void TMarkForm::UpdateZPVSectionList() {
    GPSLayout& layout = Layout();
    layout.NumberZPVSections();
    const auto& sections = layout.TriggerSettings.ZPV;
    ZPV_Section_List->setRowCount(int(sections.Count()) + 1);
    SetGridCell(ZPV_Section_List, 0, 0, Tr("Section No."));
    SetGridCell(ZPV_Section_List, 0, 1, Tr("Plot No."));
    SetGridCell(ZPV_Section_List, 0, 2, Tr("Length"));
    SetGridCell(ZPV_Section_List, 0, 3, Tr("Planting"));
    for (uint32_t i = 0; i < sections.Count(); ++i) {
        const GPSLayout::_ZPV_Section& section = sections.Get(i);
        const int row = int(i) + 1;
        SetGridCell(ZPV_Section_List, row, 0, UString::Format("%lu", static_cast<unsigned long>(i)));
        SetGridCell(ZPV_Section_List, row, 1, MarkRules::PlotNumberText(section.plotNo));
        SetGridCell(ZPV_Section_List, row, 2, UString::Format("%.2lf m", section.Distance));
        SetGridCell(ZPV_Section_List, row, 3, Tr(section.Active ? "Yes" : "No"));
    }
}

// Turns the selected grid row into a section index: with three sections, rows 1 to 3 give 0 to 2.
// The heading row, or a row past the last section, gives -1, which has to be tested before the
// index is used.
int TMarkForm::SelectedSection() {
    const int row = SelectedGridRow(ZPV_Section_List);
    return row >= 1 && uint32_t(row - 1) < TriggerSettings().ZPV.Count() ? row - 1 : -1;
}

// Adds a section of length 0 that is not planted, straight into the layout. The list has to be
// rebuilt and its last row selected before the edit page opens, since ZPVEditAcceptButtonClick
// finds its section through the selected row.
void TMarkForm::ZPVAddButtonClick(QObject*) {
    GPSLayout::_ZPV_Section& section = TriggerSettings().ZPV.AddNew();
    section.Distance = 0;
    section.Active = false;
    UpdateZPVSectionList();
    SelectGridRow(ZPV_Section_List, ZPV_Section_List->rowCount() - 1);
    System().PushPage(ZPV_EditPanel, ZPV_EditMenuPanel, 1);
}

// Without a selected section the button does nothing. Otherwise the edit page is filled with the
// section's values, and the section itself stays unchanged until the user accepts.
void TMarkForm::ZPVEditButtonClick(QObject*) {
    const int index = SelectedSection();
    if (index < 0) return;
    const GPSLayout::_ZPV_Section& section = TriggerSettings().ZPV.Get(uint32_t(index));
    SetText(LengthEdit, UString::Format("%.2lf", section.Distance));
    PlantingCheckbox->setChecked(section.Active);
    System().PushPage(ZPV_EditPanel, ZPV_EditMenuPanel, 1);
}

void TMarkForm::ZPVEditAcceptButtonClick(QObject*) {
    // The index is looked up again here instead of being remembered from the opening of the page,
    // and SelectedSection checks it against the present number of sections.
    const int index = SelectedSection();
    if (index >= 0) {
        GPSLayout::_ZPV_Section& section = TriggerSettings().ZPV.Get(uint32_t(index));
        section.Distance = BoxText(LengthEdit).ToDouble();
        section.Active = PlantingCheckbox->isChecked();
        // Numbered after the flag is stored, since a section that is not planted has no plot
        // number.
        Layout().NumberZPVSections();
    }
    System().Back();
    UpdateZPVSectionList();
}

void TMarkForm::ZPVEditCancelButtonClick(QObject*) {
    System().Back();
    UpdateZPVSectionList();
}

void TMarkForm::ZPVDeleteButtonClick(QObject*) {
    const int row = SelectedGridRow(ZPV_Section_List);
    if (SelectedSection() < 0) return;
    // The answer comes through a callback, so the row is kept here and the deletion does not
    // depend on what is selected in the list by then.
    deletedSectionRow_ = row;
    // Translated whole, then the number goes in; the translation is text, never a format.
    QString question = ToQString(Tr("Are you sure you wish to delete section %u?"));
    question.replace(QStringLiteral("%u"), QString::number(row));
    System().ShowMessage(ToUString(question), [this](bool yes) { DeleteZPVSectionConfirmed(yes); }, true);
}

void TMarkForm::DeleteZPVSectionConfirmed(bool yes) {
    if (!yes) return;
    auto& sections = TriggerSettings().ZPV;
    // The remembered row becomes an index and is checked against the present count before anything
    // is deleted. The test for below zero comes first, because the cast to unsigned would turn -1
    // into a huge number.
    const int index = deletedSectionRow_ - 1;
    if (index < 0 || uint32_t(index) >= sections.Count()) return;
    sections.DeleteAt(uint32_t(index));
    // The rebuild also renumbers the sections that are left, so no separate NumberZPVSections call
    // is needed.
    UpdateZPVSectionList();
}

// Offers the field's name as the file name and leaves the writing to ExportRepeatingPoints, which
// gets the chosen path.
void TMarkForm::RepeatExportButtonClick(QObject*) {
    Picker->Save(Tr("Export to Shape File"), QStringLiteral("shp"), Guide().Data().CurrentField()->Name(),
                 [this](const UString& path) { ExportRepeatingPoints(path); });
}

void TMarkForm::ExportRepeatingPoints(const UString& path) {
    const UString base = MarkRules::ShapefileBase(path);
    // An empty base means that no file name was left, so the && skips the export and the message
    // reports failure. The exporter gets the field and the path without its .shp ending; the
    // page's boxes are not passed, so entries not yet accepted are no part of the call.
    const bool exported =
        !base.IsEmpty() && ExportMarkShapefile(Guide().Data().CurrentField(), base.NarrowText(), true);
    ShowMessageBox(Tr(exported ? "Shape File Export of Repeating Points Successful"
                               : "Shape File Export of Repeating Points Unsuccessful"),
                   Tr("Repeating Points"), UMessageButton::Ok);
}
