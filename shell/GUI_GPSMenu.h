#pragma once

// The run screen's button columns: the engage menu (always there: engage and disengage of the vehicle and
// the implement, run/hold, the menu button, zoom, the runline shortcut and the simulator's arrows) and the
// main menu it opens, with its vehicle, implement and view sub-menus. Buttons act on release through the
// menu's Click; engage, disengage and the simulator's nudges go to the engine only through the guidance
// façade.

#include "GUIButton.h"
#include "GUIFrame.h"

#include <functional>

class GUI_Main;

// One column of buttons, stacked upwards one menu width apart.
class GUI_GPSMenu : public GUIFrame {
public:
    void Layout() override;
    void Click(GUIEvent&) override {}
};

class GUI_VehicleMenu : public GUI_GPSMenu {
public:
    GUI_VehicleMenu();
    void Click(GUIEvent& event) override;
    GUIButton Hydraulics, Steering, Gain, Select;
};

class GUI_ImplementMenu : public GUI_GPSMenu {
public:
    GUI_ImplementMenu();
    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;
    GUIButton Hydraulics, Gain, Select, Steering;
    // The implement steers and has a wheel-angle sensor: the Steering button shows.
    std::function<bool()> SteeringShown;
};

class GUI_ViewMenu : public GUI_GPSMenu {
public:
    GUI_ViewMenu();
    void Click(GUIEvent& event) override;
    GUIButton DayNight, Flat, Mark, Operator;
};

class GUI_MainMenu : public GUI_GPSMenu {
public:
    GUI_MainMenu();
    void Layout() override;
    void Click(GUIEvent& event) override;
    bool ChildrenOverflow() const override { return true; }
    void CloseSubMenus();
    void SetItemsState(bool dimmed);
    GUIObject* OpenButton() const { return open_; }

    GUIButton Map, GPS, Vehicle, Implement, View, Exit;
    GUI_VehicleMenu VehicleMenu;
    GUI_ImplementMenu ImplementMenu;
    GUI_ViewMenu ViewMenu;

private:
    GUIObject* open_ = nullptr;
};

// What the engage menu shows on a draw.
struct GUI_EngageState {
    bool RunHoldRow = false; // the spray panel is active, or the implement records by run/hold or has sections
    bool Running = false;    // RunHold
    bool VehicleEngaged = false;
    bool VehicleController = false;
    bool VehicleCanEngage = false;
    bool ImplementEngaged = false;
    bool ImplementController = false;
    bool ImplementCanEngage = false;
    bool MultiRunlines = false; // "Display" "ViewMultiRunlines"
    bool Simulate = false;      // SimulateMode: the arrows show
};

class GUI_EngageMenu : public GUIFrame {
public:
    GUI_EngageMenu();
    void Draw(GUIView* view) override;
    void Click(GUIEvent& event) override;
    bool ChildrenOverflow() const override { return true; }
    // The layout of a draw, on the state given.
    void Arrange(const GUI_EngageState& state, bool menuOpen);

    GUIButton VehicleEngage, VehicleDisengage, VehicleDisabled;
    GUIButton ImplementEngage, ImplementDisengage, ImplementDisabled;
    GUIButton Run, Hold, ZoomIn, ZoomOut, Runlines, Left, Right, Up, Down, MenuButton;
    GUI_MainMenu MainMenu;

    GUI_Main* Screen = nullptr; // the main screen that shows the main menu
    std::function<GUI_EngageState()> State;
    // Run/hold pressed (the shell decides between the flush button and the RunHold flag).
    std::function<void()> RunHoldPressed;
    std::function<void(double factor, bool in)> Zoom;
    std::function<void()> OpenRunlines;
};

// Where the menus' buttons lead; set by the shell, each may be empty.
struct GUI_MenuActions {
    std::function<void()> GPSPage, FieldSelect, ExitPage, OperatorPage;
    // 0 vehicle, 1 implement; then the button.
    std::function<void(int mode, int button)> VehiclePage; // 0 select, 1 gain, 2 steering, 3 hydraulics
    std::function<void(int button)> ViewAction;            // 0 day/night, 1 flat, 2 mark
};
GUI_MenuActions& MenuActions();
