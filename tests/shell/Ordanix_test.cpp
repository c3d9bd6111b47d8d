// The program itself: "ordanix /X" on a program folder of its own, under the X display the test runs
// with, replaying a real receiver's log. It runs on its own timer until the job's trail holds points,
// is closed through the window's close request (SIGTERM), and must have saved its settings; a second
// start reads them back and goes on recording into the same trail.

#include "ShellTest.h"

#include "GPSReceiver.h"
#include "GPSSetup.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kLog = "gnss/logs/nmea-rtk.log";

struct Point {
    double x, y;
};

// Until condition holds, at most bound. The program tells nothing; its files are looked at.
bool PollFor(const std::function<bool()>& condition, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

class RealProgram : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (the test runs under xvfb-run)";
        fs::create_directory_symlink(fs::path(TestPath("program")).parent_path() / "Data", dir_ / "Data");
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ShellTest::TearDown();
    }

    // The settings the program starts with: the implement records always, a point every 2 m, and a
    // marker (the night colours) that only a read of this file gives.
    void PrepareSettings() {
        system->LoadSettings();
        system->StopLoadThread();
        ImplementSetup& implement = guide->Data().CurrentImplement()->Setup();
        implement.GuideMode = 0;
        implement.RecordMode = RecordInputs::kRecordAlways;
        system->RecordDistance = 2;
        system->RecordConserve = false;
        system->ColorMode = true;
        ASSERT_TRUE(system->SaveSettings(false));
        Unmake();
    }

    void Launch(const std::vector<std::string>& arguments, const std::string& output) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            if (text.rfind("ORDANIX_PROGRAM_FOLDER=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
                text.rfind("LD_PRELOAD=", 0) != 0)
                environment.push_back(text);
        }
        if (const std::string* preload = FindTestPath("preload")) {
            const char* before = std::getenv("LD_PRELOAD");
            environment.push_back("LD_PRELOAD=" + *preload + (before != nullptr ? std::string(":") + before : ""));
        }
        environment.push_back("ORDANIX_PROGRAM_FOLDER=" + dir_.string());
        environment.push_back("QT_QPA_PLATFORM=xcb");
        std::vector<std::string> argv = {TestPath("program")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args, envs;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : environment)
            envs.push_back(e.data());
        envs.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (dir_ / output).string();
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envs.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // The close request, then the end of the process, at most the bound; its exit code.
    int Close() {
        EXPECT_EQ(kill(pid_, SIGTERM), 0);
        int status = -1;
        const bool ended =
            PollFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(30));
        EXPECT_TRUE(ended) << "the program did not end after its close request";
        if (!ended) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The current job's trail file (there is one job).
    fs::path Trail() const {
        if (!fs::exists(dir_ / "Farm")) return {};
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "Farm"))
            if (entry.path().filename() == "Job.path") return entry.path();
        return {};
    }
    std::vector<Point> TrailPoints() const {
        std::vector<Point> points;
        const fs::path trail = Trail();
        if (trail.empty()) return points;
        std::ifstream in(trail);
        for (std::string line; std::getline(in, line);) {
            Point p{};
            if (std::sscanf(line.c_str(), "%lf,%lf", &p.x, &p.y) == 2) points.push_back(p);
        }
        return points;
    }
    size_t ReadFailLines() const {
        std::ifstream in(dir_ / "Log" / "ordanix_file.txt");
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("Readfail") != std::string::npos) ++n;
        return n;
    }

    // The fixes of the log in the grid, as a receiver that reads it gives them.
    static std::vector<Point> ReplayedFixes() {
        std::vector<Point> fixes;
        GPS::Port port;
        GPS::OEM receiver;
        receiver.SetPort(&port);
        std::ifstream in(TestDataDir() + "/" + kLog);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (receiver.Poll(0, UString(line.c_str())) & 0x10)
                fixes.push_back({receiver.grid.position.x, receiver.grid.position.y});
        }
        return fixes;
    }

    pid_t pid_ = -1;
};

double Distance(const Point& a, const Point& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

TEST_F(RealProgram, RecordsTheReplayedPathSavesOnCloseAndReadsItBack) {
    PrepareSettings();
    const size_t failuresBefore = ReadFailLines();
    const std::string log = TestDataDir() + "/" + kLog;

    Launch({"/X", "/R", log}, "first.txt");
    // The replay runs in real time: on a loaded machine the first points may still lie close together.
    ASSERT_TRUE(PollFor(
        [&] {
            const std::vector<Point> points = TrailPoints();
            return points.size() >= 4 && Distance(points.front(), points.back()) >= 2.0;
        },
        std::chrono::seconds(60)))
        << "no trail from the replay; the program said:\n"
        << Read("first.txt");
    EXPECT_EQ(Close(), 0) << Read("first.txt");

    // Every point lies on the replayed path (the implement follows the antenna closely), and the points
    // follow its movement.
    const std::vector<Point> fixes = ReplayedFixes();
    ASSERT_GT(fixes.size(), 50u);
    const std::vector<Point> first = TrailPoints();
    ASSERT_GE(first.size(), 4u);
    for (const Point& p : first) {
        double nearest = 1e300;
        for (const Point& f : fixes)
            nearest = std::min(nearest, Distance(p, f));
        EXPECT_LT(nearest, 10.0) << p.x << " " << p.y;
    }
    EXPECT_GE(Distance(first.front(), first.back()), 2.0) << "the path moved";

    // Saved on the close: the main file and its backup, whole, with what the start read.
    const std::vector<std::string> lines = Lines("Ordanix.ini");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\"LoadFlag\" = 1"), lines.end());
    EXPECT_EQ(Read("Ordanix_Backup.ini"), Read("Ordanix.ini"));
    EXPECT_EQ(ReadFailLines(), failuresBefore) << "the start read the main file whole";

    // A second start reads them back and records on into the same trail.
    Launch({"/X", "/R", log}, "second.txt");
    ASSERT_TRUE(PollFor([&] { return TrailPoints().size() > first.size(); }, std::chrono::seconds(60)))
        << Read("second.txt");
    EXPECT_EQ(Close(), 0) << Read("second.txt");
    EXPECT_EQ(ReadFailLines(), failuresBefore);
    Make();
    system->LoadSettings();
    EXPECT_TRUE(system->SettingsFileFound());
    EXPECT_TRUE(system->ColorMode) << "the marker came through two starts and two closes";
    EXPECT_DOUBLE_EQ(system->RecordDistance, 2.0);
    EXPECT_EQ(guide->Data().CurrentImplement()->Setup().RecordMode, RecordInputs::kRecordAlways);
}
