#include "GuideModel.h"

#include "TestFarm.h"

#include <gtest/gtest.h>

namespace {

TEST(GuideModel, CurrentImplementFallsBackToTheFirstAndIsNeverNull) {
    GuideModel data;
    ImplementTypeStatic* first = data.CurrentImplement();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(data.Implements.Count(), 1u);

    data.Implements.SetCount(3);
    data.Implements.SetCurrentIndex(2);
    ImplementTypeStatic* third = data.CurrentImplement();
    EXPECT_EQ(third, &data.Implements.At(2));
    data.Implements.SetCurrentIndex(3); // past the end
    EXPECT_EQ(data.CurrentImplement(), first);
    EXPECT_EQ(data.Implements.Count(), 3u);
}

// Stands in for the farm list; the farm and field are only compared, never used.
class FakeFarms : public GuideFarmSource {
public:
    GPSFarm* CurrentFarm() override { return reinterpret_cast<GPSFarm*>(&farm); }
    GPSField* CurrentField() override { return reinterpret_cast<GPSField*>(&field); }
    int farm = 0;
    int field = 0;
};

TEST(GuideModel, FarmAndFieldComeFromTheInstalledSource) {
    GuideModel data;
    EXPECT_EQ(data.CurrentFarm(), nullptr);
    EXPECT_EQ(data.CurrentField(), nullptr);

    FakeFarms farms;
    EXPECT_EQ(data.SetFarmSource(&farms), nullptr);
    EXPECT_EQ(data.CurrentFarm(), reinterpret_cast<GPSFarm*>(&farms.farm));
    EXPECT_EQ(data.CurrentField(), reinterpret_cast<GPSField*>(&farms.field));
    EXPECT_EQ(data.SetFarmSource(nullptr), &farms);
    EXPECT_EQ(data.CurrentFarm(), nullptr);

    EXPECT_EQ(GuideModel::Instance(), nullptr);
    EXPECT_EQ(GuideModel::SetInstance(&data), nullptr);
    EXPECT_EQ(GuideModel::Instance(), &data);
    EXPECT_EQ(GuideModel::SetInstance(nullptr), &data);
}

using GuideModelJob = FarmTreeTest;

// Asking for the current job never makes one up; the field's current job is the answer once it has one.
TEST_F(GuideModelJob, CurrentJobIsTheFieldsCurrentJobAndNullWithoutOne) {
    EXPECT_EQ(data_.CurrentJob(), nullptr);
    EXPECT_EQ(Field().Jobs.Count(), 0u);
    GPSJob& first = Field().Jobs.AddNew();
    GPSJob& second = Field().Jobs.AddNew();
    EXPECT_EQ(data_.CurrentJob(), &first);
    Field().Jobs.SetCurrentIndex(1);
    EXPECT_EQ(data_.CurrentJob(), &second);

    GuideModel bare;
    EXPECT_EQ(bare.CurrentJob(), nullptr); // no farm source
    EXPECT_EQ(bare.CurrentVehicle(), &bare.Vehicles.At(0));
}

} // namespace
