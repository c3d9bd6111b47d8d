// The radio exchange's way through its stages against an engine whose answers the test decides: the
// receiver hold is given back on every way out, sends are made again until the thread answers them, and
// a radio path is only built once the hold is on.

#include "GPSReceiver.h"
#include "PseudoTerminal.h"
#include "RadioModel.h"
#include "RadioSession.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

using Stage = RadioSession::Stage;
using Status = CommandQueue::SendStatus;

// The session's time arguments are in microseconds, so this is one second of them.
constexpr uint32_t kSecond = 1000000;

// A radio that either answers or does not, fixed when the model is made. Its result decides
// whether the session goes on to Connected or to the way out.
class AnsweringModel : public RadioModel {
public:
    explicit AnsweringModel(bool answers) : RadioModel(nullptr), answers_(answers) {}
    // Stopping here, not in the base destructor, ends the model's work while these overrides still
    // exist for it to call.
    ~AnsweringModel() override { Stop(StopMilliseconds); }
    bool Connect() override { return answers_; }
    bool Disconnect() override { return true; }

private:
    bool answers_;
};

class RadioSessionTest : public ::testing::Test {
protected:
    // The lambdas capture the fixture, so a test can change an answer after Begin and the next
    // send sees it.
    RadioSession::Engine Engine() {
        RadioSession::Engine engine;
        engine.SetHold = [this](bool on, Status* status) {
            holdSends.push_back(on);
            // Refusing the hold is a lasting switch, while refusing the release is a countdown:
            // with refuseRelease at 3, three releases are refused and the fourth is Done.
            const bool refused = on ? refuseHold : refuseRelease > 0;
            if (!on && refuseRelease > 0) --refuseRelease;
            *status = refused ? Status::Refused : Status::Done;
            return !refused;
        };
        engine.Reconfigure = [this](uint8_t, Status* status) {
            ++reconfigureSends;
            *status =
                reconfigureAnswer == Status::Done && !reconfigureResult ? Status::Done : reconfigureAnswer;
            // Status and result are separate answers. Done with false means the request was
            // carried out and failed, while Refused means it was not taken and has to be sent
            // again.
            return reconfigureAnswer == Status::Done && reconfigureResult;
        };
        engine.Port = [this](uint8_t) -> UComm* {
            ++portAsked;
            return &port_;
        };
        engine.Running = [this] { return running.load(); };
        engine.MakeModel = [this](RadioDev*) -> std::unique_ptr<RadioModel> {
            return std::make_unique<AnsweringModel>(radioAnswers);
        };
        return engine;
    }
    // Steps with the same now each time, so a stage that waits for time to pass is only left if
    // the test moves now first. Ended also stops the loop, so callers must compare the returned
    // stage with the one they wanted.
    Stage StepUntil(Stage wanted) {
        Eventually([&] { return session.Step(now) == wanted || session.CurrentStage() == Stage::Ended; });
        return session.CurrentStage();
    }

    // The clock comes before the object that installs it and so outlives it, and port_ likewise
    // outlives the session that is handed its address.
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    GPS::Port port_;
    RadioSession session;
    uint32_t now = 7 * kSecond;
    std::vector<bool> holdSends;
    bool refuseHold = false;
    int refuseRelease = 0;
    int reconfigureSends = 0;
    Status reconfigureAnswer = Status::Done;
    bool reconfigureResult = true;
    int portAsked = 0;
    bool radioAnswers = true;
    std::atomic<bool> running{true};
};

TEST_F(RadioSessionTest, AHoldNeverGrantedTouchesNoPortAndEndsAfterItsBound) {
    refuseHold = true;
    ASSERT_TRUE(session.Begin(Engine(), 0, RadioSession::PathKind::Topcon, 2, UString(), now));
    // Half-second steps up to, but not including, the bound must all stay in Holding. The step at
    // exactly the bound gives up.
    for (uint32_t t = 0; t < RadioSession::kHoldBoundMicroseconds; t += 500000) {
        now = 7 * kSecond + t;
        EXPECT_EQ(session.Step(now), Stage::Holding);
    }
    now = 7 * kSecond + RadioSession::kHoldBoundMicroseconds;
    session.Step(now);
    EXPECT_EQ(session.CurrentResult(), RadioSession::Result::HoldRefused);
    EXPECT_EQ(StepUntil(Stage::Ended), Stage::Ended);
    EXPECT_EQ(portAsked, 0);
    EXPECT_EQ(reconfigureSends, 0) << "nothing was set up on the receiver";
    // A hold that was never granted is not given back either: no send with false may appear.
    EXPECT_TRUE(std::all_of(holdSends.begin(), holdSends.end(), [](bool on) { return on; }));
}

TEST_F(RadioSessionTest, TheReleaseIsSentAgainUntilTakenThenThePauseThenTheReconfiguration) {
    refuseRelease = 3;
    ASSERT_TRUE(session.Begin(Engine(), 1, RadioSession::PathKind::Novatel, 2, UString(), now));
    ASSERT_EQ(StepUntil(Stage::Connected), Stage::Connected);
    session.RequestStop();
    ASSERT_EQ(StepUntil(Stage::Pausing), Stage::Pausing);
    // One granted hold, then three refused releases and the fourth that is taken.
    EXPECT_EQ(holdSends, (std::vector<bool>{true, false, false, false, false}));
    // now has not moved since Begin, so the pause runs from that same value: one microsecond short
    // of it still waits.
    EXPECT_EQ(session.Step(now + RadioSession::kPassThroughPauseMicroseconds - 1), Stage::Pausing);
    EXPECT_EQ(reconfigureSends, 0) << "not before the receiver's port has settled";
    now += RadioSession::kPassThroughPauseMicroseconds;
    // This step only leaves the pause and sends nothing. The count of 4 below is the three refused
    // sends plus the one that is Done.
    EXPECT_EQ(session.Step(now), Stage::Reconfiguring);
    reconfigureAnswer = Status::Refused;
    for (int step = 0; step < 3; ++step)
        EXPECT_EQ(session.Step(now), Stage::Reconfiguring);
    reconfigureAnswer = Status::Done;
    EXPECT_EQ(session.Step(now), Stage::Ended);
    EXPECT_EQ(reconfigureSends, 4);
    EXPECT_TRUE(session.Reconfigured());
}

TEST_F(RadioSessionTest, AReconfigurationTheThreadRefusesIsToldNotRepeated) {
    // The send is still answered Done, only its result is false. That is final, so a single send
    // is expected, unlike the Refused answers that are repeated.
    reconfigureResult = false;
    radioAnswers = false;
    ASSERT_TRUE(session.Begin(Engine(), 0, RadioSession::PathKind::Topcon, 2, UString(), now));
    ASSERT_EQ(StepUntil(Stage::Pausing), Stage::Pausing);
    EXPECT_EQ(session.CurrentResult(), RadioSession::Result::NotConnected);
    now += RadioSession::kPassThroughPauseMicroseconds;
    EXPECT_EQ(StepUntil(Stage::Ended), Stage::Ended);
    EXPECT_EQ(reconfigureSends, 1);
    EXPECT_TRUE(session.ReconfigureFailed());
    // A radio that does not answer takes the same way out as a connected one: the hold is released
    // once and the receiver is configured again.
    EXPECT_EQ(holdSends, (std::vector<bool>{true, false}));
}

TEST_F(RadioSessionTest, AShutdownEndsTheExchangeAndAJobInIt) {
    ASSERT_TRUE(session.Begin(Engine(), 0, RadioSession::PathKind::Direct, 0, UString(), now));
    ASSERT_EQ(StepUntil(Stage::Connected), Stage::Connected);
    int endedJobs = 0;
    bool jobOk = true;
    // The base model's table operations fail; the second is not handed over before the next step.
    ASSERT_TRUE(session.Run({RadioModel::ReadTable, RadioModel::WriteTable}, nullptr, [&](bool ok) {
        ++endedJobs;
        jobOk = ok;
    }));
    EXPECT_FALSE(session.Run({RadioModel::ReadTable}, nullptr, nullptr)) << "one job at a time";
    // No RequestStop is made: the session learns of the shutdown only by asking the engine's
    // Running.
    running.store(false);
    refuseRelease = 1000; // no thread left to answer
    EXPECT_EQ(StepUntil(Stage::Ended), Stage::Ended);
    // The job's callback must run exactly once, with false, even though the session ends under it;
    // a caller waiting for it would otherwise never hear back.
    EXPECT_EQ(endedJobs, 1);
    EXPECT_FALSE(jobOk);
    EXPECT_EQ(session.Model(), nullptr);
    EXPECT_EQ(reconfigureSends, 0) << "a direct path leaves the receiver as it was";
}

} // namespace
