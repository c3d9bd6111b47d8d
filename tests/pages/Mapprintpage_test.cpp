/*
 * Drives the map print dialog through its real modal loop and checks what it leaves in the system
 * settings. The tests set print fields on a SystemManager, run the form with a callback that
 * inspects and clicks it, then compare the returned bool and the stored fields. The fixture
 * installs the system and guide before each test body and uninstalls them afterwards, so the form
 * must be executed inside a test body.
 */
#include "Mapprintpage.h"
#include "ui/QtTestApplication.h"

#include "GuideMain.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UItem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class MapPrintTest : public ::testing::Test {
protected:
    void SetUp() override { InstallSystem(&system, &guide); }
    void TearDown() override { InstallSystem(nullptr, nullptr); }

    // Runs the dialog; while it is up, act looks at and changes it and presses a button.
    bool Run(const std::function<void()>& act) {
        bool seen = false;
        // Execute blocks until the dialog closes, so the callback is queued first and fires from
        // the dialog's own event loop. If it never ran, seen would stay false and the check below
        // would fail.
        QTimer::singleShot(0, &form, [&] {
            seen = form.Executing() && form.isVisible();
            act();
        });
        const bool result = form.Execute();
        EXPECT_TRUE(seen);
        EXPECT_FALSE(form.isVisible());
        return result;
    }

    SystemManager system;
    GuideMain guide;
    TMapPrintForm form;
};

TEST_F(MapPrintTest, ShowsTheStoredChoicesAndPrintReturnsTrue) {
    // False selects "Portrait"; choosing combo index 0 later stores true. Legend side 2 is bottom
    // right and 1 is right.
    system.PrintOrientation = false;
    system.PrintLegendSide = 2;
    system.PrintMap = false;
    system.PrintJob = true;
    EXPECT_TRUE(Run([&] {
        EXPECT_EQ(form.OrientationCombo->currentText(), "Portrait");
        EXPECT_TRUE(form.BottomRightRadio->isChecked());
        EXPECT_FALSE(form.MapCheck->isChecked());
        EXPECT_TRUE(form.JobCheck->isChecked());
        form.RightRadio->setChecked(true);
        form.OrientationCombo->setCurrentIndex(0);
        form.BitBtn1->Click();
    }));
    EXPECT_TRUE(system.PrintOrientation);
    EXPECT_EQ(system.PrintLegendSide, 1);
}

TEST_F(MapPrintTest, CancelReturnsFalseButKeepsTheChangedChoices) {
    EXPECT_FALSE(Run([&] {
        form.OrientationCombo->setCurrentIndex(1);
        form.BottomRightRadio->setChecked(true);
        form.JobCheck->setChecked(false);
        form.BitBtn2->Click();
    }));
    EXPECT_FALSE(system.PrintOrientation);
    EXPECT_EQ(system.PrintLegendSide, 2);
    EXPECT_FALSE(system.PrintJob);
    // Not touched by the callback, so it still holds its initial true.
    EXPECT_TRUE(system.PrintMap);
    // Closing the window is a cancel too.
    EXPECT_FALSE(Run([&] { form.close(); }));
}

TEST_F(MapPrintTest, PrintWithNoPageKindReturnsFalse) {
    EXPECT_FALSE(Run([&] {
        form.MapCheck->setChecked(false);
        form.JobCheck->setChecked(false);
        form.BitBtn1->Click();
    }));
    EXPECT_FALSE(system.PrintMap);
    EXPECT_FALSE(system.PrintJob);
}

TEST_F(MapPrintTest, UnknownLegendSideShowsLeftAndIsStoredAsLeft) {
    // 5 matches none of the sides 0 to 2; pressing print then overwrites it with 0.
    system.PrintLegendSide = 5;
    EXPECT_TRUE(Run([&] {
        EXPECT_TRUE(form.LeftRadio->isChecked());
        form.BitBtn1->Click();
    }));
    EXPECT_EQ(system.PrintLegendSide, 0);
}

TEST_F(MapPrintTest, SettingsWithoutAPrintSectionGiveLandscapeLeftAndBothPages) {
    UItem root;
    // Each field starts at the opposite of its default, so a Read that skipped one would be
    // noticed.
    system.PrintOrientation = false;
    system.PrintLegendSide = 2;
    system.PrintMap = false;
    system.PrintJob = false;
    system.Read(root);
    EXPECT_TRUE(system.PrintOrientation);
    EXPECT_EQ(system.PrintLegendSide, 0);
    EXPECT_TRUE(system.PrintMap);
    EXPECT_TRUE(system.PrintJob);
}

} // namespace
