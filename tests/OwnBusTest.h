#pragma once

// A bus coordinator with its two role nodes on the virtual bus, the module drivers' factory installed,
// guidance data with one vehicle and one implement, the fake clock and the recording sleeper. A test
// endpoint on the same bus hears every frame the program sends, stamped with the time it went out, and
// sends what a device would.

#include "CANFrame.h"
#include "CANTestDoubles.h"
#include "ControlNode.h"
#include "Cordavik.h"
#include "CurrentSetup.h"
#include "GuideModel.h"
#include "ModuleFactory.h"
#include "Sleeper.h"
#include "UClock.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Role nodes that count their nav filter resets.
class TestVehicleNode : public ControlNode_Vehicle {
public:
    void ResetNavAttitude() override { ++NavResets; }
    int NavResets = 0;
};

class TestImplementNode : public ControlNode_Implement {
public:
    void ResetNavAttitude() override { ++NavResets; }
    int NavResets = 0;
};

// A frame the program sent, and when (milliseconds of the fake clock since the fixture began).
struct HeardFrame {
    uint32_t ms;
    CAN::Frame frame;
};

class OwnBusTest : public FakeClockTest {
protected:
    static constexpr uint32_t kCycleMs = 20;

    OwnBusTest() : sleeper_(&clock_), scopedSleeper_(sleeper_) {
        CAN::TransportSelection::SelectVirtualBus(bus_);
        previousFactory_ = CAN::Module_Ordanix::SetFactory(nullptr);
        CAN::Ordanix::InstallModuleFactory();
        data_.Vehicles.At(0);
        data_.Implements.At(0);
        previousData_ = GuideModel::SetInstance(&data_);
        // The drivers read these records as the guidance engine's working copies.
        CAN::CurrentSetup::Install(&data_.Vehicles.At(0).Setup(), &data_.Implements.At(0).Setup());
        beeps_.clear();
        previousBeeper_ = ControlNode::SetBeeper(&RecordBeep);
        start_ = TickMicroseconds();
        coordinator_ = std::make_unique<Cordavik>(vehicle_, implement_);
    }
    ~OwnBusTest() override {
        coordinator_.reset();
        ControlNode::SetBeeper(previousBeeper_);
        CAN::CurrentSetup::Install(nullptr, nullptr);
        GuideModel::SetInstance(previousData_);
        CAN::Module_Ordanix::SetFactory(previousFactory_);
        CAN::TransportSelection::Clear();
    }

    VehicleSetup& Vehicle() { return data_.Vehicles.Current().Setup(); }
    ImplementSetup& Implement() { return data_.Implements.Current().Setup(); }

    uint32_t NowMs() const { return uint32_t(TickMicroseconds() - start_) / 1000; }

    // One service of the coordinator, then whatever the bus carried is heard.
    void Service() {
        coordinator_->Service();
        Listen();
    }
    // Cycles of 20 ms (or cycleMs) for a while: the clock moves, the devices answer, the coordinator
    // serves.
    void Run(uint32_t milliseconds, uint32_t cycleMs = kCycleMs) {
        for (uint32_t done = 0; done < milliseconds; done += cycleMs) {
            AdvanceMs(cycleMs);
            if (devices_) devices_();
            Service();
        }
    }
    // The coordinator opened its transport and went through its first reset.
    void Open() {
        Service();
        heard_.clear();
    }
    // Frames the program sent since the last look, in order.
    void Listen() {
        CAN::Frame frame;
        while (device_.Receive(frame))
            heard_.push_back(HeardFrame{NowMs(), frame});
    }
    std::vector<HeardFrame> Take() {
        Listen();
        std::vector<HeardFrame> frames;
        frames.swap(heard_);
        return frames;
    }
    // Only the frames of one identifier.
    std::vector<HeardFrame> TakeOf(CAN::ID identifier) {
        std::vector<HeardFrame> frames;
        for (const HeardFrame& heard : Take())
            if (heard.frame.Identifier == identifier) frames.push_back(heard);
        return frames;
    }
    void Send(CAN::ID identifier, std::initializer_list<uint8_t> bytes) {
        uint8_t data[8] = {};
        uint8_t length = 0;
        for (uint8_t byte : bytes)
            if (length < 8) data[length++] = byte;
        device_.Send(CAN::Frame(identifier, 0, length, data));
    }
    // An own-bus announcement of a type code from a node.
    void Announce(uint32_t node, uint32_t type, uint32_t version = 7) {
        Send(CAN::ID(0, node),
             {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24), uint8_t(version),
              uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24)});
    }

    // The index-th own-bus module that is a T.
    template <class T> T* OwnModule(uint32_t index = 0) {
        auto& modules = coordinator_->OwnBus().Modules();
        for (uint32_t i = 0; i < modules.Count(); ++i)
            if (T* module = dynamic_cast<T*>(modules.Get(i)); module != nullptr && index-- == 0)
                return module;
        return nullptr;
    }

    static bool RecordBeep(int kind) {
        beeps_.push_back(kind);
        return true;
    }

    platform::RecordingSleeper sleeper_;
    platform::ScopedSleeper scopedSleeper_;
    CAN::VirtualBus bus_;
    CAN::VirtualBus::Endpoint device_{bus_};
    GuideModel data_;
    TestVehicleNode vehicle_;
    TestImplementNode implement_;
    std::unique_ptr<Cordavik> coordinator_;
    std::vector<HeardFrame> heard_;
    // What the simulated devices do in each cycle, before the coordinator serves.
    std::function<void()> devices_;
    inline static std::vector<int> beeps_;

private:
    GuideModel* previousData_ = nullptr;
    CAN::Module_Ordanix::Factory previousFactory_ = nullptr;
    ControlNode::Beeper previousBeeper_ = nullptr;
    uint32_t start_ = 0;
};

// The words of a frame's data, little-endian.
inline std::vector<uint16_t> Words(const CAN::Frame& frame) {
    std::vector<uint16_t> words;
    for (uint8_t i = 0; i + 1 < frame.Length; i += 2)
        words.push_back(CAN::ReadLE16(frame, i));
    return words;
}

inline std::vector<uint8_t> Bytes(const CAN::Frame& frame) {
    return std::vector<uint8_t>(frame.Data, frame.Data + frame.Length);
}

// One frame of a golden list: when it went out, its identifier and its data (a remote request has none).
struct GoldenFrame {
    uint32_t ms;
    uint32_t id;
    std::vector<uint8_t> bytes;
    bool remote = false;
};

// The frames heard, compared one by one with the golden list.
inline void ExpectFrames(const std::vector<HeardFrame>& heard, const std::vector<GoldenFrame>& golden) {
    EXPECT_EQ(heard.size(), golden.size());
    for (size_t i = 0; i < std::min(heard.size(), golden.size()); ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i << " at " << heard[i].ms << " ms");
        EXPECT_EQ(heard[i].ms, golden[i].ms);
        EXPECT_EQ(heard[i].frame.Identifier.Value(), golden[i].id)
            << std::hex << heard[i].frame.Identifier.Value();
        EXPECT_EQ(heard[i].frame.Remote, golden[i].remote ? 1 : 0);
        EXPECT_EQ(Bytes(heard[i].frame), golden[i].bytes);
    }
}

// The frames of one own-bus node (their extension is the node number).
inline std::vector<HeardFrame> OfNode(const std::vector<HeardFrame>& heard, uint32_t node) {
    std::vector<HeardFrame> frames;
    for (const HeardFrame& frame : heard)
        if (frame.frame.Identifier.Extension() == node) frames.push_back(frame);
    return frames;
}
