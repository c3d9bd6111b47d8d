// A receiver bound to its serial port: the line reader, the poll with its link supervision and no-data
// watchdog, the adequacy decision and the status texts.
#pragma once

#include "GPSSetup.h"
#include "UComm.h"
#include "UString.h"

#include <cstdint>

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

    UCommPortSetup settings{0, 115200};

private:
    LineAssembler assembler_;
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
    // A port is bound and has a port number.
    bool IsPortConfigured() const { return port_ != nullptr && port_->settings.Port != 0; }
    _Setup& SetupPart() { return *this; }
    _State& StatePart() { return *this; }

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
    // One line parsed, with the supervision and adequacy steps around it.
    uint16_t TakeLine(char* line, uint16_t zone);
    void UpdateAdequacy();
    void NoLine();
    void WriteTimeoutLog(uint32_t now);

    Port* port_ = nullptr;
    uint16_t linesThisCycle_ = 0;
};

} // namespace GPS
