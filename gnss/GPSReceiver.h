// A receiver bound to its serial port: the line reader, the poll with its link supervision and no-data
// watchdog, the adequacy decision and the status texts.
#pragma once

#include "GPSCommandSequence.h"
#include "GPSSetup.h"
#include "UComm.h"
#include "UString.h"

#include <cstdint>
#include <memory>
#include <string>

namespace GPS {

class Base;

// The line assembly of a receiver port: bytes in, lines of at most MaxLine characters out. Bytes below
// 32 or above 122 are dropped, so line feeds and the characters '{' to '~' never reach the parser.
class LineAssembler {
public:
    static constexpr uint16_t MaxLine = 600;

    // A full line ends before the next byte is taken.
    bool Full() const { return length_ >= MaxLine; }
    // Takes one byte; true when it was the carriage return that ends the line.
    bool Take(uint8_t byte) {
        if (byte == 13) return true;
        if (byte >= 32 && byte <= 122) line_[length_++] = static_cast<char>(byte);
        return false;
    }
    // Terminates the line collected so far, which Line() then holds; the next byte starts a new one.
    void End() {
        line_[length_] = 0;
        length_ = 0;
    }
    void Clear() {
        length_ = 0;
        line_[0] = 0;
    }
    // The line last ended; writable, since the parser cuts its fields in place.
    char* Line() { return line_; }

private:
    uint16_t length_ = 0;
    char line_[MaxLine + 1] = {};
};

// A receiver's serial port with the line being assembled.
class Port : public UComm {
public:
    static constexpr uint16_t MaxLine = LineAssembler::MaxLine;

    Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Closes the port when its setting changed, opens it when closed (false with port 0 or when it
    // cannot be opened), then ReadWaitingLine.
    bool Service();
    // Takes waiting bytes until a line is complete (a carriage return, or 600 characters): true with
    // the line in Line(). Bytes below 32 or above 122 are dropped. False when the bytes run out first;
    // the partial line stays for the next call.
    bool ReadWaitingLine(); // UDevice::ReadLine has another meaning

    // The line last completed; writable, since the parser cuts its fields in place.
    char* Line() { return assembler_.Line(); }

    // The command sequences written to this port, by every receiver object that shares it.
    CommandSequencer& Commands() { return commands_; }

    UCommPortSetup settings{0, 115200};

private:
    LineAssembler assembler_;
    CommandSequencer commands_{*this};
};

// The receiver base: the settings and state records, a link to the port (not owned) and the table of
// operations that the driver fills in.
class Receiver : public _Setup, public _State {
public:
    // The lines the polls of one cycle read at most (counted until a poll gives 0 or PollLimitReached),
    // and the status a poll gives once they are used up with lines still waiting. The cycle's poll loop
    // stops on that status, so a flooding receiver cannot hold the cycle.
    static constexpr uint16_t MaxLinesPerCycle = 200;
    static constexpr uint16_t PollLimitReached = 0x8000;

    Receiver() = default;
    // The setup and state parts only; the port binding stays.
    Receiver(const Receiver& other) : _Setup(other), _State(other) {}
    Receiver& operator=(const Receiver& other);
    virtual ~Receiver() = default;

    void SetPort(Port* port) { port_ = port; }
    Port* GetPort() const { return port_; }
    // A port object whose settings name a COM port.
    bool IsPortConfigured() const { return port_ != nullptr && port_->settings.Port != 0; }
    _Setup& SetupPart() { return *this; }
    _State& StatePart() { return *this; }

    // Runs the steps of the port's command sequences that are due: the guidance cycle calls it for
    // every receiver each cycle (receivers sharing a port may each call it). The operations below that
    // pause or wait for a reply give true once their sequence is queued; its result comes later.
    void ServiceCommands();
    // True while command sequences wait on the receiver's port.
    bool CommandsBusy() const;
    // done(result) once the sequence of the operation last started on this receiver has ended (at once
    // when it has; false when there is none). The result is false when a write did not go out whole, an
    // awaited reply did not come, or the operation failed.
    void WhenCommandDone(CommandSequence::Done done);
    // How many sequences operations of this receiver have started: an operation that leaves it as it
    // was sent nothing that is still to end (its result is the one it gave).
    uint32_t SequencesStarted() const { return sequencesStarted_; }

    // "GPS COM Error", "No GPS", "GPS Inadequate" or empty.
    virtual UString GetStatusText();
    virtual bool IsValid(bool allowInadequate);
    // text empty: reads the port's waiting lines, parsing each, until one gives an update (its mask is
    // returned), none waits (0) or the cycle's MaxLinesPerCycle are used up (PollLimitReached). Lines
    // without an update do not end the reading. text not empty: that one line instead (a replay), with
    // the port left alone.
    virtual uint16_t Poll(uint16_t zone, const UString& text);
    virtual uint16_t ParseSentence(char* line, uint16_t zone);
    virtual bool RequestAccepted() { return false; }

    // Receiver commands; the driver implements them.
    virtual bool SetCorrectionInput() { return false; }
    virtual bool ConfigureBase(Base& base) {
        (void)base;
        return false;
    }
    virtual bool ConfigureNovatelBase(Base& base) {
        (void)base;
        return false;
    }
    virtual bool StartBaseAveraging() { return false; }
    virtual bool ReadAveragedBase(Base& base) {
        (void)base;
        return false;
    }
    virtual bool ReadReferencePosition(Base& base) {
        (void)base;
        return false;
    }
    virtual bool ResetNvram() { return false; }
    virtual bool ApplyTuning() { return false; }
    virtual bool Reset() { return false; }
    virtual bool PassOmnistarCommand() { return false; }
    virtual bool EndSession() { return false; }
    virtual bool ScheduleSleep() { return false; }
    virtual bool IsRtcaSlave(const _State* otherState) {
        (void)otherState;
        return _Setup::IsRtcaSlave();
    }

    // 17 (a fixed RTK solution) unless float solutions are allowed, then 2.
    uint8_t RequiredQuality() const;
    // Whether the state's quality meets RequiredQuality. GGA's code 4 is a fixed RTK solution.
    bool QualityMet() const;

    // The time-out log: "OrdanixTimeout_GPS.txt" in the program's log folder.
    static UString TimeoutLogPath();

protected:
    // The sequence an operation adds its steps to: that of the operation it runs inside, or a new one,
    // queued on the port when the outermost operation is done. Operations only build it while the
    // receiver has a port.
    class Steps {
    public:
        explicit Steps(Receiver& receiver);
        // For an action of a running sequence: operations it calls add their steps to that sequence.
        Steps(Receiver& receiver, CommandSequence& running);
        ~Steps();
        Steps(const Steps&) = delete;
        Steps& operator=(const Steps&) = delete;

        CommandSequence* operator->() { return sequence_; }
        CommandSequence& Sequence() { return *sequence_; }
        // printf-style text (the C library's rules) as one write.
        void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    private:
        Receiver& receiver_;
        CommandSequence* previous_;
        CommandSequence* sequence_;
        std::shared_ptr<CommandSequence> owned_;
    };

    // One line parsed, with the supervision and adequacy steps around it.
    uint16_t TakeLine(char* line, uint16_t zone);
    void UpdateAdequacy();
    void NoLine();
    void WriteTimeoutLog(uint32_t now);

    Port* port_ = nullptr;
    uint16_t linesThisCycle_ = 0;

private:
    CommandSequence* building_ = nullptr;
    std::shared_ptr<CommandSequence> lastSequence_;
    uint32_t sequencesStarted_ = 0;
};

} // namespace GPS
