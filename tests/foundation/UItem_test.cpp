/*
 * Checks how tree nodes built on UItem hold a value, a list of children or nothing, and how
 * lookup, text output and copying behave. The tree tests build small trees with Append, ChildAt
 * and ChildByPath, then read them back by index, name and path text. The node class decides what
 * is kept: UItem drops names and values, UValue keeps values, and UStringValue keeps both. The
 * typed tests run a table of setters against the full set of getters. Nodes are local to each
 * test, so no state carries over and the tests can run in any order.
 */
#include "UItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Turns a UString into a std::string so that the checks can compare it with plain literals and
// print it on failure.
std::string N(const UString& s) {
    return s.NarrowText();
}

TEST(UItemTree, NewNamedNodeIsEmpty) {
    UStringValue node;
    EXPECT_EQ(node.Type(), ItemEmpty);
    EXPECT_EQ(node.Count(), 0u);
    EXPECT_EQ(N(node.Name()), "");
    EXPECT_EQ(N(node.GetText()), "");
    EXPECT_EQ(node.GetDouble(), 0.0);
}

TEST(UItemTree, ValueNodeBecomesListNodeAndBack) {
    UStringValue node;
    node.SetUInt16(5);
    EXPECT_EQ(N(node.GetText()), "5");
    // Append on a node that holds a value drops the value and turns the node into an array with
    // one new child. That is why the text "5" reads as empty below.
    UItem& child = node.Append();
    EXPECT_EQ(node.Type(), ItemArray);
    EXPECT_EQ(node.Count(), 1u);
    child.SetName("Kid");
    EXPECT_EQ(N(node.ChildAt(0).Name()), "Kid"); // children of a named node are named
    EXPECT_EQ(N(node.GetText()), "");

    // The change also works the other way: storing text discards the children, so the count falls
    // from 1 to 0. References to old children, such as child, must not be used after this.
    node.SetText("abc");
    EXPECT_EQ(node.Count(), 0u);
    EXPECT_EQ(node.Type(), ItemString);
}

TEST(UItemTree, ChildAtPastTheEndLeavesEmptySlotsFilledOnRead) {
    UStringValue node;
    // Asking for index 3 in an empty node grows it to four slots, 0 to 3. Only slot 3 gets a name
    // here. Slots 0 to 2 stay empty, yet reading one gives a usable node that can be named later.
    node.ChildAt(3).SetName("D");
    EXPECT_EQ(node.Count(), 4u);
    EXPECT_EQ(node.ChildAt(1).Type(), ItemEmpty);
    node.ChildAt(1).SetName("B");
    EXPECT_EQ(N(node.ChildAt(1).Name()), "B");
    // Shrinking to 2 keeps slots 0 and 1 and drops slot 3 with its name, so "D" can no longer be
    // found.
    node.SetCount(2);
    EXPECT_EQ(node.Count(), 2u);
    EXPECT_EQ(node.IndexOfName("D"), -1);
}

// The children are Baud, A, a and an accented name at indexes 0 to 3. Lookup returns the first
// match, so "a" gives 1 although index 2 has the exact spelling. "Baud\\X" is compared as "Baud"
// and gives 0. The accented key in capitals finds index 3, so case folding must reach beyond
// ASCII. A miss gives -1, and so does an empty key while no child has an empty name.
TEST(UItemTree, IndexOfNameIgnoresCaseAndCutsAtBackslash) {
    UStringValue node;
    node.Append().SetName("Baud");
    node.Append().SetName("A");
    node.Append().SetName("a");
    node.Append().SetName(UString(u"\u00e9t\u00e9"));
    const struct {
        UString key;
        int16_t index;
    } rows[] = {
        {"baud", 0},
        {"Baud\\X", 0},
        {"BAUD", 0},
        {"a", 1},
        {"b", -1},
        {"", -1},
        {UString(u"\u00c9T\u00c9"), 3},
    };
    for (const auto& r : rows)
        EXPECT_EQ(node.IndexOfName(r.key), r.index) << N(r.key);
    EXPECT_TRUE(node.HasName("BAUD"));
    EXPECT_FALSE(node.HasName("Rate"));
}

TEST(UItemTree, ChildByPathCreatesEachMissingComponentOnce) {
    UStringValue root;
    // Three nodes are made here, one below the other. The second lookup, in lower case, must
    // return the same object and not just an equal one, so addresses are compared.
    UItem& c = root.ChildByPath("A\\B\\C");
    EXPECT_EQ(&root.ChildByPath("a\\b\\c"), &c);
    EXPECT_EQ(root.Count(), 1u);
    // The path text has one line for the leaf C. A and B add their names to its path but get no
    // lines of their own.
    EXPECT_EQ(N(root.ToPathText("")), "\\A\\B\\C\n");
    UItem& a = root.ChildAt(0);
    EXPECT_EQ(&root.ChildByPath("A"), &a);
    EXPECT_EQ(N(a.ChildAt(0).Name()), "B");

    // An empty path finds or makes the first child with an empty name.
    UItem& empty = root.ChildByPath("");
    EXPECT_EQ(root.Count(), 2u);
    EXPECT_EQ(&root.ChildByPath(""), &empty);
}

// A UValue child cannot keep a name, so a lookup has nothing to match and appends a new child each
// time. Two lookups of "X" leave two children, both with an empty name. Callers that need a stable
// path must use a named node class.
TEST(UItemTree, UnnamedNodesAppendOnEveryPathLookup) {
    UValue root;
    root.ChildByPath("X");
    root.ChildByPath("X");
    EXPECT_EQ(root.Count(), 2u);
    EXPECT_EQ(N(root.ChildAt(0).Name()), "");
}

// A plain UItem answers a child lookup with itself, at any index or path tried here. Chained calls
// therefore always have an object to work on, but what they set is lost: 2.5 reads back as 0.0.
TEST(UItemTree, PlainItemHasNoChildrenAndIgnoresSetters) {
    UItem item;
    EXPECT_EQ(&item.ChildAt(5), &item);
    EXPECT_EQ(&item.ChildByPath("A\\B"), &item);
    item.SetDouble(2.5).SetName("X");
    EXPECT_EQ(item.GetDouble(), 0.0);
    EXPECT_EQ(item.Count(), 0u);
    EXPECT_EQ(N(item.ToPathText("p")), "p\n");
}

// The node that NewArray is called on fixes the class of the later elements. The elements show it
// by what they keep: the name "N", the value -3, both or neither.
TEST(UItemTree, ArrayKindFollowsTheNodeClass) {
    UItem item;
    UValue value;
    UStringValue named;
    const struct {
        UItem* node;
        bool keepsNames;
        bool keepsValues;
    } rows[] = {{&item, false, false}, {&value, false, true}, {&named, true, true}};
    for (const auto& r : rows) {
        std::unique_ptr<UItem> array = r.node->NewArray();
        EXPECT_EQ(array->Type(), ItemArray);
        UItem& element = array->ChildAt(0);
        element.SetName("N");
        element.SetInt16(-3);
        EXPECT_EQ(N(element.Name()), r.keepsNames ? "N" : "");
        EXPECT_EQ(element.GetInt16(), r.keepsValues ? -3 : 0);
        // An array made from an array passes the same element class on, so the second level keeps
        // or loses -3 just as the first does. The setter returns its node, which lets the getter
        // follow in one expression.
        EXPECT_EQ(array->NewArray()->ChildAt(0).SetInt16(-3).GetInt16(), r.keepsValues ? -3 : 0);
    }
}

TEST(UItemTree, CloneIsDeep) {
    UStringValue root;
    root.SetName("Root");
    root.ChildByPath("S\\Key").SetText("abc");
    // The root has one child, S, at index 0. This read grows it to four slots, with 1 to 3 empty,
    // so the clone has gaps to cope with.
    root.ChildAt(3); // empty slots stay empty in the clone
    std::unique_ptr<UItem> copy = root.Clone();
    EXPECT_EQ(N(copy->ToPathText("")), N(root.ToPathText("")));
    EXPECT_EQ(N(copy->Name()), "Root");
    // Changes and additions below S in the copy must not show in the original. Its Key stays "abc"
    // and its S still has one child, which would fail if the two trees shared nodes.
    copy->ChildByPath("S\\Key").SetText("changed");
    copy->ChildByPath("S\\New");
    EXPECT_EQ(N(root.ChildByPath("S\\Key").GetText()), "abc");
    EXPECT_EQ(root.ChildByPath("S").Count(), 1u);

    // Cloning a UDBase through the UItem interface keeps both its name and its value.
    UDBase base("x.ini");
    base.SetName("B");
    base.SetBool(true);
    std::unique_ptr<UItem> plain = base.Clone();
    EXPECT_EQ(N(plain->Name()), "B");
    EXPECT_TRUE(plain->GetBool());
}

TEST(UItemTree, ValueCopiesKeepNamesApart) {
    UStringValue a, b;
    a.SetName("A");
    a.SetLong(-7);
    b.SetName("B");
    // SetValue takes over the value -7 but not the name, so b is still called "B".
    b.SetValue(a);
    EXPECT_EQ(N(b.Name()), "B");
    EXPECT_EQ(b.GetLong(), -7);

    // A node may take a clone of its own child.
    UStringValue parent;
    parent.ChildByPath("X\\Y").SetDouble(1.5);
    // The argument lives inside the node that is being overwritten. The clone has to be complete
    // before the old children are released, otherwise the source would be gone halfway through the
    // copy.
    parent.SetItem(parent.ChildAt(0));
    EXPECT_EQ(parent.Type(), ItemArray); // the clone of X is a named node holding an array
    EXPECT_EQ(parent.GetDouble(), 0.0);

    // A node may take its own narrow text.
    UValue self;
    self.SetText("self");
    // The same hazard with raw text: the pointer leads into the buffer that SetString replaces, so
    // the characters must be copied before that buffer is freed.
    self.SetString(static_cast<const char*>(self.ValuePtr()));
    EXPECT_EQ(N(self.GetText()), "self");

    UValue v;
    // AttachItem takes ownership of the item, and the getters then read through it: the text "7"
    // gives the number 7. Attaching null leaves the node empty.
    v.AttachItem(std::make_unique<UIstring>("7"));
    EXPECT_EQ(v.GetUInt8(), 7);
    v.AttachItem(nullptr);
    EXPECT_EQ(v.Type(), ItemEmpty);
}

// ToText writes a named node as name = value, puts strings in quotes and lists in parentheses.
// ToPathText writes a line per leaf instead: S shows up only as part of its children's paths, and
// C, which has no value, gets its path without an equals sign.
TEST(UItemTree, ToText) {
    UStringValue named;
    named.SetName("Title");
    named.SetText("abc");
    EXPECT_EQ(N(named.ToText()), "Title = \"abc\"");

    UValue list;
    list.Append().SetUInt8(1);
    list.Append().SetUInt8(2);
    EXPECT_EQ(N(list.ToText()), "(1, 2)");
    EXPECT_EQ(N(UValue().NewArray()->ToText()), "()");

    UStringValue root;
    root.ChildByPath("A").SetInt16(5);
    root.ChildByPath("S\\B").SetText("x");
    root.ChildByPath("S\\C");
    EXPECT_EQ(N(root.ToPathText("")), "\\A = 5\n\\S\\B = \"x\"\n\\S\\C\n");
}

// Lookup by name covers indexes 0 to 32767, which is what a non-negative int16_t index can
// express. "Near" at 100 is found, while "Far" at 39999 is not. ChildByPath relies on the same
// search, so it misses the existing "Far" and appends a second one, which raises the count from
// 40000 to 40001.
TEST(UItemTree, NameLookupStopsAt32768Children) {
    UStringValue node;
    node.SetCount(40000);
    node.ChildAt(39999).SetName("Far");
    node.ChildAt(100).SetName("Near");
    EXPECT_EQ(node.IndexOfName("near"), 100);
    EXPECT_EQ(node.IndexOfName("far"), -1);
    node.ChildByPath("Far");
    EXPECT_EQ(node.Count(), 40001u);
}

// Typed values: every getter of each kind.
struct Getters {
    bool b;
    uint8_t u8;
    int8_t i8;
    uint16_t u16;
    int16_t i16;
    // Expected from both GetULong and GetUInt32; the field l below serves GetLong and GetInt32 in
    // the same way.
    uint32_t ul;
    int32_t l;
    double d;
};

struct TypedRow {
    const char* what;
    std::function<void(UItem&)> set;
    uint8_t type;
    const char* text;
    // Bytes of the stored value, such as 8 for a double. For a string it is the number of
    // characters without the terminator, so empty text has size 0.
    uint32_t size;
    Getters get;
};

TEST(UItemTypedValues, Conversions) {
    // Numbers are cut to the low bits of the target type: 70000.5 becomes 70000, then 4464 in 16
    // bits (70000 - 65536). Doubles lose their fraction towards zero, so -2.9 gives -2, and -1e30
    // reads as 0 in the integer getters. Text follows other rules: "-5" gives 0 through unsigned
    // getters and false as a bool, and "4294967295" stops at 32767 and INT32_MAX in the 16 and 32
    // bit signed getters. Words such as "true" count as no number.
    const TypedRow rows[] = {
        {"bool", [](UItem& n) { n.SetBool(true); }, ItemBool, "1", 1, {true, 1, 1, 1, 1, 1, 1, 1.0}},
        {"bool false", [](UItem& n) { n.SetBool(false); }, ItemBool, "0", 1, {false, 0, 0, 0, 0, 0, 0, 0.0}},
        {"uint8 255",
         [](UItem& n) { n.SetUInt8(255); },
         ItemUInt8,
         "255",
         1,
         {true, 255, -1, 255, 255, 255, 255, 255.0}},
        {"int8 -1",
         [](UItem& n) { n.SetInt8(-1); },
         ItemInt8,
         "-1",
         1,
         {true, 255, -1, 65535, -1, 4294967295u, -1, -1.0}},
        {"uint16 65535",
         [](UItem& n) { n.SetUInt16(65535); },
         ItemUInt16,
         "65535",
         2,
         {true, 255, -1, 65535, -1, 65535, 65535, 65535.0}},
        {"int16 300",
         [](UItem& n) { n.SetInt16(300); },
         ItemInt16,
         "300",
         2,
         {true, 44, 44, 300, 300, 300, 300, 300.0}},
        {"ulong 2^32-1",
         [](UItem& n) { n.SetULong(4294967295u); },
         ItemUInt32,
         "4294967295",
         4,
         {true, 255, -1, 65535, -1, 4294967295u, -1, 4294967295.0}},
        {"uint32 2^31",
         [](UItem& n) { n.SetUInt32(2147483648u); },
         ItemUInt32,
         "2147483648",
         4,
         {true, 0, 0, 0, 0, 2147483648u, INT32_MIN, 2147483648.0}},
        {"long -5",
         [](UItem& n) { n.SetLong(-5); },
         ItemInt32,
         "-5",
         4,
         {true, 251, -5, 65531, -5, 4294967291u, -5, -5.0}},
        {"int32 min",
         [](UItem& n) { n.SetInt32(INT32_MIN); },
         ItemInt32,
         "-2147483648",
         4,
         {true, 0, 0, 0, 0, 2147483648u, INT32_MIN, -2147483648.0}},
        {"double 0.1",
         [](UItem& n) { n.SetDouble(0.1); },
         ItemDouble,
         "0.100000000000",
         8,
         {true, 0, 0, 0, 0, 0, 0, 0.1}},
        {"double -2.9",
         [](UItem& n) { n.SetDouble(-2.9); },
         ItemDouble,
         "-2.900000000000",
         8,
         {true, 254, -2, 65534, -2, 4294967294u, -2, -2.9}},
        {"double 70000.5",
         [](UItem& n) { n.SetDouble(70000.5); },
         ItemDouble,
         "70000.500000000000",
         8,
         {true, 0x70, 0x70, 4464, 4464, 70000, 70000, 70000.5}},
        {"double beyond 32 bits",
         [](UItem& n) { n.SetDouble(5e9); },
         ItemDouble,
         "5000000000.000000000000",
         8,
         {true, 0, 0, 0xF200, -3584, 705032704u, 705032704, 5e9}},
        {"double beyond 64 bits",
         [](UItem& n) { n.SetDouble(-1e30); },
         ItemDouble,
         "-1000000000000000019884624838656.000000000000",
         8,
         {true, 0, 0, 0, 0, 0, 0, -1e30}},
        {"string -5",
         [](UItem& n) { n.SetText("-5"); },
         ItemString,
         "-5",
         2,
         {false, 0, -5, 0, -5, 0, -5, -5.0}},
        {"string 300",
         [](UItem& n) { n.SetText("300"); },
         ItemString,
         "300",
         3,
         {true, 44, 44, 300, 300, 300, 300, 300.0}},
        {"string abc",
         [](UItem& n) { n.SetText("abc"); },
         ItemString,
         "abc",
         3,
         {false, 0, 0, 0, 0, 0, 0, 0.0}},
        {"string true",
         [](UItem& n) { n.SetString("true"); },
         ItemString,
         "true",
         4,
         {false, 0, 0, 0, 0, 0, 0, 0}},
        {"string empty", [](UItem& n) { n.SetText(""); }, ItemString, "", 0, {false, 0, 0, 0, 0, 0, 0, 0.0}},
        {"string 2", [](UItem& n) { n.SetText("2"); }, ItemString, "2", 1, {true, 2, 2, 2, 2, 2, 2, 2.0}},
        {"string decimals",
         [](UItem& n) { n.SetText("1.500000000000"); },
         ItemString,
         "1.500000000000",
         14,
         {true, 1, 1, 1, 1, 1, 1, 1.5}},
        {"string 2^32-1",
         [](UItem& n) { n.SetText("4294967295"); },
         ItemString,
         "4294967295",
         10,
         {true, 255, -1, 65535, 32767, 4294967295u, INT32_MAX, 4294967295.0}},
        {"string -1",
         [](UItem& n) { n.SetText("-1"); },
         ItemString,
         "-1",
         2,
         {false, 0, -1, 0, -1, 0, -1, -1.0}},
    };
    for (const TypedRow& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh node per row keeps the type and value of the previous row out of the result.
        UValue n;
        r.set(n);
        EXPECT_EQ(n.Type(), r.type);
        EXPECT_EQ(N(n.GetText()), r.text);
        EXPECT_EQ(n.Size(), r.size);
        EXPECT_EQ(n.GetBool(), r.get.b);
        EXPECT_EQ(n.GetUInt8(), r.get.u8);
        EXPECT_EQ(n.GetInt8(), r.get.i8);
        EXPECT_EQ(n.GetUInt16(), r.get.u16);
        EXPECT_EQ(n.GetInt16(), r.get.i16);
        EXPECT_EQ(n.GetULong(), r.get.ul);
        EXPECT_EQ(n.GetUInt32(), r.get.ul);
        EXPECT_EQ(n.GetLong(), r.get.l);
        EXPECT_EQ(n.GetInt32(), r.get.l);
        EXPECT_DOUBLE_EQ(n.GetDouble(), r.get.d);
        EXPECT_EQ(N(n.ToText()), r.type == ItemString ? "\"" + std::string(r.text) + "\"" : r.text);
        // The path text is built on ToText, so it must agree with it, quotes included, and add the
        // path in front and a line end behind.
        EXPECT_EQ(N(n.ToPathText("\\K")), "\\K = " + N(n.ToText()) + "\n");
        std::unique_ptr<UItem> copy = n.Clone();
        EXPECT_EQ(N(copy->GetText()), r.text);
        EXPECT_EQ(copy->Type(), r.type);
    }
}

TEST(UItemTypedValues, ValuePtrAndIndependentClones) {
    UValue d;
    d.SetDouble(2.5);
    // ValuePtr points at the stored value itself, so the caller must cast to the type that was
    // set. For text that is a zero-terminated narrow string, and an empty node gives null.
    EXPECT_EQ(*static_cast<const double*>(d.ValuePtr()), 2.5);
    UValue s;
    s.SetText("abcd");
    EXPECT_STREQ(static_cast<const char*>(s.ValuePtr()), "abcd");
    UValue copy(s);
    copy.SetText("x");
    EXPECT_EQ(N(s.GetText()), "abcd");
    EXPECT_EQ(UValue().ValuePtr(), nullptr);
}

} // namespace
