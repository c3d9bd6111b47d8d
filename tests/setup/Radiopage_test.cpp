// The radio page on its own radio exchange: a model whose radio is a small table in memory, reached
// through the model's own worker thread as the page reaches a real one, with the page's timer stepped
// by the test and the engine's hold recorded.

#include "shell/ShellForms.h"

#include "GPSReceiver.h"
#include "Process.h"
#include "PseudoTerminal.h"
#include "RadioModel.h"
#include "Radiopage.h"
#include "TimeSource.h"
#include "UiText.h"

#include <QDir>
#include <QTableWidget>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace {

// The radio: its channel table and current channel; it can be made to ignore table writes.
class MemoryRadioModel : public RadioModel {
public:
    MemoryRadioModel() : RadioModel(nullptr) {}
    // The worker has to be stopped before radioLock and radioTable are destroyed, since the
    // overrides running on it use them.
    ~MemoryRadioModel() override { Stop(StopMilliseconds); }

    // Copies the radio's state into the model's setup, which is what the page sees. Radio values a
    // test sets must therefore be in place before it connects.
    bool Connect() override {
        if (silent) return false;
        std::lock_guard<std::mutex> guard(radioLock);
        setup.RadioType = 2;
        setup.Channels = radioTable;
        setup.Channel = radioChannel;
        setup.NoChannel = radioAuto;
        return true;
    }
    bool ReadStatus() override {
        // Half strength, from which the signal bar test gets its 100 of 200.
        status.Signal = 50;
        return true;
    }
    bool Disconnect() override { return true; }
    bool ReadChannelTable() override {
        std::lock_guard<std::mutex> guard(radioLock);
        setup.Channels = radioTable;
        return true;
    }
    // Reports success even when the write is ignored, so only reading the table back can show that
    // nothing was stored.
    bool WriteChannelTable() override {
        std::lock_guard<std::mutex> guard(radioLock);
        ++tableWrites;
        if (!ignoresWrites) radioTable = setup.Channels;
        return true;
    }
    bool WriteChannel() override {
        std::lock_guard<std::mutex> guard(radioLock);
        radioChannel = setup.Channel;
        radioAuto = setup.NoChannel;
        // Writing the channel that is already set is recorded too, which lets a test count how
        // often the page programs the radio.
        channelWrites.push_back(setup.Channel);
        return true;
    }

    // Guards the fields below that the worker and the test share. silent is atomic instead,
    // because Connect reads it before taking the lock.
    std::mutex radioLock;
    UArray<RadioData::RadioChannel> radioTable;
    uint8_t radioChannel = 0;
    bool radioAuto = false;
    bool ignoresWrites = false;
    std::atomic<bool> silent{false}; // never answers
    int tableWrites = 0;
    std::vector<int> channelWrites;
};

// A fresh folder for each test, made to look like the program's own, so that Radio.ini is written
// there and is gone afterwards.
struct RadioFolder {
    RadioFolder() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/radiopage-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        platform::SetExecutablePathOverride((root / "ordanix").string());
    }
    ~RadioFolder() {
        platform::SetExecutablePathOverride(std::string());
        std::error_code ignored;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not let happen.
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

// RadioFolder is the first base, so the program folder is in place before the forms are
// constructed and is removed only after they are destroyed.
class RadioPageTest : public RadioFolder, public ShellForms {
protected:
    // radio is bound to the model before the engine takes made_ away. Moving the unique_ptr leaves
    // the object where it is, so the reference holds for as long as the exchange keeps the model.
    RadioPageTest() : made_(std::make_unique<MemoryRadioModel>()), radio(*made_) {
        RadioForm = new TRadioForm;
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        RadioForm->InitPage();
        for (uint32_t channel = 0; channel < 12; ++channel) {
            RadioData::RadioChannel& entry = radio.radioTable.At(channel);
            // Channel n gets 430 + n for both directions, so channel 2 is 432. Channels from 12 on
            // are left out, and no width is set.
            entry.Rx = entry.Tx = 430.0 + channel;
            entry.Title = UString::Format("Base %u", channel);
        }
        RadioSession::Engine engine;
        engine.SetHold = [this](bool on, CommandQueue::SendStatus*) {
            holds.push_back(on);
            return true;
        };
        engine.Reconfigure = [this](uint8_t receiver, CommandQueue::SendStatus*) {
            reconfigured.push_back(receiver);
            return true;
        };
        engine.Port = [this](uint8_t) -> UComm* { return &port_; };
        // Hands over the one model the fixture has, so a test can have only one exchange make its
        // model.
        engine.MakeModel = [this](RadioDev*) -> std::unique_ptr<RadioModel> { return std::move(made_); };
        RadioForm->SetEngine(engine);
    }
    ~RadioPageTest() override {
        // The form goes first, while the port, the clock and the lists its engine's lambdas write
        // to still exist.
        delete RadioForm;
        RadioForm = nullptr;
    }

    // The location view of the vehicle receiver, connected.
    void Connect() {
        RadioForm->ShowPage(0);
        ASSERT_TRUE(Eventually([&] {
            RadioForm->RadioTimerTimer();
            // Leaving Contacting can mean success or failure; the assertion below tells which.
            return RadioForm->OwnSession().CurrentStage() != RadioSession::Stage::Contacting;
        }));
        // A failed assertion here only returns from this helper, so the test itself runs on.
        ASSERT_TRUE(RadioForm->OwnSession().IsConnected());
    }
    // The page's timer until the radio has done what it was asked.
    void Settle() {
        ASSERT_TRUE(Eventually([&] {
            RadioForm->RadioTimerTimer();
            return !RadioForm->OwnSession().JobRunning();
        }));
        // Lets Qt deliver what is still queued before the test looks at the widgets.
        QCoreApplication::processEvents();
    }
    // The page's timer until its exchange has ended, the clock moved past the pause after a
    // pass-through path.
    RadioSession::Stage StepToEnd() {
        Eventually([&] {
            RadioForm->RadioTimerTimer();
            const RadioSession::Stage stage = RadioForm->OwnSession().CurrentStage();
            // Time is moved by the test instead of waited for; one full pause is enough to leave
            // this stage.
            if (stage == RadioSession::Stage::Pausing) clock_.Advance(RadioSession::kPassThroughPauseMicroseconds);
            return stage == RadioSession::Stage::Ended;
        });
        return RadioForm->OwnSession().CurrentStage();
    }
    bool OnTop(QWidget* page) const {
        const UDisplayPage* top = system.CurrentPage();
        return top != nullptr && top->PageControl == page;
    }
    void ClickAndSettle(TBitBtn* button) {
        Click(button);
        Settle();
    }
    void Click(TBitBtn* button) {
        // A button may have been replaced on screen by another widget. The press must go to the
        // one that stands in for it, or to the button itself if there is none.
        TRGButton* replaced = Replacement(button);
        Press(replaced != nullptr ? static_cast<QWidget*>(replaced) : button);
    }
    std::string Cell(QTableWidget* grid, int row, int column) {
        // A cell without an item reads as an empty text, so a missing cell fails the comparison
        // and does not crash the test.
        const QTableWidgetItem* item = grid->item(row, column);
        return item != nullptr ? item->text().toStdString() : std::string();
    }
    void SetCell(int row, int column, const char* text) {
        // The cell must already exist, so the frequency table has to be opened and settled before
        // this is used.
        RadioForm->FrequencyGrid->item(row, column)->setText(QString::fromUtf8(text));
    }
    std::filesystem::path RadioIni() const { return root / "Radio.ini"; }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    platform::FakeTimeSource clock_;
    // Declared after clock_ and so destroyed before it: the clock is never gone while still
    // installed.
    platform::ScopedTimeSource installedClock_{clock_};
    GPS::Port port_; // the path's port: the memory radio never uses it
    // Must stay above radio: members are initialised in order of declaration, and radio refers to
    // what this points to.
    std::unique_ptr<MemoryRadioModel> made_;

public:
    MemoryRadioModel& radio; // owned by the page's exchange once it has begun
    std::vector<bool> holds;
    std::vector<uint8_t> reconfigured;
};

// The location view opens its own exchange through the receiver: the receiver hold for its whole
// length, and on the way out the receiver configured again after the pass-through.
TEST_F(RadioPageTest, TheLocationViewHoldsTheReceiverAndGivesItBackOnLeaving) {
    Connect();
    EXPECT_TRUE(OnTop(RadioForm->LocationPanel));
    // Saving does not create folders, so the grab below would fail without this one.
    QDir().mkpath("screenshots");
    EXPECT_TRUE(MainForm->grab().save("screenshots/radio-locations.png"));
    EXPECT_EQ(holds, std::vector<bool>{true});
    EXPECT_TRUE(reconfigured.empty());
    Click(RadioForm->BackButton);
    EXPECT_EQ(StepToEnd(), RadioSession::Stage::Ended);
    // The full lists are compared, so a second hold or a repeated release would fail as well.
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    EXPECT_EQ(reconfigured, std::vector<uint8_t>{0});
    EXPECT_FALSE(OnTop(RadioForm->LocationPanel));
    EXPECT_FALSE(OnTop(RadioForm->BlankPanel));
    EXPECT_EQ(RadioForm->ActiveModel(), nullptr);
}

TEST_F(RadioPageTest, ARadioThatDoesNotAnswerStillGivesTheReceiverBack) {
    // Has to come before ShowPage, as the exchange begun there tries to connect.
    radio.silent.store(true);
    RadioForm->ShowPage(1);
    EXPECT_EQ(StepToEnd(), RadioSession::Stage::Ended);
    EXPECT_EQ(RadioForm->OwnSession().CurrentResult(), RadioSession::Result::NotConnected);
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    // The number given to ShowPage is the receiver that is configured again, here 1.
    EXPECT_EQ(reconfigured, std::vector<uint8_t>{1});
    EXPECT_FALSE(OnTop(RadioForm->BlankPanel));
}

TEST_F(RadioPageTest, LocationsListSixteenChannelsAndDownReachesTheLast) {
    radio.radioChannel = 13;
    Connect();
    RadioForm->ShowLocations();
    QTableWidget* grid = RadioForm->LocationGrid;
    ASSERT_EQ(grid->objectName(), "LocationGrid");
    ASSERT_EQ(grid->rowCount(), 16);
    EXPECT_EQ(Cell(grid, 0, 0), "0");
    EXPECT_EQ(Cell(grid, 11, 1), "Base 11");
    // The radio holds 12 named channels, yet the list shows 16 rows; the last four have no entry
    // to take a name from.
    for (int row = 12; row < 16; ++row)
        EXPECT_EQ(Cell(grid, row, 1), "Unknown") << row;
    EXPECT_EQ(grid->currentRow(), 13);
    EXPECT_TRUE(grid->isEnabled());

    for (int press = 0; press < 3; ++press)
        ClickAndSettle(RadioForm->LocationDownButton);
    // From 13 the presses give 14 and 15. The third stays at 15 but is still sent to the radio.
    EXPECT_EQ(radio.channelWrites, (std::vector<int>{14, 15, 15}));
    EXPECT_EQ(radio.radioChannel, 15);
    EXPECT_EQ(grid->currentRow(), 15);

    ClickAndSettle(RadioForm->LocationUpButton);
    EXPECT_EQ(radio.radioChannel, 14);
    // Rows of this list are channel numbers, as it has no heading row. Row 14 is already current,
    // so the count stays at three downs and one up.
    grid->cellClicked(14, 1);
    Settle();
    EXPECT_EQ(radio.channelWrites.size(), 4u) << "the current channel's row programs nothing";
    grid->cellClicked(2, 1);
    Settle();
    EXPECT_EQ(radio.radioChannel, 2);
    EXPECT_EQ(grid->currentRow(), 2);
}

TEST_F(RadioPageTest, AutoDetectDisablesTheListAndTheSignalBarIsHalfForHalfASignal) {
    // The flag is copied when the radio connects, so it is set first.
    radio.radioAuto = true;
    Connect();
    RadioForm->ShowLocations();
    EXPECT_FALSE(RadioForm->LocationGrid->isEnabled());
    EXPECT_TRUE(RadioForm->LocRadioAutoCheck->isChecked());

    ASSERT_EQ(RadioForm->LocSignalBoxShape->width(), 202);
    RadioForm->ShowSignal();
    // The frame of 202 leaves 200 inside, and the radio's signal of 50 percent fills half of that.
    EXPECT_EQ(RadioForm->LocSignalShape->width(), 100);

    // The click handler is called directly. The cleared flag reaches the radio along with the
    // channel, through WriteChannel.
    RadioForm->LocRadioAutoCheckClick(RadioForm->LocRadioAutoCheck);
    Settle();
    EXPECT_FALSE(radio.radioAuto) << "the check box path clears the auto-detect flag";
    EXPECT_TRUE(RadioForm->LocationGrid->isEnabled());
}

TEST_F(RadioPageTest, StoreToRadioProgramsReadsBackThenSavesAndWritesBack) {
    Connect();
    RadioData gnssCopy;
    // The page writes to this local when a store succeeds, so it has to outlive the store.
    RadioForm->SetWriteBack(&gnssCopy);
    RadioForm->OpenFrequencyTable();
    Settle();
    QTableWidget* grid = RadioForm->FrequencyGrid;
    EXPECT_EQ(grid->objectName(), "FrequencyGrid");
    // Row 0 holds the headings, so channel n is in row n + 1: row 20 is channel 19, and row 3 is
    // channel 2 with its 432.
    EXPECT_EQ(Cell(grid, 0, 4), "Base Name");
    EXPECT_EQ(Cell(grid, 20, 0), "19") << "the table always has 20 channels";
    EXPECT_EQ(Cell(grid, 20, 1), "0.000000");
    EXPECT_EQ(Cell(grid, 3, 1), "432.000000");
    EXPECT_EQ(Cell(grid, 3, 3), "25.0");

    // Row 16 is channel 15, which the radio had no entry for. Storing must extend the radio's
    // table, not just change it.
    SetCell(16, 1, "445.125");
    SetCell(16, 2, "445.125");
    SetCell(16, 3, "12.5");
    SetCell(16, 4, "North");
    ClickAndSettle(RadioForm->ChannelAcceptButton);
    EXPECT_EQ(RadioForm->LastStore(), TRadioForm::StoreResult::Stored);

    EXPECT_EQ(radio.tableWrites, 1);
    {
        std::lock_guard<std::mutex> guard(radio.radioLock);
        EXPECT_DOUBLE_EQ(radio.radioTable.At(15).Rx, 445.125);
        EXPECT_DOUBLE_EQ(radio.radioTable.At(15).Width, 12.5);
    }
    RadioData saved;
    ASSERT_TRUE(std::filesystem::exists(RadioIni()));
    // Read from disk into a fresh object, so the checks see what the file holds and not what the
    // page remembers.
    saved.Load(ToUString(QString::fromStdString(RadioIni().string())));
    EXPECT_DOUBLE_EQ(saved.setup.Channels.At(15).Tx, 445.125);
    EXPECT_DOUBLE_EQ(saved.setup.Channels.At(15).Width, 12.5);
    EXPECT_DOUBLE_EQ(gnssCopy.setup.Channels.At(15).Rx, 445.125);
    EXPECT_STREQ(gnssCopy.setup.Channels.At(15).Title.NarrowText(), "North");
}

TEST_F(RadioPageTest, AnOutOfBandFrequencyOrAnIgnoredWriteSavesNothing) {
    Connect();
    RadioData gnssCopy;
    gnssCopy.setup.Title = UString("untouched");
    RadioForm->SetWriteBack(&gnssCopy);
    RadioForm->OpenFrequencyTable();
    Settle();

    // Row 5, column 2 is the transmit frequency of channel 4; 520 lies above the band's upper edge
    // of 470.
    SetCell(5, 2, "520.0");
    EXPECT_EQ(RadioForm->StoreToRadio(), TRadioForm::StoreResult::OutOfBand);
    EXPECT_EQ(radio.tableWrites, 0) << "refused before anything is sent";

    SetCell(5, 2, "434.5");
    radio.ignoresWrites = true;
    // Started only says that the job was handed over. The outcome is in LastStore once the job has
    // settled.
    EXPECT_EQ(RadioForm->StoreToRadio(), TRadioForm::StoreResult::Started);
    Settle();
    // The radio claimed success but still holds 434.0 where 434.5 was sent, so the read-back
    // differs. Neither the file nor the copy may change then.
    EXPECT_EQ(RadioForm->LastStore(), TRadioForm::StoreResult::ProgrammingFailed);
    EXPECT_EQ(radio.tableWrites, 1);

    EXPECT_FALSE(std::filesystem::exists(RadioIni()));
    EXPECT_STREQ(gnssCopy.setup.Title.NarrowText(), "untouched");

    radio.ignoresWrites = false;
    // A failed store can be tried again from the open table, with no cell typed anew.
    EXPECT_EQ(RadioForm->StoreToRadio(), TRadioForm::StoreResult::Started);
    Settle();
    EXPECT_EQ(RadioForm->LastStore(), TRadioForm::StoreResult::Stored);
    EXPECT_TRUE(std::filesystem::exists(RadioIni()));
}

} // namespace

namespace {

TEST_F(RadioPageTest, FilesLoadIntoTheTableWithoutTouchingTheRadio) {
    Connect();
    RadioForm->OpenFrequencyTable();
    Settle();
    // Row 2 is channel 1, which the radio holds as 431 and "Base 1". The edit lives only in the
    // grid until it is saved.
    SetCell(2, 1, "441.5");
    SetCell(2, 4, "Hill");
    const std::filesystem::path file = root / "Spare.ini";
    ASSERT_TRUE(RadioForm->SaveFile(ToUString(QString::fromStdString(file.string()))));

    // Changed after saving, so finding 441.5 again proves that the value came from the file.
    SetCell(2, 1, "400.0");
    RadioForm->LoadFile(ToUString(QString::fromStdString(file.string())));
    EXPECT_EQ(Cell(RadioForm->FrequencyGrid, 2, 1), "441.500000");
    EXPECT_EQ(Cell(RadioForm->FrequencyGrid, 2, 4), "Hill");

    RadioForm->LoadFile(ToUString(QString::fromStdString((root / "missing.ini").string())));
    EXPECT_EQ(Cell(RadioForm->FrequencyGrid, 2, 1), "441.500000")
        << "a file that does not read changes nothing";

    Click(RadioForm->ChannelCancelButton);
    EXPECT_EQ(radio.tableWrites, 0);
    std::lock_guard<std::mutex> guard(radio.radioLock);
    // Neither the edits, the loaded file nor the cancel reached the radio: channel 1 still has its
    // first value.
    EXPECT_DOUBLE_EQ(radio.radioTable.At(1).Rx, 431.0);
}

} // namespace
