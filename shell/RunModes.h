#pragma once

// Process-wide control flags of the shell, set by the operator's run and hold controls.

#include <atomic>

// True while the implement runs, false on hold: set by the run/hold buttons, the hot keys and the engage
// menu; read by the record-point decision and the Scroll Lock indicator.
extern std::atomic<bool> RunHold;
// True while the spray page's flush or flow test drives the spray box; read by the record-point decision.
extern std::atomic<bool> FlushActive;
