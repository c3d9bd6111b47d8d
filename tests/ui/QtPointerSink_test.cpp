/*
 * Checks that pointer calls made on another thread arrive as real mouse input in a Qt window.
 * Presses, moves and releases are given in screen coordinates, either directly to the sink or by
 * PCManager from its key bits. They take effect once the GUI thread processes its events, and
 * clicks counted by the window's buttons show where they landed.
 */
#include "PCManager.h"
#include "QtPointerSink.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <thread>

namespace {

// A main window with the eight soft buttons along its bottom.
class SoftButtonWindow : public QWidget {
public:
    // Eight buttons of 100 by 100 fill the 800 wide window from y = 500 to its bottom edge at 600,
    // so button 5 covers x from 500 to 600. The window owns them as their parent.
    SoftButtonWindow() {
        setGeometry(40, 30, 800, 600);
        for (int i = 0; i < 8; ++i) {
            buttons[i] = new QPushButton(QString::number(i), this);
            buttons[i]->setGeometry(i * 100, 500, 100, 100);
            connect(buttons[i], &QPushButton::clicked, [this, i] { ++clicks[i]; });
        }
        show();
    }
    std::array<QPushButton*, 8> buttons{};
    std::array<int, 8> clicks{};
};

// The sink is installed globally because PCManager is not handed one; TearDown restores the
// previous sink before this one is destroyed. window_ must stay declared ahead of sink_, which is
// built with its address.
class QtPointerSinkTest : public ::testing::Test {
protected:
    void SetUp() override { previous_ = PointerSink::Set(&sink_); }
    void TearDown() override { PointerSink::Set(previous_); }

    // The calls come from the guidance thread.
    void OnGuidanceThread(const std::function<void()>& work) {
        // Joining first means the sink's calls must return without help from the GUI thread.
        // Processing events afterwards lets the queued input reach the window before the test
        // looks at it.
        std::thread(work).join();
        QCoreApplication::processEvents();
    }

    SoftButtonWindow window_;
    QtPointerSink sink_{&window_};
    PointerSink* previous_ = nullptr;
};

TEST_F(QtPointerSinkTest, ReportsTheWindowsClientAreaAndTheScreen) {
    QCoreApplication::processEvents();
    PointerGeometry geometry;
    ASSERT_TRUE(sink_.GetGeometry(geometry));
    const QPoint origin = window_.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(geometry.Left, origin.x());
    EXPECT_EQ(geometry.Top, origin.y());
    EXPECT_EQ(geometry.Width, 800);
    EXPECT_EQ(geometry.Height, 600);
    EXPECT_GT(geometry.ScreenWidth, 0);
    window_.resize(640, 480);
    QCoreApplication::processEvents();
    sink_.GetGeometry(geometry);
    EXPECT_EQ(geometry.Width, 640);
    // A hidden window has no area to point at, so the query fails.
    window_.hide();
    EXPECT_FALSE(sink_.GetGeometry(geometry));
}

// Bit n of KeyBits stands for soft button n, so key 3 is 0x08 and key 7 is 0x80. Setting the bit
// presses the button and clearing it releases it; the click is counted on the release.
TEST_F(QtPointerSinkTest, APanelKeyClicksItsSoftButton) {
    PCManager pc;
    for (int key : {3, 0, 7}) {
        OnGuidanceThread([&] {
            pc.State->KeyBits = uint8_t(1u << key);
            pc.HandleKey();
        });
        EXPECT_EQ(window_.clicks[key], 0) << "pressed, not yet released";
        EXPECT_TRUE(window_.buttons[key]->isDown());
        OnGuidanceThread([&] {
            pc.State->KeyBits = 0;
            pc.HandleKey();
        });
        EXPECT_EQ(window_.clicks[key], 1) << key;
    }
    int total = 0;
    for (int n : window_.clicks)
        total += n;
    EXPECT_EQ(total, 3);
}

TEST_F(QtPointerSinkTest, TouchPressesWhereItTouchesAndNothingOutsideTheWindow) {
    PointerGeometry geometry;
    ASSERT_TRUE(sink_.GetGeometry(geometry));
    const QPoint centre = window_.buttons[5]->mapToGlobal(QPoint(50, 50));
    OnGuidanceThread([&] { sink_.Press(centre.x(), centre.y()); });
    OnGuidanceThread([&] { sink_.Release(centre.x(), centre.y()); });
    EXPECT_EQ(window_.clicks[5], 1);

    // This point is 20 left of the window and 100 below its bottom edge.
    const QPoint outside = window_.mapToGlobal(QPoint(-20, 700));
    OnGuidanceThread([&] { sink_.Press(outside.x(), outside.y()); });
    OnGuidanceThread([&] { sink_.Release(outside.x(), outside.y()); });
    int total = 0;
    for (int n : window_.clicks)
        total += n;
    EXPECT_EQ(total, 1);

    // A release that slid off the button does not click it, as with a real pointer.
    OnGuidanceThread([&] {
        // Button 5 has its centre at (550, 550) in the window; 300 up and left is (250, 250),
        // above the row of buttons. The three calls share one thread run, so they must also keep
        // their order when delivered together.
        sink_.Press(centre.x(), centre.y());
        sink_.Move(centre.x() - 300, centre.y() - 300);
        sink_.Release(centre.x() - 300, centre.y() - 300);
    });
    EXPECT_EQ(window_.clicks[5], 1);
    EXPECT_FALSE(window_.buttons[5]->isDown());
}

} // namespace
