#pragma once

// Stand-ins for the CAN tests: a port that records what modules send, own-bus and ISO modules that
// record what reaches them, and a fixture whose clock only moves when told.

#include "CANModule.h"
#include "CANPort.h"
#include "TimeSource.h"
#include "transport/Transport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class RecordingPort : public CAN::Port {
public:
    bool Send(const CAN::Frame& frame) override {
        Sent.push_back(frame);
        Disengage.push_back(CAN::DisengageScope::Active());
        return SendResult;
    }
    bool AddFilter(CAN::ID identifier) override {
        Added.push_back(identifier);
        return true;
    }
    bool RemoveFilter(CAN::ID identifier) override {
        Removed.push_back(identifier);
        return true;
    }

    std::vector<CAN::Frame> Sent;
    // Whether each frame was sent as a disengage.
    std::vector<bool> Disengage;
    std::vector<CAN::ID> Added;
    std::vector<CAN::ID> Removed;
    bool SendResult = true;
};

class TestOwnModule : public CAN::Module_Ordanix {
public:
    explicit TestOwnModule(uint64_t type = 0) : type_(type) {}
    uint64_t TypeCode() override { return type_; }
    bool Start() override {
        ++Starts;
        return true;
    }
    bool Receive(const CAN::Frame& frame) override {
        Received.push_back(frame);
        return true;
    }
    void OnDiscovered() override { ++Discovered; }

    int Starts = 0;
    int Discovered = 0;
    std::vector<CAN::Frame> Received;

private:
    uint64_t type_;
};

class TestIsoModule : public CAN::Module_ISO {
public:
    explicit TestIsoModule(uint64_t name = 0) : name_(name) {}
    uint64_t TypeCode() override { return name_; }
    bool Receive(const CAN::Frame& frame) override {
        Received.push_back(frame);
        return true;
    }
    bool Update() override {
        ++Updates;
        return true;
    }

    int Updates = 0;
    std::vector<CAN::Frame> Received;

private:
    uint64_t name_;
};

// The clock starts at 100 s, so that a tick of 0 (never) stays apart from now.
class FakeClockTest : public ::testing::Test {
protected:
    FakeClockTest() : scoped_(clock_) { clock_.SetMonotonicMicroseconds(100000000); }
    void AdvanceMs(uint64_t milliseconds) { clock_.Advance(milliseconds * 1000); }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource scoped_;
};
