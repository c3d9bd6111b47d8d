#include "RunModes.h"

std::atomic<bool> RunHold{false};
