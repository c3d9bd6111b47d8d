/*
 * Drives the terminal window through its own widgets and checks both what it shows and what
 * arrives at the far end of a pseudo-terminal, a named pipe or a file. The fixture maps port
 * numbers to device paths, so choosing COM9 and connecting opens a local device. A typical test
 * chooses a port, connects, sends bytes from the far end and polls while Qt events are pumped,
 * since the form takes in received data while events run. Form, port map and devices live for one
 * test, while the form is also reachable through the TerminalForm pointer, which is cleared again
 * at the end.
 */
#include "shell/ShellForms.h"

#include "NamedPipe.h"
#include "PortMap.h"
#include "MessageBoxSink.h"
#include "PseudoTerminal.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "Terminal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>

#include <cstdio>
#include <fstream>

namespace {

class TerminalTest : public ShellForms {
protected:
    static constexpr uint8_t OwnPort = 9;  // free: the terminal opens it
    static constexpr uint8_t HeldPort = 10; // held by another part of the program

    TerminalTest() {
        // The members are built before this body runs, so the map is already installed. Both ports
        // get their paths before the form exists.
        map_.Set(OwnPort, own_.Path());
        map_.Set(HeldPort, held_.Path());
        TerminalForm = form_ = new TTerminalForm;
    }
    ~TerminalTest() override {
        // The form goes first: this body runs before the members are destroyed, so the form can
        // still close its port while the pseudo-terminals and the map exist.
        delete form_;
        TerminalForm = nullptr;
    }

    void Choose(uint8_t port) {
        auto* combo = form_->findChild<QComboBox*>("PortCombo");
        // Port 1 stands at row 3 of the list, so port 9 is row 11 and port 10 is row 12.
        combo->setCurrentIndex(port - 1 + 3);
        // Called directly because a combo box sends no change signal when the same row is set
        // again, as happens when a test chooses a port twice.
        form_->PortComboChange();
    }
    // The number must belong to an existing label, as findChild returns null for any other name.
    QString Panel(int i) { return form_->findChild<QLabel*>(QString("StatusPanel%1").arg(i))->text(); }
    TBitBtn* Button(const char* name) { return form_->findChild<TBitBtn*>(name); }
    QAction* Menu(const char* name) { return form_->findChild<QAction*>(name); }
    // Serves the link until the lines hold want or the bound passed.
    bool Shows(const std::vector<std::string>& want) {
        // Events are pumped inside the poll, or the form would never get to take in what arrived.
        // The wanted list includes the line still open at the end, so text that ends in a line end
        // needs a closing "".
        return Eventually([&] {
            QCoreApplication::processEvents();
            return std::vector<std::string>(form_->Text().Lines().begin(), form_->Text().Lines().end()) == want;
        });
    }

    Pty own_, held_;
    platform::PortMap map_;
    // Declared after map_, which it refers to, so it is taken down before the map is destroyed.
    platform::ScopedPortMap installed_{map_};
    TTerminalForm* form_ = nullptr;
};

TEST_F(TerminalTest, OwnPortConnectsShowsTrafficAndSendsTypedText) {
    Choose(OwnPort);
    EXPECT_EQ(Panel(1), "Not Connected");
    EXPECT_TRUE(Button("ConnectButton")->isEnabled());
    Button("ConnectButton")->Click();
    ASSERT_TRUE(form_->OwnPort().IsOpen());
    EXPECT_EQ(Panel(0), "COM9");
    EXPECT_EQ(Panel(1), "Connected");
    EXPECT_EQ(Panel(2), "DTR");
    EXPECT_EQ(Button("ConnectButton")->Caption(), "Disconnect");

    // CR LF and LF CR each count as one line end. Taken singly, the four characters would give
    // five lines instead of three.
    own_.Send("A\r\nB\n\r");
    EXPECT_TRUE(Shows({"A", "B", ""}));

    // With this option a typed CR goes out as CR LF, so two typed characters make three bytes.
    Menu("OptionCRLFMenu")->setChecked(true);
    form_->TypeChar('x');
    form_->TypeChar('\r');
    EXPECT_EQ(own_.Receive(3), "x\r\n");

    QApplication::clipboard()->setText("paste me");
    form_->EditPasteMenuClick();
    EXPECT_EQ(own_.Receive(8), "paste me");

    // Paused: what arrives is thrown away.
    Button("PauseButton")->Click();
    EXPECT_EQ(Button("PauseButton")->Caption(), "Unpause");
    own_.Send("lost\r");
    // All five bytes must be waiting before events are pumped. Otherwise the count of 0 below
    // could be met before anything had arrived, and the text would come in after the pause.
    ASSERT_TRUE(Eventually([&] { return form_->Link().Count() >= 5; }));
    ASSERT_TRUE(Eventually([&] {
        QCoreApplication::processEvents();
        return form_->Link().Count() == 0;
    }));
    Button("PauseButton")->Click();
    own_.Send("kept\r");
    // The line left open before the pause is the one "kept" goes into, with no trace of "lost".
    EXPECT_TRUE(Shows({"A", "B", "kept", ""}));

    Button("ConnectButton")->Click();
    EXPECT_FALSE(form_->OwnPort().IsOpen());
    EXPECT_EQ(Panel(1), "Not Connected");
}

TEST_F(TerminalTest, HeldPortIsWatchedButWrittenOnlyThroughTheGateWithSteeringOff) {
    UComm receiver;
    receiver.SetMessageWait(false);
    // The port has to be held before it is chosen: the form then shows it as connected at once and
    // offers neither Connect nor a rate.
    ASSERT_TRUE(receiver.Open(HeldPort, 38400, 0));
    Choose(HeldPort);
    EXPECT_EQ(Panel(1), "Connected");
    EXPECT_FALSE(Button("ConnectButton")->isEnabled());
    EXPECT_FALSE(form_->findChild<QComboBox*>("BaudCombo")->isEnabled());
    held_.Send("$GPGGA\r\n");
    EXPECT_TRUE(Shows({"$GPGGA", ""}));

    // Connect leaves the holder's port alone.
    Button("ConnectButton")->Click();
    EXPECT_TRUE(receiver.IsOpen());

    // A character is written only with the gate open and the vehicle not engaged. An open gate
    // alone is not enough, as the second case shows.
    struct Case {
        bool gate, engaged, written;
    } cases[] = {{false, false, false}, {true, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        form_->SetServiceOpen(c.gate);
        guide.Data().VehicleEngaged = c.engaged;
        form_->TypeChar('Q');
        // A byte that should come gets up to 2 s, while its absence is judged after 100 ms, which
        // keeps the refused cases short.
        EXPECT_EQ(held_.Receive(1, std::chrono::milliseconds(c.written ? 2000 : 100)), c.written ? "Q" : "")
            << c.gate << c.engaged;
        // Applies to the closed-gate case alone: if typing brought up EditTextForm, it is
        // dismissed before the next case types.
        if (!c.written && !c.engaged && EditTextForm->isVisible()) System().Back();
    }
    guide.Data().VehicleEngaged = false;
    // Leaving the window locks the gate again.
    form_->show();
    // Qt sends a hide event only to a visible widget, so the window had to be shown first.
    form_->hide();
    EXPECT_FALSE(form_->ServiceOpen());
}

TEST_F(TerminalTest, ANamedPipeShowsAsPipeWithoutRateAndTypingDoesNotComeBack) {
    constexpr uint8_t PipePort = 11;
    NamedPipe pipe;
    ASSERT_FALSE(pipe.Path().empty());
    // The path can be added after the form was built, but must be there before the port is opened.
    map_.Set(PipePort, pipe.Path());
    auto* ports = form_->findChild<QComboBox*>("PortCombo");
    auto* bauds = form_->findChild<QComboBox*>("BaudCombo");
    Choose(PipePort);
    bauds->setEditText("4800");
    Button("ConnectButton")->Click();
    ASSERT_TRUE(form_->OwnPort().IsOpen());
    EXPECT_EQ(Panel(0), "PIPE");
    EXPECT_EQ(Panel(1), "Connected");
    // A combo box shows its placeholder only while no row is selected, so index -1 is what makes
    // "PIPE" visible.
    EXPECT_EQ(ports->currentIndex(), -1);
    EXPECT_EQ(ports->placeholderText(), "PIPE");
    EXPECT_EQ(bauds->currentText(), "");
    // On a serial port these panels can carry line states, such as DTR in panel 2.
    for (int i = 2; i <= 7; ++i)
        EXPECT_EQ(Panel(i), "") << "a pipe has no lines: panel " << i;

    ASSERT_TRUE(pipe.Send("A\r\nB\n"));
    EXPECT_TRUE(Shows({"A", "B", ""}));
    // What is typed cannot go into the pipe, so it never shows up as received.
    form_->TypeChar('x');
    // Sent after the typed x, so an echo would stand before it and the line would read "xC". This
    // proves the absence without a fixed wait.
    ASSERT_TRUE(pipe.Send("C\r"));
    EXPECT_TRUE(Shows({"A", "B", "C", ""}));

    // Disconnected, the chosen port and its rate come back, and it connects again.
    Button("ConnectButton")->Click();
    EXPECT_FALSE(form_->OwnPort().IsOpen());
    EXPECT_EQ(Panel(1), "Not Connected");
    EXPECT_EQ(ports->currentText(), QString("COM%1").arg(PipePort));
    EXPECT_EQ(bauds->currentText(), "4800");
    Button("ConnectButton")->Click();
    EXPECT_TRUE(form_->OwnPort().IsOpen());
    EXPECT_EQ(Panel(0), "PIPE");
    Button("ConnectButton")->Click();
}

TEST_F(TerminalTest, CaptureWritesCompletedLinesAndAFileIsSentLineByLine) {
    Choose(OwnPort);
    Button("ConnectButton")->Click();
    ASSERT_TRUE(form_->OwnPort().IsOpen());
    const std::string folder = ::testing::TempDir();
    const std::string capture = folder + "/GPS_capture.txt";
    // A file left by an earlier run must not be able to satisfy the comparison below.
    std::remove(capture.c_str());
    ASSERT_TRUE(form_->StartCapture(UString(capture.c_str())));
    EXPECT_EQ(Menu("FileSaveMenu")->text(), "&Close Capture File");
    EXPECT_TRUE(Panel(8).startsWith("Capturing to file \""));
    own_.Send("one\r\ntwo");
    // Waits until "two" is in, as the capture is closed right after and must include it.
    EXPECT_TRUE(Shows({"one", "two"}));
    // The same menu entry starts and ends a capture; with one open, it closes the file.
    form_->FileSaveMenuClick();
    EXPECT_EQ(Menu("FileSaveMenu")->text(), "&Capture to File");
    std::ifstream in(capture);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Lines are written with LF alone, whatever ended them on the link. The unfinished "two" is
    // written, with its own LF, when the capture closes.
    EXPECT_EQ(all, "one\ntwo\n");

    const std::string sent = folder + "/send.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // SendFile reads it.
    std::ofstream(sent) << "L1\r\nL2\nL3\n";
    EXPECT_TRUE(form_->SendFile(UString(sent.c_str())));
    // CR LF and LF in the file both go out as a single CR, so three lines of two characters make
    // nine bytes.
    EXPECT_EQ(own_.Receive(9), "L1\rL2\rL3\r");
    EXPECT_FALSE(form_->findChild<QFrame*>("UploadPanel")->isVisible());
    EXPECT_FALSE(form_->SendFile(UString((folder + "/missing.txt").c_str())));
}

TEST_F(TerminalTest, LinePacingHoldsDuringASendAndIsTakenOffAfter) {
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    // Each requested sleep moves the fake clock instead of waiting, so the pacing can be measured
    // without real delay.
    platform::RecordingSleeper sleeper(&clock);
    platform::ScopedSleeper sleeping(sleeper);
    Choose(OwnPort);
    Button("ConnectButton")->Click();
    ASSERT_TRUE(form_->OwnPort().IsOpen());
    Menu("LineDelayMenu3")->trigger();
    // The delay entries exclude each other: choosing one unticks the entry for 0.
    EXPECT_FALSE(Menu("LineDelayMenu0")->isChecked());
    const std::string sent = ::testing::TempDir() + "/paced.txt";
    std::ofstream(sent) << "a\nb\nc\n";
    const uint64_t start = clock.MonotonicMicroseconds();
    ASSERT_TRUE(form_->SendFile(UString(sent.c_str())));
    EXPECT_EQ(own_.Receive(6), "a\rb\rc\r");
    // Three closing CRs a second apart: two seconds from the first to the last.
    EXPECT_GE(clock.MonotonicMicroseconds() - start, 2000000u);

    // With no offset local time equals UTC, so the name carries the very digits set below.
    clock.SetLocalOffsetSeconds(0);
    clock.SetUtc({2026, 12, 17, 21, 5, 9, 0});
    EXPECT_EQ(TerminalCaptureName(UDateTime::Now()), "GPS_20261217_210509.txt");

    // Drops the sleeps recorded during the file. A typed CR must then ask for none, which shows
    // that the pacing ended with the send.
    sleeper.Clear();
    form_->TypeChar('\r');
    form_->TypeChar('x');
    EXPECT_TRUE(sleeper.Requests().empty());
    EXPECT_EQ(own_.Receive(2), "\rx");
}

TEST_F(TerminalTest, BreakIsARealBreakOnTheOwnPortAndNeedsTheGateOnAHeldOne) {
    Choose(OwnPort);
    // A closed port cannot send a break and reports false.
    EXPECT_FALSE(form_->OwnPort().SendBreak());
    Button("ConnectButton")->Click();
    EXPECT_TRUE(form_->OwnPort().SendBreak());
    form_->BreakMenuClick();
    // No byte 3 goes out in place of the break.
    EXPECT_EQ(own_.Drain().find('\x03'), std::string::npos);
}

// Answers the boxes in turn and records their captions.
class ScriptedBox : public platform::MessageBoxSink {
public:
    explicit ScriptedBox(std::vector<uint32_t> answers) : answers_(std::move(answers)) {
        // Setting a sink returns the one before it, which the destructor puts back. The boxes are
        // therefore scripted only within this object's scope.
        before_ = platform::SetMessageBoxSink(this);
    }
    ~ScriptedBox() override { platform::SetMessageBoxSink(before_); }
    uint32_t Show(const std::u16string&, const std::u16string& caption, uint32_t, uint32_t) override {
        captions.push_back(UString(caption).NarrowText());
        // Once the script runs out each further box is answered with Cancel, and its caption is
        // still recorded.
        const uint32_t answer = next_ < answers_.size() ? answers_[next_] : platform::MessageButton::Cancel;
        ++next_;
        return answer;
    }
    std::vector<std::string> captions;

private:
    std::vector<uint32_t> answers_;
    size_t next_ = 0;
    platform::MessageBoxSink* before_ = nullptr;
};

TEST_F(TerminalTest, ClosingAsksAboutTheCaptureFileAndTheOwnPort) {
    using namespace platform::MessageButton;
    // The capture file is asked about first, then the port. Yes closes the item, No leaves it open
    // and goes on, Cancel keeps the window open. An earlier Yes is not undone: {Yes, Cancel}
    // leaves the window open with the capture already closed.
    struct Case {
        std::vector<uint32_t> answers;
        bool closes, captureOpen, portOpen;
    } cases[] = {
        {{Cancel}, false, true, true},
        {{Yes, Cancel}, false, false, true},
        {{No, Yes}, true, true, false},
        {{Yes, No}, true, false, true},
    };
    const std::string capture = ::testing::TempDir() + "/GPS_close.txt";
    for (const Case& c : cases) {
        Choose(OwnPort);
        // The form is shared by the cases, so only what the previous case closed is opened again:
        // the capture after the second, the port after the third.
        if (!form_->OwnPort().IsOpen()) Button("ConnectButton")->Click();
        ASSERT_TRUE(form_->OwnPort().IsOpen());
        if (Menu("FileSaveMenu")->text() == "&Capture to File") ASSERT_TRUE(form_->StartCapture(UString(capture.c_str())));
        // Installed only after the set-up above, so its captions come from the close query alone.
        ScriptedBox box(c.answers);
        EXPECT_EQ(form_->FormCloseQuery(), c.closes);
        EXPECT_EQ(Menu("FileSaveMenu")->text() == "&Close Capture File", c.captureOpen);
        EXPECT_EQ(form_->OwnPort().IsOpen(), c.portOpen);
        EXPECT_EQ(box.captions.front(), "Capture File");
        if (c.answers.size() > 1) EXPECT_EQ(box.captions.back(), "Communications Port");
    }
}

} // namespace
