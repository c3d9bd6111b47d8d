#pragma once

// The run screen: one widget page over the main window's client area that draws, in one OpenGL context,
// the 3D map, the mini-map, the status header, the compass and the alert, the engage menu column on the
// right and the menu that is open. Where each goes follows from the page size, the current implement's
// "GuideMode" bits and the display settings (MainScreenLayout, a plain function).

#include "GUIPage.h"
#include "GUI_VRC.h"
#include "GUI_GPSMenu.h"
#include "GUI_Header.h"
#include "GUI_Planovek.h"

#include <cstdint>
#include <functional>

class MapView3D;

// Rectangles of the run screen in page units (origin bottom left), and the map's viewport in window pixels
// from the top left.
struct MainScreenLayout {
    struct Inputs {
        float Width = 0;
        float Height = 0;
        uint32_t GuideMode = 0;
        bool SubMap = false;
        bool MenuOpen = false;
        bool RateEditOpen = false;     // the variable-rate frames' edit panel
        float LevellingPanelUnits = 3; // the levelling widget's left panel, in menu-column widths
        GUIRect Viewport;              // the view's viewport in window pixels
    };
    static constexpr uint32_t kRateFrames = 0x98;
    static constexpr uint32_t kSprayBar = 0x08;
    static constexpr uint32_t kLevelling = 0x04;

    GUIRect Header, Engage, Menu, RateFrames, RateEdit, SprayBar, Levelling, MiniMap, Compass, Alert;
    bool RateFramesShown = false, RateEditShown = false, SprayBarShown = false, LevellingShown = false;
    bool MiniMapShown = false, AlertShown = false;
    int MapLeft = 0, MapTop = 0, MapWidth = 0, MapHeight = 0;
    double Pitch = 0;  // b: 0.7 of the header's height
    float Column = 0;  // c: the menu column's width

    // With the header's text line shown the alert sits below the bar (barHeight).
    static MainScreenLayout Compute(const Inputs& in, bool headerTextEmpty, float barHeight);
};

class GUI_Main : public GUIPage {
public:
    GUI_Main();
    ~GUI_Main() override;

    void Layout() override;
    void Render() override;
    // Lays out again when a touch opened or closed the variable-rate edit panel.
    bool HitTest(GUIEvent& event) override;
    void SetMenu(GUIObject* menu);
    GUIObject* OpenMenu() const { return menu_; }

    MapView3D* MapView = nullptr; // the main window's; not owned
    GUI_Header Header;
    GUI_Alert Alert;
    GUI_Compass Compass;
    GUI_Planovek Planovek;
    GUI_EngageMenu EngageMenu;
    GUIFrame MiniMap; // only its rectangle
    GUI_VRC Vrc;      // the variable-rate frames
    GUI_VRC_Edit VrcEdit;
    GUI_VRC_SprayBar VrcSprayBar;
    MainScreenLayout Last;

    // The current implement's "GuideMode" and the "ViewSubMap" display setting; the shell sets them.
    std::function<uint32_t()> GuideMode;
    std::function<bool()> SubMap;

private:
    GUIObject* menu_ = nullptr;
};
