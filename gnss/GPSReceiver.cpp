/*
 * Reads lines from the receiver's port, has them parsed, and judges from the result whether a
 * position is good enough. Poll drives it: Port::Service opens the port and assembles a line,
 * TakeLine stamps the time, calls ParseSentence and then UpdateAdequacy, while NoLine handles
 * silence. The time stamps and the flags present, adequate and started link these steps from one
 * poll to the next. Commands go the other way: Steps objects collect them into a sequence that is
 * submitted to the port when the outermost one is destroyed.
 */
#include "GPSReceiver.h"

#include "UClock.h"
#include "UPlatform.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace GPS {

namespace {

constexpr uint32_t PresenceTimeout = 1500000; // µs without a line before the receiver counts as gone
constexpr uint32_t WatchdogPeriod = 10000000; // µs without a line before the port is opened afresh

} // namespace

Port::Port() {
    SetRetryPrompt(false);
    SetMessageWait(false);
}

// A change of port or baud in the settings closes the port first, and the same call opens the new
// one. Port 0 means no port. The assembler is cleared on opening, so half a line from before
// cannot be joined to new bytes.
bool Port::Service() {
    if (IsOpen() && (GetPort() != settings.Port || GetBaud() != settings.Baud)) Close();
    if (settings.Port == 0) return false;
    if (!IsOpen()) {
        if (!Open(settings.Port, settings.Baud, 0)) return false;
        assembler_.Clear();
    }
    return ReadWaitingLine();
}

bool Port::ReadWaitingLine() {
    while (BytesAvailable() > 0) {
        // Full is tested first, so no byte is taken that would not fit; an overlong line is handed
        // on in pieces.
        if (assembler_.Full() || assembler_.Take(WaitByte())) {
            assembler_.End();
            return true;
        }
    }
    return false;
}

// Copies just the setup and state parts; members outside them, if any, keep their own values.
Receiver& Receiver::operator=(const Receiver& other) {
    if (this == &other) return *this;
    SetupPart() = other;
    StatePart() = other;
    return *this;
}

UString Receiver::GetStatusText() {
    if (port_ == nullptr || !port_->IsOpen()) return UString("GPS COM Error");
    if (!present) return UString("No GPS");
    if (!adequate) return UString("GPS Inadequate");
    return UString();
}

bool Receiver::IsValid(bool allowInadequate) {
    return port_ != nullptr && port_->IsOpen() && present && (allowInadequate || adequate);
}

uint8_t Receiver::RequiredQuality() const {
    return AllowFloat == 1 || AllowFloat == 2 ? 2 : 17;
}

// Quality 4 is accepted although it is below the 17 that RequiredQuality may ask for. GgaQuality
// also treats 4 and 17 upwards alike.
bool Receiver::QualityMet() const {
    return quality >= RequiredQuality() || quality == 4;
}

uint16_t Receiver::ParseSentence(char* line, uint16_t zone) {
    (void)line;
    (void)zone;
    return 0;
}

// Returns the update mask of the first line that changed something, 0 when no more lines wait, or
// PollLimitReached. Given text is parsed in place of port input, though a port object must still
// exist.
uint16_t Receiver::Poll(uint16_t zone, const UString& text) {
    if (port_ == nullptr) return 0;
    if (!text.IsEmpty()) {
        const std::unique_ptr<char[]> copy(text.NewNarrowCopy());
        return TakeLine(copy.get(), zone);
    }
    // A read-back owns the port's lines until it ends.
    if (port_->Commands().Reading()) return 0;
    for (;;) {
        // The count is a member and runs on across calls that return a mask, so a caller polling
        // until 0 is also interrupted when the receiver sends without a gap.
        if (linesThisCycle_ >= MaxLinesPerCycle) {
            linesThisCycle_ = 0;
            return PollLimitReached;
        }
        const bool wasOpen = port_->IsOpen();
        const bool haveLine = port_->Service();
        // Service may have opened the port just now. The old session must end before the first
        // line of the new one is taken, and setting started keeps TakeLine from calling
        // RequestAccepted a second time.
        if (!wasOpen && port_->IsOpen()) {
            EndSession();
            started = 1;
            RequestAccepted();
        }
        if (!haveLine) {
            NoLine();
            linesThisCycle_ = 0;
            return 0;
        }
        ++linesThisCycle_;
        const uint16_t mask = TakeLine(port_->Line(), zone);
        if (mask != 0) return mask;
    }
}

uint16_t Receiver::TakeLine(char* line, uint16_t zone) {
    const uint32_t now = TickMicroseconds();
    lastLineTime = static_cast<int32_t>(now);
    watchdogTime = static_cast<int32_t>(now);
    lastLineFine = static_cast<int32_t>(PerformanceMicroseconds());
    present = 1;
    watchdogArmed = 1;
    const uint16_t mask = ParseSentence(line, zone);
    UpdateAdequacy();
    // NoLine clears started after a silence, so the first line that follows triggers the request
    // again.
    if (!started) {
        started = 1;
        RequestAccepted();
    }
    return mask;
}

void Receiver::UpdateAdequacy() {
    // Too few satellites or too large a sigma.x ends adequacy at once, without the hold time
    // below.
    if (satellites.usedGps < Satellites || sigma.x > X) {
        adequate = 0;
        return;
    }
    if (!QualityMet()) {
        // A poorer fix keeps an adequate receiver adequate for Time seconds after the last line that
        // met the requirement, and never makes an inadequate one adequate.
        const double hold = Time * 1e6;
        // Capped because a larger double cannot be converted to 32 bits; a Time of 2.5 gives
        // 2500000 µs.
        const uint32_t period = hold >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(hold);
        const bool holding =
            adequate && Time > 0.2 &&
            !IsTimeUp(static_cast<uint32_t>(adequateTime), period, static_cast<uint32_t>(lastLineTime));
        const bool lBandWithoutFix = IsTopcon() && IsLBandMode() && quality < 2;
        if (!holding || lBandWithoutFix) adequate = 0;
        return;
    }
    adequate = 1;
    wasAdequate = 1;
    adequateTime = lastLineTime;
}

// Runs two separate timers: lastLineTime decides whether the receiver is present, watchdogTime
// when the port is closed. The first call without a line only starts the watchdog.
void Receiver::NoLine() {
    const uint32_t now = TickMicroseconds();
    if (!present || IsTimeUp(static_cast<uint32_t>(lastLineTime), PresenceTimeout, now)) {
        present = 0;
        adequate = 0;
        started = 0;
    }
    if (!watchdogArmed) {
        watchdogArmed = 1;
        watchdogTime = static_cast<int32_t>(now);
    } else if (IsTimeUp(static_cast<uint32_t>(watchdogTime), WatchdogPeriod, now)) {
        port_->Close(); // the next poll opens it afresh
        // Must come before watchdogTime is reset, since the logged duration is calculated from it.
        WriteTimeoutLog(now);
        watchdogTime = static_cast<int32_t>(now);
    }
}

void Receiver::ServiceCommands() {
    if (port_ != nullptr) port_->Commands().Service();
}

bool Receiver::CommandsBusy() const {
    return port_ != nullptr && port_->Commands().Busy();
}

// Refers to the sequence submitted last. If there has been none, done is called immediately with
// false.
void Receiver::WhenCommandDone(CommandSequence::Done done) {
    if (!done) return;
    if (lastSequence_)
        lastSequence_->WhenDone(std::move(done));
    else
        done(false);
}

// If a sequence is already being built, this object joins it and owns nothing; otherwise it
// creates one and makes it the current one.
Receiver::Steps::Steps(Receiver& receiver)
    : receiver_(receiver), previous_(receiver.building_), sequence_(receiver.building_) {
    if (sequence_ == nullptr) {
        owned_ = std::make_shared<CommandSequence>();
        sequence_ = owned_.get();
        receiver_.building_ = sequence_;
    }
}

// Adds to a sequence that exists already. owned_ stays empty, so the destructor does not submit it
// again.
Receiver::Steps::Steps(Receiver& receiver, CommandSequence& running)
    : receiver_(receiver), previous_(receiver.building_), sequence_(&running) {
    receiver_.building_ = sequence_;
}

// Restores the previous state in every case, but only the owner submits. Without a port the
// sequence is abandoned.
Receiver::Steps::~Steps() {
    receiver_.building_ = previous_;
    if (!owned_) return;
    receiver_.lastSequence_ = owned_;
    ++receiver_.sequencesStarted_;
    if (receiver_.port_ != nullptr)
        receiver_.port_->Commands().Submit(owned_);
    else
        owned_->Abandon();
}

void Receiver::Steps::Write(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    // vsnprintf returns the full length even when the text was cut, so the length is limited to
    // the 2047 characters really in the buffer.
    sequence_->Write(std::string(text, static_cast<size_t>(length) < sizeof text ? length : sizeof text - 1));
}

UString Receiver::TimeoutLogPath() {
    const UString folder = LogDirectory();
    if (folder.IsEmpty()) return UString();
    return folder.ConcatChars("/OrdanixTimeout_GPS.txt");
}

// The unsigned subtraction stays correct when the microsecond counter wraps: from 4294967291 to 5
// it gives 10.
void Receiver::WriteTimeoutLog(uint32_t now) {
    // A log that cannot be written is no reason to stop reading.
    WriteTimeoutLogFile("OrdanixTimeout_GPS.txt",
                        static_cast<uint32_t>(now - static_cast<uint32_t>(watchdogTime)) * 1e-6);
}

} // namespace GPS
