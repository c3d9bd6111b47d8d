/*
 * Defines the shell's shared control flags, which start false or zero.
 */
#include "RunModes.h"

std::atomic<bool> RunHold{false};
std::atomic<bool> FlushActive{false};
std::atomic<bool> VrcBinSelected{false};
std::atomic<uint32_t> VrcSelectedBin{0};
