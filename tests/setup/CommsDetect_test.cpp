// The serial port detection's probe: the answer's classification, and probes of devices on
// pseudo-terminals that answer at some bauds only. No probe waits for real time to pass.

#include "ProbedDevices.h"

#include "CommsDetect.h"
#include "PortMap.h"
#include "Sleeper.h"
#include "UComm.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The order of the table decides, not the place in the answer: "RE0 and BESTPOS" is a NovAtel
// although the Topcon text comes first. A text has to match whole, so "SYS" without its colon
// finds nothing.
TEST(CommsDetectClassify, TheFirstTextOfTheTableThatTheAnswerHoldsDecides) {
    using namespace CommsDetect;
    const struct {
        const char* reply;
        int32_t kind;
        int32_t family; // given 7 beforehand
    } cases[] = {
        {"", Nothing, 7},
        {"garbage\r\n", Nothing, 7},
        {"\r\nSYS:12.1,0,0*5A\r\n", InterfaceModule, 7},
        {"#BESTPOSA,COM1,0,55.0,FINESTEERING;SOL_COMPUTED*1b\r\n", Receiver, NovatelFamily},
        {"RE007%GRIL 3.2\r\n", Receiver, TopconFamily},
        {"NP0 0\r\n", Receiver, TopconFamily},
        {"xxMP0", Receiver, TopconFamily},
        // The module's answer wins over a receiver's in the same reply, whatever comes first.
        {"#BESTPOSA,... SYS:1", InterfaceModule, 7},
        {"RE0 and BESTPOS", Receiver, NovatelFamily},
        // Letter case counts.
        {"sys:1 bestpos re0", Nothing, 7},
        {"SYS", Nothing, 7},
    };
    for (const auto& c : cases) {
        // The 7 handed in comes back unless a receiver is found, so each row also shows whether
        // the family was set.
        const Finding finding = Classify(c.reply, 7);
        EXPECT_EQ(finding.kind, c.kind) << c.reply;
        EXPECT_EQ(finding.family, c.family) << c.reply;
    }
    // A zero byte in the answer does not hide what follows it.
    const std::string binary("\x00\x01SYS:", 6);
    // The string is built with its length of 6, because a plain literal would end at the leading
    // zero byte and leave nothing to classify.
    EXPECT_EQ(Classify(binary).kind, InterfaceModule);
}

TEST(CommsDetectCandidates, OnlyPortsOfTheMapEachOnceInTheOrderGiven) {
    // 0, 129 and 255 lie outside the map's ports, which end at 128; the second 7 and the second 3
    // are dropped, and the first of each keeps its place.
    EXPECT_EQ(CommsDetect::CandidatePorts({7, 0, 3, 7, 129, 128, 255, 1, 3}),
              (std::vector<uint8_t>{7, 3, 128, 1}));
    EXPECT_TRUE(CommsDetect::CandidatePorts({}).empty());
}

// Probes of devices mapped to ports 11 to 14.
class CommsDetectProbe : public ::testing::Test {
protected:
    // Maps the port to the device's path and makes the device known to the sleeper, so both have
    // to happen before the probe starts. Devices are held by pointer, so a returned reference
    // stays valid when the vector grows.
    ProbedDevice& Device(uint8_t port, std::map<uint32_t, std::string> answers) {
        devices_.push_back(std::make_unique<ProbedDevice>(port, std::move(answers)));
        map_.Set(port, devices_.back()->Path());
        sleeper_.Add(*devices_.back());
        return *devices_.back();
    }
    // A probe run to its end.
    static std::unique_ptr<UCommsDetect> Run(uint8_t port) {
        auto probe = std::make_unique<UCommsDetect>(port);
        UEventFlag finished;
        // Set before Start(), so a quick probe cannot end unnoticed. The call uses a local flag by
        // reference, which is why Stop() comes before the return.
        probe->SetFinished([&finished](UCommsDetect&) { finished.Set(); });
        EXPECT_TRUE(probe->Start());
        EXPECT_TRUE(finished.Wait(10000));
        EXPECT_TRUE(probe->Stop(10000));
        return probe;
    }

    // The order of the members matters: each scoped installer follows the object it installs and
    // is destroyed before it.
    platform::PortMap map_;
    platform::ScopedPortMap mapped_{map_};
    ProbeSleeper sleeper_;
    platform::ScopedSleeper installed_{sleeper_};
    std::vector<std::unique_ptr<ProbedDevice>> devices_;
};

TEST_F(CommsDetectProbe, ASilentDeviceGetsTheProbeTextAtEachBaudInTurn) {
    ProbedDevice& silent = Device(11, {});
    const auto probe = Run(11);
    const std::string text = "\rsys?*x\nlog bestposa once\rprint,/par/rcv/ver/main\r";
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {115200, text}, {19200, text}, {9600, text}, {4800, text}};
    EXPECT_EQ(silent.Received(), expected);
    EXPECT_EQ(silent.Leftover(), "") << "nothing but the probe text";
    EXPECT_EQ(probe->Kind(), CommsDetect::Nothing);
    EXPECT_EQ(probe->Baud(), 0u);
    EXPECT_FALSE(probe->RunResult());
    // Each baud's wait for the answer went through the sleeper.
    EXPECT_EQ(sleeper_.Requests(), (std::vector<uint32_t>{2000, 2000, 2000, 2000}));
    EXPECT_FALSE(sleeper_.TimedOut());
}

// The probe stops at the first baud with a known answer, so the number of tries follows from the
// order 115200, 19200, 9600, 4800: an answer at 9600 alone takes three. The garbage row tries all
// four, the last with an answer of 20000 bytes.
TEST_F(CommsDetectProbe, WhatAnswersAndAtWhichBaud) {
    const struct {
        const char* name;
        std::map<uint32_t, std::string> answers;
        int32_t kind;
        int32_t family;
        uint32_t baud;
        size_t probes; // bauds tried
    } cases[] = {
        {"interface module at 19200 only",
         {{19200, "\r\nSYS:12.10,0,1*40\r\n"}},
         CommsDetect::InterfaceModule,
         0,
         19200,
         2},
        {"NovAtel at 115200",
         {{115200, "<OK\r\n#BESTPOSA,COM2,0,70.5,FINESTEERING,2174,1;SOL_COMPUTED*2a\r\n"}},
         CommsDetect::Receiver,
         CommsDetect::NovatelFamily,
         115200,
         1},
        {"both in one answer",
         {{9600, "#BESTPOSA,COM1;x*00\r\nSYS:1*00\r\n"}},
         CommsDetect::InterfaceModule,
         0,
         9600,
         3},
        {"Topcon at 4800",
         {{4800, "RE00A GRIL\r\n"}},
         CommsDetect::Receiver,
         CommsDetect::TopconFamily,
         4800,
         4},
        {"garbage at every baud",
         {{115200, "\xff\xfe"}, {19200, "?"}, {9600, "~~~"}, {4800, std::string(20000, 'x')}},
         CommsDetect::Nothing,
         0,
         0,
         4},
    };
    // Each row gets a port and device of its own, as the earlier devices stay mapped until the
    // fixture ends.
    uint8_t port = 11;
    for (const auto& c : cases) {
        ProbedDevice& device = Device(port, c.answers);
        const auto probe = Run(port);
        EXPECT_EQ(probe->Kind(), c.kind) << c.name;
        EXPECT_EQ(probe->Family(), c.family) << c.name;
        EXPECT_EQ(probe->Baud(), c.baud) << c.name;
        EXPECT_EQ(probe->RunResult(), c.kind != CommsDetect::Nothing) << c.name;
        EXPECT_EQ(device.Received().size(), c.probes) << c.name;
        ++port;
    }
    EXPECT_FALSE(sleeper_.TimedOut());
}

TEST_F(CommsDetectProbe, APortThatDoesNotOpenIsNoFind) {
    // The port is in the map, so the failure comes from opening the path and not from a missing
    // entry.
    map_.Set(20, "/nonexistent/ttyUSB9");
    const auto probe = Run(20);
    EXPECT_EQ(probe->Kind(), CommsDetect::Nothing);
    EXPECT_TRUE(sleeper_.Requests().empty()) << "nothing written, nothing waited for";
}

TEST_F(CommsDetectProbe, AStopRequestEndsTheWaitAndNoFurtherBaudIsTried) {
    ProbedDevice& silent = Device(11, {});
    auto probe = std::make_unique<UCommsDetect>(11);
    // The request comes from inside the first baud's wait, when the probe text has already been
    // sent; hence one entry received, not none.
    sleeper_.SetOnWait([&] { probe->RequestStop(); });
    UEventFlag finished;
    probe->SetFinished([&finished](UCommsDetect&) { finished.Set(); });
    ASSERT_TRUE(probe->Start());
    // The finished call also comes when the probe was asked to stop.
    EXPECT_TRUE(finished.Wait(10000));
    EXPECT_TRUE(probe->Stop(10000));
    EXPECT_EQ(silent.Received().size(), 1u);
    EXPECT_EQ(probe->Kind(), CommsDetect::Nothing);
}

TEST_F(CommsDetectProbe, TheFinishedCallRunsOnceOnTheProbesThreadAfterTheLastBaud) {
    Device(11, {{9600, "SYS:"}});
    auto probe = std::make_unique<UCommsDetect>(11);
    std::vector<std::pair<uint32_t, bool>> calls;
    const std::thread::id self = std::this_thread::get_id();
    UEventFlag ended;
    probe->SetFinished([&](UCommsDetect& finished) {
        // Runs on the probe's thread. The list is read after Stop() has returned, so it needs no
        // lock, and a second call before the thread's end would show as a second entry.
        calls.emplace_back(finished.Baud(), std::this_thread::get_id() != self);
        ended.Set();
    });
    ASSERT_TRUE(probe->Start());
    ASSERT_TRUE(ended.Wait(10000));
    ASSERT_TRUE(probe->Stop(10000));
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, bool>>{{9600, true}}));
}

} // namespace
