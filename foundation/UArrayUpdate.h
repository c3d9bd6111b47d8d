// Owning arrays that call a notification before and after every change, and the array interface of
// tree nodes.
//
// UArrayUpdateBase keeps its UArray out of public reach: every addition, insertion, move and removal
// goes through the operations below, which call one overridable notification before the change and one
// after it. The flags the notifications return are never consulted; a notification cannot veto a change.
// Nothing here locks; notifications are plain calls on the caller's thread.
#pragma once

#include "UArray.h"

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

// The array operations of a tree node. A node that is not a list answers that it has no elements; a
// list node answers with its own notifying array, so a walk over a tree can ask any node for its
// children without knowing its class.
template <class T> class UArrayVirtualBase {
public:
    UArrayVirtualBase() = default;
    // This part has no state, so copying a node copies nothing of it.
    UArrayVirtualBase(const UArrayVirtualBase&) = default;
    UArrayVirtualBase& operator=(const UArrayVirtualBase&) = default;
    virtual ~UArrayVirtualBase() = default;

    virtual T& AddNew() { throw UArrayException_NonArray(); }
    virtual T& Add(const T&) { throw UArrayException_NonArray(); }
    // When this throws, the element is still the caller's.
    virtual T& Add(T*) { throw UArrayException_NonArray(); }
    virtual T& InsertNew(std::uint32_t) { throw UArrayException_NonArray(); }
    virtual T& Insert(std::uint32_t, const T&) { throw UArrayException_NonArray(); }
    // When this throws, the element is still the caller's.
    virtual T& Insert(std::uint32_t, T*) { throw UArrayException_NonArray(); }
    virtual void Move(std::uint32_t, std::uint32_t) {}
    virtual void RemoveAt(std::uint32_t) {}
    virtual void RemoveRange(std::uint32_t, std::uint32_t) {}
    virtual std::uint32_t Count() const { return 0; }
    virtual void Resize(std::uint32_t) {}
    virtual T& At(std::uint32_t) { throw UArrayException_NonArray(); }
    virtual void Clear() {}
};

template <class T> class UArrayUpdateBase : protected UArray<T> {
protected:
    using Array = UArray<T>;
    using Slots = typename Array::Slots;

public:
    UArrayUpdateBase() = default;
    explicit UArrayUpdateBase(std::uint32_t n) : Array(n) {}
    // A silent deep copy; Assign is the notified one.
    UArrayUpdateBase(const UArrayUpdateBase& other) : Array(other) {}
    UArrayUpdateBase& operator=(const UArrayUpdateBase&) = delete;

    // Runs after the derived parts are gone, so no override is reached: the elements go last to first
    // without any observer hearing of it.
    virtual ~UArrayUpdateBase() {
        while (Array::Count() != 0)
            Array::DeleteAt(Array::Count() - 1);
    }

    // Element i. Past the end the array grows to i + 1 with empty slots, and an empty slot is filled
    // from NewElement; neither is notified.
    T& At(std::uint32_t i) { return Fill(Slots::At(i)); }

    T& AddNew() {
        OnAdding(Array::Count());
        const std::uint32_t index = Array::Add(MakeNew());
        OnAdded(index);
        return *Slots::Get(index);
    }

    // Appends a default-constructed T given the source's value by T's assignment.
    T& Add(const T& source) {
        OnAdding(Array::Count());
        const std::uint32_t index = Array::Add(CopyOf(source));
        OnAdded(index);
        return *Slots::Get(index);
    }

    // The array takes the element. A null pointer leaves an empty slot, which is filled from NewElement
    // (without a further notification) to give an element back.
    T& Add(T* element) {
        OnAdding(Array::Count());
        const std::uint32_t index = Array::Add(element);
        OnAdded(index);
        return At(index);
    }

    // At or past the end: AddNew.
    T& InsertNew(std::uint32_t i) {
        if (i >= Array::Count()) return AddNew();
        OnInserting(i);
        T* element = Array::Insert(i, MakeNew());
        OnInserted(i);
        return *element;
    }

    // At or past the end: Add of the copy.
    T& Insert(std::uint32_t i, const T& source) {
        if (i >= Array::Count()) return Add(source);
        OnInserting(i);
        T* element = Array::Insert(i, CopyOf(source));
        OnInserted(i);
        return *element;
    }

    // At or past the end: Add of the pointer.
    T& Insert(std::uint32_t i, T* element) {
        if (i >= Array::Count()) return Add(element);
        OnInserting(i);
        Array::Insert(i, element);
        OnInserted(i);
        return At(i);
    }

    // Appends new elements (each notified) until both indexes are inside the array.
    void Move(std::uint32_t to, std::uint32_t from) {
        if (to == from) return;
        const std::uint32_t last = to > from ? to : from;
        while (Array::Count() <= last)
            AddNew();
        OnMoving(to, from);
        Slots::Move(to, from);
        OnMoved(to, from);
    }

    // Nothing at or past the end.
    void RemoveAt(std::uint32_t i) {
        if (i >= Array::Count()) return;
        OnRemoving(i);
        Array::DeleteAt(i);
        OnRemoved(i);
    }

    // Removes up to n elements one by one at i, each notified at i; cut at the end.
    void RemoveRange(std::uint32_t i, std::uint32_t n) {
        for (; n != 0 && i < Count(); --n)
            if (!RemoveOne(i)) break;
    }

    // Removes from the last down, or appends new elements, each notified.
    void Resize(std::uint32_t n) {
        while (Count() > n)
            if (!RemoveOne(Count() - 1)) break;
        while (Count() < n) {
            const std::uint32_t before = Count();
            AddNew();
            if (Count() == before) break;
        }
    }

    void Clear() { Resize(0); }

    virtual std::uint32_t Count() const { return Array::Count(); }

    // Removes every element and adds as many new ones as the source has (all notified), then replaces
    // each with a copy of the source's element by T's copy constructor, or with a new element where the
    // source slot is empty, and reports OnChanged for it. Assigning an array to itself changes nothing.
    virtual void Assign(const UArrayUpdateBase& source) {
        if (&source == this) return;
        Clear();
        Resize(source.Count());
        for (std::uint32_t i = 0; i < Array::Count(); ++i) {
            const T* from = i < source.Array::Count() ? source.Slots::Get(i) : nullptr;
            T* replacement = from ? CopyConstructed(*from) : MakeNew();
            T*& slot = Slots::Get(i);
            T* old = slot;
            slot = replacement;
            this->OnCreate(replacement);
            this->Discard(old);
            OnChanged(i);
        }
    }

protected:
    // The element that AddNew, InsertNew and the growing accessor put in the array.
    virtual T* NewElement() = 0;

    virtual bool OnChanging(std::uint32_t) { return true; }
    virtual bool OnChanged(std::uint32_t) { return true; }
    // index: the one the new element will get (the current count).
    virtual bool OnAdding(std::uint32_t index) { return OnChanging(index); }
    virtual bool OnAdded(std::uint32_t index) { return OnChanged(index); }
    virtual bool OnInserting(std::uint32_t index) { return OnChanging(index); }
    virtual bool OnInserted(std::uint32_t index) { return OnChanged(index); }
    virtual bool OnMoving(std::uint32_t, std::uint32_t from) { return OnChanging(from); }
    virtual bool OnMoved(std::uint32_t to, std::uint32_t) { return OnChanged(to); }
    // Removals do not pass through OnChanging and OnChanged.
    virtual bool OnRemoving(std::uint32_t) { return true; }
    virtual bool OnRemoved(std::uint32_t) { return true; }

    T* MakeNew() {
        T* element = NewElement();
        if (!element) throw std::bad_alloc();
        return element;
    }

private:
    // False when the removal made no progress (a Count override that disagrees with the array), so
    // the loops above cannot spin.
    bool RemoveOne(std::uint32_t i) {
        const std::uint32_t before = Array::Count();
        RemoveAt(i);
        return Array::Count() != before;
    }

    T& Fill(T*& slot) {
        if (!slot) {
            T* element = MakeNew();
            slot = element;
            this->OnCreate(element);
        }
        return *slot;
    }

    T* CopyOf(const T& source) {
        std::unique_ptr<T> element(this->Create());
        if (!element) throw std::bad_alloc();
        *element = source;
        return element.release();
    }

    T* CopyConstructed(const T& source) {
        if constexpr (std::is_copy_constructible_v<T>)
            return new T(source);
        else
            return CopyOf(source);
    }
};

// The notifying array whose new elements are default-constructed T.
template <class T> class UArrayUpdate : public UArrayUpdateBase<T> {
    using Base = UArrayUpdateBase<T>;

public:
    using Base::Base;
    UArrayUpdate() = default;
    UArrayUpdate(const UArrayUpdate& other) : Base(other) {}

    // The appends that give the new index.
    std::uint32_t AppendNew() {
        this->OnAdding(Base::Array::Count());
        const std::uint32_t index = Base::Array::Add(this->MakeNew());
        this->OnAdded(index);
        return index;
    }

    std::uint32_t Append(const T& source) {
        this->OnAdding(Base::Array::Count());
        std::unique_ptr<T> element(this->Create());
        if (!element) throw std::bad_alloc();
        *element = source;
        const std::uint32_t index = Base::Array::Add(element.release());
        this->OnAdded(index);
        return index;
    }

    // The array takes the element; a null pointer leaves an empty slot.
    std::uint32_t Append(T* element) {
        this->OnAdding(Base::Array::Count());
        const std::uint32_t index = Base::Array::Add(element);
        this->OnAdded(index);
        return index;
    }

protected:
    T* NewElement() override { return new T(); }
};
