#pragma once

// Requests across threads: a call of a member function of the queue's owner with its arguments, queued by
// any thread and run by the owner's thread when it drains the queue. A post returns at once; a send waits
// (bounded) until the call has run and gives its result.

#include "Bits256.h"
#include "Sleeper.h"
#include "UQueue.h"
#include "UString.h"
#include "UThread.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

namespace CommandQueue {

// How long a send waits for the owner's thread to run its call: far longer than a guidance cycle.
constexpr int32_t kSendBoundMilliseconds = 2000;

// The reply of one send, shared by the sender and its queued item: a sender that gave up leaves nothing
// behind that the drain could touch.
class Response {
public:
    enum : uint8_t { Waiting, Running, Withdrawn, Done };

    std::atomic<bool> Result{false};
    UEventFlag Event{nullptr, false}; // set once the call has run, or the send was withdrawn
    std::atomic<uint8_t> State{Waiting};
};

// How a send ended.
enum class SendStatus : uint8_t {
    Done,     // the call ran; its result is the send's
    Refused,  // the owner's thread does not drain, or the queue was full: nothing was queued
    TimedOut, // no answer within the bound; the call was withdrawn before it ran
};

// One queued call. The argument kind says how the member is called:
//   0 none, 1 bool, 2 byte, 3 int32, 4 double, 5 uint32, 6 text, 7 two bytes, 8 double and bool,
//   9 a 32-byte record (Bits256).
template <class T> struct Item {
    using Member = bool (T::*)();

    uint32_t Kind = 0;
    // The member in the form of its kind, kept as bytes (every member pointer of T has one size).
    alignas(Member) unsigned char Call[sizeof(Member)] = {};
    bool HasCall = false;
    alignas(8) unsigned char Area1[32] = {};
    unsigned char Area2[32] = {};
    UString Text;
    std::shared_ptr<Response> Reply; // null for a post
};

namespace detail {

template <class T, class M> Item<T> MakeItem(uint32_t kind, M member) {
    static_assert(sizeof(M) == sizeof(typename Item<T>::Member), "member pointers of one class share a size");
    Item<T> item;
    item.Kind = kind;
    item.HasCall = member != nullptr;
    std::memcpy(item.Call, &member, sizeof(M));
    return item;
}

template <class V> void Store(unsigned char* area, const V& value) {
    static_assert(std::is_trivially_copyable_v<V> && sizeof(V) <= 32, "an argument fits its area");
    std::memcpy(area, &value, sizeof(V));
}

template <class V> V Load(const unsigned char* area) {
    V value;
    std::memcpy(&value, area, sizeof(V));
    return value;
}

template <class T, class M, class... A> bool Invoke(T& owner, const Item<T>& item, A... arguments) {
    M member;
    std::memcpy(&member, item.Call, sizeof(M));
    return (owner.*member)(arguments...);
}

} // namespace detail

// Runs one item on its owner; false for a kind it does not know or an item without a member.
template <class T> bool CallItem(T& owner, const Item<T>& item) {
    using detail::Invoke;
    using detail::Load;
    if (!item.HasCall) return false;
    const unsigned char* a = item.Area1;
    switch (item.Kind) {
    case 0:
        return Invoke<T, bool (T::*)()>(owner, item);
    case 1:
        return Invoke<T, bool (T::*)(bool)>(owner, item, Load<bool>(a));
    case 2:
        return Invoke<T, bool (T::*)(uint8_t)>(owner, item, Load<uint8_t>(a));
    case 3:
        return Invoke<T, bool (T::*)(int32_t)>(owner, item, Load<int32_t>(a));
    case 4:
        return Invoke<T, bool (T::*)(double)>(owner, item, Load<double>(a));
    case 5:
        return Invoke<T, bool (T::*)(uint32_t)>(owner, item, Load<uint32_t>(a));
    case 6:
        return Invoke<T, bool (T::*)(const UString&), const UString&>(owner, item, item.Text);
    case 7:
        return Invoke<T, bool (T::*)(uint8_t, uint8_t)>(owner, item, Load<uint8_t>(a),
                                                        Load<uint8_t>(item.Area2));
    case 8:
        return Invoke<T, bool (T::*)(double, bool)>(owner, item, Load<double>(a), Load<bool>(item.Area2));
    case 9:
        return Invoke<T, bool (T::*)(Bits256)>(owner, item, Load<Bits256>(a));
    default:
        return false;
    }
}

// A refusing queue of N calls of members of T.
template <class T, unsigned N = 20> class Queue : public UQueue<Item<T>, N, 0> {
public:
    // A drain runs at most this many calls, so that a call that keeps posting itself cannot hold the
    // owner's thread for good; the rest wait for the next drain.
    static constexpr uint32_t kDrainLimit = 4 * N;

    // Posts: true when the call was queued, false when the queue was full and the call was dropped.
    bool Post(bool (T::*member)()) { return this->Push(detail::MakeItem<T>(0, member)); }
    bool Post(bool (T::*member)(bool), bool value) { return PushWith(1, member, value); }
    bool Post(bool (T::*member)(uint8_t), uint8_t value) { return PushWith(2, member, value); }
    bool Post(bool (T::*member)(int32_t), int32_t value) { return PushWith(3, member, value); }
    bool Post(bool (T::*member)(double), double value) { return PushWith(4, member, value); }
    bool Post(bool (T::*member)(uint32_t), uint32_t value) { return PushWith(5, member, value); }
    bool Post(bool (T::*member)(const UString&), const UString& text) {
        Item<T> item = detail::MakeItem<T>(6, member);
        item.Text = text;
        return this->Push(item);
    }
    bool Post(bool (T::*member)(uint8_t, uint8_t), uint8_t first, uint8_t second) {
        Item<T> item = detail::MakeItem<T>(7, member);
        detail::Store(item.Area1, first);
        detail::Store(item.Area2, second);
        return this->Push(item);
    }
    bool Post(bool (T::*member)(double, bool), double value, bool flag) {
        Item<T> item = detail::MakeItem<T>(8, member);
        detail::Store(item.Area1, value);
        detail::Store(item.Area2, flag);
        return this->Push(item);
    }
    bool Post(bool (T::*member)(Bits256), const Bits256& record) { return PushWith(9, member, record); }

    // Sends: the call's result once the owner's thread has run it; false when it was refused (see
    // SetDraining) or no answer came within the bound, status (when given) telling which.
    bool Send(bool (T::*member)(), SendStatus* status = nullptr,
              int32_t boundMilliseconds = kSendBoundMilliseconds) {
        Item<T> item = detail::MakeItem<T>(0, member);
        return SendItem(item, status, boundMilliseconds);
    }
    bool Send(bool (T::*member)(bool), bool value, SendStatus* status = nullptr,
              int32_t boundMilliseconds = kSendBoundMilliseconds) {
        return SendWith(1, member, value, status, boundMilliseconds);
    }
    bool Send(bool (T::*member)(uint8_t), uint8_t value, SendStatus* status = nullptr,
              int32_t boundMilliseconds = kSendBoundMilliseconds) {
        return SendWith(2, member, value, status, boundMilliseconds);
    }
    bool Send(bool (T::*member)(double), double value, SendStatus* status = nullptr,
              int32_t boundMilliseconds = kSendBoundMilliseconds) {
        return SendWith(4, member, value, status, boundMilliseconds);
    }

    // Whether a drain will come: sends are refused at once while it is false (the owner's thread is not
    // running). Clearing it answers the sends still waiting in the queue with false; their calls are not
    // made, while posted calls stay queued.
    void SetDraining(bool draining) {
        Guard guard(*this);
        draining_ = draining;
        if (draining) return;
        Item<T> item;
        for (uint32_t i = 0; this->Peek(i, item); ++i)
            if (item.Reply) Withdraw(*item.Reply);
    }
    bool IsDraining() const {
        Guard guard(*this);
        return draining_;
    }

    // Runs the queued calls in order on the owner, with those posted meanwhile. Gives the number run.
    uint32_t Drain(T& owner) {
        uint32_t run = 0;
        while (run<kDrainLimit&& this->Count()> 0) {
            Item<T> item = this->Pop();
            Response* reply = item.Reply.get();
            if (reply != nullptr) {
                uint8_t waiting = Response::Waiting;
                if (!reply->State.compare_exchange_strong(waiting, Response::Running)) continue; // withdrawn
            }
            const bool result = CallItem(owner, item);
            ++run;
            if (reply != nullptr) {
                reply->Result.store(result);
                reply->State.store(Response::Done);
                reply->Event.Set();
            }
        }
        return run;
    }

private:
    using Guard = std::lock_guard<const UCriticalSection>;

    template <class M, class V> bool PushWith(uint32_t kind, M member, const V& value) {
        Item<T> item = detail::MakeItem<T>(kind, member);
        detail::Store(item.Area1, value);
        return this->Push(item);
    }

    template <class M, class V>
    bool SendWith(uint32_t kind, M member, const V& value, SendStatus* status, int32_t boundMilliseconds) {
        Item<T> item = detail::MakeItem<T>(kind, member);
        detail::Store(item.Area1, value);
        return SendItem(item, status, boundMilliseconds);
    }

    static bool Withdraw(Response& reply) {
        uint8_t waiting = Response::Waiting;
        if (!reply.State.compare_exchange_strong(waiting, Response::Withdrawn)) return false;
        reply.Event.Set();
        return true;
    }

    static bool Await(Response& reply, int32_t boundMilliseconds) {
        const uint32_t bound = boundMilliseconds < 0 ? 0u : static_cast<uint32_t>(boundMilliseconds);
        return platform::CurrentSleeper().WaitFor(
            bound, [&reply](uint32_t limit) { return reply.Event.Wait(static_cast<int32_t>(limit)); });
    }

    bool SendItem(Item<T>& item, SendStatus* status, int32_t boundMilliseconds) {
        SendStatus ignored;
        SendStatus& outcome = status != nullptr ? *status : ignored;
        auto reply = std::make_shared<Response>();
        item.Reply = reply;
        {
            // Under the queue's lock, so that a stop cannot slip between the test and the push.
            Guard guard(*this);
            if (!draining_ || !this->Push(item)) {
                outcome = SendStatus::Refused;
                return false;
            }
        }
        if (!Await(*reply, boundMilliseconds)) {
            if (Withdraw(*reply)) {
                outcome = SendStatus::TimedOut;
                return false;
            }
            // The call has started (a started call is short) or the owner stopped meanwhile.
            Await(*reply, boundMilliseconds);
        }
        switch (reply->State.load()) {
        case Response::Done:
            outcome = SendStatus::Done;
            return reply->Result.load();
        case Response::Withdrawn: // by the owner's stop
            outcome = SendStatus::Refused;
            return false;
        default:
            outcome = SendStatus::TimedOut;
            return false;
        }
    }

    bool draining_ = false;
};

} // namespace CommandQueue
