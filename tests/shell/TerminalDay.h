#pragma once

// The whole terminal in the test process, worked through its window as an operator works it: the program's
// start-up (the forms, the system manager, the engine, the run screen drawn with OpenGL under Xvfb), then
// clicks and keys on the named controls and the keypads. The peers are real: the vehicle simulator's
// receiver writes NMEA into a pseudo-terminal that the port map gives the receiver's port, the steering
// controller is simulated on the virtual bus, corrections come from a caster on 127.0.0.1.
//
// Time: the guidance thread runs on the fake clock in lock-step with the simulated world (WorldSleeper).
// The test's thread is the GUI thread; it plays the window's 50 ms timer on the same clock, one tick for
// every 50 ms the world has moved on, so that a minute of driving takes no minute of waiting.

#include "GLTestApplication.h"

#include "CANModule.h"

#include "GPSFarm.h"
#include "GUI_GPSMenu.h"
#include "GUI_Main.h"
#include "GUIView.h"
#include "Gpsmain.h"
#include "MainScreenView.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "PhraseWords.h"
#include "PortMap.h"
#include "QtPrinterCanvas.h"
#include "UPrinter.h"
#include "Process.h"
#include "PseudoTerminal.h"
#include "RGButton.h"
#include "ReaderPort.h"
#include "RecordingMessageBox.h"
#include "ScopedEnv.h"
#include "SimulatedSteeringController.h"
#include "SteeringScenario.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TempFolderTest.h"
#include "TerminalForms.h"
#include "TestPaths.h"
#include "TimeSource.h"
#include "UComm.h"
#include "UShellServices.h"
#include "UiText.h"
#include "VehicleSimulator.h"
#include "WorldSleeper.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <QApplication>
#include <QComboBox>
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <typeinfo>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The lock-step sleeper, with the pauses of the program's other threads (the trail's durability writer,
// a port's close) kept off the world's clock: they give the processor away for a moment of real time
// instead, so that only the world's steps and the GUI thread move the clock.
class DaySleeper : public WorldSleeper {
public:
    using WorldSleeper::WorldSleeper;
    void Sleep(uint32_t milliseconds) override {
        // The GUI thread's pauses (the close's wait for the threads) pass on the clock and give the
        // other threads a moment of real time too.
        if (std::this_thread::get_id() == owner_) WorldSleeper::Sleep(milliseconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds > 0 ? 1 : 0));
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
};

// The section switch box on the own bus, as the operator has it in the cab: it claims its address when
// the program asks who is there and reports its switch word every 250 ms: the six section switches on
// automatic and the master switch as the operator set it.
class SectionSwitchBox {
public:
    static constexpr uint8_t kNode = 0x80;
    static constexpr uint32_t kFromBox = 0x0CEF1C80;
    static constexpr uint16_t kSwitchRegister = 26;
    static constexpr uint16_t kAutomatic = 0x3F00;
    static constexpr uint16_t kMaster = 0x0080;

    explicit SectionSwitchBox(CAN::VirtualBus& bus) : endpoint_(bus) {}
    bool master = false;
    bool heard = false; // the program has sent something

    // One step of the world at the time (s).
    void Service(double seconds) {
        CAN::Frame frame;
        while (endpoint_.Receive(frame)) {
            (void)frame;
            heard = true;
        }
        // Claimed once the program is on the bus, and again now and then, as a box that was powered up
        // after the program would.
        if (heard && seconds >= nextClaim_) {
            Claim();
            nextClaim_ = seconds + 5;
        }
        if (seconds < next_) return;
        next_ = seconds + 0.25;
        const uint16_t word = uint16_t(kAutomatic | (master ? kMaster : 0));
        const uint8_t data[4] = {uint8_t(kSwitchRegister >> 8), uint8_t(kSwitchRegister), uint8_t(word >> 8),
                                 uint8_t(word)};
        endpoint_.Send(CAN::Frame(CAN::ID(kFromBox), 0, 4, data));
    }

private:
    void Claim() {
        const uint64_t name = CAN::Names::SwitchB;
        uint8_t data[8];
        for (int i = 0; i < 8; ++i)
            data[i] = uint8_t(name >> (8 * i));
        endpoint_.Send(CAN::Frame(CAN::ID(0x18EEFF00u | kNode), 0, 8, data));
    }
    CAN::VirtualBus::Endpoint endpoint_;
    double next_ = 0;
    double nextClaim_ = 0;
};

class TerminalDay : public TempFolderTest {
protected:
    static constexpr uint8_t kReceiverPort = 12; // clear of the ports the defaults name
    static constexpr uint16_t kZone = 33;
    // The field's south-west corner, in grid metres of the zone.
    static UVector::Coord2 Origin() { return VehicleSimulator::GridOf(48.2, 16.4, kZone); }
    static constexpr uint32_t kCycleMilliseconds = GuideThread::kCycleMilliseconds;
    static constexpr uint64_t kClockStart = 100000000;
    static constexpr uint64_t kTickMicroseconds = 50000;

    void SetUp() override {
        TempFolderTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (the test runs under xvfb-run)";
        program_ = dir_ / "program";
        std::filesystem::create_directories(dir_ / "usb");
        media_ = std::make_unique<ScopedEnv>("ORDANIX_MEDIA", (dir_ / "usb").string());
        std::filesystem::create_directories(program_);
        std::filesystem::create_directory_symlink(
            std::filesystem::path(TestPath("program")).parent_path() / "Data", program_ / "Data");
        platform::SetExecutablePathOverride((program_ / "ordanix").string());
        previousBox_ = platform::SetMessageBoxSink(&box);
        // The panel's printer writes PDF files into the program's print folder, as the program's own
        // services set it up.
        const QString printFolder = QString::fromStdString((program_ / "Print").string());
        UPrinter::SetCanvasFactory([printFolder] { return std::make_unique<QtPrinterCanvas>(printFolder); });
        map.Set(kReceiverPort, receiverLine.Path());
        // The ports the defaults name reach nothing of this machine.
        for (const uint8_t port : {6, 7, 8})
            map.Set(port, std::string());
        sleeper.SetStep([this] { Step(); });
        sim.receiver.Zone = kZone;
        sim.SetNoise(0.01, 7);
        // The scenarios' tractor (SteeringScenario.h), standing at the field's south-west corner.
        const SteeringScenario scenario = SteeringScenarios().front();
        sim.vehicle.setup = scenario.tractor;
        sim.vehicle.position = Origin();
        sim.vehicle.heading = 0;
        sim.vehicle.speed = 0;
        sim.Attach(controller, scenario.calibration);
    }
    void TearDown() override {
        Close();
        UPrinter::SetCanvasFactory(nullptr);
        platform::SetMessageBoxSink(previousBox_);
        platform::SetExecutablePathOverride(std::string());
        TempFolderTest::TearDown();
    }

    // ---- the program ----

    // The program's start as its entry does it: the CAN transport chosen, the façade and the system
    // manager, every form, the start-up, the run screen. The window's own timer is stopped: the test's
    // ticks take its place on the fake clock.
    void Open() {
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        CAN::TransportSelection::SelectVirtualBus(bus);
        guide = std::make_unique<GuideMain>();
        system = std::make_unique<SystemManager>();
        InstallSystem(system.get(), guide.get());
        forms = std::make_unique<TerminalForms>();
        forms->Make(QStringList{QString::fromStdString((program_ / "ordanix").string())});
        MainForm->show();
        MainForm->StartSystem();
        MainForm->CreateMainScreen();
        MainForm->Timer->stop();
        QCoreApplication::processEvents();
        lastTick_ = clock.MonotonicMicroseconds();
    }
    // The window closed as the operator closes it; the engine stops and the settings are saved.
    void Close() {
        if (!forms) return;
        if (MainForm != nullptr && MainForm->isVisible()) MainForm->close();
        QCoreApplication::processEvents();
        if (guide) {
            guide->Stop();
            guide->Thread().Stop(10000);
        }
        forms->Release();
        forms.reset();
        system.reset();
        guide.reset();
        InstallSystem(nullptr, nullptr);
        GPSTrail::CloseAppendFile();
        CAN::TransportSelection::Clear();
    }

    // ---- the operator's hands ----

    // The owner-drawn button that took the bitmap button's place, pressed and released.
    void Press(TBitBtn* button) {
        ASSERT_NE(button, nullptr);
        TRGButton* replaced = system->FindButton(button);
        QWidget* target = replaced != nullptr ? static_cast<QWidget*>(replaced) : static_cast<QWidget*>(button);
        ASSERT_TRUE(target->isVisible()) << button->objectName().toStdString() << " is not shown";
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(10, 10));
        QCoreApplication::processEvents();
    }
    // A tap on a widget of the run screen, given with the frames it lies in (outermost first), at its
    // centre, as the pointer reaches it: through the main window.
    void Tap(std::initializer_list<const GUIObject*> chain) {
        ASSERT_TRUE(MainForm->MainScreen) << "no run screen";
        MainScreenView& view = *MainForm->MainScreen;
        float x = 0, y = 0;
        const GUIObject* last = nullptr;
        for (const GUIObject* object : chain) {
            ASSERT_TRUE(object->IsVisible());
            x += object->x;
            y += object->y;
            last = object;
        }
        x += last->width / 2;
        y += last->height / 2;
        const GUIView& v = view.Screen.View;
        const QPoint inView(int(v.ViewX + x * v.ViewWidth / view.Screen.width),
                            int(v.ViewY + v.ViewHeight - y * v.ViewHeight / view.Screen.height));
        const QPoint at = view.Window->mapTo(MainForm, inView);
        QTest::mousePress(MainForm, Qt::LeftButton, {}, at);
        QTest::mouseRelease(MainForm, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    // The run screen's main menu opened, then one of its buttons (or one of a sub-menu's).
    void FromRunScreenMenu(std::initializer_list<const GUIObject*> chain) {
        GUI_Main& screen = MainForm->MainScreen->Screen;
        ASSERT_TRUE(OnTop(nullptr)) << "the run screen";
        if (screen.OpenMenu() == nullptr) Tap({&screen.EngageMenu, &screen.EngageMenu.MenuButton});
        ASSERT_EQ(screen.OpenMenu(), &screen.EngageMenu.MainMenu);
        Tap(chain);
    }
    // A control of a page by its name, wherever the page stack has put its panel.
    template <class T> static T* Named(QWidget* panel, const char* name) {
        T* control = panel != nullptr ? panel->findChild<T*>(name) : nullptr;
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // The tab of a sheet tapped.
    static void ShowSheet(QTabWidget* tabs, QWidget* sheet) {
        ASSERT_NE(tabs, nullptr);
        const int index = tabs->indexOf(sheet);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(tabs->isTabVisible(index));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(tabs->currentIndex(), index);
    }
    static void Touch(QWidget* control) {
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
    }
    // The operator picks an item of a list by its text.
    static void Choose(QComboBox* combo, const QString& text) {
        ASSERT_NE(combo, nullptr);
        const int item = combo->findText(text);
        ASSERT_GE(item, 0) << text.toStdString();
        combo->setCurrentIndex(item);
        emit combo->activated(item);
        QCoreApplication::processEvents();
    }
    bool OnTop(QWidget* page, QWidget* bar = nullptr) const {
        const UDisplayPage* top = system->CurrentPage();
        return top != nullptr && top->PageControl == page && (bar == nullptr || top->BottomBar == bar);
    }
    // A number keyed on the numeric keypad, accepted.
    void KeyNumber(const std::string& value) {
        ASSERT_TRUE(OnTop(EditNumberForm->Panel, EditNumberForm->MenuPanel)) << "no keypad open for " << value;
        EditNumberForm->ValueEdit->setText(QString::fromStdString(value));
        Press(EditNumberForm->AcceptButton);
        ASSERT_FALSE(OnTop(EditNumberForm->Panel, EditNumberForm->MenuPanel)) << value << " refused";
    }
    // Text typed on the keyboard, accepted.
    void KeyText(const std::string& text) {
        ASSERT_TRUE(OnTop(EditTextForm->Panel, EditTextForm->MenuPanel)) << "no keyboard open for " << text;
        EditTextForm->TextEdit->setText(QString::fromStdString(text));
        Press(EditTextForm->AcceptButton);
    }
    // The value box touched, the number keyed.
    void EnterNumber(QWidget* box, const std::string& value) {
        Touch(box);
        KeyNumber(value);
    }
    void EnterText(QWidget* box, const std::string& text) {
        Touch(box);
        KeyText(text);
    }
    // The message page's question answered.
    void Answer(bool accept) {
        ASSERT_TRUE(OnTop(PCForm->NotifyPanel, PCForm->NotifyMenu)) << "no message shown";
        Press(accept ? PCForm->NotifyAcceptButton : PCForm->NotifyCancelButton);
    }
    // The main window's page as a picture in the build folder.
    // The window as a picture in day-artefacts/<name><screenshotSuffix>.png.
    void Screenshot(const std::string& name) {
        QCoreApplication::processEvents();
        std::filesystem::create_directories("day-artefacts");
        MainForm->grab().save(QString::fromStdString("day-artefacts/" + name + screenshotSuffix + ".png"));
    }
    std::string screenshotSuffix; // told apart the pictures of one run from another's

    // ---- texts ----

    // The visible texts of the main window's page that the chosen language leaves in English: each text
    // with a word in it that is neither one of the chosen column's phrases nor one of the operator's own
    // names. None while English is chosen (there is nothing to translate).
    std::vector<std::string> UntranslatedTexts(const std::string& language,
                                               const std::set<QString>& ownNames) const {
        std::vector<std::string> left;
        if (language.empty() || language == "ENGLISH") return left;
        const std::set<QString> words = LanguageWords(QString::fromStdString(language), PhraseTable());
        for (const QString& text : VisibleTexts()) {
            // A tree's row names a farm or a field, its area beside it: "Home  [0.7 Ha]".
            const QString name = text.section(QStringLiteral("  ["), 0, 0);
            if (ownNames.count(text) == 0 && ownNames.count(name) == 0 && LeftInEnglish(text, words))
                left.push_back(text.toStdString());
        }
        return left;
    }
    // What the main window shows now: labels, buttons (the owner-drawn ones' captions too), check boxes,
    // group boxes, tabs and list items, each once.
    static std::set<QString> VisibleTexts() {
        std::set<QString> texts;
        auto add = [&texts](const QString& text) {
            const QString trimmed = text.trimmed();
            if (!trimmed.isEmpty()) texts.insert(trimmed);
        };
        // The run screen's own drawing: the header's boxes and text line, and the alert.
        if (MainForm->MainScreen) {
            GUI_Main& screen = MainForm->MainScreen->Screen;
            for (GUI_Header_Tag* tag : {&screen.Header.Satellites, &screen.Header.Accuracy, &screen.Header.Correction,
                                        &screen.Header.Speed, &screen.Header.Swath, &screen.Header.Coverage})
                for (const GUI_Header_Tag::Row& row : tag->Rows)
                    add(ToQString(row.Text));
            add(ToQString(screen.Header.Text.Caption));
            add(ToQString(screen.Alert.Text));
        }
        for (QWidget* widget : MainForm->findChildren<QWidget*>()) {
            if (!widget->isVisible()) continue;
            if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text());
            else if (auto* button = qobject_cast<TRGButton*>(widget)) add(button->CaptionLines().join(' '));
            else if (auto* check = qobject_cast<QAbstractButton*>(widget)) add(check->text());
            else if (auto* group = qobject_cast<QGroupBox*>(widget)) add(group->title());
            else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabVisible(i)) add(tabs->tabText(i));
            }
        }
        return texts;
    }
    // The phrase table as the program ships it.
    static QString PhraseTable() {
        return QString::fromStdString(
            (std::filesystem::path(TestPath("program")).parent_path() / "Data" / "Language" / "Phrases.txt").string());
    }

    // ---- time ----

    // The world and the window on for so many seconds, or until the condition (looked at after each
    // tick, on this thread) holds. True when it held, or, without one, when the time was driven.
    bool Run(double seconds, const std::function<bool()>& done = nullptr) {
        const uint64_t end = clock.MonotonicMicroseconds() + uint64_t(seconds * 1e6);
        while (clock.MonotonicMicroseconds() < end) {
            const uint64_t next = lastTick_ + kTickMicroseconds;
            if (clock.MonotonicMicroseconds() < next) {
                const uint64_t steps = (next - clock.MonotonicMicroseconds() + kCycleMilliseconds * 1000 - 1) /
                                       (kCycleMilliseconds * 1000);
                if (!sleeper.Run(steps)) return false;
            }
            Tick();
            if (done && done()) return true;
        }
        return !done;
    }
    // One tick of the window's timer, and what it posted.
    void Tick() {
        lastTick_ = clock.MonotonicMicroseconds();
        MainForm->TimerTimer(MainForm->Timer);
        QCoreApplication::processEvents();
    }
    double Seconds() const { return double(clock.MonotonicMicroseconds() - kClockStart) / 1e6; }

    // ---- the world ----

    // One step, on the guidance thread between two cycles: the controller takes what the cycle sent, the
    // tractor drives and the receiver writes; then, within a bound of real time, the port's reader has
    // stored the bytes, so that the next cycle reads them.
    void Step() {
        const int64_t before = StoredPortBytes(kReceiverPort);
        written_ = 0;
        controller.Service();
        controller.AnswerWhoIsThere(listener_);
        switchBox.Service(Seconds());
        sim.Follow();
        track.push_back({Seconds(), sim.vehicle.Antenna(), sim.vehicle.heading, controller.Engaged()});
        if (guide) {
            // The guidance thread is between two cycles: its implement's state stands still.
            const ApplicatorState& applicator = guide->Thread().ImplementNode().State().Applicator;
            if (applicator.ApplicationOn != 0)
                for (uint16_t i = 0; i < 32; ++i)
                    if (applicator.SectionRequest.Test(i)) track.back().sections |= 1u << i;
        }
        if (written_ != 0 && before >= 0) AwaitStoredPortBytes(kReceiverPort, before + int64_t(written_));
    }
    void WriteReceiver(const std::string& bytes) {
        uint64_t dropped = 0;
        DescriptorSink(receiverLine.Master(), &dropped)(bytes);
        written_ += bytes.size() - dropped;
    }
    static std::string Holder() {
        std::lock_guard<std::recursive_mutex> guard(UDeviceManager::Lock());
        UDevicePortType& entry = UDeviceManager::Entry(kReceiverPort - 1u);
        return entry.holder ? typeid(*entry.holder).name() : "none";
    }

    // The antenna at every step, as the simulator drove it.
    struct Moment {
        double time;
        UVector::Coord2 antenna;
        double heading;
        bool engaged; // the controller steers
        // The sections commanded on (what the section valves are sent, the applicator on), bit 0 the left.
        uint32_t sections = 0;
    };
    std::vector<Moment> track;

    std::filesystem::path program_;
    std::unique_ptr<ScopedEnv> media_;
    RunModes modes;
    // The fake clock, away from 0 before anything reads it.
    struct DayClock : platform::FakeTimeSource {
        DayClock() { SetMonotonicMicroseconds(kClockStart); }
    };
    DayClock clock;
    platform::ScopedTimeSource installedClock{clock};
    DaySleeper sleeper{clock, kCycleMilliseconds};
    platform::ScopedSleeper installedSleeper{sleeper};
    platform::PortMap map;
    platform::ScopedPortMap installedMap{map};
    CAN::VirtualBus bus;
    SimulatedSteeringController controller{bus};
    SectionSwitchBox switchBox{bus};
    Pty receiverLine;
    VehicleSimulator sim{clock, [this](const std::string& bytes) { WriteReceiver(bytes); }};
    RecordingMessageBox box;

    std::unique_ptr<GuideMain> guide;
    std::unique_ptr<SystemManager> system;
    std::unique_ptr<TerminalForms> forms;

private:
    CAN::VirtualBus::Endpoint listener_{bus};
    platform::MessageBoxSink* previousBox_ = nullptr;
    uint64_t lastTick_ = 0;
    size_t written_ = 0;
};
