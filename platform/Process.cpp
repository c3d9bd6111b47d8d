/*
 * Starts other programs and finds the path of this one. Launch goes through SpawnProgram and
 * leaves the waiting to a detached thread, whereas a direct caller of SpawnProgram gets the
 * child's id and must reap it. The current launcher is an atomic pointer; the path override is a
 * string and so needs a mutex.
 */
#include "Process.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration to the program; the child gets this environment unchanged.
extern char** environ;

namespace platform {

namespace {

std::atomic<ProgramLauncher*> installed{nullptr};

SpawningLauncher& DefaultLauncher() {
    static SpawningLauncher launcher;
    return launcher;
}

std::mutex pathLock;
std::string pathOverride;

} // namespace

int SpawnProgram(const std::vector<std::string>& arguments, const std::string* folder, pid_t* pid) {
    if (arguments.empty() || arguments[0].empty()) return EINVAL;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0) return error;
    // Handles of this process (ports, files, sockets) stay here.
    error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (error == 0 && folder != nullptr && !folder->empty())
        error = posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    pid_t child = -1;
    // Errors come back as the return value, not in errno, and the id is handed on only after
    // success.
    if (error == 0) error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0 && pid != nullptr) *pid = child;
    return error;
}

bool SpawningLauncher::Launch(const std::vector<std::string>& arguments, const std::string* folder) {
    pid_t child = -1;
    if (SpawnProgram(arguments, folder, &child) != 0) return false;
    // The id is captured by value because Launch returns at once. Waiting for this one id leaves
    // other children to their own waiters.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

ProgramLauncher& CurrentProgramLauncher() {
    ProgramLauncher* launcher = installed.load(std::memory_order_acquire);
    return launcher != nullptr ? *launcher : DefaultLauncher();
}

ProgramLauncher* SetProgramLauncher(ProgramLauncher* launcher) {
    return installed.exchange(launcher, std::memory_order_acq_rel);
}

std::string ExecutablePath() {
    {
        std::lock_guard<std::mutex> guard(pathLock);
        if (!pathOverride.empty()) return pathOverride;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no closing zero and cuts a long path silently, so a full buffer counts as
    // unknown.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}

void SetExecutablePathOverride(const std::string& path) {
    std::lock_guard<std::mutex> guard(pathLock);
    pathOverride = path;
}

} // namespace platform
