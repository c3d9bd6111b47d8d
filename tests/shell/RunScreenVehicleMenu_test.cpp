// The run screen's vehicle and implement sub-menus lead to the page of their button and their subject:
// the implement's Select opens the implement list, not the vehicle page's menu bar.

#include "shell/ShellForms.h"

#include "setup/PageProgramFolder.h"

#include "Gpsmain.h"
#include "Vehiclepage.h"
#include "Vehicleselect.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// PageProgramFolder is the first base, so it is constructed before ShellForms and destroyed after
// it, and is there for the forms' whole life.
class RunScreenVehicleMenu : private PageProgramFolder, public ShellForms {
protected:
    RunScreenVehicleMenu() {
        system.LoadSettings();
        VehicleForm = new TVehicleForm;
        VehicleSelectForm = new TVehicleSelectForm;
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        VehicleForm->InitPage();
        VehicleSelectForm->InitPage();
    }
    // This body runs before the base destructors, so the forms go while the shell still exists.
    // The pointers are cleared so that nothing later finds a deleted form.
    ~RunScreenVehicleMenu() override {
        delete VehicleSelectForm;
        delete VehicleForm;
        VehicleSelectForm = nullptr;
        VehicleForm = nullptr;
    }
    // Null when no page is open, so a button that opens nothing fails the comparison instead of
    // crashing.
    QWidget* TopPage() const { return system.CurrentPage() != nullptr ? system.CurrentPage()->PageControl : nullptr; }
};

TEST_F(RunScreenVehicleMenu, EachButtonOpensItsPageForItsSubject) {
    struct Case {
        int mode, button;
        QWidget* page;
        bool implementList;
    };
    const Case cases[] = {
        {0, 0, VehicleSelectForm->SelectPanel, false}, {1, 0, VehicleSelectForm->SelectPanel, true},
        {0, 1, VehicleForm->GainPanel, false},         {1, 1, VehicleForm->GainPanel, false},
        {0, 2, VehicleForm->WheelPanel, false},        {1, 2, VehicleForm->WheelPanel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", button " << c.button);
        OpenVehicleMenuEntry(c.mode, c.button);
        EXPECT_EQ(TopPage(), c.page);
        // Vehicle and implement share this panel, so the panel alone cannot tell them apart; the
        // mode and the title do.
        if (c.page == VehicleSelectForm->SelectPanel) {
            EXPECT_EQ(VehicleSelectForm->ImplementMode(), c.implementList);
            EXPECT_EQ(VehicleSelectForm->TitleLabel->text().trimmed(), c.implementList ? "Implement" : "Vehicle");
        }
        // Leaves the opened page, so that the next case does not find it still on top.
        system.Back();
    }
}

} // namespace
