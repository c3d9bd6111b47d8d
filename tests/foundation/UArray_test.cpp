/*
 * Tests a growable array of plain values and the arrays of owned pointers built over it: growth
 * and shrink capacities, editing, copying, ownership and behaviour when memory runs out. The
 * global allocation operators are replaced for the whole test program, so a scope guard can make a
 * chosen allocation fail inside any array call. Owned elements are probes that count themselves
 * and log their deletion; the fixture resets these counters before a test and expects no live
 * probe after it. Most editing tests are tables of small operations, each run on a freshly filled
 * array and compared with the full expected content.
 */
#include "UArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Allocation failure injection: the k-th allocation from now throws, later ones succeed again.
namespace {
// Number of allocations that still succeed before one fails; a negative value switches the
// countdown off.
std::atomic<long> gFailIn{-1};
// While set, each allocation fails, unlike the countdown, which fails once.
std::atomic<bool> gNoMemory{false};

void* TestAllocate(std::size_t n) {
    // fetch_sub returns the old value. Starting from 1, the first allocation sees 1 and succeeds,
    // the second sees 0 and throws, leaving -1, so the countdown has switched itself off and the
    // third succeeds.
    if (gNoMemory || (gFailIn.load() >= 0 && gFailIn.fetch_sub(1) == 0)) throw std::bad_alloc();
    // malloc(0) may return null, which would look like a failure, while operator new must return a
    // real pointer even for zero bytes.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
} // namespace

// The replacements belong together: memory from these forms comes from malloc, so each matching
// delete has to end in free.
void* operator new(std::size_t n) {
    return TestAllocate(n);
}
void* operator new[](std::size_t n) {
    return TestAllocate(n);
}
// Takes part in the same countdown, but reports a failure as null because it may not throw.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return TestAllocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The size is not needed, as free finds it by itself.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
// Called by the language when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

// Keep gtest assertions out of these scopes: their messages allocate too.
struct FailNextAllocation {
    // k is how many allocations to let through first. An operation that makes an element and then
    // a slot fails at the element with 0 and at the slot with 1.
    explicit FailNextAllocation(long k = 0) { gFailIn = k; }
    // Disarms a countdown that was not used up, so it cannot hit a later, unrelated allocation.
    ~FailNextAllocation() { gFailIn = -1; }
};

struct NoMemory {
    NoMemory() { gNoMemory = true; }
    ~NoMemory() { gNoMemory = false; }
};

// Element that counts itself and records the order of deletions. Its assignment resets `stamp`, and it has
// no copy constructor, so copies can only be made by default construction plus assignment.
struct Probe {
    // Shared by all tests in the program; the fixture resets them.
    static inline int live = 0;
    static inline std::vector<int> deleted;

    // Stays -1 until a test sets it, which marks elements the array created by itself.
    int id = -1;
    int value = 0;
    int stamp = 0;

    Probe() { ++live; }
    Probe(const Probe&) = delete;
    // Virtual because the arrays delete through a Probe pointer, also when the object is a
    // DerivedProbe.
    virtual ~Probe() {
        --live;
        deleted.push_back(id);
    }
    Probe& operator=(const Probe& other) {
        id = other.id;
        value = other.value;
        // Leaves a trace of how a copy was made: a bytewise copy would keep the source's stamp.
        stamp = 0;
        return *this;
    }
};

struct DerivedProbe : Probe {
    static inline int derivedDeleted = 0;
    int extra = 0;
    ~DerivedProbe() override { ++derivedDeleted; }
};

// Differs from -1, so an empty slot cannot be confused with a freshly created probe.
constexpr int kEmpty = -99;

// Element ids slot by slot, without creating anything.
std::vector<int> Ids(const UArray<Probe>& a) {
    std::vector<int> out;
    for (Probe* p : a)
        out.push_back(p ? p->id : kEmpty);
    return out;
}

// Gives the new elements the ids 0 to n-1; on an empty array id and index then agree.
void FillIds(UArray<Probe>& a, int n) {
    for (int i = 0; i < n; ++i)
        a.AddNew().id = i;
}

// The live count is checked after the test body has ended, when its local arrays are already
// destroyed. A positive rest is a leak, a negative one a double deletion.
class OwningArray : public ::testing::Test {
protected:
    void SetUp() override {
        Probe::live = 0;
        Probe::deleted.clear();
        DerivedProbe::derivedDeleted = 0;
    }
    void TearDown() override { EXPECT_EQ(Probe::live, 0) << "elements leaked or deleted twice"; }
};

std::vector<int> Values(const UArraySmall<int>& a) {
    return std::vector<int>(a.begin(), a.end());
}

// Appends one at a time, so the capacity follows the growth rule: five letters fill a block of 5
// exactly, ten sit in a block of 15. The failure tests depend on this.
UArraySmall<int> Letters(int n) {
    UArraySmall<int> a;
    for (int i = 0; i < n; ++i)
        a.Add('a' + i);
    return a;
}

// ---- growth rule and value arrays ----

TEST(UArraySmallGrowth, CapacityRule) {
    // The rule is one and a half times n with the half rounded up: 3 gives 4.5 and so 5.
    // 0xAAAAAAAB is the first n whose result no longer fits in 32 bits.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = {
        {0, 0}, {1, 2}, {2, 3}, {3, 5}, {4, 6}, {5, 8}, {6, 9}, {10, 15}, {16, 24}, {100, 150}};
    for (auto [n, cap] : cases)
        EXPECT_EQ(UArraySmall<int>::GrowCapacity(n), cap) << "n=" << n;
    // Near the top the rule saturates rather than wrapping below n.
    for (std::uint32_t n : {0xAAAAAAABu, 0xFFFFFFFEu, 0xFFFFFFFFu})
        EXPECT_GE(UArraySmall<int>::GrowCapacity(n), n) << "n=" << n;
}

TEST(UArraySmallGrowth, AppendingOneByOne) {
    // Capacity after each append. A full array asks the rule for its new count: the third append
    // needs GrowCapacity(3) = 5, the sixth GrowCapacity(6) = 9.
    const std::uint32_t expected[] = {2, 2, 5, 5, 5, 9, 9, 9, 9, 15};
    UArraySmall<int> a;
    EXPECT_EQ(a.begin(), nullptr);
    for (std::uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(a.Append(int(i) * 10), i);
        EXPECT_EQ(a.Capacity(), expected[i]) << "after append " << i + 1;
    }
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(a.Get(i), int(i) * 10);
}

TEST(UArraySmallGrowth, ResizeSequence) {
    UArraySmall<int> a;
    for (int i = 1; i <= 10; ++i)
        a.Add(i);
    ASSERT_EQ(a.Capacity(), 15u);
    // The steps build on each other, each starting from the array the previous one left. sameBlock
    // tells whether begin() must still give the same address.
    struct Step {
        std::uint32_t n;
        std::uint32_t capacity;
        bool sameBlock;
        std::vector<int> values;
    };
    // Shrinking gives memory back late: 7 of 15 places keep the block, 6 move to a block of
    // GrowCapacity(6) = 9. Growing to 9 then just fits, and 10 needs a block of 15 again. Count
    // zero releases the block at once.
    const std::vector<Step> steps = {
        {7, 15, true, {1, 2, 3, 4, 5, 6, 7}},
        // places given up and taken back come back zero, not with their old values
        {9, 15, true, {1, 2, 3, 4, 5, 6, 7, 0, 0}},
        {6, 9, false, {1, 2, 3, 4, 5, 6}},
        {9, 9, true, {1, 2, 3, 4, 5, 6, 0, 0, 0}},
        {10, 15, false, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0}},
        {10, 15, true, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0}},
        {0, 0, false, {}},
        {0, 0, true, {}},
        {1, 2, false, {0}},
    };
    for (const Step& s : steps) {
        const int* before = a.begin();
        a.SetCount(s.n);
        EXPECT_EQ(a.Count(), s.n) << "SetCount " << s.n;
        EXPECT_EQ(a.Capacity(), s.capacity) << "SetCount " << s.n;
        EXPECT_EQ(a.begin() == before, s.sameBlock) << "SetCount " << s.n;
        EXPECT_EQ(Values(a), s.values) << "SetCount " << s.n;
        if (s.n == 0) {
            EXPECT_EQ(a.begin(), nullptr) << "an emptied array holds no block";
        }
    }
}

TEST(UArraySmallAccess, AtGrowsGetThrows) {
    UArraySmall<double> a;
    // Writing at index 5 of an empty array makes six elements at once, with the capacity the rule
    // gives for 6 and zeros in the places skipped.
    a.At(5) = 2.5;
    EXPECT_EQ(a.Count(), 6u);
    EXPECT_EQ(a.Capacity(), 9u);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(a.Get(i), 0.0);
    EXPECT_EQ(a.Get(5), 2.5);

    const UArraySmall<double>& c = a;
    EXPECT_THROW(c.Get(6), UArrayException);
    EXPECT_THROW(a.Get(-1), UArrayException);
    EXPECT_THROW(a.Get(UINT32_MAX), UArrayException);
    // index -1 is 2^32 - 1: no count can hold it, so the growing accessors fail like an allocation
    EXPECT_THROW(a.At(-1), std::bad_alloc);
    EXPECT_THROW(a.Insert(-1, 1.0), std::bad_alloc);
    EXPECT_THROW(a.Move(-1, 0), std::bad_alloc);
    // The failed calls must leave count and capacity as they were.
    EXPECT_EQ(a.Count(), 6u);
    EXPECT_EQ(a.Capacity(), 9u);
}

TEST(UArraySmallEdit, InsertRemoveMove) {
    struct Case {
        const char* what;
        int count;
        std::function<void(UArraySmall<int>&)> op;
        std::vector<int> expected;
    };
    const int a = 'a', b = 'b', c = 'c', d = 'd', e = 'e', v = 'v';
    // Each case starts from its own letters. A target or source past the end grows the array
    // first: Move(6, 1) on a,b,c makes seven places, takes b out and puts it last, giving
    // a,c,0,0,0,0,b. The range of 2^32-1 from 1 has to be cut to the four elements left, because
    // adding start and length in 32 bits would wrap to 0.
    const std::vector<Case> cases = {
        {"insert inside", 3, [](auto& x) { EXPECT_EQ(x.Insert(1, 'v'), 'v'); }, {a, v, b, c}},
        {"insert at end", 3, [](auto& x) { x.Insert(3, 'v'); }, {a, b, c, v}},
        {"insert past end", 3, [](auto& x) { x.Insert(7, 'v'); }, {a, b, c, 0, 0, 0, 0, v}},
        {"insert into empty", 0, [](auto& x) { x.Insert(0, 'v'); }, {v}},
        {"remove first", 5, [](auto& x) { x.RemoveAt(0); }, {b, c, d, e}},
        {"remove last", 5, [](auto& x) { x.RemoveAt(4); }, {a, b, c, d}},
        {"remove at count", 5, [](auto& x) { x.RemoveAt(5); }, {a, b, c, d, e}},
        {"remove at -1", 5, [](auto& x) { x.RemoveAt(-1); }, {a, b, c, d, e}},
        {"remove the only one", 1, [](auto& x) { x.RemoveAt(0); }, {}},
        {"range inside", 5, [](auto& x) { x.RemoveRange(1, 2); }, {a, d, e}},
        {"range cut at end", 5, [](auto& x) { x.RemoveRange(2, 100); }, {a, b}},
        {"range of 2^32-1 from 1", 5, [](auto& x) { x.RemoveRange(1, UINT32_MAX); }, {a}},
        {"range of nothing", 5, [](auto& x) { x.RemoveRange(1, 0); }, {a, b, c, d, e}},
        {"range from count", 5, [](auto& x) { x.RemoveRange(5, 1); }, {a, b, c, d, e}},
        {"range on empty", 0, [](auto& x) { x.RemoveRange(0, 3); }, {}},
        {"move to 0 from 4", 5, [](auto& x) { x.Move(0, 4); }, {e, a, b, c, d}},
        {"move to 4 from 0", 5, [](auto& x) { x.Move(4, 0); }, {b, c, d, e, a}},
        {"move to 1 from 3", 5, [](auto& x) { x.Move(1, 3); }, {a, d, b, c, e}},
        {"move to 3 from 1", 5, [](auto& x) { x.Move(3, 1); }, {a, c, d, b, e}},
        {"move onto itself", 5, [](auto& x) { x.Move(2, 2); }, {a, b, c, d, e}},
        {"move past end", 3, [](auto& x) { x.Move(6, 1); }, {a, c, 0, 0, 0, 0, b}},
        {"move from past end", 3, [](auto& x) { x.Move(1, 6); }, {a, 0, b, c, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        UArraySmall<int> x = Letters(k.count);
        k.op(x);
        EXPECT_EQ(Values(x), k.expected) << k.what;
        EXPECT_LE(x.Count(), x.Capacity()) << k.what;
    }
}

TEST(UArraySmallEdit, ValueFromOwnBlockSurvivesGrowth) {
    // A full array: the next growth moves the block the argument lives in.
    UArraySmall<std::uint64_t> a;
    for (std::uint64_t i = 1; i <= 5; ++i)
        a.Add(i * 11);
    // Guards the premise: with a free place nothing would move and the test would prove nothing.
    ASSERT_EQ(a.Count(), a.Capacity());
    a.Add(a.Get(0));
    EXPECT_EQ(a.Get(5), 11u);

    for (std::uint64_t i = 7; i <= 9; ++i)
        a.Add(i);
    ASSERT_EQ(a.Count(), a.Capacity());
    // Here the block is replaced and the values also shift up by one. The argument at index 8
    // holds 9, and that value must arrive at the front, with the former first value 11 behind it.
    a.Insert(0, a.Get(8));
    EXPECT_EQ(a.Get(0), 9u);
    EXPECT_EQ(a.Get(1), 11u);
    EXPECT_EQ(a.Count(), 10u);
}

TEST(UArraySmallCopy, CopiesAreIndependentAndPointersShallow) {
    const int source[] = {4, 5, 6};
    UArraySmall<int> a(3, source);
    EXPECT_EQ(Values(a), (std::vector<int>{4, 5, 6}));
    // A block made from a source array gets the capacity of the growth rule, not the bare count.
    EXPECT_EQ(a.Capacity(), 5u);
    EXPECT_EQ(Values(UArraySmall<int>(2)), (std::vector<int>{0, 0}));
    EXPECT_EQ(UArraySmall<int>(0).begin(), nullptr);

    UArraySmall<int> b(a);
    b.At(0) = 40;
    EXPECT_EQ(a.Get(0), 4);
    b = a;
    EXPECT_EQ(Values(b), Values(a));
    EXPECT_EQ(b.Capacity(), 5u);
    const int* block = b.begin();
    const UArraySmall<int>& same = b;
    // Assigning an array to itself must keep its block; releasing it first would lose the values
    // being copied.
    b = same;
    EXPECT_EQ(b.begin(), block);
    EXPECT_EQ(Values(b), (std::vector<int>{4, 5, 6}));
    b = UArraySmall<int>();
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(b.begin(), nullptr);

    int x = 1, y = 2;
    UArraySmall<int*> p;
    p.Add(&x);
    // For pointers an empty place is a null pointer, and copying keeps it null.
    p.AddEmpty();
    p.Add(&y);
    UArraySmall<int*> q(p);
    EXPECT_EQ(q.Get(0), &x);
    EXPECT_EQ(q.Get(1), nullptr);
    EXPECT_EQ(q.Get(2), &y);
    p.SetCount(0); // never touches the pointees
    EXPECT_EQ(x + y, 3);
}

TEST(UArraySmallValues, RecordsWithConstructorsStartFromZero) {
    // Only b has an initializer. a and name must still read as zero, so a new place is cleared as
    // well as constructed.
    struct Record {
        int a;
        double b = 1.5;
        char name[8];
    };
    UArraySmall<Record> r;
    r.At(3).a = 7;
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.Get(i).a, 0);
        EXPECT_EQ(r.Get(i).b, 1.5);
        EXPECT_EQ(r.Get(i).name[0], 0);
    }
    EXPECT_EQ(r.Get(3).a, 7);

    // A type that owns memory must be moved and destroyed, not copied bytewise: the sanitizers catch
    // leaks and double frees here.
    UArraySmall<std::string> s;
    // Forty characters are beyond the usual in-object buffer, so each string owns heap memory.
    // Traced by first letter: a to t, after RemoveRange a,b,r,s,t, after Insert a,z,b,r,s,t, after
    // Move r,a,z,b,s,t, and SetCount keeps r,a.
    for (int i = 0; i < 20; ++i)
        s.Add(std::string(40, char('a' + i)));
    s.RemoveRange(2, 15);
    s.Insert(1, std::string(50, 'z'));
    s.Move(0, 3);
    s.SetCount(2);
    EXPECT_EQ(s.Get(0), std::string(40, 'r'));
    EXPECT_EQ(s.Get(1), std::string(40, 'a'));
    s.At(4);
    EXPECT_EQ(s.Get(3), "");
}

TEST(UArraySmallFailure, FailedGrowthKeepsEverything) {
    // Five letters fill their block, so the next Add has to allocate.
    UArraySmall<int> a = Letters(5);
    ASSERT_EQ(a.Capacity(), 5u);
    const int* block = a.begin();
    {
        FailNextAllocation fail;
        EXPECT_THROW(a.Add('f'), std::bad_alloc);
    }
    EXPECT_EQ(a.begin(), block);
    EXPECT_EQ(a.Capacity(), 5u);
    EXPECT_EQ(Values(a), Values(Letters(5)));

    // Shrinking below half would move to a smaller block; without memory it shrinks in place instead of
    // failing the removal.
    UArraySmall<int> b = Letters(10);
    // Eight of 15 places keep the block; the removal of two that follows goes to 6, where a
    // smaller block would normally be taken.
    b.SetCount(8);
    {
        NoMemory none;
        b.RemoveRange(1, 2);
        b.RemoveAt(0);
    }
    EXPECT_EQ(Values(b), (std::vector<int>{'d', 'e', 'f', 'g', 'h'}));
    EXPECT_EQ(b.Capacity(), 15u);
}

// ---- owning arrays ----

static_assert(sizeof(UArray<Probe>) == sizeof(UArraySmall<Probe*>), "the policy adds no state");
// Two arrays holding the same pointers would each delete them. UArray can offer copies because it
// is able to create elements of its own.
static_assert(!std::is_copy_constructible_v<UArrayPtr<Probe>>, "copying slots would double-own");
static_assert(!std::is_copy_assignable_v<UArrayPtr<Probe>>);
// Turns "does this call compile" into a constant, so the absence of a method can be asserted too.
template <class A>
concept CanAddNew = requires(A& a) {
    a.AddNew();
};
static_assert(CanAddNew<UArray<Probe>> && !CanAddNew<UArrayPtr<Probe>>, "UArrayPtr never creates");
// At gives the slot itself here, so a caller can see null or store a pointer, where UArray gives
// the element.
static_assert(std::is_same_v<decltype(std::declval<UArrayPtr<Probe>&>().At(0)), Probe*&>);

TEST_F(OwningArray, GrowingAccessorCreatesOnlyWhatIsAsked) {
    UArray<Probe> a;
    // Makes four slots but one element; the other three stay null until they are asked for.
    a.At(3).id = 3;
    EXPECT_EQ(a.Count(), 4u);
    EXPECT_EQ(Ids(a), (std::vector<int>{kEmpty, kEmpty, kEmpty, 3}));
    EXPECT_EQ(Probe::live, 1);
    a.At(1).id = 1;
    EXPECT_EQ(Ids(a), (std::vector<int>{kEmpty, 1, kEmpty, 3}));

    // The checked accessor creates into an empty slot too, but never past the end.
    const UArray<Probe>& c = a;
    // Creates the element even through a const reference, hence the third live probe after those
    // in slots 3 and 1.
    EXPECT_EQ(c.Get(2).id, -1);
    EXPECT_EQ(Probe::live, 3);
    Probe* before = &a.Get(3);
    for (std::uint32_t i : {4u, 5u, UINT32_MAX}) {
        EXPECT_THROW(a.Get(i), UArrayException) << i;
        // The qualified call reaches the base accessor, which works on pointers; its bounds check
        // is the same.
        EXPECT_THROW(a.PtrBase::Get(i), UArrayException) << i;
    }
    EXPECT_EQ(a.Count(), 4u);
    EXPECT_EQ(&a.Get(3), before);

    // Slot-level access sees an empty slot without filling it.
    EXPECT_EQ(a.AddEmpty(), 4u);
    EXPECT_EQ(a.PtrBase::Get(4), nullptr);
    EXPECT_EQ(a.PtrBase::At(4), nullptr);
    EXPECT_EQ(Probe::live, 3);
    a.At(4).id = 4;
    EXPECT_EQ(Ids(a), (std::vector<int>{kEmpty, 1, -1, 3, 4}));

    // A plain record without a constructor is created zeroed, not with whatever the heap held.
    struct Plain {
        int x;
        double y;
        unsigned char bytes[16];
    };
    UArray<Plain> plain;
    const Plain& created = plain.At(1);
    EXPECT_EQ(created.x, 0);
    EXPECT_EQ(created.y, 0.0);
    EXPECT_EQ(created.bytes[15], 0);
}

TEST_F(OwningArray, ElementsStayPutWhileSlotsMove) {
    UArray<Probe> a;
    // The elements lie on the heap and the array moves just their pointers. A hundred more
    // appends, a shrink to three and a move change the block and the index, yet the reference
    // still names the same object.
    Probe* first = &a.AddNew();
    for (int i = 0; i < 100; ++i)
        a.AddNew();
    a.SetCount(3);
    a.Move(2, 0);
    EXPECT_EQ(&a.Get(2), first);
}

TEST_F(OwningArray, DeletionOrder) {
    struct Case {
        const char* what;
        std::function<void(UArray<Probe>&)> op;
        std::vector<int> deleted;
        std::vector<int> left;
    };
    const int E = kEmpty;
    // Each case starts with ids 0 to 4. The direction of deletion depends on the call: SetCount to
    // a smaller non-zero count goes from the last element down, while SetCount(0) and DeleteAll go
    // from the first up.
    const std::vector<Case> cases = {
        {"DeleteRange inside", [](auto& a) { a.DeleteRange(1, 2); }, {1, 2}, {0, 3, 4}},
        {"DeleteRange cut at end", [](auto& a) { a.DeleteRange(3, 100); }, {3, 4}, {0, 1, 2}},
        {"DeleteRange of 2^32-1", [](auto& a) { a.DeleteRange(1, UINT32_MAX); }, {1, 2, 3, 4}, {0}},
        {"DeleteRange from count", [](auto& a) { a.DeleteRange(5, 1); }, {}, {0, 1, 2, 3, 4}},
        {"DeleteRange of nothing", [](auto& a) { a.DeleteRange(0, 0); }, {}, {0, 1, 2, 3, 4}},
        {"DeleteAt inside", [](auto& a) { a.DeleteAt(1); }, {1}, {0, 2, 3, 4}},
        {"DeleteAt count", [](auto& a) { a.DeleteAt(5); }, {}, {0, 1, 2, 3, 4}},
        {"DeleteAt -1", [](auto& a) { a.DeleteAt(-1); }, {}, {0, 1, 2, 3, 4}},
        {"DeleteAt empty slot",
         [](auto& a) {
             // Grows to seven slots without creating anything, so slots 5 and 6 are null. Deleting
             // slot 5 removes a place but no element, and one empty slot remains.
             a.PtrBase::At(6);
             a.DeleteAt(5);
         },
         {},
         {0, 1, 2, 3, 4, E}},
        {"SetCount shrinks last first", [](auto& a) { a.SetCount(2); }, {4, 3, 2}, {0, 1}},
        {"SetCount grows empty", [](auto& a) { a.SetCount(7); }, {}, {0, 1, 2, 3, 4, E, E}},
        {"SetCount 0", [](auto& a) { a.SetCount(0); }, {0, 1, 2, 3, 4}, {}},
        {"DeleteAll", [](auto& a) { a.DeleteAll(); }, {0, 1, 2, 3, 4}, {}},
        {"Move", [](auto& a) { a.Move(0, 4); }, {}, {4, 0, 1, 2, 3}},
        {"Move past end", [](auto& a) { a.Move(6, 1); }, {}, {0, 2, 3, 4, E, E, 1}},
    };
    for (const Case& k : cases) {
        Probe::deleted.clear();
        // Held by pointer so that the moment of destruction can be chosen and its deletions looked
        // at separately.
        auto a = std::make_unique<UArray<Probe>>();
        FillIds(*a, 5);
        k.op(*a);
        EXPECT_EQ(Probe::deleted, k.deleted) << k.what;
        EXPECT_EQ(Ids(*a), k.left) << k.what;
        if (a->Count() == 0) {
            EXPECT_EQ(a->Capacity(), 0u) << k.what;
        }

        // Destruction deletes what is left, first to last.
        Probe::deleted.clear();
        a.reset();
        std::vector<int> remaining;
        // An empty slot has nothing to delete and leaves no entry in the log.
        for (int id : k.left)
            if (id != kEmpty) remaining.push_back(id);
        EXPECT_EQ(Probe::deleted, remaining) << k.what;
    }
}

TEST_F(OwningArray, AddingForms) {
    UArray<Probe> a;
    FillIds(a, 3);

    Probe& added = a.AddNew();
    EXPECT_EQ(&added, &a.Get(3));

    Probe* p = new Probe;
    p->id = 10;
    // Adding a pointer hands over ownership and returns the index.
    EXPECT_EQ(a.Add(p), 4u);
    Probe* q = new Probe;
    q->id = 11;
    // Returns a reference to the slot, not to the element. It points into the block, so it holds
    // only until the block moves.
    Probe*& slot = a.Adopt(q);
    EXPECT_EQ(&slot, &a.PtrBase::Get(5));
    EXPECT_EQ(slot, q);

    Probe* r = new Probe;
    r->id = 12;
    EXPECT_EQ(a.Insert(1, r), r);
    a.InsertNew(2).id = 13;
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 12, 13, 1, 2, -1, 10, 11}));

    // Eight elements are present, so index 10 leaves slots 8 and 9 empty. The null inserted at 9
    // pushes id 14 on to index 11.
    a.InsertNew(10).id = 14;
    a.Insert(9, static_cast<Probe*>(nullptr));
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 12, 13, 1, 2, -1, 10, 11, kEmpty, kEmpty, kEmpty, 14}));

    // Elements of a derived class are deleted whole.
    auto* derived = new DerivedProbe;
    derived->id = 20;
    a.Add(derived);
    a.DeleteAt(a.Count() - 1);
    EXPECT_EQ(DerivedProbe::derivedDeleted, 1);
}

TEST_F(OwningArray, CopiesAreDeepAndMadeByAssignment) {
    auto source = std::make_unique<UArray<Probe>>();
    FillIds(*source, 2);
    // An empty slot and an element of a derived class are the two special cases a copy has to deal
    // with.
    source->AddEmpty();
    auto* derived = new DerivedProbe;
    derived->id = 3;
    source->Add(derived);
    for (Probe* p : *source)
        if (p) {
            p->value = p->id * 100;
            p->stamp = 5;
        }

    UArray<Probe> copy(*source);
    UArray<Probe> assigned;
    // Gives the target elements of its own, which the assignment has to delete before it takes the
    // copies.
    FillIds(assigned, 4);
    Probe::deleted.clear();
    assigned = *source;
    EXPECT_EQ(Probe::deleted, (std::vector<int>{0, 1, 2, 3}));

    for (UArray<Probe>* c : {&copy, &assigned}) {
        EXPECT_EQ(Ids(*c), (std::vector<int>{0, 1, kEmpty, 3}));
        for (std::uint32_t i : {0u, 1u, 3u}) {
            EXPECT_NE(&c->Get(i), &source->Get(i));
            EXPECT_EQ(c->Get(i).value, int(i) * 100);
            EXPECT_EQ(c->Get(i).stamp, 0) << "the assignment leaves stamp out";
        }
        // The copies are made as plain Probe objects, so the derived part of element 3 is not
        // carried over.
        EXPECT_EQ(dynamic_cast<DerivedProbe*>(&c->Get(3)), nullptr) << "copied as the element type";
    }

    // Self-assignment must neither delete nor create: the live count and the address of the first
    // element stay the same.
    const int live = Probe::live;
    Probe* kept = &copy.Get(0);
    const auto& same = copy;
    copy = same;
    EXPECT_EQ(Probe::live, live);
    EXPECT_EQ(&copy.Get(0), kept);

    // With the source gone, the copies are still complete, so they share no element with it.
    source.reset();
    EXPECT_EQ(Ids(copy), (std::vector<int>{0, 1, kEmpty, 3}));
    EXPECT_EQ(copy.Get(1).value, 100);
}

TEST_F(OwningArray, CopyingSingleElements) {
    UArray<Probe> a;
    FillIds(a, 2);
    Probe source;
    source.id = 7;
    source.value = 70;
    source.stamp = 5;

    // The same source goes in three ways: Add returns an index, AddCopy and Insert a reference to
    // the new element. The reference from AddCopy stays valid across the Insert, because only
    // slots shift.
    EXPECT_EQ(a.Add(source), 2u);
    Probe& copy = a.AddCopy(source);
    Probe& inserted = a.Insert(1, source);
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 7, 1, 7, 7}));
    for (Probe* p : {&a.Get(1), &a.Get(3), &copy})
        EXPECT_EQ(p->stamp, 0);
    EXPECT_EQ(&copy, &a.Get(4));
    EXPECT_EQ(&inserted, &a.Get(1));
    copy.value = 1;
    inserted.value = 2;
    EXPECT_EQ(source.value, 70);
    EXPECT_EQ(source.stamp, 5);

    // An element copied from the array itself.
    a.AddCopy(a.Get(0)).value = 9;
    // The copy got the value 9 and the original keeps 0, so the two are separate objects although
    // both have id 0.
    EXPECT_EQ(a.Get(0).value, 0);
    EXPECT_EQ(a.Get(5).id, 0);
}

TEST_F(OwningArray, FailedAllocationLosesNothing) {
    UArray<Probe> a;
    FillIds(a, 5);
    // With the block full, the next addition must allocate slots, which is the step made to fail
    // below.
    ASSERT_EQ(a.Capacity(), 5u);
    Probe** block = a.begin();

    // Made before the failure is armed, so that the array's allocation is the one that fails.
    // Ownership passes with the call, even when Add throws.
    auto* p = new Probe;
    p->id = 50;
    {
        FailNextAllocation fail;
        EXPECT_THROW(a.Add(p), std::bad_alloc);
    }
    EXPECT_EQ(Probe::deleted, (std::vector<int>{50})) << "a pointer the array could not store is deleted";
    {
        FailNextAllocation fail(1); // the element is made, its slot is not
        EXPECT_THROW(a.AddNew(), std::bad_alloc);
    }
    {
        FailNextAllocation fail(1);
        EXPECT_THROW(a.InsertNew(0), std::bad_alloc);
    }
    {
        // At needs its slots before the element, so here the first allocation is already the slot
        // block.
        FailNextAllocation fail;
        EXPECT_THROW(a.At(7), std::bad_alloc);
    }
    EXPECT_EQ(a.begin(), block);
    EXPECT_EQ(a.Count(), 5u);
    EXPECT_EQ(Ids(a), (std::vector<int>{0, 1, 2, 3, 4}));
    // The probes made by the failed AddNew and InsertNew are gone too, leaving the original five.
    EXPECT_EQ(Probe::live, 5);

    // Removal never fails for want of memory, and no slot is left pointing at a deleted element.
    a.SetCount(4);
    {
        NoMemory none;
        a.DeleteAt(0);
        a.DeleteRange(0, 1);
    }
    EXPECT_EQ(Ids(a), (std::vector<int>{2, 3}));

    // The slot is there but its element cannot be made: the slot stays empty.
    a.AddEmpty();
    {
        FailNextAllocation fail;
        EXPECT_THROW(a.At(2), std::bad_alloc);
    }
    EXPECT_EQ(a.PtrBase::Get(2), nullptr);
    // The failure left a usable empty slot, so the same call succeeds once memory is there.
    a.At(2).id = 9;
    EXPECT_EQ(Ids(a), (std::vector<int>{2, 3, 9}));
}

TEST_F(OwningArray, PtrArrayOwnsButNeverCreates) {
    auto a = std::make_unique<UArrayPtr<Probe>>();
    for (int i = 0; i < 3; ++i) {
        auto* p = new Probe;
        p->id = i;
        a->Add(p);
    }
    // Grows to five slots and returns null for the new one; the live count stays at three.
    EXPECT_EQ(a->At(4), nullptr);
    EXPECT_EQ(a->Count(), 5u);
    EXPECT_EQ(Probe::live, 3);
    a->DeleteAt(1);
    a.reset();
    // The 1 comes from DeleteAt, then 0 and 2 from the destructor, which passes over the two empty
    // slots.
    EXPECT_EQ(Probe::deleted, (std::vector<int>{1, 0, 2}));
}

// Policies see every element that enters and leaves, and only real elements.
struct Recording : UArrayAllocatorDefault<Probe> {
    static inline std::vector<std::string> log;
    // Called for pointers handed in as well as for elements the array makes, but not for null.
    void OnCreate(Probe* p) { log.push_back("create " + std::to_string(p->id)); }
    void OnDelete(Probe* p) { log.push_back("delete " + std::to_string(p->id)); }
};

TEST_F(OwningArray, PolicyHooks) {
    Recording::log.clear();
    {
        UArrayBase<Probe, Recording> a;
        auto* p = new Probe;
        p->id = 1;
        a.Add(p);
        a.Add(static_cast<Probe*>(nullptr));
        // The null added before produced no entry; filling its slot now logs "create -1".
        a.At(1);
        a.AddNew();
        // The copy logs ids 1, -1 and -1, so the hook runs after the values have been assigned. b
        // is destroyed before a, which puts its two remaining deletions ahead of the three of a.
        UArrayBase<Probe, Recording> b(a);
        b.DeleteAt(0);
    }
    EXPECT_EQ(Recording::log, (std::vector<std::string>{"create 1", "create -1", "create -1", "create 1",
                                                        "create -1", "create -1", "delete 1", "delete -1",
                                                        "delete -1", "delete 1", "delete -1", "delete -1"}));
}

} // namespace
