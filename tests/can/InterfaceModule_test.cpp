// The interface module's text link, against a scripted module on a pseudo-terminal.

#include "PCManager.h"
#include "PointerSink.h"
#include "Process.h"
#include "UPlatform.h"
#include "Sleeper.h"
#include "UClock.h"
#include "UShellServices.h"

#include "CANTestDoubles.h"
#include "InterfaceModulePeer.h"
#include "TempFolderTest.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// These lines carry *X where other lines have their two sum digits. The numbers in the link's
// lines are hexadecimal.
const std::string kStart = "\rVERSION?*X\rVERSION?*X\rREPEAT:1f4,SYS?*X\rBEEP:96*X\r";
// What every (re)opening sends after the start text: the identifier table cleared, then the empty
// request to node 0.
const std::string kReset = ModuleLine("CANB:") + ModuleLine("CAN:1,0,0");

// Writes down each pointer action as text, so a test can compare a whole sequence, its order
// included.
class RecordingPointer : public PointerSink {
public:
    bool GetGeometry(PointerGeometry& geometry) override {
        // The geometry is filled in either way, but the result says whether there is a window to
        // act on. Tests clear Shown to play a missing one.
        geometry = Geometry;
        return Shown;
    }
    void Move(int x, int y) override { Events.push_back("move " + Point(x, y)); }
    void Press(int x, int y) override { Events.push_back("press " + Point(x, y)); }
    void Release(int x, int y) override { Events.push_back("release " + Point(x, y)); }
    void Release() override { Events.push_back("release"); }

    // The window's left, top, width and height come first, then the width and height of the
    // screen. Keys are placed within the window and touches on the screen.
    PointerGeometry Geometry{0, 0, 800, 600, 1024, 768};
    bool Shown = true;
    std::vector<std::string> Events;

private:
    static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

// Makes a module for the serial number 16 and no other, so an announcement with any other number
// adds nothing.
CAN::Module_Ordanix* MakeAngle(uint32_t low, uint32_t high) {
    return high == 0 && low == 16 ? new TestOwnModule(16) : nullptr;
}

class InterfaceModuleTest : public TempFolderTest {
protected:
    static constexpr uint8_t kPort = 3;

    void SetUp() override {
        TempFolderTest::SetUp();
        // Starts the fake clock at 100 s, so that a time stamp taken from it cannot be mistaken
        // for an unset 0.
        clock_.SetMonotonicMicroseconds(100000000);
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
        // The sink and the factory are in place before the manager is made, and TearDown puts the
        // former ones back.
        previousSink_ = PointerSink::Set(&pointer_);
        previousFactory_ = CAN::Module_Ordanix::SetFactory(&MakeAngle);
        pc_ = std::make_unique<PCManager>();
        PCManagerSetup setup;
        setup.Com = UCommPortSetup(kPort, 115200);
        // This just configures the port. The link opens with the first service.
        pc_->ApplySetup(setup);
    }
    void TearDown() override {
        // The manager goes first, because its destructor still sends the stop text over an open
        // link and needs the peer, the clock and the sleeper alive.
        pc_.reset();
        CAN::Module_Ordanix::SetFactory(previousFactory_);
        PointerSink::Set(previousSink_);
        platform::SetExecutablePathOverride("");
        TempFolderTest::TearDown();
    }

    // Opens the link and takes what the opening sent.
    void Open() {
        // The opening service returns false although the link is then open, so IsConnected is what
        // tells success.
        EXPECT_FALSE(pc_->ServiceInterface());
        ASSERT_TRUE(pc_->IsConnected());
        ASSERT_EQ(module_.Receive(kStart.size() + kReset.size()), kStart + kReset);
    }
    // Sends lines, then a marker line (a touch calibration), and serves the link until the marker has
    // been handled.
    void Deliver(const std::vector<std::string>& raw) {
        for (const std::string& bytes : raw)
            module_.Send(bytes);
        // A new number for each call, so that a marker left over from an earlier call cannot end
        // the wait too soon.
        ++marker_;
        char text[32];
        std::snprintf(text, sizeof text, "TOUCHCAL:%x,0,0,0", unsigned(marker_));
        module_.SendLine(text);
        // The bytes cross a pseudo-terminal and may take several services to arrive. Lines are
        // handled in order, so once the marker shows, those sent before it have been dealt with.
        // It overwrites the touch calibration, which a test of that must allow for.
        ASSERT_TRUE(Eventually([&] {
            pc_->ServiceInterface();
            return pc_->Setup->TouchCalibration[0] == marker_;
        }));
    }
    void DeliverLine(const std::string& text) { Deliver({ModuleLine(text)}); }

    // The clock and the sleeper are declared before the scopes that install them, so they exist
    // first and outlive them.
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource scopedClock_{clock_};
    platform::RecordingSleeper sleeper_;
    platform::ScopedSleeper scopedSleeper_{sleeper_};
    InterfaceModulePeer module_{kPort};
    RecordingPointer pointer_;
    PointerSink* previousSink_ = nullptr;
    CAN::Module_Ordanix::Factory previousFactory_ = nullptr;
    std::unique_ptr<PCManager> pc_;
    int marker_ = 0;
};

TEST_F(InterfaceModuleTest, OpeningSendsTheStartTextAndResetsTheBuses) {
    EXPECT_FALSE(pc_->IsConnected());
    Open();
    EXPECT_TRUE(pc_->State->LinkOpen);
    EXPECT_TRUE(pc_->State->Supervised);
    EXPECT_FALSE(pc_->State->Reported);
    // The supervision time counts from the opening, not from the first SYS line.
    EXPECT_EQ(pc_->State->AliveTime, TickMicroseconds());
}

TEST_F(InterfaceModuleTest, NoPortOrSimulatedCanOpensNothing) {
    PCManagerSetup none;
    pc_->ApplySetup(none);
    EXPECT_FALSE(pc_->ServiceInterface());
    EXPECT_FALSE(pc_->IsConnected());
    PCManagerSetup setup;
    setup.Com = UCommPortSetup(kPort, 115200);
    pc_->ApplySetup(setup);
    // A flag outside the fixture, so it has to be cleared again here or later tests would find it
    // set.
    CanSimulated = true;
    EXPECT_FALSE(pc_->ServiceInterface());
    CanSimulated = false;
    EXPECT_FALSE(pc_->IsConnected());
    EXPECT_EQ(module_.Drain(), "");
}

TEST_F(InterfaceModuleTest, FramesGoOutAsLinesWithTheirSums) {
    Open();
    const uint8_t data[12] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
    // Built with 8 bytes and then given a length of 12, to show that the line claims and carries
    // no more than 8.
    CAN::Frame tooLong(CAN::ID(3, 5), 0, 8, data);
    tooLong.Length = 12;
    // An identifier is written as its upper 11 and lower 18 bits: 0xEF1D01 splits into 3b and
    // 31d01. A remote frame ends in f and loses its length and data, even when a length of 4 was
    // given.
    const struct {
        uint8_t port;
        CAN::Frame frame;
        std::string text;
    } cases[] = {
        {0, CAN::Frame(CAN::ID(16, 0x1D01), 0, 2, data), "CAN:10,1d01,2,0011"},
        {1, CAN::Frame(CAN::ID(0xEF1D01u), 0, 8, data), "CAN1:3b,31d01,8,0011223344556677"},
        {0, CAN::Frame(CAN::ID(0), 1, 0), "CAN:0,0,f"},
        {0, CAN::Frame(CAN::ID(1, 0x1D01), 0, 0), "CAN:1,1d01,0"},
        {1, CAN::Frame(CAN::ID(0x7FF, 0x3FFFF), 1, 4, data), "CAN1:7ff,3ffff,f"},
        {0, tooLong, "CAN:3,5,8,0011223344556677"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(pc_->SendFrame(c.port, c.frame));
        EXPECT_EQ(module_.ReceiveThrough("\r"), ModuleLine(c.text));
    }
}

// A far end that stops reading: the frames wait whole and go out with the services once it reads again;
// the one the full queue could not take is reported in the link's state.
TEST_F(InterfaceModuleTest, FramesTheFarEndDoesNotReadYetWaitAndTheDroppedOnesAreReported) {
    Open();
    // The number goes into the data high byte first, so its eight hex digits in the line read the
    // same as %08x prints them.
    const auto numbered = [](uint32_t n) {
        const uint8_t data[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        return CAN::Frame(CAN::ID(16, 0x1D01), 0, 4, data);
    };
    uint32_t n = 0;
    // Ends at the first refusal: frames 0 to n - 1 were accepted and frame n was not.
    while (n < 100000 && pc_->SendFrame(0, numbered(n)))
        ++n;
    // Tells a refusal from simply reaching the loop's limit.
    ASSERT_LT(n, 100000u) << "the port never stopped taking lines";
    EXPECT_EQ(pc_->State->DroppedLines, 0u) << "reported by the service";
    pc_->ServiceInterface();
    EXPECT_EQ(pc_->State->DroppedLines, 1u);
    char text[32];
    std::snprintf(text, sizeof text, "CAN:10,1d01,4,%08x", unsigned(n - 1));
    const std::string last = ModuleLine(text);
    std::string heard;
    // Reading makes room in the terminal and the service fills it again, so both must take turns
    // until the queue is empty. The last accepted line arriving complete at the end shows that the
    // waiting lines were not cut off.
    ASSERT_TRUE(Eventually([&] {
        heard += module_.Drain();
        pc_->ServiceInterface();
        return heard.size() >= last.size() && heard.compare(heard.size() - last.size(), last.size(), last) == 0;
    }));
    // The refused frame is accepted now, and the count of dropped lines stays at 1.
    EXPECT_TRUE(pc_->SendFrame(0, numbered(n)));
    EXPECT_EQ(pc_->State->DroppedLines, 1u);
}

TEST_F(InterfaceModuleTest, CommandsCarryAtMostThreeHundredCharactersAndFailWhileClosed) {
    EXPECT_FALSE(pc_->SendCommand("WIN:1"));
    Open();
    EXPECT_TRUE(pc_->SendCommand("WIN:1"));
    // The sum is the low byte of the characters before the star: those of WIN:1 add up to 0x159,
    // hence 59.
    EXPECT_EQ(module_.ReceiveThrough("\r"), "WIN:1*59\r");
    const std::string longText(400, 'A');
    EXPECT_TRUE(pc_->SendCommand(longText.c_str()));
    // The cut comes before the sum, so the shortened line is still valid. The call returns true
    // although a quarter of the text was lost.
    EXPECT_EQ(module_.ReceiveThrough("\r"), ModuleLine(std::string(300, 'A')));
}

TEST_F(InterfaceModuleTest, OnlyTheLastQueuedCommandIsSent) {
    Open();
    // There is room for one waiting command and the second replaces the first. The second service
    // shows that a command goes out once and is then forgotten.
    pc_->QueueCommand("BEEP:25");
    pc_->QueueCommand("BEEP:1f4");
    pc_->ServiceInterface();
    pc_->ServiceInterface();
    EXPECT_EQ(module_.ReceiveThrough("\r"), ModuleLine("BEEP:1f4"));
    EXPECT_EQ(module_.Drain(), "");
}

TEST_F(InterfaceModuleTest, SupplyVoltagesVersionAndTouchCalibration) {
    Open();
    // Moves the clock away from the opening, so that AliveTime can match only if the SYS line
    // renewed it.
    clock_.Advance(3000000);
    DeliverLine("SYS:0,0,4c4,1f4");
    // Voltages come in hundredths: 0x4c4 is 1220 and so 12.2 V, and 0x1f4 is 500 and so 5 V.
    EXPECT_DOUBLE_EQ(pc_->State->SupplyVoltage1, 12.2);
    EXPECT_DOUBLE_EQ(pc_->State->SupplyVoltage2, 5.0);
    EXPECT_TRUE(pc_->State->Reported);
    EXPECT_EQ(pc_->State->AliveTime, TickMicroseconds());
    // Sent without DeliverLine, whose marker is a calibration line itself and would overwrite
    // these values. The wait is on the fourth one.
    module_.SendLine("TOUCHCAL:10,20,ffff,7");
    ASSERT_TRUE(Eventually([&] {
        pc_->ServiceInterface();
        return pc_->Setup->TouchCalibration[3] == 7;
    }));
    EXPECT_EQ(pc_->Setup->TouchCalibration[0], 0x10);
    EXPECT_EQ(pc_->Setup->TouchCalibration[2], 0xFFFF);
    DeliverLine("VERSION:12345678");
    EXPECT_EQ(pc_->State->Version, 0x12345678u);
}

TEST_F(InterfaceModuleTest, BadOrMalformedLinesChangeNothing) {
    Open();
    // Sets known voltages first, so that a bad line that got through would show as a change.
    DeliverLine("SYS:0,0,4c4,1f4");
    const std::vector<std::string> bad = {
        "SYS:0,0,100,100*00\r",             // wrong sum
        "SYS:0,0,100,100\r",                // no "*" and a sum that is not 0
        ModuleLine("SYS:0,0,100"),          // a field missing
        ModuleLine("SYS:0,0,10000,100"),    // five digits
        ModuleLine("SYS:0,0,1g0,100"),      // no number
        ModuleLine("SYS:0,0,,100"),         // empty field
        ModuleLine("KEY:"),                 // no key bits
        ModuleLine("TOUCH:1,2,3,4"),        // a field missing
        ModuleLine("CAN:10,1d01,4,0011"),   // fewer data bytes than the length
        ModuleLine("CAN:800,1d01,0"),       // standard part wider than 11 bits
        ModuleLine("CAN:10,40000,0"),       // extension wider than 18 bits
        ModuleLine("CAN:10,1d01,2,0x11"),   // broken pair
        ModuleLine("CAN:0,1d01,4,1000000"), // announcement with a half pair
        ModuleLine("NOISE:1,2,3"),          // unknown keyword
        ModuleLine("   "),                  // nothing
        std::string(700, 'B') + "\r",       // too long: cut at 600 and dropped by its sum
    };
    // The marker goes behind all of them, so its arrival also shows that the reader finds its way
    // back after the overlong line.
    Deliver(bad);
    EXPECT_DOUBLE_EQ(pc_->State->SupplyVoltage1, 12.2);
    EXPECT_DOUBLE_EQ(pc_->State->SupplyVoltage2, 5.0);
    EXPECT_EQ(pc_->State->KeyBits, 0);
    EXPECT_TRUE(pointer_.Events.empty());
    EXPECT_EQ(pc_->OwnBus().Modules().Count(), 0u);
}

TEST_F(InterfaceModuleTest, ControlCharactersAndBytesAboveZAreDropped) {
    Open();
    std::string line = ModuleLine("SYS:0,0,4c4,1f4");
    // Put in after the sum was made. The line is accepted only if the reader drops these
    // characters before it adds up.
    line.insert(2, "\x01\n\t");
    Deliver({line});
    EXPECT_DOUBLE_EQ(pc_->State->SupplyVoltage1, 12.2);
    line = ModuleLine("SYS:0,0,1f4,1f4");
    // All four lie above z, and { is the very next one after it. The voltage differs from the line
    // before, so an ignored line would be noticed.
    line.insert(4, "~{\x7f\xe9");
    Deliver({line});
    EXPECT_DOUBLE_EQ(pc_->State->SupplyVoltage1, 5.0);
}

TEST_F(InterfaceModuleTest, ALineWithoutStarPassesOnlyWhenItsSumIsZero) {
    Open();
    // "KEY:1," and filler characters that bring the sum to a multiple of 256; the filler is a field of
    // its own, which the key line does not read.
    std::string text = "KEY:1,";
    unsigned sum = 0;
    for (unsigned char c : text)
        sum += c;
    // The outer remainder turns a need of 256 into 0. KEY:1, adds up to 0x180, so 128 are needed
    // here and the loop adds @ twice.
    unsigned need = (256 - sum % 256) % 256;
    while (need > 0) {
        // Takes 0x40 at a time while at least 0x20 stays for the next character. A smaller rest
        // would have to be a control character, which the reader drops.
        const unsigned c = need >= 0x20 + 0x40 ? 0x40 : need;
        ASSERT_GE(c, 0x20u);
        text += char(c);
        need -= c;
    }
    // KEY:2 adds up to 0x155 and has no star, so it is refused.
    Deliver({"KEY:2\r", text + "\r"});
    EXPECT_EQ(pc_->State->KeyBits, 1);
}

TEST_F(InterfaceModuleTest, CanLinesReachTheManagerOfTheirBus) {
    Open();
    auto* iso = new TestIsoModule(1);
    // The bus's list takes the module, and the test does not delete it.
    pc_->IsoBus().Add(iso);
    DeliverLine("CAN1:3b,31d01,2,00ff");
    ASSERT_EQ(iso->Received.size(), 1u);
    EXPECT_EQ(iso->Received[0].Identifier.Value(), 0xEF1D01u);
    EXPECT_EQ(iso->Received[0].Length, 2);
    EXPECT_EQ(iso->Received[0].Data[0], 0x00);
    EXPECT_EQ(iso->Received[0].Data[1], 0xFF);
    EXPECT_EQ(pc_->OwnBus().Modules().Count(), 0u);

    // A standard part of 0 with four data bytes announces a module. The bytes 10 00 00 00 are the
    // number 16, low byte first, which the factory accepts, and the extension 1d01 becomes its
    // node.
    DeliverLine("CAN:0,1d01,4,10000000");
    ASSERT_EQ(pc_->OwnBus().Modules().Count(), 1u);
    auto* angle = static_cast<TestOwnModule*>(pc_->OwnBus().Modules().Get(0));
    EXPECT_EQ(angle->Node, 0x1D01u);
    DeliverLine("CAN:10,1d01,f");
    ASSERT_EQ(angle->Received.size(), 1u);
    EXPECT_EQ(angle->Received[0].Remote, 1);
    EXPECT_EQ(angle->Received[0].Length, 0);
    EXPECT_EQ(iso->Received.size(), 1u);
}

TEST_F(InterfaceModuleTest, KeysPressTheSoftButtonsAlongTheBottom) {
    Open();
    // Eight buttons share the window's width and the press lands in the middle of one, at seven
    // eighths of the height. Bit 2 of 800 x 600 gives 250,525. With several bits the lowest wins:
    // 6 presses button 1. The last window adds its corner: 100 + 192 and 40 + 672.
    const struct {
        PointerGeometry window;
        std::string bits;
        std::string press;
    } cases[] = {
        {{0, 0, 800, 600, 800, 600}, "4", "250,525"},    {{0, 0, 800, 600, 800, 600}, "1", "50,525"},
        {{0, 0, 800, 600, 800, 600}, "80", "750,525"},   {{0, 0, 800, 600, 800, 600}, "6", "150,525"},
        {{0, 0, 800, 600, 800, 600}, "ff04", "250,525"}, {{100, 40, 1024, 768, 1280, 1024}, "2", "292,712"},
    };
    for (const auto& c : cases) {
        pointer_.Geometry = c.window;
        pointer_.Events.clear();
        DeliverLine("KEY:" + c.bits);
        EXPECT_EQ(pointer_.Events, (std::vector<std::string>{"move " + c.press, "press " + c.press}))
            << c.bits;
        EXPECT_TRUE(pc_->State->KeyDown);
        pointer_.Events.clear();
        // Letting go releases wherever the pointer is, without a position.
        DeliverLine("KEY:0");
        EXPECT_EQ(pointer_.Events, std::vector<std::string>{"release"});
        EXPECT_FALSE(pc_->State->KeyDown);
    }
    // A second KEY:0 does nothing, since no key is held down any more.
    pointer_.Events.clear();
    DeliverLine("KEY:0");
    EXPECT_TRUE(pointer_.Events.empty());
    // No window to take it: nothing.
    pointer_.Shown = false;
    DeliverLine("KEY:1");
    EXPECT_TRUE(pointer_.Events.empty());
    EXPECT_FALSE(pc_->State->KeyDown);
}

TEST_F(InterfaceModuleTest, TouchReportsMoveAndPressInScreenPixels) {
    Open();
    pointer_.Geometry = {0, 0, 800, 600, 1024, 768};
    // The third and fourth fields are fractions of 0x10000 across the whole screen: 0x8000 of 1024
    // is 512 and 0x4000 of 768 is 192. The window's 800 x 600 plays no part.
    DeliverLine("TOUCH:11,22,8000,4000,1");
    EXPECT_EQ(pointer_.Events, (std::vector<std::string>{"move 512,192", "press 512,192"}));
    EXPECT_EQ(pc_->State->TouchRaw1, 0x11);
    EXPECT_EQ(pc_->State->TouchRaw2, 0x22);
    pointer_.Events.clear();
    DeliverLine("TOUCH:11,22,8000,4000,1");
    EXPECT_TRUE(pointer_.Events.empty()) << "same place, still pressed";
    // A new place while still pressed moves the pointer without pressing again.
    DeliverLine("TOUCH:11,22,c000,4000,1");
    EXPECT_EQ(pointer_.Events, std::vector<std::string>{"move 768,192"});
    pointer_.Events.clear();
    DeliverLine("TOUCH:11,22,c000,4000,0");
    EXPECT_EQ(pointer_.Events, std::vector<std::string>{"release 768,192"});
    EXPECT_EQ(pc_->State->PreviousTouchPressed, 0);

    // Starts from the current setup, so the port stays the same and the link remains open.
    PCManagerSetup setup = *pc_->Setup;
    setup.TouchDisabled = true;
    pc_->ApplySetup(setup);
    pointer_.Events.clear();
    DeliverLine("TOUCH:11,22,100,100,1");
    EXPECT_TRUE(pointer_.Events.empty());
    // With touch switched off the position is still kept in the state, and just the pointer is
    // left alone.
    EXPECT_EQ(pc_->State->TouchX, 0x100);
}

TEST_F(InterfaceModuleTest, TenSecondsWithoutSysCloseTheLinkAndLogTheTimeOut) {
    Open();
    // One millisecond short of the limit, which is reached at exactly 10 s. The SYS line below
    // starts the count anew.
    clock_.Advance(9999000);
    pc_->ServiceInterface();
    EXPECT_TRUE(pc_->IsConnected());
    DeliverLine("SYS:0,0,4c4,1f4");
    clock_.Advance(9999000);
    pc_->ServiceInterface();
    EXPECT_TRUE(pc_->IsConnected());
    clock_.Advance(1000);
    pc_->ServiceInterface();
    EXPECT_FALSE(pc_->IsInterfacePortOpen());
    EXPECT_FALSE(pc_->State->Supervised);
    EXPECT_FALSE(pc_->State->Reported);
    // The log is not written by the service itself, so the test has to wait for it before reading
    // the file.
    ASSERT_TRUE(FlushTimeoutLogs(10000));
    // The time in the log is 9.999 + 9.999 + 0.001 = 19.999 s after the start, shown without the
    // fraction.
    const std::string log = ReadBytes(dir_ / "Log" / "OrdanixTimeout_CAN.txt");
    // The fake clock's wall time started at 2020/01/01 00:00:00.
    EXPECT_EQ(log, "2020/01/01 00:00:19\r\n10.000s\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "OrdanixTimeout_CAN.txt"));

    // The next service opens it again, and the buses are discovered anew.
    pc_->ServiceInterface();
    EXPECT_TRUE(pc_->IsConnected());
    EXPECT_EQ(module_.Receive(kStart.size() + kReset.size()), kStart + kReset);
}

TEST_F(InterfaceModuleTest, IdentifierTableOfEightEntries) {
    Open();
    const auto expectLine = [&](const std::string& text) {
        EXPECT_EQ(module_.ReceiveThrough("\r"), ModuleLine(text));
    };
    // The line names the entry, then the two parts of the identifier, all in hexadecimal.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_TRUE(pc_->AddFilter(CAN::ID(16, 0x1D01 + i)));
        char text[32];
        std::snprintf(text, sizeof text, "CANB:%x,10,%x", unsigned(i), unsigned(0x1D01 + i));
        expectLine(text);
    }
    EXPECT_FALSE(pc_->AddFilter(CAN::ID(16, 0x1E01)));
    // Already in the table: this succeeds without sending anything, even though the table is full.
    EXPECT_TRUE(pc_->AddFilter(CAN::ID(16, 0x1D03)));
    EXPECT_EQ(module_.Drain(), "");

    EXPECT_TRUE(pc_->RemoveFilter(CAN::ID(16, 0x1D03)));
    // 0x1D03 took the third place, so entry 2 is cleared. The entries after it do not move up.
    expectLine("CANB:2,0,0");
    EXPECT_FALSE(pc_->RemoveFilter(CAN::ID(16, 0x1D03)));
    // An identifier behind the free entry is entered a second time.
    EXPECT_TRUE(pc_->AddFilter(CAN::ID(16, 0x1D05)));
    // The search stops at the free entry 2 before it reaches 0x1D05 in entry 4.
    expectLine("CANB:2,10,1d05");
    // An empty identifier clears the whole table with one line, and the next one entered starts at
    // 0 again.
    EXPECT_TRUE(pc_->RemoveFilter(CAN::ID()));
    expectLine("CANB:");
    EXPECT_TRUE(pc_->AddFilter(CAN::ID(16, 0x1E01)));
    expectLine("CANB:0,10,1e01");
}

TEST_F(InterfaceModuleTest, ChangedPortClosesTheLinkAndTheNextServiceOpensTheNewOne) {
    Open();
    Pty other;
    module_.Map(4, other.Path());
    PCManagerSetup setup = *pc_->Setup;
    setup.Com = UCommPortSetup(4, 115200);
    pc_->ApplySetup(setup);
    // Applying the setup closes the old port at once, but the new one waits for the next service.
    EXPECT_FALSE(pc_->IsInterfacePortOpen());
    EXPECT_FALSE(pc_->State->LinkOpen);
    pc_->ServiceInterface();
    EXPECT_TRUE(pc_->IsConnected());
    EXPECT_EQ(other.Receive(kStart.size()), kStart);
}

TEST_F(InterfaceModuleTest, TheServiceRunsTheLinkAndTheOwnBusDiscovery) {
    // Unlike ServiceInterface alone, the whole service also runs the discovery on the own bus and
    // returns true.
    EXPECT_TRUE(pc_->Service());
    const std::string discovery = ModuleLine("CAN:3b,31d01,2,0010") + ModuleLine("CAN:3b,31e01,2,0010") +
                                  ModuleLine("CAN:3a,2ff00,0") + ModuleLine("CAN:0,0,f");
    EXPECT_EQ(module_.Receive(kStart.size() + kReset.size() + discovery.size()), kStart + kReset + discovery);
    // Lines that arrive are handled within the same service.
    module_.SendLine("CAN:0,1d01,4,10000000");
    ASSERT_TRUE(Eventually([&] {
        pc_->Service();
        return pc_->OwnBus().Modules().Count() == 1;
    }));
}

TEST_F(InterfaceModuleTest, ALinkThatLostItsOpenFlagSaysGoodbyeBeforeItCloses) {
    Open();
    // Left waiting on purpose: closing must discard it and not carry it over to the reopened link.
    pc_->QueueCommand("BEEP:25");
    pc_->State->LinkOpen = false;
    EXPECT_FALSE(pc_->ServiceInterface());
    EXPECT_EQ(module_.ReceiveThrough("\r", 2000ms), "\r");
    EXPECT_EQ(module_.ReceiveThrough("\r"), "REPEAT:0,SYS?*X\r");
    // The cycle does not wait out the pause; the port closes once it has passed.
    EXPECT_TRUE(pc_->IsInterfacePortOpen());
    // The pause lasts 500 ms on the clock. At 499 the port is still open, and the next millisecond
    // lets one service close it and open it again.
    clock_.Advance(499000);
    EXPECT_FALSE(pc_->ServiceInterface());
    EXPECT_TRUE(pc_->IsInterfacePortOpen());
    clock_.Advance(1000);
    pc_->ServiceInterface();
    EXPECT_TRUE(pc_->IsConnected()) << "closed, then opened again";
    EXPECT_EQ(module_.Receive(kStart.size() + kReset.size()), kStart + kReset);
    EXPECT_EQ(module_.Drain(), "") << "the queued beep was dropped";
    // The wait was counted over the services, and none of it was slept.
    EXPECT_TRUE(sleeper_.Requests().empty());
}

TEST_F(InterfaceModuleTest, DestructionSaysGoodbyeOnTheOpenLink) {
    Open();
    pc_.reset();
    EXPECT_EQ(module_.Receive(std::string(PCManager::kStopText).size()), PCManager::kStopText);
    // No further service can follow a destructor, so here the pause is a real sleep request of 500
    // ms, which the recording sleeper notes down.
    EXPECT_EQ(sleeper_.Requests(), std::vector<uint32_t>{500});
}

class BluetoothLinkTest : public InterfaceModuleTest {
protected:
    void SetUp() override {
        InterfaceModuleTest::SetUp();
        module_.Map(5, bluetooth_.Path());
        // Copies the setup so that the interface module's own port is kept beside the Bluetooth
        // one.
        PCManagerSetup setup = *pc_->Setup;
        setup.ComBT = UCommPortSetup(5, 9600);
        pc_->ApplySetup(setup);
    }
    void DeliverBT(const std::string& text) {
        // On this link the marker is a VERSION line. It is written in decimal but read as
        // hexadecimal, so a count of 10 arrives as 0x10, and the comparison converts the same way.
        bluetooth_.Send(ModuleLine(text) + ModuleLine("VERSION:" + std::to_string(++marker_)));
        ASSERT_TRUE(Eventually([&] {
            pc_->ServiceBluetooth();
            return pc_->State->BTVersion == uint32_t(std::stoul(std::to_string(marker_), nullptr, 16));
        }));
    }

    // Destroyed before the fixture's own members, which is harmless because TearDown has already
    // ended the manager by then.
    Pty bluetooth_;
};

TEST_F(BluetoothLinkTest, CommandLinesBecomeFramesOfPortTwo) {
    EXPECT_FALSE(pc_->ServiceBluetooth());
    EXPECT_EQ(bluetooth_.Receive(kStart.size()), kStart) << "no module reset on this link";
    auto* first = new TestOwnModule(1);
    pc_->BluetoothBus().Modules().Add(first);
    // Ten bytes arrive and the frame keeps the first eight. It gets the fixed identifier 0xEF0000,
    // which is also the one that goes out as CMDW0 below.
    DeliverBT("CMDR0:00112233445566778899");
    ASSERT_EQ(first->Received.size(), 1u);
    EXPECT_EQ(first->Received[0].Identifier.Value(), 0xEF0000u);
    EXPECT_EQ(first->Received[0].Length, 8);
    EXPECT_EQ(first->Received[0].Data[7], 0x77);
    DeliverBT("CAN:10,1d01,1,aa");
    ASSERT_EQ(first->Received.size(), 2u);
    EXPECT_EQ(first->Received[1].Identifier, CAN::ID(16, 0x1D01));

    const uint8_t data[2] = {0xAB, 0xCD};
    EXPECT_TRUE(pc_->SendFrame(2, CAN::Frame(CAN::ID(0xEF0000u), 0, 2, data)));
    EXPECT_EQ(bluetooth_.ReceiveThrough("\r"), ModuleLine("CMDW0:abcd"));
    // Remote and empty frames are reported as sent, yet no line goes out for them.
    EXPECT_TRUE(pc_->SendFrame(2, CAN::Frame(CAN::ID(0xEF0000u), 1, 0)));
    EXPECT_TRUE(pc_->SendFrame(2, CAN::Frame(CAN::ID(0xEF0000u), 0, 0)));
    EXPECT_EQ(bluetooth_.Drain(), "");
}

TEST_F(BluetoothLinkTest, TenSecondsWithoutSysCloseTheLinkWithoutALog) {
    pc_->ServiceBluetooth();
    // One field is enough here, while the interface module's link ignores a SYS line with a field
    // missing.
    DeliverBT("SYS:1");
    EXPECT_TRUE(pc_->State->BTReported);
    clock_.Advance(10000000);
    pc_->ServiceBluetooth();
    EXPECT_FALSE(pc_->State->BTSupervised);
    EXPECT_FALSE(pc_->State->BTReported);
    // Waiting for pending logs first makes sure that the missing file was never written and is not
    // merely late.
    ASSERT_TRUE(FlushTimeoutLogs(10000));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Log" / "OrdanixTimeout_CAN.txt"));
}

} // namespace
