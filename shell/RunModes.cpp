#include "RunModes.h"

std::atomic<bool> RunHold{false};
std::atomic<bool> FlushActive{false};
