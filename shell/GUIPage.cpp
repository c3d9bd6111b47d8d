#include "GUIPage.h"

#include "GUIButton.h"

namespace {

// Ends the press of every button left pressed: a release whose point a button's frame never saw.
void ReleaseButtons(GUIObject* object) {
    if (object->IsButton()) static_cast<GUIButton*>(object)->Pressed = false;
    if (auto* frame = dynamic_cast<GUIFrameBase*>(object))
        for (uint32_t i = 0; i < frame->ChildCount(); ++i)
            if (GUIObject* child = frame->ChildAt(i)) ReleaseButtons(child);
}

} // namespace

bool GUIPage::CreateView(QOpenGLWidget* window) {
    const bool created = View.Create(window);
    Prepare(&View);
    Layout();
    return created;
}

void GUIPage::SetViewRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t windowHeight) {
    View.SetViewport(x, y, w, h, windowHeight);
    SetRect(0, 0, float(w), float(h));
}

bool GUIPage::PointerEvent(int32_t px, int32_t py, bool down, bool right) {
    // A point left of or above the viewport stays negative rather than wrapping to a huge value.
    const double dx = double(px) - View.ViewX;
    const double dy = double(py) - View.ViewY;
    GUIEvent event;
    event.x = float(dx * width / View.ViewWidth);
    event.y = float((View.ViewHeight - dy) * height / View.ViewHeight);
    event.down = down;
    event.right = right;
    event.click = !down && previousDown_;
    previousDown_ = down;
    const bool taken = HitTest(event);
    // A press lasts until the release, also when the release lies outside the pressed button's frame.
    if (event.click) ReleaseButtons(this);
    return taken;
}

void GUIPage::Render() {
    if (!View.IsValid()) return;
    View.BeginFrame();
    GUIFrameBase::Draw(&View);
    View.EndFrame();
}

void GUIPage::Prepare(GUIView* view) {
    if (!View.IsValid()) return;
    View.MakeCurrent();
    GUIFrameBase::Prepare(view != nullptr ? view : &View);
}
