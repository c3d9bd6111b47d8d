#pragma once

// A pointer event on its way down a widget tree. The point is in the coordinates of the object that
// receives it; frames shift it for each child and put it back.

class GUIObject;

struct GUIEvent {
    float x = 0;
    float y = 0;
    bool down = false;           // left button or touch held
    bool right = false;          // right button held
    bool click = false;          // a release that follows a press
    bool redraw = false;         // a widget's look changed
    bool handled = false;        // a Click consumed the event
    GUIObject* target = nullptr; // the last object that found the point inside itself
};
