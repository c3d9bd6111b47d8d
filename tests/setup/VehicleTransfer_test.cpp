// The editors' value rules and the transfer entries, both ways, on real controls.
#include "VehicleTransfer.h"

#include "ui/QtTestApplication.h"

#include "UAngle.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cmath>

TEST(ModeBits, RowsFromTheStoredBitsAndBack) {
    // Bits are tested in the order 8, 4, 16, 128, and the first one set decides: 12 holds 8 and 4
    // and gives row 1, 144 holds 128 and 16 and gives row 3. Bits 1 and 2 select nothing, so 9
    // loads like 8 and 2 gives row 0.
    const struct {
        uint32_t stored;
        int row;
    } loads[] = {
        {0, 0}, {1, 0}, {8, 1}, {9, 1}, {12, 1}, {4, 2}, {5, 2}, {20, 2}, {16, 3}, {144, 3}, {128, 4}, {2, 0},
    };
    for (const auto& c : loads) EXPECT_EQ(ModeRow(c.stored), c.row) << c.stored;
    // The rows do not follow the size of the bits: row 1 is 8 and row 2 is 4. Each row gives a
    // single bit, so a stored 12 shows as row 1, whose value is 8.
    const uint32_t values[] = {0, 8, 4, 16, 128};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(ModeValue(row), values[row]) << row;
    // No row chosen, or a row past the last, gives 0.
    EXPECT_EQ(ModeValue(-1), 0u);
    EXPECT_EQ(ModeValue(5), 0u);
}

TEST(CoverageBits, AlwaysAndTheButtonAreTestedFirst) {
    // Bits 4 and 8 win over 1 and 2, with 4 ahead of 8: 5 gives row 3, 9 gives row 4 and 12 gives
    // row 3. Of the lower two, 1 wins, so 3 gives row 1. An unknown bit such as 16 gives row 0.
    const struct {
        uint32_t stored;
        int row;
    } loads[] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {8, 4}, {5, 3}, {9, 4}, {12, 3}, {3, 1}, {16, 0}};
    for (const auto& c : loads) EXPECT_EQ(CoverageRow(c.stored), c.row) << c.stored;
    const uint32_t values[] = {0, 1, 2, 4, 8};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(CoverageValue(row), values[row]) << row;
        // Each row survives the way to its value and back, which holds because each value has just
        // one bit.
        EXPECT_EQ(CoverageRow(CoverageValue(row)), row) << row;
    }
    EXPECT_EQ(CoverageValue(-1), 0u);
    EXPECT_EQ(CoverageValue(7), 0u);
}

TEST(UnitConversions, TiltPercentHeightCentimetresAndDeadBand) {
    // A tilt in percent is the tangent of the angle times 100, so 1 % is about 0.573 degrees and
    // 45 degrees is 100 %.
    EXPECT_NEAR(TiltDegrees(1), std::atan(0.01) * 180 / UPi, 1e-12);
    EXPECT_NEAR(TiltPercent(TiltDegrees(1)), 1.0, 1e-12);
    // The converted value must also print as the number typed, with no rounding trace in two
    // decimals.
    EXPECT_EQ(UString::Format("%.2lf", TiltPercent(TiltDegrees(1))), UString("1.00"));
    EXPECT_NEAR(TiltDegrees(-3), -std::atan(0.03) * 180 / UPi, 1e-12);
    EXPECT_NEAR(TiltPercent(45), 100.0, 1e-7);
    // Centimetres to metres with the sign dropped, so -2 and 2 both give 0.02.
    EXPECT_DOUBLE_EQ(DeadbandMetres(-2), 0.02);
    EXPECT_DOUBLE_EQ(DeadbandMetres(2), 0.02);
    EXPECT_DOUBLE_EQ(Metres(-2), -0.02) << "only the dead band is made positive";
    EXPECT_DOUBLE_EQ(Centimetres(0.005), 0.5);
}

TEST(RowRules, PlainPrimeAndDumpRows) {
    EXPECT_EQ(PlainRow(3, 4), 3);
    // With four rows the last is 3; a number outside 0 to 3 shows row 0.
    EXPECT_EQ(PlainRow(4, 4), 0);
    EXPECT_EQ(PlainRow(7, 4), 0);
    EXPECT_EQ(PlainRow(-1, 4), 0);
    EXPECT_FALSE(PlainValue(-1).has_value()) << "no row chosen: the record keeps its value";
    EXPECT_EQ(PlainValue(2), 2.0);

    // A duration just below a whole number goes up, so 3.95 gives row 4, but 3.85 is cut to 3. By
    // the same rule 10.95 becomes 11, which is past the last of 11 rows and shows row 0, as
    // negative and huge values do.
    const struct {
        double duration;
        int row;
    } primes[] = {{0, 0}, {4, 4}, {3.95, 4}, {3.85, 3}, {10, 10}, {10.95, 0}, {11, 0}, {12.5, 0}, {-1, 0}, {1e9, 0}};
    for (const auto& c : primes) EXPECT_EQ(PrimeRow(c.duration, 11), c.row) << c.duration;

    // Row 0 means off, whatever the output number. Otherwise the row is the output plus one, so
    // output 19 takes row 20, the last of 21.
    EXPECT_EQ(DumpRow(false, 5, 21), 0);
    EXPECT_EQ(DumpRow(true, 0, 21), 1);
    EXPECT_EQ(DumpRow(true, 19, 21), 20);
    EXPECT_EQ(DumpRow(true, 20, 21), 0) << "no row for output 20";
}

TEST(SprayTypes, WhatEachControllerTypeOffers) {
    // With no row chosen (-1) only feedback is offered, which differs from row 0, where nothing
    // is. Row 5 alone offers both pressure and feedback, and row 6 alone offers uniform.
    const struct {
        int row;
        bool pressure, feedback, uniform;
    } cases[] = {
        {-1, false, true, false}, {0, false, false, false}, {1, false, true, false}, {2, true, false, false},
        {3, false, false, false}, {4, false, false, false}, {5, true, true, false},  {6, false, true, true},
        {7, false, true, false},  {8, false, true, false},
    };
    for (const auto& c : cases) {
        const SprayFeatures f = SprayTypeFeatures(c.row);
        EXPECT_EQ(f.Pressure, c.pressure) << c.row;
        EXPECT_EQ(f.Feedback, c.feedback) << c.row;
        EXPECT_EQ(f.Uniform, c.uniform) << c.row;
    }
}

TEST(Numbers, EditTextAndTotals) {
    EXPECT_EQ(EditNumber("12.5"), 12.5);
    EXPECT_EQ(EditNumber("abc"), 0.0);
    EXPECT_EQ(EditNumber(""), 0.0);
    // The total comes in as finished text and is not formatted again; only the unit and the given
    // word are added.
    EXPECT_EQ(SectionTotalText("12.000", "Gesamt"), UString("12.000 m (Gesamt)"));
}

namespace {
// Has a field for each entry type under test, with starting values that the first load must bring
// into the controls.
struct Record {
    UString name = "x";
    double length = 2.5;
    bool off = false;
    uint32_t bits = 0;
    uint8_t kind = 1;
};

// Used when loading, with Half as its inverse when storing. A factor other than 1 reveals a
// conversion that is left out or run the wrong way.
double Twice(double v) {
    return v * 2;
}
double Half(double v) {
    return v / 2;
}
} // namespace

TEST(TransferEntries, EachEntryLoadsAndStoresTheSameSetting) {
    // Owns the controls created below, so they are deleted with it. The transfers find them under
    // it by object name.
    QWidget root;
    auto* name = new QLineEdit(&root);
    name->setObjectName("Name");
    auto* length = new QLineEdit(&root);
    length->setObjectName("Length");
    auto* on = new QCheckBox(&root);
    on->setObjectName("On");
    auto* bit = new QCheckBox(&root);
    bit->setObjectName("Bit");
    auto* kind = new QComboBox(&root);
    kind->setObjectName("Kind");
    kind->addItems({"a", "b", "c"});
    // The first string is the control's object name. For the check entries, true inverts the box
    // against the field, and 4 is the mask of the one bit the box stands for. The last entry has
    // no control on purpose.
    const std::vector<Transfer<Record>> table = {
        TextEntry<Record>("Name", "Name", [](Record& r) -> UString& { return r.name; }),
        NumberEntry<Record>("Length", "Length", [](Record& r) -> double& { return r.length; }, "%.1lf",
                            Scale{Twice, Half}),
        CheckEntry<Record>("On", "Off", [](Record& r) -> bool& { return r.off; }, true),
        CheckEntry<Record>("Bit", "Bits", [](Record& r) -> uint32_t& { return r.bits; }, false, 4),
        RowEntry<Record>("Kind", "Kind", [](Record& r) -> uint8_t& { return r.kind; }),
        TextEntry<Record>("Absent", "Absent", [](Record& r) -> UString& { return r.name; }),
    };
    Record record;
    // Binary 10001: bit 4 is clear, so the box starts unticked, while two neighbouring bits are
    // set and must survive a store.
    record.bits = 0x11;
    // The last argument gives the direction: false loads the controls from the record, true stores
    // them back. A missing control is reported by name and does not stop the other entries.
    const auto missing = RunTransfers(table, record, &root, false);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_STREQ(missing[0], "Absent");
    EXPECT_EQ(name->text(), "x");
    EXPECT_EQ(length->text(), "5.0");
    EXPECT_TRUE(on->isChecked()) << "inverted";
    EXPECT_FALSE(bit->isChecked());
    EXPECT_EQ(kind->currentIndex(), 1);

    name->setText("y");
    // Only the leading number counts, so "7 m" is read as 7 and stored as 3.5 through Half.
    length->setText("7 m");
    on->setChecked(false);
    bit->setChecked(true);
    kind->setCurrentIndex(2);
    RunTransfers(table, record, &root, true);
    EXPECT_EQ(record.name, UString("y"));
    EXPECT_DOUBLE_EQ(record.length, 3.5);
    EXPECT_TRUE(record.off);
    EXPECT_EQ(record.bits, 0x15u) << "only the entry's bit changes";

    kind->setCurrentIndex(-1);
    length->setText("none");
    bit->setChecked(false);
    RunTransfers(table, record, &root, true);
    EXPECT_EQ(record.kind, 2) << "no row chosen keeps the value";
    EXPECT_EQ(record.length, 0.0) << "text without a number stores 0";
    EXPECT_EQ(record.bits, 0x11u);

    // The combo box has three rows, so 9 matches none of them.
    record.kind = 9;
    RunTransfers(table, record, &root, false);
    EXPECT_EQ(kind->currentIndex(), 0) << "a stored number past the rows shows row 0";
    EXPECT_EQ(record.kind, 9) << "and stays in the record until stored";
}
