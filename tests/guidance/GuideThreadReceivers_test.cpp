// The guidance thread's receiver and base-station operations and its NTRIP service: the command
// sequences stepped by the cycle on the fake clock, the outcomes the pages read, the base read-backs
// through the façade while the real thread cycles, and the correction client served every cycle against
// a scripted caster on 127.0.0.1.
#include "GuideThread.h"

#include "CasterPeers.h"
#include "FastCycles.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "NmeaText.h"
#include "PortMap.h"
#include "PortRecorder.h"
#include "PseudoTerminal.h"
#include "ScriptedReceiver.h"
#include "Sleeper.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Outcome = GuideThread::Outcome;

constexpr uint8_t kVehiclePort = 41;
constexpr uint8_t kImplementPort = 42;
constexpr uint8_t kCorrectionPort = 43;

// The guidance engine with the vehicle receiver (and the base receiver, which shares its port) on a
// pseudo-terminal; the test runs the cycles itself, 20 ms of the fake clock apart.
class ReceiverCycle : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(vehicle_.Path().empty());
        map_.Set(kVehiclePort, vehicle_.Path());
        map_.Set(kImplementPort, implement_.Path());
        clock_.SetMonotonicMicroseconds(1000000000);
        SimulateMode = false;
        CanSimulated = true;
        main_.Ports.At(0).settings = UCommPortSetup(kVehiclePort, 115200);
        main_.Receivers.At(0).Type = 1; // Topcon Euro
        main_.BaseReceiver.Type = 1;
        main_.BaseReceiver.RadioPort = 2;
        main_.BaseReceiver.RadioBaud = 9600;
        main_.BaseReceiver.OutputMessage.GPS.Port = 2; // the radio port: no output configuration
        GPS::Base& base = main_.BaseStations.Item(main_.BaseStations.AppendNew());
        base.Position = UVector::Coord3(8.0 + 5.0 / 60, 50.0 + 10.0 / 60, 123.5);
        Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
        // Open already, so that the poll does not end a session of its own first.
        ASSERT_TRUE(Thread().Receiver(0)->GetPort()->Open(kVehiclePort, 115200, 0));
        Cycle();
        recorder_.Take();
    }
    GuideThread& Thread() { return main_.Thread(); }
    void Cycle() {
        clock_.Advance(20000);
        Thread().Cycle();
    }
    void Cycles(uint32_t milliseconds) {
        for (uint32_t t = 0; t < milliseconds; t += 20)
            Cycle();
    }
    // Cycles (the first drains the request) until the slot's operation has ended, at most a minute of
    // the fake clock.
    Outcome RunToEnd(uint32_t slot) {
        Cycle();
        for (int i = 0; i < 3000 && Thread().ReceiverOutcome(slot) == Outcome::Running; ++i)
            Cycle();
        return Thread().ReceiverOutcome(slot);
    }
    Pty vehicle_;
    PtyDrain drain_{vehicle_.Master()};
    Pty implement_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installedClock_{clock_};
    RunModes modes_;
    PortRecorder recorder_{clock_, kVehiclePort};
    GuideMain main_;
};

// Each request type of the GPS page runs its operation; the result is the operation's own.
TEST_F(ReceiverCycle, RequestTypesRunTheirOperations) {
    struct Case {
        int32_t type;
        Outcome outcome;
        std::function<bool(const std::string&)> written;
    };
    const auto contains = [](const char* text) {
        return [text](const std::string& written) { return written.find(text) != std::string::npos; };
    };
    const auto nothing = [](const std::string& written) { return written.empty(); };
    const std::vector<Case> cases = {
        {0, Outcome::Succeeded, contains("em,,jps/MP:0.2\r")},
        {9, Outcome::Succeeded, contains("em,,jps/MP:0.2\r")},
        {6, Outcome::Succeeded, contains("em,,/msg/nmea/GGA:0.2\rem,,/msg/nmea/VTG:0.2\r")},
        {5, Outcome::Succeeded, contains("set,/par/reset,yes\r")},
        // Ending the session is sent, but the request is never reported accepted.
        {1, Outcome::Failed, contains("\rout,,nmea/ZDA:1.0\rout,,jps/RP:1.0\r")},
        {2, Outcome::Failed, nothing}, // no sleep schedule outside the L-band modes
        {3, Outcome::Failed, nothing}, // the Omnistar port only on a GMS200
        {4, Outcome::Failed, nothing},
    };
    for (const Case& c : cases) {
        GPS::OEM& receiver = *Thread().Receiver(0);
        receiver.sentenceSeen = 1;
        receiver.grilPosition = 1;
        ASSERT_TRUE(main_.ReceiverCommand(0, c.type));
        EXPECT_EQ(RunToEnd(0), c.outcome) << "type " << c.type;
        const std::string written = recorder_.Take();
        EXPECT_TRUE(c.written(written)) << "type " << c.type << ": " << written;
        EXPECT_EQ(receiver.grilPosition, c.type == 4 ? 1 : 0) << "type " << c.type;
        EXPECT_EQ(receiver.sentenceSeen, c.type == 4 ? 1 : 0) << "type " << c.type;
    }
    EXPECT_TRUE(main_.ReceiverCommand(1, 0)); // the implement receiver's
    EXPECT_FALSE(main_.ReceiverCommand(2, 0));
    EXPECT_FALSE(Thread().ReceiverCommand(2, 0));
}

// The memory reset's pauses are steps of later cycles: the cycle itself never sleeps, and the page learns
// how the reset ended.
TEST_F(ReceiverCycle, TheMemoryResetsPausesAreCyclesAndItsOutcomeIsReal) {
    platform::RecordingSleeper sleeper(&clock_);
    platform::ScopedSleeper installed(sleeper);
    ASSERT_TRUE(main_.ResetReceiver(0));
    Cycle();
    EXPECT_EQ(Thread().ReceiverOutcome(0), Outcome::Running);
    EXPECT_EQ(recorder_.Take(), "\r%Set the default baud rate to 19200%set,/par/dev/ser/a/rate&def,19200\r");
    EXPECT_EQ(RunToEnd(0), Outcome::Succeeded);
    EXPECT_EQ(recorder_.TakeGroups(), (std::vector<std::string>{"1000|set,/par/dev/ser/b/rate&def,19200\r",
                                                                "2000|%NVRAM reset%init,/dev/nvm/a\r"}));
    EXPECT_TRUE(sleeper.Requests().empty());

    // The implement receiver's port is not open: the reset cannot go out, and says so.
    ASSERT_TRUE(main_.ResetReceiver(1));
    EXPECT_EQ(RunToEnd(1), Outcome::Failed);
    EXPECT_EQ(Thread().ReceiverOutcome(0), Outcome::Succeeded);
}

// The pages read the drivers' status texts from the guidance data, as the last publish left them.
TEST_F(ReceiverCycle, TheReceiversStatusTextsArePublished) {
    main_.ReceiverStatusText[0] = UString("stale");
    Thread().PublishState();
    EXPECT_EQ(std::string(main_.ReceiverStatusText[0].NarrowText()), "No GPS"); // open, silent
    EXPECT_EQ(std::string(main_.ReceiverStatusText[1].NarrowText()), "GPS COM Error"); // no port
}

TEST_F(ReceiverCycle, WhileTheReceiversAreHeldNothingIsWrittenToThem) {
    ASSERT_TRUE(main_.ResetReceiver(0));
    Cycle();
    recorder_.Take();
    ASSERT_TRUE(Thread().SetReceiverHold(true));
    // A page talks through the port now: the sequence under way waits, a new request is refused.
    ASSERT_TRUE(main_.ReceiverCommand(0, 0));
    Cycles(4000);
    EXPECT_EQ(recorder_.Take(), "");
    EXPECT_EQ(Thread().ReceiverOutcome(0), Outcome::Failed);
    ASSERT_TRUE(Thread().SetReceiverHold(false));
    Cycles(100);
    EXPECT_EQ(recorder_.Take(), "set,/par/dev/ser/b/rate&def,19200\r");
}

// The base receiver's tuning after its memory reset keeps the static loops on, even across a settings
// reload, and configures the base again at the current base station.
TEST_F(ReceiverCycle, TheBaseTuningKeepsTheStaticLoopsAndConfiguresTheBase) {
    ASSERT_TRUE(main_.ResetReceiver(2));
    EXPECT_EQ(RunToEnd(GuideThread::kBaseSlot), Outcome::Succeeded);
    recorder_.Take();
    Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
    ASSERT_TRUE(main_.TuneReceiver(2));
    EXPECT_EQ(RunToEnd(GuideThread::kBaseSlot), Outcome::Succeeded);
    const std::string written = recorder_.Take();
    EXPECT_EQ(written.rfind("%Set Code Multipath%", 0), 0u) << written;
    EXPECT_NE(written.find("%Set Loops%set,raw/clp/loops,on\r"), std::string::npos);
    EXPECT_NE(written.find("set,/par/ref/pos//geo,{W84,N50d10m00.0000s,E008d05m00.0000s,123.50000}\r"),
              std::string::npos);
}

// The base read-backs as the GPS page runs them: the façade waits while the thread keeps cycling.
class BaseReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pty_.Path().empty());
        map_.Set(kVehiclePort, pty_.Path());
        clock_.SetMonotonicMicroseconds(1000000000);
        SimulateMode = false;
        CanSimulated = true;
        main_.Ports.At(0).settings = UCommPortSetup(kVehiclePort, 115200);
        main_.BaseReceiver.Type = 1;
        main_.BaseReceiver.OutputMessage.GPS.Port = 2;
        GPS::Base& base = main_.BaseStations.Item(main_.BaseStations.AppendNew());
        base.Position = UVector::Coord3(1, 2, 3);
        ASSERT_TRUE(main_.Start());
        ASSERT_TRUE(main_.RequestSettingsReload(true)); // past the start pause
    }
    void TearDown() override {
        main_.Stop();
        EXPECT_TRUE(main_.Thread().Stop(10000));
    }
    void Answer(const std::string& trigger, const std::string& reply) { peer_.Answer(trigger, reply); }
    const GPS::Base& Current() { return main_.BaseStations.CurrentBase(); }

    Pty pty_;
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installedClock_{clock_};
    FastCycles sleeper_{clock_};
    platform::ScopedSleeper installedSleeper_{sleeper_};
    RunModes modes_;
    ScriptedReceiver peer_{pty_};
    GuideMain main_;
};

TEST_F(BaseReadBack, TheAveragedPositionLandsInTheCurrentBaseStation) {
    Answer("print,ref/pos/gps/geo\r", "RE03C{W84,N50d10m20.5000s,E008d05m02.2500s,+0123.4567}\r\n");
    const uint32_t before = sleeper_.Cycles();
    ASSERT_TRUE(main_.ReadAveragedBase());
    // The one-second pause before the reply took at least a second of cycles, none of them held.
    EXPECT_GE(sleeper_.Cycles() - before, 50u);
    EXPECT_NEAR(Current().Position.y, 50.0 + 10.0 / 60 + 20.5 / 3600, 1e-12);
    EXPECT_NEAR(Current().Position.x, 8.0 + 5.0 / 60 + 2.25 / 3600, 1e-12);
    EXPECT_NEAR(Current().Position.z, 123.4567, 1e-9);
    EXPECT_EQ(main_.ReceiverOutcome(GuideThread::kBaseSlot), Outcome::Succeeded);
}

TEST_F(BaseReadBack, NoReplyInTheWindowFailsAndLeavesTheBaseStation) {
    Answer("print,/par/ref/pos/geo\r", "RE00A%no reference position\r\n");
    const uint32_t before = sleeper_.Cycles();
    EXPECT_FALSE(main_.ReadReferencePosition());
    EXPECT_GT(sleeper_.Cycles() - before, 250u); // 2 s, 1 s and the 3 s window, in cycles
    EXPECT_EQ(Current().Position.x, 1.0);
    EXPECT_EQ(Current().Position.y, 2.0);
    EXPECT_EQ(main_.ReceiverOutcome(GuideThread::kBaseSlot), Outcome::Failed);
}

TEST_F(BaseReadBack, TheReferencePositionIsRead) {
    Answer("print,/par/ref/pos/geo\r", "RE040W84{S33d52m04.1200s,E151d12m26.4000s,+0058.1000}\r\n");
    ASSERT_TRUE(main_.ReadReferencePosition());
    EXPECT_NEAR(Current().Position.y, -(33.0 + 52.0 / 60 + 4.12 / 3600), 1e-12);
    EXPECT_NEAR(Current().Position.x, 151.0 + 12.0 / 60 + 26.4 / 3600, 1e-12);
}

// A page follows a sent read-back without waiting for it: the station keeps its position until the
// read has ended well.
TEST_F(BaseReadBack, ASentReadBackIsFollowedWithoutWaiting) {
    struct Case {
        bool averaged;
        const char* trigger;
        const char* reply;
        Outcome outcome;
        double longitude;
    };
    const Case cases[] = {
        {true, "print,ref/pos/gps/geo\r", "RE03C{W84,N50d10m20.5000s,E008d05m02.2500s,+0123.4567}\r\n",
         Outcome::Succeeded, 8.0 + 5.0 / 60 + 2.25 / 3600},
        {false, "print,/par/ref/pos/geo\r", "RE00A%no reference position\r\n", Outcome::Failed, 1.0},
    };
    for (const Case& c : cases) {
        Answer(c.trigger, c.reply);
        ASSERT_TRUE(main_.SendBaseRead(c.averaged));
        Outcome outcome = Outcome::Running;
        ASSERT_TRUE(Eventually([&] {
            outcome = main_.BaseReadOutcome();
            if (outcome == Outcome::Running) EXPECT_EQ(Current().Position.x, 1.0);
            return outcome != Outcome::Running;
        }));
        EXPECT_EQ(outcome, c.outcome) << c.trigger;
        EXPECT_NEAR(Current().Position.x, c.longitude, 1e-12) << c.trigger;
        peer_.Clear();
        main_.BaseStations.CurrentBase().Position = UVector::Coord3(1, 2, 3);
    }
}

// The sent memory resets and tunings have started on the thread when the send returns; how they end
// comes through the outcomes.
TEST_F(BaseReadBack, SentResetsAndTuningsAreFollowedThroughTheirOutcomes) {
    struct Case {
        bool tuning;
        uint8_t index;
        Outcome outcome;
    };
    const Case cases[] = {
        {false, 0, Outcome::Succeeded},
        {false, 1, Outcome::Failed}, // the implement receiver's port is not open
        {true, 0, Outcome::Succeeded},
        {true, 2, Outcome::Succeeded}, // the base: tuning, then its configuration at the current station
    };
    for (const Case& c : cases) {
        const char* what = c.tuning ? " tuning" : " reset";
        ASSERT_TRUE(c.tuning ? main_.SendReceiverTuning(c.index) : main_.SendReceiverReset(c.index))
            << int(c.index) << what;
        ASSERT_TRUE(Eventually([&] { return main_.ReceiverOutcome(c.index) != Outcome::Running; }));
        EXPECT_EQ(main_.ReceiverOutcome(c.index), c.outcome) << int(c.index) << what;
    }
    main_.Stop();
    ASSERT_TRUE(main_.Thread().Stop(10000));
    EXPECT_FALSE(main_.SendBaseAveraging()); // no thread takes it
}

// The correction client as the cycle serves it, against a scripted caster; the receivers on
// pseudo-terminals give the position the caster is told.
class CorrectionCycle : public ReceiverCycle {
protected:
    void SetUp() override {
        ReceiverCycle::SetUp();
        map_.Set(kCorrectionPort, correction_.Path());
        NTRIP::Client& client = main_.Ntrip;
        client.setup.URL = UString("127.0.0.1");
        client.setup.URLPortNo = caster_.Port();
        client.setup.StreamName = UString("MOUNT");
        client.setup.OutputPort = UCommPortSetup(kCorrectionPort, 38400);
    }
    // Cycles (each 20 ms of the fake clock) until the condition holds, within a real-time bound.
    bool CycleUntil(const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            Cycle();
            if (condition()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    void Connect() {
        main_.Ntrip.setup.Enabled = true;
        ASSERT_TRUE(CycleUntil([&] { return caster_.Pending(); }));
        ASSERT_TRUE(caster_.Accept());
        Cycle();
        ASSERT_NE(caster_.Request().find("GET /MOUNT HTTP/1.0\r\n"), std::string::npos);
        ASSERT_TRUE(caster_.Send("ICY 200 OK\r\n"));
        ASSERT_TRUE(CycleUntil([&] { return main_.Ntrip.state.ConnectionState == 2; }));
    }
    // A fix from the receiver on pty at latitude and longitude (degrees), read by the next cycle.
    void Fix(Pty& pty, double latitude, double longitude) {
        char body[160];
        std::snprintf(body, sizeof body,
                      "GPGGA,120000.00,%02d%08.5f,%c,%03d%08.5f,%c,4,12,0.8,30.0,M,0.0,M,1.0,0000",
                      static_cast<int>(std::fabs(latitude)), std::fmod(std::fabs(latitude), 1.0) * 60,
                      latitude < 0 ? 'S' : 'N', static_cast<int>(std::fabs(longitude)),
                      std::fmod(std::fabs(longitude), 1.0) * 60, longitude < 0 ? 'W' : 'E');
        pty.Send(Nmea(body) + "\r\n");
        GPS::Port& port = pty.Path() == vehicle_.Path() ? *Thread().Receiver(0)->GetPort()
                                                        : *Thread().Receiver(1)->GetPort();
        ASSERT_TRUE(Eventually([&] { return !port.IsOpen() || port.BytesAvailable() > 0; }));
    }
    std::string Pending() {
        std::lock_guard<UCriticalSection> guard(main_.Ntrip);
        return main_.Ntrip.state.PositionSentence.NarrowText();
    }

    Pty correction_;
    caster::Scripted caster_;
};

TEST_F(CorrectionCycle, TheCasterIsToldTheVehiclesPositionAndItsBytesReachTheCorrectionPort) {
    Connect();
    const std::string block("\xd3\x00\x04"
                            "abcd",
                            7);
    ASSERT_TRUE(caster_.Send(block));
    // The correction port opens off the cycle; the block goes out at a cycle after it is open. The clock
    // stands meanwhile, so that the wait for the port cannot make the receivers' data look stale.
    std::string got;
    ASSERT_TRUE(Eventually([&] {
        Thread().Cycle();
        got += correction_.Drain();
        return got.size() >= block.size();
    }));
    EXPECT_EQ(got, block);
    EXPECT_EQ(main_.Ntrip.state.BytesReceived, 12 + block.size());
    Fix(vehicle_, -27.5, 153.25);
    Cycle();
    const std::string sentence = GPS::OEM::FormatNmeaOutput(*Thread().Receiver(0)).NarrowText();
    EXPECT_NE(sentence.find(",2730.0000000,S,15315.0000000,E,"), std::string::npos) << sentence;
    EXPECT_EQ(Pending(), sentence);
    Cycles(10000); // the next upload is due 10 s after the first
    EXPECT_EQ(caster_.ReceiveLine(), sentence + "\r\n");
}

TEST_F(CorrectionCycle, NoFixNoSentenceAndTheImplementReceiverWhenTheVehicleHasNone) {
    Connect();
    Fix(vehicle_, 0.05, -0.08);
    Cycle();
    EXPECT_EQ(Pending(), "");

    // The vehicle receiver's port unset, the implement's on its own terminal.
    main_.Ports.At(0).settings = UCommPortSetup(0, 115200);
    main_.Ports.At(1).settings = UCommPortSetup(kImplementPort, 115200);
    Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
    Cycle(); // opens the implement receiver's port
    Fix(implement_, 45.5, 11.0);
    Cycle();
    EXPECT_NE(Pending().find(",4530.0000000,N,01100.0000000,E,"), std::string::npos) << Pending();
}

// A page that holds the client (its settings, its state) never holds up the cycle: the client is
// served again once it is free.
TEST_F(CorrectionCycle, APageHoldingTheClientDoesNotHoldTheCycle) {
    main_.Ntrip.setup.Enabled = true;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread page([&] {
        std::lock_guard<UCriticalSection> guard(main_.Ntrip);
        held.store(true);
        for (int i = 0; i < 500 && held.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        released.store(true);
    });
    ASSERT_TRUE(Eventually([&] { return held.load(); }));
    Cycles(100);
    EXPECT_FALSE(released.load());
    held.store(false);
    page.join();
    EXPECT_EQ(main_.Ntrip.state.ConnectionState, 0); // not served meanwhile
    Cycle();
    EXPECT_EQ(main_.Ntrip.state.ConnectionState, 1);
}

TEST_F(CorrectionCycle, TheSourceTableAskedForByAPageIsFetchedByTheCycle) {
    ASSERT_TRUE(main_.RequestStreamList());
    ASSERT_TRUE(CycleUntil([&] { return caster_.Pending(); }));
    ASSERT_TRUE(caster_.Accept());
    Cycle();
    EXPECT_EQ(caster_.Request().rfind("GET / HTTP/1.0\r\n", 0), 0u);
    ASSERT_TRUE(caster_.Send(
        "SOURCETABLE 200 OK\r\n\r\nSTR;Mount1;Ident;RTCM 3.2;1004;2;GPS+GLO;x\r\nENDSOURCETABLE\r\n"));
    ASSERT_TRUE(CycleUntil([&] { return !main_.Ntrip.setup.StreamListRequest; }));
    ASSERT_EQ(main_.Ntrip.setup.StreamList.Count(), 1u);
    EXPECT_EQ(main_.Ntrip.setup.StreamList.At(0).Name, UString("Mount1"));
    EXPECT_EQ(std::string(main_.Ntrip.state.ErrorText().NarrowText()), "Disconnected");
}

} // namespace
