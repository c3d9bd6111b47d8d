/*
 * Shows and changes the steering settings of one node, the vehicle or the implement, as subject_
 * selects. The constructor builds the panels and their button bars; ShowPage sets subject_ through
 * SetImplementMode, and the button handlers push a panel together with its bar. Edits go through
 * Setup() straight into the node's settings, and RefreshSettings copies those to the labels and
 * ends in UpdateDisplay, which adds the live readings, the centre average and the tracked grid.
 * Gain edits ask the guide for a reload and are saved by the back button, while calibration points
 * are saved at once.
 */
#include "Vehiclepage.h"
#include "VehiclepageParts.h"

#include "Canpage.h"
#include "Editnum.h"
#include "GuideMain.h"
#include "RGButton.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TPaintBox.h"
#include "UiText.h"
#include "Vehicleselect.h"

#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

TVehicleForm* VehicleForm = nullptr;

namespace {

using namespace vehicle_page;

// The implement's "GuideMode" bit of land levelling.
constexpr uint32_t kLevelling = 4;

// Indexed by gainRow_, in the same row order as GainValue and the label list in RefreshGainMenu.
// Row 2 is the integral switch; it has no number to edit, so its caption is never asked for.
const char* const kGainCaptions[SteeringRules::kRowCount] = {
    "XTrack Gain", "XHeading Gain", "", "XHeadingRate Gain", "LookAhead (seconds)", "Reverse XTrack Gain",
};

} // namespace

// Row 0 and column 0 hold the headings, which leaves a 3 by 3 block starting at cell (1, 1) for
// the readings that UpdateTrackedGrid writes.
void SetUpTrackedGrid(QTableWidget* grid) {
    grid->setRowCount(4);
    grid->setColumnCount(4);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const char* const heads[4] = {"", "In", "Out", "Angle"};
    for (int c = 0; c < 4; ++c) grid->setItem(0, c, new QTableWidgetItem(heads[c]));
    const char* const rows[3] = {"Pot0", "Pot1", "Pot2"};
    for (int r = 0; r < 3; ++r) {
        grid->setItem(r + 1, 0, new QTableWidgetItem(rows[r]));
        for (int c = 1; c < 4; ++c) grid->setItem(r + 1, c, new QTableWidgetItem());
    }
}

TVehicleForm::TVehicleForm() : TPageForm("VehicleForm", "Vehicle") {
    BuildGainPage();
    BuildWheelPage();
    BuildMenus();
    BuildAutoCalibrationPage();
    BuildTiltPages();
}

void TVehicleForm::BuildGainPage() {
    GainPanel = MakePanel(this, "GainPanel");
    GainGroup = new QGroupBox("Gain Settings", GainPanel);
    GainGroup->setObjectName("GainGroup");
    GainGroup->setGeometry(10, 10, 500, 250);
    GainGroup->setFont(PageFont(12, true));
    // Lies on exactly the same rectangle as GainGroup. RefreshGainMenu shows one of the two, this
    // one only while gainRow_ is 5, so it starts hidden.
    GainRGroup = new QGroupBox("AutoReverse Gain Settings", GainPanel);
    GainRGroup->setObjectName("GainRGroup");
    GainRGroup->setGeometry(10, 10, 500, 250);
    GainRGroup->setFont(PageFont(12, true));
    GainRGroup->hide();

    MakeLabel(GainGroup, nullptr, "Aggressiveness:", 10, 30, 180);
    GainXTrackEditLabel = MakeLabel(GainGroup, "GainXTrackEditLabel", "", 200, 30, 80);
    GainXTrackLabel = MakeLabel(GainGroup, "GainXTrackLabel", "", 300, 30, 80);
    // The captions and values of this row are kept in members because RefreshGainMenu renames the
    // row for levelling and hides it otherwise. Captions that never change are made without a name
    // and not kept.
    GainXHeadingLabelLabel = MakeLabel(GainGroup, "GainXHeadingLabelLabel", "XHeading Gain:", 10, 62, 180);
    GainXHeadingEditLabel = MakeLabel(GainGroup, "GainXHeadingEditLabel", "", 200, 62, 80);
    GainXHeadingLabel = MakeLabel(GainGroup, "GainXHeadingLabel", "", 300, 62, 80);
    MakeLabel(GainGroup, nullptr, "Integral Control:", 10, 94, 180);
    GainIntegralEditLabel = MakeLabel(GainGroup, "GainIntegralEditLabel", "", 200, 94, 90);
    GainIntegralCaption = MakeLabel(GainGroup, "GainIntegralCaption", "Integral:", 300, 94, 80);
    GainIntegralLabel = MakeLabel(GainGroup, "GainIntegralLabel", "", 390, 94, 80);
    MakeLabel(GainGroup, nullptr, "XH-Rate Gain:", 10, 126, 180);
    GainXHeadingRateEditLabel = MakeLabel(GainGroup, "GainXHeadingRateEditLabel", "", 200, 126, 80);
    GainXHeadingRateLabel = MakeLabel(GainGroup, "GainXHeadingRateLabel", "", 300, 126, 80);
    MakeLabel(GainGroup, nullptr, "Look Ahead", 10, 158, 110);
    MakeLabel(GainGroup, nullptr, "(s):", 120, 158, 60);
    GainLookAheadEditLabel = MakeLabel(GainGroup, "GainLookAheadEditLabel", "", 200, 158, 80);
    MakeLabel(GainGroup, nullptr, "Reversing Gains  v", 10, 210, 200);
    MakeLabel(GainRGroup, nullptr, "Aggressiveness:", 10, 30, 180);
    GainRXTrackEditLabel = MakeLabel(GainRGroup, "GainRXTrackEditLabel", "", 200, 30, 80);
    MakeLabel(GainRGroup, nullptr, "Forward Gains  ^", 10, 210, 200);

    // The live values beside the gains.
    MakeLabel(GainPanel, nullptr, "Speed (km/h):", 530, 20, 130);
    GainSpeedLabel = MakeLabel(GainPanel, "GainSpeedLabel", "", 670, 20, 100);
    ValveEngagedLabel = MakeLabel(GainPanel, "ValveEngagedLabel", "Engaged", 530, 52, 120);
    ValveLeftLabel = MakeLabel(GainPanel, "ValveLeftLabel", "", 660, 52, 50);
    ValveRightLabel = MakeLabel(GainPanel, "ValveRightLabel", "", 720, 52, 50);
    ValveDemandLabel = MakeLabel(GainPanel, "ValveDemandLabel", "Demand:", 530, 84, 130);
    ValveRateLabel = MakeLabel(GainPanel, "ValveRateLabel", "", 670, 84, 100);
    ValveActualLabel = MakeLabel(GainPanel, "ValveActualLabel", "Actual:", 530, 116, 130);
    WheelAngleLabel1 = MakeLabel(GainPanel, "WheelAngleLabel1", "", 670, 116, 100);
    QLabel** words[] = {&Label55, &Label56, &Label57, &Label58, &Label61, &Label62, &Label63};
    const char* const wordNames[] = {"Label55", "Label56", "Label57", "Label58", "Label61", "Label62", "Label63"};
    // Fills columns of four from the top: i = 5 gives column 1, row 1, which is x = 660 and y =
    // 190.
    for (int i = 0; i < 7; ++i)
        *words[i] = MakeLabel(GainPanel, wordNames[i], "", 530 + (i / 4) * 130, 160 + (i % 4) * 30, 120);
    Label77 = MakeLabel(GainPanel, "Label77", "", 10, 280, 300);
    GPSPosLabel = MakeLabel(GainPanel, "GPSPosLabel", "", 10, 310, 300);
}

void TVehicleForm::BuildWheelPage() {
    WheelPanel = MakePanel(this, "WheelPanel");
    CentreGrid = new QTableWidget(4, 3, WheelPanel);
    CentreGrid->setObjectName("CentreGrid");
    CentreGrid->setGeometry(10, 10, 330, 130);
    CentreGrid->horizontalHeader()->hide();
    CentreGrid->verticalHeader()->hide();
    CentreGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CentreGrid->setColumnWidth(0, 55);
    // Each cell gets its item here because RefreshSettings writes through item() without testing
    // for null.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) CentreGrid->setItem(r, c, new QTableWidgetItem());
    WheelPaint = new TPaintBox(WheelPanel, "WheelPaint");
    WheelPaint->setGeometry(420, 30, 225, 124);
    // The paint handler also sets the four labels around the graph, so the scale texts change
    // together with the drawing.
    WheelPaint->OnPaint = [this](QObject* sender, UCanvas& canvas) { WheelPaintPaint(sender, canvas); };
    WheelHighLabel = MakeLabel(WheelPanel, "WheelHighLabel", "", 350, 30, 65);
    WheelLowLabel = MakeLabel(WheelPanel, "WheelLowLabel", "", 350, 128, 65);
    WheelLeftLabel = MakeLabel(WheelPanel, "WheelLeftLabel", "", 420, 158, 110);
    WheelRightLabel = MakeLabel(WheelPanel, "WheelRightLabel", "", 540, 158, 105);
    const char* const captions[] = {"Wheel Angle:", "Sensor:", "Centre:", "Cross Track (cm):"};
    // Captions, members and object names run in parallel: entries at the same index make up one
    // row, so the three lists must be kept in the same order.
    QLabel** const values[] = {&WheelAngleLabel, &WheelAngleRawLabel, &WheelZeroRawLabel, &WheelXTrackLabel};
    const char* const names[] = {"WheelAngleLabel", "WheelAngleRawLabel", "WheelZeroRawLabel", "WheelXTrackLabel"};
    MakeLabelRows(WheelPanel, captions, values, names, 10, 160);

    CentreAveragePanel = MakePanel(this, "CentreAveragePanel");
    auto* text = MakeLabel(CentreAveragePanel, nullptr,
                           "Drive forward along row to average 'straight ahead' centre wheels value", 10, 10,
                           700, 60);
    text->setWordWrap(true);
    const char* const averageCaptions[] = {"Cross Track (cm):", "Wheel Sensor:", "Average:"};
    QLabel** const averages[] = {&AverageXTELabel, &AverageWheelLabel, &AverageAverageLabel};
    const char* const averageNames[] = {"AverageXTELabel", "AverageWheelLabel", "AverageAverageLabel"};
    MakeLabelRows(CentreAveragePanel, averageCaptions, averages, averageNames, 10, 90);

    JDTrackedPanel = MakePanel(this, "JDTrackedPanel");
    MakeLabel(JDTrackedPanel, nullptr, "John Deere Tracked Vehicle Values", 10, 10, 500);
    JDTrackedGrid = new QTableWidget(JDTrackedPanel);
    // UpdateTrackedGrid looks for a grid of this same object name on the CAN page and fills both.
    JDTrackedGrid->setObjectName("JDTrackedGrid");
    JDTrackedGrid->setGeometry(10, 50, 420, 130);
    SetUpTrackedGrid(JDTrackedGrid);
}

void TVehicleForm::BuildMenus() {
    // Saves repeating the form in each line below; the slot is passed on by reference, so the
    // member itself receives the new button.
    const auto button = [this](QFrame* menu, TBitBtn*& slot, const char* name, const char* caption,
                               const char* hint, int place, Handler handler) {
        MenuButton(menu, slot, name, caption, hint, place, handler);
    };
    VehicleMenu = MakeBottomBar(this, "VehicleMenu");
    button(VehicleMenu, VehicleButton, "VehicleButton", "=Vehicle", "1", 0, &TVehicleForm::VehicleButtonClick);
    button(VehicleMenu, GainButton, "GainButton", "=Gain", "2", 1, &TVehicleForm::GainButtonClick);
    button(VehicleMenu, WheelCentreButton, "WheelCentreButton", "Steering", "3", 2,
           &TVehicleForm::WheelCentreButtonClick);
    button(VehicleMenu, CANSetupButton, "CANSetupButton", "=Hydraulics", "4", 3, &TVehicleForm::CANSetupButtonClick);
    button(VehicleMenu, BackButton, "BackButton", "=MenuBack", "9", 9, &TVehicleForm::BackButtonClick);

    ImplementMenu = MakeBottomBar(this, "ImplementMenu");
    button(ImplementMenu, ImplementButton, "ImplementButton", "=Implement", "1", 0,
           &TVehicleForm::ImplementButtonClick);
    // Shares its handler with the vehicle menu. That works because the gain page reads and writes
    // whichever node subject_ selects.
    button(ImplementMenu, BitBtn12, "BitBtn12", "=Gain", "2", 1, &TVehicleForm::GainButtonClick);
    // Has a handler of its own that opens the implement's side whatever subject_ is, unlike
    // CANSetupButtonClick.
    button(ImplementMenu, I_CANSetupButton, "I_CANSetupButton", "=Hydraulics", "4", 3,
           &TVehicleForm::I_CANSetupButtonClick);
    button(ImplementMenu, BitBtn11, "BitBtn11", "=MenuBack", "9", 9, &TVehicleForm::BackButtonClick);

    GainMenu = MakeBottomBar(this, "GainMenu");
    button(GainMenu, GainXUpButton, "GainXUpButton", "=ValueInc", "1", 0, &TVehicleForm::GainXUpButtonClick);
    button(GainMenu, GainXDownButton, "GainXDownButton", "=ValueDec", "2", 1, &TVehicleForm::GainXDownButtonClick);
    button(GainMenu, GainXPrevButton, "GainXPrevButton", "=ArrowUp", "3", 2, &TVehicleForm::GainXPrevButtonClick);
    button(GainMenu, GainXNextButton, "GainXNextButton", "=ArrowDown", "4", 3, &TVehicleForm::GainXNextButtonClick);
    button(GainMenu, GainXEditButton, "GainXEditButton", "=ArrowEdit", "5", 4, &TVehicleForm::GainXEditButtonClick);
    button(GainMenu, GainBackButton, "GainBackButton", "=MenuBack", "9", 9, &TVehicleForm::GainBackButtonClick);

    WheelMenu = MakeBottomBar(this, "WheelMenu");
    button(WheelMenu, CentreLeftSetButton, "CentreLeftSetButton", "Set 20 Left Angle", "1", 0,
           &TVehicleForm::CentreLeftSetButtonClick);
    button(WheelMenu, CentreZeroButton, "CentreZeroButton", "Set Centre Angle", "2", 1,
           &TVehicleForm::CentreZeroButtonClick);
    button(WheelMenu, CentreRightSetButton, "CentreRightSetButton", "Set 20 Right Angle", "3", 2,
           &TVehicleForm::CentreRightSetButtonClick);
    button(WheelMenu, TiltButton, "TiltButton", "Tilt Sensor Settings", "4", 3, &TVehicleForm::TiltButtonClick);
    button(WheelMenu, CentreMoreButton, "CentreMoreButton", "More Centre Settings", "5", 4,
           &TVehicleForm::CentreMoreButtonClick);
    button(WheelMenu, BitBtn6, "BitBtn6", "=Hydraulics", "6", 5, &TVehicleForm::CANSetupButtonClick);
    button(WheelMenu, AutoSetupButton, "AutoSetupButton", "Auto\\nCalibrate", "7", 6,
           &TVehicleForm::AutoSetupButtonClick);
    button(WheelMenu, SteeringBackButton, "SteeringBackButton", "=MenuBack", "9", 9,
           &TVehicleForm::SteeringBackButtonClick);

    CentreMenu = MakeBottomBar(this, "CentreMenu");
    button(CentreMenu, CentreLeftButton, "CentreLeftButton", "Centre", "1", 0, &TVehicleForm::CentreLeftButtonClick);
    button(CentreMenu, CentreRightButton, "CentreRightButton", "Centre", "2", 1,
           &TVehicleForm::CentreRightButtonClick);
    button(CentreMenu, CentreEditButton, "CentreEditButton", "=ArrowEdit", "3", 2, &TVehicleForm::CentreEditButtonClick);
    button(CentreMenu, CentreAverageButton, "CentreAverageButton", "Auto Average Centre", "4", 3,
           &TVehicleForm::CentreAverageButtonClick);
    button(CentreMenu, JDCalibrateButton, "JDCalibrateButton", "(JD Tracked)", "5", 4,
           &TVehicleForm::JDCalibrateButtonClick);
    button(CentreMenu, BitBtn14, "BitBtn14", "=MenuBack", "9", 9, &TVehicleForm::SubBackButtonClick);

    CentreAverageMenu = MakeBottomBar(this, "CentreAverageMenu");
    button(CentreAverageMenu, CentreAverageAcceptButton, "CentreAverageAcceptButton", "=Accept", "1", 0,
           &TVehicleForm::CentreAverageAcceptButtonClick);
    button(CentreAverageMenu, BitBtn2, "BitBtn2", "=MenuBack", "9", 9, &TVehicleForm::SubBackButtonClick);

    JDTrackedMenu = MakeBottomBar(this, "JDTrackedMenu");
    // The three calibrate buttons share one handler, which tells them apart by comparing the
    // sender with these members.
    button(JDTrackedMenu, JDCalLeftButton, "JDCalLeftButton", "Calibrate\\nFullLeft", "1", 0,
           &TVehicleForm::JDCalButtonClick);
    button(JDTrackedMenu, JDCalCentreButton, "JDCalCentreButton", "Calibrate\\nCentre", "2", 1,
           &TVehicleForm::JDCalButtonClick);
    button(JDTrackedMenu, JDCalRightButton, "JDCalRightButton", "Calibrate\\nFullRight", "3", 2,
           &TVehicleForm::JDCalButtonClick);
    button(JDTrackedMenu, BitBtn7, "BitBtn7", "=MenuBack", "9", 9, &TVehicleForm::SubBackButtonClick);
}

// Places are 80 pixels apart, starting at 2, so place 9 puts a back button at x = 722. Gaps in the
// place numbers leave empty positions in the bar.
void TVehicleForm::MenuButton(QFrame* menu, TBitBtn*& slot, const char* name, const char* caption,
                              const char* hint, int place, Handler handler) {
    slot = new TBitBtn(menu, name, caption, hint, 2 + 80 * place, 4);
    // The click goes through a pointer to a member function, so one button type can call any
    // handler of this form that has the common signature. The form must outlive its buttons, as
    // the closure holds a plain this.
    slot->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
}

void TVehicleForm::InitPage() {
    TPageForm::InitPage();
    // Looked up after the base class has initialised the page. A result may be null, and
    // RefreshGainMenu tests for that before it shows the buttons again.
    prevReplacement_ = System().FindButton(GainXPrevButton);
    nextReplacement_ = System().FindButton(GainXNextButton);
    editReplacement_ = System().FindButton(GainXEditButton);
    ValveLeftLabel->setText("< L");
    ValveRightLabel->setText("R >");
}

// Gives a reference, so a change made through it lands in the node's settings without a separate
// store step. It depends on subject_, so do not keep the reference across SetImplementMode.
NodeSetup& TVehicleForm::Setup() {
    return Data().GetNodeSetup(subject_);
}

// The live counterpart of Setup(): both must follow the same subject_, or a calibration point
// would pair one node's reading with the other node's settings.
const NodeState& TVehicleForm::LiveState() {
    if (subject_ == 0) return Data().CurrentVehicle()->State();
    return Data().CurrentImplement()->State();
}

// Row 1 exists only for an implement in levelling mode. A GuideMode of 5 holds bit 4 and shows the
// row; 8 does not, and the vehicle never does.
bool TVehicleForm::HeadingRowShown() {
    return subject_ != 0 && (Data().CurrentImplement()->Setup().GuideMode & kLevelling) != 0;
}

// Tells whether the panel belongs to the page now on top of the page stack; without a page the
// answer is false. UpdateCentreAverage uses it to take samples only while its page is open.
bool TVehicleForm::OnTop(QWidget* panel) const {
    const UDisplayPage* top = System().CurrentPage();
    return top != nullptr && top->PageControl == panel;
}

void TVehicleForm::SetImplementMode(uint8_t subject) {
    stepCounter_ = 0;
    // Back to the first row before the refresh: row 1 may be selected for a levelling implement,
    // but it is hidden for the vehicle.
    gainRow_ = 0;
    // Any number but 0 means the implement, which keeps subject_ within 0 and 1 for its use as an
    // index in UpdateDisplay.
    subject_ = subject != 0 ? 1 : 0;
    RefreshGainMenu();
    RefreshSettings();
}

// Kind 1 selects the implement and opens its menu, and kind 2 selects the vehicle without opening
// a menu. Other kinds select the vehicle and open its menu. The vehicle is selected first in every
// case, so kind 1 refreshes the labels twice.
void TVehicleForm::ShowPage(int kind) {
    SetImplementMode(0);
    if (kind == 1) {
        SetImplementMode(1);
        System().PushPage(nullptr, ImplementMenu, 1);
    } else if (kind != 2) {
        System().PushPage(nullptr, VehicleMenu, 1);
    }
}

// Maps a gain row to the field it edits, within the settings that Setup() returns. Row 2 and rows
// out of range give null, so callers must test the result before they read or write through it.
double* TVehicleForm::GainValue(uint8_t row) {
    NodeSetup& s = Setup();
    switch (row) {
    case 0:
        return &s.Gain.XTrack;
    case 1:
        return &s.Gain.XHeading;
    case 3:
        return &s.Gain.XHRate;
    case 4:
        return &s.LookAhead;
    case 5:
        return &s.Reverse.XTrack;
    default:
        return nullptr;
    }
}

// Sets the captions, the highlight and the visible buttons from gainRow_ and the node's mode. Call
// it after a change of the row, the subject or the integral switch.
void TVehicleForm::RefreshGainMenu() {
    const bool heading = HeadingRowShown();
    // In levelling mode the same labels carry height and tilt, so their captions change with it.
    GainXHeadingLabelLabel->setText(heading ? "XTilt Gain:" : ToQString(Tr("XHeading Gain")) + ":");
    ValveDemandLabel->setText(heading ? "HeightDmnd:" : ToQString(Tr("Demand")) + ":");
    ValveActualLabel->setText(heading ? "TiltDemand:" : ToQString(Tr("Actual")) + ":");
    GainXHeadingLabelLabel->setVisible(heading);
    GainXHeadingEditLabel->setVisible(heading);
    GainXHeadingLabel->setVisible(heading);
    // The position in this list is the gain row, so the order must match GainValue and
    // kGainCaptions.
    QLabel* const values[SteeringRules::kRowCount] = {GainXTrackEditLabel,       GainXHeadingEditLabel,
                                                      GainIntegralEditLabel,     GainXHeadingRateEditLabel,
                                                      GainLookAheadEditLabel,    GainRXTrackEditLabel};
    // Clears the highlight on all rows first, since the row that was selected before is not
    // remembered.
    for (QLabel* label : values) label->setStyleSheet(QString());
    // Shows all three buttons before the tests below turn some off. Without this, the button
    // hidden on row 0 or row 2 would stay hidden on the next row.
    for (TRGButton* b : {prevReplacement_, nextReplacement_, editReplacement_})
        if (b != nullptr) b->setVisible(true);
    values[gainRow_]->setStyleSheet("background-color: #0000ff; color: #ffffff;");
    if (gainRow_ == 0) ShowPageButton(GainXPrevButton, false);
    // The integral is switched by the up and down buttons and has no number to type.
    if (gainRow_ == 2) ShowPageButton(GainXEditButton, false);
    GainGroup->setVisible(gainRow_ != 5);
    GainRGroup->setVisible(gainRow_ == 5);
    const bool integral = Setup().Integral.Enable;
    GainIntegralLabel->setVisible(integral);
    GainIntegralCaption->setVisible(integral);
}

// Copies the node's settings to the labels and the centre grid. It ends in UpdateDisplay, so
// callers need not refresh the live values themselves.
void TVehicleForm::RefreshSettings() {
    NodeSetup& s = Setup();
    const UString title = subject_ == 0 ? Data().CurrentVehicle()->Setup().Title : Data().CurrentImplement()->Setup().Title;
    GainGroup->setTitle(ToQString(Tr(subject_ == 0 ? "Gain Settings for Vehicle" : "Gain Settings for Implement")) +
                        " \"" + ToQString(title) + "\"");
    // One decimal is shown here, while the edit box opens with two: a gain of 1.25 keeps its
    // second decimal in the settings although this label cannot show it.
    GainXTrackEditLabel->setText(Fmt("%-4.1lf", s.Gain.XTrack));
    GainXHeadingEditLabel->setText(Fmt("%-4.1lf", s.Gain.XHeading));
    GainIntegralEditLabel->setText(ToQString(Tr(s.Integral.Enable ? "Enabled" : "Disabled")));
    GainXHeadingRateEditLabel->setText(Fmt("%-4.1lf", s.Gain.XHRate));
    GainLookAheadEditLabel->setText(Fmt("%-4.1lf", s.LookAhead));
    GainRXTrackEditLabel->setText(Fmt("%-4.1lf", s.Reverse.XTrack));

    RefreshAutoCalibrationCaptions();
    CentreGrid->item(0, 1)->setText(ToQString(Tr("Angle(Deg)")));
    CentreGrid->item(0, 2)->setText(ToQString(Tr("Sensor(Counts)")));
    const char* const heads[3] = {"Right", "Centre", "Left"};
    // Runs in step with the headings above: right, centre, left fill grid rows 1 to 3 below the
    // caption row.
    const AngleCalibration::Point* points[3] = {&s.Sensor.Right, &s.Sensor.Zero, &s.Sensor.Left};
    for (int r = 0; r < 3; ++r) {
        CentreGrid->item(r + 1, 0)->setText(ToQString(Tr(heads[r])));
        CentreGrid->item(r + 1, 1)->setText(Fmt("%.0lf", points[r]->Angle));
        CentreGrid->item(r + 1, 2)->setText(Fmt("%.0lf", points[r]->Value));
    }
    UpdateDisplay();
}

// Gains.

void TVehicleForm::GainButtonClick(QObject*) {
    // Refreshed before the push, so the page opens with the current gains of the selected node.
    RefreshSettings();
    System().PushPage(GainPanel, GainMenu, 1);
}

void TVehicleForm::GainXNextButtonClick(QObject*) {
    // The rule is told whether row 1 is on show, because the row order depends on the node's mode.
    gainRow_ = SteeringRules::NextGainRow(gainRow_, HeadingRowShown());
    RefreshGainMenu();
}

void TVehicleForm::GainXPrevButtonClick(QObject*) {
    gainRow_ = SteeringRules::PreviousGainRow(gainRow_, HeadingRowShown());
    RefreshGainMenu();
}

void TVehicleForm::GainXUpButtonClick(QObject*) { StepGainRow(true); }

void TVehicleForm::GainXDownButtonClick(QObject*) { StepGainRow(false); }

void TVehicleForm::StepGainRow(bool up) {
    // The integral's row switches it on and off; the others step their gain.
    if (gainRow_ == 2) {
        // Up switches the integral on and down switches it off, so pressing the same button again
        // changes nothing. The menu is refreshed because the live integral value is shown only
        // while it is on.
        Setup().Integral.Enable = up;
        RefreshGainMenu();
    } else if (double* value = GainValue(gainRow_)) {
        *value = SteeringRules::StepGain(*value, up);
    }
    // Asked for after the write, so that a reload finds the new value. The settings themselves are
    // saved later, in GainBackButtonClick.
    Guide().RequestSettingsReload(true);
    RefreshSettings();
}

// Called with the outcome of the number editor. A cancelled entry leaves the gain alone. The field
// is looked up again from gainRow_ instead of being kept as a pointer while the editor is open.
bool TVehicleForm::OnGainEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    if (double* value = GainValue(gainRow_)) *value = text.ToDouble();
    Guide().RequestSettingsReload(true);
    RefreshSettings();
    return true;
}

void TVehicleForm::GainXEditButtonClick(QObject*) {
    double* value = GainValue(gainRow_);
    if (value == nullptr) return;
    // The editor starts from two decimals, and an accepted text replaces the gain: 1.256 opens as
    // 1.26 and, accepted unchanged, is stored as 1.26.
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return OnGainEntered(accepted, text); },
                              UString::Format("%.2lf", *value), Tr(kGainCaptions[gainRow_]), 50, 0);
    Guide().RequestSettingsReload(true);
    RefreshSettings();
}

void TVehicleForm::GainBackButtonClick(QObject*) {
    System().Back();
    RefreshSettings();
    System().SaveSettings(true);
}

// Navigation.

void TVehicleForm::VehicleButtonClick(QObject*) {
    if (VehicleSelectForm != nullptr) VehicleSelectForm->ShowPage(0);
}

void TVehicleForm::ImplementButtonClick(QObject*) {
    if (VehicleSelectForm != nullptr) VehicleSelectForm->ShowPage(1);
}

void TVehicleForm::WheelCentreButtonClick(QObject*) {
    RefreshSettings();
    System().PushPage(WheelPanel, WheelMenu, 1);
}

void TVehicleForm::CANSetupButtonClick(QObject*) {
    // Opens the side that subject_ selects, which is why the steering menu can use this handler
    // for the vehicle and the implement alike.
    if (CANForm != nullptr) CANForm->ShowPage(subject_);
}

void TVehicleForm::I_CANSetupButtonClick(QObject*) {
    if (CANForm != nullptr) CANForm->ShowPage(1);
}

void TVehicleForm::BackButtonClick(QObject*) {
    System().Back();
    RefreshSettings();
}

void TVehicleForm::SubBackButtonClick(QObject*) {
    System().Back();
    RefreshSettings();
}

void TVehicleForm::CentreMoreButtonClick(QObject*) {
    // Pushes the same panel with another button bar, so the grid and the graph stay in view while
    // the centre is adjusted.
    System().PushPage(WheelPanel, CentreMenu, 1);
}

void TVehicleForm::SteeringBackButtonClick(QObject*) {
    System().SaveSettings(true);
    System().Back();
    RefreshSettings();
}

// Calibration points.

void TVehicleForm::SetCalibrationPoint(AngleCalibration::Point& point, double angle, uint8_t code) {
    // The pair is sensor value first, then angle. The live raw reading is taken at the press, so
    // the wheels must already stand at the given angle.
    point = {double(LiveState().Measured.Raw), angle};
    // The code names the point to the controller: 0 left, 1 centre, 2 right. The point above is
    // kept and saved whatever the answer is; a failure only brings up the message.
    if (!Guide().SetWheelCentre(code))
        System().ShowMessage(Tr("The steering controller was not told: press again"), nullptr, false);
    System().SaveSettings(true);
    RefreshSettings();
    WheelPaint->update();
}

void TVehicleForm::CentreLeftSetButtonClick(QObject*) {
    // Angles to the left are negative and those to the right positive, with the two outer points
    // taken at 20 degrees to either side.
    SetCalibrationPoint(Setup().Sensor.Left, -20.0, 0);
}

void TVehicleForm::CentreRightSetButtonClick(QObject*) {
    SetCalibrationPoint(Setup().Sensor.Right, 20.0, 2);
}

void TVehicleForm::CentreZeroButtonClick(QObject*) {
    // When the angle sensor keeps its own zero, the centre is stored as 0 and neither the live
    // reading nor the controller is used.
    if (Data().Steering.AngleSensorOwnZero) {
        SetCentrePoint(0);
        return;
    }
    if (!Guide().SetWheelCentre(1))
        System().ShowMessage(Tr("The steering controller was not told: press again"), nullptr, false);
    SetCentrePoint(LiveState().Measured.Raw);
    WheelPaint->update();
}

// The shared last step of the centre buttons, the typed value and the average. It changes only the
// sensor value of the centre, always at angle 0; the left and right points stay as they are.
void TVehicleForm::SetCentrePoint(double value) {
    Setup().Sensor.Zero = {value, 0.0};
    System().SaveSettings(true);
    RefreshSettings();
}

void TVehicleForm::CentreLeftButtonClick(QObject*) {
    // Steps from the stored centre and not from the live reading, so presses add up: 512 becomes
    // 502, then 492. The right button adds 10 in the same way.
    SetCentrePoint(Setup().Sensor.Zero.Value - 10);
}

void TVehicleForm::CentreRightButtonClick(QObject*) {
    SetCentrePoint(Setup().Sensor.Zero.Value + 10);
}

void TVehicleForm::CentreEditButtonClick(QObject*) {
    EditNumberForm->EditValue(
        [this](bool accepted, const UString& text) {
            // The editor opens with a whole number, so a centre of 512.4 left by the averaging is
            // shown as 512 and becomes 512 if accepted unchanged.
            if (accepted) SetCentrePoint(text.ToDouble());
            return true;
        },
        UString::Format("%.0lf", Setup().Sensor.Zero.Value), Tr("Centre Wheels Zero Adjustment"), 32767, -32768);
}

void TVehicleForm::CentreAverageButtonClick(QObject*) {
    // Starts a new average on each visit, so that samples from an earlier run do not pull the
    // mean.
    centreAverage_.Reset();
    System().PushPage(CentreAveragePanel, CentreAverageMenu, 1);
}

void TVehicleForm::CentreAverageAcceptButtonClick(QObject*) {
    // The mean is worked out before the call. SetCentrePoint refreshes the display while this page
    // is still on top, which adds one more sample, but that one does not enter the stored value.
    SetCentrePoint(centreAverage_.Mean());
    System().Back();
    RefreshSettings();
}

// Adds one sample at each display refresh while the averaging page is on top. RefreshSettings
// leads here too, so the mean counts refreshes and not elapsed time.
void TVehicleForm::UpdateCentreAverage() {
    if (!OnTop(CentreAveragePanel)) return;
    const NodeState& live = LiveState();
    centreAverage_.Add(live.Measured.Raw);
    // The cross track is scaled by 100 for a caption in centimetres: 0.25 shows as 25.
    AverageXTELabel->setText(Fmt("%5.0lf", live.XTrack * 100));
    AverageWheelLabel->setText(Fmt("%5.0lf", double(live.Measured.Raw)));
    AverageAverageLabel->setText(Fmt("%5.0lf", centreAverage_.Mean()));
}

// The tracked vehicle.

void TVehicleForm::JDCalibrateButtonClick(QObject*) {
    System().PushPage(JDTrackedPanel, JDTrackedMenu, 1);
}

void TVehicleForm::JDCalButtonClick(QObject* sender) {
    if (!Data().Steering.OwnController) return;
    // Left is 0 and right is 2; any other sender counts as the centre, 1.
    const uint8_t position = sender == JDCalLeftButton ? 0 : sender == JDCalRightButton ? 2 : 1;
    // Starts as Done, so a false result for which no other status was set stays silent. The
    // message needs both a false result and a status other than Done.
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    if (!Guide().CalibrateTracked(position, &status) && status != CommandQueue::SendStatus::Done)
        System().ShowMessage(Tr("The steering controller did not answer: press again"), nullptr, false);
}

void TVehicleForm::UpdateTrackedGrid() {
    const SteeringLive& live = Data().Steering;
    if (!live.OwnController) return;
    // The CAN page has its own grid for the same readings, found by object name. Both the form and
    // the grid may be absent.
    QTableWidget* canGrid = CANForm != nullptr ? CANForm->findChild<QTableWidget*>("JDTrackedGrid") : nullptr;
    for (QTableWidget* grid : {JDTrackedGrid, canGrid}) {
        // Skips a grid that is absent or too small, since the loop below writes up to row 3 and
        // column 3.
        if (grid == nullptr || grid->rowCount() < 4 || grid->columnCount() < 4) continue;
        for (int r = 0; r < 3; ++r) {
            const QString cells[3] = {QString::number(live.TrackedIn[r]), QString::number(live.TrackedOut[r]),
                                      QString::number(live.TrackedAngle[r])};
            for (int c = 0; c < 3; ++c) {
                // A grid not set up by SetUpTrackedGrid may have empty cells, for which item()
                // gives null. The table takes ownership of the new item.
                if (grid->item(r + 1, c + 1) == nullptr) grid->setItem(r + 1, c + 1, new QTableWidgetItem);
                grid->item(r + 1, c + 1)->setText(cells[c]);
            }
        }
    }
}

// The wheel graph.

void TVehicleForm::WheelPaintPaint(QObject*, UCanvas& canvas) {
    const AngleCalibration& c = Setup().Sensor;
    // Built anew at each paint from the current calibration and widget size, so a repaint is
    // enough to show a changed point.
    const SteeringRules::WheelGraph graph = SteeringRules::MakeWheelGraph(c, WheelPaint->width(), WheelPaint->height());
    WheelHighLabel->setText(Fmt("%.0lf", graph.MaxValue));
    WheelLowLabel->setText(Fmt("%.0lf", graph.MinValue));
    WheelLeftLabel->setText(ToQString(Tr("Left")) + Fmt("(%.0lf)", graph.MinAngle));
    WheelRightLabel->setText(ToQString(Tr("Right")) + Fmt("(%.0lf)", graph.MaxAngle));
    SteeringRules::DrawWheelGraph(canvas, graph, WheelPaint->width(), WheelPaint->height(), System().ColorMode,
                                  ToQString(Tr("Wheel Angle Not Calibrated")));
}

// The refresh.

void TVehicleForm::UpdateDisplay() {
    Label77->setText(QString());
    GPSPosLabel->setText(QString());
    const NodeState& live = LiveState();
    const VehicleState& vehicle = Data().CurrentVehicle()->State();
    const NodeSetup& s = Setup();
    const SteeringLive& steering = Data().Steering;
    GainXTrackLabel->setText(Fmt("%5.0lf", live.XTrack * 100));
    GainXHeadingLabel->setText(Fmt("%6.1lf", vehicle.HeadingError.Value()));
    GainIntegralLabel->setText(Fmt("%5.2lf", subject_ == 0 ? Data().VehicleGuide.Integral : Data().ImplementGuide.Integral));
    GainXHeadingRateLabel->setText(Fmt("%5.0lf", live.Rate.z));
    // Set in RefreshSettings as well; repeated here so that the word follows a change of the flag
    // made without that call.
    GainIntegralEditLabel->setText(ToQString(Tr(s.Integral.Enable ? "Enabled" : "Disabled")));
    ValveEngagedLabel->setVisible(subject_ == 0 ? Data().VehicleEngaged : Data().ImplementEngaged);
    // The first index is the node, 0 vehicle or 1 implement, and the second the output, 0 left or
    // 1 right.
    ValveLeftLabel->setVisible(steering.OutputOn[subject_][0]);
    ValveRightLabel->setVisible(steering.OutputOn[subject_][1]);
    // Despite the label's name this is the demanded angle, shown above the measured one so that
    // the two can be compared.
    ValveRateLabel->setText(Fmt("%+5.1lf", live.Demanded.Angle));
    WheelAngleLabel1->setText(Fmt("%+5.1lf", live.Measured.Angle));
    // Metres per second to km/h: 2.5 shows as 9.0.
    GainSpeedLabel->setText(Fmt("%.1lf", live.Velocity.y * 3.6));
    QLabel* const words[4] = {Label55, Label56, Label57, Label58};
    // The cast makes the argument a long, as the %ld of the format requires; the status words
    // below are cast to unsigned for %u in the same way.
    for (int i = 0; i < 4; ++i) words[i]->setText(ToQString(UString::Format("%+5ld", long(DiagnosticWords[i]))));
    QLabel* const status[3] = {Label61, Label62, Label63};
    for (int i = 0; i < 3; ++i) status[i]->setText(ToQString(UString::Format("%+6u", unsigned(steering.ControllerWords[i]))));
    // These labels are written only while their panel is on show. The zero is the stored centre,
    // and the other three are live readings.
    if (WheelPanel->isVisible()) {
        WheelAngleLabel->setText(Fmt("%5.2lf", live.Measured.Angle));
        WheelAngleRawLabel->setText(Fmt("%5.0lf", double(live.Measured.Raw)));
        WheelZeroRawLabel->setText(Fmt("%5.0lf", s.Sensor.Zero.Value));
        WheelXTrackLabel->setText(Fmt("%+6.0lf", live.XTrack * 100));
    }
    // Runs on every refresh, whatever page is open; the averaging checks for its own page, and the
    // tracked grid update checks for the own controller.
    UpdateCentreAverage();
    UpdateTiltPage();
    UpdateCouplingPage();
    UpdateTiltAveraging();
    UpdateAutoCalibration();
    UpdateTrackedGrid();
}
