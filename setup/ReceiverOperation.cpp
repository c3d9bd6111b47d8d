/*
 * Takes a receiver operation from a request to the guide through to success or failure, one timer
 * step at a time and without blocking. Start sets the kind and first text; the next Step sends the
 * request and later ones poll its outcome. Averaging and the reset wait in CountDown first, while
 * the reference read goes straight to Reading. The stage, the text and since_ carry the state
 * between steps.
 */
#include "ReceiverOperation.h"

#include "GuideMain.h"
#include "SystemManager.h"
#include "UClock.h"

namespace {

using Outcome = GuideThread::Outcome;

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

} // namespace

void ReceiverOperation::Start(Kind kind, uint8_t receiver) {
    kind_ = kind;
    receiver_ = receiver;
    stage_ = Stage::Starting;
    switch (kind) {
    case Kind::Averaging:
        text_ = Tr("Talking to Base");
        break;
    case Kind::Reference:
        text_ = Tr("Loading base location, please wait");
        break;
    case Kind::NvramReset:
        text_ = Tr("Resetting GPS");
        break;
    }
}

void ReceiverOperation::Cancel() {
    stage_ = Stage::Idle;
}

bool ReceiverOperation::Running() const {
    return stage_ == Stage::Starting || stage_ == Stage::CountingDown || stage_ == Stage::Reading ||
           stage_ == Stage::Tuning;
}

// Receivers 0 and 1 have slots of their own; a higher number gives the base's slot.
uint32_t ReceiverOperation::Slot() const {
    return receiver_ < 2 ? receiver_ : GuideThread::kBaseSlot;
}

ReceiverOperation::Stage ReceiverOperation::Fail() {
    text_ = kind_ == Kind::Reference ? Tr("Retrieve Base Location Failed").ConcatChars("...") : UString("Failed...");
    return stage_ = Stage::Failed;
}

ReceiverOperation::Stage ReceiverOperation::Succeed() {
    text_ = Tr("Success");
    return stage_ = Stage::Succeeded;
}

ReceiverOperation::Stage ReceiverOperation::CountDown(GuideMain& guide, uint32_t now) {
    // A start that the receiver did not take ends the wait at once.
    if (guide.ReceiverOutcome(Slot()) == Outcome::Failed) return Fail();
    if (!IsTimeUp(since_, kCountDownMicroseconds, now)) {
        // Unsigned arithmetic keeps this right when the tick wraps. With 12.2 s gone the sum is
        // 47800000, which shows 47; the last second shows 0.
        const unsigned left = (since_ - now + kCountDownMicroseconds) / 1000000u;
        text_ = kind_ == Kind::Averaging ? UString::Format("%lu seconds to go", left)
                                         : UString::Format("%lu ", left).Concat(Tr("seconds to go"));
        return stage_;
    }
    // Restarts the clock, so that the bound in Step runs from the read or tuning and not from the
    // start of the count-down.
    since_ = now;
    if (kind_ == Kind::Averaging) {
        text_ = Tr("Querying Base");
        if (!guide.SendBaseRead(true)) return Fail();
        return stage_ = Stage::Reading;
    }
    // The reset must have ended well before the tuning that finishes it.
    if (guide.ReceiverOutcome(Slot()) != Outcome::Succeeded) return Fail();
    text_ = Tr("Finalising Reset");
    if (!guide.SendReceiverTuning(receiver_)) return Fail();
    return stage_ = Stage::Tuning;
}

ReceiverOperation::Stage ReceiverOperation::Step(GuideMain& guide, uint32_t now) {
    switch (stage_) {
    case Stage::Starting:
        since_ = now;
        if (kind_ == Kind::Reference) {
            if (!guide.SendBaseRead(false)) return Fail();
            return stage_ = Stage::Reading;
        }
        if (!(kind_ == Kind::Averaging ? guide.SendBaseAveraging() : guide.SendReceiverReset(receiver_)))
            return Fail();
        stage_ = Stage::CountingDown;
        return CountDown(guide, now);
    case Stage::CountingDown:
        return CountDown(guide, now);
    case Stage::Reading:
    case Stage::Tuning: {
        const Outcome outcome = stage_ == Stage::Reading ? guide.BaseReadOutcome() : guide.ReceiverOutcome(Slot());
        // Success is tested before the time, so a result first seen after the bound still counts.
        // An outcome other than Running fails without waiting for the bound.
        if (outcome == Outcome::Succeeded) return Succeed();
        if (outcome == Outcome::Running && !IsTimeUp(since_, kOutcomeBoundMicroseconds, now)) return stage_;
        return Fail();
    }
    default:
        return stage_;
    }
}
