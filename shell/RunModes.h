#pragma once

// Process-wide control flags of the shell, set by the operator's run and hold controls.

#include <atomic>
#include <cstdint>

// True while the implement runs, false on hold: set by the run/hold buttons, the hot keys and the engage
// menu; read by the record-point decision and the Scroll Lock indicator.
extern std::atomic<bool> RunHold;
// True while the spray page's flush or flow test drives the spray box; read by the record-point decision.
extern std::atomic<bool> FlushActive;

// A bin edit panel of the variable-rate column is open, and for which bin: the map colours the coverage
// by that bin's rate while it is. Set by the variable-rate frames, read by the map and the operator page.
extern std::atomic<bool> VrcBinSelected;
extern std::atomic<uint32_t> VrcSelectedBin;
