/*
 * Runs the radio's worker loop and hands it operations from other threads, one at a time. A
 * request is put into operation_ with a numbered ticket under requestLock_; the worker takes it,
 * carries it out and reports through doneOk_ and done_. Run holds the object's own lock while it
 * talks to the radio, so settings and status are given out as copies under publishLock_, which is
 * held just for the copying.
 */
#include "RadioModel.h"

#include "UPlatform.h"

#include <mutex>

RadioModel::~RadioModel() {
    Stop(StopMilliseconds);
}

// Waits first for a free slot and then for the end of the operation, both out of one allowance of
// OperationMilliseconds. True means that the operation has ended, not that it succeeded.
bool RadioModel::RunOperation(int32_t code) {
    uint32_t ticket = 0;
    uint32_t waited = 0;
    for (;; waited += 100) {
        {
            std::lock_guard<std::mutex> guard(requestLock_);
            if (operation_.load() == None) {
                ticket = ++requested_;
                ready_.store(false);
                operation_.store(code);
                break;
            }
        }
        if (waited >= OperationMilliseconds || IsTerminated() || !IsRunning()) return false;
        SleepMilliseconds(100);
    }
    // The signed difference keeps the order when the counter wraps: done 1 against ticket
    // 0xFFFFFFFF gives 2, so that ticket is finished.
    const auto done = [this, ticket] { return static_cast<int32_t>(done_.load() - ticket) >= 0; };
    for (; waited < OperationMilliseconds && !done(); waited += 100) {
        if (IsTerminated() || !IsRunning()) break;
        SleepMilliseconds(100);
    }
    if (done()) return true;
    // Given up: a request the worker has not taken yet is taken back, so it cannot run unseen later.
    std::lock_guard<std::mutex> guard(requestLock_);
    // The code alone is not enough, as a later caller may have asked for the same operation; the
    // ticket shows that the request is still this one.
    if (requested_ == ticket && operation_.load() == code) operation_.store(None);
    return false;
}

// Does not wait: 0 means that nothing was queued, any other value is the ticket to poll with
// IsDone.
uint32_t RadioModel::RequestOperation(int32_t code) {
    if (code == None || IsTerminated() || !IsRunning()) return 0;
    std::lock_guard<std::mutex> guard(requestLock_);
    if (operation_.load() != None) return 0;
    uint32_t ticket = ++requested_;
    // 0 is kept for "no request", so after a wrap the count goes on to 1.
    if (ticket == 0) ticket = ++requested_;
    ready_.store(false);
    operation_.store(code);
    return ticket;
}

bool RadioModel::IsDone(uint32_t ticket, bool* ok) const {
    if (ticket == 0) return false;
    const uint32_t done = done_.load();
    if (static_cast<int32_t>(done - ticket) < 0) return false;
    // Just the latest result is kept. Asking for ticket 4 once 5 is done gives true, but with ok
    // false.
    if (ok != nullptr) *ok = done == ticket && doneOk_.load();
    return true;
}

void RadioModel::MarkReady() {
    // Not while a request waits: it is not done yet.
    std::lock_guard<std::mutex> guard(requestLock_);
    if (operation_.load() == None) ready_.store(true);
}

int32_t RadioModel::TakeOperation(uint32_t& ticket) {
    std::lock_guard<std::mutex> guard(requestLock_);
    // Read under the same lock as the slot, so that number and operation belong together.
    ticket = requested_;
    const int32_t operation = operation_.exchange(None);
    // A set-up given before the request goes with it.
    if (operation != None && setupGiven_) {
        setup = givenSetup_;
        setupGiven_ = false;
    }
    return operation;
}

void RadioModel::PublishSetup() {
    std::lock_guard<std::mutex> guard(publishLock_);
    publishedSetup_ = setup;
}

void RadioModel::PublishStatus() {
    std::lock_guard<std::mutex> guard(publishLock_);
    publishedStatus_ = status;
}

void RadioModel::GetSetup(RadioData::Setup& out) {
    std::lock_guard<std::mutex> guard(publishLock_);
    out = publishedSetup_;
}

// GetSetup shows the new values at once, but the worker takes them over only with its next
// request, so a write must be requested after this call.
void RadioModel::SetSetup(const RadioData::Setup& in) {
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        givenSetup_ = in;
        setupGiven_ = true;
    }
    std::lock_guard<std::mutex> guard(publishLock_);
    publishedSetup_ = in;
}

void RadioModel::GetStatus(RadioData::Status& out) {
    std::lock_guard<std::mutex> guard(publishLock_);
    out = publishedStatus_;
}

bool RadioModel::Run() {
    ready_.store(false);
    std::unique_lock<UCriticalSection> guard(*this);
    PublishSetup();
    PublishStatus();
    if (!Connect()) {
        Disconnect();
        return false;
    }
    // Published again because connecting can change the settings, such as the radio type found.
    PublishSetup();
    MarkReady();
    cycle_ = 0;
    while (!IsTerminated()) {
        ReadStatus();
        PublishStatus();
        uint32_t ticket = 0;
        const int32_t operation = TakeOperation(ticket);
        bool ok = true;
        switch (operation) {
        case ReadChannelAndModulation:
            ReadChannel();
            ReadModulation();
            break;
        case ReadTable:
            ok = ReadChannelTable();
            break;
        case WriteTable:
            ok = WriteChannelTable();
            break;
        case WriteCurrentChannel:
            ok = WriteChannel();
            break;
        case WriteCurrentModulation:
            ok = WriteModulation();
            break;
        default:
            // Idle cycles come here too, where ok is not used; an unknown code is reported as done
            // but failed.
            ok = false;
            break;
        }
        if (operation != None) {
            // Settings, then result, then ticket: whoever sees the ticket in done_ must find the
            // other two already in place.
            PublishSetup();
            doneOk_.store(ok);
            done_.store(ticket);
        }
        MarkReady();
        // The loop gives up the lock only for this pause; without it, others needing the lock
        // would wait until the loop ends.
        guard.unlock();
        SleepMilliseconds(20);
        guard.lock();
        ++cycle_;
    }
    Disconnect();
    return true;
}
