#pragma once

// One exchange with a receiver's correction radio, as a state machine that a page's timer steps on the
// GUI thread: the guidance thread's receiver reading held, the radio model's worker started on a direct
// or pass-through path over the receiver's live port, the operations the page asks for handed to the
// worker one after the other, and on every way out the worker stopped, the hold released and, after a
// pass-through path, the receiver configured again so that it sends positions. Every request to the
// engine is sent and retried until the thread has answered it; nothing here waits on the radio.

#include "CommandQueue.h"
#include "RadioData.h"
#include "UString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GuideData;
class GuideMain;
namespace GPS {
class Receiver;
}
class RadioDev;
class RadioModel;
class UComm;

class RadioSession {
public:
    enum class PathKind : uint8_t { Direct, Topcon, Novatel };
    enum class Stage : uint8_t {
        Idle,
        Holding,       // asking the guidance thread to stay away from the receiver ports
        Contacting,    // the worker connects to the radio
        Connected,     // the radio answers; operations are carried out on request
        Stopping,      // the worker leaves the radio's command mode
        Releasing,     // the hold given back
        Pausing,       // the receiver's port settles after a pass-through
        Reconfiguring, // the receiver configured again
        Ended
    };
    // Why the exchange ended (or how far it came).
    enum class Result : uint8_t { None, Connected, NotConnected, HoldRefused, NoPort };

    // How often the page steps it: the live status's refresh.
    static constexpr uint32_t kStepMilliseconds = 20;
    // How long the hold is asked for before the exchange gives up without touching the port.
    static constexpr uint32_t kHoldBoundMicroseconds = 5000000;
    static constexpr uint32_t kPassThroughPauseMicroseconds = 1000000;

    // What the session asks of the engine; the façade's sends by default, a test's own in tests.
    struct Engine {
        std::function<bool(bool on, CommandQueue::SendStatus*)> SetHold;
        std::function<bool(uint8_t receiver, CommandQueue::SendStatus*)> Reconfigure;
        // The live port object of the receiver (0 or 1), for use while the hold is on.
        std::function<UComm*(uint8_t receiver)> Port;
        // The program's threads run (false once it shuts down).
        std::function<bool()> Running;
        // The model on the path (the one that serves all three command sets unless given).
        std::function<std::unique_ptr<RadioModel>(RadioDev* path)> MakeModel;
    };
    static Engine EngineOf(GuideMain& guide);
    // The settings of receiver 0 or 1, above 1 (or past the receivers) the base receiver's.
    static const GPS::Receiver& ReceiverOf(const GuideData& data, uint8_t receiver);
    // The pass-through path through a receiver of the type: NovAtel's for types 5 and 6.
    static PathKind PassThroughOf(int32_t receiverType) {
        return receiverType == 5 || receiverType == 6 ? PathKind::Novatel : PathKind::Topcon;
    }

    RadioSession();
    ~RadioSession();
    RadioSession(const RadioSession&) = delete;
    RadioSession& operator=(const RadioSession&) = delete;

    // Starts an exchange through the path kind for the receiver (0 vehicle, 1 implement, above 1 the
    // base receiver, with which no exchange is made). radioPort is the receiver's port the radio hangs
    // on, iniPath "Radio.ini", read into the model before it starts. False while one is under way.
    bool Begin(Engine engine, uint8_t receiver, PathKind kind, uint8_t radioPort, const UString& iniPath,
               uint32_t now);
    // One step at now (the microsecond tick); gives the stage reached.
    Stage Step(uint32_t now);
    // The operator leaves: the worker is asked to stop and the exchange winds down.
    void RequestStop();
    // On a page that goes away: the worker stopped (waiting for it, bounded), then the hold released and
    // the receiver configured again, each sent once.
    void Finish();

    // Hands a set-up (when given) and the operations, in order, to the worker; done(ok) once all are
    // carried out, ok when the radio did each. False when not connected or another job still runs.
    using Done = std::function<void(bool ok)>;
    bool Run(const std::vector<int32_t>& operations, const RadioData::Setup* setup, Done done);
    bool JobRunning() const { return job_.active; }

    Stage CurrentStage() const { return stage_; }
    Result CurrentResult() const { return result_; }
    bool Active() const { return stage_ != Stage::Idle && stage_ != Stage::Ended; }
    bool IsConnected() const { return stage_ == Stage::Connected; }
    // Whether the receiver reported being configured again (false for a direct path, or when it refused).
    bool Reconfigured() const { return reconfigured_; }
    bool ReconfigureFailed() const { return reconfigureFailed_; }
    uint8_t Receiver() const { return receiver_; }
    bool PassThrough() const { return kind_ != PathKind::Direct; }
    // The model of the exchange while it runs; null otherwise.
    RadioModel* Model() const { return model_.get(); }

private:
    struct Job {
        bool active = false;
        std::vector<int32_t> operations;
        size_t next = 0;
        uint32_t ticket = 0;
        bool hasSetup = false;
        RadioData::Setup setup;
        bool ok = true;
        Done done;
    };

    Stage StepHolding(uint32_t now);
    Stage StepConnected();
    Stage StepStopping();
    Stage StepReleasing(uint32_t now);
    Stage StepReconfiguring();
    void EndJob(bool ok);
    Stage Stopping();
    bool ProgramRunning() const { return !engine_.Running || engine_.Running(); }
    // A pass-through path was set up (or, for the base receiver, may have been): the receiver's
    // configuration is sent again.
    bool NeedsReconfigure() const { return PassThrough() && (modelStarted_ || receiver_ > 1); }

    Engine engine_;
    Stage stage_ = Stage::Idle;
    Result result_ = Result::None;
    PathKind kind_ = PathKind::Direct;
    uint8_t receiver_ = 0;
    uint8_t radioPort_ = 0;
    UString iniPath_;
    uint32_t since_ = 0;
    bool holdAsked_ = false;
    bool stopAsked_ = false;
    bool modelStarted_ = false;
    bool reconfigured_ = false;
    bool reconfigureFailed_ = false;
    std::unique_ptr<RadioDev> path_;
    std::unique_ptr<RadioModel> model_;
    Job job_;
};
