/*
 * Runs the radio page's two views: a location view that switches the radio's channel, and a
 * frequency table that is edited, stored to the radio or kept in a file. OpenLocations starts the
 * form's own exchange, and RadioTimer steps it until it ends and the pages are taken down; the
 * table works on whichever session session_ points to. Both views share radio_, which is filled
 * from the model, changed by the controls and handed to the session's Run, whose callback shows
 * the outcome. Grid edits reach radio_ through StoreFrequencyTable, so that call comes before
 * storing or saving.
 */
#include "Radiopage.h"

#include "Editnum.h"
#include "Edittext.h"
#include "FilePicker.h"
#include "Gpspage.h"
#include "GuideMain.h"
#include "RadioModel.h"
#include "RadioTable.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UClock.h"
#include "UiText.h"

#include <QHeaderView>
#include <QTimer>

TRadioForm* RadioForm = nullptr;

namespace {

const char* const kCaption = "Radio Communication";

// With both headers hidden, a grid that needs column titles has to spend a row on them. In-place
// editing is off, so a click is answered by the form's handlers instead.
QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows, int columns, int x, int y, int w, int h) {
    auto* grid = new QTableWidget(rows, columns, parent);
    grid->setObjectName(name);
    grid->setGeometry(x, y, w, h);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFont(PageFont(12));
    return grid;
}

QFrame* MakePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setGeometry(0, 0, 800, 515);
    panel->hide();
    return panel;
}

} // namespace

// Every widget gets a Qt parent, this form or one of its panels, and is deleted with it. The
// panels start hidden and come up through the page stack.
TRadioForm::TRadioForm() : TPageForm("RadioForm", "Radio") {
    LocationPanel = MakePanel(this, "LocationPanel");
    Label29 = new QLabel("Signal Strength:", LocationPanel);
    Label29->setObjectName("Label29");
    Label29->setGeometry(10, 10, 200, 30);
    LocSignalBoxShape = new QFrame(LocationPanel);
    LocSignalBoxShape->setObjectName("LocSignalBoxShape");
    LocSignalBoxShape->setFrameShape(QFrame::Box);
    LocSignalBoxShape->setGeometry(220, 10, 202, 30);
    // The bar is a child of the box, so its position counts from the box's corner and 1,1 lies
    // just inside the border. At 202 pixels wide the box leaves 200 for the bar, two per percent.
    LocSignalShape = new QFrame(LocSignalBoxShape);
    LocSignalShape->setObjectName("LocSignalShape");
    LocSignalShape->setStyleSheet("background-color: #20a020;");
    LocSignalShape->setGeometry(1, 1, 0, 28);
    Label7 = new QLabel("Bases/Repeaters:", LocationPanel);
    Label7->setObjectName("Label7");
    Label7->setGeometry(10, 50, 300, 30);
    LocationGrid = MakeGrid(LocationPanel, "LocationGrid", RadioTable::LocationChannels, 2, 10, 85, 500, 420);
    LocationGrid->setColumnWidth(0, 64);
    LocationGrid->setColumnWidth(1, LocationGrid->width() - 64 - 30);
    connect(LocationGrid, &QTableWidget::cellClicked, this,
            [this](int row, int) { LocationGridSelectCell(row); });
    LocRadioAutoCheck = new QCheckBox("Auto Detect Base/Repeater", LocationPanel);
    LocRadioAutoCheck->setObjectName("LocRadioAutoCheck");
    // The box stays hidden, but its handler is still used: both arrow buttons end in it.
    LocRadioAutoCheck->hide();
    connect(LocRadioAutoCheck, &QCheckBox::clicked, this,
            [this] { LocRadioAutoCheckClick(LocRadioAutoCheck); });
    LocationMenu = MakeBottomBar(this, "LocationMenu");
    LocationUpButton = new TBitBtn(LocationMenu, "LocationUpButton", "=ArrowUp", "6", 4, 4);
    LocationDownButton = new TBitBtn(LocationMenu, "LocationDownButton", "=ArrowDown", "8", 84, 4);
    BackButton = new TBitBtn(LocationMenu, "BackButton", "=MenuBack", "2", 720, 4);
    LocationUpButton->OnClick = [this](QObject* s) { LocationUpButtonClick(s); };
    LocationDownButton->OnClick = [this](QObject* s) { LocationDownButtonClick(s); };
    BackButton->OnClick = [this](QObject* s) { BackButtonClick(s); };

    ChannelPanel = MakePanel(this, "ChannelPanel");
    Label2 = new QLabel("Frequencies [MHz]", ChannelPanel);
    Label2->setObjectName("Label2");
    Label2->setGeometry(10, 10, 300, 30);
    FrequencyGrid =
        MakeGrid(ChannelPanel, "FrequencyGrid", RadioTable::TableChannels + 1, 5, 10, 45, 780, 460);
    // Single cells are selected here instead of rows, since a click edits one cell.
    FrequencyGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    connect(FrequencyGrid, &QTableWidget::cellClicked, this, [this](int, int) { FrequencyGridClick(); });
    ChannelMenu = MakeBottomBar(this, "ChannelMenu");
    ChannelAcceptButton = new TBitBtn(ChannelMenu, "ChannelAcceptButton", "Store\\nto\\nRadio", "2", 4, 4);
    ChannelSaveButton = new TBitBtn(ChannelMenu, "ChannelSaveButton", "Store\\nto\\nFile", "2", 84, 4);
    ChannelLoadButton = new TBitBtn(ChannelMenu, "ChannelLoadButton", "Load\\nfrom\\nFile", "2", 164, 4);
    ChannelCancelButton = new TBitBtn(ChannelMenu, "ChannelCancelButton", "=Exit", "2", 720, 4);
    ChannelAcceptButton->OnClick = [this](QObject* s) { ChannelAcceptButtonClick(s); };
    ChannelCancelButton->OnClick = [this](QObject* s) { ChannelCancelButtonClick(s); };
    ChannelLoadButton->OnClick = [this](QObject* s) { ChannelLoadButtonClick(s); };
    ChannelSaveButton->OnClick = [this](QObject* s) { ChannelSaveButtonClick(s); };
    Dialog = new FilePicker(this);

    BlankPanel = MakePanel(this, "BlankPanel");
    BlankMenu = MakeBottomBar(this, "BlankMenu");

    RadioTimer = new QTimer(this);
    RadioTimer->setObjectName("RadioTimer");
    RadioTimer->setInterval(static_cast<int>(RadioSession::kStepMilliseconds));
    connect(RadioTimer, &QTimer::timeout, this, [this] { RadioTimerTimer(); });
}

TRadioForm::~TRadioForm() {
    // Finish sends requests to the engine, so it is left out once no guide is installed. An
    // exchange that is idle or has ended has nothing to wind down.
    if (own_.Active() && InstalledGuide() != nullptr) own_.Finish();
}

void TRadioForm::ShowPage(int kind) {
    OpenLocations(static_cast<uint8_t>(kind));
}

void TRadioForm::OpenLocations(uint8_t receiver) {
    // A second call while an exchange runs changes nothing; the running one keeps its receiver and
    // its pages.
    if (own_.Active()) return;
    receiver_ = receiver;
    const GPS::Receiver& setup = RadioSession::ReceiverOf(Guide().Data(), receiver);
    const RadioSession::PathKind kind = RadioSession::PassThroughOf(setup.Type);
    System().PushPage(BlankPanel, BlankMenu);
    // Taken after the push, so that a lower count later means the exchange's page is gone.
    // RadioTimerTimer compares against it on each step.
    depth_ = System().PageCount();
    ShowMessageText("Loading Radio Information - Please Wait");
    // The base receiver's radio is not reached from here: the exchange only sets the base up again.
    own_.Begin(engine_.SetHold ? engine_ : RadioSession::EngineOf(Guide()), receiver > 1 ? 2 : receiver, kind,
               setup.RadioPort, RadioIniPath(), TickMicroseconds());
    session_ = &own_;
    // Reset so that the first step does not take the stage of an earlier exchange for the one
    // before it.
    shown_ = RadioSession::Stage::Idle;
    RadioTimer->start();
    // The first step is made at once instead of one timer interval later.
    RadioTimerTimer();
}

void TRadioForm::RadioTimerTimer() {
    // The wait message lets the timer in while it is shown: one step at a time.
    if (stepping_) return;
    stepping_ = true;
    // Clears the flag on each of the returns below; left set, it would block every later step.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{stepping_};
    const RadioSession::Stage before = shown_;
    // Pages taken off the stack another way than Menu Back end the exchange all the same.
    if (System().PageCount() < depth_) own_.RequestStop();
    const RadioSession::Stage stage = own_.Step(TickMicroseconds());
    shown_ = stage;
    if (stage == RadioSession::Stage::Connected) {
        // Done once, on the step that reaches Connected. The blank page is swapped for the
        // location page, so the stack is back at depth_ afterwards and the next step does not take
        // the change for a page that was closed.
        if (before != RadioSession::Stage::Connected) {
            ShowLocations();
            System().Back();
            System().PushPage(LocationPanel, LocationMenu);
            HideMessage();
        }
        // Runs on each connected step, so the bar follows the radio's status at the timer's pace.
        ShowSignal();
        return;
    }
    const bool failed = own_.CurrentResult() != RadioSession::Result::Connected &&
                        own_.CurrentResult() != RadioSession::Result::None;
    // The stage before this step is tested, so the failure text replaces the wait text as the
    // exchange leaves these stages and is not put up again through the winding down.
    if (failed && (before == RadioSession::Stage::Contacting || before == RadioSession::Stage::Holding))
        ShowMessageText("Unsuccessful at connecting to Radio - Please try again");
    if (stage != RadioSession::Stage::Ended) return;
    RadioTimer->stop();
    // SetSession may have put another session in place meanwhile; that one is left alone.
    if (session_ == &own_) session_ = nullptr;
    HideMessage();
    LeavePages();
    // Reported after the wait message and the form's pages are gone, so the operator sees it over
    // the page returned to.
    if (own_.ReconfigureFailed())
        System().ShowMessage(UString("The receiver could not be configured again - check its set-up"), nullptr,
                             false);
}

// Takes pages off until one that is not this form's is on top or the stack is empty. A blank page
// lying over the location page goes the same way, so the number of pages open does not matter.
void TRadioForm::LeavePages() {
    for (;;) {
        const UDisplayPage* top = System().CurrentPage();
        if (top == nullptr) return;
        if (top->PageControl != LocationPanel && top->PageControl != BlankPanel && top->PageControl != ChannelPanel)
            return;
        System().Back();
    }
}

UString TRadioForm::RadioIniPath() const {
    // The same path serves the exchange at its start and the save after a successful store, so
    // both work on one file.
    return System().DataFolderPath().ConcatChars("/Radio.ini");
}

void TRadioForm::ShowMessageText(const char* text) {
    System().ShowWaitMessage(UString(text), UString(kCaption), UString(), nullptr);
}

void TRadioForm::HideMessage() {
    System().HideWaitMessage();
}

void TRadioForm::SetCell(int row, int column, const std::string& text) {
    // A negative column picks the location grid, counted from -1: -1 is its column 0 and -2 its
    // column 1. Columns from 0 up belong to the frequency grid.
    QTableWidget* grid = column < 0 ? LocationGrid : FrequencyGrid;
    if (column < 0) column = -column - 1;
    auto* item = grid->item(row, column);
    // Cells have no item until first written; the grid owns the item once it is set.
    if (item == nullptr) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(QString::fromStdString(text));
}

void TRadioForm::ShowLocations() {
    RadioModel* model = ActiveModel();
    if (model == nullptr) return;
    // Overwrites the page's copy with the model's, so a choice made here but not taken up by the
    // model disappears from the view.
    model->GetSetup(radio_.setup);
    // LocationGridSelectCell ignores rows while this is set, so filling the grid cannot program
    // the radio.
    filling_ = true;
    for (uint8_t channel = 0; channel < RadioTable::LocationChannels; ++channel) {
        SetCell(channel, -1, std::to_string(channel));
        SetCell(channel, -2, RadioTable::LocationName(radio_.setup, channel).NarrowText());
    }
    // A channel past the list, such as 16 or more, selects row 0; the value in radio_ itself stays
    // as it is.
    const uint8_t current = radio_.setup.Channel < RadioTable::LocationChannels ? radio_.setup.Channel : 0;
    LocationGrid->selectRow(current);
    filling_ = false;
    // The handler hangs on clicked, which setChecked does not emit, so showing the state programs
    // nothing.
    LocRadioAutoCheck->setChecked(radio_.setup.NoChannel);
    LocationGrid->setEnabled(!radio_.setup.NoChannel);
    ShowPageButton(LocationUpButton, !radio_.setup.NoChannel);
    ShowPageButton(LocationDownButton, !radio_.setup.NoChannel);
}

void TRadioForm::ShowSignal() {
    // Without a model the last status stays and the bar is drawn from it again.
    if (RadioModel* model = ActiveModel()) model->GetStatus(radio_.status);
    const int width = RadioTable::SignalBarWidth(LocSignalBoxShape->width(), radio_.status.Signal);
    LocSignalShape->setGeometry(1, 1, width, LocSignalBoxShape->height() - 2);
}

void TRadioForm::ProgramChannel() {
    // These are the cases in which Run refuses. They are tested before the push because the blank
    // page and the wait message are taken away only in Run's callback.
    if (session_ == nullptr || !session_->IsConnected() || session_->JobRunning()) return;
    // Covers the channel controls while the radio is being programmed.
    System().PushPage(BlankPanel, BlankMenu);
    ShowMessageText("Programming Information into Radio - Please Wait");
    // The whole setup is sent along, with the new channel already in it. The callback rereads the
    // model whether or not it worked, so the selected row shows the model's channel and not just
    // the one asked for.
    session_->Run({RadioModel::WriteCurrentChannel}, &radio_.setup, [this](bool done) {
        ShowLocations();
        HideMessage();
        System().Back();
        if (!done) System().ShowMessage(UString("Programming the radio failed"), nullptr, false);
    });
}

void TRadioForm::LocationGridSelectCell(int row) {
    if (filling_ || ActiveModel() == nullptr || row < 0 || row >= RadioTable::LocationChannels) return;
    // Clicking the row of the current channel does not program the radio again.
    if (row == radio_.setup.Channel) return;
    radio_.setup.Channel = static_cast<uint8_t>(row);
    ProgramChannel();
}

void TRadioForm::LocationUpButtonClick(QObject* sender) {
    // Up moves towards the top of the list, which is a lower number: 5 becomes 4. At 0 the channel
    // stays, but it is still sent.
    radio_.setup.Channel = RadioTable::ChannelUp(radio_.setup.Channel);
    LocRadioAutoCheckClick(sender);
}

void TRadioForm::LocationDownButtonClick(QObject* sender) {
    radio_.setup.Channel = RadioTable::ChannelDown(radio_.setup.Channel);
    LocRadioAutoCheckClick(sender);
}

void TRadioForm::LocRadioAutoCheckClick(QObject*) {
    // NoChannel is cleared whatever the box shows, so a step with the arrows goes to the radio as
    // a chosen channel.
    radio_.setup.NoChannel = false;
    ProgramChannel();
}

void TRadioForm::BackButtonClick(QObject*) {
    // This is just a request. The timer goes on stepping, and the pages are taken off when the
    // exchange reaches Ended.
    if (session_ != nullptr) session_->RequestStop();
    ShowMessageText("Saving Radio Information - Please Wait");
}

void TRadioForm::OpenFrequencyTable() {
    if (session_ == nullptr || !session_->IsConnected() || session_->JobRunning()) return;
    ShowMessageText("Loading Frequency Information - Please Wait");
    // No setup is passed because the job only reads. The callback ignores its result and shows the
    // setup the model holds at that time.
    session_->Run({RadioModel::ReadTable}, nullptr, [this](bool) {
        if (RadioModel* model = ActiveModel()) model->GetSetup(radio_.setup);
        ShowFrequencyTable();
        HideMessage();
        // An exchange that ended meanwhile has no table to show.
        if (session_ != nullptr && session_->IsConnected()) System().PushPage(ChannelPanel, ChannelMenu);
    });
}

void TRadioForm::ShowFrequencyTable() {
    const char* const headers[] = {"Channel", "Rx", "Tx", "Width", "Base Name"};
    // Row 0 carries the titles in place of the hidden header, so channel n sits in row n + 1 and
    // channel 19 in row 20.
    for (int column = 0; column < 5; ++column)
        SetCell(0, column, headers[column]);
    for (uint8_t channel = 0; channel < RadioTable::TableChannels; ++channel) {
        const RadioData::RadioChannel& entry = radio_.setup.Channels.At(channel);
        SetCell(channel + 1, 0, std::to_string(channel));
        SetCell(channel + 1, 1, RadioTable::FrequencyText(entry.Rx));
        SetCell(channel + 1, 2, RadioTable::FrequencyText(entry.Tx));
        SetCell(channel + 1, 3, RadioTable::WidthText(entry.Width));
        SetCell(channel + 1, 4, entry.Title.NarrowText());
    }
}

void TRadioForm::StoreFrequencyTable() {
    // A cell that was never written has no item and counts as an empty text.
    const auto text = [this](int row, int column) {
        const QTableWidgetItem* item = FrequencyGrid->item(row, column);
        return item != nullptr ? ToUString(item->text()) : UString();
    };
    for (uint8_t channel = 0; channel < RadioTable::TableChannels; ++channel) {
        RadioData::RadioChannel& entry = radio_.setup.Channels.At(channel);
        // Values come back from the text shown, so they carry its rounding: an Rx of 450.1234567
        // was shown as 450.123457 and is stored as that. The channel in use and the radio type are
        // not in the grid and keep their values.
        entry.Rx = text(channel + 1, 1).ToDouble();
        entry.Tx = text(channel + 1, 2).ToDouble();
        entry.Width = text(channel + 1, 3).ToDouble();
        entry.Title = text(channel + 1, 4);
    }
}

void TRadioForm::FrequencyGridClick() {
    const int row = FrequencyGrid->currentRow();
    const int column = FrequencyGrid->currentColumn();
    // Row 0 holds the titles and column 0 the channel numbers, neither of which can be edited.
    if (row < 1 || column < 1 || row >= FrequencyGrid->rowCount() || column >= FrequencyGrid->columnCount())
        return;
    // The answer arrives through a callback, so the cell is remembered here instead of being read
    // from the selection later.
    editRow_ = row;
    editColumn_ = column;
    const QTableWidgetItem* item = FrequencyGrid->item(row, column);
    const UString current = item != nullptr ? ToUString(item->text()) : UString();
    const auto answer = [this](bool accepted, UString text) { return CellAnswer(accepted, text); };
    if (column <= 2)
        EditNumberForm->EditValue(answer, current, UString("Frequency"), 0, 0);
    else if (column == 3)
        EditNumberForm->EditValue(answer, current, UString("Channel Width"), 0, 0);
    else
        EditTextForm->EditText(answer, UString("Base Name"), current);
}

bool TRadioForm::CellAnswer(bool accepted, const UString& text) {
    // Changes the grid text alone. The value enters radio_ at the next store or save, and the band
    // is checked when storing to the radio.
    if (accepted && editRow_ >= 1 && editColumn_ >= 1) SetCell(editRow_, editColumn_, text.NarrowText());
    return true;
}

TRadioForm::StoreResult TRadioForm::StoreToRadio() {
    RadioModel* model = ActiveModel();
    // A model implies a session, so session_ can be used after the first test. A job still running
    // is reported as NoModel too.
    if (model == nullptr || session_->JobRunning()) return lastStore_ = StoreResult::NoModel;
    StoreFrequencyTable();
    // The radio type is what the exchange found at connection.
    RadioData::Setup found;
    model->GetSetup(found);
    // The type in radio_ might not be the connected radio's, and the band check and the
    // programming both use it.
    radio_.setup.RadioType = found.RadioType;
    const int outside = RadioTable::FirstOutOfBand(radio_.setup);
    // The check covers all 20 channels before anything is sent, so one bad frequency stops the
    // whole table. The edits stay in radio_ and in the grid for correction.
    if (outside >= 0) {
        const RadioTable::Band band = RadioTable::BandOf(radio_.setup.RadioType);
        System().ShowMessage(
            UString::Format("Channel %d: frequency outside %.0f to %.0f MHz - nothing programmed", outside,
                            band.Low, band.High),
            nullptr, false);
        return lastStore_ = StoreResult::OutOfBand;
    }
    ShowMessageText("Saving Frequency Information - Please Wait");
    // The radio's own answer decides: the table is read back and compared with what was sent.
    const bool started =
        session_->Run({RadioModel::WriteTable, RadioModel::ReadTable}, &radio_.setup, [this](bool done) {
            RadioData::Setup readBack;
            // Fetched again because the callback runs later, when the exchange may have ended and
            // its model gone.
            RadioModel* model = ActiveModel();
            bool programmed = done && model != nullptr;
            if (programmed) {
                model->GetSetup(readBack);
                programmed = RadioTable::SameTable(readBack, radio_.setup);
            }
            HideMessage();
            if (!programmed) {
                lastStore_ = StoreResult::ProgrammingFailed;
                System().ShowMessage(UString("Programming the radio failed - \"Radio.ini\" not saved"),
                                     nullptr, false);
                return;
            }
            // Saved after the read-back agrees, so a failed programming leaves "Radio.ini" as it
            // was.
            if (!radio_.Save(RadioIniPath())) {
                lastStore_ = StoreResult::SaveFailed;
                System().ShowMessage(UString("The radio is programmed, but \"Radio.ini\" could not be written"),
                                     nullptr, false);
                return;
            }
            lastStore_ = StoreResult::Stored;
            // The caller's copy is replaced only when the radio has the table and the file is
            // written.
            if (writeBack_ != nullptr) *writeBack_ = radio_;
        });
    // Run took no job, so its callback will not remove the wait message.
    if (!started) {
        HideMessage();
        return lastStore_ = StoreResult::NoModel;
    }
    // The callback sets the final result. It must not run before Run returns, or its result would
    // be overwritten by Started here.
    return lastStore_ = StoreResult::Started;
}

void TRadioForm::ChannelAcceptButtonClick(QObject*) {
    StoreToRadio();
}

void TRadioForm::ChannelCancelButtonClick(QObject*) {
    // Grid edits not yet stored or saved are dropped: they were never copied into radio_.
    System().Back();
    if (GPSForm != nullptr) GPSForm->ShowRadioSettings();
}

void TRadioForm::ChannelLoadButtonClick(QObject*) {
    // The picker answers through the callback, so the table is still unchanged when this returns.
    Dialog->Open(UString("Load from File"), {QStringLiteral("ini")},
                 [this](const UString& path) { LoadFile(path); });
}

void TRadioForm::ChannelSaveButtonClick(QObject*) {
    Dialog->Save(UString("Store to File"), QStringLiteral("ini"), UString("Radio.ini"),
                 [this](const UString& path) { SaveFile(path); });
}

void TRadioForm::LoadFile(const UString& path) {
    // A file that does not read leaves the table as it was.
    RadioData loaded;
    if (!loaded.Load(path)) {
        System().ShowMessage(UString("The file could not be read"), nullptr, false);
        return;
    }
    // The file may have been made with another type of radio, so the current type is kept. The
    // rest of the setup, the channel in use included, comes from the file.
    loaded.setup.RadioType = radio_.setup.RadioType;
    radio_.setup = loaded.setup;
    ShowFrequencyTable();
}

bool TRadioForm::SaveFile(const UString& path) {
    // Takes the grid's edits first, so the file holds what is on the screen. The band is not
    // checked here: a table that StoreToRadio would turn down can still be saved.
    StoreFrequencyTable();
    if (radio_.Save(path)) return true;
    System().ShowMessage(UString("The file could not be written"), nullptr, false);
    return false;
}
