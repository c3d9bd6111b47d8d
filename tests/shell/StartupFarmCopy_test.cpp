// A farm tree copied from a USB disk and checked waits beside the farm tree; the next start puts it in
// place before the farms are loaded, and the old tree goes to the trash whole.

#include "ShellTest.h"

#include "../ui/QtTestApplication.h"

#include "FarmCopy.h"
#include "GPSFarm.h"
#include "Gpsmain.h"
#include "ScopedEnv.h"
#include "TerminalForms.h"
#include "transport/TransportSelection.h"

#include <gtest/gtest.h>

namespace {

class CopiedFarmAtStart : public ShellTest {
protected:
    void TearDown() override {
        if (MainForm != nullptr) MainForm->close();
        forms.Release();
        SelectCanTransport(StartSwitches());
        CAN::TransportSelection::Clear();
        ShellTest::TearDown();
    }
    std::vector<std::string> FarmNames() {
        GPSFarmList& farms = guide->Data().Farms;
        auto held = farms.Lock();
        std::vector<std::string> names;
        for (uint32_t i = 0; i < farms.Count(); ++i)
            names.push_back(farms.Item(i).Name().NarrowText());
        return names;
    }

    TerminalForms forms;
};

TEST_F(CopiedFarmAtStart, TheStagedTreeIsInPlaceBeforeTheFarmsLoad) {
    ScopedEnv trash("XDG_DATA_HOME", (dir_ / "share").string());
    std::filesystem::create_directories(dir_ / "share");
    const char* const farmFile = "\"Field\" = \"Field\"\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n";
    Write("Farm/Farm.ini", "\"Farm\" = \"Old\"\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n");
    Write("Farm/Old/Farm.ini", farmFile);
    Write("Farm.staged/Farm.ini", "\"Farm\" = \"New\"\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n");
    Write("Farm.staged/New/Farm.ini", farmFile);
    forms.Make({"ordanix", "/X"});
    MainForm->show();
    MainForm->StartSystem();
    EXPECT_EQ(FarmNames(), std::vector<std::string>{"New"});
    EXPECT_FALSE(Exists("Farm.staged"));
    EXPECT_TRUE(Exists("share/Trash/files/Farm.previous/Old/Farm.ini"));
    EXPECT_TRUE(box.Texts.empty());
}

} // namespace
