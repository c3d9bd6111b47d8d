// Owner-tracked pointers: a UPtr never outlives the object it points to. The object keeps a list of
// the holders that point at it and clears each of them when it is destroyed.
//
// Nothing here locks: a holder, its target and the target's holder list are used on one thread or
// under one lock held by their user.
#pragma once

#include "UArray.h"

#include <cstdint>
#include <type_traits>

class UPtrObject;

// A holder of a pointer to a UPtrObject.
class UPtrOwner {
public:
    // Points the holder at object (nullptr clears it).
    virtual void Set(UPtrObject* object) = 0;
    // The target is going away. With dying set the holder must not call back into the target's list.
    virtual void OnTargetDestroyed(UPtrObject* object, bool dying) = 0;
    virtual ~UPtrOwner() = default;
};

// Base of objects that owner-tracked pointers may point to.
class UPtrObject {
public:
    UPtrObject() noexcept = default;
    // A copy starts with no holders: the holders point at the original, not at the copy.
    UPtrObject(const UPtrObject&) noexcept {}
    UPtrObject& operator=(const UPtrObject&) noexcept { return *this; }

    // Registers a holder; the same holder may be registered more than once.
    void AddOwner(UPtrOwner* owner);
    // Drops the most recent registration of owner; nothing when it is not registered.
    virtual void RemoveOwner(UPtrOwner* owner);
    // Tells every holder, last registered first, that the object is gone.
    virtual ~UPtrObject();

    std::uint32_t OwnerCount() const noexcept { return owners_.Count(); }

private:
    UArraySmall<UPtrOwner*> owners_;
};

// A pointer to a T that reads as empty once the T is destroyed.
template <class T, unsigned N = 0> class UPtr : public UPtrOwner {
    static_assert(N == 0, "only the default layout exists");
    static_assert(std::is_base_of_v<UPtrObject, T>, "the target must derive from UPtrObject");

public:
    UPtr() noexcept = default;
    // A copy registers itself with the same target, so each copy is cleared on its own.
    UPtr(const UPtr& other) : UPtrOwner() { Set(other.target_); }
    UPtr& operator=(const UPtr& other) {
        if (this != &other) Set(other.target_);
        return *this;
    }
    ~UPtr() override { Detach(); }

    // Targets object when it is a T; anything else (or nullptr) leaves the pointer empty.
    void Set(UPtrObject* object) override {
        T* candidate = object ? dynamic_cast<T*>(object) : nullptr;
        if (candidate == target_) return;
        Detach();
        target_ = nullptr;
        if (candidate) {
            candidate->AddOwner(this);
            target_ = candidate;
        }
    }

    void OnTargetDestroyed(UPtrObject*, bool dying) override {
        if (!dying) Detach();
        target_ = nullptr;
    }

    // Drops the registration with the target; the target field is left for the caller.
    void Detach() noexcept {
        if (target_) static_cast<UPtrObject*>(target_)->RemoveOwner(this);
    }

    bool HasTarget() const noexcept { return target_ != nullptr; }
    T* Target() const noexcept { return target_; }

private:
    T* target_ = nullptr;
};
