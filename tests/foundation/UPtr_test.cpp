/*
 * Checks the two-way link between UPtr and UPtrObject: a pointer registers itself as an owner of
 * its target, and a dying target tells its owners so that they go empty. Most tests end one side
 * of the link early, by a nested block or a reset, and then examine the survivor. OwnerCount()
 * shows whether registrations were added or removed, and a recording owner shows who was told and
 * in what order.
 */
#include "UPtr.h"
#include "UThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Target : public UPtrObject {};
class OtherTarget : public UPtrObject {};
class DerivedTarget : public Target {};

// A holder that records what it is told.
class RecordingOwner : public UPtrOwner {
public:
    RecordingOwner(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void Set(UPtrObject*) override {}
    // A notice with dying false gets a "?" after the name, so the plain names expected below also
    // prove that the flag was true.
    void OnTargetDestroyed(UPtrObject*, bool dying) override { log_.push_back(name_ + (dying ? "" : "?")); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST(UPtr, IsClearedWhenItsEventDies) {
    // The serial port's use: a guarded pointer to an optional event that may die first.
    UPtr<UEventFlag, 0> signal;
    {
        UEventFlag event;
        signal.Set(&event);
        ASSERT_EQ(signal.Target(), &event);
        EXPECT_EQ(event.OwnerCount(), 1u);
    }
    EXPECT_FALSE(signal.HasTarget());
    EXPECT_EQ(signal.Target(), nullptr);
    if (signal.HasTarget()) signal.Target()->Set(); // the port's close: nothing to signal
}

TEST(UPtr, RegistersOnceAndMovesWithItsTarget) {
    Target a, b;
    UPtr<Target> p;
    p.Set(&a);
    // Setting the same target again must not add a second registration, or the count would be 2.
    p.Set(&a);
    EXPECT_EQ(a.OwnerCount(), 1u);

    p.Set(&b);
    EXPECT_EQ(p.Target(), &b);
    EXPECT_EQ(a.OwnerCount(), 0u);
    EXPECT_EQ(b.OwnerCount(), 1u);

    p.Set(nullptr);
    EXPECT_FALSE(p.HasTarget());
    EXPECT_EQ(b.OwnerCount(), 0u);
}

TEST(UPtr, TakesOnlyObjectsOfItsClass) {
    Target a;
    OtherTarget other;
    DerivedTarget derived;
    UPtr<Target> p;

    p.Set(&derived);
    EXPECT_EQ(p.Target(), &derived);

    p.Set(&a);
    // An object of an unrelated class is not merely ignored: the pointer also lets go of the
    // target it had, so both counts end at 0.
    p.Set(&other);
    EXPECT_FALSE(p.HasTarget());
    EXPECT_EQ(a.OwnerCount(), 0u);
    EXPECT_EQ(other.OwnerCount(), 0u);
}

TEST(UPtr, DestroyedHolderLeavesTheList) {
    std::vector<std::string> log;
    auto target = std::make_unique<Target>();
    RecordingOwner witness("witness", log);
    target->AddOwner(&witness);
    {
        UPtr<Target> p;
        p.Set(target.get());
        EXPECT_EQ(target->OwnerCount(), 2u);
    }
    EXPECT_EQ(target->OwnerCount(), 1u);
    target.reset(); // under ASan a stale entry for the dead UPtr would show here
    EXPECT_EQ(log, (std::vector<std::string>{"witness"}));
}

TEST(UPtrObject, NotifiesLastRegisteredFirst) {
    std::vector<std::string> log;
    // The owners are declared outside the block so they are still alive when the target's
    // destructor calls them.
    RecordingOwner a("A", log), b("B", log), c("C", log);
    {
        Target target;
        target.AddOwner(&a);
        target.AddOwner(&b);
        target.AddOwner(&c);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
}

TEST(UPtrObject, RemovesTheLatestOfRepeatedRegistrations) {
    std::vector<std::string> log;
    RecordingOwner a("A", log), b("B", log), stranger("X", log);
    {
        Target target;
        target.AddOwner(&a);
        target.AddOwner(&b);
        target.AddOwner(&a);
        target.RemoveOwner(&stranger);
        EXPECT_EQ(target.OwnerCount(), 3u);
        // Which entry goes matters: dropping the first A would leave B A, and last-first
        // notification would then log A before B.
        target.RemoveOwner(&a); // the later registration: A B remain, in that order
        EXPECT_EQ(target.OwnerCount(), 2u);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
}

TEST(UPtr, CopiesAreTrackedOnTheirOwn) {
    auto target = std::make_unique<Target>();
    UPtr<Target> first;
    first.Set(target.get());
    // Each copy needs its own registration; without one it would keep pointing at the target after
    // the reset below.
    UPtr<Target> copy(first);
    UPtr<Target> assigned;
    assigned = first;
    EXPECT_EQ(target->OwnerCount(), 3u);
    { UPtr<Target> shortLived(first); }
    EXPECT_EQ(target->OwnerCount(), 3u);

    target.reset();
    EXPECT_FALSE(first.HasTarget());
    EXPECT_FALSE(copy.HasTarget());
    EXPECT_FALSE(assigned.HasTarget());
}

TEST(UPtrObject, CopyDoesNotTakeTheHolders) {
    UPtr<Target> p;
    auto original = std::make_unique<Target>();
    p.Set(original.get());
    {
        // If the copy took over the owner list, its destruction at the end of this block would
        // clear p although the original still lives.
        Target copy(*original);
        EXPECT_EQ(copy.OwnerCount(), 0u);
        Target assigned;
        assigned = *original;
        EXPECT_EQ(assigned.OwnerCount(), 0u);
    }
    EXPECT_EQ(p.Target(), original.get());
    original.reset();
    EXPECT_FALSE(p.HasTarget());
}

} // namespace
