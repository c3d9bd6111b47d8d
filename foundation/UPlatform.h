#pragma once

#include "MessageBoxSink.h"
#include "UString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Button flags of ShowMessageBox; the same values are its results.
namespace UMessageButton = platform::MessageButton;

// The modal message box of every subsystem: buttons by flags, an optional time-out in seconds
// (0 = none). Returns the pressed button's flag, Cancel (2) when closed otherwise and TimedOut
// (0x8000) after the time-out. Runs on the GUI thread.
uint32_t ShowMessageBox(const UString& text, const UString& caption, uint32_t flags,
                        uint32_t timeoutSeconds = 0);

// A timer that a modal form owns; the window layer implements it.
class UFormTimer {
public:
    virtual ~UFormTimer() = default;
    virtual void Start(uint32_t intervalMilliseconds) = 0;
    virtual void Stop() = 0;
};

// The part of a modal form that its time-out needs; the window layer implements it.
class UModalForm {
public:
    virtual ~UModalForm() = default;
    // A timer that calls onTimer on the GUI thread each interval.
    virtual std::unique_ptr<UFormTimer> CreateTimer(std::function<void()> onTimer) = 0;
    // Ends the form's modal loop with result.
    virtual void SetModalResult(int result) = 0;
};

// Closes a modal form as cancelled when its seconds run out.
class UPlatformTimeout {
public:
    UPlatformTimeout(UModalForm& form, uint32_t seconds);
    ~UPlatformTimeout();
    UPlatformTimeout(const UPlatformTimeout&) = delete;
    UPlatformTimeout& operator=(const UPlatformTimeout&) = delete;

    void OnTimer();
    bool HasFired() const { return fired_; }

private:
    std::unique_ptr<UFormTimer> timer_;
    UModalForm& form_;
    bool fired_ = false;
};

// Records the calling thread as the GUI thread. Until this runs every thread counts as it.
void SetGuiThread();
// Every thread counts as the GUI thread again.
void ClearGuiThread();
bool IsGuiThread();

// On the GUI thread: lets the window layer handle its pending events. Elsewhere: nothing.
void ProcessMessages();
// Pauses the calling thread (through the program's one sleeper).
void SleepMilliseconds(uint32_t milliseconds);
// Waits in steps of 100 ms, handling window events after each step; the steps are counted, not measured.
void SleepProcessing(double seconds);
// The same, ending before a step once flag is not 0.
void SleepProcessingUntil(double seconds, const std::atomic<uint8_t>& flag);

// Starts arguments[0] with the argument vector (never through a shell) and does not wait for it;
// the child starts in workingFolder when given and gets none of this program's handles. True when
// the process was created.
bool RunProgram(const std::vector<UString>& arguments, const UString* workingFolder = nullptr);

// The text of the calling thread's last system error (errno); empty for an unknown code.
UString LastErrorText();

// The folder of the running program's file, without the last "/"; empty when the path is empty or
// has no "/" after its first character.
UString ProgramDirectory();
// The folder the program's logs go to: "Log" under the program folder, made when missing. Empty when the
// program folder is unknown or the folder cannot be made.
UString LogDirectory();
// Replaces the time-out log of that name in the log folder with the local date and time and the
// seconds the link was silent ("%.3lfs"), so that it holds only the latest event. The text is taken now
// and written by a thread of its own, so the caller never waits for the disk. False when the program
// folder is unknown.
bool WriteTimeoutLogFile(const char* fileName, double seconds);
// Waits until every time-out log handed over so far is written; false when the bound ran out first.
bool FlushTimeoutLogs(int32_t boundMilliseconds);
// How many time-out logs could not be written.
uint32_t TimeoutLogFailures();
// The folder of this installation's own settings (the key that seals stored credentials): "Settings" under
// the program folder, made when missing. Empty when the program folder is unknown or the folder cannot be
// made.
UString SettingsDirectory();

struct ScreenMetrics {
    int16_t ScreenWidth = 0;
    int16_t ScreenHeight = 0;
    int16_t WorkLeft = 0;
    int16_t WorkTop = 0;
    int16_t WorkRight = 0;
    int16_t WorkBottom = 0;
};

// The screen and its work area; the window layer installs the source.
class UScreenMetricsSource {
public:
    virtual ~UScreenMetricsSource() = default;
    virtual void GetScreenMetrics(ScreenMetrics& metrics) = 0;
};
// Installs a source (nullptr removes it) and returns the one installed before.
UScreenMetricsSource* SetScreenMetricsSource(UScreenMetricsSource* source);
// All zero while no source is installed.
void GetScreenMetrics(ScreenMetrics& metrics);

// The kind of system the terminal runs on: 2 the cab's embedded system, 1 a tablet, 0 a desktop.
// Set from the settings at start-up; 0 until then.
uint8_t GetSystemKind();
void SetSystemKind(uint8_t kind);

// Turns the machine off when the settings allow it. False when it is not allowed or the system
// refused.
bool ShutdownComputer();

// The memory the system can still give, in whole megabytes, within 0 to 32767. Swap space is not
// counted against it, so a machine without swap does not read as full.
int16_t FreeMemoryMB();

// TickMicroseconds XOR a counter that goes up by one each call.
uint32_t MakeUniqueID();
