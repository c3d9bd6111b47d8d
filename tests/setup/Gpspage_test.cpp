#include "setup/GpspageTest.h"

#include "GpsStatusText.h"

#include <QTabWidget>

namespace {

TEST_F(GpsPageTest, TheMenuOpensTheStatusGridAndTheSetUpAndBackSaves) {
    Page().ShowPage(0);
    EXPECT_TRUE(OnTop(Page().GPSGrid, Page().MenuPanel));
    ASSERT_EQ(Page().GPSGrid->rowCount(), GpsStatusText::kRows);
    EXPECT_EQ(Text(Page().GPSGrid->item(0, 1)->text()), "Vehicle GPS");

    Press(Page().SetupButton);
    EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
    Press(Page().SetupBackButton);
    EXPECT_TRUE(OnTop(Page().GPSGrid, Page().MenuPanel));
}

} // namespace
