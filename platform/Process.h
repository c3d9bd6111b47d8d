#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Starts arguments[0] with the argument vector, never through a shell; a name without "/" is looked
// up in PATH. The child starts in folder when given and inherits only standard input, output and
// error. Returns 0 and the child's id, or the error number.
int SpawnProgram(const std::vector<std::string>& arguments, const std::string* folder, pid_t* pid);

// Starts programs without waiting for them.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // True when the process was created.
    virtual bool Launch(const std::vector<std::string>& arguments, const std::string* folder) = 0;
};

// Spawns and reaps the child in the background, so no zombie is left behind.
class SpawningLauncher : public ProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& arguments, const std::string* folder) override;
};

// The installed launcher, or the spawning one when none is.
ProgramLauncher& CurrentProgramLauncher();
// Installs a launcher (nullptr restores the spawning one) and returns the one installed before.
ProgramLauncher* SetProgramLauncher(ProgramLauncher* launcher);

// The running program's file (from /proc/self/exe), or the path set for tests; empty when unknown.
std::string ExecutablePath();
// An empty path goes back to /proc/self/exe.
void SetExecutablePathOverride(const std::string& path);

} // namespace platform
