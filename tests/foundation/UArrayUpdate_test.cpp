/*
 * Checks an array that announces its changes, by running operations on a recorder and comparing
 * both the order of the notifications and the resulting elements. The elements write their own
 * history into their names, so a name shows whether a copy came from construction or assignment,
 * and two globals track deletions and live elements. A table of cases drives one shared test body:
 * fill, clear the logs, act, compare. Separate tests cover vetoes, deletion order, assignment,
 * silent copying and a node type that is no array. Filling has to come before the action, because
 * it wipes the logs that the checks read.
 */
#include "UArrayUpdate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Names of destroyed items in order of destruction. It is defined before kSource, so at program
// exit it is still alive when kSource's destructor appends to it.
std::vector<std::string> gDeleted;
int gLive = 0;

// An element whose name records how it was made: copying "x" by constructor gives "x(cc)", by
// assignment "x(=)". Assignment leaves gLive alone because no object comes into being.
struct Item {
    std::string name;
    Item() { ++gLive; }
    explicit Item(std::string n) : name(std::move(n)) { ++gLive; }
    Item(const Item& other) : name(other.name + "(cc)") { ++gLive; }
    Item& operator=(const Item& other) {
        name = other.name + "(=)";
        return *this;
    }
    ~Item() {
        --gLive;
        gDeleted.push_back(name);
    }
};

using Log = std::vector<std::string>;

// Records every notification; the defaults are still called, so their forwarding shows up too.
class Recorder : public UArrayUpdate<Item> {
public:
    Log log;
    // Makes the hooks below return false, to show whether a refusal has any effect on the array.
    bool veto = false;

    // Joins the names by commas with "_" for an empty slot. It reads at slot level because the
    // element accessor would create the missing element and add a "new" to the log being tested.
    std::string Names() {
        std::string out;
        for (uint32_t i = 0; i < Array::Count(); ++i) {
            if (i) out += ",";
            Item* item = Slots::Get(i);
            out += item ? item->name : "_";
        }
        return out;
    }
    bool SlotEmpty(uint32_t i) { return Slots::Get(i) == nullptr; }
    // Hands over one heap item for each name, then drops what that produced, so a test sees only
    // the effects of its own action. Since gDeleted is shared by all tests, this also removes
    // entries left by earlier ones.
    void Fill(const std::vector<const char*>& names) {
        for (const char* n : names)
            Add(new Item(n));
        log.clear();
        gDeleted.clear();
    }

protected:
    // The factory the array calls when it needs an element of its own. Logging here shows at which
    // point between the notifications the element is made, and the name "n" marks it in the
    // results.
    Item* NewElement() override {
        log.push_back("new");
        return new Item("n");
    }
    // The base versions of the adding and inserting hooks forward to the changing and changed
    // hooks, which is why one AddNew on an empty array logs "adding 0", "changing 0", "new",
    // "added 0", "changed 0". Removal hooks forward nothing. With veto set, the && stops after
    // Note and the base is not reached.
    bool OnChanging(uint32_t i) override { return Note("changing", i) && UArrayUpdate::OnChanging(i); }
    bool OnChanged(uint32_t i) override { return Note("changed", i) && UArrayUpdate::OnChanged(i); }
    bool OnAdding(uint32_t i) override { return Note("adding", i) && UArrayUpdate::OnAdding(i); }
    bool OnAdded(uint32_t i) override { return Note("added", i) && UArrayUpdate::OnAdded(i); }
    bool OnInserting(uint32_t i) override { return Note("inserting", i) && UArrayUpdate::OnInserting(i); }
    bool OnInserted(uint32_t i) override { return Note("inserted", i) && UArrayUpdate::OnInserted(i); }
    bool OnRemoving(uint32_t i) override { return Note("removing", i) && UArrayUpdate::OnRemoving(i); }
    bool OnRemoved(uint32_t i) override { return Note("removed", i) && UArrayUpdate::OnRemoved(i); }
    // Logged as target<source. The base forwards the source index before the move and the target
    // index after it, so Move(0, 2) logs "changing 2" and later "changed 0".
    bool OnMoving(uint32_t to, uint32_t from) override {
        log.push_back("moving " + std::to_string(to) + "<" + std::to_string(from));
        return UArrayUpdate::OnMoving(to, from) && !veto;
    }
    bool OnMoved(uint32_t to, uint32_t from) override {
        log.push_back("moved " + std::to_string(to) + "<" + std::to_string(from));
        return UArrayUpdate::OnMoved(to, from) && !veto;
    }

private:
    bool Note(const char* what, uint32_t i) {
        log.push_back(std::string(what) + " " + std::to_string(i));
        return !veto;
    }
};

struct Case {
    // Also becomes the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* title;
    std::vector<const char*> start; // an initializer_list member would outlive its array
    std::function<void(Recorder&)> action;
    Log expectedLog;
    std::string expectedNames;
};

// Found by googletest through argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.title;
}

class Sequences : public testing::TestWithParam<Case> {};

// The log is compared before the names are built, and Names itself adds nothing to it. Each case
// gets a fresh recorder, so no indexes carry over.
TEST_P(Sequences, NotifiesInOrder) {
    const Case& c = GetParam();
    Recorder r;
    r.Fill(c.start);
    c.action(r);
    EXPECT_EQ(r.log, c.expectedLog);
    EXPECT_EQ(r.Names(), c.expectedNames);
}

// Lives for the whole program and so counts as one in gLive, which is therefore not zero between
// tests.
const Item kSource("s");

// Some cases need tracing. Move(4, 1) on a,b first appends three elements at 2, 3 and 4, each with
// full notifications, giving a,b,n,n,n; then b goes from 1 to 4, leaving a,n,n,n,b. RemoveRange(1,
// 2) reports index 1 twice, since the next element slides into the freed place. Adding a null
// pointer logs "new" last, because the element is made only when the returned reference needs one.
INSTANTIATE_TEST_SUITE_P(
    UArrayUpdate, Sequences,
    testing::Values(Case{"AddNewOnEmpty",
                         {},
                         [](Recorder& r) { r.AddNew(); },
                         {"adding 0", "changing 0", "new", "added 0", "changed 0"},
                         "n"},
                    Case{"AddCopyUsesAssignment",
                         {"a"},
                         [](Recorder& r) { r.Add(kSource); },
                         {"adding 1", "changing 1", "added 1", "changed 1"},
                         "a,s(=)"},
                    Case{"AddNullPointerFillsSilently",
                         {"a"},
                         [](Recorder& r) { EXPECT_EQ(r.Add(static_cast<Item*>(nullptr)).name, "n"); },
                         {"adding 1", "changing 1", "added 1", "changed 1", "new"},
                         "a,n"},
                    Case{"InsertNewInside",
                         {"a", "b", "c"},
                         [](Recorder& r) { r.InsertNew(1); },
                         {"inserting 1", "changing 1", "new", "inserted 1", "changed 1"},
                         "a,n,b,c"},
                    Case{"InsertNewPastEndAdds",
                         {"a", "b", "c"},
                         [](Recorder& r) { r.InsertNew(5); },
                         {"adding 3", "changing 3", "new", "added 3", "changed 3"},
                         "a,b,c,n"},
                    Case{"InsertCopyInside",
                         {"a", "b"},
                         [](Recorder& r) { r.Insert(0, kSource); },
                         {"inserting 0", "changing 0", "inserted 0", "changed 0"},
                         "s(=),a,b"},
                    Case{"InsertPointerAtEndAdds",
                         {"a", "b"},
                         [](Recorder& r) { r.Insert(2, new Item("p")); },
                         {"adding 2", "changing 2", "added 2", "changed 2"},
                         "a,b,p"},
                    Case{"AppendsGiveIndexes",
                         {"a"},
                         [](Recorder& r) {
                             // The append forms return the new index, where the add forms return a
                             // reference to the element.
                             EXPECT_EQ(r.AppendNew(), 1u);
                             EXPECT_EQ(r.Append(kSource), 2u);
                             EXPECT_EQ(r.Append(new Item("p")), 3u);
                         },
                         {"adding 1", "changing 1", "new", "added 1", "changed 1", "adding 2", "changing 2",
                          "added 2", "changed 2", "adding 3", "changing 3", "added 3", "changed 3"},
                         "a,n,s(=),p"},
                    Case{"MoveToFront",
                         {"a", "b", "c"},
                         [](Recorder& r) { r.Move(0, 2); },
                         {"moving 0<2", "changing 2", "moved 0<2", "changed 0"},
                         "c,a,b"},
                    Case{
                        "MoveSameIndexDoesNothing", {"a", "b"}, [](Recorder& r) { r.Move(1, 1); }, {}, "a,b"},
                    Case{"MovePastEndAppendsFirst",
                         {"a", "b"},
                         [](Recorder& r) { r.Move(4, 1); },
                         {"adding 2", "changing 2", "new", "added 2", "changed 2", "adding 3", "changing 3",
                          "new", "added 3", "changed 3", "adding 4", "changing 4", "new", "added 4",
                          "changed 4", "moving 4<1", "changing 1", "moved 4<1", "changed 4"},
                         "a,n,n,n,b"},
                    Case{"RemoveAtNoChangeNotification",
                         {"a", "b", "c"},
                         [](Recorder& r) { r.RemoveAt(1); },
                         {"removing 1", "removed 1"},
                         "a,c"},
                    Case{"RemoveAtPastEndIgnored", {"a"}, [](Recorder& r) { r.RemoveAt(1); }, {}, "a"},
                    Case{"RemoveRangeOfTwo",
                         {"a", "b", "c", "d"},
                         [](Recorder& r) { r.RemoveRange(1, 2); },
                         {"removing 1", "removed 1", "removing 1", "removed 1"},
                         "a,d"},
                    Case{"RemoveRangeCutAtEnd",
                         {"a", "b", "c", "d"},
                         [](Recorder& r) { r.RemoveRange(1, 10); },
                         {"removing 1", "removed 1", "removing 1", "removed 1", "removing 1", "removed 1"},
                         "a"},
                    Case{"ResizeDownRemovesFromLast",
                         {"a", "b", "c"},
                         [](Recorder& r) { r.Resize(1); },
                         {"removing 2", "removed 2", "removing 1", "removed 1"},
                         "a"},
                    Case{"ResizeUpAppends",
                         {"a"},
                         [](Recorder& r) { r.Resize(3); },
                         {"adding 1", "changing 1", "new", "added 1", "changed 1", "adding 2", "changing 2",
                          "new", "added 2", "changed 2"},
                         "a,n,n"},
                    Case{"ClearRemovesAll",
                         {"a", "b"},
                         [](Recorder& r) { r.Clear(); },
                         {"removing 1", "removed 1", "removing 0", "removed 0"},
                         ""},
                    Case{"GrowingAccessIsSilent",
                         {"a", "b"},
                         [](Recorder& r) {
                             // Growing from two to five slots creates just the element asked for,
                             // hence a single "new" and no other entry. Slots 2 and 3 must be
                             // tested at slot level, as At would fill them.
                             EXPECT_EQ(r.At(4).name, "n");
                             EXPECT_TRUE(r.SlotEmpty(2));
                             EXPECT_TRUE(r.SlotEmpty(3));
                         },
                         {"new"},
                         "a,b,_,_,n"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.title); });

// Both additions, the move and the removal take place although the hooks return false: two added
// less one removed leaves one.
TEST(UArrayUpdate, NotificationsCannotVeto) {
    Recorder r;
    r.veto = true;
    r.AddNew();
    r.AddNew();
    r.Move(0, 1);
    r.RemoveAt(0);
    EXPECT_EQ(r.Count(), 1u);
}

TEST(UArrayUpdate, RemovedElementsAreDeleted) {
    // A baseline rather than zero, because kSource is alive too.
    const int before = gLive;
    {
        Recorder r;
        r.Fill({"a", "b", "c"});
        r.RemoveAt(1);
        EXPECT_EQ(gDeleted, (std::vector<std::string>{"b"}));
        EXPECT_EQ(gLive, before + 2);
        // Drops "b", so that the check after the block sees just the deletions done by the array's
        // destructor.
        gDeleted.clear();
        r.log.clear();
    }
    // Destruction reaches no observer and goes from the last element to the first.
    EXPECT_EQ(gDeleted, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(gLive, before);
}

TEST(UArrayUpdate, AssignIsNotifiedAndFillsEmptySlots) {
    Recorder source;
    source.Fill({"x"});
    // Append returns an index and so needs no element; Add would have created one here.
    source.Append(static_cast<Item*>(nullptr)); // empty slot 1
    ASSERT_TRUE(source.SlotEmpty(1));

    Recorder r;
    r.Fill({"a", "b", "c"});
    // The assignment works in two passes. It empties the target from the last element down, then
    // grows it to two placeholders; after that each placeholder is replaced and reported with
    // "changed" alone. The empty source slot costs one more "new".
    r.Assign(source);
    EXPECT_EQ(r.log, (Log{"removing 2", "removed 2", "removing 1", "removed 1", "removing 0", "removed 0",
                          "adding 0", "changing 0", "new", "added 0", "changed 0", "adding 1", "changing 1",
                          "new", "added 1", "changed 1", "changed 0", "new", "changed 1"}));
    // Element 0 by T's copy constructor, element 1 fresh; the placeholders made by the resize are gone.
    EXPECT_EQ(r.Names(), "x(cc),n");
    EXPECT_EQ(gDeleted, (std::vector<std::string>{"c", "b", "a", "n", "n"}));
}

TEST(UArrayUpdate, AssignToItselfChangesNothing) {
    Recorder r;
    r.Fill({"a", "b"});
    // Assignment starts by clearing its target, so without a check for the same object it would
    // delete the elements it is about to copy.
    UArrayUpdateBase<Item>& self = r;
    r.Assign(self);
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(r.Names(), "a,b");
}

// Copy construction yields "a(=)", a default-made element that was assigned to, whereas Assign
// above yields "(cc)". The addresses must differ, since each array deletes its own elements.
TEST(UArrayUpdate, CopyConstructionIsSilentAndDeep) {
    UArrayUpdate<Item> a;
    a.Add(new Item("a"));
    UArrayUpdate<Item> b(a);
    ASSERT_EQ(b.Count(), 1u);
    EXPECT_EQ(b.At(0).name, "a(=)");
    EXPECT_NE(&a.At(0), &b.At(0));
}

// Inherits the array interface without supplying any storage, so the calls below meet the base
// class defaults.
struct Node : UArrayVirtualBase<Node> {};

TEST(UArrayVirtualBase, PlainNodeIsNoArray) {
    Node n;
    EXPECT_EQ(n.Count(), 0u);
    EXPECT_THROW(n.At(0), UArrayException_NonArray);
    EXPECT_THROW(n.AddNew(), UArrayException);
    EXPECT_THROW(n.InsertNew(0), UArrayException);
    EXPECT_THROW(n.Add(n), UArrayException);
    // The calls that return no element do nothing, even with indexes out of range; an exception
    // from one of them would fail the test. Those that must return an element have none to give
    // and throw.
    n.Move(0, 1);
    n.RemoveAt(0);
    n.RemoveRange(0, 3);
    n.Resize(4);
    n.Clear();
    EXPECT_EQ(n.Count(), 0u);
}

} // namespace
