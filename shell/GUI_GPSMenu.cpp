/*
 * Builds the button columns of the run screen, places their buttons and turns a click into a page
 * call, a menu change or a guidance command. A click handler compares the event's target with the
 * addresses of its own buttons and marks the event handled, which keeps a later handler from
 * acting on it again. Page and view buttons go through the one record that MenuActions() returns.
 * The engage column is arranged afresh from its State callback on each draw, and its menu button
 * has the main screen show or remove the main menu.
 */
#include "GUI_GPSMenu.h"

#include "GUI_Main.h"
#include "GuideMain.h"
#include "SystemManager.h"

#include <initializer_list>

namespace {

void Images(std::initializer_list<std::pair<GUIButton*, const char*>> buttons) {
    for (auto [button, image] : buttons)
        button->Image = image;
}

// An empty callback is skipped, so a button without an action still takes its click.
// GUI_EngageMenu has a button member named Run that hides this function, hence the ::Run calls
// there.
void Run(const std::function<void()>& action) {
    if (action) action();
}

} // namespace

// The record is created on the first call and shared by the whole program, so an action set here
// reaches every menu, whenever that menu was built.
GUI_MenuActions& MenuActions() {
    static GUI_MenuActions actions;
    return actions;
}

// Slots are handed out in child order, and a hidden button keeps its slot because visibility is
// not tested. With a width of 100 the margin is 2.5, the buttons are 95 square and they start at y
// = 2.5, 102.5, 202.5 and so on. Children that are not buttons take no slot but still get their
// own Layout.
void GUI_GPSMenu::Layout() {
    const float w = width;
    const float m = 0.025f * w;
    float y = m;
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        GUIObject* child = ChildAt(i);
        if (child == nullptr) continue;
        if (child->IsButton()) {
            child->SetRect(m, y, 0.95f * w, 0.95f * w);
            y += w;
        }
        child->Layout();
    }
    // Runs after the children are placed, so the hook sees this column's final button positions
    // and may change them.
    if (OnLayout) OnLayout(*this);
}

// Sub-menus

GUI_VehicleMenu::GUI_VehicleMenu() {
    Images({{&Hydraulics, "Button_Hydraulics"}, {&Steering, "Button_Steering"}, {&Gain, "Button_Gain"},
            {&Select, "Button_Select"}});
    for (GUIButton* b : {&Hydraulics, &Steering, &Gain, &Select})
        Add(b);
}

namespace {

// The vehicle page's entries: 0 select, 1 gain, 2 steering, 3 hydraulics.
bool VehicleAction(GUIEvent& event, int mode, GUIObject* select, GUIObject* gain, GUIObject* steering,
                   GUIObject* hydraulics) {
    // -1 stands for a target outside this menu. The event is then left unhandled for others.
    int button = -1;
    if (event.target == select) button = 0;
    else if (event.target == gain) button = 1;
    else if (event.target == steering) button = 2;
    else if (event.target == hydraulics) button = 3;
    if (button < 0) return false;
    // Set before the callback is looked at, so the click is consumed even when no VehiclePage is
    // set.
    event.handled = true;
    if (MenuActions().VehiclePage) MenuActions().VehiclePage(mode, button);
    return true;
}

} // namespace

void GUI_VehicleMenu::Click(GUIEvent& event) {
    if (event.handled) return;
    VehicleAction(event, 0, &Select, &Gain, &Steering, &Hydraulics);
}

GUI_ImplementMenu::GUI_ImplementMenu() {
    Images({{&Hydraulics, "Button_Hydraulics"}, {&Gain, "Button_Gain"}, {&Select, "Button_Select"},
            {&Steering, "Button_Steering"}});
    // Steering comes last here, unlike in the vehicle menu: it can be hidden, and as the last
    // button it leaves no hole between the others.
    for (GUIButton* b : {&Hydraulics, &Gain, &Select, &Steering})
        Add(b);
}

void GUI_ImplementMenu::Draw(GUIView* view) {
    // Asked again on each draw, so the button follows a change of the implement. Without a
    // SteeringShown callback it stays hidden.
    Steering.SetVisible(SteeringShown && SteeringShown());
    GUI_GPSMenu::Draw(view);
}

void GUI_ImplementMenu::Click(GUIEvent& event) {
    if (event.handled) return;
    VehicleAction(event, 1, &Select, &Gain, &Steering, &Hydraulics);
}

GUI_ViewMenu::GUI_ViewMenu() {
    Images({{&DayNight, "Button_DayNight"}, {&Flat, "Button_Flat3D"}, {&Mark, "Button_Mark"},
            {&Operator, "Button_Operator"}});
    for (GUIButton* b : {&DayNight, &Flat, &Mark, &Operator})
        Add(b);
}

void GUI_ViewMenu::Click(GUIEvent& event) {
    if (event.handled) return;
    // The first three buttons share ViewAction and differ by number. Operator opens a page and has
    // its own callback, so it keeps -1 and is tested separately.
    int action = -1;
    if (event.target == &DayNight) action = 0;
    else if (event.target == &Flat) action = 1;
    else if (event.target == &Mark) action = 2;
    if (action >= 0) {
        event.handled = true;
        if (MenuActions().ViewAction) MenuActions().ViewAction(action);
    } else if (event.target == &Operator) {
        event.handled = true;
        Run(MenuActions().OperatorPage);
    }
}

// Main menu

GUI_MainMenu::GUI_MainMenu() {
    Images({{&Map, "Button_Map"}, {&GPS, "Button_GPS"}, {&Implement, "Button_Implement"},
            {&Vehicle, "Button_Vehicle"}, {&View, "Button_View"}, {&Exit, "PCExit"}});
    // The buttons come first and the sub-menus after them. Layout gives slots to buttons, so the
    // sub-menus do not push the column apart.
    for (GUIObject* child : std::initializer_list<GUIObject*>{&Map, &GPS, &Implement, &Vehicle, &View, &Exit,
                                                                &VehicleMenu, &ImplementMenu, &ViewMenu})
        Add(child);
    CloseSubMenus();
}

void GUI_MainMenu::Layout() {
    GUI_GPSMenu::Layout();
    const float w = width;
    const float h = height;
    // The sub-menus stand one width to the left, outside this frame, which is why ChildrenOverflow
    // returns true. The view menu starts two slots up: with a width of 100 its origin is (-100,
    // 200).
    VehicleMenu.SetRect(-w, 0, w, h);
    ImplementMenu.SetRect(-w, 0, w, h);
    ViewMenu.SetRect(-w, 2 * w, w, h);
}

// Returns the menu to its resting state: no child dimmed, no sub-menu visible, no open button
// remembered. The constructor, Click and the engage menu's menu button rely on it.
void GUI_MainMenu::CloseSubMenus() {
    for (uint32_t i = 0; i < ChildCount(); ++i)
        ChildAt(i)->SetState(false);
    VehicleMenu.SetVisible(false);
    ImplementMenu.SetVisible(false);
    ViewMenu.SetVisible(false);
    open_ = nullptr;
}

void GUI_MainMenu::SetItemsState(bool dimmed) {
    for (uint32_t i = 0; i < ChildCount(); ++i)
        ChildAt(i)->SetState(dimmed);
}

void GUI_MainMenu::Click(GUIEvent& event) {
    if (event.handled) return;
    // Must be read before CloseSubMenus, which clears open_. Otherwise a second press on the same
    // button would open its sub-menu again instead of closing it.
    GUIObject* wasOpen = open_;
    CloseSubMenus();
    event.handled = true;
    GUIObject* target = event.target;
    auto open = [&](GUIButton& button, GUI_GPSMenu& menu) {
        if (wasOpen == &button) return; // the press closes it
        // Dims everything first, then lifts the pressed button out; the other way round it would
        // be dimmed too. If Vehicle is open and View is pressed, wasOpen is &Vehicle, so View
        // opens and becomes the one undimmed button.
        SetItemsState(true);
        button.SetState(false);
        menu.SetVisible(true);
        open_ = &button;
    };
    if (target == &GPS)
        Run(MenuActions().GPSPage);
    else if (target == &Vehicle)
        open(Vehicle, VehicleMenu);
    else if (target == &Implement)
        open(Implement, ImplementMenu);
    else if (target == &View)
        open(View, ViewMenu);
    else if (target == &Map)
        Run(MenuActions().FieldSelect);
    else if (target == &Exit)
        Run(MenuActions().ExitPage);
    else
        event.handled = false;
}

// Engage menu

GUI_EngageMenu::GUI_EngageMenu() {
    Images({{&VehicleEngage, "Button_Vehicle_Engage"},
            {&VehicleDisengage, "Button_Vehicle_Disengage"},
            {&VehicleDisabled, "Button_Vehicle_Disabled"},
            {&ImplementEngage, "Button_Implement_Engage"},
            {&ImplementDisengage, "Button_Implement_Disengage"},
            {&ImplementDisabled, "Button_Implement_Disabled"},
            {&Run, "Button_Run"},
            {&Hold, "Button_Hold"},
            {&ZoomIn, "Button_ZoomIn"},
            {&ZoomOut, "Button_ZoomOut"},
            {&Runlines, "Button_Runline_Multi"},
            {&Left, "Button_Left"},
            {&Right, "Button_Right"},
            {&Up, "Button_Up"},
            {&Down, "Button_Down"},
            {&MenuButton, "Button_Menu"}});
    for (GUIButton* b : {&VehicleEngage, &VehicleDisengage, &VehicleDisabled, &ImplementEngage, &ImplementDisengage,
                         &ImplementDisabled, &Run, &Hold, &ZoomIn, &ZoomOut, &Runlines, &Left, &Right, &Up, &Down,
                         &MenuButton})
        Add(b);
}

void GUI_EngageMenu::Arrange(const GUI_EngageState& state, bool menuOpen) {
    const float w = width;
    const float m = 0.025f * w;
    const float s = 0.95f * w;
    // The next free slot. The rows below move it up only when they show a button, so the column
    // closes up from the bottom.
    float y = m;
    Run.SetVisible(false);
    Hold.SetVisible(false);
    if (state.RunHoldRow) {
        GUIButton& shown = state.Running ? Hold : Run;
        shown.SetVisible(true);
        Run.SetRect(m, y, s, s);
        Hold.SetRect(m, y, s, s);
        y += w;
    }
    // An engaged row offers disengage even without a controller. Otherwise a controller shows
    // engage or disabled, and without one the row takes no space. With a width of 100, run/hold
    // and both rows lie at 2.5, 102.5 and 202.5; with the vehicle row alone it drops to 2.5.
    auto row = [&](bool engaged, bool controller, bool canEngage, GUIButton& engage, GUIButton& disengage,
                   GUIButton& disabled) {
        for (GUIButton* b : {&engage, &disengage, &disabled}) {
            b->SetRect(m, y, s, s);
            b->SetVisible(false);
        }
        if (engaged) {
            disengage.SetVisible(true);
            y += w;
        } else if (controller) {
            (canEngage ? engage : disabled).SetVisible(true);
            y += w;
        }
    };
    row(state.ImplementEngaged, state.ImplementController, state.ImplementCanEngage, ImplementEngage,
        ImplementDisengage, ImplementDisabled);
    row(state.VehicleEngaged, state.VehicleController, state.VehicleCanEngage, VehicleEngage, VehicleDisengage,
        VehicleDisabled);
    const UString image(menuOpen ? "Button_MenuHide" : "Button_Menu");
    // This runs on each draw, so the texture handle is reset only when the image name really
    // changes.
    if (!(MenuButton.Image == image)) {
        MenuButton.Image = image;
        MenuButton.Texture = 0;
    }
    // Fixed at the fourth slot. At most three rows lie below, so the menu and zoom buttons keep
    // their places whatever is shown.
    MenuButton.SetRect(m, m + 3 * w, s, s);
    ZoomOut.SetRect(m, m + 4 * w, s, s);
    ZoomIn.SetRect(m, m + 5 * w, s, s);
    Runlines.SetVisible(state.MultiRunlines);
    Runlines.SetRect(ZoomIn.x - s - m, ZoomIn.y, s, s);
    // Half-size arrows in a diamond left of the column. With a width of 100, Left and Right are at
    // x = -197.5 and -147.5, y = 500; Up and Down share x = -172.5 at y = 550 and 450.
    Right.SetRect(m - 1.5f * w, 5 * w, s / 2, s / 2);
    Left.SetRect(m - 2 * w, 5 * w, s / 2, s / 2);
    Up.SetRect(m - 1.75f * w, 5.5f * w, s / 2, s / 2);
    Down.SetRect(m - 1.75f * w, 4.5f * w, s / 2, s / 2);
    for (GUIButton* b : {&Right, &Left, &Up, &Down})
        b->SetVisible(state.Simulate);
}

void GUI_EngageMenu::Draw(GUIView* view) {
    // Arranged before the children are drawn, so the picture matches the current state. Without a
    // State callback the default state shows no engage rows and no arrows.
    Arrange(State ? State() : GUI_EngageState(), Screen != nullptr && Screen->OpenMenu() != nullptr);
    GUIFrame::Draw(view);
}

// The disabled buttons send the same engage request as the engage buttons. The event is marked
// handled at the start and released again if the target is none of these buttons.
void GUI_EngageMenu::Click(GUIEvent& event) {
    if (event.handled) return;
    GUIObject* t = event.target;
    event.handled = true;
    if (t == &VehicleEngage || t == &VehicleDisabled)
        Guide().SetVehicleAuto(true);
    else if (t == &VehicleDisengage)
        Guide().SetVehicleAuto(false);
    else if (t == &ImplementEngage || t == &ImplementDisabled)
        Guide().SetImplementAuto(true);
    else if (t == &ImplementDisengage)
        Guide().SetImplementAuto(false);
    else if (t == &MenuButton) {
        if (Screen != nullptr) {
            // Whatever menu the screen has open is closed by this press. A newly shown main menu
            // starts with its sub-menus closed, whatever was open in it before.
            if (Screen->OpenMenu() != nullptr) {
                Screen->SetMenu(nullptr);
            } else {
                Screen->SetMenu(&MainMenu);
                MainMenu.CloseSubMenus();
            }
        }
    } else if (t == &Run || t == &Hold)
        ::Run(RunHoldPressed);
    else if (t == &ZoomIn) {
        // Both directions pass the same factor; the second argument tells them apart.
        if (Zoom) Zoom(1.25, true);
    } else if (t == &ZoomOut) {
        if (Zoom) Zoom(1.25, false);
    } else if (t == &Runlines)
        ::Run(OpenRunlines);
    else if (t == &Left)
        Guide().NudgeHeading(-11.25);
    else if (t == &Right)
        Guide().NudgeHeading(11.25);
    else if (t == &Up)
        Guide().NudgeSpeed(1.0);
    else if (t == &Down)
        Guide().NudgeSpeed(-1.0);
    else
        event.handled = false;
}
