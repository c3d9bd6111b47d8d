#pragma once

// A test fixture with a farm tree in a fresh folder: farm "Home" with field "Paddock", installed as the
// guidance data's current farm and field.

#include "GPSFarm.h"
#include "GuideModel.h"
#include "TempFolderTest.h"
#include "UString.h"

#include <filesystem>

class FarmTreeTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(dir_ / "data");
        farms_.SetName(UString((dir_ / "data").string().c_str()).ConcatChars("\\Farm"));
        GPSFarm& farm = farms_.AddNew();
        farm.SetName("Home");
        farm.Fields.AddNew().SetName("Paddock");
        previous_ = GuideModel::SetInstance(&data_);
        data_.SetFarmSource(&source_);
    }
    void TearDown() override {
        data_.SetFarmSource(nullptr);
        GuideModel::SetInstance(previous_);
        TempFolderTest::TearDown();
    }

    GPSField& Field() { return *data_.CurrentField(); }
    GPSFarm& Farm() { return *data_.CurrentFarm(); }

    GPSFarmList farms_;
    GPSFarmSource source_{farms_};
    GuideModel data_;
    GuideModel* previous_ = nullptr;
};
