#include "RadioModel.h"

#include "UPlatform.h"

#include <mutex>

RadioModel::~RadioModel() {
    Stop(StopMilliseconds);
}

bool RadioModel::RunOperation(int32_t code) {
    ready_.store(false);
    operation_.store(code);
    for (uint32_t waited = 0; waited < OperationMilliseconds; waited += 100) {
        if (ready_.load()) return true;
        if (IsTerminated() || !IsRunning()) return false;
        SleepProcessing(0.1);
    }
    return ready_.load();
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
    ready_.store(true);
    cycle_ = 0;
    while (!IsTerminated()) {
        ReadStatus();
        switch (operation_.load()) {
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
        operation_.store(None);
        ready_.store(true);
        guard.unlock();
        SleepMilliseconds(20);
        guard.lock();
        ++cycle_;
    }
    Disconnect();
    return true;
}
