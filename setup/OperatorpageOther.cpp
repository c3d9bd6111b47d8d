// The other set-up page of the operator page: six tabs over system settings and the camera list.
#include "Operatorpage.h"

#include "ControlClick.h"
#include "EditorGrid.h"
#include "Language.h"
#include "SetupOtherRules.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include <algorithm>

namespace {

using Rules = SetupOtherRules;

// A colour shape keeps the stored colour in a property and shows it as its background.
void SetShapeColour(QFrame* shape, uint32_t stored) {
    // The property holds the exact stored number, so an unchanged colour goes back into the
    // settings without a round trip through QColor.
    shape->setProperty("colour", stored);
    QPalette palette = shape->palette();
    palette.setColor(QPalette::Window, Rules::ColourOfSetting(stored));
    shape->setPalette(palette);
}

uint32_t ShapeColour(const QFrame* shape) {
    // A shape that has not been given a colour yet has no such property and yields 0.
    return shape->property("colour").toUInt();
}

// Adds a captioned colour box as a full-width row and returns the box. Filling the background must
// be turned on, or the palette colour that SetShapeColour sets would not be painted.
QFrame* ShapeRow(EditorGrid& grid, const char* name, const QString& caption) {
    auto* row = new QWidget(grid.Host());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, row);
    // The shapes line up in a column, as the edits above them do.
    label->setMinimumWidth(330);
    line->addWidget(label);
    auto* shape = new QFrame(row);
    shape->setObjectName(name);
    shape->setFrameShape(QFrame::Box);
    shape->setAutoFillBackground(true);
    shape->setFixedSize(90, 36);
    line->addWidget(shape);
    line->addStretch(1);
    grid.Whole(row);
    return shape;
}

QListWidget* CameraList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    // Each click toggles its own row, so several cameras can be picked without a keyboard.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setFont(PageFont(14));
    return list;
}

} // namespace

// Looks through all descendants of the panel and gives null when no control has both the name and
// the type. TransferSettings uses the result untested, so a control renamed or retyped in
// BuildSetupOther must be changed there as well.
template <class T> T* TOperatorForm::Find(const char* name) const {
    return SetupOtherPanel->findChild<T*>(name);
}

// Builds the page once. TabbedPanel comes first because it sets SetupOtherPanel, which the search
// for the edits below and Find depend on. Many controls are not kept in members and are reached
// later by the object names given here.
void TOperatorForm::BuildSetupOther() {
    SetupOtherControl = TabbedPanel(this, "SetupOtherPanel", "SetupOtherControl", &SetupOtherPanel);
    auto sheet = [this](const char* name, const char* caption) {
        return AddSheet(SetupOtherControl, name, caption);
    };

    EditorGrid warnings(sheet("WarningSheet", "Warnings"));
    warnings.Check("OW_EnableCheck", "Enable Warnings:");
    warnings.Edit("OW_DistEdit", "Distance Warning:", "m");
    warnings.End();

    QWidget* languageSheet = sheet("LanguageSheet", "Language");
    EditorGrid language(languageSheet);
    // The rows are kept as made because the setting is looked up by row number, whatever text the
    // combo box shows after translation.
    languageRows_ = Rules::LanguageRows();
    OP_LanguageCombo = language.Combo("OP_LanguageCombo", "Language:", languageRows_);
    OP_LanguageVisibleCheck = language.Check("OP_LanguageVisibleCheck", "Show Untranslated Text");
    OP_LanguageEdit = new QListWidget(languageSheet);
    OP_LanguageEdit->setObjectName("OP_LanguageEdit");
    OP_LanguageEdit->setSelectionMode(QAbstractItemView::NoSelection);
    // Hidden until the check box above is ticked; TransferSettings fills it either way.
    OP_LanguageEdit->hide();
    language.Whole(OP_LanguageEdit);
    language.End();

    EditorGrid record(sheet("RecordSheet", "Coverage Recording"));
    record.Edit("OR_DistEdit", "Maximum Recording Distance:", "m");
    record.Check("OR_ConserveCheck", "Conserve Memory");
    CoverageColorShape =
        ShapeRow(record, "CoverageColorShape", "Default Coverage and Mid Rate/Elevation Color:");
    CoverageColorMaxShape = ShapeRow(record, "CoverageColorMaxShape", "Max Rate/Elevation Color:");
    CoverageColorMinShape = ShapeRow(record, "CoverageColorMinShape", "Min Rate/Elevation Color:");
    QFrame* elevationPanel = nullptr;
    EditorGrid elevation = record.Panel("CoverageElevationPanel", &elevationPanel);
    elevation.Check("CoverageColorCheck", "Colour Coverage by Elevation");
    elevation.Check("CoverageColorAutoCheck", "Auto-Scale Colours by Max/Min Field Elevation");
    elevation.Edit("CoverageColorMaxEdit", "Elevation:", "m");
    elevation.Edit("CoverageColorMinEdit", "Elevation:", "m");
    // Hiding the panel does not remove its controls: TransferSettings still finds them by name and
    // passes their values through unchanged.
    elevationPanel->hide();
    record.End();

    QWidget* perimeterSheet = sheet("PerimeterSheet", "Perimeter Recording");
    EditorGrid perimeter(perimeterSheet);
    perimeter.Label("Label4", "End Perimeter Recording when distance to the Start Point is within");
    // This row is put together by hand because text follows the combo box, so the caption above,
    // the choice and the words after it read as one sentence.
    auto* ratioRow = new QWidget(perimeterSheet);
    auto* ratioLine = new QHBoxLayout(ratioRow);
    ratioLine->setContentsMargins(0, 0, 0, 0);
    OP_DistCombo = new QComboBox(ratioRow);
    OP_DistCombo->setObjectName("OP_DistCombo");
    OP_DistCombo->addItems(Rules::DistRatioRows());
    ratioLine->addWidget(OP_DistCombo);
    auto* times = new QLabel("times the Implement Width", ratioRow);
    times->setObjectName("Label5");
    ratioLine->addWidget(times);
    ratioLine->addStretch(1);
    perimeter.Whole(ratioRow);
    perimeter.Edit("RunlineRadiusEdit", "Min Runline Curve Radius:", "m");
    perimeter.Check("SubMapCheck", "Show Thumbnail Map");
    perimeter.Check("MultiRunlinesCheck", "Show Multi-Runlines Button");
    perimeter.End();

    EditorGrid features(sheet("FeatureSheet", "Features"));
    features.Combo("FeatureRecordCombo", "Mark Feature under:", {"Vehicle", "Implement"});
    QFrame* proximityPanel = nullptr;
    EditorGrid proximity = features.Panel("FeatureProximityPanel", &proximityPanel);
    proximity.Combo("FeatureProximityCombo", "Calculate Proximity Relative to:", {"Vehicle", "Implement"});
    // The combo box in this hidden panel also takes part in the transfer, so WarningImplement
    // comes back as it was loaded.
    proximityPanel->hide();
    features.End();

    QWidget* cameraSheet = sheet("CameraSheet", "Cameras");
    auto* cameras = new QGridLayout(cameraSheet);
    auto* inLabel = new QLabel("Available Cameras:", cameraSheet);
    inLabel->setObjectName("CameraInLabel");
    auto* useLabel = new QLabel("Cameras Shown:", cameraSheet);
    useLabel->setObjectName("CameraUseLabel");
    CameraInList = CameraList(cameraSheet, "CameraInList");
    CameraUseList = CameraList(cameraSheet, "CameraUseList");
    CameraAddButton = new TBitBtn(cameraSheet, "CameraAddButton", "=AddNew", QString(), 0, 0);
    CameraAddButton->OnClick = [this](QObject* s) { CameraAddButtonClick(s); };
    CameraDeleteButton = new TBitBtn(cameraSheet, "CameraDeleteButton", "=Delete", QString(), 0, 0);
    CameraDeleteButton->OnClick = [this](QObject* s) { CameraDeleteButtonClick(s); };
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CameraAddButton);
    buttons->addWidget(CameraDeleteButton);
    buttons->addStretch(1);
    cameras->addWidget(inLabel, 0, 0);
    cameras->addWidget(useLabel, 0, 2);
    cameras->addWidget(CameraInList, 1, 0);
    cameras->addLayout(buttons, 1, 1);
    cameras->addWidget(CameraUseList, 1, 2);

    // Runs after the sheets are complete, so one loop reaches the edits on all of them, those in
    // the hidden panel included.
    for (QLineEdit* edit : SetupOtherPanel->findChildren<QLineEdit*>())
        ControlClick::Set(edit, [](QObject* s) { System().EditClick(s); });
    for (QFrame* shape : {CoverageColorShape, CoverageColorMaxShape, CoverageColorMinShape})
        ControlClick::Set(shape, [this](QObject* s) { ColorShapeMouseUp(s); });
    // The clicked signal comes from the user's clicks and not from setChecked, so setting the box
    // in code would not show or hide the list.
    connect(OP_LanguageVisibleCheck, &QCheckBox::clicked, this,
            [this] { OP_LanguageVisibleCheckClick(this); });
    SetupOtherControl->setCurrentIndex(0);

    SetupOtherMenu = MakeBottomBar(this, "SetupOtherMenu");
    SetupOtherAcceptButton = new TBitBtn(SetupOtherMenu, "SetupOtherAcceptButton", "=Accept", "1", 2, 4);
    SetupOtherAcceptButton->OnClick = [this](QObject* s) { SetupOtherAcceptButtonClick(s); };
    SetupOtherCancelButton = new TBitBtn(SetupOtherMenu, "SetupOtherCancelButton", "=Cancel", "2", 82, 4);
    SetupOtherCancelButton->OnClick = [this](QObject* s) { SetupOtherCancelButtonClick(s); };
    // Opened from the system page only.
    SetupOtherButton = new TBitBtn(SetupOtherMenu, "SetupOtherButton", "=OtherSetup", "3", 162, 4);
    SetupOtherButton->OnClick = [this](QObject* s) { SetupOtherButtonClick(s); };
    SetupOtherButton->setEnabled(false);

    // The dialog returns an invalid colour when it is cancelled; the caller's colour is then left
    // alone and false tells it to change nothing.
    ChooseColour = [this](QColor& colour) {
        const QColor chosen = QColorDialog::getColor(colour, this);
        if (!chosen.isValid()) return false;
        colour = chosen;
        return true;
    };
    EnumerateInputs = [](std::vector<VideoStreamSetup>& inputs) { return EnumerateCameraInputs(inputs); };
}

void TOperatorForm::SetupOtherButtonClick(QObject*) {
    // Remembered before anything can change it, since Accept compares it with the new setting to
    // decide on a restart.
    openedLanguage_ = System().Language;
    TransferSettings(false);
    System().PushPage(SetupOtherPanel, SetupOtherMenu, 0);
}

// One list of calls serves both directions: each helper takes a setting by reference and either
// fills the control from it or writes the control's value into it. A new setting therefore needs
// one line here and a control of the same name in BuildSetupOther. Loading leaves the settings
// themselves unchanged.
void TOperatorForm::TransferSettings(bool store) {
    SystemManager& system = System();
    // The format also sets the precision that survives an Accept: with "%.0lf" a value of 2.6 is
    // shown as 3 and stored as 3, while "%.2lf" keeps two decimals.
    auto number = [this, store](const char* name, double& value, const char* format) {
        QLineEdit* edit = Find<QLineEdit>(name);
        if (store)
            value = ToUString(edit->text()).ToDouble();
        else
            edit->setText(ToQString(UString::Format(format, value)));
    };
    auto check = [this, store](const char* name, bool& value) {
        QCheckBox* box = Find<QCheckBox>(name);
        if (store)
            value = box->isChecked();
        else
            box->setChecked(value);
    };
    auto colour = [store](QFrame* shape, uint32_t& value) {
        if (store)
            value = ShapeColour(shape);
        else
            SetShapeColour(shape, value);
    };
    // Two rows: the second means set.
    auto second = [this, store](const char* name, bool& value) {
        QComboBox* combo = Find<QComboBox>(name);
        if (store)
            value = combo->currentIndex() == 1;
        else
            combo->setCurrentIndex(value ? 1 : 0);
    };

    check("OW_EnableCheck", system.WarningEnable);
    number("OW_DistEdit", system.WarningDistance, "%.0lf");
    number("OR_DistEdit", system.RecordDistance, "%.0lf");
    check("OR_ConserveCheck", system.RecordConserve);
    colour(CoverageColorShape, system.RecordColor);
    colour(CoverageColorMaxShape, system.ElevationMaxColor);
    colour(CoverageColorMinShape, system.ElevationMinColor);
    SystemManager::CoverageElevationColours& elevation = system.CoverageElevation;
    number("CoverageColorMaxEdit", elevation.Max, "%.2lf");
    number("CoverageColorMinEdit", elevation.Min, "%.2lf");
    // Shown and kept as they are, so that an Accept for another setting leaves them be.
    check("CoverageColorCheck", elevation.Enabled);
    check("CoverageColorAutoCheck", elevation.AutoScale);
    // The ratio is stored as the number in the chosen row's text, not as the row's index, so the
    // rows must read as numbers. Loading goes the other way and asks the rules for the row of the
    // stored ratio.
    if (store)
        system.PerimeterEndDistRatio = ToUString(OP_DistCombo->currentText()).ToDouble();
    else
        OP_DistCombo->setCurrentIndex(Rules::DistRatioRow(system.PerimeterEndDistRatio));
    number("RunlineRadiusEdit", system.RunlineRadius, "%.0lf");
    check("SubMapCheck", system.ViewSubMap);
    check("MultiRunlinesCheck", system.ViewMultiRunlines);
    second("FeatureRecordCombo", system.FeatureImplement);
    second("FeatureProximityCombo", system.WarningImplement);

    if (store) {
        // A name the list does not hold stays as it was rather than turning into the system's language.
        const int row = OP_LanguageCombo->currentIndex();
        // The index is -1 when no row is chosen.
        if (row >= 0 && row < languageRows_.size())
            system.Language = Rules::StoredLanguage(languageRows_[row]);
    } else {
        OP_LanguageCombo->setCurrentIndex(Rules::LanguageRow(languageRows_, system.Language));
        // Cleared first because the page can be opened more than once and the phrases are read
        // anew each time. Without a language form the list stays empty.
        OP_LanguageEdit->clear();
        if (LanguageForm != nullptr)
            for (const UString& phrase : LanguageForm->Missing())
                OP_LanguageEdit->addItem(ToQString(phrase));
    }

    VideoList& videos = system.Videos;
    if (store) {
        // The streams are stopped before their entries are removed, then made anew from the
        // working list. Only device and title are carried over.
        videos.StopAll();
        videos.Clear();
        for (const VideoStreamSetup& entry : chosen_) {
            VideoStream& stream = videos.Add();
            stream.Device = entry.Device;
            stream.Title = entry.Title;
        }
        // The main window lays the streams out and starts them again.
        system.LayoutRequest = true;
        // What follows is for loading only; running it now would search for cameras again and
        // rebuild the lists of a page about to close.
        return;
    }
    // The inputs are searched for each time the page opens, so a camera plugged in meanwhile can
    // turn up. The result of the call is not looked at: the list shows whatever was put into
    // inputs_.
    inputs_.clear();
    if (EnumerateInputs) EnumerateInputs(inputs_);
    CameraInList->clear();
    for (const VideoStreamSetup& input : inputs_)
        CameraInList->addItem(ToQString(input.Title));
    // Every input starts out selected, so Add takes them all unless the user deselects some.
    for (int row = 0; row < CameraInList->count(); ++row)
        CameraInList->item(row)->setSelected(true);
    // A working copy of the cameras in use. Add and Delete change this copy alone, and the video
    // list is replaced only when the page is stored.
    chosen_.clear();
    for (std::size_t i = 0; i < videos.Count(); ++i)
        chosen_.push_back(VideoStreamSetup{videos.Item(i).Device, videos.Item(i).Title});
    FillCameraUseList();
    if (CameraUseList->count() > 0) CameraUseList->item(0)->setSelected(true);
}

// Row n of the list is entry n of chosen_, and CameraDeleteButtonClick relies on that. Rebuilding
// drops the selection, so callers that want one set it afterwards.
void TOperatorForm::FillCameraUseList() {
    CameraUseList->clear();
    for (const VideoStreamSetup& entry : chosen_)
        CameraUseList->addItem(ToQString(entry.Title));
}

// The settings are stored in memory, then saved, and the page is left before any message comes up.
// After a failed save the new values stay in effect for this run, but the restart is skipped.
void TOperatorForm::SetupOtherAcceptButtonClick(QObject*) {
    SystemManager& system = System();
    TransferSettings(true);
    const bool saved = system.SaveSettings(false);
    system.Back();
    if (!saved) {
        // The new language would not survive the restart.
        system.ShowMessage(SystemManager::Translate("The settings could not be saved."), nullptr, false);
        return;
    }
    // Only a changed language needs the restart; the other settings are in place already.
    if (Rules::LanguageChanged(openedLanguage_, system.Language)) system.Restart();
}

// Nothing needs undoing: the edits live in the controls and in chosen_, and both are loaded afresh
// at the next opening.
void TOperatorForm::SetupOtherCancelButtonClick(QObject*) {
    System().Back();
}

void TOperatorForm::CameraAddButtonClick(QObject*) {
    std::vector<VideoStreamSetup> picked;
    // Row and entry numbers match because both lists were filled together; the second bound keeps
    // the index inside inputs_ even if they should differ.
    for (int row = 0; row < CameraInList->count() && std::size_t(row) < inputs_.size(); ++row)
        if (CameraInList->item(row)->isSelected()) picked.push_back(inputs_[std::size_t(row)]);
    Rules::AddCameras(chosen_, picked);
    FillCameraUseList();
    // Selects the last row, since refilling the list has cleared the selection; there is none to
    // select when the list is empty.
    if (CameraUseList->count() > 0) CameraUseList->item(CameraUseList->count() - 1)->setSelected(true);
}

void TOperatorForm::CameraDeleteButtonClick(QObject*) {
    // Goes from the bottom up so that erasing does not shift entries still to be tested. With rows
    // 1 and 3 of 4 selected, entry 3 goes first and then entry 1, leaving 0 and 2; from the top,
    // erasing 1 would move entry 3 to place 2. The list widget is not touched until the loop ends,
    // so its rows keep their numbers.
    for (int row = CameraUseList->count() - 1; row >= 0; --row)
        if (CameraUseList->item(row)->isSelected() && std::size_t(row) < chosen_.size())
            chosen_.erase(chosen_.begin() + row);
    FillCameraUseList();
}

// One handler serves all three shapes and tells them apart by the sender. The choice starts from
// the shape's present colour and goes back into the shape only, so the setting itself waits for
// Accept.
void TOperatorForm::ColorShapeMouseUp(QObject* sender) {
    auto* shape = qobject_cast<QFrame*>(sender);
    if (shape == nullptr || !ChooseColour) return;
    QColor colour = Rules::ColourOfSetting(ShapeColour(shape));
    if (ChooseColour(colour)) SetShapeColour(shape, Rules::SettingOfColour(colour));
}

void TOperatorForm::OP_LanguageVisibleCheckClick(QObject*) {
    // Follows the state of the box after the click, so the phrases loaded at opening appear
    // without being read again.
    OP_LanguageEdit->setVisible(OP_LanguageVisibleCheck->isChecked());
}
