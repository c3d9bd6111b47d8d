/*
 * Builds and runs the GNSS page: a status grid with one column for each of two receivers, a set-up
 * sub-page with tabs, and the buttons that lead to the radio, port and terminal pages.
 * CreateComponents makes the widgets hidden or inside hidden panels, InitPage fills in the fixed
 * texts, and UpdateStatus refreshes the changing ones from the guide's shared data. Set-up values
 * travel through TransferSetup, which loads them when the sub-page opens and stores them when the
 * operator goes back. Receiver 0 is the vehicle's and receiver 1 the implement's throughout, and
 * the tab indices follow the same numbers.
 */
#include "Gpspage.h"

#include "GpsControls.h"
#include "GPSFarm.h"
#include "GpsStatusText.h"
#include "Gpssetuppage.h"
#include "GuideMain.h"
#include "RGButton.h"
#include "Radiopage.h"
#include "Statpage.h"
#include "SystemManager.h"
#include "Terminal.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

using namespace gps_controls;

TGPSForm* GPSForm = nullptr;

namespace {

constexpr int kColumnWidths[] = {230, 320, 320};

// A bottom bar's button in slot k (80 pixels apart).
TBitBtn* BarButton(QFrame* bar, const char* name, const char* caption, const char* hint, int slot,
                   Handler click) {
    // Slot 3 lands at x = 242; slots the caller skips stay as gaps in the bar.
    return MakeButton(bar, name, caption, hint, 2 + 80 * slot, 4, std::move(click));
}

void SetCell(QTableWidget* grid, int row, int column, const UString& text) {
    QTableWidgetItem* item = grid->item(row, column);
    // Cells are made on first use, and the grid owns them once they are set.
    if (item == nullptr) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    const QString shown = ToQString(text);
    // Only a changed text is written, since each setText makes the grid announce a change and
    // repaint, and this runs for every cell on each refresh.
    if (item->text() != shown) item->setText(shown);
}

} // namespace

TGPSForm::TGPSForm() : TPageForm("GPSForm", "GPS") {
    // The widgets have to exist first: the line setting the current tab below uses SetupControl,
    // which is made in here.
    CreateComponents();
    VehicleSetup = std::make_unique<TGPSSetupForm>(this);
    ImplementSetup = std::make_unique<TGPSSetupForm>(this);
    SetupControl->setCurrentIndex(0);
    CreateRadioPage();
}

TGPSForm::~TGPSForm() {
    // A page that goes mid-exchange still gives the receiver back.
    if (Radio.Active() && InstalledGuide() != nullptr) Radio.Finish();
    // The set-up forms are destroyed here, while this page's own members and widgets still exist.
    ImplementSetup.reset();
    VehicleSetup.reset();
}

void TGPSForm::CreateComponents() {
    // The status grid: captions, the vehicle receiver, the implement receiver.
    GPSGrid = new QTableWidget(GpsStatusText::kRows, 3, this);
    GPSGrid->setObjectName("GPSGrid");
    GPSGrid->hide();
    GPSGrid->horizontalHeader()->hide();
    GPSGrid->verticalHeader()->hide();
    GPSGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GPSGrid->setSelectionMode(QAbstractItemView::NoSelection);
    GPSGrid->setFocusPolicy(Qt::NoFocus);
    // A fixed-width font, because the status texts are padded with blanks to line up.
    QFont courier(QStringLiteral("DejaVu Sans Mono"));
    courier.setPointSize(11);
    courier.setBold(true);
    GPSGrid->setFont(courier);
    GPSGrid->verticalHeader()->setDefaultSectionSize(25);

    MenuPanel = MakeBottomBar(this, "MenuPanel");
    ExitButton = BarButton(MenuPanel, "ExitButton", "=MenuBack", "1", 0, [this](QObject* s) { ExitButtonClick(s); });
    SetupButton = BarButton(MenuPanel, "SetupButton", "=Setup", "3", 2, [this](QObject* s) { SetupButtonClick(s); });
    OtherButton =
        BarButton(MenuPanel, "OtherButton", "=OtherSetup", "4", 3, [this](QObject* s) { OtherButtonClick(s); });
    NetworkButton =
        BarButton(MenuPanel, "NetworkButton", "Network", "6", 5, [this](QObject* s) { NetworkButtonClick(s); });
    CommSetupButton = BarButton(MenuPanel, "CommSetupButton", "=CommsSettings", "7", 6,
                                [this](QObject* s) { CommSetupButtonClick(s); });
    TerminalButton = BarButton(MenuPanel, "TerminalButton", "=CommsTerminal", "8", 7,
                               [this](QObject* s) { TerminalButtonClick(s); });

    NetworkSubMenu = new QFrame(this);
    NetworkSubMenu->setObjectName("NetworkSubMenu");
    // Room for two buttons side by side, at x = 4 and x = 84, in the 80 pixel pitch of the bars.
    NetworkSubMenu->setGeometry(0, 0, 164, 84);
    NetworkSubMenu->hide();
    NetworkVehicleButton = MakeButton(NetworkSubMenu, "NetworkVehicleButton", "=Vehicle", "", 4, 4,
                                      [this](QObject* s) { NetworkVehicleButtonClick(s); });
    NetworkImplementButton = MakeButton(NetworkSubMenu, "NetworkImplementButton", "=Implement", "", 84, 4,
                                        [this](QObject* s) { NetworkImplementButtonClick(s); });

    // The set-up sub-page: the vehicle, implement and base tabs, and a menu with the live values of the
    // receiver of the tab chosen.
    SetupPanel = new QFrame(this);
    SetupPanel->setObjectName("SetupPanel");
    SetupPanel->hide();
    auto* setup = new QVBoxLayout(SetupPanel);
    setup->setContentsMargins(0, 0, 0, 0);
    SetupControl = MakeTabs(SetupPanel, "SetupControl");
    // The order of the sheets is relied on elsewhere: UpdateStatus uses tab index 0 or 1 as the
    // receiver number, and SetupButtonClick selects index 1 for the implement.
    VehicleSheet = AddSheet(SetupControl, "VehicleSheet", "Vehicle");
    ImplementSheet = AddSheet(SetupControl, "ImplementSheet", "Implement");
    TabSheet2 = AddSheet(SetupControl, "TabSheet2", "Base");
    setup->addWidget(SetupControl);
    CreateBaseTab();

    SetupMenu = MakeBottomBar(this, "SetupMenu");
    SetupBackButton = BarButton(SetupMenu, "SetupBackButton", "=MenuBack", "1", 0,
                                [this](QObject* s) { SetupBackButtonClick(s); });
    auto* live = new QFrame(SetupMenu);
    live->setGeometry(100, 4, 690, 76);
    auto* values = new QGridLayout(live);
    // Each entry holds the address of the member that is to receive its label, so the loop below
    // can both create the label and store it; names runs in the same order.
    const std::pair<const char*, QLabel**> labels[] = {{"GPS Quality:", &GPSQualityLabel},
                                                       {"Accuracy:", &GPSAccLabel},
                                                       {"Satellites:", &GPSSatsLabel},
                                                       {"Radio Latency:", &GPSRadioLabel}};
    const char* const names[] = {"GPSQualityLabel", "GPSAccLabel", "GPSSatsLabel", "GPSRadioLabel"};
    for (int i = 0; i < 4; ++i) {
        QLabel* caption = MakeLabel(live, "", labels[i].first);
        caption->setFont(PageFont(14, true));
        *labels[i].second = MakeLabel(live, names[i], "");
        (*labels[i].second)->setFont(PageFont(14));
        // Two caption and value pairs to a row: i = 3 puts its caption at row 1, column 2, and its
        // value at row 1, column 3.
        values->addWidget(caption, i / 2, (i % 2) * 2);
        values->addWidget(*labels[i].second, i / 2, (i % 2) * 2 + 1);
    }

    // The NTRIP client's status lines, which the port sub-page shows.
    NTRIP_Status_Label = MakeLabel(this, "NTRIP_Status_Label", "");
    NTRIP_Data_LabelTitle = MakeLabel(this, "NTRIP_Data_LabelTitle", "Downloaded:");
    NTRIP_Data_Label = MakeLabel(this, "NTRIP_Data_Label", "");
    // They belong to the page but have no place in its layout, so they are hidden at once.
    for (QLabel* label : {NTRIP_Status_Label, NTRIP_Data_LabelTitle, NTRIP_Data_Label})
        label->hide();

    CreateOperationPanels();
}

void TGPSForm::InitPage() {
    TPageForm::InitPage();
    // The second argument is the receiver number, and goes with the sheet of the same tab index.
    VehicleSetup->InitPage(VehicleSheet, 0);
    ImplementSetup->InitPage(ImplementSheet, 1);

    for (int column = 0; column < 3; ++column)
        GPSGrid->setColumnWidth(column, kColumnWidths[column]);
    // For a translated interface the family is changed, while the size and weight set earlier stay
    // because the current font is copied first.
    if (!System().IsDefaultLanguage()) {
        QFont font = GPSGrid->font();
        font.setFamily(QStringLiteral("Liberation Sans"));
        GPSGrid->setFont(font);
    }
    for (int column = 1; column < 3; ++column)
        SetCell(GPSGrid, 0, column, GpsStatusText::ColumnHead(column));
    // The captions are written once here, following receiver 0; the one for row 16 is written
    // again by UpdateStatus, as it depends on the receiver's settings.
    const bool topcon = Guide().Data().Receivers.At(0).IsTopcon();
    for (int row = 1; row < GpsStatusText::kRows; ++row)
        SetCell(GPSGrid, row, 0, GpsStatusText::RowCaption(row, topcon));
}

uint8_t TGPSForm::GuidedReceiver() const {
    GuideThread& thread = Guide().Thread();
    // The implement's receiver is chosen only when its node has a controller and the vehicle's has
    // none. With both or neither, the answer is 0.
    return !thread.VehicleNode().HasController() && thread.ImplementNode().HasController() ? 1 : 0;
}

void TGPSForm::ShowPage(int) {
    UpdateStatus();
    const GPS::_Setup& setup = Guide().Data().Receivers.At(GuidedReceiver());
    // Corrections by satellite or from a second receiver come through no radio of their own.
    const bool radio = setup.Type != 0 && setup.Mode != 4 && setup.Mode != 5 && setup.Mode != 6;
    ShowPageButton(NetworkButton, radio);
    System().PushPage(GPSGrid, MenuPanel, 1);
}

void TGPSForm::UpdateStatus() {
    GuideData& data = Guide().Data();
    {
        NTRIP::Client& client = data.Ntrip;
        UString state;
        {
            // The client's state is read under its lock, so that the flag, the byte count and the
            // error text belong together. The block ends before the text is translated, which
            // keeps the lock short.
            std::lock_guard<UCriticalSection> guard(client);
            const bool receiving = client.state.IsReceiving();
            if (receiving)
                NTRIP_Data_Label->setText(
                    ToQString(UString::Format("%.6lf MB", client.state.BytesReceived * 1e-6)));
            // When nothing is being received, the count and its title are hidden together, and the
            // old number stays unseen in the label.
            NTRIP_Data_Label->setVisible(receiving);
            NTRIP_Data_LabelTitle->setVisible(receiving);
            state = client.state.ErrorText();
        }
        NTRIP_Status_Label->setText(ToQString(SystemManager::TranslateText(state)));
    }

    // The live values of the set-up tab's receiver; the base receiver has no published state, and its tab
    // leaves them as they were. The grid is refreshed whichever tab was left chosen.
    const int tab = SetupControl->currentIndex();
    // currentIndex is -1 when there is no tab, and 2 is the base tab; neither may be used as a
    // receiver number. The last test covers a list with fewer than two receivers.
    if (tab >= 0 && tab <= 1 && static_cast<uint32_t>(tab) < data.Receivers.Count()) {
        const GPS::_State& shown = data.Receivers.At(static_cast<uint32_t>(tab));
        GPSQualityLabel->setText(ToQString(GpsStatusText::QualityValue(shown)));
        GPSAccLabel->setText(ToQString(GpsStatusText::AccuracyValue(shown)));
        GPSSatsLabel->setText(ToQString(GpsStatusText::SatellitesValue(shown)));
        GPSRadioLabel->setText(ToQString(GpsStatusText::RadioLatencyValue(shown)));
    }

    // The grid is filled only while it can be seen; the labels above have been updated by then in
    // either case.
    if (!GPSGrid->isVisible()) return;
    const uint32_t count = std::min<uint32_t>(data.Receivers.Count(), 2);
    if (count == 0) return;
    // Taken from the vehicle receiver for both columns, since row 16 has a single caption and both
    // values must fit it.
    const bool topcon = data.Receivers.At(0).IsTopcon();
    const GPSFarm* farm = data.CurrentFarm();
    // Without a current farm the zone is 0, which ZoneCheck shows as undefined.
    const uint16_t farmZone = farm != nullptr ? farm->Zone : 0;
    SetCell(GPSGrid, GpsStatusText::kFirstRadioDataRow, 0,
            GpsStatusText::RowCaption(GpsStatusText::kFirstRadioDataRow, topcon));
    for (uint32_t i = 0; i < count; ++i) {
        const GPS::Receiver& receiver = data.Receivers.At(i);
        // The one receiver object serves as both the state and the settings. Source keeps
        // references to it, so it must not outlive this pass of the loop.
        const GpsStatusText::Source source{receiver, receiver,
                                           SystemManager::TranslateText(data.ReceiverStatusText[i]), topcon,
                                           farmZone};
        for (int row = 1; row < GpsStatusText::kRows; ++row)
            SetCell(GPSGrid, row, static_cast<int>(i) + 1, GpsStatusText::Cell(row, source));
    }
}

void TGPSForm::TransferSetup(bool store) {
    if (store) TransferBase(true); // the base list reaches "Base.ini" before anything else is stored
    // Both receivers go ahead of the base when loading and after it when storing; the ports and
    // the NTRIP settings come last either way.
    VehicleSetup->TransferSetup(store);
    ImplementSetup->TransferSetup(store);
    if (!store) TransferBase(false);
    TransferPorts(store);
    TransferNtrip(store);
}

void TGPSForm::EditClick(QObject* sender) {
    System().EditClick(sender);
}

void TGPSForm::ReportRefusedRequest() {
    System().ShowMessage(UString("The guidance engine is busy and did not take the request. Please try again."),
                         nullptr, false);
}

void TGPSForm::SetupButtonClick(QObject*) {
    // Loaded on every opening, so the fields start from the current settings and not from what was
    // left in them.
    TransferSetup(false);
    // Receiver 1 brings its own tab to the front; for receiver 0 the tab chosen last stays.
    if (GuidedReceiver() == 1) SetupControl->setCurrentIndex(1);
    System().PushPage(SetupPanel, SetupMenu, 0);
}

void TGPSForm::SetupBackButtonClick(QObject*) {
    // The fields must be transferred before SaveSettings runs, or the save would miss what was
    // just entered. Only then does the page go back.
    TransferSetup(true);
    System().SaveSettings(true);
    System().Back();
}

void TGPSForm::OtherButtonClick(QObject*) {
    // The page is reached through its global pointer, which may be null; the click then does
    // nothing.
    if (StatForm != nullptr) StatForm->ShowPage(0);
}

void TGPSForm::NetworkButtonClick(QObject*) {
    TRGButton::SetBusy(false);
    GuideThread& thread = Guide().Thread();
    const bool vehicle = thread.VehicleNode().HasController();
    const bool implement = thread.ImplementNode().HasController();
    // With controllers on both nodes the operator has to choose, so a small menu opens and the
    // handler ends; its two buttons carry on to OpenRadioLocations.
    if (vehicle && implement) {
        TRGButton* anchor = System().FindButton(NetworkButton);
        // The menu is placed by the TRGButton found for this button or, failing that, by the
        // button itself. The cast gives both branches the common type QWidget*.
        System().ShowPopUp(NetworkSubMenu, anchor != nullptr ? static_cast<QWidget*>(anchor) : NetworkButton);
        return;
    }
    // One controller at most from here on: the implement's leads to receiver 1, and the vehicle's
    // or none to receiver 0.
    OpenRadioLocations(implement ? 1 : 0);
}

void TGPSForm::NetworkVehicleButtonClick(QObject*) {
    // The menu is closed before the radio page is shown, so it does not stay open over it.
    System().HidePopUp();
    OpenRadioLocations(0);
}

void TGPSForm::NetworkImplementButtonClick(QObject*) {
    System().HidePopUp();
    OpenRadioLocations(1);
}

void TGPSForm::OpenRadioLocations(uint8_t receiver) {
    // The receiver number is passed on as the page argument: 0 for the vehicle, 1 for the
    // implement.
    if (RadioForm != nullptr) RadioForm->ShowPage(receiver);
}

void TGPSForm::CommSetupButtonClick(QObject*) {
    ShowPortsPage();
}

void TGPSForm::TerminalButtonClick(QObject*) {
    if (TerminalForm != nullptr) TerminalForm->ShowPage(0);
}

void TGPSForm::ExitButtonClick(QObject*) {
    // Nothing is stored on this way out; the set-up values were already stored by
    // SetupBackButtonClick when their sub-page was left.
    System().Back();
}
