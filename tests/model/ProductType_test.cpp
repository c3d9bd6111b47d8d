/*
 * Checks product records, their unit table and the rate calibration, in memory and through a saved
 * text file. Small helpers turn calibrations into lists of rate and value pairs and back, so most
 * calibration cases are plain tables run by one loop. Serialize does both directions: 0 as second
 * argument reads from the tree into the object, 1 writes the object into the tree. The file tests
 * write with one file object and read with another, then compare the lists. A lookup goes from
 * product to sets to a line between two sets, and its result is kept positive and finite.
 */
#include "ProductType.h"
#include "TempFolderTest.h"

#include "UDBFileText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The text is copied into a std::string, so comparisons are by content and the result outlives a
// temporary UString passed in.
std::string N(const UString& s) {
    return s.NarrowText();
}

// Stand for results and input that ordinary arithmetic can't recover from; used to check what
// Lookup and AddPoint do with them.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both file suites below are aliases of this class, which gives each its own suite name in the
// test output over the same fixture.
class TempFolder : public TempFolderTest {};

// Sets of (set rate, value), each value the set's single point.
CalibrationProduct MakeCalibration(std::vector<std::pair<double, double>> sets) {
    // Sets are appended as given, neither sorted nor merged. That lets a test start from the
    // unordered or duplicate rates a file may hold, which AddPoint would tidy up. The single
    // point's own rate is 0.
    CalibrationProduct product;
    for (auto [rate, value] : sets) {
        CalibrationSet& set = product.AddNew();
        set.Rate = rate;
        set.SetSinglePoint(value, 0);
    }
    return product;
}

// Value() is the ratio of a set's first point, so further points do not show here; tests that care
// about them look at the points directly.
std::vector<std::pair<double, double>> SetsOf(const CalibrationProduct& product) {
    std::vector<std::pair<double, double>> sets;
    for (uint32_t i = 0; i < product.Count(); ++i)
        sets.emplace_back(product.Get(i).Rate, product.Get(i).Value());
    return sets;
}

using Sets = std::vector<std::pair<double, double>>;

// Unit table

TEST(ProductUnitTest, Rows) {
    const struct {
        const char* name;
        const char* shortName;
        const char* rateUnit;
        // 1 for units of weight, 0 for the rest.
        int32_t mass;
        // Litres or kilograms in one unit, so 0.001 for mL and grams; % has 100 instead.
        double scale;
        // Hectares in the area the rate is given for: 1 for a hectare, 0.40468564224 for an acre.
        // So 10 G/Ac is 10 * 3.785411784 / 0.40468564224, about 93.54 L/Ha.
        double area;
    } rows[] = {
        {"None", "None", "None", 0, 1, 1},
        {"%", "%", "%", 0, 100, 1},
        {"Litre", "L", "L/Ha", 0, 1, 1},
        {"mL", "mL", "mL/Ha", 0, 0.001, 1},
        {"kg", "kg", "kg/Ha", 1, 1, 1},
        {"grams", "g", "g/Ha", 1, 0.001, 1},
        {"Gallons", "G", "G/Ac", 0, 3.785411784, 0.40468564224},
        {"Pounds", "lb", "lb/Ac", 1, 0.45359237, 0.40468564224},
    };
    // Products store a unit as its index in this table, so the order of the rows matters as much
    // as their content. Both ways of counting must agree with it.
    ASSERT_EQ(CountProductUnits(), 8);
    ASSERT_EQ(ProductUnitCount(), 8);
    for (int16_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const ProductUnit& unit = GetProductUnit(i);
        EXPECT_STREQ(unit.Name, rows[i].name);
        EXPECT_STREQ(unit.ShortName, rows[i].shortName);
        EXPECT_STREQ(unit.RateUnit, rows[i].rateUnit);
        EXPECT_EQ(unit.Mass, rows[i].mass);
        EXPECT_EQ(unit.Scale, rows[i].scale);
        EXPECT_EQ(unit.Area, rows[i].area);
    }
}

// Addresses are compared, not contents: a bad index must give the table's own first row, so a
// caller can use the result without a check.
TEST(ProductUnitTest, OutOfRangeGivesNone) {
    for (int16_t index : {int16_t(8), int16_t(-1), int16_t(INT16_MIN), int16_t(INT16_MAX)})
        EXPECT_EQ(&GetProductUnit(index), &ProductUnits[0]) << index;

    ProductType product;
    product.Unit = 6;
    EXPECT_STREQ(GetProductUnitOf(product).ShortName, "G");
    product.Unit = 200;
    EXPECT_STREQ(GetProductUnitOf(product).Name, "None");
}

// The function takes any type with Clear and Add. The stale item shows that Clear is called, and
// the expected order shows that an item's position equals the unit index.
TEST(ProductUnitTest, FillUnitComboBoxReplacesTheItems) {
    struct Items {
        void Clear() { names.clear(); }
        void Add(const UString& name) { names.push_back(N(name)); }
        std::vector<std::string> names{"stale"};
    } items;
    FillUnitComboBox(items);
    EXPECT_EQ(items.names,
              (std::vector<std::string>{"None", "%", "Litre", "mL", "kg", "grams", "Gallons", "Pounds"}));
}

// Products

TEST(ProductTypeTest, NewProductAndMissingKeysGiveTheDefaults) {
    ProductType fresh;
    // An empty tree, so every key is missing when it is read.
    UStringValue root;
    ProductType read;
    read.Title = "Old";
    // Each field starts away from its default; a read that merely skipped missing keys would leave
    // these values behind.
    read.Rate = read.Density = read.Cost = read.Refill = read.WithholdingDays = 9;
    read.Unit = read.UnitCal = 9;
    read.Supplier = read.Batch = read.Manufacture = "x";
    EXPECT_TRUE(read.Serialize(root, 0));

    for (const ProductType* p : {&fresh, &read}) {
        EXPECT_EQ(N(p->Title), "Default");
        EXPECT_EQ(p->Rate, 0);
        EXPECT_EQ(p->Unit, 0);
        EXPECT_EQ(p->UnitCal, 0);
        EXPECT_EQ(p->Density, 1);
        EXPECT_EQ(p->Cost, 0);
        EXPECT_EQ(p->Refill, 0);
        EXPECT_TRUE(p->Supplier.IsEmpty());
        EXPECT_TRUE(p->Batch.IsEmpty());
        EXPECT_TRUE(p->Manufacture.IsEmpty());
        EXPECT_EQ(p->WithholdingDays, 0);
        EXPECT_NE(p->UID, 0u);
    }
    // Two products made one after the other must differ, or a search by identifier would find the
    // wrong one.
    EXPECT_NE(ProductType().UID, ProductType().UID);
}

// Reading also writes here: the new identifier goes back into the tree, so that saving the tree
// keeps it and the next load does not give the product yet another one.
TEST(ProductTypeTest, AMissingOrZeroUidIsReplacedAndStored) {
    for (bool present : {false, true}) {
        SCOPED_TRACE(present);
        UStringValue root;
        if (present) root.ChildByPath("UID").SetText("0");
        ProductType product;
        product.UID = 0;
        product.Serialize(root, 0);
        EXPECT_NE(product.UID, 0u);
        // Asserted before the value is fetched, because ChildByPath can itself create the key, as
        // it does above.
        ASSERT_TRUE(root.HasName("UID"));
        EXPECT_EQ(root.ChildByPath("UID").GetULong(), product.UID);
    }
}

TEST(ProductTypeTest, EqualityCoversEveryField) {
    ProductType base;
    ProductType copy;
    // Assignment must carry the UID over as well, since a fresh product has its own and equality
    // compares it.
    copy = base;
    EXPECT_TRUE(copy == base);

    // One change per field, each tried on a fresh copy so that it alone must break equality. A new
    // field in ProductType needs its own entry here.
    const std::vector<void (*)(ProductType&)> changes = {
        [](ProductType& p) { p.Title = "default"; }, // exact comparison
        [](ProductType& p) { ++p.UID; },
        [](ProductType& p) { p.Rate = 1; },
        [](ProductType& p) { p.Unit = 1; },
        [](ProductType& p) { p.UnitCal = 1; },
        [](ProductType& p) { p.Density = 2; },
        [](ProductType& p) { p.Cost = 1; },
        [](ProductType& p) { p.Refill = 1; },
        [](ProductType& p) { p.Supplier = "s"; },
        [](ProductType& p) { p.Batch = "b"; },
        [](ProductType& p) { p.Manufacture = "m"; },
        [](ProductType& p) { p.WithholdingDays = 1; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        ProductType changed;
        changed = base;
        changes[i](changed);
        EXPECT_FALSE(changed == base) << i;
    }
}

// Searches return the first match or -1. Names match regardless of case but over their whole
// length, so a trailing space is a miss.
TEST(ProductListTest, Search) {
    ProductList list;
    EXPECT_EQ(list.FindByUid(1), -1);
    EXPECT_EQ(FindProductByName(list, "x"), -1);

    ProductType& a = list.AddNew();
    EXPECT_EQ(N(a.Title), "Default");
    a.Title = "ROUNDUP";
    a.UID = 10;
    ProductType& b = list.AddNew();
    b.Title = "Urea";
    b.UID = 20;
    list.AddNew().UID = 20;

    EXPECT_EQ(list.FindByUid(20), 1);
    EXPECT_EQ(list.FindByUid(30), -1);
    EXPECT_EQ(FindProductByName(list, "roundup"), 0);
    EXPECT_EQ(FindProductByName(list, "UREA"), 1);
    EXPECT_EQ(FindProductByName(list, "Urea "), -1);

    EXPECT_EQ(N(ProductNameById(list, 10)), "ROUNDUP");
    EXPECT_EQ(N(ProductNameById(list, 30)), "");
    // Zero means no product: even a record that carries UID 0 is not found by name lookup.
    list.Get(0).UID = 0;
    EXPECT_EQ(N(ProductNameById(list, 0)), "");
}

TEST(ProductListTest, ListsEqual) {
    ProductList a;
    ProductList b;
    EXPECT_TRUE(ProductListsEqual(a, b));
    a.AddNew();
    EXPECT_FALSE(ProductListsEqual(a, b));
    // The copy keeps the UID; a second AddNew would make an otherwise equal product that still
    // compares as different.
    b.AddCopy(a.Get(0));
    EXPECT_TRUE(ProductListsEqual(a, b));
    b.Get(0).Cost = 5;
    EXPECT_FALSE(ProductListsEqual(a, b));
}

using ProductFileTest = TempFolder;

// Identifiers use all 32 bits; a product without one gets one before it is saved. The numbers are
// chosen to come back exact from their decimal text.
TEST_F(ProductFileTest, ProductsSurviveASaveAndLoad) {
    ProductList list;
    // Values on both sides of the signed 32-bit limit, which a signed conversion on the way to
    // text or back would spoil. The last has no identifier yet.
    const uint32_t uids[] = {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0};
    for (uint32_t uid : uids) {
        ProductType& p = list.AddNew();
        p.UID = uid;
        p.Title = "Glyphosate 450";
        p.Rate = 1.25;
        p.Unit = 7;
        p.UnitCal = 3;
        p.Density = 1.5;
        p.Cost = 12.5;
        p.Refill = 800;
        p.Supplier = "Agri Supply";
        p.Batch = "B-17";
        p.Manufacture = "2023";
        p.WithholdingDays = 7;
    }
    {
        // This file object is gone before the second one is made, so what is loaded below can only
        // come from the disk.
        UDBFileText file(PathOf("Products.ini"));
        ASSERT_TRUE(list.Serialize(UDBase::OpenKey(file, "Product"), 1));
        ASSERT_TRUE(file.Save());
    }
    // The identifier is assigned in the list being saved too, not just in the file; otherwise the
    // comparison at the end would fail for this product.
    EXPECT_NE(list.Get(3).UID, 0u);

    UDBFileText file(PathOf("Products.ini"));
    ASSERT_TRUE(file.Load());
    ProductList loaded;
    // A product already in the list must go when it is read: four are expected afterwards, not
    // five.
    loaded.AddNew();
    ASSERT_TRUE(loaded.Serialize(UDBase::OpenKey(file, "Product"), 0));
    ASSERT_EQ(loaded.Count(), 4u);
    EXPECT_EQ(loaded.Get(0).UID, 0x80000000u);
    EXPECT_EQ(loaded.Get(1).UID, 0xFFFFFFFFu);
    EXPECT_TRUE(ProductListsEqual(loaded, list));
}

// Calibration

TEST(CalibrationTest, MissingKeysAndNewRecords) {
    UStringValue root;
    CalibrationPoint point;
    point.Rate = point.Ratio = 5;
    point.Serialize(root, 0);
    // A missing ratio becomes 1, not 0, because it is a factor: 1 leaves a rate unchanged.
    EXPECT_EQ(point.Rate, 0);
    EXPECT_EQ(point.Ratio, 1);
    EXPECT_EQ(CalibrationPoint().Ratio, 1);

    // Reading replaces the contents, so the set made here must be gone after a read that finds
    // none.
    CalibrationProduct product = MakeCalibration({{50, 2}});
    product.ProductUID = 9;
    product.Serialize(root, 0);
    EXPECT_EQ(product.ProductUID, 0u);
    EXPECT_EQ(product.Count(), 0u);

    CalibrationSet set;
    EXPECT_EQ(set.Rate, 0);
    EXPECT_EQ(set.Value(), 1);
    // The ratio comes first and the point's rate second.
    set.SetSinglePoint(2, 30);
    set.AddNew().Ratio = 7; // later points do not count
    EXPECT_EQ(set.Value(), 2);
    // Both earlier points are dropped, leaving just this one.
    set.SetSinglePoint(3, 40);
    ASSERT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.Get(0).Rate, 40);
    EXPECT_EQ(set.Get(0).Ratio, 3);
}

// No sets give 1 and one set gives its value at any rate. Otherwise the result lies on the line
// through two neighbouring sets, which is continued beyond the ends: for 50 -> 2 and 100 -> 3 at
// 150 it is 2 + (150 - 50) * (3 - 2) / (100 - 50) = 4. With equal rates at 51, 2 + 1 / 0.000001 is
// above the limit and becomes 1000000; at 49 it is negative and becomes 0.000001.
TEST(CalibrationTest, Lookup) {
    const struct {
        Sets sets;
        double setRate;
        double expected;
    } rows[] = {
        {{}, 50, 1},
        {{{50, 2}}, 500, 2},
        {{{50, 2}, {100, 3}}, 75, 2.5},
        {{{50, 2}, {100, 3}}, 150, 4},
        {{{50, 2}, {100, 3}}, 0, 1},
        {{{50, 2}, {100, 3}}, 50, 2},
        {{{50, 2}, {100, 3}, {200, 5}}, 20, 1.4}, // below the first: the last pair
        {{{50, 2}, {100, 3}, {200, 5}}, 60, 2.2},
        {{{50, 2}, {100, 3}, {200, 5}}, 100, 3},
        {{{50, 2}, {100, 3}, {200, 5}}, 300, 7},
        // Equal rates divide by 0.000001, and the result stays within the limits.
        {{{50, 2}, {50, 3}}, 50, 2},
        {{{50, 2}, {50, 3}}, 51, 1000000},
        {{{50, 2}, {50, 3}}, 49, 0.000001},
        {{{50, 2}, {100, 3}}, -1e9, 0.000001},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.sets.size() << " sets at " << row.setRate);
        EXPECT_NEAR(MakeCalibration(row.sets).Lookup(row.setRate), row.expected, 1e-9);
    }
}

// Values that would divide by zero or overflow never reach the rate controller.
TEST(CalibrationTest, LookupIsAlwaysFinite) {
    // Several rows are finite on their face but not in the sums: two infinite values or rates
    // subtract to NaN, and a slope of 1 / infinity times an infinite distance is 0 * infinity,
    // also NaN.
    const struct {
        Sets sets;
        double setRate;
    } rows[] = {
        {{{50, kInf}}, 50},           {{{50, -kInf}}, 50},          {{{50, kNaN}}, 50},
        {{{50, 2}, {100, 3}}, kNaN},  {{{50, 2}, {100, 3}}, kInf},  {{{50, kInf}, {100, kInf}}, 75},
        {{{kInf, 2}, {kInf, 3}}, 75}, {{{50, 2}, {kInf, 3}}, kInf},
    };
    for (const auto& row : rows) {
        const double factor = MakeCalibration(row.sets).Lookup(row.setRate);
        EXPECT_TRUE(std::isfinite(factor) && factor > 0) << factor;
    }
    // Infinity has a side and goes to the upper limit. NaN has none, so it gives the neutral 1.
    EXPECT_EQ(MakeCalibration({{50, kInf}}).Lookup(50), 1000000);
    EXPECT_EQ(MakeCalibration({{50, kNaN}}).Lookup(50), 1);
}

// AddPoint leaves the sets in rising order of rate with no rate twice, whatever order they came
// in. Of duplicates the later one stays: 80 -> 4, 50 -> 2, 80 -> 5 becomes 50 -> 2, 80 -> 5 before
// the new set goes in.
TEST(CalibrationTest, AddPoint) {
    const struct {
        const char* what;
        Sets before;
        double setRate;
        Sets after;
    } rows[] = {
        {"first set", {}, 50, {{50, 9}}},
        {"existing rate replaces", {{50, 2}, {100, 3}}, 100, {{50, 2}, {100, 9}}},
        {"lower rate goes first", {{50, 2}, {100, 3}}, 20, {{20, 9}, {50, 2}, {100, 3}}},
        {"between", {{50, 2}, {100, 3}}, 75, {{50, 2}, {75, 9}, {100, 3}}},
        {"unordered file", {{100, 3}, {50, 2}}, 200, {{50, 2}, {100, 3}, {200, 9}}},
        {"duplicate rates in a file", {{50, 2}, {50, 3}, {80, 4}}, 50, {{50, 9}, {80, 4}}},
        {"duplicates merge", {{80, 4}, {50, 2}, {80, 5}}, 10, {{10, 9}, {50, 2}, {80, 5}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CalibrationProduct product = MakeCalibration(row.before);
        // The arguments are the ratio, the point's own rate, then the set rate, which alone
        // decides the set that takes the point.
        ASSERT_TRUE(product.AddPoint(9, 1.5, row.setRate));
        EXPECT_EQ(SetsOf(product), row.after);
    }

    // The set keeps exactly the new point.
    CalibrationProduct product = MakeCalibration({{50, 2}});
    product.Get(0).AddNew();
    product.AddPoint(4, 0.25, 50);
    ASSERT_EQ(product.Get(0).Count(), 1u);
    EXPECT_EQ(product.Get(0).Get(0).Rate, 0.25);
    EXPECT_EQ(product.Get(0).Get(0).Ratio, 4);
}

// One bad argument among the three is enough to refuse, and a refusal must leave the sets as they
// were.
TEST(CalibrationTest, AddPointRefusesWhatItCannotStore) {
    CalibrationProduct product = MakeCalibration({{50, 2}});
    for (auto [ratio, rate, setRate] : {std::tuple{kInf, 1.0, 50.0}, std::tuple{kNaN, 1.0, 50.0},
                                        std::tuple{2.0, kInf, 50.0}, std::tuple{2.0, 1.0, kNaN}}) {
        EXPECT_FALSE(product.AddPoint(ratio, rate, setRate));
        EXPECT_EQ(SetsOf(product), (Sets{{50, 2}}));
    }

    CalibrationProduct full;
    // Fills the list with rates 0, 1, 2 and so on; 1000 is then a new rate with no room left,
    // while 3 is already there.
    for (uint32_t i = 0; i < CalibrationProduct::kMaxSets; ++i)
        ASSERT_TRUE(full.AddPoint(1, 1, i));
    EXPECT_FALSE(full.AddPoint(1, 1, 1000));
    EXPECT_TRUE(full.AddPoint(2, 1, 3)); // an existing set still takes a point
    EXPECT_EQ(full.Count(), CalibrationProduct::kMaxSets);
}

TEST(CalibrationTest, ProductCalibrations) {
    CalibrationType calibration;
    // Without any calibration the factor is 1, so the rate stays as it is.
    EXPECT_EQ(calibration.Lookup(50, 1), 1);

    // A lone product calibration answers for any product.
    ASSERT_TRUE(calibration.AddPoint(2, 1, 50, 7));
    EXPECT_EQ(calibration.Lookup(50, 7), 2);
    EXPECT_EQ(calibration.Lookup(50, 8), 2);

    ASSERT_TRUE(calibration.AddPoint(3, 1, 50, 8));
    // Same product and same set rate: the 3 is replaced by 4, with no third product added.
    ASSERT_TRUE(calibration.AddPoint(4, 1, 50, 8));
    ASSERT_EQ(calibration.Count(), 2u);
    EXPECT_EQ(calibration.Lookup(50, 8), 4);
    EXPECT_EQ(calibration.Lookup(50, 7), 2);
    EXPECT_EQ(calibration.Lookup(50, 99), 2); // unknown: the first

    // With a product twice (a hand-made file), a run goes where the lookup reads.
    calibration.AddNew().ProductUID = 8;
    ASSERT_TRUE(calibration.AddPoint(5, 1, 50, 8));
    EXPECT_EQ(calibration.Lookup(50, 8), 5);

    // Product 123 is unknown, so a refused point must not leave an empty entry for it. The count
    // stays at 3: product 7 once and 8 twice.
    EXPECT_FALSE(calibration.AddPoint(kNaN, 1, 50, 123));
    EXPECT_EQ(calibration.Count(), 3u);
}

using CalibrationFileTest = TempFolder;

TEST_F(CalibrationFileTest, CalibrationSurvivesASaveAndLoad) {
    CalibrationType calibration;
    calibration.AddPoint(1.5, 0.5, 100, 0x80000001u);
    calibration.AddPoint(2.5, 0.25, 200, 0x80000001u);
    calibration.AddPoint(0.125, 1, 40, 0xFFFFFFFFu);
    // Rate 3, ratio 4, added to the set for 200. It must survive the file, yet the set's value
    // stays 2.5 because the first point counts.
    calibration.Get(0).Get(1).AddNew() = CalibrationPoint{3, 4}; // a stored further point
    {
        UDBFileText file(PathOf("Bin.ini"));
        ASSERT_TRUE(calibration.Serialize(UDBase::OpenKey(file, "Calibration"), 1));
        ASSERT_TRUE(file.Save());
    }
    UDBFileText file(PathOf("Bin.ini"));
    ASSERT_TRUE(file.Load());
    CalibrationType loaded;
    // Three products in memory against two in the file, so the read has to shorten the list as
    // well as overwrite it.
    loaded.AddPoint(9, 9, 9, 9);
    loaded.AddPoint(9, 9, 9, 10);
    loaded.AddPoint(9, 9, 9, 11);
    ASSERT_TRUE(loaded.Serialize(UDBase::OpenKey(file, "Calibration"), 0));

    ASSERT_EQ(loaded.Count(), 2u);
    EXPECT_EQ(loaded.Get(0).ProductUID, 0x80000001u);
    EXPECT_EQ(loaded.Get(1).ProductUID, 0xFFFFFFFFu);
    EXPECT_EQ(SetsOf(loaded.Get(0)), (Sets{{100, 1.5}, {200, 2.5}}));
    EXPECT_EQ(SetsOf(loaded.Get(1)), (Sets{{40, 0.125}}));
    ASSERT_EQ(loaded.Get(0).Get(1).Count(), 2u);
    EXPECT_EQ(loaded.Get(0).Get(1).Get(0).Rate, 0.25);
    EXPECT_EQ(loaded.Get(0).Get(1).Get(1).Rate, 3);
    EXPECT_EQ(loaded.Get(0).Get(1).Get(1).Ratio, 4);
    // The lookup for the second product also shows that its large identifier still matches after
    // the round trip.
    EXPECT_EQ(loaded.Lookup(40, 0xFFFFFFFFu), 0.125);
}

// A file may hold more than the 8-bit indexes reach; the rest is not read.
TEST(CalibrationTest, ReadingStopsAtTheIndexLimits) {
    UStringValue root;
    for (uint32_t i = 0; i < 300; ++i) {
        UItem& product = root.ChildAt(i);
        UItem& sets = product.ChildByPath("Set");
        // Only indexes 0 and 299 are written; reaching the last one is enough to make the list 300
        // long.
        for (uint32_t j = 0; j < 300; j += 299)
            sets.ChildAt(j).ChildByPath("Rate").SetDouble(j);
    }
    CalibrationType calibration;
    calibration.Serialize(root, 0);
    // Both levels stop at their own limit: the products in the outer list and the sets within each
    // product.
    EXPECT_EQ(calibration.Count(), CalibrationType::kMaxProducts);
    EXPECT_EQ(calibration.Get(0).Count(), CalibrationProduct::kMaxSets);
}

} // namespace
