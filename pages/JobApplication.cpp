// The job editor's application tab: what the job applies (nothing, a design file, a plane, a contour, a
// variable-rate map), its reference points and slopes, the vertical surface offset page and the live
// position readouts.

#include "Jobpage.h"

#include "ApplicationMap.h"
#include "ControlClick.h"
#include "Editnum.h"
#include "FilePicker.h"
#include "GPSFarm.h"
#include "GuideMain.h"
#include "JobRules.h"
#include "RGButton.h"
#include "ShapeExchange.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UAngle.h"
#include "UClock.h"
#include "UFile.h"
#include "UiText.h"
#include "VclProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Turns radians into degrees when multiplied by and degrees into radians when divided by; both
// uses occur below.
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr uint32_t kLevellingMode = 0x4; // the implement's "GuideMode" bit

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

GuideData& Data() {
    return Guide().Data();
}

// The edits hold the tab's numbers as text, so whatever is read here has already been rounded by
// the format that Show used. A coordinate of 1234.56789 shown with three decimals comes back as
// 1234.568.
double Value(const QLineEdit* edit) {
    return ToUString(edit->text()).ToDouble();
}

// The format must take exactly one double, since the value is passed on as its single argument.
void Show(QLineEdit* edit, const char* format, double value) {
    edit->setText(ToQString(UString::Format(format, value)));
}

UVector::Coord3 Point(const QLineEdit* x, const QLineEdit* y, const QLineEdit* z) {
    return UVector::Coord3(Value(x), Value(y), Value(z));
}

void ShowPoint(QLineEdit* x, QLineEdit* y, QLineEdit* z, const UVector::Coord3& p) {
    Show(x, "%.3lf", p.x);
    Show(y, "%.3lf", p.y);
    Show(z, "%.3lf", p.z);
}

// The zero position is only a placeholder, because a layout places the button later. The size is
// fixed here so that the layout cannot stretch it; the offset page sets a taller one afterwards.
TBitBtn* TabButton(QWidget* parent, const char* name, const char* caption, std::function<void(QObject*)> handler) {
    auto* button = new TBitBtn(parent, name, caption, "", 0, 0);
    button->setFixedSize(96, 60);
    button->OnClick = std::move(handler);
    return button;
}

// The shapefile's path without its extension, as the shape reader takes it.
UString ShapeBase(const UString& path) {
    std::string native = UFile::NativePath(path);
    const size_t slash = native.find_last_of('/');
    const size_t dot = native.find_last_of('.');
    // The dot counts only when it follows the last slash, so a dot in a folder name is left alone:
    // "/maps.v2/field.shp" becomes "/maps.v2/field", while "/maps.v2/field" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) native.resize(dot);
    return UString(native.c_str());
}

// A button's owner-drawn replacement once the page's buttons were replaced, else the button itself.
void ShowButton(TBitBtn* button, bool visible) {
    if (TRGButton* replacement = System().FindButton(button))
        SetControlVisible(replacement, visible);
    else
        button->setVisible(visible);
}

} // namespace

// Builds the tab from top to bottom: type row, report memo, slope inputs, live readouts and adjust
// group, then the offset page. Every group is created whatever the map type is; A_TypeComboChange
// decides afterwards which ones show. The widgets are children of the sheet or of its panels, so
// Qt deletes them along with their parents.
void TJobForm::CreateApplicationSheet() {
    auto* column = new QVBoxLayout(EditApplicationSheet);
    auto click = [this](QObject* s) { EditClick(s); };
    // Makes a number field that cannot be typed into directly: it is read-only and a click on it
    // goes to EditClick. The object name is set for each field because the callers pass the
    // member's own name.
    auto edit = [&](QWidget* host, const char* name) {
        auto* e = new QLineEdit(host);
        e->setObjectName(name);
        e->setReadOnly(true);
        SetTag(e, 1);
        ControlClick::Set(e, click);
        return e;
    };
    // A null name marks a fixed caption that no other code needs to find; the labels that change
    // or get hidden are given a name.
    auto label = [](QWidget* host, const char* name, const char* text) {
        auto* l = new QLabel(text, host);
        if (name != nullptr) l->setObjectName(name);
        return l;
    };

    auto* top = new QHBoxLayout;
    A_TypeCombo = new QComboBox(EditApplicationSheet);
    A_TypeCombo->setObjectName("A_TypeCombo");
    // The position in this list is the map type itself: StoreApplication writes the index to
    // map.Type, and the tests for 1 and 4 as well as VisibilityFor rely on it. Reordering or
    // inserting entries would change the meaning of stored jobs.
    A_TypeCombo->addItems({"None", "Planovek Tavrenko Cut-Fill Map", "Planovek Plane", "Planovek Contour",
                           "Variable Rate Map"});
    // Connected after the items are added, because filling an empty combo moves its index from -1
    // to 0 and emits this signal. The handler would then touch the memo and panels before they
    // exist.
    connect(A_TypeCombo, &QComboBox::currentIndexChanged, this, [this](int) { A_TypeComboChange(A_TypeCombo); });
    top->addWidget(A_TypeCombo, 1);
    A_LoadButton = TabButton(EditApplicationSheet, "A_LoadButton", "Load\\nFile",
                             [this](QObject* s) { A_LoadButtonClick(s); });
    top->addWidget(A_LoadButton);
    A_EditOffsetButton = TabButton(EditApplicationSheet, "A_EditOffsetButton", "Edit\\nOffset",
                                   [this](QObject* s) { A_EditOffsetButtonClick(s); });
    top->addWidget(A_EditOffsetButton);
    A_ClearButton = TabButton(EditApplicationSheet, "A_ClearButton", "Clear", nullptr);
    A_ClearButton->setEnabled(false);
    top->addWidget(A_ClearButton);
    column->addLayout(top);

    A_Memo = new QPlainTextEdit(EditApplicationSheet);
    A_Memo->setObjectName("A_Memo");
    A_Memo->setReadOnly(true);
    column->addWidget(A_Memo, 1);

    // This panel holds the slope inputs; A_SlopePanel further down holds only readouts. The two
    // are shown and hidden together.
    A_SlopePanel1 = new QFrame(EditApplicationSheet);
    A_SlopePanel1->setObjectName("A_SlopePanel1");
    auto* groups = new QHBoxLayout(A_SlopePanel1);
    groups->setContentsMargins(0, 0, 0, 0);
    A_PointGroup = new QGroupBox("Master Reference Point", A_SlopePanel1);
    A_PointGroup->setObjectName("A_PointGroup");
    {
        auto* grid = new QGridLayout(A_PointGroup);
        A_XEdit = edit(A_PointGroup, "A_XEdit");
        A_YEdit = edit(A_PointGroup, "A_YEdit");
        A_ZEdit = edit(A_PointGroup, "A_ZEdit");
        grid->addWidget(label(A_PointGroup, nullptr, "X:"), 0, 0);
        grid->addWidget(A_XEdit, 0, 1);
        grid->addWidget(label(A_PointGroup, nullptr, "Y:"), 1, 0);
        grid->addWidget(A_YEdit, 1, 1);
        grid->addWidget(label(A_PointGroup, nullptr, "Z:"), 2, 0);
        grid->addWidget(A_ZEdit, 2, 1);
        A_PointButton = TabButton(A_PointGroup, "A_PointButton", "Get from\\nGPS",
                                  [this](QObject* s) { A_PointButtonClick(s); });
        grid->addWidget(A_PointButton, 3, 0, 1, 2);
    }
    groups->addWidget(A_PointGroup);
    A_SlopeGroup = new QGroupBox("Main Slope (relative to Reference Point)", A_SlopePanel1);
    A_SlopeGroup->setObjectName("A_SlopeGroup");
    {
        auto* grid = new QGridLayout(A_SlopeGroup);
        A_BearingLabel1 = label(A_SlopeGroup, "A_BearingLabel1", "Bearing:");
        A_BearingEdit = edit(A_SlopeGroup, "A_BearingEdit");
        // The two bytes are the degree sign in UTF-8, which QString decodes when it is built from
        // a char pointer.
        A_BearingLabel2 = label(A_SlopeGroup, "A_BearingLabel2", "\xC2\xB0");
        grid->addWidget(A_BearingLabel1, 0, 0);
        grid->addWidget(A_BearingEdit, 0, 1);
        grid->addWidget(A_BearingLabel2, 0, 2);
        A_SlopeEdit = edit(A_SlopeGroup, "A_SlopeEdit");
        grid->addWidget(label(A_SlopeGroup, nullptr, "Rise:"), 1, 0);
        grid->addWidget(A_SlopeEdit, 1, 1);
        grid->addWidget(label(A_SlopeGroup, nullptr, "%"), 1, 2);
        A_MainRiseButton = TabButton(A_SlopeGroup, "A_MainRiseButton", "Get from\\nGPS",
                                     [this](QObject* s) { A_MainRiseButtonClick(s); });
        grid->addWidget(A_MainRiseButton, 2, 0, 1, 3);
    }
    groups->addWidget(A_SlopeGroup);
    A_CrossSlopeGroup = new QGroupBox("Cross Slope (relative to Main Slope)", A_SlopePanel1);
    A_CrossSlopeGroup->setObjectName("A_CrossSlopeGroup");
    {
        auto* grid = new QGridLayout(A_CrossSlopeGroup);
        A_CrossSlopeEdit = edit(A_CrossSlopeGroup, "A_CrossSlopeEdit");
        grid->addWidget(label(A_CrossSlopeGroup, nullptr, "Rise:"), 0, 0);
        grid->addWidget(A_CrossSlopeEdit, 0, 1);
        grid->addWidget(label(A_CrossSlopeGroup, nullptr, "%"), 0, 2);
        grid->addWidget(label(A_CrossSlopeGroup, nullptr, "(+ve to right of Main Slope)"), 1, 0, 1, 3);
        A_CrossRiseButton = TabButton(A_CrossSlopeGroup, "A_CrossRiseButton", "Get from\\nGPS",
                                      [this](QObject* s) { A_CrossRiseButtonClick(s); });
        A_CrossSlopeZeroButton = TabButton(A_CrossSlopeGroup, "A_CrossSlopeZeroButton", "Zero",
                                           [this](QObject* s) { A_CrossSlopeZeroButtonClick(s); });
        grid->addWidget(A_CrossRiseButton, 2, 0, 1, 2);
        grid->addWidget(A_CrossSlopeZeroButton, 2, 2);
    }
    groups->addWidget(A_CrossSlopeGroup);
    column->addWidget(A_SlopePanel1);

    A_SlopePanel = new QFrame(EditApplicationSheet);
    A_SlopePanel->setObjectName("A_SlopePanel");
    {
        auto* grid = new QGridLayout(A_SlopePanel);
        grid->addWidget(label(A_SlopePanel, nullptr, "From Reference Point:"), 0, 0, 1, 2);
        // Each row carries the address of a label member, so the loop can create the label and
        // store it in one go. The unit is empty where UpdateApplication writes the unit into the
        // text itself.
        const struct {
            const char* caption;
            QLabel** target;
            const char* name;
            const char* unit;
        } rows[] = {{"Distance:", &A_SlopeDistLabel, "A_SlopeDistLabel", ""},
                    {"Bearing:", &A_SlopeBearingLabel, "A_SlopeBearingLabel", ""},
                    {"Rise:", &A_SlopeElevationLabel, "A_SlopeElevationLabel", ""},
                    {"Rise:", &A_SlopeRiseLabel, "A_SlopeRiseLabel", ""},
                    {"Elev:", &A_ElevationLabel, "A_ElevationLabel", "m"},
                    {"HAcc:", &A_HAccuracyLabel, "A_HAccuracyLabel", "m"},
                    {"VAcc:", &A_VAccuracyLabel, "A_VAccuracyLabel", "m"}};
        int row = 1;
        for (const auto& r : rows) {
            const int col = row <= 4 ? 0 : 3;
            const int line = row <= 4 ? row : row - 4;
            grid->addWidget(label(A_SlopePanel, nullptr, r.caption), line, col);
            *r.target = label(A_SlopePanel, r.name, "");
            grid->addWidget(*r.target, line, col + 1);
            grid->addWidget(label(A_SlopePanel, nullptr, r.unit), line, col + 2);
            ++row;
        }
    }
    column->addWidget(A_SlopePanel);

    A_AdjustGroup = new QGroupBox("Master Reference Points", EditApplicationSheet);
    A_AdjustGroup->setObjectName("A_AdjustGroup");
    {
        auto* grid = new QGridLayout(A_AdjustGroup);
        // Row p is the point (0 master, 1 secondary) and column k the axis. The name table below
        // has to keep the same order, or a field would carry another field's object name.
        QLineEdit** edits[2][3] = {{&A_AdjustX0Edit, &A_AdjustY0Edit, &A_AdjustZ0Edit},
                                   {&A_AdjustX1Edit, &A_AdjustY1Edit, &A_AdjustZ1Edit}};
        const char* names[2][3] = {{"A_AdjustX0Edit", "A_AdjustY0Edit", "A_AdjustZ0Edit"},
                                   {"A_AdjustX1Edit", "A_AdjustY1Edit", "A_AdjustZ1Edit"}};
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 3; ++k) {
                *edits[p][k] = edit(A_AdjustGroup, names[p][k]);
                grid->addWidget(*edits[p][k], p, k);
            }
        // Hidden but still in use: FillApplication and the secondary GPS button write the height
        // into it and StoreApplication reads it back, so Point1.z survives an edit.
        A_AdjustZ1Edit->hide();
        A_Adjust0Button = TabButton(A_AdjustGroup, "A_Adjust0Button", "Master\\nGet from\\nGPS",
                                    [this](QObject* s) { A_Adjust0ButtonClick(s); });
        A_Adjust1Button = TabButton(A_AdjustGroup, "A_Adjust1Button", "Secondary\\nGet from\\nGPS",
                                    [this](QObject* s) { A_Adjust1ButtonClick(s); });
        grid->addWidget(A_Adjust0Button, 0, 3);
        grid->addWidget(A_Adjust1Button, 1, 3);
        A_AdjustCheck = new QCheckBox("Adjust using Ref Points", A_AdjustGroup);
        A_AdjustCheck->setObjectName("A_AdjustCheck");
        grid->addWidget(A_AdjustCheck, 2, 0, 1, 4);
    }
    column->addWidget(A_AdjustGroup);

    OpenMapDialog = std::make_unique<FilePicker>(this);
    CreateOffsetPage();
}

// The offset panel and its bottom bar are children of the form rather than of the sheet, and the
// panel stays hidden until A_EditOffsetButtonClick pushes both as a page of their own. The value
// lives in A_EditOffsetEdit, which FillApplication must have set before the page is used.
void TJobForm::CreateOffsetPage() {
    A_EditOffsetPanel = new QFrame(this);
    A_EditOffsetPanel->setObjectName("A_EditOffsetPanel");
    A_EditOffsetPanel->hide();
    auto* column = new QVBoxLayout(A_EditOffsetPanel);
    auto* caption = new QLabel("Vertical Surface Offset (+ve to raise):", A_EditOffsetPanel);
    caption->setFont(PageFont(14, true));
    column->addWidget(caption);
    auto* editRow = new QHBoxLayout;
    A_EditOffsetEdit = new QLineEdit(A_EditOffsetPanel);
    A_EditOffsetEdit->setObjectName("A_EditOffsetEdit");
    A_EditOffsetEdit->setReadOnly(true);
    A_EditOffsetEdit->setFont(PageFont(20, true));
    A_EditOffsetEdit->setFixedWidth(200);
    SetTag(A_EditOffsetEdit, 1);
    ControlClick::Set(A_EditOffsetEdit, [this](QObject* s) { EditClick(s); });
    editRow->addWidget(A_EditOffsetEdit);
    editRow->addWidget(new QLabel("cm", A_EditOffsetPanel));
    A_EditOffsetEditButton = TabButton(A_EditOffsetPanel, "A_EditOffsetEditButton", "...",
                                       [this](QObject* s) { A_EditOffsetEditButtonClick(s); });
    editRow->addWidget(A_EditOffsetEditButton);
    editRow->addStretch(1);
    column->addLayout(editRow);
    auto* buttonRow = new QHBoxLayout;
    A_EditOffsetUpButton = TabButton(A_EditOffsetPanel, "A_EditOffsetUpButton", "=ArrowUp",
                                     [this](QObject* s) { A_EditOffsetUpButtonClick(s); });
    A_EditOffsetDownButton = TabButton(A_EditOffsetPanel, "A_EditOffsetDownButton", "=ArrowDown",
                                       [this](QObject* s) { A_EditOffsetDownButtonClick(s); });
    A_EditOffsetGPSButton = TabButton(A_EditOffsetPanel, "A_EditOffsetGPSButton", "Set to\\nGPS height",
                                      [this](QObject* s) { A_EditOffsetGPSButtonClick(s); });
    A_EditOffsetResetButton = TabButton(A_EditOffsetPanel, "A_EditOffsetResetButton", "Clear",
                                        [this](QObject* s) { A_EditOffsetResetButtonClick(s); });
    A_EditOffsetPermanentButton = TabButton(A_EditOffsetPanel, "A_EditOffsetPermanentButton", "Make\\nPermanent",
                                            [this](QObject* s) { A_EditOffsetPermanentButtonClick(s); });
    for (TBitBtn* b : {A_EditOffsetUpButton, A_EditOffsetDownButton, A_EditOffsetGPSButton, A_EditOffsetResetButton,
                       A_EditOffsetPermanentButton}) {
        // Replaces the 96 by 60 size that TabButton has just fixed.
        b->setFixedSize(96, 76);
        buttonRow->addWidget(b);
    }
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    column->addStretch(1);

    A_EditOffsetMenu = MakeBottomBar(this, "A_EditOffsetMenu");
    A_EditOffsetAcceptButton = new TBitBtn(A_EditOffsetMenu, "A_EditOffsetAcceptButton", "=Accept", "1", 2, 4);
    A_EditOffsetAcceptButton->OnClick = [this](QObject* s) { A_EditOffsetAcceptButtonClick(s); };
}

// Applies the visibility rules for the chosen type; it changes no values, so hidden edits keep
// their text and StoreApplication can still read it. The cross flag is also true for types without
// slope panels, which has no effect on screen, as its widgets sit inside the hidden A_SlopePanel1.
void TJobForm::A_TypeComboChange(QObject*) {
    const JobRules::TypeVisibility v = JobRules::VisibilityFor(A_TypeCombo->currentIndex());
    A_Memo->setVisible(v.Load);
    A_AdjustGroup->setVisible(v.Load);
    ShowButton(A_LoadButton, v.Load);
    A_SlopePanel->setVisible(v.Slope);
    A_SlopePanel1->setVisible(v.Slope);
    // The casts give the braced list a single element type; a range-for cannot deduce one from
    // group box, edit and label pointers together.
    for (QWidget* w : {static_cast<QWidget*>(A_CrossSlopeGroup), static_cast<QWidget*>(A_BearingEdit),
                       static_cast<QWidget*>(A_BearingLabel1), static_cast<QWidget*>(A_BearingLabel2)})
        w->setVisible(v.Cross);
}

// Copies the job's map into the widgets, the counterpart of StoreApplication. Metres become
// centimetres for the offset, and the stored slope vector becomes a main and a cross percentage.
void TJobForm::FillApplication(GPSJob& job) {
    const ApplicationMap& map = job.Map;
    // A type outside 1 to 4 is shown as "None".
    A_TypeCombo->setCurrentIndex(map.Type >= 1 && map.Type <= 4 ? int(map.Type) : 0);
    // Called explicitly because the combo signals only a changed index; filling a second job of
    // the same type would otherwise not apply the rules.
    A_TypeComboChange(A_TypeCombo);
    ShowPoint(A_XEdit, A_YEdit, A_ZEdit, map.Plane.Point);
    // The same stored point feeds both the slope inputs and the adjust group's master row. The
    // type decides on storing which of the two is read back.
    ShowPoint(A_AdjustX0Edit, A_AdjustY0Edit, A_AdjustZ0Edit, map.Plane.Point);
    ShowPoint(A_AdjustX1Edit, A_AdjustY1Edit, A_AdjustZ1Edit, map.Plane.Point1);
    A_AdjustCheck->setChecked(map.Plane.adjustFlag != 0);
    const double bearing = map.Plane.Bearing.Value();
    // A stored bearing may be negative, and -45 is shown as 315.00. The slope split below takes
    // the raw value, since a full turn makes no difference to the rotation.
    Show(A_BearingEdit, "%.2lf", JobRules::NormalBearing(bearing));
    double main = 0, cross = 0;
    JobRules::SlopesFromVector(map.Plane.Slope, bearing, main, cross);
    Show(A_SlopeEdit, "%.6lf", main);
    Show(A_CrossSlopeEdit, "%.6lf", cross);
    A_Memo->setPlainText(ToQString(map.FormatReport()));
    Show(A_EditOffsetEdit, "%.1lf", map.Offset.z * 100.0);
}

// Writes the widgets and, for types 1 and 4, the editor's design into the job. The order matters:
// the import comes first, then the copy of the whole map, then the single fields, which the copy
// would otherwise overwrite. It returns false only when an import fails, after a message and
// before type, offset and plane are taken from the widgets.
bool TJobForm::StoreApplication(GPSJob& job) {
    // A combo without a selection has index -1 and is stored as type 0.
    const int type = A_TypeCombo->currentIndex() < 0 ? 0 : A_TypeCombo->currentIndex();
    ApplicationMap& map = job.Map;
    if (type == 1 || type == 4) {
        if (!pendingFile_.IsEmpty()) {
            // Only now does a design loaded in this editor replace the job's design files.
            bool done;
            if (pendingShapes_) {
                GPSFarm* farm = Data().CurrentFarm();
                // The zone is 0 without a current farm. The import gets the address of this local
                // copy, so nothing it writes there reaches the farm.
                uint16_t zone = farm != nullptr ? farm->Zone : 0;
                done = ImportDesignPointsShapefile(&job, UFile::NativePath(pendingFile_).c_str(), &zone);
            } else {
                done = ImportJobDesign(map, pendingFile_);
            }
            if (!done) {
                System().ShowMessage(Tr("Unable to open and import the file")
                                         .ConcatChars(" \"")
                                         .Concat(pendingFile_)
                                         .ConcatChars("\""),
                                     nullptr, true);
                return false;
            }
            // The title names the job's own copy of the design, as a reload from the folder gives it.
            const UString title = map.Title;
            // Copies the permanent offset as well, which is how a change by the "Make Permanent"
            // button gets from the editor's map into the job.
            map = EditJob.Map;
            if (!pendingShapes_) map.Title = title;
            // Forgets the file once it is imported, so that storing again does not import it a
            // second time but takes the branch below.
            pendingFile_ = UString();
            if (System().SimulateMode()) System().RecalculateRunlines(true);
        } else {
            // Without a newly loaded file the design files stay untouched, but the editor's map
            // still replaces the job's.
            map = EditJob.Map;
        }
    }
    map.Type = uint32_t(type);
    // The edit is in centimetres and the map in metres: 12.5 is stored as 0.125.
    map.Offset.z = Value(A_EditOffsetEdit) * 0.01;
    // For a design file the reference points come from the adjust group and the bearing follows
    // from the line between them; the bearing and slope edits are not read, and Plane.Slope keeps
    // what the map already holds.
    if (type == 1) {
        map.Plane.Point = Point(A_AdjustX0Edit, A_AdjustY0Edit, A_AdjustZ0Edit);
        map.Plane.Point1 = Point(A_AdjustX1Edit, A_AdjustY1Edit, A_AdjustZ1Edit);
        map.Plane.adjustFlag = A_AdjustCheck->isChecked() ? 1 : 0;
        const UVector::Coord2 master(map.Plane.Point.x, map.Plane.Point.y);
        const UVector::Coord2 secondary(map.Plane.Point1.x, map.Plane.Point1.y);
        map.Plane.Bearing = UDegree(-master.AngleTo(secondary).Value() * kDegreesPerRadian);
    } else {
        // Runs for every type but 1, so the edits are read even while hidden. For a contour the
        // bearing and the cross slope are out of sight, yet they still go into the stored plane.
        const double bearing = Value(A_BearingEdit);
        map.Plane.Bearing = UDegree(bearing);
        map.Plane.Slope = JobRules::SlopeVector(bearing, Value(A_SlopeEdit), Value(A_CrossSlopeEdit));
        map.Plane.Point = Point(A_XEdit, A_YEdit, A_ZEdit);
    }
    // Reached only on success, as a failed import has returned before this line.
    map.Stamp = TickMicroseconds();
    return true;
}

// The type selected at the time of the click decides the file filter. LoadMapFile reads the combo
// again once a file is picked and chooses the reader by that.
void TJobForm::A_LoadButtonClick(QObject*) {
    if (A_TypeCombo->currentIndex() == 4)
        OpenMapDialog->Open(UString("Shape (*.shp)"), {QStringLiteral("shp")},
                            [this](const UString& path) { LoadMapFile(path); });
    else
        OpenMapDialog->Open(UString("Tavrenko (*.tavrenko), Topcon (*.txt)"),
                            {QStringLiteral("tavrenko"), QStringLiteral("txt")},
                            [this](const UString& path) { LoadMapFile(path); });
}

// Reads the picked file for preview and remembers it, so that StoreApplication can import it on
// accept. On failure the remembered file and the memo stay as they were.
void TJobForm::LoadMapFile(const UString& path) {
    const bool shapes = A_TypeCombo->currentIndex() == 4;
    // Into the editor's copy only: the job's design and its files stay as they are until Accept.
    bool loaded;
    if (shapes) {
        GPSFarm* farm = Data().CurrentFarm();
        uint16_t zone = farm != nullptr ? farm->Zone : 0;
        // The reader wants the path without its extension, while pendingFile_ keeps the full path
        // because the import on accept takes it that way.
        loaded = LoadDesignPointsShapefile(EditJob.Map, ShapeBase(path), &zone);
    } else {
        loaded = ParseDesignText(EditJob.Map, path);
    }
    if (!loaded) {
        System().ShowMessage(
            Tr("Unable to open and import the file").ConcatChars(" \"").Concat(path).ConcatChars("\""), nullptr,
            true);
        return;
    }
    // Both are set together, because StoreApplication picks the importer by this flag and not by
    // the type the combo shows by then.
    pendingFile_ = path;
    pendingShapes_ = shapes;
    A_Memo->setPlainText(ToQString(EditJob.Map.FormatReport()));
}

// Works out the position that the GPS buttons put into the edits: the antenna position of receiver
// 1, lowered to the ground and moved sideways by the antenna's mounting offset, turned to the
// implement's attitude.
UVector::Coord3 TJobForm::ImplementGroundPoint() {
    GuideData& data = Data();
    // Index 1 exists only with two or more receivers; with fewer the caller gets a default-built
    // point.
    if (data.Receivers.Count() < 2) return UVector::Coord3();
    const GPS::Receiver& receiver = data.Receivers.Get(1);
    ImplementTypeStatic& implement = *data.CurrentImplement();
    const UVector::Coord3& antenna = implement.Setup().GPSOffset;
    UVector::Coord3 p = receiver.grid.position;
    // With an antenna position of 50.0, a receiver offset of 0.2 and an antenna height of 3.0, the
    // height becomes 47.2.
    p.z += receiver.offset.z - antenna.z;
    // Attitude.z is held in degrees and converted here. The sign is turned because a heading
    // counts clockwise, whereas Rotate turns the other way, as SlopeVector also relies on.
    const URadian turn(-implement.State().Attitude.z / kDegreesPerRadian);
    // The offset is negated because the step goes from the antenna back to the implement's origin.
    // An antenna 1 m along x at an attitude of 90 degrees moves the point by 1 m along grid y.
    const UVector::Coord2 across = UVector::Coord2(-antenna.x, -antenna.y).Rotate(turn);
    p.x += across.x;
    p.y += across.y;
    return p;
}

void TJobForm::A_PointButtonClick(QObject*) {
    // The level control's contour distance would be reset here; this terminal runs no level control.
    ShowPoint(A_XEdit, A_YEdit, A_ZEdit, ImplementGroundPoint());
}

// Needs the reference point to be filled in first. If the implement is less than 1 m from it, both
// edits keep their text, because MainSlope then returns false without setting anything.
void TJobForm::A_MainRiseButtonClick(QObject*) {
    double slope = 0, bearing = 0;
    if (!JobRules::MainSlope(Point(A_XEdit, A_YEdit, A_ZEdit), ImplementGroundPoint(), slope, bearing)) return;
    Show(A_SlopeEdit, "%.6lf", slope);
    Show(A_BearingEdit, "%.1lf", bearing);
}

// Builds on the reference point, bearing and main slope as they stand in the edits, so those have
// to be settled first; changing them later does not update the cross slope.
void TJobForm::A_CrossRiseButtonClick(QObject*) {
    Show(A_CrossSlopeEdit, "%.6lf",
         JobRules::CrossSlope(Point(A_XEdit, A_YEdit, A_ZEdit), Value(A_BearingEdit), Value(A_SlopeEdit),
                              ImplementGroundPoint()));
}

void TJobForm::A_CrossSlopeZeroButtonClick(QObject*) {
    // Written with six decimals to match the format used for this edit elsewhere.
    A_CrossSlopeEdit->setText("0.000000");
}

// Sets only the adjust group's master row. The slope inputs keep their own reference point, and
// the two are not kept in step.
void TJobForm::A_Adjust0ButtonClick(QObject*) {
    ShowPoint(A_AdjustX0Edit, A_AdjustY0Edit, A_AdjustZ0Edit, ImplementGroundPoint());
}

void TJobForm::A_Adjust1ButtonClick(QObject*) {
    ShowPoint(A_AdjustX1Edit, A_AdjustY1Edit, A_AdjustZ1Edit, ImplementGroundPoint());
}

void TJobForm::A_EditOffsetButtonClick(QObject*) {
    System().PushPage(A_EditOffsetPanel, A_EditOffsetMenu, 1);
}

// Only leaves the page; the offset stays in the edit and reaches the job when StoreApplication
// reads it.
void TJobForm::A_EditOffsetAcceptButtonClick(QObject*) {
    System().Back();
}

// Steps by half a centimetre from the shown text, so 12.5 becomes 13.0. There is no upper or lower
// limit.
void TJobForm::A_EditOffsetUpButtonClick(QObject*) {
    Show(A_EditOffsetEdit, "%.1lf", Value(A_EditOffsetEdit) + 0.5);
}

void TJobForm::A_EditOffsetDownButtonClick(QObject*) {
    Show(A_EditOffsetEdit, "%.1lf", Value(A_EditOffsetEdit) - 0.5);
}

// Clears only the offset in the edit; the permanent offset is left as it is.
void TJobForm::A_EditOffsetResetButtonClick(QObject*) {
    Show(A_EditOffsetEdit, "%.1lf", 0.0);
}

void TJobForm::A_EditOffsetGPSButtonClick(QObject*) {
    // The level control's height error is against the current job's design with both its offsets; the
    // offset that makes it 0 is taken with the permanent offset that an accept will store. Without a
    // levelling implement on a design, the edit keeps its value.
    GuideData& data = Data();
    GPSJob* job = data.CurrentJob();
    ImplementTypeStatic& implement = *data.CurrentImplement();
    const ImplementState::LevelState& level = implement.State().Level;
    // The finite check keeps a NaN or infinite height error out of the edit, from where it would
    // be stored as the offset.
    if (job == nullptr || (implement.Setup().GuideMode & kLevellingMode) == 0 || !level.Targets.HeightValid ||
        !std::isfinite(level.HeightError))
        return;
    const int type = A_TypeCombo->currentIndex();
    // For types 1 and 4 an accept replaces the job's map by the editor's, permanent offset
    // included; for the others the job keeps its own.
    const double stored = type == 1 || type == 4 ? EditJob.Map.OffsetPermanent.z : job->Map.OffsetPermanent.z;
    // With an error of 0.03, a permanent offset of 0.10 and an offset of 0.05, the sum is 0.18. If
    // 0.10 stays stored the edit gets 8.0 cm; if 0.05 has just been made permanent in the editor,
    // 0.15 is stored and the edit gets 3.0 cm.
    const double offset = level.HeightError + job->Map.OffsetPermanent.z + job->Map.Offset.z - stored;
    Show(A_EditOffsetEdit, "%.1lf", offset * 100.0);
}

// Moves the shown offset into the permanent one, so their sum stays the same: 0.10 m and 5.0 cm
// become 0.15 m and 0.0 cm. Zeroing the edit also means that a second click adds nothing. Only the
// editor's map changes here.
void TJobForm::A_EditOffsetPermanentButtonClick(QObject*) {
    EditJob.Map.OffsetPermanent.z += Value(A_EditOffsetEdit) * 0.01;
    Show(A_EditOffsetEdit, "%.1lf", 0.0);
}

void TJobForm::A_EditOffsetEditButtonClick(QObject*) {
    // Passes the edit instead of the button, so EditClick sees the same sender as for a click on
    // the field itself.
    EditClick(A_EditOffsetEdit);
}

// Refreshes the readouts from receiver 1 against the reference point in the edits. It does nothing
// while the tab is out of sight or with fewer than two receivers.
void TJobForm::UpdateApplication() {
    if (!JobEditControl->isVisible() || JobEditControl->currentWidget() != EditApplicationSheet) return;
    GuideData& data = Data();
    if (data.Receivers.Count() < 2) return;
    const GPS::Receiver& receiver = data.Receivers.Get(1);
    UVector::Coord3 p = receiver.grid.position;
    p.z -= data.CurrentImplement()->Setup().GPSOffset.z;
    const UVector::Coord3 r = Point(A_XEdit, A_YEdit, A_ZEdit);
    auto show = [](QLabel* label, const UString& text) { label->setText(ToQString(text)); };
    // Height and accuracies do not depend on the reference point, so they are written before the
    // distance check and keep updating close to it.
    show(A_ElevationLabel, UString::Format("%.3lf", p.z));
    show(A_HAccuracyLabel, UString::Format("%.3lf", receiver.sigma.x));
    show(A_VAccuracyLabel, UString::Format("%.3lf", receiver.sigma.z));
    const UVector::Coord2 r2(r.x, r.y);
    const UVector::Coord2 p2(p.x, p.y);
    const double d = r2.Distance(p2);
    // Near the reference point the percentage would divide by almost zero and the bearing would
    // jump about, so the four relative labels keep their last text.
    if (d < 1.0) return;
    show(A_SlopeDistLabel, UString::Format("%.0lf m", d));
    A_SlopeBearingLabel->setText(ToQString(UString::Format("%.0lf ", JobRules::CompassBearing(r2, p2))) +
                                 QString::fromUtf8("\xC2\xB0"));
    show(A_SlopeElevationLabel, UString::Format("%.3lf m", p.z - r.z));
    // A rise of 0.5 m over 200 m gives 0.250 %.
    show(A_SlopeRiseLabel, UString::Format("%.3lf %%", (p.z - r.z) * 100.0 / d));
}
