#pragma once

// A page test's program folder under /tmp and the time seams, set before the system manager and the
// engine exist (a fixture derives from it before ShellForms).

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "Process.h"
#include "Sleeper.h"
#include "TimeSource.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct PageProgramFolder {
    PageProgramFolder() : root(MakeRoot()) {
        platform::SetExecutablePathOverride((root / "ordanix").string());
    }
    ~PageProgramFolder() {
        platform::SetExecutablePathOverride(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    static std::filesystem::path MakeRoot() {
        char pattern[] = "/tmp/pagetest-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        return pattern;
    }

    std::filesystem::path root;
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time{clock};
    CycleSleeper sleeper{clock};
    platform::ScopedSleeper installed{sleeper};
    RunModes modes;
};
