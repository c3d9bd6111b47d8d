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
    SystemManager::PlaySound(UString("SoundPreBeep"));
    SystemManager::RecalculateRunlines();
    SystemManager::RefreshMainForm();
    RecordingShell shell;
    SystemManager::SetShellCalls(&shell);
    SystemManager::PlaySound(UString("SoundPreBeep"));
    SystemManager::RecalculateRunlines();
    SystemManager::RefreshMainForm();
    SystemManager::SetShellCalls(nullptr);
    SystemManager::PlaySound(UString("SoundDisengage"));
    EXPECT_EQ(shell.calls, "sound SoundPreBeep;recalculate;refresh;");
}

TEST(UShellServices, TranslationPassesThroughUntilATableIsInstalled) {
    EXPECT_EQ(std::string(SystemManager::Translate(UString("Straight")).NarrowText()), "Straight");
    EXPECT_EQ(std::string(SystemManager::TranslateText(UString("Area 3 ha")).NarrowText()), "Area 3 ha");
    Upper table;
    SystemManager::SetTranslator(&table);
    EXPECT_EQ(std::string(SystemManager::Translate(UString("Straight")).NarrowText()), "STRAIGHT");
    EXPECT_EQ(std::string(SystemManager::TranslateText(UString("x")).NarrowText()), "T:x");
    SystemManager::SetTranslator(nullptr);
}

TEST(UShellServices, WaitMessage) {
    EXPECT_FALSE(SystemManager::WaitMessageShown());
    SystemManager::ShowWaitMessage(UString("a"), UString("b"), UString("c"), 1);
    SystemManager::HideWaitMessage();
    EXPECT_FALSE(SystemManager::WaitMessageShown());

    WaitForm form;
    SystemManager::SetWaitMessageSink(&form);
    SystemManager::ShowWaitMessage(UString("Loading"), UString("field"), UString(""), 3);
    EXPECT_TRUE(SystemManager::WaitMessageShown());
    EXPECT_EQ(form.text, "Loading|field|");
    EXPECT_EQ(form.type, 3);
    SystemManager::HideWaitMessage();
    SystemManager::HideWaitMessage();
    EXPECT_FALSE(SystemManager::WaitMessageShown());
    SystemManager::SetWaitMessageSink(nullptr);
}

TEST(UShellServices, TrailsAreReleasedOnlyOnTheEmbeddedSystem) {
    CountingReleaser releaser;
    SystemManager::SetTrailReleaser(&releaser);
    SetSystemKind(0);
    SystemManager::ReleaseTrails();
    SetSystemKind(1);
    SystemManager::ReleaseTrails();
    EXPECT_EQ(releaser.calls, 0);
    SetSystemKind(2);
    SystemManager::ReleaseTrails();
    EXPECT_EQ(releaser.calls, 1);
    SetSystemKind(0);
    SystemManager::SetTrailReleaser(nullptr);
}

TEST(UShellServices, StartGuidanceRecordsTheGuiThread) {
    ClearGuiThread();
    bool otherBefore = false;
    std::thread([&] { otherBefore = IsGuiThread(); }).join();
    EXPECT_TRUE(otherBefore);

    int started = 0;
    SystemManager::SetGuidanceStarter([&] { ++started; });
    SystemManager::StartGuidance();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(IsGuiThread());
    bool otherAfter = true;
    std::thread([&] { otherAfter = IsGuiThread(); }).join();
    EXPECT_FALSE(otherAfter);
    SystemManager::SetGuidanceStarter(nullptr);
    ClearGuiThread();
}

TEST(UShellServices, ReadNonEmptyLineSkipsBlankLines) {
    char name[] = "/tmp/ushell_test_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string bytes = "\r\n   \r\n\t\n  x y \t\r\nlast";
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);

    UFileText file;
    ASSERT_TRUE(file.Open(UString(name), UFile::ModeRead));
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
