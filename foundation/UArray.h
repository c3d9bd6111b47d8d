// Growable arrays: UArraySmall holds plain values or raw pointers; UArray and its layers hold element
// pointers and own the elements they point to.
//
// Both kinds grow to n + (n + 1) / 2 places for a count n and keep their block on shrinking until the
// count falls below half the capacity. The growing accessors (At) make whatever is missing; the checked
// ones (Get) throw UArrayException. Indexes and counts are 32-bit unsigned. Nothing here locks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// Misuse of a checked accessor. Carries nothing on purpose: callers only need to know it happened.
class UArrayException {};

// Thrown by tree-node views of arrays when a node is asked for array behaviour it does not have.
class UArrayException_NonArray : public UArrayException {};

// A small growable array of plain values or raw pointers. Never follows or frees what a pointer element
// points to. Places past the count are raw storage; they are zero-filled (and default-constructed, for
// types with a constructor) when they come into use.
template <class T, unsigned N = 0> class UArraySmall {
    static_assert(N == 0, "only the default layout exists");

public:
    UArraySmall() noexcept = default;

    // n elements, copied from source when given, else zero.
    explicit UArraySmall(std::uint32_t n, const T* source = nullptr) {
        SetCount(n);
        if (!source) return;
        try {
            for (std::uint32_t i = 0; i < n; ++i)
                data_[i] = source[i];
        } catch (...) {
            Clear(); // no destructor runs for a constructor that throws
            throw;
        }
    }

    UArraySmall(const UArraySmall& other) { *this = other; }

    ~UArraySmall() { Clear(); }

    // Element-by-element assignment. Built aside and swapped in, so a failed allocation leaves this
    // array as it was.
    UArraySmall& operator=(const UArraySmall& other) {
        if (this == &other) return *this;
        UArraySmall copy;
        copy.SetCount(other.count_);
        for (std::uint32_t i = 0; i < other.count_; ++i)
            copy.data_[i] = other.data_[i];
        Swap(copy);
        return *this;
    }

    std::uint32_t Count() const noexcept { return count_; }
    std::uint32_t Capacity() const noexcept { return capacity_; }

    // Grows to i + 1 when i is past the end.
    T& At(std::uint32_t i) {
        if (i >= count_) SetCount(CountThrough(i));
        return data_[i];
    }

    T& Get(std::uint32_t i) {
        if (i >= count_) throw UArrayException();
        return data_[i];
    }
    const T& Get(std::uint32_t i) const {
        if (i >= count_) throw UArrayException();
        return data_[i];
    }

    // Capacity for a count n. Saturates instead of wrapping, so the block is never smaller than n.
    static std::uint32_t GrowCapacity(std::uint32_t n) noexcept {
        const std::uint64_t c = std::uint64_t(n) + (std::uint64_t(n) + 1) / 2;
        return c > UINT32_MAX ? UINT32_MAX : std::uint32_t(c);
    }

    void SetCount(std::uint32_t n) {
        const std::uint32_t c = count_;
        if (n == c) return;
        if (n == 0) {
            Clear();
            return;
        }
        const bool haveBlock = c > 0 && data_ && capacity_ > 0;
        if (haveBlock && n < c && n >= capacity_ / 2) {
            ShrinkInPlace(n);
            return;
        }
        if (haveBlock && n > c && n <= capacity_) {
            ZeroConstruct(data_ + c, n - c);
            count_ = n;
            return;
        }
        const std::uint32_t capacity = GrowCapacity(n);
        T* block;
        try {
            block = Allocate(capacity);
        } catch (const std::bad_alloc&) {
            // Giving places up needs no memory: keep the block rather than fail a removal half-way.
            if (n < c) {
                ShrinkInPlace(n);
                return;
            }
            throw;
        }
        const std::uint32_t keep = std::min(n, c);
        try {
            if constexpr (std::is_nothrow_move_constructible_v<T> || !std::is_copy_constructible_v<T>)
                std::uninitialized_move_n(data_, keep, block);
            else
                std::uninitialized_copy_n(data_, keep, block);
        } catch (...) {
            Deallocate(block, capacity);
            throw;
        }
        try {
            ZeroConstruct(block + keep, n - keep);
        } catch (...) {
            std::destroy_n(block, keep);
            Deallocate(block, capacity);
            throw;
        }
        std::destroy_n(data_, c);
        Deallocate(data_, capacity_);
        data_ = block;
        capacity_ = capacity;
        count_ = n;
    }

    // Frees the block; an emptied array holds no memory.
    void Clear() noexcept {
        if (data_) {
            std::destroy_n(data_, count_);
            Deallocate(data_, capacity_);
        }
        data_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

    T& Add(const T& value) {
        T copy(value); // value may live in this block, which the growth can free
        SetCount(CountThrough(count_));
        T& place = data_[count_ - 1];
        place = std::move(copy);
        return place;
    }

    std::uint32_t Append(const T& value) {
        Add(value);
        return count_ - 1;
    }

    std::uint32_t AddEmpty() {
        SetCount(CountThrough(count_));
        return count_ - 1;
    }

    // Past the end the array grows to i + 1 with zero places up to i.
    T& Insert(std::uint32_t i, const T& value) {
        T copy(value); // value may live in this block
        if (i < count_) {
            SetCount(CountThrough(count_));
            std::move_backward(data_ + i, data_ + count_ - 1, data_ + count_);
        } else {
            SetCount(CountThrough(i));
        }
        data_[i] = std::move(copy);
        return data_[i];
    }

    // Shifts the rest down; a start at or past the end does nothing.
    void RemoveAt(std::uint32_t i) {
        if (i >= count_) return;
        std::move(data_ + i + 1, data_ + count_, data_ + i);
        SetCount(count_ - 1);
    }

    // A range reaching past the end is cut at the end.
    void RemoveRange(std::uint32_t i, std::uint32_t n) {
        if (count_ == 0 || n == 0 || i >= count_) return;
        n = std::min(n, count_ - i);
        std::move(data_ + i + n, data_ + count_, data_ + i);
        SetCount(count_ - n);
    }

    // Takes the element at from out and puts it at to; the others keep their order. Grows first when
    // either index is past the end.
    void Move(std::uint32_t to, std::uint32_t from) {
        if (to == from) return;
        const std::uint32_t last = std::max(to, from);
        if (last >= count_) SetCount(CountThrough(last));
        T taken(std::move(data_[from]));
        if (to < from)
            std::move_backward(data_ + to, data_ + from, data_ + from + 1);
        else
            std::move(data_ + from + 1, data_ + to + 1, data_ + from);
        data_[to] = std::move(taken);
    }

    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + count_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + count_; }

protected:
    // Count needed to hold index i; a count cannot reach 2^32.
    static std::uint32_t CountThrough(std::uint32_t i) {
        if (i == UINT32_MAX) throw std::bad_array_new_length();
        return i + 1;
    }

    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
    T* data_ = nullptr;

private:
    static T* Allocate(std::uint32_t n) { return std::allocator<T>().allocate(n); }
    static void Deallocate(T* p, std::uint32_t n) noexcept { std::allocator<T>().deallocate(p, n); }

    static void ZeroConstruct(T* p, std::uint32_t n) {
        if (n == 0) return;
        if constexpr (!std::is_trivially_default_constructible_v<T>)
            std::memset(static_cast<void*>(p), 0, std::size_t(n) * sizeof(T));
        std::uninitialized_value_construct_n(p, n);
    }

    void ShrinkInPlace(std::uint32_t n) noexcept {
        std::destroy(data_ + n, data_ + count_);
        count_ = n;
    }

    void Swap(UArraySmall& other) noexcept {
        std::swap(count_, other.count_);
        std::swap(capacity_, other.capacity_);
        std::swap(data_, other.data_);
    }
};

// Element policy that deletes but never creates.
template <class T> class UArrayAllocatorDefaultNoCreate {
public:
    void OnDelete(T*) {}
    // Through T's virtual destructor where it has one, so a derived element goes whole.
    void Delete(T* element) { delete element; }
};

template <class T> class UArrayAllocatorDefault : public UArrayAllocatorDefaultNoCreate<T> {
public:
    // Value-initialised, so a plain record without a constructor starts zeroed rather than with garbage.
    T* Create() { return new T(); }
    void OnCreate(T*) {}
};

// Owning array of element pointers. The slots are the UArraySmall base; every non-empty slot points to an
// element this array alone owns and deletes through the policy A. Empty slots are allowed anywhere.
template <class T, class A> class UArrayPtrBase : public A, public UArraySmall<T*, 0> {
public:
    using Slots = UArraySmall<T*, 0>;
    using PtrBase = UArrayPtrBase;

    UArrayPtrBase() = default;
    explicit UArrayPtrBase(std::uint32_t n) : Slots(n) {}

    // Copying slots would leave two owners of each element.
    UArrayPtrBase(const UArrayPtrBase&) = delete;
    UArrayPtrBase& operator=(const UArrayPtrBase&) = delete;

    ~UArrayPtrBase() { DeleteAll(); }

    // The slot-level Clear would drop the elements without deleting them.
    void Clear() { DeleteAll(); }

    // Owning resize: elements past the new count are deleted, last first; new slots are empty.
    void SetCount(std::uint32_t n) {
        const std::uint32_t c = this->count_;
        if (n == c) return;
        if (n == 0) {
            DeleteAll();
            return;
        }
        for (std::uint32_t i = c; i > n; --i)
            DeleteSlot(this->data_[i - 1]);
        Slots::SetCount(n);
    }

    void DeleteAt(std::uint32_t i) {
        if (i >= this->count_) return;
        DeleteSlot(this->data_[i]);
        Slots::RemoveAt(i);
    }

    // Deletes in ascending order, then closes the gap. A range past the end is cut at the end.
    void DeleteRange(std::uint32_t i, std::uint32_t n) {
        if (this->count_ == 0 || n == 0 || i >= this->count_) return;
        const std::uint32_t end = i + std::min(n, this->count_ - i);
        for (std::uint32_t j = i; j < end; ++j)
            DeleteSlot(this->data_[j]);
        Slots::RemoveRange(i, n);
    }

    // Deletes every element first to last, then frees the slot block.
    void DeleteAll() {
        for (std::uint32_t i = 0; i < this->count_; ++i)
            DeleteSlot(this->data_[i]);
        Slots::Clear();
    }

protected:
    // Empties the slot before the element goes, so no slot ever points at a deleted element.
    void DeleteSlot(T*& slot) {
        T* element = slot;
        slot = nullptr;
        if (element) {
            this->OnDelete(element);
            this->Delete(element);
        }
    }

    // Hands a pointer that could not be stored back to the policy, so ownership never leaks.
    void Discard(T* element) {
        if (element) {
            this->OnDelete(element);
            this->Delete(element);
        }
    }
};

// Owning array with deep copy and the creating accessors. A must be able to create elements.
template <class T, class A> class UArrayBase : public UArrayPtrBase<T, A> {
    using Base = UArrayPtrBase<T, A>;

public:
    using typename Base::PtrBase;
    using typename Base::Slots;

    UArrayBase() = default;
    explicit UArrayBase(std::uint32_t n) : Base(n) {}
    UArrayBase(const UArrayBase& other) : Base() { *this = other; }

    // Deep copy: each element is a new default-constructed T given the source's value by T's assignment,
    // so it is copied as T even when the source element is of a derived class. Empty slots stay empty.
    UArrayBase& operator=(const UArrayBase& other) {
        if (this == &other) return *this;
        this->DeleteAll();
        Base::SetCount(other.count_);
        for (std::uint32_t i = 0; i < other.count_; ++i) {
            const T* source = other.data_[i];
            if (!source) continue;
            T* element = NewElement();
            this->data_[i] = element;
            *element = *source;
            this->OnCreate(element);
        }
        return *this;
    }

    // Element i, growing to i + 1 and creating the element when the slot is empty.
    T& At(std::uint32_t i) { return Fill(Slots::At(i)); }

    // Element i; throws UArrayException when i is past the end, creates the element when the slot is
    // empty.
    T& Get(std::uint32_t i) { return Fill(Slots::Get(i)); }
    // Creating into an empty slot changes only the slot block, not this object.
    const T& Get(std::uint32_t i) const { return const_cast<UArrayBase*>(this)->Get(i); }

    // The array takes the element (deleting it if it cannot be stored). Gives the new index.
    std::uint32_t Add(T* element) {
        Enter(element);
        try {
            return Slots::Append(element);
        } catch (...) {
            this->Discard(element);
            throw;
        }
    }

    // As Add; gives the new last slot.
    T*& Adopt(T* element) {
        Enter(element);
        try {
            return Slots::Add(element);
        } catch (...) {
            this->Discard(element);
            throw;
        }
    }

    // The array takes the element at i (past the end it grows to i + 1 first). Gives slot i.
    T*& Insert(std::uint32_t i, T* element) {
        Enter(element);
        try {
            return Slots::Insert(i, element);
        } catch (...) {
            this->Discard(element);
            throw;
        }
    }

    T& AddNew() { return *Adopt(NewElement()); }

    T& InsertNew(std::uint32_t i) { return *Insert(i, NewElement()); }

    // Appends a copy made by T's assignment; gives the new index.
    std::uint32_t Add(const T& source) { return Add(CopyOf(source)); }

    // Appends a copy made by T's assignment; gives the new element.
    T& AddCopy(const T& source) { return *Adopt(CopyOf(source)); }

    // A new element at i given the source's value by T's assignment.
    T& Insert(std::uint32_t i, const T& source) {
        T& element = InsertNew(i);
        element = source;
        return element;
    }

private:
    T* NewElement() {
        T* element = this->Create();
        if (!element) throw std::bad_alloc();
        return element;
    }

    T* CopyOf(const T& source) {
        T* element = NewElement();
        try {
            *element = source;
        } catch (...) {
            this->Delete(element);
            throw;
        }
        return element;
    }

    void Enter(T* element) {
        if (element) this->OnCreate(element);
    }

    T& Fill(T*& slot) {
        if (!slot) {
            T* element = NewElement();
            slot = element;
            this->OnCreate(element);
        }
        return *slot;
    }
};

// The owning array used everywhere.
template <class T> class UArray : public UArrayBase<T, UArrayAllocatorDefault<T>> {
public:
    using UArrayBase<T, UArrayAllocatorDefault<T>>::UArrayBase;
};

// Owning array that never creates elements: slots are filled by the holder with elements it allocated.
template <class T> class UArrayPtr : public UArrayPtrBase<T, UArrayAllocatorDefaultNoCreate<T>> {
public:
    using UArrayPtrBase<T, UArrayAllocatorDefaultNoCreate<T>>::UArrayPtrBase;
};
