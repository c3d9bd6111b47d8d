/*
 * Tests the intrusive list UList, whose elements carry their own links and can form an open chain
 * or a closed ring. The fixture supplies a list and the elements 1, 2 and 3; tests then insert,
 * move, delete and close, and compare the order that Walk returns as text. Ids and deletions are
 * recorded in two globals that SetUp resets before each test, so expected ids depend on the order
 * in which elements are created.
 */
#include "UList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ids in the order of destruction, which lets a test check both that elements were deleted and in
// what sequence.
std::vector<int> gDeleted;
int gNextId = 1;

struct Vertex : UListObject<Vertex> {
    int id = gNextId++;
    ~Vertex() override { gDeleted.push_back(id); }
};

using List = UList<Vertex>;

// The ids from first to last along the next links, checking every back link on the way; " ring" when
// the last leads back to the first.
std::string Walk(const List& list) {
    std::string out;
    const Vertex* e = list.First();
    if (!e) return list.Last() ? "broken" : "";
    const bool ring = e->Previous() != nullptr;
    if (ring && e->Previous() != list.Last()) return "broken";
    // The limit of 100 steps ends the walk if damaged links form a loop that misses the last
    // element. Such a list then reports "broken" instead of hanging the test.
    for (int guard = 0; e && guard < 100; ++guard) {
        if (e->Owner() != &list) return "broken";
        if (!out.empty()) out += ",";
        out += std::to_string(e->id);
        const Vertex* next = e->Next();
        if (e == list.Last()) {
            if (ring ? next != list.First() : next != nullptr) return "broken";
            return out + (ring ? " ring" : "");
        }
        if (!next || next->Previous() != e) return "broken";
        e = next;
    }
    return "broken";
}

class UListTest : public testing::Test {
protected:
    void SetUp() override {
        gNextId = 1;
        // The fixture's list deletes its remaining elements when a test ends, and those ids land
        // in gDeleted too. Without clearing, they would leak into the next test.
        gDeleted.clear();
    }
    // Elements 1, 2, 3.
    void Three() {
        a = list.AddNew();
        b = list.AddNew();
        c = list.AddNew();
    }
    List list;
    Vertex* a = nullptr;
    Vertex* b = nullptr;
    Vertex* c = nullptr;
};

TEST_F(UListTest, OpenListOperations) {
    EXPECT_TRUE(list.IsEmpty());
    Three();
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(Walk(list), "1,2,3");
    EXPECT_EQ(a->Previous(), nullptr);

    // Deleting a linked element takes it out of its list first, so its neighbours 1 and 3 become
    // joined.
    delete b;
    EXPECT_EQ(Walk(list), "1,3");

    Vertex* d = a->InsertBefore(new Vertex);
    EXPECT_EQ(list.First(), d);
    EXPECT_EQ(Walk(list), "4,1,3");
    EXPECT_EQ(c->InsertNewAfter()->id, 5);
    EXPECT_EQ(a->InsertNewBefore()->id, 6);
    EXPECT_EQ(Walk(list), "4,6,1,3,5");

    // Relinking moves an element, even from another list.
    List other;
    Vertex* x = other.AddNew();
    // The argument is the element that moves: 7 goes behind 1, giving 4,6,1,7,3,5. The next move
    // puts 3 behind 4, giving 4,3,6,1,7,5.
    a->InsertAfter(x);
    EXPECT_TRUE(other.IsEmpty());
    d->InsertAfter(c);
    EXPECT_EQ(Walk(list), "4,3,6,1,7,5");
}

TEST_F(UListTest, RingOperations) {
    list.SetClosed(true); // empty: nothing
    EXPECT_TRUE(list.IsEmpty());

    Three();
    list.SetClosed(true);
    EXPECT_EQ(a->Previous(), c);
    EXPECT_EQ(c->Next(), a);
    EXPECT_EQ(Walk(list), "1,2,3 ring");

    Vertex* d = list.AddNew();
    EXPECT_EQ(list.Last(), d);
    EXPECT_EQ(Walk(list), "1,2,3,4 ring");
    // In a ring, a new element before the first could equally count as the last. It becomes the
    // first, so the order starts with 5.
    Vertex* e = a->InsertNewBefore();
    EXPECT_EQ(list.First(), e);
    EXPECT_EQ(Walk(list), "5,1,2,3,4 ring");

    list.SetClosed(false);
    EXPECT_EQ(list.First()->Previous(), nullptr);
    EXPECT_EQ(d->Next(), nullptr);
    EXPECT_EQ(Walk(list), "5,1,2,3,4");
}

TEST_F(UListTest, RingShrinksToItsLastSurvivor) {
    Three();
    list.SetClosed(true);
    delete a;
    EXPECT_EQ(Walk(list), "2,3 ring");
    delete c;
    EXPECT_EQ(Walk(list), "2 ring");
    // The sole survivor of a ring links to itself in both directions; null links would mean an
    // open list.
    EXPECT_EQ(b->Next(), b);
    EXPECT_EQ(b->Previous(), b);
    delete b;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Last(), nullptr);

    // A ring of one grows as a ring.
    Vertex* e = list.AddNew();
    list.SetClosed(true);
    EXPECT_EQ(e->Next(), e);
    list.AddNew();
    EXPECT_EQ(Walk(list), "4,5 ring");
}

TEST_F(UListTest, DeleteAllOnOpenListAndRing) {
    for (bool closed : {false, true}) {
        gDeleted.clear();
        gNextId = 1;
        Three();
        list.SetClosed(closed);
        list.DeleteAll();
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(gDeleted, (std::vector<int>{1, 2, 3})) << closed;
    }
    {
        List ring;
        ring.AddNew();
        ring.AddNew();
        ring.SetClosed(true);
    }
    // Three ids come from the second pass of the loop, and two from the ring, whose destructor
    // deletes its elements.
    EXPECT_EQ(gDeleted.size(), 5u);
}

TEST_F(UListTest, LinkingThatHasNoMeaningChangesNothing) {
    Three();
    // Before itself, behind itself, a null element.
    EXPECT_EQ(b->InsertBefore(b), nullptr);
    EXPECT_EQ(b->InsertAfter(b), nullptr);
    EXPECT_EQ(b->InsertBefore(nullptr), nullptr);
    EXPECT_EQ(Walk(list), "1,2,3");

    // An element in no list has no list to link into.
    Vertex loose;
    // The call is made on the element that stays put, so loose would have to supply the list. The
    // call returns null, and a must remain in its own list.
    EXPECT_EQ(loose.InsertAfter(a), nullptr);
    EXPECT_EQ(loose.InsertNewBefore(), nullptr);
    EXPECT_EQ(Walk(list), "1,2,3");
    EXPECT_EQ(loose.Next(), nullptr);
    loose.Unlink();

    // A copy is a new element outside any list.
    Vertex copy(*b);
    EXPECT_EQ(copy.Owner(), nullptr);
    EXPECT_EQ(copy.Next(), nullptr);
    *b = copy;
    // Assignment copies the contents but leaves b's own links alone. The id is still 2 because the
    // copy took it from b.
    EXPECT_EQ(Walk(list), "1,2,3");
}

} // namespace
