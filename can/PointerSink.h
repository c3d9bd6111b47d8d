#pragma once

// Pointer events for the program's own main window, made from the panel keys and the touch reports
// that the interface module sends. The window layer implements it; nothing here reaches any other
// window. Until one is installed the keys and touch do nothing.

struct PointerGeometry {
    // The main window's client area in screen pixels.
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // The screen's size in pixels.
    int ScreenWidth = 0;
    int ScreenHeight = 0;
};

class PointerSink {
public:
    virtual ~PointerSink() = default;

    // False while there is no main window to take the events. Called on the guidance thread.
    virtual bool GetGeometry(PointerGeometry& geometry) = 0;

    // Positions in screen pixels. Called on the guidance thread and return at once: an implementation
    // hands the events to the GUI thread.
    virtual void Move(int x, int y) = 0;
    virtual void Press(int x, int y) = 0;
    virtual void Release(int x, int y) = 0;
    // Where the pointer is.
    virtual void Release() = 0;

    // Installs a sink (nullptr removes it) and returns the one installed before. Install before the
    // guidance thread starts, remove after it stops.
    static PointerSink* Set(PointerSink* sink);
    // The installed sink, or nullptr.
    static PointerSink* Current();
};
