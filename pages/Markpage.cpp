/*
 * Builds the map view bar, its pop-up and the mark menu, and handles their buttons. The
 * constructor creates the widgets first, then the display panels that wrap two of the frames;
 * InitPage lends those panels to the system manager and the destructor takes them back. View
 * buttons act on the main window's view or on saved settings, while the zero cross-track buttons
 * ask the guidance façade. A mark button fills a GPSPoint from the current vehicle or implement
 * and passes it to AddMark, which picks the field's or the job's list by MarkRecordMode, the same
 * setting that UpdateDisplay shows in the destination label.
 */
#include "Markpage.h"

#include "Buttonform.h"
#include "Edittext.h"
#include "FilePicker.h"
#include "Fieldselect.h"
#include "GPSFarm.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "MainView.h"
#include "MapView2D_Old.h"
#include "MarkRules.h"
#include "Operatorpage.h"
#include "RGButton.h"
#include "TPaintBox.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UDateTime.h"
#include "UiText.h"
#include "WidgetClick.h"

#include <QFrame>
#include <QLabel>

TMarkForm* MarkForm = nullptr;

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// Null while there is no main window or it has no view. The handlers ask again at each click and
// test the result, so a press without a view does no zooming, turning or repainting.
UMainView* View() {
    return MainForm != nullptr ? MainForm->MainView : nullptr;
}

// A button of a bottom bar in slot k (80 pixels apart).
TBitBtn* BarButton(QFrame* bar, const char* name, const char* caption, const char* hint, int slot,
                   std::function<void(QObject*)> handler) {
    // The place follows from the slot alone: slot 0 starts at x = 2 and slot 6 at 2 + 480 = 482.
    auto* button = new TBitBtn(bar, name, caption, hint, 2 + 80 * slot, 4);
    button->OnClick = std::move(handler);
    return button;
}

// The mark menu's places: three columns of 78 pixels.
constexpr int kPitch = 78;
constexpr int kColumns = 3;

} // namespace

TMarkForm::TMarkForm() : TPageForm("MarkForm", "Mark") {
    Drawer = std::make_unique<MapView2D_Old>();
    EditCopy = std::make_unique<GPSPoint>();
    OtherMark = std::make_unique<GPSPoint>();
    CreateMenus();
    CreateMarkMenu();
    CreateMarkList();
    CreateSwath();
    CreateTrigger();
    Drawer->Owner = PointPaintBox;
    // The list's map is centred on the selected mark, not on the vehicle.
    Drawer->Follow = 0;
    // The panels wrap frames, so they can only be made after the Create calls have set MarkMenu
    // and SwathPanel.
    MarkDisplay = std::make_unique<UDisplayPanel>(MarkMenu, true, false, true);
    SwathDisplay = std::make_unique<UDisplayPanel>(SwathPanel, true, false, false);
    Picker = std::make_unique<FilePicker>(this);
}

TMarkForm::~TMarkForm() {
    // Only while it still stands: a test or a shutdown may end the manager first.
    if (registeredOn_ != nullptr && InstalledSystem() == registeredOn_) {
        // The manager was given plain pointers to panels that this form owns. They must leave its
        // list here, because the unique_ptr members free them as soon as this body ends.
        // registeredOn_ is null if InitPage never ran, and then there is nothing to remove.
        registeredOn_->DisplayPanels.Remove(MarkDisplay.get());
        registeredOn_->DisplayPanels.Remove(SwathDisplay.get());
    }
    // The picker is a child of the form; its owner here must let it go first.
    if (Picker) Picker->setParent(nullptr);
}

void TMarkForm::CreateMenus() {
    MenuPanel = MakeBottomBar(this, "MenuPanel");
    UtilityButton = BarButton(MenuPanel, "UtilityButton", "View Other", "6", 5,
                              [this](QObject* s) { UtilityButtonClick(s); });
    ZoomInButton =
        BarButton(MenuPanel, "ZoomInButton", "=ZoomIn", "3", 2, [this](QObject* s) { ZoomInButtonClick(s); });
    ZoomOutButton =
        BarButton(MenuPanel, "ZoomOutButton", "=ZoomOut", "2", 1, [this](QObject* s) { ZoomOutButtonClick(s); });
    MarkButton = BarButton(MenuPanel, "MarkButton", "=Mark", "7", 6, [this](QObject* s) { MarkButtonClick(s); });
    BackButton = BarButton(MenuPanel, "BackButton", "=MenuBack", "1", 0, [this](QObject* s) { BackButtonClick(s); });
    ViewFlatButton =
        BarButton(MenuPanel, "ViewFlatButton", "Flat View", "4", 3, [this](QObject* s) { ViewFlatButtonClick(s); });
    // This button and OperatorButton are built like the rest but hidden by InitPage. Places are
    // fixed by slot, so the others do not close up: UtilityButton in slot 5 stays at x = 402.
    DisplayButton = BarButton(MenuPanel, "DisplayButton", "Day/Night Mode", "5", 4,
                              [this](QObject* s) { DisplayButtonClick(s); });
    OperatorButton = BarButton(MenuPanel, "OperatorButton", "=Operators", "7", 7,
                               [this](QObject* s) { OperatorButtonClick(s); });

    UtilityMenu = new QFrame(this);
    UtilityMenu->setObjectName("UtilityMenu");
    // Wide enough for exactly the six tools below: 2 + 6 * 78 = 470, with the last button at x =
    // 392. A seventh tool needs a wider frame.
    UtilityMenu->setFixedSize(2 + 6 * kPitch, 80);
    UtilityMenu->hide();
    // Each row holds the address of a member pointer, so the loop can create the button and store
    // it in its field in one go.
    const struct {
        TBitBtn** button;
        const char* name;
        const char* caption;
        void (TMarkForm::*handler)(QObject*);
    } tools[] = {{&RotateLeftButton, "RotateLeftButton", "Rotate Left", &TMarkForm::RotateLeftButtonClick},
                 {&RotateRightButton, "RotateRightButton", "Rotate Right", &TMarkForm::RotateRightButtonClick},
                 {&ZoomResetButton, "ZoomResetButton", "Reset View", &TMarkForm::ZoomResetButtonClick},
                 {&ZeroXTEButton, "ZeroXTEButton", "=ZeroXTE", &TMarkForm::ZeroXTEButtonClick},
                 {&ZeroXTEResetButton, "ZeroXTEResetButton", "=UnZeroXTE", &TMarkForm::ZeroXTEResetButtonClick},
                 {&ViewOtherButton, "ViewOtherButton", "=Other", nullptr}};
    int k = 0;
    for (const auto& tool : tools) {
        *tool.button = new TBitBtn(UtilityMenu, tool.name, tool.caption, "", 2 + kPitch * k++, 2);
        if (tool.handler != nullptr) {
            // Copied out of the table so that the lambda holds the handler by value; the table is
            // a local and is gone by the time of a click.
            const auto handler = tool.handler;
            (*tool.button)->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
        }
    }
}

void TMarkForm::CreateMarkMenu() {
    MarkMenu = new QFrame(this);
    MarkMenu->setObjectName("MarkMenu");
    // Five rows of three give 15 places, and all are taken: the destination box, eleven kinds and
    // three commands. One more entry would start at y = 392, the frame's lower edge, and be cut
    // off.
    MarkMenu->setGeometry(0, 0, 2 + kColumns * kPitch, 2 + 5 * kPitch);
    MarkMenu->hide();
    // Places count from left to right, then down. Place 13, for example, is column 1 of row 4,
    // which gives x = 80 and y = 314.
    const auto place = [](int k) { return QPoint(2 + kPitch * (k % kColumns), 2 + kPitch * (k / kColumns)); };

    MarkDestButton = new QLabel(MarkMenu);
    MarkDestButton->setObjectName("MarkDestButton");
    MarkDestButton->setFrameShape(QFrame::Box);
    MarkDestButton->setGeometry(QRect(place(0), QSize(76, 76)));
    const QPixmap picture = LoadGlyph(QStringLiteral("Jobs"));
    // Scaled to fit 30 pixels and centred in the 76 pixel box, the picture spans about 23 to 53
    // from the top. That keeps it between the caption, which ends at 17, and the destination text,
    // which starts at 54.
    if (!picture.isNull()) MarkDestButton->setPixmap(picture.scaled(30, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    MarkDestButton->setAlignment(Qt::AlignCenter);
    Label18 = new QLabel(QStringLiteral("Record To"), MarkDestButton);
    Label18->setObjectName("Label18");
    Label18->setFont(PageFont(8));
    Label18->setAlignment(Qt::AlignHCenter);
    Label18->setGeometry(1, 1, 74, 16);
    MarkDestLabel = new QLabel(MarkDestButton);
    MarkDestLabel->setObjectName("MarkDestLabel");
    MarkDestLabel->setFont(PageFont(11, true));
    MarkDestLabel->setAlignment(Qt::AlignHCenter);
    MarkDestLabel->setGeometry(1, 54, 74, 20);
    // The two texts are widgets lying on top of the box, so each gets the click handler as well;
    // the whole square then acts as one button.
    for (QLabel* part : {MarkDestButton, Label18, MarkDestLabel})
        SetWidgetClick(part, [this] { MarkDestButtonClick(); });

    const struct {
        TBitBtn** button;
        const char* name;
        const char* caption;
    } kinds[] = {{&MarkRockButton, "MarkRockButton", "Rock"},         {&MarkTreeButton, "MarkTreeButton", "=Tree"},
                 {&MarkHoleButton, "MarkHoleButton", "Hole"},         {&MarkWeedButton, "MarkWeedButton", "Weed"},
                 {&MarkStumpButton, "MarkStumpButton", "Stump"},      {&MarkPoleButton, "MarkPoleButton", "Pole"},
                 {&MarkHydrantButton, "MarkHydrantButton", "Hydrant"}, {&BitBtn28, "BitBtn28", "=Powerlines"},
                 {&BitBtn31, "BitBtn31", "Start"},                    {&BitBtn32, "BitBtn32", "Stop"},
                 {&BitBtn33, "BitBtn33", "=Variety"}};
    // Place 0 belongs to the destination box, so the kinds start at 1 and end at 11.
    int k = 1;
    // All the kinds share one handler, which tells them apart by the sender. A new kind must also
    // be added to the list in MarkRockButtonClick, or its presses are ignored.
    for (const auto& kind : kinds) {
        const QPoint at = place(k++);
        *kind.button = new TBitBtn(MarkMenu, kind.name, kind.caption, "", at.x(), at.y());
        (*kind.button)->OnClick = [this](QObject* s) { MarkRockButtonClick(s); };
    }
    // The counter is captured by reference and moves on with each call, so the order of the three
    // calls below decides their places, 12 to 14. The click lambda copies the handler, since it
    // outlives this function.
    const auto button = [&](const char* name, const char* caption, void (TMarkForm::*handler)(QObject*)) {
        const QPoint at = place(k++);
        auto* b = new TBitBtn(MarkMenu, name, caption, "", at.x(), at.y());
        b->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
        return b;
    };
    MarkOtherButton = button("MarkOtherButton", "=Other", &TMarkForm::MarkOtherButtonClick);
    MarkEditButton = button("MarkEditButton", "=ArrowEdit", &TMarkForm::MarkEditButtonClick);
    HideMarkButton = button("HideMarkButton", "=HideMenu", &TMarkForm::HideMarkButtonClick);
}

void TMarkForm::InitPage() {
    TPageForm::InitPage();
    SystemManager& system = System();
    system.DisplayPanels.Add(MarkDisplay.get());
    system.DisplayPanels.Add(SwathDisplay.get());
    // Remembered so that the destructor can tell whether the manager it registered with is still
    // the installed one.
    registeredOn_ = &system;
    // Hidden in the form: their replacements too.
    for (TBitBtn* hidden : {DisplayButton, OperatorButton, MapMarkBButton, MapFieldQuickCreateButton})
        ShowPageButton(hidden, false);
    UpdateDisplay();
}

// Looked up anew at each call, so it follows a change of field. A reference kept across such a
// change would still point into the earlier field. There must be a current field.
GPSLayout& TMarkForm::Layout() {
    return Guide().Data().CurrentField()->Layout();
}

GPSMarkList& TMarkForm::FieldMarks() {
    return Guide().Data().CurrentField()->Marks;
}

uint16_t TMarkForm::Zone() {
    return Guide().Data().CurrentFarm()->Zone;
}

void TMarkForm::SaveField() {
    if (!Guide().Data().CurrentField()->Save())
        System().ShowMessage(Tr("Unable to save the field"), nullptr, false);
}

// The kind is ignored: any value opens the map view menu.
void TMarkForm::ShowPage(int) {
    ShowMapMenu();
}

void TMarkForm::ShowMapMenu() {
    UpdateDisplay();
    System().PushPage(nullptr, MenuPanel, 1);
}

void TMarkForm::UpdateDisplay() {
    // AddMark reads the same setting, so the label names the list that the next mark goes to.
    MarkDestLabel->setText(ToQString(Tr(System().MarkRecordMode ? "Job" : "Field")));
    UpdateSwathDisplay();
}

// ---- the map view menu ----

void TMarkForm::UtilityButtonClick(QObject*) {
    // The pop-up is anchored to the button the manager finds for UtilityButton, or to
    // UtilityButton itself when it finds none.
    TRGButton* anchor = System().FindButton(UtilityButton);
    System().ShowPopUp(UtilityMenu, anchor != nullptr ? static_cast<QWidget*>(anchor) : UtilityButton);
}

void TMarkForm::ZoomInButtonClick(QObject*) {
    if (UMainView* view = View()) view->ZoomIn(1.25);
}

void TMarkForm::ZoomOutButtonClick(QObject*) {
    if (UMainView* view = View()) view->ZoomOut(1.25);
}

void TMarkForm::MarkButtonClick(QObject*) {
    MarkDisplay->SetShown(true);
    System().ApplyTheme(MarkMenu);
    System().RefreshMainForm();
}

void TMarkForm::BackButtonClick(QObject*) {
    System().Back();
}

void TMarkForm::ViewFlatButtonClick(QObject*) {
    SystemManager& system = System();
    system.ViewFlat = !system.ViewFlat;
    // The setting is flipped and saved even when there is no main view; only the repaint needs
    // one.
    system.SaveSettings(false);
    if (UMainView* view = View()) view->Invalidate();
}

void TMarkForm::DisplayButtonClick(QObject*) {
    SystemManager& system = System();
    system.SetDisplayMode(!system.ColorMode);
    system.SaveSettings(false);
    if (UMainView* view = View()) view->Invalidate();
}

void TMarkForm::OperatorButtonClick(QObject*) {
    if (OperatorForm != nullptr) OperatorForm->ShowPage();
}

void TMarkForm::RotateLeftButtonClick(QObject*) {
    if (UMainView* view = View()) view->RotateBy(45);
}

void TMarkForm::RotateRightButtonClick(QObject*) {
    if (UMainView* view = View()) view->RotateBy(-45);
}

void TMarkForm::ZoomResetButtonClick(QObject*) {
    if (UMainView* view = View()) view->ResetView();
}

void TMarkForm::ZeroXTEButtonClick(QObject*) {
    if (!Guide().ZeroXte()) System().ShowMessage(Tr("The guidance engine is busy: zero XTE was not done"), nullptr, false);
}

void TMarkForm::ZeroXTEResetButtonClick(QObject*) {
    GuideMain& guide = Guide();
    // Both results are taken before either is tested, so a refused undo does not keep the reset
    // from being tried. One message covers a failure of either or both.
    const bool undone = guide.UndoZeroXte();
    const bool reset = guide.ResetZeroXte();
    if (!undone || !reset)
        System().ShowMessage(Tr("The guidance engine is busy: un-zero XTE was not done"), nullptr, false);
}

// ---- the mark menu ----

void TMarkForm::MarkDestButtonClick() {
    SystemManager& system = System();
    system.MarkRecordMode = !system.MarkRecordMode;
    UpdateDisplay();
}

bool TMarkForm::AddMark(const GPSPoint& mark) {
    GPSField& field = *Guide().Data().CurrentField();
    GPSMarkList* list = &field.Marks;
    if (System().MarkRecordMode) {
        // A job is created only when the field has none, so the first mark recorded to a job can
        // start it. This comes before Current() is asked for, so that there is a job to return.
        if (field.Jobs.Count() == 0 && field.Jobs.CreateJob() == nullptr) {
            System().ShowMessage(Tr("Unable to create a job for the mark"), nullptr, false);
            return false;
        }
        list = &field.Jobs.Current().Marks;
    }
    // A mark at (0, 0) has no position: it is dropped without a word.
    if (list->AddPoint(mark, true)) return true;
    // Only x and y are looked at. A refused mark at (0, 12.5) is reported, one at (0, 0) is not,
    // and the caller gets false both times.
    if (mark.x != 0 || mark.y != 0) System().ShowMessage(Tr("Unable to record the mark"), nullptr, false);
    return false;
}

void TMarkForm::MarkRockButtonClick(QObject* sender) {
    // Stays null for a sender that is not one of the kinds, and the press is then dropped before
    // any position is read.
    TBitBtn* button = nullptr;
    for (TBitBtn* kind : {MarkRockButton, MarkTreeButton, MarkHoleButton, MarkWeedButton, MarkStumpButton,
                          MarkPoleButton, MarkHydrantButton, BitBtn28, BitBtn31, BitBtn32, BitBtn33})
        if (sender == kind) button = kind;
    if (button == nullptr) return;
    GuideData& data = Guide().Data();
    // FeatureImplement decides whose position is recorded. The casts give both branches the same
    // type, which the conditional needs.
    const NodeState& at = System().FeatureImplement ? static_cast<const NodeState&>(data.CurrentImplement()->State())
                                                    : static_cast<const NodeState&>(data.CurrentVehicle()->State());
    GPSPoint mark;
    mark.x = at.x;
    mark.y = at.y;
    mark.z = at.z;
    // The label is derived from the button's own caption, so changing a caption can change what is
    // stored with new marks.
    mark.SetLabel(MarkRules::LabelOfCaption(ToUString(button->Caption())).NarrowText());
    mark.Second = UVector::Coord3(1, 1, 1);
    mark.Time = UDateTime::Now().ToDays();
    AddMark(mark);
}

void TMarkForm::MarkOtherButtonClick(QObject*) {
    // Always the vehicle's position, taken at the press.
    const VehicleState& vehicle = Guide().Data().CurrentVehicle()->State();
    // Kept in a member because the name arrives later, through the callback, when the vehicle may
    // have moved on. Another press before that overwrites the waiting position.
    OtherMark->x = vehicle.x;
    OtherMark->y = vehicle.y;
    OtherMark->z = vehicle.z;
    OtherMark->Second = UVector::Coord3(1, 1, 1);
    OtherMark->Time = UDateTime::Now().ToDays();
    // Without the text form the position is taken but nothing is recorded. The callback holds this
    // form's pointer, so the form must outlive the open editor.
    if (EditTextForm != nullptr)
        EditTextForm->EditText([this](bool accepted, const UString& text) { return OtherMarkEntered(accepted, text); },
                               UString(), Tr("Other"));
}

// Returns true on cancel, success and refusal alike; AddMark does its own reporting. A cancel
// records nothing, while an accepted empty text is still passed on as the label.
bool TMarkForm::OtherMarkEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    OtherMark->SetLabel(text.NarrowText());
    AddMark(*OtherMark);
    return true;
}

void TMarkForm::HideMarkButtonClick(QObject*) {
    MarkDisplay->SetShown(false);
    System().RefreshMainForm();
}

// A free function, so callers need not know the field select form's class. It does nothing while
// that form does not exist.
void OpenFieldSelectPage() {
    if (FieldSelectForm != nullptr) FieldSelectForm->ShowPage(0);
}
