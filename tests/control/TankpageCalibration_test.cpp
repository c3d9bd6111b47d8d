// The service panel's calibration file against a scripted multi-purpose controller on the virtual bus,
// with the guidance thread running: saves append, a load writes the module's last line to the box in order, another serial number loads nothing.

#include "TankPage.h"

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "KorvexCalibrationFile.h"
#include "SimulatedKorvex.h"
#include "Sleeper.h"
#include "TempFolderTest.h"
#include "TimeSource.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace {

constexpr uint32_t kBoxSerial = 0x13050001;

// The bus and the clock come before the façade, which makes its transport from the bus chosen.
struct BusAndClock {
    BusAndClock() { CAN::TransportSelection::SelectVirtualBus(bus); }
    ~BusAndClock() { CAN::TransportSelection::Clear(); }
    CAN::VirtualBus bus;
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time{clock};
    CycleSleeper sleeper{clock};
    platform::ScopedSleeper installed{sleeper};
    RunModes modes;
};

class CalibrationTest : protected BusAndClock, public TankPageTest {
protected:
    void SetUp() override {
        modes.Simulate(false);
        InterfaceOnly = false;
        guide.Data().Interface.Setup->KorvexGuard = "0x5AA5";
        Implement().Setup().Korvex.Serial = kBoxSerial;
        page_->SetCalibrationFilePath(UString(File().c_str()));
        box_.AsServiceBox(kBoxSerial, 1000);
        box_.Start();
        ASSERT_TRUE(guide.Start());
        ASSERT_TRUE(sleeper.WaitUntil([](uint32_t woken, uint32_t timedOut) { return woken + timedOut >= 3; }))
            << "the thread never opened the bus";
    }
    void TearDown() override {
        guide.Stop();
        EXPECT_TRUE(guide.Thread().Stop(10000));
        box_.Stop();
    }

    std::string File() const { return (folder_.Path() / "Korvex.csv").string(); }
    std::string Text() const {
        std::ifstream file(File(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
    // Until the box the thread last served meets the condition, cycle by cycle.
    bool WaitBox(const std::function<bool(const RunningCopy::ServiceBox&)>& condition) {
        for (int i = 0; i < 3000; ++i) {
            {
                GuideMain::RunningAccess running = guide.Running();
                if (condition(running.Box())) return true;
            }
            const uint32_t next = sleeper.Waits() + 1;
            if (!sleeper.WaitUntil([next](uint32_t woken, uint32_t timedOut) { return woken + timedOut >= next; }))
                return false;
        }
        return false;
    }
    bool WaitTaken(uint16_t reg, size_t count) {
        for (int i = 0; i < 3000; ++i) {
            if (box_.ValuesOf(reg).size() >= count) return true;
            const uint32_t next = sleeper.Waits() + 1;
            if (!sleeper.WaitUntil([next](uint32_t woken, uint32_t timedOut) { return woken + timedOut >= next; }))
                return false;
        }
        return false;
    }
    static bool Reported(const RunningCopy::ServiceBox& box) { return box.Present && box.GainsReported; }
    std::vector<RegisterPair> GainWrites() const {
        std::vector<RegisterPair> gains;
        for (const RegisterPair& pair : box_.Taken())
            if (pair.reg >= 0x5012 && pair.reg <= 0x5020) gains.push_back(pair);
        return gains;
    }

    ScopedTempFolder folder_;
    ServedKorvex box_{bus};
};

TEST_F(CalibrationTest, SavesAppendAndALoadWritesTheLastLineToTheBoxInOrder) {
    box_.Claim();
    ASSERT_TRUE(WaitBox(Reported)) << "the gains were never reported";
    Push(page_->KorvexCalSaveButton);
    EXPECT_FALSE(MessageShown());
    EXPECT_EQ(Text(), "04869,00001,1000,1001,1002,1003,1004,1005,1006,1007\r\n");

    // A second save of other gains (as from another calibration of the same box), then a load.
    uint16_t gains[KorvexCalibrationFile::kGains];
    for (uint16_t i = 0; i < 8; ++i)
        gains[i] = uint16_t(500 + i);
    ASSERT_TRUE(KorvexCalibrationFile(UString(File().c_str())).Append(kBoxSerial, gains));
    Push(page_->KorvexCalLoadButton);
    EXPECT_EQ(Message(), "Current Calibration Values Loaded Ok");
    CloseMessage();
    ASSERT_TRUE(WaitTaken(0x5020, 1)) << "the writes never reached the box";
    const std::vector<RegisterPair> written = GainWrites();
    ASSERT_EQ(written.size(), 8u);
    for (size_t n = 0; n < written.size(); ++n) {
        EXPECT_EQ(written[n].reg, 0x5012 + 2 * n) << n;
        EXPECT_EQ(written[n].value, 500 + n) << n;
    }

    // The box's image now holds them, and a save appends them.
    ASSERT_TRUE(WaitBox([](const RunningCopy::ServiceBox& box) { return box.Gains[7] == 507; }));
    Push(page_->KorvexCalSaveButton);
    EXPECT_EQ(Text(), "04869,00001,1000,1001,1002,1003,1004,1005,1006,1007\r\n"
                      "04869,00001,500,501,502,503,504,505,506,507\r\n"
                      "04869,00001,500,501,502,503,504,505,506,507\r\n");
}

// Lines of other modules load nothing, and nothing is written to the box.
TEST_F(CalibrationTest, AnotherSerialNumberLoadsNothing) {
    box_.Claim();
    ASSERT_TRUE(WaitBox(Reported));
    std::ofstream(File(), std::ios::binary) << "04869,00002,1,2,3,4,5,6,7,8\r\n"
                                            << "04869,00001,1,2,3,4\r\n";
    Push(page_->KorvexCalLoadButton);
    EXPECT_EQ(Message(), "Current Calibration Values NOT Loaded Ok");
    CloseMessage();
    // Several cycles on: none of the gains was written.
    const uint32_t later = sleeper.Waits() + 20;
    ASSERT_TRUE(sleeper.WaitUntil([later](uint32_t woken, uint32_t timedOut) { return woken + timedOut >= later; }));
    EXPECT_TRUE(GainWrites().empty());
}

} // namespace
