#include "PowerOff.h"

#include "Process.h"
#include "Sleeper.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::atomic<PowerOff*> installed{nullptr};
std::atomic<bool> enabled{false};

LogindPowerOff& DefaultPowerOff() {
    static LogindPowerOff powerOff;
    return powerOff;
}

} // namespace

bool LogindPowerOff::PowerOffNow() {
    // A fixed path: the environment must not choose the program that turns the machine off.
    const char* program = access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
    pid_t child = -1;
    if (SpawnProgram({program, "poweroff"}, nullptr, &child) != 0) return false;
    // systemctl hands the request to logind and returns; give it 10 s before calling it failed.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        CurrentSleeper().Sleep(50);
    }
    // Left to finish on its own; reaped when the program ends.
    return false;
}

PowerOff& CurrentPowerOff() {
    PowerOff* powerOff = installed.load(std::memory_order_acquire);
    return powerOff != nullptr ? *powerOff : DefaultPowerOff();
}

PowerOff* SetPowerOff(PowerOff* powerOff) {
    return installed.exchange(powerOff, std::memory_order_acq_rel);
}

bool PowerOffEnabled() {
    return enabled.load(std::memory_order_acquire);
}

void SetPowerOffEnabled(bool on) {
    enabled.store(on, std::memory_order_release);
}

} // namespace platform
