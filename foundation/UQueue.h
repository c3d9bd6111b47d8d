// A fixed-size ring that hands items from one thread to another. M = 1 overwrites the oldest item
// when full, M = 0 refuses the new one. Every operation runs under the queue's lock and none waits
// while holding it; consumers wait on the queue's event, which is set while items are held.
#pragma once

#include "UThread.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

template <class T, unsigned N, int M> class UQueue : protected UCriticalSection, protected UEventFlag {
    static_assert(N > 0 && N < 0x80000000u, "a queue holds at least one item and indexes fit in 32 bits");
    static_assert(M == 0 || M == 1, "M is 1 (overwrite the oldest) or 0 (refuse when full)");

public:
    UQueue() : UCriticalSection(), UEventFlag(nullptr, false), items_(new T[N]()) { Clear(); }
    ~UQueue() override = default;
    UQueue(const UQueue&) = delete;
    UQueue& operator=(const UQueue&) = delete;

    void Clear() {
        Guard guard(*this);
        count_ = 0;
        write_ = 0;
        read_ = 0;
        UEventFlag::Reset();
    }

    std::uint32_t Count() const {
        Guard guard(*this);
        return count_;
    }

    std::uint32_t FreeCount() const {
        Guard guard(*this);
        return N - count_;
    }

    // False only when the queue is full and refuses.
    bool Push(const T& item) {
        Guard guard(*this);
        if (count_ < N) {
            items_[write_] = item;
            write_ = Advance(write_, 1);
            ++count_;
            UEventFlag::Set();
            return true;
        }
        if constexpr (M == 1) {
            items_[write_] = item;
            write_ = Advance(write_, 1);
            read_ = write_;
            return true;
        }
        return false;
    }

    // True when all n items were taken. Overwriting, only the last N of a longer block are kept;
    // refusing, only what fits is taken.
    bool PushBlock(const T* items, std::uint32_t n) {
        if (items == nullptr || n == 0) return false;
        Guard guard(*this);
        if constexpr (M == 1) {
            if (n > N) {
                items += n - N;
                n = N;
            }
            CopyIn(items, n);
            count_ += n;
            if (count_ > N) {
                read_ = write_;
                count_ = N;
            }
            UEventFlag::Set();
            return true;
        } else {
            const std::uint32_t take = std::min(n, N - count_);
            if (take == 0) return false;
            CopyIn(items, take);
            count_ += take;
            UEventFlag::Set();
            return take == n;
        }
    }

    // The oldest item; a value-initialised (all-zero) item when the queue is empty.
    T Pop() {
        Guard guard(*this);
        if (count_ == 0) return T{};
        T item = items_[read_];
        read_ = Advance(read_, 1);
        --count_;
        // Empty again: a consumer waiting on the event must not be woken for nothing.
        if (count_ == 0) UEventFlag::Reset();
        return item;
    }

    // Copies the i-th oldest item; false when fewer than i + 1 are held.
    bool Peek(std::uint32_t i, T& destination) const {
        Guard guard(*this);
        if (i >= count_) return false;
        destination = items_[Advance(read_, i)];
        return true;
    }

    // Drops up to n of the oldest items.
    void Discard(std::uint32_t n) {
        Guard guard(*this);
        n = std::min(n, count_);
        read_ = Advance(read_, n);
        count_ -= n;
        if (count_ == 0) UEventFlag::Reset();
    }

    // True when items arrived within the time-out (-1: no limit).
    using UEventFlag::Wait;

private:
    using Guard = std::lock_guard<const UCriticalSection>;

    // step is at most N, so one subtraction wraps it.
    static std::uint32_t Advance(std::uint32_t place, std::uint32_t step) {
        const std::uint32_t next = place + step;
        return next >= N ? next - N : next;
    }

    // n is at most N: at most two pieces, the second from place 0.
    void CopyIn(const T* items, std::uint32_t n) {
        const std::uint32_t first = std::min(n, N - write_);
        std::copy(items, items + first, items_.get() + write_);
        std::copy(items + first, items + n, items_.get());
        write_ = Advance(write_, n);
    }

    std::unique_ptr<T[]> items_;
    std::uint32_t count_ = 0;
    std::uint32_t write_ = 0;
    std::uint32_t read_ = 0;
};
