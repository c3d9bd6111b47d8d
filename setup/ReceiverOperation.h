#pragma once

// The GNSS page's timed receiver operations, as a state machine that the page's timer steps on the GUI
// thread: the base receiver's 60-second position averaging and its read-back, the read of the base
// receiver's reference position, and a receiver's memory reset with its 60-second count-down and the
// tuning after it. Each asks the guidance thread through the façade and ends on the outcome the engine
// reports, within a bound: success is shown only when the engine says the receiver did it.

#include "GuideThread.h"
#include "UString.h"

#include <cstdint>

class GuideMain;

class ReceiverOperation {
public:
    enum class Kind : uint8_t { Averaging, Reference, NvramReset };
    enum class Stage : uint8_t { Idle, Starting, CountingDown, Reading, Tuning, Succeeded, Failed };

    // How often the page steps it.
    static constexpr uint32_t kStepMilliseconds = 200;
    static constexpr uint32_t kCountDownMicroseconds = 60u * 1000000u;
    // How long a read-back or the tuning may take once started, after which it counts as failed: the
    // engine's own bound on a read-back.
    static constexpr uint32_t kOutcomeBoundMicroseconds = GuideThread::kBaseReadBoundMilliseconds * 1000u;

    // The kind's first text; the first Step asks the engine.
    void Start(Kind kind, uint8_t receiver);
    // One step at now (the microsecond tick); gives the stage reached.
    Stage Step(GuideMain& guide, uint32_t now);
    // Drops the operation: nothing more is asked or taken.
    void Cancel();

    Kind CurrentKind() const { return kind_; }
    Stage CurrentStage() const { return stage_; }
    uint8_t Receiver() const { return receiver_; }
    // Still asking or waiting.
    bool Running() const;
    // The text the operation's panel shows now.
    const UString& Text() const { return text_; }

private:
    Stage Fail();
    Stage Succeed();
    Stage CountDown(GuideMain& guide, uint32_t now);
    // The receiver slot whose outcome the reset and tuning report.
    uint32_t Slot() const;

    Kind kind_ = Kind::Averaging;
    Stage stage_ = Stage::Idle;
    uint8_t receiver_ = 0;
    uint32_t since_ = 0; // the tick the stage began
    UString text_;
};
