// The widget layer's pointer protocol: window pixels into page events, hit tests down the tree, presses,
// releases, clicks and their sounds. No drawing: a page answers pointer events without a view.

#include "GUIButton.h"
#include "GUIFrame.h"
#include "GUIFrameType.h"
#include "GUIPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A menu as the run screen's menus are written: it acts on the target of a click when the target is one
// of its buttons, and leaves the event to the frames outside otherwise.
struct Menu : GUIFrame {
    explicit Menu(std::string name) : name(std::move(name)) {}
    void Click(GUIEvent& event) override {
        if (event.handled) return;
        event.handled = true;
        for (const auto& [button, label] : buttons)
            if (event.target == button) {
                acted->push_back(name + "." + label);
                return;
            }
        event.handled = false;
        acted->push_back(name + " saw no button");
    }
    bool ChildrenOverflow() const override { return overflow; }
    GUIButton* Button(const std::string& label, float x, float y, float w = 40, float h = 40) {
        auto* button = new GUIButton;
        owned.emplace_back(button);
        button->SetRect(x, y, w, h);
        Add(button);
        buttons.emplace_back(button, label);
        return button;
    }

    std::string name;
    std::vector<std::pair<GUIButton*, std::string>> buttons;
    std::vector<std::unique_ptr<GUIButton>> owned;
    std::vector<std::string>* acted = nullptr;
    bool overflow = false;
};

// A page of 200 x 100 window pixels holding a menu at (10, 10) with buttons a (0..40) and b (50..90)
// side by side, c over the top right of a, and a sub-menu s left of the menu's own rectangle.
struct Protocol : ::testing::Test {
    Protocol() {
        GUIButton::ClickSound() = [this] { ++sounds; };
        page.SetViewRect(0, 0, 200, 100, 100);
        menu.acted = &acted;
        sub.acted = &acted;
        menu.SetRect(60, 10, 100, 60);
        menu.Button("a", 0, 0);
        menu.Button("b", 50, 0);
        menu.Button("c", 20, 20);
        sub.SetRect(-50, 0, 40, 40);
        sub.Button("s", 0, 0);
        menu.Add(&sub);
        page.Add(&menu);
    }
    ~Protocol() override { GUIButton::ClickSound() = nullptr; }

    // Window pixels from the top left: page point (x, y) is window (x, 100 - y).
    bool Event(float x, float y, bool down) {
        return page.PointerEvent(int32_t(x), int32_t(100 - y), down, false);
    }

    GUIPage page;
    Menu menu{"menu"};
    Menu sub{"sub"};
    std::vector<std::string> acted;
    int sounds = 0;
};

struct Step {
    float x, y;
    bool down;
};

struct ProtocolCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> acted;
    int sounds;
};

TEST_F(Protocol, PressesReleasesAndClicks) {
    // Page points: a spans (60..100, 10..50), b (110..150, 10..50), c (80..120, 30..70); s (10..50, 10..50).
    const ProtocolCase cases[] = {
        {"press and release inside", {{70, 20, true}, {70, 20, false}}, {"menu.a"}, 1},
        {"release outside the button, inside the menu",
         {{70, 20, true}, {105, 20, false}},
         {"menu saw no button"},
         0},
        {"release outside the menu", {{70, 20, true}, {190, 90, false}}, {}, 0},
        {"slide onto another button without a move", {{70, 20, true}, {120, 20, false}}, {"menu.b"}, 0},
        {"slide onto another button with moves",
         {{70, 20, true}, {120, 20, true}, {120, 20, false}},
         {"menu.b"},
         1},
        // Both overlapping buttons were pressed and both click; the earlier one in the list is the target.
        {"overlapping buttons", {{90, 40, true}, {90, 40, false}}, {"menu.a"}, 2},
        {"on the button's right edge", {{100, 20, true}, {100, 20, false}}, {"menu.a"}, 1},
        {"just past it", {{101, 20, true}, {101, 20, false}}, {"menu saw no button"}, 0},
        {"a move without a press does nothing", {{70, 20, false}, {70, 20, false}}, {}, 0},
    };
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.what);
        acted.clear();
        sounds = 0;
        for (const Step& step : c.steps)
            Event(step.x, step.y, step.down);
        EXPECT_EQ(acted, c.acted);
        EXPECT_EQ(sounds, c.sounds);
        for (const auto& [button, label] : menu.buttons)
            EXPECT_FALSE(button->Pressed) << label;
    }
}

TEST_F(Protocol, AMenuWithOverflowTakesPointsOutsideItself) {
    EXPECT_TRUE(Event(30, 20, true)); // on the page
    EXPECT_TRUE(Event(30, 20, false));
    EXPECT_TRUE(acted.empty()); // the menu ignores points outside itself
    menu.overflow = true;
    Event(30, 20, true);
    EXPECT_TRUE(sub.buttons[0].first->Pressed);
    Event(30, 20, false);
    EXPECT_EQ(acted, std::vector<std::string>{"sub.s"}); // handled there: the menu does not act
    EXPECT_EQ(sounds, 1);

    // A click inside the sub-menu but on none of its buttons goes on to the menu.
    acted.clear();
    sub.SetRect(-50, 0, 45, 45);
    Event(53, 53, true);
    Event(53, 53, false);
    EXPECT_EQ(acted, (std::vector<std::string>{"sub saw no button", "menu saw no button"}));
}

TEST_F(Protocol, InvisibleChildrenAndOutsidePoints) {
    menu.buttons[0].first->SetVisible(false);
    Event(70, 20, true);
    Event(70, 20, false);
    EXPECT_EQ(acted, std::vector<std::string>{"menu saw no button"});
    EXPECT_EQ(sounds, 0);
    // Outside the page: left of the viewport stays negative instead of wrapping into the page.
    EXPECT_FALSE(page.PointerEvent(-5, 50, true, false));
    EXPECT_FALSE(page.PointerEvent(50, 101, true, false));
    EXPECT_TRUE(page.PointerEvent(200, 100, false, false)); // the far corner is on the edge
}

TEST(ProtocolButton, PressedFromThePressUntilTheReleaseOrTheFirstPointOutside) {
    GUIButton button;
    button.SetRect(0, 0, 10, 10);
    int sounds = 0;
    GUIButton::ClickSound() = [&] { ++sounds; };
    GUIEvent press{5, 5, true};
    EXPECT_TRUE(button.HitTest(press));
    EXPECT_TRUE(button.Pressed);
    EXPECT_TRUE(press.redraw);
    EXPECT_EQ(press.target, &button);
    GUIEvent hold{6, 6, true};
    button.HitTest(hold);
    EXPECT_FALSE(hold.redraw); // no change of look
    GUIEvent away{11, 5, true};
    EXPECT_FALSE(button.HitTest(away));
    EXPECT_FALSE(button.Pressed);
    EXPECT_TRUE(away.redraw);
    EXPECT_EQ(away.target, nullptr);
    GUIEvent release{5, 5, false};
    EXPECT_TRUE(button.HitTest(release));
    EXPECT_EQ(sounds, 0); // it was no longer pressed
    GUIButton::ClickSound() = nullptr;
}

TEST(ProtocolPage, ConvertsWindowPixelsThroughTheViewport) {
    // The page's own Click sees where a release landed and on what.
    struct Page : GUIPage {
        GUIObject* target = nullptr;
        float x = -1, y = -1;
        void Click(GUIEvent& event) override {
            target = event.target;
            x = event.x;
            y = event.y;
        }
    } page;
    // A viewport of 200 x 100 window pixels at (100, 50) from the window's top left, over a page of
    // 400 x 200 units: window (150, 75) is page (100, 150).
    page.View.SetViewport(100, 50, 200, 100, 300);
    page.GUIObject::SetRect(0, 0, 400, 200);
    GUIObject probe;
    probe.SetRect(99.5f, 149.5f, 1, 1);
    page.Add(&probe);
    EXPECT_TRUE(page.PointerEvent(150, 75, true, true));
    EXPECT_TRUE(page.PointerEvent(150, 75, false, false));
    EXPECT_EQ(page.target, &probe);
    EXPECT_FLOAT_EQ(page.x, 100);
    EXPECT_FLOAT_EQ(page.y, 150);
    page.PointerEvent(101, 149, true, false);
    page.PointerEvent(101, 149, false, false);
    EXPECT_EQ(page.target, &page);
    EXPECT_FLOAT_EQ(page.x, 2);
    EXPECT_FLOAT_EQ(page.y, 2);
}

TEST(ProtocolFrames, OffsetsShiftTheirContentAndNestedHandlersStopTheOuterOnes) {
    GUIButton::ClickSound() = nullptr;
    std::vector<std::string> acted;
    Menu outer("outer");
    Menu inner("inner");
    outer.acted = &acted;
    inner.acted = &acted;
    outer.SetRect(0, 0, 100, 100);
    inner.SetRect(10, 10, 50, 50);
    inner.OffsetFlag = true;
    inner.Offset = GUIPoint{20, 0};
    GUIButton* shifted = inner.Button("x", 0, 0, 10, 10); // shows at outer (30..40, 10..20)
    outer.Add(&inner);
    outer.Button("under", 0, 0, 100, 100); // later in the list: tested first
    GUIEvent press{35, 15, true};
    outer.HitTest(press);
    EXPECT_TRUE(shifted->Pressed);
    GUIEvent release{35, 15, false, false, true};
    outer.HitTest(release);
    EXPECT_EQ(acted, std::vector<std::string>{"inner.x"});
    EXPECT_FLOAT_EQ(release.x, 35); // the point is handed back as received

    acted.clear();
    GUIEvent unshifted{15, 15, false, false, true};
    outer.HitTest(unshifted);
    // The first child in the list that holds the point is the target.
    EXPECT_EQ(acted, (std::vector<std::string>{"inner saw no button", "outer saw no button"}));
}

struct Item : GUIObject {
    int refreshed = 0;
    void Refresh() override { ++refreshed; }
};

TEST(ProtocolFrames, AFrameTypeMakesItsItemsOnFirstUseAndRefreshesThemAll) {
    GUIFrameType<Item> list;
    EXPECT_EQ(list.ChildCount(), 0u);
    GUIObject* third = list.ChildAt(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(list.ChildCount(), 3u);
    EXPECT_EQ(list.ChildAt(2), third);
    list.Refresh();
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.Items.Get(i).refreshed, 1);
}

} // namespace
