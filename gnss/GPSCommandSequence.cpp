/*
 * Runs a receiver operation as a list of steps without blocking the caller. Steps are added, the
 * sequence is submitted, and each Service call advances the front of the queue until a step has to
 * wait; that step's start time, bytes written and partial line are kept until the next call takes
 * it up again. A failed step drops the rest of its sequence, after which the next one in the queue
 * starts within the same call.
 */
#include "GPSCommandSequence.h"

#include "UClock.h"
#include "UComm.h"

namespace GPS {

void CommandSequence::Add(Step step) {
    if (finished_) return;
    if (step.kind == Kind::Await) readsPort_ = true;
    // Steps from a running action keep their own order behind it: with the action at index 2,
    // insertAt_ starts at 3, so two adds land at 3 and 4, before the old step 3.
    if (inAction_) {
        steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(insertAt_), std::move(step));
        ++insertAt_;
    } else {
        steps_.push_back(std::move(step));
    }
}

void CommandSequence::Write(std::string bytes) {
    Add(Step{Kind::Write, std::move(bytes), 0, {}, {}});
}

void CommandSequence::Pause(uint32_t milliseconds) {
    Add(Step{Kind::Pause, {}, milliseconds, {}, {}});
}

void CommandSequence::FlushInput() {
    Add(Step{Kind::Flush, {}, 0, {}, {}});
}

void CommandSequence::AwaitLine(uint32_t windowMilliseconds, Reply reply) {
    Add(Step{Kind::Await, {}, windowMilliseconds, std::move(reply), {}});
}

void CommandSequence::Call(Action action) {
    Add(Step{Kind::Call, {}, 0, {}, std::move(action)});
}

void CommandSequence::WhenDone(Done done) {
    if (!done) return;
    if (finished_)
        done(result_);
    else
        done_.push_back(std::move(done));
}

void CommandSequence::Abandon() {
    if (!finished_) Finish(false);
}

void CommandSequence::Finish(bool result) {
    // The end state is set and the callbacks moved out before any of them runs, so a callback that
    // calls WhenDone is answered at once and one that calls Abandon changes nothing.
    finished_ = true;
    result_ = result;
    steps_.clear();
    std::vector<Done> done;
    done.swap(done_);
    for (Done& call : done)
        call(result);
}

bool CommandSequence::ReadReply(UComm& port, const Step& step) {
    uint32_t budget = CommandSequencer::MaxReplyBytesPerService;
    while (budget-- != 0 && port.BytesAvailable() > 0) {
        const uint8_t byte = port.WaitByte();
        const bool end = byte == 13 || byte == 10;
        if (!end && byte >= 32 && byte <= 127) line_.push_back(static_cast<char>(byte));
        // A line that reaches MaxLine is offered as it stands, without waiting for its end. The LF
        // after a CR yields an empty line, which is not offered.
        if (!end && line_.size() < MaxLine) continue;
        std::string line;
        line.swap(line_);
        if (!line.empty() && step.reply(line)) return true;
    }
    return false;
}

bool CommandSequence::Advance(UComm& port) {
    started_ = true;
    while (!finished_ && next_ < steps_.size()) {
        const uint32_t now = TickMicroseconds();
        if (!stepStarted_) {
            stepStarted_ = true;
            stepStart_ = now;
            written_ = 0;
            line_.clear();
        }
        const Step& step = steps_[next_];
        switch (step.kind) {
        case Kind::Write:
            if (!port.IsOpen()) {
                Finish(false);
                return true;
            }
            if (written_ < step.bytes.size()) {
                const uint32_t sent = port.Write(step.bytes.data() + written_,
                                                 static_cast<uint32_t>(step.bytes.size() - written_), true);
                written_ += sent;
                // A slow port is no fault; one that takes nothing for the whole bound is.
                if (sent != 0) stepStart_ = now;
            }
            if (written_ < step.bytes.size()) {
                if (!IsTimeUp(stepStart_, WriteMilliseconds * 1000u, now)) return false;
                Finish(false);
                return true;
            }
            break;
        case Kind::Pause:
            // The product is 32 bits wide: above 4,294,967 ms it would wrap to a shorter pause.
            if (!IsTimeUp(stepStart_, step.milliseconds * 1000u, now)) return false;
            break;
        case Kind::Flush:
            port.FlushInput();
            break;
        case Kind::Await:
            if (!ReadReply(port, step)) {
                // Checked after reading and with a fresh clock, so a reply already waiting in the
                // port still counts when the service comes late.
                if (!IsTimeUp(stepStart_, step.milliseconds * 1000u, TickMicroseconds())) return false;
                Finish(false);
                return true;
            }
            break;
        case Kind::Call: {
            // The action may add steps behind itself, which moves the vector.
            const Action action = step.action;
            inAction_ = true;
            insertAt_ = next_ + 1;
            const bool ok = action();
            inAction_ = false;
            if (!ok) {
                Finish(false);
                return true;
            }
            break;
        }
        }
        ++next_;
        stepStarted_ = false;
    }
    if (!finished_) Finish(true);
    return true;
}

CommandSequencer::~CommandSequencer() {
    Clear();
}

void CommandSequencer::Submit(std::shared_ptr<CommandSequence> sequence) {
    if (!sequence || sequence->Finished()) return;
    // With A under way and X waiting, A's action submits B, then C: they go to index 1 and 2,
    // giving A, B, C, X.
    if (servicing_ && !queue_.empty())
        queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(1 + submittedInService_++),
                      std::move(sequence));
    else
        queue_.push_back(std::move(sequence));
    Service();
}

void CommandSequencer::Service() {
    if (servicing_) return;
    servicing_ = true;
    while (!queue_.empty()) {
        const std::shared_ptr<CommandSequence> sequence = queue_.front();
        submittedInService_ = 0;
        if (!sequence->Finished() && !sequence->Advance(port_)) break;
        queue_.pop_front();
    }
    submittedInService_ = 0;
    servicing_ = false;
}

bool CommandSequencer::Reading() const {
    if (queue_.empty()) return false;
    const CommandSequence& current = *queue_.front();
    // readsPort_ is set when an await is added, not when it is reached, so earlier writes and
    // pauses count as reading too.
    return current.started_ && current.readsPort_ && !current.finished_;
}

void CommandSequencer::Clear() {
    std::deque<std::shared_ptr<CommandSequence>> queue;
    // Swapped out first, so that a sequence submitted by a callback is not abandoned by this loop.
    queue.swap(queue_);
    for (const std::shared_ptr<CommandSequence>& sequence : queue)
        sequence->Abandon();
}

} // namespace GPS
