// The run screen's page and its menus on Mesa under Xvfb: where everything goes by the implement's
// "GuideMode" bits and the mini-map setting, the menus' clicks through real pointer events (sub-menu
// toggle and dimming, a tap outside closing it, the engage rows, the simulator's arrows, the requests
// reaching the guidance façade), and a drawn run screen kept as a picture.

#include "GLTestApplication.h"

#include "GUI_Main.h"
#include "GuideMain.h"
#include "MapView3D.h"
#include "SystemManager.h"
#include "TempFolderTest.h"

#include <QImage>

namespace {

MainScreenLayout Layout(float w, float h, uint32_t mode, bool subMap, bool menu = false, bool edit = false) {
    MainScreenLayout::Inputs in;
    in.Width = w;
    in.Height = h;
    in.GuideMode = mode;
    in.SubMap = subMap;
    in.MenuOpen = menu;
    in.RateEditOpen = edit;
    in.Viewport = {0, 0, w, h};
    return MainScreenLayout::Compute(in, true, 0);
}

TEST(MainScreenLayoutTest, PlacesByGuideModeAndSubMap) {
    // 1000 x 800: header 140 high, b = 98, c = 107.8.
    const MainScreenLayout plain = Layout(1000, 800, 0, false);
    EXPECT_FLOAT_EQ(plain.Header.y, 660);
    EXPECT_FLOAT_EQ(plain.Header.height, 140);
    EXPECT_NEAR(plain.Column, 107.8, 1e-4);
    EXPECT_NEAR(plain.Engage.x, 1000 - 107.8, 1e-3);
    EXPECT_EQ(plain.MapLeft, 0);
    EXPECT_EQ(plain.MapTop, 140);
    EXPECT_EQ(plain.MapWidth, 1000) << "the map runs under the menus";
    EXPECT_EQ(plain.MapHeight, 660);
    EXPECT_NEAR(plain.Compass.x, (98 - 80) / 2.0, 1e-4);
    EXPECT_FALSE(plain.MiniMapShown);
    EXPECT_FALSE(plain.RateFramesShown || plain.SprayBarShown || plain.LevellingShown);

    const MainScreenLayout sub = Layout(1000, 800, 0, true);
    EXPECT_TRUE(sub.MiniMapShown);
    EXPECT_NEAR(sub.MiniMap.y, 660 - 2 * 107.8, 1e-3);
    EXPECT_NEAR(sub.Compass.x - plain.Compass.x, 2 * 107.8, 1e-3) << "compass and alert move right by 2c";
    EXPECT_NEAR(sub.Alert.x - plain.Alert.x, 2 * 107.8, 1e-3);

    const MainScreenLayout menu = Layout(1000, 800, 0, false, true);
    EXPECT_NEAR(menu.Menu.x, 1000 - 2 * 107.8, 1e-3);

    // Variable-rate frames with their edit panel, the spray bar and the levelling widget.
    const MainScreenLayout all = Layout(1000, 800, 0x98 | 0x04, false, false, true);
    EXPECT_TRUE(all.RateFramesShown && all.RateEditShown && all.SprayBarShown && all.LevellingShown);
    EXPECT_NEAR(all.RateEdit.x, 196, 1e-3);
    EXPECT_NEAR(all.Levelling.x, 196 + 2 * 107.8, 1e-3) << "levelling right of the frames and the edit panel";
    EXPECT_NEAR(all.SprayBar.height, 107.8, 1e-3);
    const double left = 196 + 2 * 107.8 + 3 * 107.8;
    EXPECT_EQ(all.MapLeft, int(left));
    EXPECT_NEAR(all.Compass.x, left + 107.8 + (98 - 80) / 2.0, 1e-3);

    // A page narrower than the compass column hides the alert.
    EXPECT_FALSE(Layout(90, 800, 0, false).AlertShown);
    EXPECT_TRUE(Layout(1000, 800, 0, false).AlertShown);
    const MainScreenLayout wide = Layout(1000, 800, 0, false);
    EXPECT_NEAR(wide.Alert.width, 500 - 98, 1e-3);
    EXPECT_NEAR(wide.Alert.height, 80, 1e-3);
}

class MainScreenTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        InstallSystem(&system, &guide);
        screen.SetViewRect(0, 0, 1000, 800, 800);
        screen.EngageMenu.State = [this] { return state; };
    }
    void TearDown() override {
        screen.View.Release();
        InstallSystem(nullptr, nullptr);
        TempFolderTest::TearDown();
    }
    // A tap on the middle of an object, by its page rectangle (parents' offsets given).
    void Tap(const GUIObject& o, float dx = 0, float dy = 0) {
        const int x = int(dx + o.x + o.width / 2);
        const int y = int(800 - (dy + o.y + o.height / 2));
        screen.PointerEvent(x, y, true, false);
        screen.PointerEvent(x, y, false, false);
    }
    void TapMenu(const GUIObject& o) { Tap(o, screen.OpenMenu()->x, screen.OpenMenu()->y); }
    void TapEngage(const GUIObject& o) { Tap(o, screen.EngageMenu.x, screen.EngageMenu.y); }
    void Arrange() { screen.EngageMenu.Arrange(state, screen.OpenMenu() != nullptr); }

    SystemManager system;
    GuideMain guide;
    GUI_Main screen;
    GUI_EngageState state;
};

TEST_F(MainScreenTest, TheMenuButtonOpensTheMainMenuAndSubMenusToggle) {
    Arrange();
    TapEngage(screen.EngageMenu.MenuButton);
    ASSERT_EQ(screen.OpenMenu(), &screen.EngageMenu.MainMenu);
    Arrange();
    EXPECT_EQ(std::string(screen.EngageMenu.MenuButton.Image.NarrowText()), "Button_MenuHide");
    GUI_MainMenu& menu = screen.EngageMenu.MainMenu;

    TapMenu(menu.Vehicle);
    EXPECT_TRUE(menu.VehicleMenu.IsVisible());
    EXPECT_TRUE(menu.Map.Dimmed);
    EXPECT_FALSE(menu.Vehicle.Dimmed);
    TapMenu(menu.Vehicle);
    EXPECT_FALSE(menu.VehicleMenu.IsVisible()) << "the same button closes it";
    EXPECT_FALSE(menu.Map.Dimmed);

    TapMenu(menu.View);
    EXPECT_TRUE(menu.ViewMenu.IsVisible());
    Tap(screen, -400, -400); // on the map
    EXPECT_FALSE(menu.ViewMenu.IsVisible()) << "a tap outside closes it";

    int gps = 0;
    MenuActions().GPSPage = [&gps] { ++gps; };
    TapMenu(menu.GPS);
    EXPECT_EQ(gps, 1);
    MenuActions() = GUI_MenuActions();

    TapEngage(screen.EngageMenu.MenuButton);
    EXPECT_EQ(screen.OpenMenu(), nullptr);
    // The fixed widgets: the variable-rate frames, their edit panel and section bar (hidden without an
    // applicator), the compass, the header, the levelling widget, the alert and the engage menu.
    EXPECT_EQ(screen.Children.Count(), 8u) << "only the engage menu on the right";
}

// The variable-rate frames take the rectangles of the layout; a tap on a bin frame opens its edit panel
// beside them, and a second tap closes it and gives the map its room back.
TEST_F(MainScreenTest, VariableRateFramesAndTheirEditPanel) {
    ImplementTypeStatic& implement = *guide.Data().CurrentImplement();
    implement.Setup().GuideMode = 0x10 | 0x08;
    implement.Applicator.Bins.AddNew();
    screen.GuideMode = [&implement] { return implement.Setup().GuideMode; };
    screen.Layout();
    const MainScreenLayout& l = screen.Last;
    ASSERT_TRUE(screen.Vrc.IsVisible() && screen.VrcSprayBar.IsVisible());
    EXPECT_FALSE(screen.VrcEdit.IsVisible());
    EXPECT_FLOAT_EQ(screen.Vrc.width, l.RateFrames.width);
    EXPECT_FLOAT_EQ(screen.Vrc.height, l.RateFrames.height);
    EXPECT_FLOAT_EQ(screen.Vrc.LinesHeight, l.Column);
    EXPECT_FLOAT_EQ(screen.VrcSprayBar.x, l.SprayBar.x);
    const int mapLeft = l.MapLeft;

    Tap(screen.Vrc.Items.Get(0), screen.Vrc.x, screen.Vrc.y);
    EXPECT_EQ(screen.Vrc.EditState, 1);
    EXPECT_TRUE(screen.Last.RateEditShown);
    ASSERT_TRUE(screen.VrcEdit.IsVisible());
    EXPECT_TRUE(screen.VrcEdit.Bin.IsVisible());
    EXPECT_FLOAT_EQ(screen.VrcEdit.x, screen.Last.RateEdit.x);
    EXPECT_GT(screen.Last.MapLeft, mapLeft);

    Tap(screen.Vrc.Items.Get(0), screen.Vrc.x, screen.Vrc.y);
    EXPECT_EQ(screen.Vrc.EditState, 0);
    EXPECT_FALSE(screen.VrcEdit.IsVisible());
    EXPECT_EQ(screen.Last.MapLeft, mapLeft);
}

TEST_F(MainScreenTest, EngageRowsAndArrows) {
    GUI_EngageMenu& e = screen.EngageMenu;
    const float w = e.width;
    state.VehicleController = true;
    state.VehicleCanEngage = false;
    Arrange();
    EXPECT_TRUE(e.VehicleDisabled.IsVisible());
    EXPECT_FALSE(e.VehicleEngage.IsVisible());
    EXPECT_NEAR(e.VehicleDisabled.y, 0.025f * w, 1e-3) << "no run/hold and no implement controller: lowest row";
    EXPECT_FALSE(e.ImplementEngage.IsVisible() || e.ImplementDisabled.IsVisible() || e.ImplementDisengage.IsVisible());
    EXPECT_FALSE(e.Left.IsVisible());

    state.RunHoldRow = true;
    state.ImplementController = true;
    state.ImplementEngaged = true;
    state.Simulate = true;
    Arrange();
    EXPECT_TRUE(e.Run.IsVisible());
    EXPECT_FALSE(e.Hold.IsVisible());
    EXPECT_TRUE(e.ImplementDisengage.IsVisible());
    EXPECT_NEAR(e.VehicleDisabled.y, 0.025f * w + 2 * w, 1e-3);
    EXPECT_NEAR(e.MenuButton.y, 0.025f * w + 3 * w, 1e-3) << "fixed rows stay";
    EXPECT_TRUE(e.Left.IsVisible() && e.Right.IsVisible() && e.Up.IsVisible() && e.Down.IsVisible());
    EXPECT_FALSE(e.Runlines.IsVisible());

    // Presses reach the façade's queue: the greyed button asks to engage (turned into a disengage without
    // permission), disengage always goes.
    const uint32_t before = guide.Thread().Queue().Count();
    TapEngage(e.VehicleDisabled);
    TapEngage(e.ImplementDisengage);
    TapEngage(e.Left);
    TapEngage(e.Up);
    EXPECT_EQ(guide.Thread().Queue().Count(), before + 4);
    int runHold = 0;
    e.RunHoldPressed = [&runHold] { ++runHold; };
    TapEngage(e.Run);
    EXPECT_EQ(runHold, 1);
    double zoom = 0;
    e.Zoom = [&zoom](double factor, bool in) { zoom = in ? factor : -factor; };
    TapEngage(e.ZoomOut);
    EXPECT_DOUBLE_EQ(zoom, -1.25);
}

TEST_F(MainScreenTest, DrawnRunScreenInSimulateMode) {
    // Button pictures of one colour each in the image folder.
    const auto picture = [this](const char* name, QColor colour) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((dir_ / (std::string(name) + ".png")).string())));
    };
    for (const char* name : {"Button_Menu", "Button_ZoomIn", "Button_ZoomOut", "Button_Vehicle_Engage",
                             "Button_Left", "Button_Right", "Button_Up", "Button_Down", "Button_Map", "Button_GPS",
                             "Button_Vehicle", "Button_Implement", "Button_View", "Button_MenuHide"})
        picture(name, QColor(40, 90, 200));
    guide.Farms.SetName(UString((dir_ / "Farm").c_str()));
    guide.Farms.AddNew().SetName("Home");
    guide.Farms.Current().Fields.AddNew().SetName("Paddock");
    GUIViewWidget window;
    window.resize(1024, 768);
    screen.View.ImageFolder = UString(dir_.c_str());
    MapView3D map;
    system.ViewSubMap = true;
    screen.SubMap = [] { return System().ViewSubMap; };
    screen.MapView = &map;
    screen.SetViewRect(0, 0, 1024, 768, 768);
    ASSERT_TRUE(screen.CreateView(&window));
    map.SyncFromModel(false);
    state.VehicleController = true;
    state.VehicleCanEngage = true;
    state.Simulate = true;
    GUI_HeaderValues values;
    values.Engage = true;
    values.Receivers[0] = {true, true, true, 12, 8, 0, 1, 0.012, 0.02};
    values.Farm = "Home";
    screen.Header.Refresh(values);
    screen.SetMenu(&screen.EngageMenu.MainMenu);
    window.OnPaint = [this] { screen.Render(); };
    const QImage image = window.grabFramebuffer();
    SaveArtefact(image, "run-screen-simulate");
    ASSERT_EQ(image.size(), QSize(1024, 768));
    // The header's tiles are black at the top left, a menu button blue in the right column.
    EXPECT_EQ(image.pixelColor(20, 60).red(), 0);
    const GUIObject& zoomIn = screen.EngageMenu.ZoomIn;
    const QColor button = image.pixelColor(int(screen.EngageMenu.x + zoomIn.x + zoomIn.width / 2),
                                           int(768 - (zoomIn.y + zoomIn.height / 2)));
    EXPECT_TRUE(button.blue() > 150 && button.red() < 90) << qPrintable(button.name());
    map.Stop();
}

} // namespace
