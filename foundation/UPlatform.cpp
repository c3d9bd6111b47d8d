/*
 * Joins the program to the operating system through replaceable platform services: message boxes,
 * message pump, sleeper, program launcher and power switch. It also works out folders beside the
 * executable, which the time-out logs build on. Process-wide state is kept in atomics, so it can
 * be read from any thread without a lock. Long sleeps go through one stepping loop that pumps
 * messages between steps, and pumping depends on which thread was registered as the GUI thread.
 * Time-out logs pass from the caller into a map of latest entries and from there to a work queue,
 * which does the disk work.
 */
#include "UPlatform.h"

#include "MemoryInfo.h"
#include "MessagePump.h"
#include "PowerOff.h"
#include "Process.h"
#include "Sleeper.h"
#include "UClock.h"
#include "UDateTime.h"
#include "UDirectory.h"
#include "UFile.h"
#include "UWorkQueue.h"
#include "Utf8.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// While this is false every thread counts as the GUI thread, so a program that never registers one
// can still pump messages.
std::atomic<bool> guiThreadKnown{false};
std::atomic<std::thread::id> guiThread{};

std::atomic<UScreenMetricsSource*> screenSource{nullptr};
std::atomic<uint8_t> systemKind{0};
std::atomic<uint32_t> uniqueCounter{0};

} // namespace

uint32_t ShowMessageBox(const UString& text, const UString& caption, uint32_t flags,
                        uint32_t timeoutSeconds) {
    return platform::CurrentMessageBoxSink().Show(text.Wide(), caption.Wide(), flags, timeoutSeconds);
}

// The callback holds a pointer to this object, and the form is kept by reference, so the form must
// outlive it. With 0 seconds the timer is never started and the form stays open until it is closed
// another way.
UPlatformTimeout::UPlatformTimeout(UModalForm& form, uint32_t seconds)
    : timer_(form.CreateTimer([this] { OnTimer(); })), form_(form) {
    if (seconds != 0 && timer_) timer_->Start(seconds * 1000u);
}

UPlatformTimeout::~UPlatformTimeout() = default;

void UPlatformTimeout::OnTimer() {
    // Stopping first makes the time-out fire once; the flag is set before the modal result, so
    // code that reacts to the result already sees it.
    if (timer_) timer_->Stop();
    fired_ = true;
    form_.SetModalResult(static_cast<int>(UMessageButton::Cancel));
}

void SetGuiThread() {
    // The id is stored before the flag, and IsGuiThread reads them in the opposite order; a thread
    // that sees the flag set therefore also sees the id.
    guiThread.store(std::this_thread::get_id(), std::memory_order_release);
    guiThreadKnown.store(true, std::memory_order_release);
}

void ClearGuiThread() {
    guiThreadKnown.store(false, std::memory_order_release);
}

bool IsGuiThread() {
    if (!guiThreadKnown.load(std::memory_order_acquire)) return true;
    return guiThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void ProcessMessages() {
    if (!IsGuiThread()) return;
    if (platform::MessagePump* pump = platform::CurrentMessagePump()) pump->ProcessPending();
}

void SleepMilliseconds(uint32_t milliseconds) {
    platform::CurrentSleeper().Sleep(milliseconds);
}

namespace {

// Sleeps in steps of at most 100 ms and tests the flag before each, so a raised flag is noticed
// after the current step and its message handling. For 0.35 s it takes three full steps and a last
// one of about 50 ms, cut to whole milliseconds. Time spent handling messages is not deducted, so
// the total can run longer.
void SleepSteps(double seconds, const std::atomic<uint8_t>* flag) {
    // An infinite time would never count down to zero, so it returns at once, as NaN does.
    if (!std::isfinite(seconds)) return;
    double left = seconds;
    while (left > 0) {
        if (flag != nullptr && flag->load(std::memory_order_acquire) != 0) return;
        const uint32_t step = left > 0.1 ? 100u : static_cast<uint32_t>(left * 1000.0);
        SleepMilliseconds(step);
        ProcessMessages();
        left -= 0.1;
    }
}

} // namespace

void SleepProcessing(double seconds) {
    SleepSteps(seconds, nullptr);
}

void SleepProcessingUntil(double seconds, const std::atomic<uint8_t>& flag) {
    SleepSteps(seconds, &flag);
}

bool RunProgram(const std::vector<UString>& arguments, const UString* workingFolder) {
    std::vector<std::string> argv;
    argv.reserve(arguments.size());
    for (const UString& argument : arguments)
        argv.push_back(platform::ToUtf8(argument.Wide()));
    if (workingFolder == nullptr) return platform::CurrentProgramLauncher().Launch(argv, nullptr);
    const std::string folder = platform::ToUtf8(workingFolder->Wide());
    return platform::CurrentProgramLauncher().Launch(argv, &folder);
}

UString LastErrorText() {
    // Read before anything else, because later library calls may change errno.
    const int code = errno;
    const char* text = strerrordesc_np(code);
    if (text == nullptr) return UString();
    std::u16string wide = platform::FromUtf8(text);
    if (wide.size() > 511) wide.resize(511);
    return UString(std::move(wide));
}

// Gives the path up to its last slash, without it: /opt/app/tool gives /opt/app. A path with no
// slash, or with only the leading one, gives empty text, which callers take as failure.
UString ProgramDirectory() {
    const std::u16string path = platform::FromUtf8(platform::ExecutablePath());
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos || slash == 0) return UString();
    return UString(path.substr(0, slash));
}

namespace {

// A folder under the program folder, made when missing; empty when that fails.
UString ProgramSubfolder(const UString& program, const char* name) {
    // Without this test an empty program folder would turn "/Log" into a folder at the root of the
    // file system.
    if (program.IsEmpty()) return UString();
    const UString folder = program.ConcatChars(name);
    return MakeDirectories(folder) ? folder : UString();
}

// The log folder under that program folder.
UString LogDirectoryOf(const UString& program) {
    return ProgramSubfolder(program, "/Log");
}

} // namespace

UString LogDirectory() {
    return LogDirectoryOf(ProgramDirectory());
}

UString SettingsDirectory() {
    return ProgramSubfolder(ProgramDirectory(), "/Settings");
}

namespace {

// The time-out logs are written by a thread of their own: they are raised by the guidance cycle and the
// link services, which must never wait for the disk. Only the latest event of each log is kept, so a
// newer event replaces one that has not been written yet.
class TimeoutLogWriter {
public:
    static TimeoutLogWriter& Instance() {
        static TimeoutLogWriter writer;
        return writer;
    }

    void Queue(const std::string& fileName, UString program, UString text) {
        bool waiting = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto found = latest_.find(fileName);
            // An entry still in the map has a posted job that has not picked it up yet; that job
            // will write the newer text, so no second one is posted.
            waiting = found != latest_.end();
            latest_[fileName] = Entry{std::move(program), std::move(text)};
        }
        if (!waiting) queue_.Post([this, fileName] { WriteLatest(fileName); });
    }

    bool Flush(int32_t boundMilliseconds) { return queue_.Flush(boundMilliseconds); }

    uint32_t Failures() const { return failures_.load(); }

private:
    struct Entry {
        UString program;
        UString text;
    };

    // Takes the entry out under the lock and writes after releasing it, so Queue never waits for
    // the disk. An event arriving during the write finds no entry and posts a job of its own.
    void WriteLatest(const std::string& name) {
        Entry entry;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto found = latest_.find(name);
            if (found == latest_.end()) return;
            entry = std::move(found->second);
            latest_.erase(found);
        }
        if (!Write(name, entry)) failures_.fetch_add(1);
    }

    static bool Write(const std::string& name, const Entry& entry) {
        // The program folder as it was when the event came.
        const UString folder = LogDirectoryOf(entry.program);
        if (folder.IsEmpty()) return false;
        UFile file;
        if (!file.Open(folder.ConcatChars("/").ConcatChars(name.c_str()),
                       UFile::ModeWrite | UFile::ModeText | UFile::ModeAtomic))
            return false;
        file.WriteString(entry.text);
        return file.Commit();
    }

    std::mutex lock_;
    std::map<std::string, Entry> latest_; // not yet written, by file name
    std::atomic<uint32_t> failures_{0};
    UWorkQueue queue_; // last: its thread ends before the members it uses go
};

} // namespace

bool WriteTimeoutLogFile(const char* fileName, double seconds) {
    UString program = ProgramDirectory();
    if (program.IsEmpty()) return false;
    UString text = UDateTime::Now().ToText(' ');
    text.AppendNarrow("\n");
    text.Append(UString::Format("%.3lfs\n", seconds));
    TimeoutLogWriter::Instance().Queue(fileName, std::move(program), std::move(text));
    return true;
}

bool FlushTimeoutLogs(int32_t boundMilliseconds) {
    return TimeoutLogWriter::Instance().Flush(boundMilliseconds);
}

uint32_t TimeoutLogFailures() {
    return TimeoutLogWriter::Instance().Failures();
}

// Gives back the previous source so a caller can restore it. The pointer is not owned here, so a
// source must stay alive while it is set or still being called.
UScreenMetricsSource* SetScreenMetricsSource(UScreenMetricsSource* source) {
    return screenSource.exchange(source, std::memory_order_acq_rel);
}

void GetScreenMetrics(ScreenMetrics& metrics) {
    metrics = ScreenMetrics{};
    if (UScreenMetricsSource* source = screenSource.load(std::memory_order_acquire))
        source->GetScreenMetrics(metrics);
}

uint8_t GetSystemKind() {
    return systemKind.load(std::memory_order_acquire);
}

void SetSystemKind(uint8_t kind) {
    systemKind.store(kind, std::memory_order_release);
}

bool ShutdownComputer() {
    if (!platform::PowerOffEnabled()) {
        std::fprintf(stderr, "Power-off is not enabled in the settings; the computer stays on.\n");
        return false;
    }
    return platform::CurrentPowerOff().PowerOffNow();
}

int16_t FreeMemoryMB() {
    const std::optional<uint64_t> bytes = platform::AvailableMemoryBytes();
    // Unknown is taken as plenty: the point readers drop points when memory reads as short.
    if (!bytes) return INT16_MAX;
    const uint64_t megabytes = *bytes >> 20;
    // Clamped because the result has 16 bits: 40 GiB is 40960 MB, which a plain cast would turn
    // into -24576.
    return megabytes > static_cast<uint64_t>(INT16_MAX) ? INT16_MAX : static_cast<int16_t>(megabytes);
}

uint32_t MakeUniqueID() {
    // The counter separates calls that read the same tick: tick 1000 with counts 0 and 1 gives
    // 1000 and 1001.
    return TickMicroseconds() ^ uniqueCounter.fetch_add(1, std::memory_order_relaxed);
}
