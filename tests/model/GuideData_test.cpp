/*
 * Checks that the guidance model hands out a usable implement and that farm and field answers come
 * from an installed source. Asking an empty implement list for the current entry creates one, and
 * an index past the end falls back to the first without growing the list. Both setters hand back
 * the previous pointer, which is how the tests see what was replaced.
 */
#include "GuideData.h"

#include <gtest/gtest.h>

namespace {

TEST(GuideData, CurrentImplementFallsBackToTheFirstAndIsNeverNull) {
    GuideData data;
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

TEST(GuideData, FarmAndFieldComeFromTheInstalledSource) {
    GuideData data;
    EXPECT_EQ(data.CurrentFarm(), nullptr);
    EXPECT_EQ(data.CurrentField(), nullptr);

    FakeFarms farms;
    EXPECT_EQ(data.SetFarmSource(&farms), nullptr);
    EXPECT_EQ(data.CurrentFarm(), reinterpret_cast<GPSFarm*>(&farms.farm));
    EXPECT_EQ(data.CurrentField(), reinterpret_cast<GPSField*>(&farms.field));
    EXPECT_EQ(data.SetFarmSource(nullptr), &farms);
    EXPECT_EQ(data.CurrentFarm(), nullptr);

    EXPECT_EQ(GuideData::Instance(), nullptr);
    EXPECT_EQ(GuideData::SetInstance(&data), nullptr);
    EXPECT_EQ(GuideData::Instance(), &data);
    // Clears the shared pointer before data goes out of scope, so no later test finds a dead
    // object.
    EXPECT_EQ(GuideData::SetInstance(nullptr), &data);
}

} // namespace
