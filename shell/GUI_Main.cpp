/*
 * Places the run screen's widgets and draws its frames. Layout gathers the inputs from the
 * callbacks, the open menu and the rate edit, runs them through the plain calculation in Compute
 * and hands the rectangles to the widgets and the map view. The result stays in Last, where Render
 * finds whether to draw the mini-map. A new menu, a changed levelling panel and a touch that
 * changes the rate edit lead back to Layout. Render draws the map first, then the mini-map, and
 * the widgets over both.
 */
#include "GUI_Main.h"

#include "GUIDraw.h"
#include "MapView3D.h"
#include "UAngle.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>

// L counts the width used up from the left, R the menu columns on the right, and M the further
// room that the overlays on the map leave free after L. For a page 800 high the header T is 140, b
// is 98 and c is 107.8.
MainScreenLayout MainScreenLayout::Compute(const Inputs& in, bool headerTextEmpty, float barHeight) {
    MainScreenLayout out;
    const float W = in.Width;
    const float H = in.Height;
    out.Header = {0, 0.825f * H, W, 0.175f * H};
    const float T = out.Header.height;
    const double b = 0.7 * T;
    const auto c = float(1.1 * b);
    out.Pitch = b;
    out.Column = c;
    float R = 0;
    out.Engage = {W - c - R, 0, c, H - T};
    R += c;
    if (in.MenuOpen) {
        out.Menu = {W - c - R, 0, c, H - T};
        R += c;
    }
    float L = 0;
    float M = 0;
    // One bit of the mask is enough. 0x08 is also kSprayBar, so that mode shows the frames with
    // the spray bar to their right, while 0x10 shows the frames alone.
    if ((in.GuideMode & kRateFrames) != 0) {
        out.RateFrames = {0, 0, float(2 * b), H - T};
        out.RateFramesShown = true;
        L += out.RateFrames.width;
        if (in.RateEditOpen) {
            out.RateEdit = {L, 0, 2 * c, H - T};
            out.RateEditShown = true;
            L += out.RateEdit.width;
        }
    }
    if ((in.GuideMode & kSprayBar) != 0) {
        out.SprayBar = {L, 0, W - L - R, c};
        out.SprayBarShown = true;
    }
    if ((in.GuideMode & kLevelling) != 0) {
        out.Levelling = {L, 0, W - L - R, H - T};
        out.LevellingShown = true;
        // The widget's rectangle starts at the old L, so its left panel lies inside it and the map
        // begins beside the panel. M keeps one more column free for the buttons that the widget
        // lays over the map.
        L += in.LevellingPanelUnits * c;
        M += c;
    }
    // A page without a size yet divides by 1 and not by 0.
    const double w1 = std::max(W, 1.0f);
    const double h1 = std::max(H, 1.0f);
    const GUIRect& v = in.Viewport;
    // Page units become window pixels: on a page 1000 wide in a viewport 2000 wide, L = 150 gives
    // 300 plus v.x. R is not taken off the map's width, so the map runs on beneath the menu
    // columns.
    out.MapLeft = int(std::trunc(L * v.width / w1 + v.x));
    out.MapTop = int(std::trunc(v.y + v.height * T / h1));
    out.MapWidth = int(std::trunc(v.width * (W - L) / w1));
    out.MapHeight = int(std::trunc(v.height * (H - T) / h1));
    if (in.SubMap) {
        out.MiniMap = {L + M, H - T - 2 * c, 2 * c, 2 * c};
        out.MiniMapShown = true;
        M += out.MiniMap.width;
    }
    out.Compass = {float(L + M + (b - 0.1 * H) / 2), 0.7f * H, 0.1f * H, 0.1f * H};
    const double x0 = L + M + b;
    const double A = W - x0;
    const double Hw = 0.5 * W - b;
    if (A > 0 && Hw > 0) {
        out.AlertShown = true;
        // With less than Hw left the alert shrinks in both directions: at A = Hw / 2 it is half as
        // wide and 0.05 H high.
        const auto aw = float(std::min(A, Hw));
        const auto ah = float(0.1 * H * std::min(A / Hw, 1.0));
        out.Alert = {float(x0), headerTextEmpty ? 0.7f * H : 0.7f * H - barHeight, aw, ah};
    }
    return out;
}

GUI_Main::GUI_Main() {
    EngageMenu.Screen = this;
    Planovek.OnPanelChanged = [this] { Layout(); };
    for (GUIObject* child : std::initializer_list<GUIObject*>{&Vrc, &VrcEdit, &VrcSprayBar, &Compass, &Header,
                                                              &Planovek, &Alert, &EngageMenu})
        Add(child);
    Vrc.SetVisible(false);
    VrcEdit.SetVisible(false);
    VrcSprayBar.SetVisible(false);
}

GUI_Main::~GUI_Main() = default;

void GUI_Main::SetMenu(GUIObject* menu) {
    // The constructor adds the fixed children first, so an open menu is the last entry and
    // shortening the list by one takes it off. A null menu just closes the old one.
    if (Children.Count() > 0 && menu_ != nullptr && Children.Get(Children.Count() - 1) == menu_)
        Children.SetCount(Children.Count() - 1);
    menu_ = menu;
    if (menu != nullptr) Add(menu);
    Layout();
}

void GUI_Main::Layout() {
    MainScreenLayout::Inputs in;
    in.Width = width;
    in.Height = height;
    in.GuideMode = GuideMode ? GuideMode() : 0;
    in.SubMap = SubMap && SubMap();
    in.MenuOpen = menu_ != nullptr;
    in.RateEditOpen = Vrc.IsEditOpen();
    // The levelling widget's unit is the menu column's width c, and the map starts beside its left panel.
    {
        // The column's width follows from the page height alone, so a probe without the panel is
        // enough to set the widget's unit. The widget's width in units then goes into the real
        // inputs.
        MainScreenLayout::Inputs probe = in;
        probe.LevellingPanelUnits = 0;
        Planovek.SetUnit(MainScreenLayout::Compute(probe, true, 0).Column);
        in.LevellingPanelUnits = float(Planovek.Width() / Planovek.Unit());
    }
    in.Viewport = {float(View.ViewX), float(View.ViewY), float(View.ViewWidth), float(View.ViewHeight)};
    // The header's own layout first: the alert sits below its bar when its text line shows.
    const MainScreenLayout first = MainScreenLayout::Compute(in, true, 0);
    Header.SetRect(first.Header.x, first.Header.y, first.Header.width, first.Header.height);
    // Read after SetRect, so that it tells the state of the header at its new size. The header's
    // rectangle is the same in both passes.
    const bool textEmpty = !Header.Text.IsVisible();
    Last = MainScreenLayout::Compute(in, textEmpty, Header.Bar.height);
    const MainScreenLayout& l = Last;
    EngageMenu.SetRect(l.Engage.x, l.Engage.y, l.Engage.width, l.Engage.height);
    if (menu_ != nullptr) menu_->SetRect(l.Menu.x, l.Menu.y, l.Menu.width, l.Menu.height);
    // The frames first: their layout may close an edit whose bin has gone.
    Vrc.SetVisible(l.RateFramesShown);
    if (l.RateFramesShown) {
        Vrc.LinesHeight = l.Column;
        Vrc.SetRect(l.RateFrames.x, l.RateFrames.y, l.RateFrames.width, l.RateFrames.height);
        // An edit of a bin that has gone closed: the map takes the panel's room back.
        if (in.RateEditOpen && !Vrc.IsEditOpen()) {
            // The nested call reads the edit as closed, so it does not recurse again. It places
            // everything and calls OnLayout itself, hence the return.
            Layout();
            return;
        }
    }
    const bool editShown = l.RateFramesShown && Vrc.IsEditOpen();
    VrcEdit.SetVisible(editShown);
    if (editShown) {
        VrcEdit.Show(Vrc.EditState, Vrc.EditIndex);
        // An edit that was not open when the inputs were read has no rectangle in l; it gets the
        // same place, right of the frames, here.
        const GUIRect r = l.RateEditShown ? l.RateEdit : GUIRect{l.RateFrames.width, 0, 2 * l.Column, l.RateFrames.height};
        VrcEdit.SetRect(r.x, r.y, r.width, r.height);
    }
    VrcSprayBar.SetVisible(l.SprayBarShown);
    if (l.SprayBarShown) VrcSprayBar.SetRect(l.SprayBar.x, l.SprayBar.y, l.SprayBar.width, l.SprayBar.height);
    if (MapView != nullptr)
        MapView->SetViewport(l.MapLeft, l.MapTop, l.MapWidth, l.MapHeight, int(View.WindowHeight));
    MiniMap.SetRect(l.MiniMap.x, l.MiniMap.y, l.MiniMap.width, l.MiniMap.height);
    Compass.SetRect(l.Compass.x, l.Compass.y, l.Compass.width, l.Compass.height);
    Planovek.SetVisible(l.LevellingShown);
    if (l.LevellingShown)
        Planovek.SetRect(l.Levelling.x, l.Levelling.y, l.Levelling.width, l.Levelling.height);
    Alert.SetVisible(l.AlertShown);
    if (l.AlertShown) Alert.SetRect(l.Alert.x, l.Alert.y, l.Alert.width, l.Alert.height);
    if (OnLayout) OnLayout(*this);
}

bool GUI_Main::HitTest(GUIEvent& event) {
    // Comparing both values around the hit test also catches a touch that moves an open edit to
    // another index.
    const uint8_t state = Vrc.EditState;
    const uint8_t index = Vrc.EditIndex;
    const bool taken = GUIPage::HitTest(event);
    if (Vrc.EditState != state || Vrc.EditIndex != index) Layout();
    return taken;
}

void GUI_Main::Render() {
    if (!View.IsValid()) return;
    View.BeginFrame();
    if (MapView != nullptr) {
        MapView->DrawPerspective();
        if (Last.MiniMapShown) {
            View.SetProjection();
            GUIBlend(true);
            GUIDrawRectangle(MiniMap.x, MiniMap.y, MiniMap.width, MiniMap.height, 0x80808080u, 0);
            GUIBlend(false);
            // glViewport counts from the window's bottom, while the page hangs from its top: with
            // a window 800 high and a page 780 high, y = 500 becomes 520 before the inset. The
            // inset of 2.5% on each side leaves a grey border.
            glViewport(GLint(MiniMap.x + 0.025f * MiniMap.width),
                       GLint(float(View.WindowHeight) - height + MiniMap.y + 0.025f * MiniMap.height),
                       GLsizei(0.95f * MiniMap.width), GLsizei(0.95f * MiniMap.height));
            // The mini-map's units: 800 m across, drawn with the projection kept around each part.
            const auto inMiniMap = [](const std::function<void()>& draw) {
                // Both parts start from their own projection and an identity modelview, so a
                // transform made in DrawMiniMap does not move the cross.
                glMatrixMode(GL_PROJECTION);
                glPushMatrix();
                glLoadIdentity();
                glOrtho(-400, 400, -400, 400, -0.5, 0.5);
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                draw();
                glMatrixMode(GL_PROJECTION);
                glPopMatrix();
                glMatrixMode(GL_MODELVIEW);
            };
            glDisable(GL_DEPTH_TEST);
            inMiniMap([this] { MapView->DrawMiniMap(); });
            inMiniMap([] {
                glColor4ub(128, 128, 128, 128);
                glBegin(GL_LINES);
                glVertex2f(-80, 0);
                glVertex2f(80, 0);
                glVertex2f(0, -80);
                glVertex2f(0, 80);
                glEnd();
            });
        }
        // The widgets are laid out in page units, so the page's projection has to be set again
        // after the map's drawing.
        View.SetProjection();
        const URadian heading = MapView->Rotation + MapView->MapHeading;
        Compass.Angle = heading.ToDegree().Value();
        Compass.SetVisible(true);
    } else {
        Compass.SetVisible(false);
    }
    GUIFrameBase::Draw(&View);
    View.EndFrame();
}
