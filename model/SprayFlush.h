#pragma once

// The end of a line flush, as the spray page sees it. The application step notices the end on the
// guidance thread; the page's button lives on the GUI thread, so the release is posted there.

// The spray page's side; the shell installs the page's handler.
class USprayFlushSink {
public:
    virtual ~USprayFlushSink() = default;
    // On the GUI thread: releases the line-1 flush button and runs its click handler.
    virtual void FlushLine1Released() = 0;
    // On the GUI thread: presses the line-1 flush button and runs its click handler.
    virtual void FlushLine1Pressed() {}
};

// Installs the sink (nullptr removes it) and returns the one installed before. Called on the GUI thread.
USprayFlushSink* SetSprayFlushSink(USprayFlushSink* sink);
USprayFlushSink* SprayFlushSink();

enum class FlushReleasePost {
    Posted,       // queued for the GUI thread
    NoDispatcher, // no GUI thread to post to (no window layer): nothing is queued or called
    Refused,      // the GUI queue refused it; the caller may post again
};

// Posts the release of the line-1 flush button to the GUI thread, where the sink installed at that time
// (if any) is called. Never calls the sink on the calling thread.
FlushReleasePost PostFlushLine1Release();
// The same for pressing the button.
FlushReleasePost PostFlushLine1Press();
