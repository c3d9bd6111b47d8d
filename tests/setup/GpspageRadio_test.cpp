// The GNSS page's radio modem sub-page: a Satel radio played on a pseudo-terminal behind the direct
// path, reached by the model's real worker, with the page's timer stepped by the test; and the way out of
// a pass-through path on the real guidance thread while its command queue is full.
#include "setup/GpspageTest.h"

#include "RadioModel.h"
#include "RadioSettings.h"
#include "ScriptedModem.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>

#include <algorithm>
#include <condition_variable>

namespace {

using Stage = RadioSession::Stage;

constexpr uint8_t kModemPort = 42;

class RadioSubPageTest : public GpsPageTest {
protected:
    RadioSubPageTest() {
        map_.Set(kModemPort, modemPty_.Path());
        guide.Data().Receivers.At(0).Type = 1; // Topcon Euro: the direct way is offered
        Page().TransferSetup(false);
        RadioForm->InitPage();
        RadioSession::Engine engine;
        engine.SetHold = [this](bool on, CommandQueue::SendStatus*) {
            holds.push_back(on);
            return true;
        };
        engine.Reconfigure = [this](uint8_t receiver, CommandQueue::SendStatus*) {
            reconfigured.push_back(receiver);
            return true;
        };
        engine.Port = [this](uint8_t) -> UComm* { return &modemPort_; };
        engine.Running = [] { return true; };
        Page().SetRadioEngine(engine);
        modemSleeper_.RadioOnWorker();
    }
    void SetUp() override { ASSERT_TRUE(modemPort_.Open(kModemPort, 19200, 0)); }
    void TearDown() override {
        Page().Radio.Finish();
        modemPort_.Close();
    }

    // The page's timer until the exchange has connected or ended.
    Stage StepUntilSettled() {
        EXPECT_TRUE(Eventually([&] {
            Page().RadioTimerTimer();
            const Stage now = Page().Radio.CurrentStage();
            return now == Stage::Connected || now == Stage::Ended;
        }));
        return Page().Radio.CurrentStage();
    }
    // After Menu Back: the timer until the exchange has ended.
    Stage StepToEnd() {
        EXPECT_TRUE(Eventually([&] {
            Page().RadioTimerTimer();
            return Page().Radio.CurrentStage() == Stage::Ended;
        }));
        return Page().Radio.CurrentStage();
    }
    void StepUntilJobDone() {
        EXPECT_TRUE(Eventually([&] {
            Page().RadioTimerTimer();
            return !Page().Radio.JobRunning();
        }));
        QCoreApplication::processEvents();
    }
    void ConnectDirectly() {
        Page().OpenRadioSetup(0);
        ASSERT_TRUE(OnTop(Page().RadioBlankPanel, Page().RadioMenu)) << "the choice of path";
        Press(Page().RadioDirectButton);
        ASSERT_EQ(StepUntilSettled(), Stage::Connected);
        ASSERT_TRUE(OnTop(Page().RadioPanel, Page().RadioMenu1));
    }
    // The Satel commands the radio received, its status polls left out.
    std::vector<std::string> Commands() {
        std::vector<std::string> texts;
        for (const std::string& text : modemSleeper_.Texts())
            if (text != "SL@R?") texts.push_back(text);
        return texts;
    }
    static std::string Label(QLabel* label) { return label->text().toStdString(); }

    Pty modemPty_;
    GPS::Port modemPort_;
    FakeRadio modem_{RadioKind::Satel};
    RadioSleeper modemSleeper_{modemPty_, modemPort_, modem_, clock_, kModemPort};
    platform::ScopedSleeper installedModemSleeper_{modemSleeper_};
    std::vector<bool> holds;
    std::vector<uint8_t> reconfigured;
};

TEST_F(RadioSubPageTest, ProgrammingAChannelSendsTheSetupThenChannelThenModulationAndReadsBack) {
    ConnectDirectly();
    EXPECT_EQ(holds, std::vector<bool>{true});
    EXPECT_EQ(Label(Page().ModelLabel), "Type=Satel");
    EXPECT_EQ(Label(Page().RadioChannelLabel), "3");
    EXPECT_EQ(Label(Page().RadioRxLabel), "450.1250");
    EXPECT_EQ(Page().RadioModulationCombo->currentIndex(), RadioSettings::Fsk9600);
    EXPECT_FALSE(Page().RadioFECCheck->isEnabled()) << "only TrimTalk lets FEC be chosen";
    EXPECT_TRUE(Page().RadioFECCheck->isChecked());
    // The signal comes with the worker's next status poll.
    EXPECT_TRUE(Eventually([&] {
        Page().RadioTimerTimer();
        return Page().RadioSigLabel->text().trimmed() == "51.00";
    })) << Page().RadioSigLabel->text().toStdString();
    // Looked at as a person would.
    QDir().mkpath("screenshots");
    EXPECT_TRUE(MainForm->grab().save("screenshots/radio-subpage.png"));

    Choose(Page().RadioChannelCombo, "5");
    Choose(Page().RadioModulationCombo, "GMSK_TrimTalk");
    ASSERT_TRUE(Page().RadioFECCheck->isEnabled());
    Page().RadioFECCheck->setChecked(false);
    Page().RadioLinkBaudCombo->setEditText("9600");
    modemSleeper_.SetAnswer("SL$F?", "5");
    modemSleeper_.SetAnswer("SL@S?", "3");
    modemSleeper_.SetAnswer("SL%F?", "0");
    modemSleeper_.ClearTexts();
    Press(Page().RadioChannelButton);
    EXPECT_FALSE(ButtonShown(Page().RadioChannelButton)) << "hidden while the radio is programmed";
    StepUntilJobDone();
    EXPECT_TRUE(ButtonShown(Page().RadioChannelButton));

    // The channel first (auto-detect off), its read-back, then the modulation and its read-back.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"SL$D=5", "SL$A=1", "SL$F?", "SL&F?", "SL@S=3", "SL%F=0",
                                                    "SL@S?", "SL%F?"}));
    RadioData::Setup setup;
    Page().Radio.Model()->GetSetup(setup);
    EXPECT_EQ(setup.Channel, 5);
    EXPECT_FALSE(setup.NoChannel);
    EXPECT_EQ(setup.Modulation, 3);
    EXPECT_EQ(setup.LinkBaud, 9600) << "the typed rate wins over the item's own";
    // The panel shows what the radio reports now.
    EXPECT_EQ(Label(Page().RadioChannelLabel), "5");
    EXPECT_EQ(Page().RadioModulationCombo->currentIndex(), RadioSettings::GmskTrimTalk);
    EXPECT_FALSE(Page().RadioFECCheck->isChecked());
    EXPECT_FALSE(system.WaitMessageShown());

    // Menu Back: the radio stores its changes and leaves its command mode before the hold goes.
    Press(Page().RadioBackButton);
    EXPECT_TRUE(system.WaitMessageShown());
    EXPECT_EQ(StepToEnd(), Stage::Ended);
    const std::vector<std::string> texts = modemSleeper_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SL**>"), texts.end()) << "the changes stored";
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    EXPECT_TRUE(reconfigured.empty()) << "a direct path leaves the receiver as it was";
    EXPECT_FALSE(OnTop(Page().RadioPanel, Page().RadioMenu1));
    EXPECT_FALSE(system.WaitMessageShown());
}

TEST_F(RadioSubPageTest, ARadioThatRefusesTheChannelSaysSo) {
    ConnectDirectly();
    Choose(Page().RadioChannelCombo, "7");
    modemSleeper_.SetAnswer("SL$F?", "2"); // the radio stays where it was
    Press(Page().RadioChannelButton);
    StepUntilJobDone();
    ASSERT_NE(system.CurrentPage(), nullptr);
    EXPECT_EQ(system.CurrentPage()->PageControl, PCForm->NotifyPanel) << "the failure is told";
    EXPECT_EQ(Label(Page().RadioChannelLabel), "2") << "the panel shows the channel the radio reports";
}

// The frequency table opens behind the service access code, in either case, and the gate locks again
// when the exchange ends.
TEST_F(RadioSubPageTest, TheFrequencyTableOpensOnlyBehindTheAccessCode) {
    ConnectDirectly();
    Press(Page().RadioFrequencyButton);
    ASSERT_TRUE(TextKeyboardOpen());
    EXPECT_EQ(EditTextForm->TextEdit->echoMode(), QLineEdit::Password);
    Type("pramlixx");
    EXPECT_TRUE(OnTop(Page().RadioPanel, Page().RadioMenu1));
    EXPECT_FALSE(Page().RadioUnlocked());

    Press(Page().RadioFrequencyButton);
    Type("PRAMLIX");
    EXPECT_TRUE(Page().RadioUnlocked());
    EXPECT_EQ(RadioForm->Session(), &Page().Radio);
    ASSERT_TRUE(Eventually([&] {
        Page().RadioTimerTimer();
        return OnTop(RadioForm->ChannelPanel, RadioForm->ChannelMenu);
    }));
    EXPECT_EQ(Text(RadioForm->FrequencyGrid->item(4, 1)->text()), "450.125000");
    ShellForms::Press(Replacement(RadioForm->ChannelCancelButton));
    EXPECT_TRUE(OnTop(Page().RadioPanel, Page().RadioMenu1));

    Press(Page().RadioBackButton);
    EXPECT_EQ(StepToEnd(), Stage::Ended);
    EXPECT_FALSE(Page().RadioUnlocked()) << "locked again on leaving";
    EXPECT_EQ(RadioForm->ActiveModel(), nullptr);
}

// The start page reached another way than Menu Back: the exchange still ends and gives the receiver back.
TEST_F(RadioSubPageTest, LeavingThePageAnotherWayEndsTheExchange) {
    ConnectDirectly();
    system.Back(true);
    EXPECT_EQ(StepToEnd(), Stage::Ended);
    EXPECT_EQ(holds, (std::vector<bool>{true, false}));
    EXPECT_EQ(Page().Radio.Model(), nullptr);
}

// The guidance thread's cycle waits can be held at a gate, so that its command queue fills.
class GatedCycles : public FastCycles {
public:
    using FastCycles::FastCycles;
    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (milliseconds == GuideThread::kCycleMilliseconds) {
            std::unique_lock<std::mutex> guard(lock_);
            parked_ = closed_;
            gate_.wait_for(guard, std::chrono::seconds(10), [this] { return !closed_; });
            parked_ = false;
        }
        return FastCycles::WaitFor(milliseconds, wait);
    }
    void Close() {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            closed_ = false;
        }
        gate_.notify_all();
    }
    bool Parked() {
        std::lock_guard<std::mutex> guard(lock_);
        return parked_;
    }

private:
    std::mutex lock_;
    std::condition_variable gate_;
    bool closed_ = false;
    bool parked_ = false;
};

class PassThroughExitTest : public GpsPageTest {
protected:
    GatedCycles gated_{clock_};
    platform::ScopedSleeper installedGate_{gated_};
};

// No radio answers through the receiver; the receiver is given back through the real queue, which is
// full when the hold is to be released: the release is sent again until the thread takes it, and then
// the receiver is configured as a rover again.
TEST_F(PassThroughExitTest, TheReceiverIsGivenBackWhenTheQueueIsFull) {
    StartEngine(2);
    Page().TransferSetup(false);
    Page().OpenRadioSetup(0); // not a Topcon Euro: through the receiver at once
    ASSERT_TRUE(Eventually([&] {
        Page().RadioTimerTimer();
        return Page().Radio.CurrentStage() == Stage::Releasing;
    }));
    EXPECT_EQ(Page().Radio.CurrentResult(), RadioSession::Result::NotConnected);
    EXPECT_TRUE(Page().Radio.PassThrough());
    // The receiver's far end reads on its own thread.
    EXPECT_TRUE(Eventually([&] { return peer_.Wrote("set,cur/term/echo,/dev/ser/c\r"); }))
        << "the pass-through was set up";

    gated_.Close();
    ASSERT_TRUE(Eventually([&] { return gated_.Parked(); }));
    int posted = 0;
    while (guide.Thread().Queue().Post(&GuideThread::SetNavTestMode, false))
        ++posted;
    EXPECT_LE(posted, int(GuideThread::kQueueSize));
    for (int step = 0; step < 5; ++step)
        EXPECT_EQ((Page().RadioTimerTimer(), Page().Radio.CurrentStage()), Stage::Releasing);
    EXPECT_TRUE(guide.Thread().ReceiverHold()) << "the thread is parked with the hold on";
    EXPECT_FALSE(peer_.Wrote("set,rover/mode/,off\r"));

    gated_.Open();
    ASSERT_TRUE(Eventually([&] {
        Page().RadioTimerTimer();
        return Page().Radio.CurrentStage() == Stage::Ended;
    }));
    EXPECT_TRUE(Page().Radio.Reconfigured());
    EXPECT_FALSE(guide.Thread().ReceiverHold());
    ASSERT_TRUE(Eventually([&] { return peer_.Wrote("set,rover/mode/,off\r"); }));
    const std::string written = peer_.Written();
    EXPECT_LT(written.find("set,dev/ser/c/echo,/dev/null\r"), written.rfind("set,rover/mode/,off\r"))
        << "the pass-through is ended before the receiver is configured again";
    EXPECT_FALSE(OnTop(Page().RadioBlankPanel, Page().RadioBlankMenu));
    EXPECT_FALSE(system.WaitMessageShown());
}

// The base receiver's radio is not reached; through the receiver, the base is still set up again.
TEST_F(PassThroughExitTest, TheBaseReceiverIsOnlyConfiguredAgain) {
    GPS::Base& home = guide.Data().BaseStations.AddNew();
    home.Name = UString("Home");
    home.Position = UVector::Coord3(8.5, 50.25, 120);
    guide.Data().BaseStations.Current = 0;
    StartEngine(2);
    Page().TransferSetup(false);
    Page().OpenRadioSetup(2);
    ASSERT_TRUE(Eventually([&] {
        Page().RadioTimerTimer();
        return Page().Radio.CurrentStage() == Stage::Ended;
    }));
    EXPECT_EQ(Page().Radio.CurrentResult(), RadioSession::Result::None);
    EXPECT_TRUE(Page().Radio.Reconfigured());
    EXPECT_FALSE(guide.Thread().ReceiverHold());
    EXPECT_FALSE(peer_.Wrote("set,cur/term/echo,/dev/ser/c\r")) << "no pass-through to the base's radio";
}

} // namespace
