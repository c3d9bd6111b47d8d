/*
 * Tests the platform layer: message boxes, timeouts, message pumping, program start, folders, logs
 * and system queries. Most tests install a fake through a Set function or a scoped object, call
 * the public function and check what the fake recorded. These hooks are shared by the whole
 * process while many fakes live on the stack, so a test has to put the earlier hook back before it
 * ends. Tests of program start and log folders work on real files in temporary folders, which are
 * removed afterwards.
 */
#include "MemoryInfo.h"
#include "MessagePump.h"
#include "PowerOff.h"
#include "Process.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Narrow(const UString& text) {
    return text.NarrowText();
}

// Stands in for the real message box: it keeps the arguments of the latest call and returns
// whatever answer the test has set.
class RecordingBox : public platform::MessageBoxSink {
public:
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                  uint32_t timeoutSeconds) override {
        shownText = UString(text);
        shownCaption = UString(caption);
        shownFlags = flags;
        shownTimeout = timeoutSeconds;
        return answer;
    }
    UString shownText;
    UString shownCaption;
    uint32_t shownFlags = 0;
    uint32_t shownTimeout = 0;
    uint32_t answer = 0;
};

TEST(UPlatform, ShowMessageBoxGoesThroughTheInstalledBox) {
    RecordingBox box;
    box.answer = UMessageButton::TimedOut;
    platform::MessageBoxSink* previous = platform::SetMessageBoxSink(&box);
    // The box's answer comes back unchanged, here 0x8000 for a timeout, and the flags and seconds
    // reach the box as given.
    EXPECT_EQ(ShowMessageBox(UString("Disk full"), UString("Error"), 0x21, 10), 0x8000u);
    EXPECT_EQ(Narrow(box.shownText), "Disk full");
    EXPECT_EQ(Narrow(box.shownCaption), "Error");
    EXPECT_EQ(box.shownFlags, 0x21u);
    EXPECT_EQ(box.shownTimeout, 10u);
    // The box is a local variable, so the sink must be switched back before it goes out of scope.
    platform::SetMessageBoxSink(previous);
}

TEST(UPlatform, ConsoleBoxAnswersTheDefaultButton) {
    ASSERT_EQ(&platform::CurrentMessageBoxSink(), &platform::CurrentMessageBoxSink());
    EXPECT_EQ(ShowMessageBox(UString("Save?"), UString("Job"), 0x0C), 8u);
    EXPECT_EQ(ShowMessageBox(UString("Done"), UString("Job"), 0x03), 1u);
    EXPECT_EQ(ShowMessageBox(UString("Again?"), UString("Job"), 0x62), 2u);
    // With no button flags there is no default button to answer with, and the console box returns
    // 2.
    EXPECT_EQ(ShowMessageBox(UString("Nothing"), UString("Job"), 0, 5), 2u);
}

TEST(UPlatform, MessageBoxButtonOrderDefaultAndLayout) {
    uint32_t buttons[6];
    ASSERT_EQ(platform::MessageBoxButtons(0x0C, buttons), 2);
    EXPECT_EQ(buttons[0], 4u);
    EXPECT_EQ(buttons[1], 8u);
    // All six flags are set here, which fills the array exactly. The buttons come out in a fixed
    // display order and not by rising value: 1 and 2 stand at the end.
    ASSERT_EQ(platform::MessageBoxButtons(0x6F, buttons), 6);
    const uint32_t order[6] = {4, 8, 0x20, 0x40, 1, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(buttons[i], order[i]);
    EXPECT_EQ(platform::MessageBoxButtons(0, buttons), 0);

    // The default is not tied to a position: of 4 and 8 it is the second, 8, while of 1 and 2 it
    // is the first, 1. No flags give 0.
    EXPECT_EQ(platform::MessageBoxDefaultButton(0x0C), 8u);
    EXPECT_EQ(platform::MessageBoxDefaultButton(0x03), 1u);
    EXPECT_EQ(platform::MessageBoxDefaultButton(0x22), 2u);
    EXPECT_EQ(platform::MessageBoxDefaultButton(0), 0u);

    // The row of buttons is centred in the width. The numbers fit buttons 76 wide at steps of 90:
    // three take 256, so the first starts at (354 - 256) / 2 = 49, and a single one at (354 - 76)
    // / 2 = 139.
    EXPECT_EQ(platform::MessageBoxButtonLeft(354, 3, 0), 49);
    EXPECT_EQ(platform::MessageBoxButtonLeft(354, 3, 1), 139);
    EXPECT_EQ(platform::MessageBoxButtonLeft(354, 3, 2), 229);
    EXPECT_EQ(platform::MessageBoxButtonLeft(354, 1, 0), 139);
}

// Writes its calls into the form's log rather than one of its own, so timer and form events share
// one sequence. The form must outlive the timer because the log is held by reference.
class FakeTimer : public UFormTimer {
public:
    explicit FakeTimer(std::vector<std::string>& log) : log_(log) {}
    ~FakeTimer() override { log_.push_back("destroyed"); }
    void Start(uint32_t ms) override { log_.push_back("start " + std::to_string(ms)); }
    void Stop() override { log_.push_back("stop"); }

private:
    std::vector<std::string>& log_;
};

class FakeForm : public UModalForm {
public:
    std::unique_ptr<UFormTimer> CreateTimer(std::function<void()> onTimer) override {
        // Keeps the callback so that the test can let the timer expire at a chosen moment without
        // waiting.
        fire = std::move(onTimer);
        return std::make_unique<FakeTimer>(log);
    }
    void SetModalResult(int result) override { log.push_back("result " + std::to_string(result)); }
    std::function<void()> fire;
    std::vector<std::string> log;
};

TEST(UPlatform, TimeoutClosesTheFormAsCancelled) {
    FakeForm form;
    {
        UPlatformTimeout timeout(form, 10);
        EXPECT_FALSE(timeout.HasFired());
        ASSERT_TRUE(form.fire);
        form.fire();
        EXPECT_TRUE(timeout.HasFired());
    }
    // Ten seconds become 10000 ms. The timer is stopped before the form gets its result, so it
    // cannot fire again while the form closes. The inner block ends the timeout first, which
    // brings "destroyed" into the log.
    EXPECT_EQ(form.log, (std::vector<std::string>{"start 10000", "stop", "result 2", "destroyed"}));

    FakeForm idle;
    {
        UPlatformTimeout timeout(idle, 0);
        EXPECT_FALSE(timeout.HasFired());
    }
    // A timeout of 0 creates the timer but does not start it, so the form stays open without a
    // limit.
    EXPECT_EQ(idle.log, (std::vector<std::string>{"destroyed"}));
}

class CountingPump : public platform::MessagePump {
public:
    void ProcessPending() override {
        ++calls;
        if (onPump) onPump();
    }
    // Atomic because some tests call the pump from a second thread.
    std::atomic<int> calls{0};
    std::function<void()> onPump;
};

// Gives every pump test a known start: no GUI thread set, a counting pump, and a sleeper that
// records requests instead of waiting. TearDown undoes the pump and the GUI thread, and the scoped
// member handles the sleeper.
class PumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearGuiThread();
        previousPump_ = platform::SetMessagePump(&pump_);
    }
    void TearDown() override {
        platform::SetMessagePump(previousPump_);
        ClearGuiThread();
    }
    CountingPump pump_;
    platform::RecordingSleeper sleeper_;
    // Declared after sleeper_ because it refers to it: members are built in this order and
    // destroyed in reverse, so the sleeper outlives its use.
    platform::ScopedSleeper scoped_{sleeper_};
    platform::MessagePump* previousPump_ = nullptr;
};

TEST_F(PumpTest, ProcessMessagesPumpsOnlyOnTheGuiThread) {
    ProcessMessages();
    std::thread([] { ProcessMessages(); }).join();
    EXPECT_EQ(pump_.calls, 2); // every thread counts until the GUI thread is known

    // From here on the calling thread is the GUI thread, so the call from the other thread leaves
    // the count at 2.
    SetGuiThread();
    std::thread([] { ProcessMessages(); }).join();
    EXPECT_EQ(pump_.calls, 2);
    ProcessMessages();
    EXPECT_EQ(pump_.calls, 3);
}

TEST_F(PumpTest, SleepMillisecondsUsesTheSleeper) {
    SleepMilliseconds(250);
    EXPECT_EQ(sleeper_.Requests(), (std::vector<uint32_t>{250}));
}

TEST_F(PumpTest, SleepProcessingCountsItsSteps) {
    SleepProcessing(0.25);
    // The wait is split into steps of at most 100 ms, with one pump call per step, so messages are
    // still handled during a long wait. The last step here is 49 and not 50, while 0.1 seconds
    // below gives one full step of 100.
    EXPECT_EQ(sleeper_.Requests(), (std::vector<uint32_t>{100, 100, 49}));
    EXPECT_EQ(pump_.calls, 3);

    sleeper_.Clear();
    // Zero and negative times return without a single step.
    SleepProcessing(0);
    SleepProcessing(-1);
    EXPECT_TRUE(sleeper_.Requests().empty());
    SleepProcessing(0.1);
    EXPECT_EQ(sleeper_.Requests(), (std::vector<uint32_t>{100}));
}

TEST_F(PumpTest, SleepProcessingOffTheGuiThreadOnlySleeps) {
    SetGuiThread();
    // Another thread sleeps in the same three steps but must leave the pump alone.
    std::thread([] { SleepProcessing(0.3); }).join();
    EXPECT_EQ(sleeper_.Requests().size(), 3u);
    EXPECT_EQ(pump_.calls, 0);
}

TEST_F(PumpTest, SleepProcessingUntilStopsWhenTheFlagIsSet) {
    std::atomic<uint8_t> flag{1};
    // A flag that is already set is noticed before the first step, so nothing is slept.
    SleepProcessingUntil(1.0, flag);
    EXPECT_TRUE(sleeper_.Requests().empty());

    flag = 0;
    pump_.onPump = [&] {
        // The flag is set during the second pump call. The wait ends after that step, although a
        // full second would take many more.
        if (pump_.calls == 2) flag = 1;
    };
    SleepProcessingUntil(1.0, flag);
    EXPECT_EQ(sleeper_.Requests(), (std::vector<uint32_t>{100, 100}));
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this text, so it has to be a modifiable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/uplatform_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system error, so a failed
        // cleanup cannot break the test run.
        std::filesystem::remove_all(folder_, ignored);
    }
    bool Exists(const std::string& name) const {
        struct stat info {};
        return stat((folder_ + "/" + name).c_str(), &info) == 0;
    }
    std::string folder_;
};

TEST_F(TempFolder, SpawnTakesArgumentsLiterallyInTheFolder) {
    pid_t child = -1;
    const std::string folder = folder_;
    // The arguments go to the program without a shell. "a;b", "$(id)" and "*" therefore become
    // file names as they stand, and no command is split, run or expanded. The names are relative,
    // so finding the files in the folder also shows that the child started there.
    ASSERT_EQ(platform::SpawnProgram({"touch", "made", "a;b", "$(id)", "*"}, &folder, &child), 0);
    int status = 0;
    // The files exist for certain once the child has ended, so the checks must wait for it. This
    // also collects the child's exit status.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Exists("made"));
    EXPECT_TRUE(Exists("a;b"));
    EXPECT_TRUE(Exists("$(id)"));
    EXPECT_TRUE(Exists("*"));
}

TEST_F(TempFolder, SpawnReportsAMissingProgram) {
    pid_t child = -1;
    // A failed start is reported to the caller as an error number, not through the exit status of
    // a child. An empty argument list has no program name and gives EINVAL.
    EXPECT_EQ(platform::SpawnProgram({folder_ + "/no-such-program"}, nullptr, &child), ENOENT);
    EXPECT_EQ(platform::SpawnProgram({}, nullptr, &child), EINVAL);
    const std::string missing = folder_ + "/no-such-folder";
    EXPECT_NE(platform::SpawnProgram({"true"}, &missing, &child), 0);
}

TEST_F(TempFolder, RunProgramStartsWithoutWaiting) {
    EXPECT_TRUE(RunProgram({UString("true")}));
    const UString folder(folder_.c_str());
    // The folder is optional and passed by pointer; the call above leaves it out. The result tells
    // whether the program could be started, not how it ended.
    EXPECT_TRUE(RunProgram({UString("true")}, &folder));
    EXPECT_FALSE(RunProgram({UString((folder_ + "/no-such-program").c_str())}));
    EXPECT_FALSE(RunProgram({}));
}

class RecordingLauncher : public platform::ProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& arguments, const std::string* folder) override {
        got = arguments;
        // Records a null folder as "(none)", which keeps it apart from a folder with an empty
        // name.
        gotFolder = folder ? *folder : "(none)";
        return true;
    }
    std::vector<std::string> got;
    std::string gotFolder;
};

TEST(UPlatform, RunProgramHandsTheVectorOnUnchanged) {
    RecordingLauncher launcher;
    platform::ProgramLauncher* previous = platform::SetProgramLauncher(&launcher);
    const UString folder(u"/data/caf\u00E9");
    EXPECT_TRUE(RunProgram({UString("/usr/bin/tool"), UString("x; rm -rf /"), UString(u"\u00E9")}, &folder));
    // Each argument arrives as its own string, spaces and semicolon included. Text is handed on as
    // UTF-8, so U+00E9 becomes the two bytes C3 A9.
    EXPECT_EQ(launcher.got, (std::vector<std::string>{"/usr/bin/tool", "x; rm -rf /", "\xC3\xA9"}));
    EXPECT_EQ(launcher.gotFolder, "/data/caf\xC3\xA9");
    EXPECT_TRUE(RunProgram({UString("a")}));
    EXPECT_EQ(launcher.gotFolder, "(none)");
    platform::SetProgramLauncher(previous);
}

TEST(UPlatform, LastErrorText) {
    errno = ENOENT;
    EXPECT_EQ(Narrow(LastErrorText()), "No such file or directory");
    // An error number without a known message gives empty text rather than a generic phrase.
    errno = 99999;
    EXPECT_TRUE(LastErrorText().IsEmpty());
}

TEST(UPlatform, ProgramDirectory) {
    EXPECT_FALSE(ProgramDirectory().IsEmpty());
    const std::string self = platform::ExecutablePath();
    // The directory comes without its closing slash. Adding the rest of the path from the last
    // slash on must therefore give the full path again.
    EXPECT_EQ(Narrow(ProgramDirectory()) + self.substr(self.rfind('/')), self);

    platform::SetExecutablePathOverride("/opt/app/prog");
    EXPECT_EQ(Narrow(ProgramDirectory()), "/opt/app");
    // A program directly under the root and a bare name both give an empty directory, so callers
    // cannot tell the two apart.
    platform::SetExecutablePathOverride("/prog");
    EXPECT_TRUE(ProgramDirectory().IsEmpty());
    platform::SetExecutablePathOverride("prog");
    EXPECT_TRUE(ProgramDirectory().IsEmpty());
    // An empty override switches back to the real path, which later tests depend on.
    platform::SetExecutablePathOverride("");
    EXPECT_EQ(platform::ExecutablePath(), self);
}

TEST(UPlatform, LogDirectoryIsMadeUnderTheProgramFolder) {
    char pattern[] = "/tmp/ordanix-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    platform::SetExecutablePathOverride(folder + "/ordanix");
    EXPECT_EQ(Narrow(LogDirectory()), folder + "/Log");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/Log"));
    // A second call finds the folder in place and must succeed as well, because callers ask for it
    // repeatedly.
    EXPECT_EQ(Narrow(LogDirectory()), folder + "/Log"); // already there

    platform::SetExecutablePathOverride("prog");
    // Without a program folder there is no place for the log folder, and the result is empty.
    EXPECT_TRUE(LogDirectory().IsEmpty());
    platform::SetExecutablePathOverride("");
    std::filesystem::remove_all(folder);
}

TEST(UPlatform, TimeoutLogsAreWrittenByTheirOwnThreadAndKeepTheLatestEvent) {
    char pattern[] = "/tmp/ordanix-log-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    platform::SetExecutablePathOverride(folder + "/ordanix");
    EXPECT_TRUE(WriteTimeoutLogFile("OrdanixTimeout_X.txt", 1.0));
    EXPECT_TRUE(WriteTimeoutLogFile("OrdanixTimeout_X.txt", 12.25));
    // The write calls only hand over the event. The file may be read after the flush has reported
    // that the writer is done.
    ASSERT_TRUE(FlushTimeoutLogs(10000));
    std::string text;
    {
        std::FILE* file = std::fopen((folder + "/Log/OrdanixTimeout_X.txt").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char buffer[128] = {};
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    // Everything after the first line must be the second event alone. The 1.0 seconds of the
    // earlier call were replaced and not kept in front of it.
    EXPECT_EQ(text.substr(text.find("\r\n") + 2), "12.250s\r\n");

    // A log folder that cannot be made is counted, and the caller is not held.
    const uint32_t failures = TimeoutLogFailures();
    // A plain file now sits where the program folder should be, so no log folder can be created
    // below it.
    std::FILE* blocker = std::fopen((folder + "/blocked").c_str(), "wb");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    platform::SetExecutablePathOverride(folder + "/blocked/ordanix");
    // The call still returns true, because the failure happens later on the writer's thread. It
    // shows up only in the failure count, which makes the flush necessary before the check.
    EXPECT_TRUE(WriteTimeoutLogFile("OrdanixTimeout_X.txt", 3.0));
    ASSERT_TRUE(FlushTimeoutLogs(10000));
    EXPECT_EQ(TimeoutLogFailures(), failures + 1);

    platform::SetExecutablePathOverride("prog");
    // With no program folder at all the call is refused at once and returns false.
    EXPECT_FALSE(WriteTimeoutLogFile("OrdanixTimeout_X.txt", 3.0));
    platform::SetExecutablePathOverride("");
    std::filesystem::remove_all(folder);
}

TEST(UPlatform, ScreenMetricsComeFromTheInstalledSource) {
    ScreenMetrics metrics;
    // A value left over from earlier use must be overwritten: with no source installed, the width
    // reads 0 and not 5.
    metrics.ScreenWidth = 5;
    GetScreenMetrics(metrics);
    EXPECT_EQ(metrics.ScreenWidth, 0);

    class Panel : public UScreenMetricsSource {
    public:
        void GetScreenMetrics(ScreenMetrics& m) override {
            m.ScreenWidth = 1024;
            m.ScreenHeight = 768;
            m.WorkRight = 1024;
            m.WorkBottom = 728;
        }
    } panel;
    EXPECT_EQ(SetScreenMetricsSource(&panel), nullptr);
    GetScreenMetrics(metrics);
    EXPECT_EQ(metrics.ScreenWidth, 1024);
    EXPECT_EQ(metrics.WorkBottom, 728);
    // Removing the source returns the one that was installed. It has to happen here because panel
    // ends with the test.
    EXPECT_EQ(SetScreenMetricsSource(nullptr), &panel);
}

TEST(UPlatform, SystemKindIsADesktopUntilSet) {
    EXPECT_EQ(GetSystemKind(), 0);
    SetSystemKind(2);
    EXPECT_EQ(GetSystemKind(), 2);
    // The kind is a process-wide setting, so it goes back to 0 for the tests that follow.
    SetSystemKind(0);
}

class FakePowerOff : public platform::PowerOff {
public:
    bool PowerOffNow() override {
        ++calls;
        return answer;
    }
    int calls = 0;
    bool answer = true;
};

TEST(UPlatform, ShutdownOnlyWhenEnabled) {
    FakePowerOff fake;
    // The fake must be in place before power-off is enabled, or the call below could switch off
    // the machine running the tests. The end of the test keeps the reverse order: disable first,
    // then restore.
    platform::PowerOff* previous = platform::SetPowerOff(&fake);
    EXPECT_FALSE(platform::PowerOffEnabled());
    EXPECT_FALSE(ShutdownComputer());
    // While disabled, the request fails without reaching the installed object at all.
    EXPECT_EQ(fake.calls, 0);

    platform::SetPowerOffEnabled(true);
    EXPECT_TRUE(ShutdownComputer());
    EXPECT_EQ(fake.calls, 1);
    fake.answer = false;
    // Once enabled, the object's own answer is passed on, so a failed power-off is reported as
    // false.
    EXPECT_FALSE(ShutdownComputer());
    EXPECT_EQ(fake.calls, 2);
    platform::SetPowerOffEnabled(false);
    platform::SetPowerOff(previous);
}

TEST(UPlatform, FreeMemoryTakesTheAvailableMemoryClamped) {
    uint64_t bytes = 300ull << 20;
    // The lambda refers to bytes, so each new value below takes effect without installing a source
    // again.
    platform::SetMemorySource([&]() -> std::optional<uint64_t> { return bytes; });
    EXPECT_EQ(FreeMemoryMB(), 300);
    // One byte short of 301 MB: part megabytes are dropped, so the result stays at 300.
    bytes = (300ull << 20) + (1 << 20) - 1;
    EXPECT_EQ(FreeMemoryMB(), 300);
    bytes = 0;
    EXPECT_EQ(FreeMemoryMB(), 0);
    // 32767 is the largest value a signed 16 bit result can hold. It passes as it is, and larger
    // amounts stop there.
    bytes = 32767ull << 20;
    EXPECT_EQ(FreeMemoryMB(), 32767);
    bytes = 100ull << 30;
    EXPECT_EQ(FreeMemoryMB(), 32767);
    bytes = 65536ull << 20; // would read 0 if only cut to 16 bits
    EXPECT_EQ(FreeMemoryMB(), 32767);
    // An unknown amount counts as plenty of memory and gives the maximum, so a failed query does
    // not look like a shortage.
    platform::SetMemorySource([]() -> std::optional<uint64_t> { return std::nullopt; });
    EXPECT_EQ(FreeMemoryMB(), 32767);
    platform::SetMemorySource({});
    EXPECT_GT(FreeMemoryMB(), 0);
}

TEST(UPlatform, MemAvailableIsReadWithoutSwap) {
    const char* meminfo = "MemTotal:        2048000 kB\n"
                          "MemFree:           10240 kB\n"
                          "MemAvailable:     307200 kB\n"
                          "SwapTotal:             0 kB\n"
                          "SwapFree:              0 kB\n";
    // The value is taken from the MemAvailable line, not MemFree or MemTotal, and converted from
    // kB to bytes: 307200 * 1024 = 314572800.
    EXPECT_EQ(platform::ParseMemAvailable(meminfo), std::optional<uint64_t>(307200ull * 1024));
    EXPECT_EQ(platform::ParseMemAvailable("MemTotal: 5 kB\n"), std::nullopt);
    // A line without a number gives no value, just like a missing line or empty text. None of them
    // may be read as 0 bytes.
    EXPECT_EQ(platform::ParseMemAvailable("MemAvailable: kB\n"), std::nullopt);
    EXPECT_EQ(platform::ParseMemAvailable(""), std::nullopt);
    EXPECT_TRUE(platform::AvailableMemoryBytes().has_value());
}

TEST(UPlatform, MakeUniqueIdXorsTheTickWithACounter) {
    platform::FakeTimeSource clock;
    // The fake clock stands still at this time, so the tick is the same for all three ids.
    clock.SetMonotonicMicroseconds(123456000);
    platform::ScopedTimeSource scoped(clock);
    const uint32_t tick = TickMicroseconds();
    const uint32_t first = MakeUniqueID();
    const uint32_t second = MakeUniqueID();
    const uint32_t third = MakeUniqueID();
    // A second XOR with the same tick cancels it and leaves the counter. Its start depends on
    // earlier calls in the process, so the test compares the ids with each other: the counter goes
    // up by 1 per call.
    EXPECT_EQ((second ^ tick), (first ^ tick) + 1);
    EXPECT_EQ((third ^ tick), (first ^ tick) + 2);
    EXPECT_NE(first, second);
}

} // namespace
