// Receiver command sequences: the writes of one operation, the pauses between them and the reply lines
// it waits for, run as steps that the guidance cycle advances (through the time seam), so that no pause
// and no read-back ever holds the cycle.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UComm;

namespace GPS {

// The steps of one operation. A write that does not go out whole, a reply that does not come within
// its window or an action that gives false ends the sequence as failed; its remaining steps are
// dropped.
class CommandSequence {
public:
    // A write goes out as far as the port takes it without waiting; the rest goes in later services,
    // so a receiver that reads slowly never holds the cycle. A port that takes nothing for this long
    // fails the sequence.
    static constexpr uint32_t WriteMilliseconds = 1000;

    // A reply line (characters 32 to 127, without its line end); true when it is the one awaited.
    using Reply = std::function<bool(const std::string& line)>;
    // false fails the sequence. Operations the action runs add their steps right behind it.
    using Action = std::function<bool()>;
    using Done = std::function<void(bool result)>;

    static constexpr uint32_t MaxLine = 600;

    void Write(std::string bytes);
    void Pause(uint32_t milliseconds);
    void FlushInput();
    // Reads lines until reply takes one, for at most window milliseconds from the step's start.
    void AwaitLine(uint32_t windowMilliseconds, Reply reply);
    void Call(Action action);

    bool Finished() const { return finished_; }
    bool Result() const { return result_; }
    // True while the sequence is under way and waits for a reply line: nothing else may read the port
    // from its first step to its last.
    bool ReadsPort() const { return readsPort_; }
    // done(result) once the sequence has ended; at once when it already has.
    void WhenDone(Done done);
    // Ends the sequence now as failed (the port went away).
    void Abandon();

private:
    friend class CommandSequencer;

    enum class Kind { Write, Pause, Flush, Await, Call };
    struct Step {
        Kind kind;
        std::string bytes;
        uint32_t milliseconds = 0;
        Reply reply;
        Action action;
    };

    void Add(Step step);
    // Runs the steps that are due; true once the sequence has ended.
    bool Advance(UComm& port);
    // false: the awaited line has not come yet.
    bool ReadReply(UComm& port, const Step& step);
    void Finish(bool result);

    std::vector<Step> steps_;
    size_t next_ = 0;
    size_t insertAt_ = 0;
    bool inAction_ = false;
    bool stepStarted_ = false;
    uint32_t stepStart_ = 0;
    size_t written_ = 0; // of the write under way
    bool readsPort_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool result_ = false;
    std::string line_;
    std::vector<Done> done_;
};

// The sequences of one receiver port, one after the other in the order they were given.
class CommandSequencer {
public:
    // Bytes a waiting reply reads in one service call at most.
    static constexpr uint32_t MaxReplyBytesPerService = 4096;

    explicit CommandSequencer(UComm& port) : port_(port) {}
    ~CommandSequencer();
    CommandSequencer(const CommandSequencer&) = delete;
    CommandSequencer& operator=(const CommandSequencer&) = delete;

    // Queues the sequence and runs what is due at once. A sequence given while another one's action
    // runs goes before every sequence still waiting.
    void Submit(std::shared_ptr<CommandSequence> sequence);
    // Runs every step that is due, of the sequence under way and of those after it.
    void Service();
    bool Busy() const { return !queue_.empty(); }
    // The sequence under way reads the port: the receiver poll leaves the port alone meanwhile.
    bool Reading() const;
    // Every queued sequence ends as failed.
    void Clear();

private:
    UComm& port_;
    std::deque<std::shared_ptr<CommandSequence>> queue_;
    bool servicing_ = false;
    size_t submittedInService_ = 0;
};

} // namespace GPS
