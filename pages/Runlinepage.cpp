/*
 * Runs the runline strip over the map, where the operator picks a guidance mode and line type,
 * marks points and records racetracks, contours and perimeters. The constructor builds the strip,
 * its pop-ups and the list; InitPage then registers the form with the system manager and the
 * guide. Button handlers change the current field's layout or the guide's recording state, and
 * UpdateDisplay derives captions and button visibility from those two before it repacks the strip.
 * Changes to the lines are also saved and followed by a recalculation.
 */
#include "Runlinepage.h"

#include "Buttonform.h"
#include "Editnum.h"
#include "FilePicker.h"
#include "GPSFarm.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "PageWidgets.h"
#include "RGButton.h"
#include "RunlineRules.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"
#include "WidgetClick.h"

#include <QFrame>
#include <QLabel>

#include <algorithm>

TRunlineForm* RunlineForm = nullptr;

using namespace RunlineRules;

namespace {

// The strip's pitch: 76-pixel buttons and 84-pixel selectors, 2 pixels apart.
constexpr int kGap = 2;
constexpr int kSelectorWidth = 84;

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// The recording state belongs to the guide, not the form, so what the buttons set here is what the
// guide itself works with.
RunlineRecord& Record() {
    return Guide().Runline;
}

QFrame* Panel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

// The strip's labels are centred.
QLabel* Label(QWidget* parent, const char* name, const char* text, int points, bool bold) {
    QLabel* label = MakePageLabel(parent, name, text, points, bold);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

// A pop-up's row of buttons, one for each caption.
QFrame* PopUp(QWidget* form, const char* name, int buttons) {
    QFrame* menu = Panel(form, name);
    // Each button takes 78 pixels: two give 2 + 2 * 78 = 158 wide, and the height is 76 + 4 = 80.
    menu->setFixedSize(kGap + buttons * (76 + kGap), 76 + 2 * kGap);
    menu->hide();
    return menu;
}

TBitBtn* Button(QWidget* parent, const char* name, const char* caption, const char* hint, int x,
                std::function<void(QObject*)> handler) {
    auto* button = new TBitBtn(parent, name, caption, hint, x, kGap);
    button->OnClick = std::move(handler);
    return button;
}

// The item of the strip that stands for a button: its replacement once the page is set up.
QWidget* Shown(TBitBtn* button) {
    // Code that moves a button or asks whether it is hidden must go through here, or it would act
    // on the original while the replacement is on screen.
    if (TRGButton* replacement = System().FindButton(button)) return replacement;
    return button;
}

// Lays the shown buttons of a pop-up side by side and fits the pop-up to them.
void PackPopUp(QFrame* popUp, std::initializer_list<TBitBtn*> buttons) {
    int x = kGap;
    for (TBitBtn* button : buttons) {
        QWidget* item = Shown(button);
        // Hidden buttons leave no hole. With the first of four 76-pixel buttons hidden, the others
        // stand at 2, 80 and 158 and the pop-up becomes 236 wide.
        if (item->isHidden()) continue;
        item->move(x, kGap);
        x += item->width() + kGap;
    }
    // Never narrower than one button, even when all are hidden.
    popUp->setFixedSize(std::max(x, 76 + 2 * kGap), 76 + 2 * kGap);
}

void Apply(TBitBtn* button, Visibility visibility) {
    if (visibility == Visibility::Unchanged) return;
    ShowPageButton(button, visibility == Visibility::Shown);
}

} // namespace

TRunlineForm::TRunlineForm() : TPageForm("RunlineForm", "Runline") {
    // The order counts: CreateStrip makes the bar and the empty pop-ups, CreatePopUps fills those,
    // and the display panel below is built on the bar.
    CreateStrip();
    CreatePopUps();
    CreateList();
    Display = std::make_unique<UDisplayPanel>(RunlineMenu, true, false, false);
    Picker = std::make_unique<FilePicker>(this);
}

TRunlineForm::~TRunlineForm() {
    // Only while they still stand: a test or a shutdown may end the façade and the manager first.
    if (installedOn_ != nullptr && InstalledGuide() == installedOn_) installedOn_->Runline.SetPage(nullptr);
    // The remembered pointer is compared with the manager installed now, so a manager that has
    // ended or been replaced is not called.
    if (registeredOn_ != nullptr && InstalledSystem() == registeredOn_) registeredOn_->DisplayPanels.Remove(Display.get());
    // The picker is a child of the form; its owner here must let it go first.
    if (Picker) Picker->setParent(nullptr);
}

// Builds one selector from three labels: a framed picture with a caption above and the present
// value below. The results go back through the reference parameters. The pop-up pointer is copied
// into the click handler, so the pop-up must exist before this is called.
void TRunlineForm::MakeSelector(QLabel*& image, QLabel*& caption, QLabel*& value, const char* imageName,
                                const char* captionName, const char* valueName, const char* captionText,
                                const char* glyph, QFrame* popUp) {
    image = Label(RunlineMenu, imageName, "", 8, false);
    image->setFrameShape(QFrame::Box);
    image->setGeometry(0, kGap, kSelectorWidth, 76);
    const QPixmap picture = LoadGlyph(QString::fromLatin1(glyph));
    // Without a picture the selector still works, showing just its caption and value.
    if (!picture.isNull()) image->setPixmap(picture.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The caption and value are children of the image label, so their positions are relative to it
    // and they move along when PackStrip moves the image.
    caption = Label(image, captionName, captionText, 7, false);
    caption->setGeometry(1, 1, kSelectorWidth - 2, 18);
    value = Label(image, valueName, "", 10, true);
    value->setGeometry(1, 54, kSelectorWidth - 2, 20);
    QLabel* anchor = image;
    const auto open = [popUp, anchor] {
        SystemManager& system = System();
        system.PlayClick();
        system.ShowPopUp(popUp, anchor);
    };
    // The caption and value cover parts of the image, so all three get the handler and the pop-up
    // opens wherever the selector is pressed.
    for (QLabel* part : {image, caption, value})
        SetWidgetClick(part, open);
}

void TRunlineForm::CreateStrip() {
    RunlineMenu = MakeBottomBar(this, "RunlineMenu");
    // Made first: the selectors open them.
    SubRunlineTypeMenu = PopUp(this, "SubRunlineTypeMenu", 2);
    SubParallelModeMenu = PopUp(this, "SubParallelModeMenu", 5);
    SubLineHeadingMenu = PopUp(this, "SubLineHeadingMenu", 2);
    SubRunlineSideMenu = PopUp(this, "SubRunlineSideMenu", 3);
    SubPerimeterMenu = PopUp(this, "SubPerimeterMenu", 4);

    MakeSelector(RunlineTypeButton, Label5, RunlineTypeLabel, "RunlineTypeButton", "Label5", "RunlineTypeLabel",
                 "Runline Mode", "Runline", SubRunlineTypeMenu);
    MakeSelector(ParallelModeButton, ParallelModeLabel1, ParallelModeLabel, "ParallelModeButton",
                 "ParallelModeLabel1", "ParallelModeLabel", "Parallel Type", "Flightline", SubParallelModeMenu);
    MakeSelector(RunlineSideButton, RunlineSideLabel1, RunlineSideLabel, "RunlineSideButton", "RunlineSideLabel1",
                 "RunlineSideLabel", "Next Runline", "Flightline", SubRunlineSideMenu);
    MakeSelector(LineHeadingButton, LineHeadingLabel1, LineHeadingLabel, "LineHeadingButton", "LineHeadingLabel1",
                 "LineHeadingLabel", "Line Heading", "ArrowEdit", SubLineHeadingMenu);
    MakeSelector(PerimeterButton, Label9, PerimeterLabel, "PerimeterButton", "Label9", "PerimeterLabel",
                 "Record Perimeter", "Field", SubPerimeterMenu);

    // This button sits in a frame of its own, 80 pixels square with the gap included. PackStrip
    // therefore treats the frame, not the button, as the item of the strip.
    SubRecordMenu = Panel(RunlineMenu, "SubRecordMenu");
    SubRecordMenu->setGeometry(0, 0, 76 + 2 * kGap, 76 + 2 * kGap);
    SubRecordSprayButton = new TBitBtn(SubRecordMenu, "SubRecordSprayButton", "When Spraying", "", kGap, kGap);
    SubRecordSprayButton->OnClick = [this](QObject* s) { SubRecordSprayButtonClick(s); };
    // The x of 0 given here and to the buttons below is provisional; PackStrip sets the real place
    // from what is shown.
    SubRecordButton = Button(RunlineMenu, "SubRecordButton", "Record", "5", 0, [this](QObject* s) {
        SubRecordButtonClick(s);
    });
    SubRecordPointButton = Button(RunlineMenu, "SubRecordPointButton", "Record", "5", 0, [this](QObject* s) {
        SubRecordPointButtonClick(s);
    });
    SubPauseButton =
        Button(RunlineMenu, "SubPauseButton", "Pause", "", 0, [this](QObject* s) { SubPauseButtonClick(s); });
    SubStopButton =
        Button(RunlineMenu, "SubStopButton", "Stop", "6", 0, [this](QObject* s) { SubStopButtonClick(s); });
    // The three point buttons share one handler. Which point a press adds follows from the number
    // of points the line already has, and UpdateDisplay shows the button whose letter fits.
    MarkPointButton =
        Button(RunlineMenu, "MarkPointButton", "A Point", "", 0, [this](QObject* s) { MarkPointButtonClick(s); });
    MarkPointBButton =
        Button(RunlineMenu, "MarkPointBButton", "B Point", "7", 0, [this](QObject* s) { MarkPointButtonClick(s); });
    MarkPointCButton =
        Button(RunlineMenu, "MarkPointCButton", "C Point", "7", 0, [this](QObject* s) { MarkPointButtonClick(s); });
    RunlineButton = Button(RunlineMenu, "RunlineButton", "Multi Runlines", "8", 0,
                           [this](QObject* s) { RunlineButtonClick(s); });
    MenuHideButton =
        Button(RunlineMenu, "MenuHideButton", "=HideMenu", "2", 0, [this](QObject* s) { MenuHideButtonClick(s); });
}

void TRunlineForm::CreatePopUps() {
    // Places buttons at the same 78-pixel pitch PopUp sizes for: slots 0, 1 and 2 start at 2, 80
    // and 158. The number of slots used must match the count given to PopUp in CreateStrip.
    const auto slot = [](int k) { return kGap + k * (76 + kGap); };
    SubParallelButton = Button(SubRunlineTypeMenu, "SubParallelButton", "Parallel", "", slot(0),
                               [this](QObject* s) { SubParallelButtonClick(s); });
    SubRacetrackButton = Button(SubRunlineTypeMenu, "SubRacetrackButton", "Racetrack", "", slot(1),
                                [this](QObject* s) { SubRacetrackButtonClick(s); });

    const struct {
        TBitBtn** button;
        const char* name;
        const char* caption;
        uint32_t type;
    } types[] = {{&SubABButton, "SubABButton", "Straight A-B", GPSRunline::kStraightAB},
                 {&SubAHButton, "SubAHButton", "Straight A+", GPSRunline::kStraightAPlus},
                 {&SubContourButton, "SubContourButton", "Contour", GPSRunline::kContour},
                 {&SubCircleButton, "SubCircleButton", "Circle", GPSRunline::kCircle},
                 {&SubCircle1Button, "SubCircle1Button", "Circle", GPSRunline::kCircle1}};
    int k = 0;
    for (const auto& t : types) {
        // Copied for the handler, which lives on after this table has gone.
        const uint32_t type = t.type;
        *t.button = Button(SubParallelModeMenu, t.name, t.caption, "", slot(k++),
                           [this, type](QObject* s) { ParallelTypeButtonClick(s, type); });
    }

    SubHeadingCurrentButton = Button(SubLineHeadingMenu, "SubHeadingCurrentButton", "Current Heading", "", slot(0),
                                     [this](QObject* s) { SubHeadingCurrentButtonClick(s); });
    SubHeadingEditButton = Button(SubLineHeadingMenu, "SubHeadingEditButton", "=ArrowEdit", "", slot(1),
                                  [this](QObject* s) { SubHeadingEditButtonClick(s); });

    SubLeftButton = Button(SubRunlineSideMenu, "SubLeftButton", "Runline On Left", "", slot(0),
                           [this](QObject* s) { SubLeftButtonClick(s); });
    SubRightButton = Button(SubRunlineSideMenu, "SubRightButton", "Runline On Right", "", slot(1),
                            [this](QObject* s) { SubRightButtonClick(s); });
    SubRunlineNoButton = Button(SubRunlineSideMenu, "SubRunlineNoButton", "No Runline", "", slot(2),
                                [this](QObject* s) { SubRunlineNoButtonClick(s); });

    // "Yes" and the two sides take the same place: one or the other pair is shown.
    SubPerimeterYesButton = Button(SubPerimeterMenu, "SubPerimeterYesButton", "Yes", "", slot(0),
                                   [this](QObject* s) { SubPerimeterYesButtonClick(s); });
    SubPerimeterLeftButton = Button(SubPerimeterMenu, "SubPerimeterLeftButton", "Perimeter On Left", "", slot(1),
                                    [this](QObject* s) { SubPerimeterLeftButtonClick(s); });
    SubPerimeterRightButton = Button(SubPerimeterMenu, "SubPerimeterRightButton", "Perimeter On Right", "",
                                     slot(2), [this](QObject* s) { SubPerimeterRightButtonClick(s); });
    SubPerimeterNoButton = Button(SubPerimeterMenu, "SubPerimeterNoButton", "No", "", slot(3),
                                  [this](QObject* s) { SubPerimeterNoButtonClick(s); });
}

// Ties the form to the running system once the buttons have their final widgets. The manager and
// the guide are remembered so that the destructor can undo both registrations on the same objects.
void TRunlineForm::InitPage() {
    // The base set-up comes first, since Shown() can return a button's replacement only after the
    // page is set up.
    TPageForm::InitPage();
    SystemManager& system = System();
    system.DisplayPanels.Add(Display.get());
    registeredOn_ = &system;
    installedOn_ = &Guide();
    installedOn_->Runline.SetPage(&recordingPage_);
    // This is the left-to-right order of the strip; PackStrip walks it and skips what is hidden.
    stripItems_ = {RunlineTypeButton,
                   ParallelModeButton,
                   RunlineSideButton,
                   LineHeadingButton,
                   PerimeterButton,
                   SubRecordMenu,
                   Shown(SubRecordButton),
                   Shown(SubRecordPointButton),
                   Shown(SubPauseButton),
                   Shown(SubStopButton),
                   Shown(MarkPointButton),
                   Shown(MarkPointBButton),
                   Shown(MarkPointCButton),
                   Shown(RunlineButton),
                   Shown(MenuHideButton)};
    UpdateDisplay();
}

// Looked up on each call, so a handler works on the field that is current at the press. There must
// be a current field.
GPSLayout& TRunlineForm::Layout() {
    return Guide().Data().CurrentField()->Layout();
}

void TRunlineForm::ShowPage(int) {
    OpenList();
}

void TRunlineForm::ShowPanel() {
    // Settles BoundaryOnly before UpdateDisplay reads it, so the side and perimeter captions fit
    // the current line from the start.
    FollowLineType();
    Display->SetShown(true);
    UpdateDisplay();
    SystemManager& system = System();
    // The strip and its pop-ups lie over the map: they take the day or night colours themselves.
    for (QWidget* panel : std::initializer_list<QWidget*>{RunlineMenu, SubRunlineTypeMenu, SubParallelModeMenu,
                                                         SubLineHeadingMenu, SubRunlineSideMenu, SubPerimeterMenu})
        system.ApplyTheme(panel);
    system.RefreshMainForm();
}

// Refreshes only when Wanted differs from the value seen last, so repeated calls cost little while
// nothing changes. It catches recordings started or stopped elsewhere than on the strip.
void TRunlineForm::RefreshOnRecordChange() {
    if (Record().Wanted == LastRecording) return;
    LastRecording = Record().Wanted;
    UpdateDisplay();
}

// Brings the whole strip in line with the layout and the recording state. The current line's type
// decides which selectors appear, RecordButtonsFor decides on the recording buttons, and the
// parallel set's line decides on the point button. Handlers call it after a change instead of
// adjusting widgets one by one.
void TRunlineForm::UpdateDisplay() {
    GPSLayout& layout = Layout();
    const RunlineRecord& record = Record();
    // Null while the field has no runlines; the strip then reads as parallel mode with an empty
    // type and no heading selector.
    GPSRunline* line = layout.Runlines.Count() > 0 ? &layout.CurrentRunline() : nullptr;
    const bool racetrack = line != nullptr && line->Type == GPSRunline::kRacetrack;
    const bool contour = line != nullptr && line->Type == GPSRunline::kContour;

    RunlineTypeLabel->setText(ToQString(Tr(racetrack ? "Racetrack" : "Parallel")));
    for (QLabel* label : {RunlineSideButton, RunlineSideLabel, RunlineSideLabel1})
        label->setVisible(racetrack);
    for (QLabel* label : {ParallelModeButton, ParallelModeLabel, ParallelModeLabel1})
        label->setVisible(!racetrack);
    RunlineSideLabel->setText(ToQString(Tr(record.BoundaryOnly ? "None"
                                           : record.Side       ? "On Right"
                                                               : "On Left")));

    // The values fill RecordState by position: paused, when applying, recording, offered. A plain
    // A-B line without a perimeter is not offered, so once nothing is under way all five buttons
    // disappear.
    const RecordButtons buttons =
        RecordButtonsFor({record.Paused, record.FollowImplementSwitch, record.Wanted,
                          racetrack || record.Boundary || contour});
    Apply(SubRecordSprayButton, buttons.WhenSpraying);
    Apply(SubRecordButton, buttons.Record);
    Apply(SubRecordPointButton, buttons.RecordPoint);
    Apply(SubPauseButton, buttons.Pause);
    Apply(SubStopButton, buttons.Stop);

    // The boundary lies on the side away from the next line.
    PerimeterLabel->setText(ToQString(Tr(!record.Boundary ? "No" : record.Side ? "On Left" : "On Right")));
    // With no next runline to take a side from, the operator must name the perimeter's side, so
    // the two side buttons replace "Yes". A contour is treated the same way.
    const bool sides = record.BoundaryOnly || contour;
    ShowPageButton(SubPerimeterYesButton, !sides);
    ShowPageButton(SubPerimeterLeftButton, sides);
    ShowPageButton(SubPerimeterRightButton, sides);
    PackPopUp(SubPerimeterMenu,
              {SubPerimeterYesButton, SubPerimeterLeftButton, SubPerimeterRightButton, SubPerimeterNoButton});

    ParallelModeLabel->setText(line != nullptr ? ToQString(GPSRunline::TypeName(line->Type)) : QString());
    const bool aPlus = line != nullptr && line->Type == GPSRunline::kStraightAPlus;
    for (QLabel* label : {LineHeadingButton, LineHeadingLabel, LineHeadingLabel1})
        label->setVisible(aPlus);
    LineHeadingLabel->setText(
        ToQString(UString::Format("%.0lf\xB0", line != nullptr ? line->Heading.Value() : 0.0)));

    // The point buttons work on the parallel set's line, whichever set is active.
    PointButton next = PointButton::A;
    // This tests the current line: while a contour is current, none of the point buttons is shown.
    if (contour) {
        next = PointButton::None;
    } else {
        // A negative number means the parallel set has no line yet, and A stays on offer to start
        // one.
        const int16_t number = layout.SelectAdaptive(false, false);
        if (number >= 0) {
            const GPSRunline& parallel = layout.Runlines.At(uint32_t(number));
            next = NextPoint(parallel.Type, parallel.Count());
            // Reached when the parallel set's line is a contour but the current line is not, for
            // instance in racetrack mode; A is then offered after all.
            if (next == PointButton::None) next = PointButton::A;
        }
    }
    ShowPageButton(MarkPointButton, next == PointButton::A);
    ShowPageButton(MarkPointBButton, next == PointButton::B);
    ShowPageButton(MarkPointCButton, next == PointButton::C);
    // Comes last, because the places depend on which items the lines above have shown or hidden.
    PackStrip();
}

void TRunlineForm::PackStrip() {
    // The frame follows its button; left visible around a hidden button it would still take up a
    // place in the strip.
    if (TRGButton* spray = System().FindButton(SubRecordSprayButton)) SubRecordMenu->setVisible(!spray->isHidden());
    int x = kGap;
    for (QWidget* item : stripItems_) {
        if (item->isHidden()) continue;
        item->move(x, item == SubRecordMenu ? 0 : kGap);
        // Two 84-pixel selectors stand at 2 and 88, and the next item starts at 174. The frame is
        // placed at height 0 and counted at its full 80 pixels because its button already keeps
        // the gap inside.
        x += (item == SubRecordMenu ? 76 + 2 * kGap : item->width()) + kGap;
    }
}

// For types that are laid down by points, such as A-B lines and circles, only a perimeter can be
// recorded. For a racetrack or contour BoundaryOnly is left as it is, so an earlier choice stands.
void TRunlineForm::FollowLineType() {
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() == 0) return;
    const uint32_t type = layout.CurrentRunline().Type;
    if (type != GPSRunline::kRacetrack && type != GPSRunline::kContour) Record().BoundaryOnly = true;
}

// Takes both vehicle and implement off automatic. The handlers that switch, replace or turn a
// guidance line call this first, so the line does not change under automatic steering.
void TRunlineForm::Disengage() {
    GuideMain& guide = Guide();
    guide.SetVehicleAuto(false);
    guide.SetImplementAuto(false);
}

// The guide takes up the changed state before the strip is redrawn, so UpdateDisplay shows the
// state as the guide left it.
void TRunlineForm::RecordChanged(bool refresh) {
    Guide().UpdateRunlineRecord();
    if (refresh) UpdateDisplay();
}

// Adds an empty line of the type, as wide as the current implement's swath, and returns its
// number. Saving is left to the caller. Without makeCurrent the sets' current numbers and the
// active mode stay as they are.
uint32_t TRunlineForm::NewRunline(uint32_t type, bool makeCurrent) {
    GPSLayout& layout = Layout();
    GPSRunline& runline = layout.Runlines.Add();
    const uint32_t number = layout.Runlines.Count() - 1;
    const double width = Guide().Data().CurrentImplement()->Setup().SwathWidth();
    runline.Width = width;
    layout.Width = width;
    runline.Type = type;
    // Making a line current also activates its set: a racetrack sets AdaptiveNo and the flag, any
    // other type sets ParallelNo and clears the flag.
    if (makeCurrent) {
        if (type != GPSRunline::kRacetrack) {
            layout.ParallelNo = number;
            layout.AdaptiveFlag = false;
        } else {
            layout.AdaptiveNo = number;
            layout.AdaptiveFlag = true;
        }
    }
    return number;
}

// Ends the recording, or with keepPerimeter narrows it to the perimeter if one is being recorded.
// In that case Wanted and Paused are untouched, so the perimeter runs on across a change of mode.
// With nothing under way it just refreshes the strip and closes the pop-up.
void TRunlineForm::StopRecording(bool keepPerimeter) {
    RunlineRecord& record = Record();
    if (record.Wanted || record.FollowImplementSwitch) {
        if (keepPerimeter && record.Boundary) {
            record.FollowImplementSwitch = false;
            record.BoundaryOnly = true;
        } else {
            record.Wanted = false;
            record.FollowImplementSwitch = false;
            record.Paused = false;
        }
        Guide().UpdateRunlineRecord();
    }
    UpdateDisplay();
    System().HidePopUp();
}

// Gives the place a marked point gets: the implement's own position when the implement guides,
// otherwise the vehicle's position moved sideways by the implement's offset.
UVector::Coord3 TRunlineForm::PointPosition() {
    GuideData& data = Guide().Data();
    if (Guide().ImplementGuides()) {
        const ImplementState& implement = data.CurrentImplement()->State();
        return UVector::Coord3(implement.x, implement.y, implement.z);
    }
    const VehicleState& vehicle = data.CurrentVehicle()->State();
    return PointBeside(UVector::Coord3(vehicle.x, vehicle.y, vehicle.z), vehicle.Attitude.z,
                       data.CurrentImplement()->Setup().Offset);
}

// Makes sure the parallel set has a line that can take a point, then leaves the point itself to
// AddPoint.
void TRunlineForm::MarkPointButtonClick(QObject*) {
    GPSLayout& layout = Layout();
    const int16_t number = layout.SelectAdaptive(false, false);
    if (number < 0) {
        NewRunline(GPSRunline::kStraightAB, false);
        // The qualified name calls GPSLayout's own Save directly, without virtual dispatch.
        layout.GPSLayout::Save();
    } else if (layout.Runlines.At(uint32_t(number)).Type != GPSRunline::kRacetrack) {
        Disengage();
    }
    layout.Offset = 0;
    // Asked again because a line may just have been added above.
    const int16_t current = layout.SelectAdaptive(false, false);
    if (current >= 0) {
        const GPSRunline& line = layout.Runlines.At(uint32_t(current));
        // A complete line stays as it is; the press starts the next one.
        if (IsComplete(line.Type, line.Count())) NewRunline(line.Type, true);
    }
    AddPoint();
}

// Appends the present position to the parallel set's line and saves the layout at once, so no
// marked point waits for a later save. It creates an A-B line if the set has none.
void TRunlineForm::AddPoint() {
    GPSLayout& layout = Layout();
    int16_t number = layout.SelectAdaptive(false, false);
    if (number < 0) number = int16_t(NewRunline(GPSRunline::kStraightAB, false));
    GPSRunline& line = layout.Runlines.At(uint32_t(number));
    // Here a complete line is started over in place, unlike in MarkPointButtonClick, which begins
    // a new line before calling this.
    if (IsComplete(line.Type, line.Count())) line.Clear();
    const UVector::Coord3 at = PointPosition();
    // Read before the add, after which the count is at least one. The first point is thus
    // unconnected and later ones join on to the point before.
    const bool joined = line.Count() > 0;
    GPSPoint& point = line.AddPoint();
    point.x = at.x;
    point.y = at.y;
    point.z = at.z;
    point.SetConnected(joined);
    layout.GPSLayout::Save();
    // While a racetrack is current, a point on the parallel line does not touch the line in use,
    // so the recalculation is left out.
    if (layout.Runlines.Count() > 0 && layout.CurrentRunline().Type != GPSRunline::kRacetrack)
        System().RecalculateRunlines(false);
    UpdateDisplay();
}

// Switches to the other mode: a current parallel line leads to racetrack, while a racetrack or no
// current line leads to parallel. The handlers ignore their sender, so null will do.
void TRunlineForm::SelectSubMode() {
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() > 0 && layout.HasCurrentRunline() &&
        layout.CurrentRunline().Type != GPSRunline::kRacetrack)
        SubRacetrackButtonClick(nullptr);
    else
        SubParallelButtonClick(nullptr);
}

// Swaps the side of the next runline, and with it the perimeter's side, which is the opposite one.
// It has no effect unless the current line is a racetrack.
void TRunlineForm::ToggleRacetrackSide() {
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() == 0 || layout.CurrentRunline().Type != GPSRunline::kRacetrack) return;
    Record().Side = !Record().Side;
    UpdateDisplay();
    System().HidePopUp();
}

// ---- the pop-ups ----

void TRunlineForm::SubParallelButtonClick(QObject*) {
    Disengage();
    // A perimeter being recorded carries on into parallel mode; a racetrack recording without one
    // ends here.
    StopRecording(true);
    Record().BoundaryOnly = true;
    SelectModeRunline(false);
}

void TRunlineForm::SelectModeRunline(bool racetrack) {
    // The field's last runline of the mode, or a new one when it has none.
    GPSLayout& layout = Layout();
    // A negative result means the field has no line of this mode. A new line needs the whole
    // layout saved; picking an existing one changes no lines, so saving the settings is enough.
    if (layout.SelectAdaptive(racetrack, true) < 0) {
        NewRunline(racetrack ? GPSRunline::kRacetrack : GPSRunline::kStraightAB, true);
        layout.GPSLayout::Save();
    } else {
        layout.SaveSettings();
    }
    SystemManager& system = System();
    system.RecalculateRunlines(false);
    UpdateDisplay();
    system.HidePopUp();
    system.CheckSwathMismatch();
}

void TRunlineForm::SubRacetrackButtonClick(QObject*) {
    Disengage();
    RunlineRecord& record = Record();
    // Taken before the recording is cut down. BoundaryOnly ends up true if a perimeter was chosen,
    // and false otherwise, so that the racetrack itself is recorded.
    const bool keep = record.Boundary;
    StopRecording(true);
    record.BoundaryOnly = keep;
    SelectModeRunline(true);
    GPSLayout& layout = Layout();
    // Already working: the racetrack is recorded from here on.
    const ApplicatorState& applicator = Guide().Data().CurrentImplement()->State().Applicator;
    if (applicator.ApplicationOn != 0 && applicator.ApplicationOn2 == 0 && layout.Runlines.Count() > 0) {
        // Recording starts without a press of Record, and through RecordChanged the guide learns
        // of it at once.
        record.Wanted = true;
        record.Paused = false;
        RecordChanged();
    }
}

// Each press adds a new line of the chosen type and makes it current, even when the set already
// has one; earlier lines stay in the list.
void TRunlineForm::ParallelTypeButtonClick(QObject*, uint32_t type) {
    Disengage();
    NewRunline(type, true);
    // A contour is driven: Record records it. Every other parallel line records a boundary at most.
    Record().BoundaryOnly = type != GPSRunline::kContour;
    UpdateDisplay();
    SystemManager& system = System();
    system.HidePopUp();
    Layout().GPSLayout::Save();
    system.RecalculateRunlines(false);
}

void TRunlineForm::SubHeadingCurrentButtonClick(QObject*) {
    Disengage();
    GPSLayout& layout = Layout();
    // Without a current line the handler stops here, after automatic steering has already been
    // switched off.
    if (layout.Runlines.Count() == 0 || !layout.HasCurrentRunline()) return;
    // The heading is a copy of the vehicle's at this moment; it does not follow later turns.
    layout.CurrentRunline().Heading = UDegree(Guide().Data().CurrentVehicle()->State().Attitude.z);
    UpdateDisplay();
    SystemManager& system = System();
    system.HidePopUp();
    layout.GPSLayout::Save();
    system.RecalculateRunlines(false);
}

// Opens the number entry with the line's heading to three decimals, 45 appearing as 45.000. The
// new value is stored in OnHeadingEntered, once the entry is accepted.
void TRunlineForm::SubHeadingEditButtonClick(QObject*) {
    Disengage();
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() == 0 || !layout.HasCurrentRunline() || EditNumberForm == nullptr) return;
    const double heading = layout.CurrentRunline().Heading.Value();
    System().HidePopUp();
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return OnHeadingEntered(accepted, text); },
                              UString::Format("%.3lf", heading), Tr("Runline Heading"), 360.0, -180.0);
}

bool TRunlineForm::OnHeadingEntered(bool accepted, const UString& text) {
    // A cancelled entry leaves the heading alone and returns the same true as an accepted one.
    if (!accepted) return true;
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() == 0) return true;
    layout.CurrentRunline().Heading = UDegree(text.ToDouble(nullptr, 30));
    UpdateDisplay();
    layout.GPSLayout::Save();
    System().RecalculateRunlines(false);
    return true;
}

void TRunlineForm::SubLeftButtonClick(QObject*) {
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() > 0 && layout.CurrentRunline().Type == GPSRunline::kRacetrack) {
        // Side false means the next runline lies on the left. Choosing a side also clears
        // BoundaryOnly, so the runline is recorded again after "No Runline".
        Record().Side = false;
        Record().BoundaryOnly = false;
    }
    UpdateDisplay();
    System().HidePopUp();
}

void TRunlineForm::SubRightButtonClick(QObject*) {
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() > 0 && layout.CurrentRunline().Type == GPSRunline::kRacetrack) {
        // The mirror case: Side true puts the next runline on the right, and the perimeter on the
        // left.
        Record().Side = true;
        Record().BoundaryOnly = false;
    }
    UpdateDisplay();
    System().HidePopUp();
}

void TRunlineForm::SubRunlineNoButtonClick(QObject*) {
    GPSLayout& layout = Layout();
    // Leaves Side alone, so the perimeter keeps its side while no next runline is recorded.
    if (layout.Runlines.Count() > 0 && layout.CurrentRunline().Type == GPSRunline::kRacetrack)
        Record().BoundaryOnly = true;
    UpdateDisplay();
    System().HidePopUp();
}

void TRunlineForm::SubPerimeterYesButtonClick(QObject*) {
    // No side is asked for: the perimeter goes opposite the next runline, as Side already says.
    Record().Boundary = true;
    RecordChanged();
    System().HidePopUp();
}

void TRunlineForm::SubPerimeterLeftButtonClick(QObject*) { RecordPerimeterOnly(true); }

void TRunlineForm::SubPerimeterRightButtonClick(QObject*) { RecordPerimeterOnly(false); }

void TRunlineForm::RecordPerimeterOnly(bool left) {
    RunlineRecord& record = Record();
    record.Boundary = true;
    record.BoundaryOnly = true;
    // Side names the next runline's side, so a perimeter on the left needs Side true, which
    // UpdateDisplay then shows as "On Left".
    record.Side = left;
    RecordChanged();
    System().HidePopUp();
}

void TRunlineForm::SubPerimeterNoButtonClick(QObject*) {
    // Only the perimeter is dropped; BoundaryOnly and Side keep their values.
    Record().Boundary = false;
    RecordChanged();
    System().HidePopUp();
}

// ---- recording ----

void TRunlineForm::SubRecordButtonClick(QObject*) {
    RunlineRecord& record = Record();
    // Starts or resumes continuous recording. The other two flags must be cleared, since
    // RecordButtonsFor tests them before Recording and would keep showing the paused or waiting
    // buttons.
    record.Wanted = true;
    record.FollowImplementSwitch = false;
    record.Paused = false;
    RecordChanged();
}

void TRunlineForm::SubRecordPointButtonClick(QObject*) {
    // One point now; further points only on further presses.
    RunlineRecord& record = Record();
    record.ForceSample = true;
    record.Wanted = true;
    record.FollowImplementSwitch = false;
    // Paused together with ForceSample gives the single point. The strip then shows the paused set
    // of buttons, with Record and Stop on offer and Pause hidden.
    record.Paused = true;
    RecordChanged();
}

void TRunlineForm::SubPauseButtonClick(QObject*) {
    // Wanted stays set, so the recording is held rather than ended, and Record takes it up again.
    Record().Paused = true;
    UpdateDisplay();
}

void TRunlineForm::SubStopButtonClick(QObject*) {
    // Passing false ends a perimeter recording as well.
    StopRecording(false);
}

void TRunlineForm::SubRecordSprayButtonClick(QObject*) {
    RunlineRecord& record = Record();
    // Wanted is not set here: the recording is tied to the implement's switch instead, and the
    // strip hides this button while it waits.
    record.FollowImplementSwitch = true;
    record.Paused = false;
    RecordChanged();
}

void TRunlineForm::MenuHideButtonClick(QObject*) {
    // Hiding the strip ends any recording, perimeter included, so none runs on without its Stop
    // button in reach.
    StopRecording(false);
    Display->SetShown(false);
    System().RefreshMainForm();
}
