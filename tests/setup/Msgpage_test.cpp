/*
 * Checks the wait window, both shown directly and through UShellServices, which hands the request
 * to the system manager. The caller may pass an abort flag, which the cancel button sets to 1;
 * without a flag the button is hidden. Hiding is left to the caller.
 */
#include "shell/ShellForms.h"

#include "UShellServices.h"

#include <QLabel>
#include <QPushButton>
#include <thread>

namespace {

class WaitFormTest : public ShellForms {};

TEST_F(WaitFormTest, CancelShowsOnlyWithAFlagAndOnlyItSetsTheFlag) {
    uint8_t abort = 0;
    MessageForm->ShowWait(UString("Programming radio"), UString("Radio"), &abort);
    EXPECT_TRUE(MessageForm->isVisible());
    EXPECT_TRUE(MessageForm->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(MessageForm->AbortButton->isVisible());
    EXPECT_EQ(abort, 0);
    // Pressed twice: the flag is 1, and the window stays until the system manager hides it.
    QTest::mouseClick(MessageForm->AbortButton, Qt::LeftButton);
    // Cleared by hand so that the second press has to set it again.
    abort = 0;
    QTest::mouseClick(MessageForm->AbortButton, Qt::LeftButton);
    EXPECT_EQ(abort, 1);
    EXPECT_TRUE(MessageForm->isVisible());
    MessageForm->HideWait();
    EXPECT_FALSE(MessageForm->isVisible());

    abort = 0;
    MessageForm->ShowWait(UString("Loading"), UString("Load"), nullptr);
    EXPECT_FALSE(MessageForm->AbortButton->isVisible());
    // Calls the handler directly, since the hidden button cannot be clicked: with a null flag it
    // must do nothing.
    MessageForm->AbortButtonClick(MessageForm->AbortButton);
    EXPECT_EQ(abort, 0);
    MessageForm->HideWait();
}

TEST_F(WaitFormTest, EngineWaitMessageGoesThroughTheSystemManager) {
    UShellServices::ShowWaitMessage(UString("Loading Coverage Map"), UString("Loading..."), UString(), 0);
    EXPECT_TRUE(UShellServices::WaitMessageShown());
    EXPECT_TRUE(system.WaitMessageShown());
    EXPECT_TRUE(MessageForm->isVisible());
    EXPECT_EQ(MessageForm->TextLabel->text(), "Loading Coverage Map");
    EXPECT_FALSE(MessageForm->AbortButton->isVisible());
    UShellServices::HideWaitMessage();
    EXPECT_FALSE(system.WaitMessageShown());
    EXPECT_FALSE(MessageForm->isVisible());

    // From another thread the request is posted to the GUI thread.
    std::thread other([] {
        UShellServices::ShowWaitMessage(UString("Import"), UString("Shapefile"), UString(), 0);
        // The message counts as shown at once for the calling thread, although the window has yet
        // to appear.
        EXPECT_TRUE(UShellServices::WaitMessageShown());
    });
    other.join();
    EXPECT_FALSE(MessageForm->isVisible());
    // The posted request runs only when the GUI thread handles its events, so the window is still
    // hidden after the join.
    QCoreApplication::processEvents();
    EXPECT_TRUE(MessageForm->isVisible());
    UShellServices::HideWaitMessage();
    EXPECT_FALSE(MessageForm->isVisible());
}

} // namespace
