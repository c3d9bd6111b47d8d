#pragma once

// A receiver on a pseudo-terminal with the fake clock: its command sequences run to their end as the
// guidance cycle would run them, and what the port wrote comes back in groups split by the pauses.

#include "GPSOEM.h"
#include "PortMap.h"
#include "PortRecorder.h"
#include "PseudoTerminal.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ReceiverCommandTest : public ::testing::Test {
protected:
    static constexpr uint8_t PortNumber = 14;

    void SetUp() override {
        ASSERT_FALSE(pty_.Path().empty());
        map_.Set(PortNumber, pty_.Path());
        clock_.SetMonotonicMicroseconds(50000000);
        port_.settings = UCommPortSetup(PortNumber, 115200);
        ASSERT_TRUE(port_.Open(PortNumber, 115200, 0));
        receiver_.SetPort(&port_);
        recorder_.Mark();
    }
    void TearDown() override { port_.Close(); }

    // Services the port's sequences every 50 ms of the fake clock until none is left; the groups written.
    std::vector<std::string> Run() {
        Drive();
        return recorder_.TakeGroups();
    }
    // The same as one text.
    std::string RunText() {
        Drive();
        return recorder_.Take();
    }
    void Drive() {
        for (int i = 0; i < 4000 && receiver_.CommandsBusy(); ++i) {
            clock_.Advance(50000);
            receiver_.ServiceCommands();
        }
        EXPECT_FALSE(receiver_.CommandsBusy());
    }
    // The result the last operation's sequence ended with; -1 while it has not ended.
    int LastResult() {
        const auto result = std::make_shared<int>(-1);
        receiver_.WhenCommandDone([result](bool ok) { *result = ok ? 1 : 0; });
        return *result;
    }
    // The peer's reply, once it has reached the port's ring.
    void Reply(const std::string& bytes) {
        const uint32_t before = port_.BytesAvailable();
        pty_.Send(bytes);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (port_.BytesAvailable() < before + bytes.size() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_GE(port_.BytesAvailable(), before + bytes.size());
    }

    Pty pty_;
    PtyDrain drain_{pty_.Master()};
    platform::PortMap map_;
    platform::ScopedPortMap installedMap_{map_};
    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installedClock_{clock_};
    PortRecorder recorder_{clock_, PortNumber};
    GPS::Port port_;
    GPS::OEM receiver_;
};
