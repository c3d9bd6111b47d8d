#pragma once

// An image button. It shows as pressed (shrunk about its centre) from a press inside it until the release
// or the first event outside it; a release after a press inside plays the click and runs Click. The frame
// that holds it acts on the event's target in its own Click.

#include "GUIObject.h"
#include "UString.h"

#include <cstdint>
#include <functional>

class GUIButton : public GUIObject {
public:
    bool IsButton() const override { return true; }
    void Prepare(GUIView* view) override;
    void Draw(GUIView* view) override;
    bool HitTest(GUIEvent& event) override;
    void SetState(bool dimmed) override { Dimmed = dimmed; }

    bool Pressed = false;
    uint32_t Texture = 0; // 0 until the image is loaded; set back to 0 to look it up again
    UString Image;        // the image's name; empty for none (such a button is not drawn but reacts)
    bool Dimmed = false;

    // The click of every button (the system manager's by default); tests listen here.
    static std::function<void()>& ClickSound();
};
