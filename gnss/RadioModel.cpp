#include "RadioModel.h"

#include "UPlatform.h"

#include <mutex>

RadioModel::~RadioModel() {
    Stop(StopMilliseconds);
}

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
        SleepProcessing(0.1);
    }
    const auto done = [this, ticket] { return static_cast<int32_t>(done_.load() - ticket) >= 0; };
    for (; waited < OperationMilliseconds && !done(); waited += 100) {
        if (IsTerminated() || !IsRunning()) break;
        SleepProcessing(0.1);
    }
    if (done()) return true;
    // Given up: a request the worker has not taken yet is taken back, so it cannot run unseen later.
    std::lock_guard<std::mutex> guard(requestLock_);
    if (requested_ == ticket && operation_.load() == code) operation_.store(None);
    return false;
}

void RadioModel::MarkReady() {
    // Not while a request waits: it is not done yet.
    std::lock_guard<std::mutex> guard(requestLock_);
    if (operation_.load() == None) ready_.store(true);
}

int32_t RadioModel::TakeOperation(uint32_t& ticket) {
    std::lock_guard<std::mutex> guard(requestLock_);
    ticket = requested_;
    return operation_.exchange(None);
}

void RadioModel::GetSetup(RadioData::Setup& out) {
    std::lock_guard<UCriticalSection> guard(*this);
    out = setup;
}

void RadioModel::SetSetup(const RadioData::Setup& in) {
    std::lock_guard<UCriticalSection> guard(*this);
    setup = in;
}

void RadioModel::GetStatus(RadioData::Status& out) {
    std::lock_guard<UCriticalSection> guard(*this);
    out = status;
}

bool RadioModel::Run() {
    ready_.store(false);
    std::unique_lock<UCriticalSection> guard(*this);
    if (!Connect()) {
        Disconnect();
        return false;
    }
    MarkReady();
    cycle_ = 0;
    while (!IsTerminated()) {
        ReadStatus();
        uint32_t ticket = 0;
        const int32_t operation = TakeOperation(ticket);
        switch (operation) {
        case ReadChannelAndModulation:
            ReadChannel();
            ReadModulation();
            break;
        case ReadTable:
            ReadChannelTable();
            break;
        case WriteTable:
            WriteChannelTable();
            break;
        case WriteCurrentChannel:
            WriteChannel();
            break;
        case WriteCurrentModulation:
            WriteModulation();
            break;
        default:
            break;
        }
        if (operation != None) done_.store(ticket);
        MarkReady();
        guard.unlock();
        SleepMilliseconds(20);
        guard.lock();
        ++cycle_;
    }
    Disconnect();
    return true;
}
