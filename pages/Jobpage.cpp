/*
 * Builds a job list panel and a tabbed job editor on one form, and moves job data between the
 * field's job list, the grid and the editor widgets. ShowPage rebuilds the grid and pushes either
 * panel through the system manager. ExchangeJob(false) loads EditJob and the widgets from the
 * current job; ExchangeJob(true) writes them back, after which Accept saves to disk. The products
 * tab borrows its bin panel from the tank form, so Accept, Cancel and the destructor hand it back.
 * Adding, deleting or switching jobs calls HoldRecording before the current index changes.
 */
#include "Jobpage.h"

#include "ControlClick.h"
#include "Editnum.h"
#include "FilePicker.h"
#include "Edittext.h"
#include "EditorGrid.h"
#include "GPSFarm.h"
#include "GPSJobReport.h"
#include "GuideMain.h"
#include "JobRules.h"
#include "Mapeditpage.h"
#include "RunModes.h"
#include "Runlinepage.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "Tankpage.h"
#include "UiText.h"
#include "VclProperties.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

TJobForm* JobForm = nullptr;

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

GuideData& Data() {
    return Guide().Data();
}

// Buttons stand 80 apart along the bar, so slot 0 starts at 2 and slot 3 at 2 + 80 * 3 = 242. A
// null handler is allowed for buttons that are never enabled.
TBitBtn* Button(QFrame* bar, const char* name, const char* caption, const char* hint, int slot,
                std::function<void(QObject*)> handler) {
    auto* button = new TBitBtn(bar, name, caption, hint, 2 + 80 * slot, 4);
    button->OnClick = std::move(handler);
    return button;
}

// The "..." button beside a combo box: invisible itself, its owner-drawn replacement is shown.
TBitBtn* DotsButton(QWidget* parent, const char* name, std::function<void(QObject*)> handler) {
    // The 0, 0 position does not matter, because the caller puts the button into a grid layout
    // that places it. The fixed size keeps that layout from stretching it.
    auto* button = new TBitBtn(parent, name, "...", "", 0, 0);
    button->setFixedSize(48, 32);
    button->OnClick = std::move(handler);
    return button;
}

// The format also sets the precision that survives an accepted edit, since ExchangeJob(true) reads
// this text back through Number. With "%.0lf" a wind speed of 12.6 is shown as "13" and stored as
// 13.
void SetNumber(QComboBox* combo, const char* format, double value) {
    combo->setEditText(ToQString(UString::Format(format, value)));
}

// Reads the edit text and not the selected item, so a typed value that is not among the listed
// items counts as well.
double Number(const QComboBox* combo) {
    return ToUString(combo->currentText()).ToDouble();
}

} // namespace

TJobForm::TJobForm() : TPageForm("JobForm", "Job") {
    CreateComponents();
}

TJobForm::~TJobForm() {
    // The bin panel belongs to the tank form. If it were still a child of the products sheet, Qt
    // would delete it together with this form's widgets and leave the tank form with a dangling
    // pointer.
    DetachBinPanel();
    // The picker is a child of the form; its owner here must let it go first.
    if (OpenMapDialog) OpenMapDialog->setParent(nullptr);
}

void TJobForm::CreateComponents() {
    JobListPanel = new QFrame(this);
    JobListPanel->setObjectName("JobListPanel");
    // Both panels start hidden; they are handed to PushPage when their page is opened.
    JobListPanel->hide();
    auto* listRow = new QHBoxLayout(JobListPanel);
    auto* listColumn = new QVBoxLayout;
    Label2 = new QLabel(" Jobs", JobListPanel);
    Label2->setObjectName("Label2");
    Label2->setFont(PageFont(16, true));
    listColumn->addWidget(Label2);
    JobGrid = new QTableWidget(JobListPanel);
    JobGrid->setObjectName("JobGrid");
    JobGrid->setFont(PageFont(12));
    JobGrid->horizontalHeader()->hide();
    JobGrid->verticalHeader()->hide();
    JobGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole-row, single selection means selectedRanges holds at most one range, which is why the
    // up and down buttons can work from the first range alone.
    JobGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    JobGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // cellClicked passes row then column, while JobGridSelectCell takes column then row, so the
    // lambda swaps them. The signal comes from touches only, so selectRow in RefreshJobList does
    // not lead back into SelectRow.
    connect(JobGrid, &QTableWidget::cellClicked, this,
            [this](int row, int column) { JobGridSelectCell(JobGrid, column, row); });
    listColumn->addWidget(JobGrid, 1);
    listRow->addLayout(listColumn, 1);
    auto* scroll = new QVBoxLayout;
    SelectUpButton = new TBitBtn(JobListPanel, "SelectUpButton", "=ScrollUp", "", 0, 0);
    SelectUpButton->setFixedSize(76, 76);
    SelectUpButton->OnClick = [this](QObject* s) { SelectUpButtonClick(s); };
    SelectDownButton = new TBitBtn(JobListPanel, "SelectDownButton", "=ScrollDown", "", 0, 0);
    SelectDownButton->setFixedSize(76, 76);
    SelectDownButton->OnClick = [this](QObject* s) { SelectDownButtonClick(s); };
    scroll->addWidget(SelectUpButton);
    scroll->addStretch(1);
    scroll->addWidget(SelectDownButton);
    listRow->addLayout(scroll);

    JobListMenu = MakeBottomBar(this, "JobListMenu");
    MenuBackButton = Button(JobListMenu, "MenuBackButton", "=MenuBack", "1", 0,
                            [this](QObject* s) { MenuBackButtonClick(s); });
    JobEditButton = Button(JobListMenu, "JobEditButton", "=ArrowEdit", "2", 1,
                           [this](QObject* s) { JobEditButtonClick(s); });
    JobAddButton =
        Button(JobListMenu, "JobAddButton", "=AddNew", "3", 2, [this](QObject* s) { JobAddButtonClick(s); });
    JobDeleteButton = Button(JobListMenu, "JobDeleteButton", "=Delete", "4", 3,
                             [this](QObject* s) { JobDeleteButtonClick(s); });
    JobPrintButton = Button(JobListMenu, "JobPrintButton", "=PrintEdit", "5", 4,
                            [this](QObject* s) { JobPrintButtonClick(s); });
    CoverageDispButton = Button(JobListMenu, "CoverageDispButton", "", "", 5, nullptr);
    CoverageRecButton = Button(JobListMenu, "CoverageRecButton", "", "", 6, nullptr);
    AreaButton = Button(JobListMenu, "AreaButton", "", "", 7, nullptr);
    // These three fill slots 5 to 7 of the bar but have no caption and no handler, so they are
    // disabled.
    for (TBitBtn* unused : {CoverageDispButton, CoverageRecButton, AreaButton})
        unused->setEnabled(false);

    CreateEditor();
}

void TJobForm::CreateEditor() {
    JobEditPanel = new QFrame(this);
    JobEditPanel->setObjectName("JobEditPanel");
    JobEditPanel->hide();
    auto* column = new QVBoxLayout(JobEditPanel);
    JobEditLabel = new QLabel(JobEditPanel);
    JobEditLabel->setObjectName("JobEditLabel");
    JobEditLabel->setFont(PageFont(16, true));
    column->addWidget(JobEditLabel);
    JobEditControl = new QTabWidget(JobEditPanel);
    JobEditControl->setObjectName("JobEditControl");
    JobEditControl->setFont(PageFont(12));
    column->addWidget(JobEditControl, 1);

    auto click = [this](QObject* s) { EditClick(s); };
    auto edit = [&](QWidget* host, QGridLayout* layout, const char* name, const char* caption) {
        // The row is read once, before the first addWidget raises the count, so that the caption
        // and the edit land on the same new row at the bottom of the grid.
        const int row = layout->rowCount();
        auto* e = new QLineEdit(host);
        e->setObjectName(name);
        // Read-only blocks direct typing: a touch runs EditClick, and the new text comes back
        // through KeypadDone.
        e->setReadOnly(true);
        ControlClick::Set(e, click);
        layout->addWidget(new QLabel(caption, host), row, 0);
        layout->addWidget(e, row, 1);
        return e;
    };
    // A combo box of free text: its line edit is read-only, a touch opens the keypad for the combo.
    auto combo = [&](QWidget* host, QGridLayout* layout, const char* name, const char* caption,
                     const QStringList& items, bool numeric, const char* unit, const char* buttonName,
                     std::function<void(QObject*)> dots) {
        const int row = layout->rowCount();
        auto* label = new QLabel(caption, host);
        auto* box = new QComboBox(host);
        box->setObjectName(name);
        box->setEditable(true);
        box->lineEdit()->setReadOnly(true);
        box->addItems(items);
        // Tag 1 marks the box as numeric; EditClick tests it to open the number keypad instead of
        // the text one.
        if (numeric) SetTag(box, 1);
        // The touch arrives on the inner line edit, but the box itself is passed on. EditClick
        // then finds the tag, which is set on the box, and the answer is written with setEditText.
        ControlClick::Set(box->lineEdit(), [this, box](QObject*) { EditClick(box); });
        layout->addWidget(label, row, 0);
        layout->addWidget(box, row, 1);
        layout->addWidget(new QLabel(unit, host), row, 2);
        TBitBtn* button = DotsButton(host, buttonName, std::move(dots));
        layout->addWidget(button, row, 3);
        return std::pair{box, button};
    };

    EditDetailSheet = AddSheet(JobEditControl, "EditDetailSheet", "Details");
    {
        auto* layout = new QGridLayout(EditDetailSheet);
        EditTitleEdit = edit(EditDetailSheet, layout, "EditTitleEdit", "Title:");
        std::tie(EditOperatorCombo, EditOperatorButton) =
            combo(EditDetailSheet, layout, "EditOperatorCombo", "Operator:", {}, false, "", "EditOperatorButton",
                  [this](QObject* s) { EditOperatorButtonClick(s); });
        std::tie(EditVehicleCombo, EditVehicleButton) =
            combo(EditDetailSheet, layout, "EditVehicleCombo", "Vehicle:", {}, false, "", "EditVehicleButton",
                  [this](QObject* s) { EditVehicleButtonClick(s); });
        std::tie(EditImplementCombo, EditImplementButton) =
            combo(EditDetailSheet, layout, "EditImplementCombo", "Implement:", {}, false, "",
                  "EditImplementButton", [this](QObject* s) { EditImplementButtonClick(s); });
        EditCommentEdit = edit(EditDetailSheet, layout, "EditCommentEdit", "Comments:");
        // The empty row after the last one takes all the spare height, which keeps the rows above
        // packed at the top.
        layout->setRowStretch(layout->rowCount(), 1);
    }

    // Left empty here: ExchangeJob(false) has the tank form show its bin panel in this sheet each
    // time the editor is filled.
    EditProductSheet = AddSheet(JobEditControl, "EditProductSheet", "Products");

    TabSheet3 = AddSheet(JobEditControl, "TabSheet3", "Conditions");
    {
        auto* layout = new QGridLayout(TabSheet3);
        std::tie(EditWindSpCombo, EditWindSpButton) =
            combo(TabSheet3, layout, "EditWindSpCombo", "Wind Speed:", {"0", "5", "10", "15", "20", "25"}, true,
                  "km/h", "EditWindSpButton", [this](QObject* s) { EditWindSpButtonClick(s); });
        std::tie(EditWindDirCombo, EditWindDirButton) =
            combo(TabSheet3, layout, "EditWindDirCombo", "Wind Direction:",
                  {"N", "NE", "E", "SE", "S", "SW", "W", "NW"}, false, "", "EditWindDirButton",
                  [this](QObject* s) { EditWindDirButtonClick(s); });
        std::tie(EditTempCombo, EditTempButton) =
            combo(TabSheet3, layout, "EditTempCombo", "Temperature:", {"0", "5", "10", "15", "20", "25", "30", "35"},
                  true, "°C", "EditTempButton", [this](QObject* s) { EditTempButtonClick(s); });
        std::tie(EditHumidCombo, EditHumidButton) =
            combo(TabSheet3, layout, "EditHumidCombo", "Humidity:", {"0", "20", "40", "60", "80", "100"}, true,
                  "%", "EditHumidButton", [this](QObject* s) { EditHumidButtonClick(s); });
        const int row = layout->rowCount();
        layout->addWidget(new QLabel("Other:", TabSheet3), row, 0);
        EditSoilCombo = new QLineEdit(TabSheet3);
        EditSoilCombo->setObjectName("EditSoilCombo");
        EditSoilCombo->setReadOnly(true);
        ControlClick::Set(EditSoilCombo, click);
        layout->addWidget(EditSoilCombo, row, 1);
        layout->setRowStretch(row + 1, 1);
    }

    // JobEditControlChange recognises this sheet by its index 3, as the fourth one added. A sheet
    // inserted before it would need that number changed too.
    EditStatSheet = AddSheet(JobEditControl, "EditStatSheet", "Statistics");
    {
        auto* layout = new QVBoxLayout(EditStatSheet);
        StatEdit = new QTextEdit(EditStatSheet);
        StatEdit->setObjectName("StatEdit");
        StatEdit->setReadOnly(true);
        StatEdit->setFont(QFont("DejaVu Sans Mono", 10));
        layout->addWidget(StatEdit);
    }

    EditApplicationSheet = AddSheet(JobEditControl, "EditApplicationSheet", "Application");
    CreateApplicationSheet();

    JobEditControl->setCurrentWidget(EditDetailSheet);
    // Connected only after the sheets are added and the first tab is chosen, so building the
    // editor does not run the change handler.
    connect(JobEditControl, &QTabWidget::currentChanged, this, [this](int) { JobEditControlChange(JobEditControl); });

    JobEditMenu = MakeBottomBar(this, "JobEditMenu");
    JobEditAcceptButton = Button(JobEditMenu, "JobEditAcceptButton", "=Accept", "1", 0,
                                 [this](QObject* s) { JobEditAcceptButtonClick(s); });
    JobEditCancelButton = Button(JobEditMenu, "JobEditCancelButton", "=Cancel", "2", 1,
                                 [this](QObject* s) { JobEditCancelButtonClick(s); });
}

void TJobForm::InitPage() {
    TPageForm::InitPage();
}

// For kinds 1 and 2 the tab is chosen first and the editor is then opened just as the edit button
// does it, which refills every tab from the current job. Without a current job that call returns
// early and no page is pushed.
void TJobForm::ShowPage(int kind) {
    RefreshJobList();
    if (kind == 1 || kind == 2) {
        JobEditControl->setCurrentWidget(kind == 1 ? EditStatSheet : EditApplicationSheet);
        JobEditButtonClick(nullptr);
        return;
    }
    System().PushPage(JobListPanel, JobListMenu, 1);
}

void TJobForm::RefreshJobList() {
    GPSField* field = Data().CurrentField();
    // Without a current field the count is 0 and the grid shows the title row alone.
    const uint32_t n = field != nullptr ? field->Jobs.Count() : 0;
    JobGrid->clear();
    JobGrid->setColumnCount(4);
    // Row 0 holds the column titles, because the header widgets are hidden, so job i sits in row i
    // + 1. Three jobs give four rows, with job 0 in row 1 and job 2 in row 3. SelectRow and the
    // scroll buttons depend on this shift.
    JobGrid->setRowCount(int(n) + 1);
    auto cell = [this](int row, int column, const UString& text) {
        JobGrid->setItem(row, column, new QTableWidgetItem(ToQString(text)));
    };
    cell(0, 0, Tr("Title"));
    cell(0, 1, Tr("Created"));
    cell(0, 2, Tr("Applied"));
    cell(0, 3, UString("EHD"));
    JobGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Must follow the call above, which sets the mode of all columns: reversed, the last column
    // would stretch too and its width of 120 would not hold.
    JobGrid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    JobGrid->setColumnWidth(3, 120);
    for (uint32_t i = 0; i < n; ++i) {
        GPSJob& job = field->Jobs.Item(i);
        const int row = int(i) + 1;
        cell(row, 0, job.Name());
        cell(row, 1, job.Start.Format("yyyy/mm/dd hh:mi"));
        // The covered area is asked for only when the job is loaded; otherwise 0 is passed along
        // with loaded = false, and AppliedText decides what to show.
        const bool loaded = job.IsLoaded();
        cell(row, 2, JobRules::AppliedText(loaded, loaded ? job.CoveredArea() : 0.0, job.TotalApplied()));
        cell(row, 3, JobRules::EhdText(job));
    }
    JobGrid->clearSelection();
    // When the current index is out of range no row is selected, and the scroll buttons then do
    // nothing.
    if (n > 0 && field->Jobs.CurrentIndex() < n) JobGrid->selectRow(field->Jobs.CurrentIndex() + 1);
}

// Call this while the old job is still current, so that the pending point is flushed before the
// index moves to another job. It also works when the run page does not exist.
void TJobForm::HoldRecording() {
    RunHold = false;
    if (RunlineForm != nullptr) RunlineForm->SubStopButtonClick(nullptr);
    System().FlushPendingRecord();
}

void TJobForm::MenuBackButtonClick(QObject*) {
    if (GPSField* field = Data().CurrentField()) {
        // The lock lives only inside this block, so it is released before Back changes the page.
        auto lock = Data().Farms.Lock();
        field->Save();
    }
    System().Back();
}

void TJobForm::JobEditButtonClick(QObject*) {
    if (Data().CurrentJob() == nullptr) return;
    // The editor is filled before it is pushed, so it never appears with the previous job's
    // values. ShowPage and JobAddButtonClick also come through here, with a null sender.
    ExchangeJob(false);
    System().PushPage(JobEditPanel, JobEditMenu, 1);
}

void TJobForm::JobAddButtonClick(QObject*) {
    GPSField* field = Data().CurrentField();
    if (field == nullptr) return;
    HoldRecording();
    GPSJob* job;
    {
        // The lock covers only the creation of the job; it is released before the bins, titles and
        // grid are handled.
        auto lock = Data().Farms.Lock();
        job = field->Jobs.CreateJob();
    }
    if (job == nullptr) return;
    job->Bins() = Data().CurrentImplement()->Applicator.Bins;
    // The bin list comes from the implement, so the applied amounts are set to zero to let the new
    // job's totals start from nothing.
    for (uint32_t i = 0; i < job->Bins().Count(); ++i)
        job->Bins().Get(i).Applied = 0;
    FrameList<OperatorType>& operators = System().Operators;
    // The operator list may be empty; the name is then left empty instead of asking for a current
    // entry that does not exist.
    job->Operator = operators.Count() > 0 ? operators.Current().Title : UString();
    job->Vehicle = Data().CurrentVehicle()->Setup().Title;
    job->Implement = Data().CurrentImplement()->Setup().Title;
    RefreshJobList();
    // The editor opens on whatever CurrentJob returns, so this relies on CreateJob having made the
    // new job the current one.
    JobEditButtonClick(nullptr);
}

void TJobForm::JobDeleteButtonClick(QObject*) {
    if (Data().CurrentJob() == nullptr) return;
    // The answer arrives through a callback, so DeleteJobAnswer looks up the field and its jobs
    // again and does not rely on the check above.
    System().ShowMessage(Tr("Confirm Delete Job? (All job and coverage details will be removed)"),
                         [this](bool yes) { DeleteJobAnswer(yes); }, true);
}

void TJobForm::DeleteJobAnswer(bool yes) {
    if (!yes) return;
    GPSField* field = Data().CurrentField();
    if (field == nullptr || field->Jobs.Count() == 0) return;
    HoldRecording();
    bool deleted;
    {
        auto lock = Data().Farms.Lock();
        GPSJobList& jobs = field->Jobs;
        const uint32_t c = jobs.CurrentIndex() < jobs.Count() ? jobs.CurrentIndex() : 0;
        // The recorder may hold the trail open; a folder that stays must keep its job in the list.
        GPSTrail::CloseAppendFile();
        GPSJob& job = jobs.Item(c);
        // A failed delete still counts as done when the folder does not exist, so a job whose
        // folder is already gone can be taken off the list.
        deleted = job.DeleteDirectory() || !UPath(job.Path()).Exists();
        if (deleted) {
            // RemoveAt ends the use of the job reference, so the folder must be dealt with before
            // it. IndexAfterDelete is given the count after removal: deleting index 2 of 3 jobs
            // passes 2 and 2.
            jobs.RemoveAt(c);
            jobs.SetCurrentIndex(JobRules::IndexAfterDelete(c, jobs.Count()));
        }
    }
    // Shown after the locked block has ended, so the farm list is not held while the message is
    // up.
    if (!deleted) System().ShowMessage(Tr("Unable to delete the job's folder"), nullptr, false);
    RefreshJobList();
}

void TJobForm::JobPrintButtonClick(QObject*) {
    // Opens the map edit form, if there is one; the button itself prints nothing.
    if (MapEditForm != nullptr) MapEditForm->Open();
}

void TJobForm::JobGridSelectCell(QObject*, int, int row) {
    SelectRow(row);
}

void TJobForm::SelectRow(int row) {
    GPSField* field = Data().CurrentField();
    if (field == nullptr) return;
    // The job being left is saved before the index moves, because CurrentJob would afterwards
    // return the newly chosen one.
    if (GPSJob* current = Data().CurrentJob()) current->Save();
    // Row 0 is the title row and names no job. The refresh puts the highlight back on the current
    // job, since the touch has already moved it.
    if (row < 1 || row > int(field->Jobs.Count())) {
        RefreshJobList();
        return;
    }
    // Row 3 means index 2. Touching the row that is already current must not stop the recording,
    // so the hold is made only for a real change.
    if (uint32_t(row - 1) != field->Jobs.CurrentIndex()) HoldRecording();
    field->Jobs.SetCurrentIndex(uint32_t(row - 1));
    // Current depends on the index set just above. Loading before the refresh lets the grid show
    // the covered area, which it asks for only from loaded jobs.
    field->Jobs.Current().Load(false);
    RefreshJobList();
}

void TJobForm::SelectUpButtonClick(QObject*) {
    const QList<QTableWidgetSelectionRange> ranges = JobGrid->selectedRanges();
    // Row 1 is the first job, so a top row below 2 has nothing above it but the titles. From row 3
    // this selects row 2.
    if (ranges.isEmpty() || ranges.first().topRow() < 2) return;
    SelectRow(ranges.first().topRow() - 1);
}

void TJobForm::SelectDownButtonClick(QObject*) {
    const QList<QTableWidgetSelectionRange> ranges = JobGrid->selectedRanges();
    // With three jobs rowCount is 4, so on row 3 the test 3 + 1 >= 4 stops the step past the last
    // job.
    if (ranges.isEmpty() || ranges.first().topRow() + 1 >= JobGrid->rowCount()) return;
    SelectRow(ranges.first().topRow() + 1);
}

void TJobForm::JobEditControlChange(QObject*) {
    // The report is built again each time the statistics tab is opened, because the bin panel
    // works on EditJob's bins and may have changed them since the editor was filled.
    if (JobEditControl->currentIndex() == 3)
        StatEdit->setPlainText(ToQString(FormatJobReport(EditJob, UString())));
}

void TJobForm::DetachBinPanel() {
    QFrame* panel = TankForm != nullptr ? TankForm->BinPanel : nullptr;
    // The parent test makes repeated calls harmless and leaves the panel alone while it is shown
    // anywhere but in this editor.
    if (panel == nullptr || panel->parentWidget() != EditProductSheet) return;
    // The panel was given the address of EditJob's bins, so the shown list is cleared before the
    // panel goes back to the tank form.
    TankForm->ClearShownList();
    EditProductSheet->layout()->removeWidget(panel);
    panel->hide();
    // Setting the parent returns ownership to the tank form, so the panel no longer dies with this
    // editor.
    panel->setParent(TankForm);
}

namespace {

// Fills the combo with the titles and selects the current one (the first when out of range).
template <class List, class TitleOf>
void FillTitles(QComboBox* combo, List& list, uint32_t current, TitleOf title) {
    combo->clear();
    for (uint32_t i = 0; i < list.Count(); ++i)
        combo->addItem(ToQString(title(list.Get(i))));
    if (list.Count() > 0) combo->setCurrentIndex(current < list.Count() ? int(current) : 0);
}

} // namespace

void TJobForm::FillOperatorCombo() {
    FrameList<OperatorType>& operators = System().Operators;
    FillTitles(EditOperatorCombo, operators, operators.CurrentIndex(),
               [](OperatorType& o) { return o.Title; });
}

void TJobForm::FillVehicleCombo() {
    auto& vehicles = Data().Vehicles;
    FillTitles(EditVehicleCombo, vehicles, vehicles.CurrentIndex(),
               [](VehicleTypeStatic& v) { return v.Setup().Title; });
}

void TJobForm::FillImplementCombo() {
    auto& implements = Data().Implements;
    FillTitles(EditImplementCombo, implements, implements.CurrentIndex(),
               [](ImplementTypeStatic& i) { return i.Setup().Title; });
}

bool TJobForm::ExchangeJob(bool store) {
    GPSJob* job = Data().CurrentJob();
    if (job == nullptr) return false;
    if (!store) {
        // The copy comes first because the bin panel below is handed the address of EditJob's bins
        // and the report is formatted from EditJob.
        EditJob = *job;
        if (TankForm != nullptr) TankForm->ShowBinPanelIn(&EditJob.Bins(), EditProductSheet, TTankForm::JobEditor);
        JobEditLabel->setText(ToQString(Tr("Job").ConcatChars(":  ").Concat(job->Name())));
        EditTitleEdit->setText(ToQString(job->Name()));
        auto names = [](QComboBox* combo, const UString& name) {
            // The fill functions select the system's current entry, which need not be the job's.
            // Dropping that selection and writing the stored name as free text shows the job's own
            // value, even when the name is no longer in the list.
            combo->setCurrentIndex(-1);
            combo->setEditText(ToQString(name));
        };
        FillOperatorCombo();
        names(EditOperatorCombo, job->Operator);
        FillVehicleCombo();
        names(EditVehicleCombo, job->Vehicle);
        FillImplementCombo();
        names(EditImplementCombo, job->Implement);
        EditCommentEdit->setText(ToQString(job->Comment));
        SetNumber(EditWindSpCombo, "%.0lf", job->Condition.WindSpeed);
        EditWindDirCombo->setEditText(ToQString(job->Condition.WindDir));
        SetNumber(EditTempCombo, "%.1lf", job->Condition.Temperature);
        SetNumber(EditHumidCombo, "%.1lf", job->Condition.Humidity);
        EditSoilCombo->setText(ToQString(job->Condition.Soil));
        StatEdit->setPlainText(ToQString(FormatJobReport(EditJob, UString())));
        // Cancel does not clear this, so it is reset here; otherwise a file loaded in an abandoned
        // edit would be put into this job on the next Accept.
        pendingFile_ = UString();
        FillApplication(*job);
        return true;
    }

    // The one name rule of farms, fields and jobs: a refused title keeps the editor open and writes
    // nothing, so that a name like "../x" never reaches the folder.
    const UString title = ToUString(EditTitleEdit->text()).Trim();
    // An unchanged title skips the check, so a job can always be accepted under the name it
    // already has. Surrounding blanks are trimmed first, so " North " compares as "North".
    if (!(title == job->Name()) && !job->AcceptsName(title, true)) return false;
    // A design loaded in this editor goes into the job's folder first: when that fails, nothing is stored.
    if (!StoreApplication(*job)) return false;
    // Both refusals lie above this line, so a false return leaves the job as it was.
    job->Bins() = EditJob.Bins();
    {
        auto lock = Data().Farms.Lock();
        job->RenameChecked(title, true);
    }
    job->Operator = ToUString(EditOperatorCombo->currentText());
    job->Vehicle = ToUString(EditVehicleCombo->currentText());
    job->Implement = ToUString(EditImplementCombo->currentText());
    job->Comment = ToUString(EditCommentEdit->text());
    job->Condition.WindDir = ToUString(EditWindDirCombo->currentText());
    job->Condition.Soil = ToUString(EditSoilCombo->text());
    job->Condition.WindSpeed = Number(EditWindSpCombo);
    job->Condition.Temperature = Number(EditTempCombo);
    job->Condition.Humidity = Number(EditHumidCombo);
    return true;
}

void TJobForm::JobEditAcceptButtonClick(QObject*) {
    // On refusal the editor stays open with the bin panel still attached and the typed values
    // intact, so the user can correct them.
    if (!ExchangeJob(true)) return;
    DetachBinPanel();
    RefreshJobList();
    System().Back();
    GPSField* field = Data().CurrentField();
    GPSJob* job = Data().CurrentJob();
    if (field == nullptr || job == nullptr) return;
    // The record and the list file are written whatever the implement: an accepted edit must not wait
    // for some later save to reach the disk.
    field->Jobs.Save();
    job->Save();
    ImplementTypeStatic& implement = *Data().CurrentImplement();
    // GuideMode is a set of bits. Without the section control bit the product lists are not
    // compared and no question is asked.
    if ((implement.Setup().GuideMode & UCurrentImplement::kSectionControl) == 0) return;
    if (JobRules::SameBins(implement.Applicator.Bins, job->Bins())) return;
    System().ShowMessage(Tr("The Job Product List does not match the Implement Product List. Copy the Job "
                            "details from the Implement?"),
                         [this](bool yes) { CopyImplementProductsAnswer(yes); }, true);
}

void TJobForm::CopyImplementProductsAnswer(bool yes) {
    if (!yes) return;
    // Field and job are fetched again because the answer comes through a callback. Both saves are
    // repeated below, since those made by Accept ran before the bins were replaced.
    GPSField* field = Data().CurrentField();
    GPSJob* job = Data().CurrentJob();
    if (field == nullptr || job == nullptr) return;
    job->Bins() = Data().CurrentImplement()->Applicator.Bins;
    field->Jobs.Save();
    job->Save();
    RefreshJobList();
}

void TJobForm::JobEditCancelButtonClick(QObject*) {
    // Nothing has to be undone in the job: edits so far live in EditJob and the widgets, and the
    // next ExchangeJob(false) overwrites both.
    DetachBinPanel();
    RefreshJobList();
    System().Back();
}

void TJobForm::EditClick(QObject* sender) {
    // At most one of the two targets is non-null after these casts. They are kept in members
    // because KeypadDone receives only the text and must know where to write it. A null sender or
    // another kind of widget returns before the tag is read.
    editTarget_ = qobject_cast<QLineEdit*>(sender);
    comboTarget_ = editTarget_ == nullptr ? qobject_cast<QComboBox*>(sender) : nullptr;
    if (editTarget_ == nullptr && comboTarget_ == nullptr) return;
    const UString text = ToUString(editTarget_ ? editTarget_->text() : comboTarget_->currentText());
    auto answer = [this](bool accepted, const UString& value) { return KeypadDone(accepted, value); };
    if (Tag(sender) == 1) {
        if (EditNumberForm != nullptr) EditNumberForm->EditValue(answer, text, UString(), 0, 0);
    } else if (EditTextForm != nullptr) {
        EditTextForm->EditText(answer, UString(), text);
    }
}

bool TJobForm::KeypadDone(bool accepted, const UString& text) {
    // A cancelled keypad leaves the widget's text alone. An accepted text changes only the widget;
    // the job gets it when the editor is accepted.
    if (!accepted) return true;
    if (comboTarget_ != nullptr)
        comboTarget_->setEditText(ToQString(text));
    else if (editTarget_ != nullptr)
        editTarget_->setText(ToQString(text));
    return true;
}

void TJobForm::EditOperatorButtonClick(QObject*) {
    // The combo is passed, not the button that was touched, so this acts exactly like a touch on
    // the combo's own text. The handlers below do the same for their combos, and the tag then
    // picks the keypad.
    EditClick(EditOperatorCombo);
}
void TJobForm::EditVehicleButtonClick(QObject*) {
    EditClick(EditVehicleCombo);
}
void TJobForm::EditImplementButtonClick(QObject*) {
    EditClick(EditImplementCombo);
}
void TJobForm::EditWindSpButtonClick(QObject*) {
    EditClick(EditWindSpCombo);
}
void TJobForm::EditWindDirButtonClick(QObject*) {
    EditClick(EditWindDirCombo);
}
void TJobForm::EditTempButtonClick(QObject*) {
    EditClick(EditTempCombo);
}
void TJobForm::EditHumidButtonClick(QObject*) {
    EditClick(EditHumidCombo);
}
