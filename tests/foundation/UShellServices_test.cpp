/*
 * Checks the process-wide hooks through which lower code reaches the user interface, along with
 * the start-up settings and a line reader. The hook tests install a fake, call the service
 * functions and look at what the fake recorded; with nothing installed the calls must do nothing
 * or pass their text through. The hooks are global and point at locals of a test, so each such
 * test has to remove its hook before it returns.
 */
#include "ShellFakes.h"
#include "UFile.h"
#include "UPlatform.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class WaitForm : public UWaitMessageSink {
public:
    // The bars keep the three texts apart, so an empty third text still leaves a trailing bar, as
    // in "Loading|field|".
    void Show(const UString& a, const UString& b, const UString& c, int t) override {
        text = std::string(a.NarrowText()) + "|" + b.NarrowText() + "|" + c.NarrowText();
        type = t;
        shown = true;
    }
    void Hide() override { shown = false; }
    bool Shown() override { return shown; }
    std::string text;
    int type = -1;
    bool shown = false;
};

class CountingReleaser : public UTrailReleaser {
public:
    void UnloadAllTrails() override { ++calls; }
    int calls = 0;
};

// Reads process-wide settings without setting them first, so it holds only as long as no earlier
// test in the same process has changed one.
TEST(UShellServices, StartUpSettingsDefaultToNothing) {
    EXPECT_TRUE(ProfileSuffix.IsEmpty());
    EXPECT_TRUE(DataFolder.IsEmpty());
    EXPECT_FALSE(NoPointListLimit);
    EXPECT_FALSE(SimulateMode);
    EXPECT_FALSE(CanSimulated);
    EXPECT_FALSE(InterfaceOnly);
    EXPECT_FALSE(DemonstrationMode);
    EXPECT_FALSE(ReplayFile().IsOpen());
}

TEST(UShellServices, ShellCallsDoNothingUntilTheShellInstallsThem) {
    // With no shell installed these three calls must simply return.
    UShellServices::PlaySound(UString("SoundPreBeep"));
    UShellServices::RecalculateRunlines();
    UShellServices::RefreshMainForm();
    RecordingShell shell;
    UShellServices::SetShellCalls(&shell);
    UShellServices::PlaySound(UString("SoundPreBeep"));
    UShellServices::RecalculateRunlines();
    UShellServices::RefreshMainForm();
    // Has to come before shell goes out of scope. The sound played after it is absent from the
    // record, which proves that the removal took effect.
    UShellServices::SetShellCalls(nullptr);
    UShellServices::PlaySound(UString("SoundDisengage"));
    EXPECT_EQ(shell.calls, "sound SoundPreBeep;recalculate;refresh;");
}

TEST(UShellServices, TranslationPassesThroughUntilATableIsInstalled) {
    EXPECT_EQ(std::string(UShellServices::Translate(UString("Straight")).NarrowText()), "Straight");
    EXPECT_EQ(std::string(UShellServices::TranslateText(UString("Area 3 ha")).NarrowText()), "Area 3 ha");
    // The fake answers the two calls differently, upper case for Translate and a "T:" prefix for
    // TranslateText, so a mix-up between them would show.
    Upper table;
    UShellServices::SetTranslator(&table);
    EXPECT_EQ(std::string(UShellServices::Translate(UString("Straight")).NarrowText()), "STRAIGHT");
    EXPECT_EQ(std::string(UShellServices::TranslateText(UString("x")).NarrowText()), "T:x");
    UShellServices::SetTranslator(nullptr);
}

TEST(UShellServices, WaitMessage) {
    EXPECT_FALSE(UShellServices::WaitMessageShown());
    // Without a sink the message is lost and nothing is remembered as shown.
    UShellServices::ShowWaitMessage(UString("a"), UString("b"), UString("c"), 1);
    UShellServices::HideWaitMessage();
    EXPECT_FALSE(UShellServices::WaitMessageShown());

    WaitForm form;
    UShellServices::SetWaitMessageSink(&form);
    UShellServices::ShowWaitMessage(UString("Loading"), UString("field"), UString(""), 3);
    EXPECT_TRUE(UShellServices::WaitMessageShown());
    EXPECT_EQ(form.text, "Loading|field|");
    EXPECT_EQ(form.type, 3);
    UShellServices::HideWaitMessage();
    // Hiding twice checks that a second call on a hidden message does no harm.
    UShellServices::HideWaitMessage();
    EXPECT_FALSE(UShellServices::WaitMessageShown());
    UShellServices::SetWaitMessageSink(nullptr);
}

TEST(UShellServices, TrailsAreReleasedOnlyOnTheEmbeddedSystem) {
    CountingReleaser releaser;
    UShellServices::SetTrailReleaser(&releaser);
    // Kinds 0 and 1 must leave the counter at 0; kind 2 is the one that releases.
    SetSystemKind(0);
    UShellServices::ReleaseTrails();
    SetSystemKind(1);
    UShellServices::ReleaseTrails();
    EXPECT_EQ(releaser.calls, 0);
    SetSystemKind(2);
    UShellServices::ReleaseTrails();
    EXPECT_EQ(releaser.calls, 1);
    // The system kind is global too, so it goes back to 0 for the tests that follow.
    SetSystemKind(0);
    UShellServices::SetTrailReleaser(nullptr);
}

TEST(UShellServices, StartGuidanceRecordsTheGuiThread) {
    ClearGuiThread();
    bool otherBefore = false;
    // While no thread is recorded, a thread other than this one also counts as the GUI thread.
    std::thread([&] { otherBefore = IsGuiThread(); }).join();
    EXPECT_TRUE(otherBefore);

    int started = 0;
    UShellServices::SetGuidanceStarter([&] { ++started; });
    UShellServices::StartGuidance();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(IsGuiThread());
    // Starts as true so that the check fails unless the thread really stored false.
    bool otherAfter = true;
    std::thread([&] { otherAfter = IsGuiThread(); }).join();
    EXPECT_FALSE(otherAfter);
    // The starter captures a local by reference and must not outlive this test.
    UShellServices::SetGuidanceStarter(nullptr);
    ClearGuiThread();
}

TEST(UShellServices, ReadNonEmptyLineSkipsBlankLines) {
    char name[] = "/tmp/ushell_test_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Three blank lines with different endings come first. The next line keeps its leading blanks
    // but loses the trailing blank, tab and return, and the last line counts although no newline
    // ends it.
    const std::string bytes = "\r\n   \r\n\t\n  x y \t\r\nlast";
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);

    UFileText file;
    ASSERT_TRUE(file.Open(UString(name), UFile::ModeRead));
    // The old text shows that the reader replaces the line, and empties it at the end of the file.
    UString line("stale");
    EXPECT_TRUE(ReadNonEmptyLine(file, line));
    EXPECT_EQ(std::string(line.NarrowText()), "  x y");
    EXPECT_TRUE(ReadNonEmptyLine(file, line));
    EXPECT_EQ(std::string(line.NarrowText()), "last");
    EXPECT_FALSE(ReadNonEmptyLine(file, line));
    EXPECT_TRUE(line.IsEmpty());
    file.Close();

    ASSERT_EQ(truncate(name, 0), 0);
    FILE* blank = std::fopen(name, "w");
    // A file of blank lines alone must end in false and an empty line, not in a blank line
    // reported as found.
    std::fputs("  \n\n", blank);
    std::fclose(blank);
    ASSERT_TRUE(file.Open(UString(name), UFile::ModeRead));
    line = UString("stale");
    EXPECT_FALSE(ReadNonEmptyLine(file, line));
    EXPECT_TRUE(line.IsEmpty());
    file.Close();
    unlink(name);
}

} // namespace
