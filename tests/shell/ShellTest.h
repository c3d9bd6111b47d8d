#pragma once

// The shell's test fixture: a program folder of its own under /tmp, a guidance façade and a system
// manager installed on it, the run modes and start-up settings put back afterwards. The clock is the fake
// one and every pause goes through the cycle sleeper, so a guidance thread started by a test keeps a real
// pace while its periods come from the fake clock.

#include "CycleSleeper.h"
#include "GPSFarm.h"
#include "GuideFlags.h"
#include "GuideMain.h"
#include "Process.h"
#include "RecordingMessageBox.h"
#include "Sleeper.h"
#include "SystemManager.h"
#include "TempFolderTest.h"
#include "TimeSource.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class ShellTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        previousBox_ = platform::SetMessageBoxSink(&box);
        platform::SetExecutablePathOverride((dir_ / "ordanix").string());
        ProfileSuffix = UString();
        DemonstrationMode = false;
        NoPointListLimit = false;
        Make();
    }
    void TearDown() override {
        Unmake();
        ReplayFile().Close();
        ProfileSuffix = UString();
        DemonstrationMode = false;
        NoPointListLimit = false;
        platform::SetExecutablePathOverride(std::string());
        platform::SetMessageBoxSink(previousBox_);
        TempFolderTest::TearDown();
    }

    // A fresh façade and system manager on the same folder, as a second start of the program has.
    void Make() {
        guide = std::make_unique<GuideMain>();
        system = std::make_unique<SystemManager>();
        InstallSystem(system.get(), guide.get());
    }
    void Unmake() {
        if (guide) {
            guide->Stop();
            guide->Thread().Stop(10000);
        }
        system.reset();
        guide.reset();
        InstallSystem(nullptr, nullptr);
        GPSTrail::CloseAppendFile();
    }

    std::filesystem::path File(const std::string& name) const { return dir_ / name; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(File(name).parent_path());
        std::ofstream(File(name), std::ios::binary) << text;
    }
    std::vector<std::string> Lines(const std::string& name) const {
        std::vector<std::string> lines;
        std::istringstream in(Read(name));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time{clock};
    CycleSleeper sleeper{clock};
    platform::ScopedSleeper installed{sleeper};
    RunModes modes;
    RecordingMessageBox box;
    std::unique_ptr<GuideMain> guide;
    std::unique_ptr<SystemManager> system;

private:
    platform::MessageBoxSink* previousBox_ = nullptr;
};
