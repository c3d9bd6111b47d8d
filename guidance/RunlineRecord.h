#pragma once

// The state of the runline being recorded by driving it, as far as the façade reaches it so far: the
// sampling and the layout path updates come with the runline recording.
struct RunlineRecord {
    bool Recording = false; // a recording is in progress
    bool Wanted = false;    // the operator (or the implement switch) wants recording
};
