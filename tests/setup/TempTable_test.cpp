// The valve temperature table's edits on the point list and its selection.

#include "TempTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TempTable::List;

// The percentage is half the temperature, so a test can tell whether a point moved with both of
// its values.
List Points(const std::vector<double>& temperatures) {
    List list;
    for (double t : temperatures) {
        ControlModule::Control::TempPoint point;
        point.Temperature = t;
        point.Percent = t / 2;
        list.Add(point);
    }
    return list;
}

std::vector<double> Temperatures(const List& list) {
    std::vector<double> out;
    for (uint32_t i = 0; i < list.Count(); ++i)
        out.push_back(list.Get(i).Temperature);
    return out;
}

// The new point is all zeros and goes just below the selected row, and the result is its row,
// ready to be selected. Row -1 means no selection and appends. With five points in the list, row 9
// is out of range, so the point lands in row 5.
TEST(TempTable, AddAppendsWithoutASelectionAndInsertsAfterIt) {
    List list;
    EXPECT_EQ(TempTable::Add(list, -1), 0);
    EXPECT_EQ(Temperatures(list), (std::vector<double>{0}));
    list = Points({10, 20, 30});
    EXPECT_EQ(TempTable::Add(list, 0), 1);
    EXPECT_EQ(Temperatures(list), (std::vector<double>{10, 0, 20, 30}));
    EXPECT_EQ(list.Get(1).Percent, 0);
    EXPECT_EQ(TempTable::Add(list, 3), 4) << "after the last";
    EXPECT_EQ(TempTable::Add(list, 9), 5) << "a row past the table: at the end";
    EXPECT_EQ(list.Count(), 6u);
}

// The moves share one list and run in order, so each expected list builds on the one before: {10,
// 20, 30}, then {10, 30, 20}, then {30, 10, 20}. A move at either end, or with no selection,
// returns the row it was given and changes nothing.
TEST(TempTable, MovesAndSelectionStopAtTheEnds) {
    List list = Points({10, 20, 30});
    const struct {
        int (*move)(List&, int);
        int from, to;
        std::vector<double> after;
    } moves[] = {
        {TempTable::MoveUp, 0, 0, {10, 20, 30}},     {TempTable::MoveDown, 2, 2, {10, 20, 30}},
        {TempTable::MoveUp, 2, 1, {10, 30, 20}},     {TempTable::MoveDown, 0, 1, {30, 10, 20}},
        {TempTable::MoveDown, -1, -1, {30, 10, 20}},
    };
    for (const auto& m : moves) {
        EXPECT_EQ(m.move(list, m.from), m.to) << m.from;
        EXPECT_EQ(Temperatures(list), m.after) << m.from;
    }
    EXPECT_EQ(list.Get(0).Percent, 15) << "a point moves whole";
    EXPECT_EQ(TempTable::SelectUp(list, 0), 0);
    EXPECT_EQ(TempTable::SelectUp(list, 2), 1);
    EXPECT_EQ(TempTable::SelectDown(list, 2), 2);
    EXPECT_EQ(TempTable::SelectDown(list, 0), 1);
}

// The result is the row to select next. After row 1 of three is deleted, the next point has moved
// up into row 1, so the selection stays. An emptied list gives -1, no selection.
TEST(TempTable, DeleteKeepsTheSelectionWhereItStillIs) {
    List list = Points({10, 20, 30});
    EXPECT_EQ(TempTable::Delete(list, 1), 1);
    EXPECT_EQ(Temperatures(list), (std::vector<double>{10, 30}));
    EXPECT_EQ(TempTable::Delete(list, 1), 0) << "the last row gone: row 0";
    EXPECT_EQ(TempTable::Delete(list, 5), 0) << "nothing without a valid row";
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(TempTable::Delete(list, 0), -1);
    EXPECT_EQ(list.Count(), 0u);
}

// The table is not sorted: the compensation stops at the first point warmer than the oil.
TEST(TempTable, PointsOutOfOrderStayAsEntered) {
    List list = Points({40, 10});
    list.At(0).Percent = 20;
    list.At(1).Percent = 50;
    EXPECT_EQ(Temperatures(list), (std::vector<double>{40, 10}));
    // At 30 degrees the first point is already warmer: no compensation, though 10 degrees would give 50 %.
    EXPECT_DOUBLE_EQ(ControlModule::Control::ApplyTemperatureOffset(list, 50, 30), 50);
    // After the swap the 10 degree point comes first and is not warmer than 30, so its 50 %
    // applies before the 40 degree point ends the search: 50 + 0.5 * 50 = 75.
    TempTable::MoveDown(list, 0);
    EXPECT_DOUBLE_EQ(ControlModule::Control::ApplyTemperatureOffset(list, 50, 30), 50 + 0.5 * 50);
}

} // namespace
