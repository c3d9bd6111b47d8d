/*
 * Pins down which parts of a GPSPoint survive copy construction, assignment, moving and
 * arithmetic, and how its flag bits and text setters behave. Many tests begin with one filled
 * point, put it through a single operation and look at what arrived. Copy construction and
 * assignment differ on the spare byte, sections, time and the two lists, so those are checked
 * apart from the fields both of them carry. A change to either operation has to keep that
 * difference, because other code may get one or the other without naming it.
 */
#include "GPSPoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

// A point with every field set away from its default.
GPSPoint Recorded() {
    // The coordinates have exact binary values, so the tests can compare them with EXPECT_EQ.
    GPSPoint p{UVector::Coord3(500100.25, 6200300.5, 42.0)};
    p.Second = UVector::Coord3(12.0, 0.02, 0.05);
    p.Value = 3.5f;
    p.HasValue = true;
    p.SetLabel("A");
    p.SetText2("B");
    p.Word = 7;
    p.Index1 = 3;
    p.Index2 = 4;
    p.Spare = 1;
    // 0x13 sets bits 0, 1 and 4. Bit 3 stays clear, so the point counts as connected and kept.
    p.Flags = 0x13;
    p.Sections.Set(0, true);
    p.Sections.Set(200, true);
    p.Time = 9131.5;
    for (double v : {1.5, 2.5, 3.5})
        p.Values.Add(v);
    for (bool s : {true, false, true})
        p.States.Add(s);
    return p;
}

// Compares only what copy construction and assignment both carry. Spare, Sections, Time, Values
// and States are left out because the two operations treat them differently. EXPECT_STREQ compares
// the characters, not the pointers, and takes two null texts as equal.
void ExpectSameGeometry(const GPSPoint& a, const GPSPoint& b) {
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.Second.x, b.Second.x);
    EXPECT_EQ(a.Second.y, b.Second.y);
    EXPECT_EQ(a.Second.z, b.Second.z);
    EXPECT_EQ(a.Value, b.Value);
    EXPECT_EQ(a.HasValue, b.HasValue);
    EXPECT_EQ(a.Flags, b.Flags);
    EXPECT_STREQ(a.Label(), b.Label());
    EXPECT_STREQ(a.Text2(), b.Text2());
    EXPECT_EQ(a.Word, b.Word);
    EXPECT_EQ(a.Index1, b.Index1);
    EXPECT_EQ(a.Index2, b.Index2);
}

// An unset index is -1 rather than 0, and a missing text is a null pointer rather than an empty
// string.
TEST(GPSPoint, DefaultIsEmptyWithUnsetIndexes) {
    const GPSPoint p;
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.Second.x, 0.0);
    EXPECT_FALSE(p.HasValue);
    EXPECT_EQ(p.Label(), nullptr);
    EXPECT_EQ(p.Text2(), nullptr);
    EXPECT_EQ(p.Index1, -1);
    EXPECT_EQ(p.Index2, -1);
    EXPECT_EQ(p.Flags, 0);
    EXPECT_FALSE(p.Sections.Any());
    EXPECT_EQ(p.Values.Count(), 0u);
}

TEST(GPSPoint, BuiltFromPlaneCoordinatesHasNoHeight) {
    const GPSPoint p{UVector::Coord2(3.0, 4.0)};
    EXPECT_EQ(p.x, 3.0);
    EXPECT_EQ(p.y, 4.0);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_EQ(p.Index1, -1);
}

// Spare is the one field copied here that assignment skips; the sections, time and lists arrive as
// in a new point.
TEST(GPSPoint, CopyConstructionLeavesSectionsTimeAndBinValues) {
    const GPSPoint source = Recorded();
    const GPSPoint copy(source);
    ExpectSameGeometry(copy, source);
    EXPECT_EQ(copy.Spare, 1);
    EXPECT_FALSE(copy.Sections.Any());
    EXPECT_EQ(copy.Time, 0.0);
    EXPECT_EQ(copy.Values.Count(), 0u);
    EXPECT_EQ(copy.States.Count(), 0u);
}

TEST(GPSPoint, AssignmentCopiesAllButTheSpareByte) {
    const GPSPoint source = Recorded();
    GPSPoint target;
    // 5 differs from both the source's 1 and the default, so finding it afterwards proves that
    // assignment did not touch the byte.
    target.Spare = 5;
    target = source;
    ExpectSameGeometry(target, source);
    EXPECT_EQ(target.Spare, 5);
    EXPECT_TRUE(target.Sections == source.Sections);
    EXPECT_EQ(target.Time, 9131.5);
    ASSERT_EQ(target.Values.Count(), 3u);
    ASSERT_EQ(target.States.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(target.Values.Get(i), source.Values.Get(i));
        EXPECT_EQ(target.States.Get(i), source.States.Get(i));
    }
}

TEST(GPSPoint, MovingKeepsEverything) {
    GPSPoint source = Recorded();
    const GPSPoint moved(std::move(source));
    EXPECT_STREQ(moved.Label(), "A");
    EXPECT_TRUE(moved.Sections.Test(200));
    EXPECT_EQ(moved.Time, 9131.5);
    EXPECT_EQ(moved.Values.Count(), 3u);
    EXPECT_EQ(moved.Spare, 1);
}

TEST(GPSPoint, CopiesOwnTheirTexts) {
    GPSPoint source = Recorded();
    const GPSPoint copied(source);
    GPSPoint assigned;
    assigned = source;
    // Both copies exist before the source changes. If they shared its text buffers, they would now
    // show "changed" and a null text, or point at released memory.
    source.SetLabel("changed");
    source.SetText2(nullptr);
    for (const GPSPoint* p : std::initializer_list<const GPSPoint*>{&copied, &assigned}) {
        EXPECT_STREQ(p->Label(), "A");
        EXPECT_STREQ(p->Text2(), "B");
    }
}

TEST(GPSPoint, AssigningNullTextsClearsOldOnes) {
    GPSPoint target = Recorded();
    // A null text in the source has to overwrite the old one; skipping nulls would leave "A" and
    // "B" behind.
    target = GPSPoint();
    EXPECT_EQ(target.Label(), nullptr);
    EXPECT_EQ(target.Text2(), nullptr);
}

TEST(GPSPoint, SelfAssignmentKeepsEverything) {
    GPSPoint p = Recorded();
    GPSPoint& alias = p;
    // Releasing the old label or emptying the lists before reading the source would lose them
    // here, because both sides are the same object.
    p = alias;
    EXPECT_STREQ(p.Label(), "A");
    EXPECT_EQ(p.Values.Count(), 3u);
}

TEST(GPSPoint, LabelSetters) {
    GPSPoint p;
    p.SetLabel("Gate");
    // The argument points into the buffer being replaced, so the setter must not release that
    // buffer before it has taken the text.
    p.SetLabel(p.Label()); // its own text
    EXPECT_STREQ(p.Label(), "Gate");
    p.SetLabel(nullptr);
    EXPECT_EQ(p.Label(), nullptr);
}

// Bit 0 means connected and bit 3 means removed, so IsKept is true while bit 3 is clear. Removing
// from 1 gives 1 | 8 = 9, and disconnecting 3 gives 2. The 0xF7 and 0xFF rows show that the other
// bits are left alone.
TEST(GPSPoint, FlagBits) {
    enum Op { Connect, Disconnect, Keep, Remove };
    struct Row {
        uint8_t flags;
        Op op;
        uint8_t expected;
        bool connected;
        bool kept;
    };
    const Row rows[] = {
        {3, Disconnect, 2, false, true},   {0, Connect, 1, true, true},
        {1, Remove, 9, true, false},       {9, Keep, 1, true, true},
        {0xF7, Remove, 0xFF, true, false}, {0xFF, Disconnect, 0xFE, false, false},
    };
    for (const Row& r : rows) {
        // Packs the row into one number for failure messages: flags 9 with Keep, which is 2, shows
        // as 92.
        SCOPED_TRACE(int(r.flags) * 10 + r.op);
        GPSPoint p;
        p.Flags = r.flags;
        switch (r.op) {
        case Connect:
            p.SetConnected(true);
            break;
        case Disconnect:
            p.SetConnected(false);
            break;
        case Keep:
            p.SetKept(true);
            break;
        case Remove:
            p.SetKept(false);
            break;
        }
        EXPECT_EQ(p.Flags, r.expected);
        EXPECT_EQ(p.IsConnected(), r.connected);
        EXPECT_EQ(p.IsKept(), r.kept);
    }
}

TEST(GPSPoint, ArithmeticCarriesOnlyTheVectors) {
    GPSPoint a = Recorded();
    GPSPoint b{UVector::Coord3(100.0, 300.0, 2.0)};
    b.Second = UVector::Coord3(4.0, 0.5, 1.0);
    b.SetLabel("other");
    struct Row {
        GPSPoint result;
        UVector::Coord3 position, second;
    };
    // Both vectors are worked on component by component, as in 0.02 - 0.5 = -0.48 for the
    // difference. Such decimals are not exact in binary, hence EXPECT_DOUBLE_EQ below.
    const Row rows[] = {
        {a + b, {500200.25, 6200600.5, 44.0}, {16.0, 0.52, 1.05}},
        {a - b, {500000.25, 6200000.5, 40.0}, {8.0, -0.48, -0.95}},
        {b * 2.0, {200.0, 600.0, 4.0}, {8.0, 1.0, 2.0}},
        {b / 4.0, {25.0, 75.0, 0.5}, {1.0, 0.125, 0.25}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(&r - rows);
        EXPECT_DOUBLE_EQ(r.result.x, r.position.x);
        EXPECT_DOUBLE_EQ(r.result.y, r.position.y);
        EXPECT_DOUBLE_EQ(r.result.z, r.position.z);
        EXPECT_DOUBLE_EQ(r.result.Second.x, r.second.x);
        EXPECT_DOUBLE_EQ(r.result.Second.y, r.second.y);
        EXPECT_DOUBLE_EQ(r.result.Second.z, r.second.z);
        EXPECT_EQ(r.result.Label(), nullptr);
        EXPECT_EQ(r.result.Text2(), nullptr);
        EXPECT_EQ(r.result.Flags, 0);
        EXPECT_FALSE(r.result.HasValue);
        EXPECT_FALSE(r.result.Sections.Any());
        EXPECT_EQ(r.result.Time, 0.0);
        EXPECT_EQ(r.result.Values.Count(), 0u);
        EXPECT_EQ(r.result.Index1, -1);
    }
}

TEST(GPSPoint, AddToAccumulatesBothVectors) {
    UVector::Coord3 position, second;
    GPSPoint p{UVector::Coord3(1.0, 2.0, 3.0)};
    p.Second = UVector::Coord3(6.0, 0.0, 1.0);
    p.AddTo(position, second);
    // The second call shows that the sums are added to and not overwritten: 6 + 6 = 12 for
    // second.x.
    p.AddTo(position, second);
    EXPECT_EQ(position.x, 2.0);
    EXPECT_EQ(position.z, 6.0);
    EXPECT_EQ(second.x, 12.0);
    EXPECT_EQ(second.z, 2.0);
}

TEST(GPSPoint, ListsCopyPointsInFull) {
    UArray<GPSPoint> list;
    list.AddCopy(Recorded());
    // The point's own copy constructor drops time, sections and values, so copying a list must not
    // rely on it alone.
    const UArray<GPSPoint> copy(list);
    EXPECT_EQ(copy.Get(0).Time, 9131.5);
    EXPECT_TRUE(copy.Get(0).Sections.Test(200));
    EXPECT_STREQ(copy.Get(0).Label(), "A");
    EXPECT_EQ(copy.Get(0).Values.Count(), 3u);
}

TEST(GPSPoint, FactoryMakesADefaultPoint) {
    // The caller owns the created point and has to delete it, which the unique_ptr does here.
    std::unique_ptr<GPSPoint> p(GPSPoint::Create());
    EXPECT_EQ(p->Index1, -1);
    EXPECT_EQ(p->Label(), nullptr);
}

} // namespace
