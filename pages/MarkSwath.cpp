// The mark page's swath set-up: the swath width and the runline offset of the current field's layout
// beside the implement's working width, the fence set-up, the three runline options, and the warning
// shown over the run screen when the implement and the swath disagree.

#include "Markpage.h"

#include "Editnum.h"
#include "GPSFarm.h"
#include "GuideMain.h"
#include "MarkRules.h"
#include "PageWidgets.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"
#include "WidgetClick.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// A caption and its value label in a row of a group's grid.
QLabel* ValueRow(QGridLayout* grid, int row, const char* captionName, const char* caption, const char* name) {
    // The grid must already belong to a widget, since both labels take their parent from it. The
    // caption goes to column 0 and the value, empty until UpdateSwathDisplay fills it, to column
    // 1.
    QWidget* parent = grid->parentWidget();
    grid->addWidget(MakePageLabel(parent, captionName, caption), row, 0);
    QLabel* value = MakePageLabel(parent, name, "", 12, true);
    grid->addWidget(value, row, 1);
    return value;
}

// The box carries no text of its own: its caption is a separate label, which CreateSwath wires to
// toggle the box.
QCheckBox* Check(QWidget* parent, const char* name) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    return box;
}

QString Metres(double value, bool unit) {
    return ToQString(UString::Format(unit ? "%.8lf m" : "%.8lf", value));
}

} // namespace

// Creates the widgets and connects their handlers. No layout or setting is read here, so the value
// labels stay empty and the boxes unchecked until UpdateSwathDisplay runs. It has to run before
// UpdateSwathDisplay, which uses the label and box pointers without testing them. The parent given
// to a widget owns it, so nothing is deleted here.
void TMarkForm::CreateSwath() {
    MapSwathPanel = new QFrame(this);
    MapSwathPanel->setObjectName("MapSwathPanel");
    MapSwathPanel->hide();
    auto* column = new QVBoxLayout(MapSwathPanel);
    auto* title = new QFrame(MapSwathPanel);
    auto* titleRow = new QGridLayout(title);
    titleRow->addWidget(MakePageLabel(title, "Label11", "Automatic Swath Setup", 16, true), 0, 1, Qt::AlignHCenter);
    titleRow->addWidget(MakePageLabel(title, "Label13", "V", 16, true), 0, 0, Qt::AlignLeft);
    titleRow->addWidget(MakePageLabel(title, "Label15", "V", 16, true), 0, 2, Qt::AlignRight);
    column->addWidget(title);

    auto* swath = new QGroupBox(QStringLiteral("Swath Width"), MapSwathPanel);
    swath->setObjectName("GroupBox1");
    swath->setFont(PageFont(12, true));
    auto* swathGrid = new QGridLayout(swath);
    EditSwathWidthLabel = ValueRow(swathGrid, 0, "Label2", "Current Swath Width:", "EditSwathWidthLabel");
    EditImplementWidthLabel = ValueRow(swathGrid, 1, "Label3", "Current Implement Width:", "EditImplementWidthLabel");
    EditRunlineWidthLabel = ValueRow(swathGrid, 2, "Label5", "Preset Runline Swath Width:", "EditRunlineWidthLabel");
    swathGrid->addWidget(MakePageLabel(swath, "Label9", "(When Created)", 9), 2, 2);
    EditImplementOverlapLabel =
        ValueRow(swathGrid, 3, "Label16", "Current Implement Overlap:", "EditImplementOverlapLabel");
    column->addWidget(swath);

    auto* offset = new QGroupBox(QStringLiteral("Runline Offset"), MapSwathPanel);
    offset->setObjectName("GroupBox2");
    offset->setFont(PageFont(12, true));
    auto* offsetGrid = new QGridLayout(offset);
    EditSwathOffsetLabel = ValueRow(offsetGrid, 0, "Label7", "Current Runline Offset:", "EditSwathOffsetLabel");
    // The owner-drawn button takes the place the bitmap button has when the page is set up: a fixed one.
    auto* permanent = new QFrame(offset);
    permanent->setFixedSize(80, 80);
    EditSwathOffsetPermanentButton =
        new TBitBtn(permanent, "EditSwathOffsetPermanentButton", "Make Offset Permanent", "", 2, 2);
    EditSwathOffsetPermanentButton->OnClick = [this](QObject* s) { EditSwathOffsetPermanentButtonClick(s); };
    offsetGrid->addWidget(permanent, 0, 2);
    column->addWidget(offset);

    auto* options = new QFrame(MapSwathPanel);
    auto* optionGrid = new QGridLayout(options);
    EditMismatchCheck = Check(options, "EditMismatchCheck");
    EditMismatchLabel = MakePageLabel(options, "EditMismatchLabel", "Don't warn if Implement & Swath Widths mismatch");
    TruncateRunlineCheck = Check(options, "TruncateRunlineCheck");
    TruncateRunlineLabel = MakePageLabel(options, "TruncateRunlineLabel", "Truncate runlines at perimeter");
    Label20 = MakePageLabel(options, "Label20", "(May slow performance)", 9);
    EndRunlineCheck = Check(options, "EndRunlineCheck");
    Label46 = MakePageLabel(options, "Label46", "Runline A/B Alert");
    optionGrid->addWidget(EditMismatchCheck, 0, 0);
    optionGrid->addWidget(EditMismatchLabel, 0, 1);
    optionGrid->addWidget(TruncateRunlineCheck, 1, 0);
    optionGrid->addWidget(TruncateRunlineLabel, 1, 1);
    optionGrid->addWidget(Label20, 1, 2);
    optionGrid->addWidget(EndRunlineCheck, 2, 0);
    optionGrid->addWidget(Label46, 2, 1);
    column->addWidget(options);
    column->addStretch(1);
    // clicked, not toggled: the refresh sets the boxes from the settings without saving them again.
    connect(EditMismatchCheck, &QCheckBox::clicked, this, [this] { MismatchOptionChanged(); });
    connect(TruncateRunlineCheck, &QCheckBox::clicked, this, [this] { RunlineOptionsChanged(); });
    connect(EndRunlineCheck, &QCheckBox::clicked, this, [this] { RunlineOptionsChanged(); });
    SetWidgetClick(EditMismatchLabel, [this] {
        // setChecked does not emit clicked, so the handler connected above would not run; it is
        // called by hand to store the new state.
        EditMismatchCheck->setChecked(!EditMismatchCheck->isChecked());
        MismatchOptionChanged();
    });
    for (QLabel* label : {TruncateRunlineLabel, Label20})
        SetWidgetClick(label, [this] {
            TruncateRunlineCheck->setChecked(!TruncateRunlineCheck->isChecked());
            RunlineOptionsChanged();
        });
    // Its own setting: the alert label toggles the alert.
    SetWidgetClick(Label46, [this] {
        EndRunlineCheck->setChecked(!EndRunlineCheck->isChecked());
        RunlineOptionsChanged();
    });

    MapSwathMenu = MakeBottomBar(this, "MapSwathMenu");
    // Slots are 80 pixels apart after a margin of 2, so slot 3 starts at 242. A null handler
    // leaves OnClick empty; the two buttons made that way are disabled and hidden below.
    const auto button = [this](const char* name, const char* caption, const char* hint, int slot,
                               std::function<void(QObject*)> handler) {
        auto* b = new TBitBtn(MapSwathMenu, name, caption, hint, 2 + 80 * slot, 4);
        b->OnClick = std::move(handler);
        return b;
    };
    MapSwathBackButton =
        button("MapSwathBackButton", "=MenuBack", "1", 0, [this](QObject* s) { MapSwathBackButtonClick(s); });
    EditSwathAutoLeftButton =
        button("EditSwathAutoLeftButton", "Set Fence Left", "2", 1, [this](QObject*) { FenceButtonClick(true); });
    EditSwathAutoRightButton =
        button("EditSwathAutoRightButton", "Set Fence Right", "3", 2, [this](QObject*) { FenceButtonClick(false); });
    EditSwathAutoImplementButton = button("EditSwathAutoImplementButton", "Swath = Implement", "4", 3,
                                          [this](QObject* s) { EditSwathAutoImplementButtonClick(s); });
    MapMarkBButton = button("MapMarkBButton", "Mark\\nPoint B", "5", 4, nullptr);
    MapSwathButton =
        button("MapSwathButton", "Edit Swath Width", "6", 5, [this](QObject* s) { MapSwathButtonClick(s); });
    MapOffsetButton =
        button("MapOffsetButton", "Edit Runline Offset", "7", 6, [this](QObject* s) { MapOffsetButtonClick(s); });
    TriggerButton =
        button("TriggerButton", "Repeating Points", "7", 7, [this](QObject* s) { TriggerButtonClick(s); });
    MapFieldQuickCreateButton = button("MapFieldQuickCreateButton", "", "8", 8, nullptr);
    for (TBitBtn* unused : {MapMarkBButton, MapFieldQuickCreateButton}) {
        unused->setEnabled(false);
        unused->hide();
    }

    // A bar over the run screen: the main window gives it its width and keeps its height.
    SwathPanel = new QFrame(this);
    SwathPanel->setObjectName("SwathPanel");
    SwathPanel->setFrameShape(QFrame::Box);
    SwathPanel->resize(800, 160);
    SwathPanel->hide();
    auto* warning = new QGridLayout(SwathPanel);
    QLabel* heading = MakePageLabel(SwathPanel, "Label6", "", 12, true);
    heading->setText(QStringLiteral("Swath & Implement Width Mismatch"));
    warning->addWidget(heading, 0, 0, 1, 4);
    QLabel* ask = MakePageLabel(SwathPanel, "Label4", "There is a difference between Swath & Implement widths.    Fix it now?");
    ask->setWordWrap(true);
    warning->addWidget(ask, 1, 0, 1, 4);
    warning->addWidget(MakePageLabel(SwathPanel, "Label8", "Swath:"), 2, 0);
    SwathSwathLabel = MakePageLabel(SwathPanel, "SwathSwathLabel", "", 12, true);
    warning->addWidget(SwathSwathLabel, 2, 1);
    warning->addWidget(MakePageLabel(SwathPanel, "Label10", "Implement:"), 3, 0);
    SwathImplementLabel = MakePageLabel(SwathPanel, "SwathImplementLabel", "", 12, true);
    warning->addWidget(SwathImplementLabel, 3, 1);
    warning->addWidget(MakePageLabel(SwathPanel, "Label17", "Overlap:"), 2, 2);
    SwathOverlapLabel = MakePageLabel(SwathPanel, "SwathOverlapLabel", "", 12, true);
    warning->addWidget(SwathOverlapLabel, 2, 3);
    auto* buttons = new QFrame(SwathPanel);
    buttons->setFixedSize(2 + 3 * 80, 80);
    SwathButton = new TBitBtn(buttons, "SwathButton", "Fix", "", 2, 2);
    SwathButton->OnClick = [this](QObject* s) { SwathButtonClick(s); };
    SwathIgnoreButton = new TBitBtn(buttons, "SwathIgnoreButton", "Ignore", "", 2 + 80, 2);
    SwathIgnoreButton->OnClick = [this](QObject* s) { SwathIgnoreButtonClick(s); };
    SwathIgnoreAskButton = new TBitBtn(buttons, "SwathIgnoreAskButton", "Ignore &\\ndon't ask\\nagain", "", 2 + 160, 2);
    SwathIgnoreAskButton->OnClick = [this](QObject* s) { SwathIgnoreAskButtonClick(s); };
    warning->addWidget(buttons, 0, 4, 4, 1, Qt::AlignRight | Qt::AlignVCenter);
    warning->setColumnStretch(3, 1);
}

// Copies the layout, the current implement and the settings into both the set-up page and the
// warning bar, so one refresh serves the two. It stores nothing: a box the user changes is saved
// by its own handler.
void TMarkForm::UpdateSwathDisplay() {
    GPSLayout& layout = Layout();
    const ImplementSetup& implement = Guide().Data().CurrentImplement()->Setup();
    EditSwathWidthLabel->setText(Metres(layout.Width, false));
    EditImplementWidthLabel->setText(Metres(implement.Width, false));
    EditImplementOverlapLabel->setText(Metres(implement.OverlapWidth, false));
    // The current runline is asked for only when one exists; an empty list shows the translated
    // "No Runline" instead of a width.
    EditRunlineWidthLabel->setText(layout.Runlines.Count() == 0 ? ToQString(Tr("No Runline"))
                                                                : Metres(layout.CurrentRunline().Width, false));
    EditSwathOffsetLabel->setText(Metres(layout.Offset, false));
    SwathSwathLabel->setText(Metres(layout.Width, true));
    SwathImplementLabel->setText(Metres(implement.Width, true));
    SwathOverlapLabel->setText(Metres(implement.OverlapWidth, true));
    const SystemManager& system = System();
    EditMismatchCheck->setChecked(system.SwathMismatchIgnore);
    TruncateRunlineCheck->setChecked(system.TruncateRunline);
    EndRunlineCheck->setChecked(system.RunlineAB);
}

// Shows the warning bar when MarkRules::SwathMismatch finds a difference and otherwise returns
// with the display untouched. The test uses the implement's SwathWidth(), while the bar prints
// Width and OverlapWidth as separate values.
void TMarkForm::CheckSwathMismatch() {
    const double working = Guide().Data().CurrentImplement()->Setup().SwathWidth();
    if (!MarkRules::SwathMismatch(Layout(), working)) return;
    UpdateDisplay();
    SwathDisplay->SetShown(true);
    System().ApplyTheme(SwathPanel);
    System().RefreshMainForm();
}

// Leads from the warning to the swath page. The bar is hidden first, and the layout is not changed
// yet: the user picks the remedy on that page.
void TMarkForm::SwathButtonClick(QObject*) {
    SwathDisplay->SetShown(false);
    UpdateDisplay();
    System().PushPage(MapSwathPanel, MapSwathMenu, 1);
}

// Hides the bar without storing anything, so the mismatch remains and a later CheckSwathMismatch
// can show it again.
void TMarkForm::SwathIgnoreButtonClick(QObject*) {
    SwathDisplay->SetShown(false);
    System().RefreshMainForm();
}

void TMarkForm::SwathIgnoreAskButtonClick(QObject* sender) {
    SystemManager& system = System();
    // The choice is saved before the bar is closed. Hiding the bar and refreshing the main form
    // are left to SwathIgnoreButtonClick, so the two buttons share one way out.
    system.SwathMismatchIgnore = true;
    system.SaveSettings(false);
    SwathIgnoreButtonClick(sender);
}

// The edit handlers save the field but do not recalculate the runlines; that happens here, once,
// when the page is left. The save also writes what the repeating points page changed, because its
// Accept button leaves the new settings in memory.
void TMarkForm::MapSwathBackButtonClick(QObject*) {
    SaveField();
    System().RecalculateRunlines(true);
    System().Back();
}

// Sets the width first, because the offset is half the difference between that width and the
// current runline's own. Without a runline there is nothing to measure from, so neither value
// changes. With a working width of 9 on a runline made at 10, a fence on the left gives -0.5 and
// one on the right 0.5.
void TMarkForm::FenceButtonClick(bool fenceOnLeft) {
    GPSLayout& layout = Layout();
    if (layout.Runlines.Count() == 0) return;
    // The floor of 0.1 keeps a zero or negative working width out of the layout; the offset is
    // then worked out from the floored width.
    layout.Width = std::max(Guide().Data().CurrentImplement()->Setup().SwathWidth(), 0.1);
    layout.Offset = MarkRules::FenceOffset(fenceOnLeft, layout.Width, layout.CurrentRunline().Width);
    UpdateDisplay();
    SaveField();
}

// Takes over the working width alone. The offset stays as it was, unlike with the fence buttons,
// and no runline is needed.
void TMarkForm::EditSwathAutoImplementButtonClick(QObject*) {
    Layout().Width = std::max(Guide().Data().CurrentImplement()->Setup().SwathWidth(), 0.1);
    UpdateDisplay();
    SaveField();
}

// Opens the number editor on the current width. The answer goes to SwathWidthEntered, which makes
// the change; without an editor form the button does nothing.
void TMarkForm::MapSwathButtonClick(QObject*) {
    if (EditNumberForm == nullptr) return;
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return SwathWidthEntered(accepted, text); },
                              UString::Format("%.8lf", Layout().Width), Tr("Swath Width").ConcatChars(" (m)"), 1000.0,
                              0.1);
}

// A cancelled entry returns true and a text that is no number returns false, both with the layout
// unchanged. Otherwise the width is raised to at least 0.1, so an entry of 0.05 is stored as 0.1.
bool TMarkForm::SwathWidthEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    bool ok = false;
    const double width = text.ToDouble(&ok);
    if (!ok) return false;
    Layout().Width = std::max(width, 0.1);
    UpdateDisplay();
    SaveField();
    return true;
}

void TMarkForm::MapOffsetButtonClick(QObject*) {
    if (EditNumberForm == nullptr) return;
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return OffsetEntered(accepted, text); },
                              UString::Format("%.8lf", Layout().Offset), Tr("Runline Offset (m)"), 10000.0, -10000.0);
}

// Works as SwathWidthEntered does, but takes the number as it comes: an offset may be zero or
// negative, so there is no floor.
bool TMarkForm::OffsetEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    bool ok = false;
    const double offset = text.ToDouble(&ok);
    if (!ok) return false;
    Layout().Offset = offset;
    UpdateDisplay();
    SaveField();
    return true;
}

void TMarkForm::EditSwathOffsetPermanentButtonClick(QObject*) {
    GPSLayout& layout = Layout();
    // The sum of the two offsets stays the same: 0.50 permanent and 0.25 current become 0.75 and
    // 0. The addition has to come before the reset, or the current offset would be lost.
    layout.OffsetPermanent += layout.Offset;
    layout.Offset = 0;
    UpdateDisplay();
    SaveField();
}

// The three options are system settings and not part of the field, so they go through SaveSettings
// instead of SaveField.
void TMarkForm::MismatchOptionChanged() {
    SystemManager& system = System();
    system.SwathMismatchIgnore = EditMismatchCheck->isChecked();
    system.SaveSettings(false);
}

// Both boxes are written whichever one was clicked, so the settings follow what the page shows.
void TMarkForm::RunlineOptionsChanged() {
    SystemManager& system = System();
    system.TruncateRunline = TruncateRunlineCheck->isChecked();
    system.RunlineAB = EndRunlineCheck->isChecked();
    system.SaveSettings(false);
}
