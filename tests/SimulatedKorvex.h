#pragma once

// The multi-purpose controller's register protocol as a scripted box speaks it: read requests answered
// from its parameter and live tables, every write echoed and kept. KorvexTest (modules/KorvexBox.h) scripts
// a box on its own fixture's endpoint with it; SimulatedKorvex is a box of its own on the virtual bus, for
// tests that run the guidance thread against it.

#include "CANFrame.h"
#include "CANModule.h"
#include "transport/VirtualBus.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One (register, value) pair of a frame to the box; a read request has no value.
struct RegisterPair {
    uint16_t reg;
    uint16_t value;
    bool read;
    friend bool operator==(const RegisterPair& a, const RegisterPair& b) {
        return a.reg == b.reg && a.value == b.value && a.read == b.read;
    }
};

inline uint16_t BE16(const CAN::Frame& frame, uint8_t at) {
    return uint16_t(frame.Data[at] << 8 | frame.Data[at + 1]);
}

inline std::vector<RegisterPair> PairsOf(const CAN::Frame& frame) {
    if (frame.Length == 2) return {{BE16(frame, 0), 0, true}};
    std::vector<RegisterPair> pairs;
    for (uint8_t at = 0; at + 4 <= frame.Length; at += 4)
        pairs.push_back({BE16(frame, at), BE16(frame, uint8_t(at + 2)), false});
    return pairs;
}

// The box address a frame of the terminal goes to; -1 when it goes to no box.
inline int KorvexAddressOf(const CAN::Frame& frame) {
    const uint32_t id = frame.Identifier.Value();
    return (id & 0xFFFF00FF) == 0x03EF001C ? int((id >> 8) & 0xFF) : -1;
}

// A box's answer to one frame of the terminal: the reads from its tables (parameters in space 0x4, else
// live values), the writes echoed when echo; each write is appended to taken when taken is given.
inline std::vector<CAN::Frame> KorvexAnswers(const CAN::Frame& frame, uint8_t address,
                                             const std::map<uint16_t, uint16_t>& parameters,
                                             const std::map<uint16_t, uint16_t>& live, bool echo,
                                             std::vector<RegisterPair>* taken) {
    const auto valueOf = [](const std::map<uint16_t, uint16_t>& table, uint16_t index) {
        const auto found = table.find(index);
        return found != table.end() ? found->second : uint16_t(0);
    };
    std::vector<uint8_t> reply;
    for (const RegisterPair& pair : PairsOf(frame)) {
        uint16_t value = pair.value;
        if (pair.read) {
            const uint16_t index = pair.reg & 0x0FFF;
            value = (pair.reg & 0xF000) == 0x4000 ? valueOf(parameters, index) : valueOf(live, index);
        } else if (taken != nullptr) {
            taken->push_back(pair);
        }
        if (pair.read || echo)
            reply.insert(reply.end(), {uint8_t(pair.reg >> 8), uint8_t(pair.reg), uint8_t(value >> 8), uint8_t(value)});
    }
    std::vector<CAN::Frame> frames;
    for (size_t at = 0; at < reply.size(); at += 8)
        frames.emplace_back(CAN::ID(0x03EF1C00u | address), 0, uint8_t(std::min<size_t>(8, reply.size() - at)),
                            reply.data() + at);
    return frames;
}

// The pairs of one frame the box sends by itself (at most two).
inline CAN::Frame KorvexReport(uint8_t address, std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
    std::vector<uint8_t> bytes;
    for (const auto& [reg, value] : pairs)
        if (bytes.size() < 8)
            bytes.insert(bytes.end(), {uint8_t(reg >> 8), uint8_t(reg), uint8_t(value >> 8), uint8_t(value)});
    return CAN::Frame(CAN::ID(0x03EF1C00u | address), 0, uint8_t(bytes.size()), bytes.data());
}

// A box of its own on the virtual bus. Set its tables before it is served; any thread may serve it and
// read what it took.
class SimulatedKorvex {
public:
    explicit SimulatedKorvex(CAN::VirtualBus& bus, uint8_t address = 0x80) : endpoint_(bus), address_(address) {}

    // The address claim by the box's NAME.
    void Claim() {
        const uint64_t name = CAN::Names::Korvex;
        uint8_t data[8];
        for (int i = 0; i < 8; ++i)
            data[i] = uint8_t(name >> (8 * i));
        endpoint_.Send(CAN::Frame(CAN::ID(0x18EEFF00u | address_), 0, 8, data));
    }
    // Answers every frame it heard since the last time.
    void Service() {
        std::lock_guard<std::mutex> guard(lock_);
        CAN::Frame frame;
        while (endpoint_.Receive(frame)) {
            if (KorvexAddressOf(frame) != address_) continue;
            for (const RegisterPair& pair : PairsOf(frame))
                if (!pair.read && pair.reg == kMarkerWrite) markerAsked_ = true;
            for (const CAN::Frame& answer : KorvexAnswers(frame, address_, Parameters, LiveValues, true, &taken_))
                endpoint_.Send(answer);
        }
        // The box reports its configuration marker once the terminal has set it.
        if (markerAsked_) {
            markerAsked_ = false;
            endpoint_.Send(KorvexReport(address_, {{kMarkerLive, 1}}));
        }
    }
    std::vector<RegisterPair> Taken() const {
        std::lock_guard<std::mutex> guard(lock_);
        return taken_;
    }
    // The values written to one register, in order.
    std::vector<uint16_t> ValuesOf(uint16_t reg) const {
        std::vector<uint16_t> values;
        for (const RegisterPair& pair : Taken())
            if (pair.reg == reg) values.push_back(pair.value);
        return values;
    }

    // A box in no application mode (the service box) with its serial number and the current gains
    // first, first + 1, ... of registers 0x5012 + 2 i.
    void AsServiceBox(uint32_t serial, uint16_t firstGain) {
        Parameters[86] = 0;
        Parameters[4] = uint16_t(serial & 0xFFFF);
        Parameters[5] = uint16_t(serial >> 16);
        for (uint16_t i = 0; i < 8; ++i)
            Parameters[uint16_t(18 + 2 * i)] = uint16_t(firstGain + i);
    }

    std::map<uint16_t, uint16_t> Parameters;
    std::map<uint16_t, uint16_t> LiveValues;

private:
    static constexpr uint16_t kMarkerWrite = 0x1000 | 11;
    static constexpr uint16_t kMarkerLive = 11;

    CAN::VirtualBus::Endpoint endpoint_;
    uint8_t address_;
    mutable std::mutex lock_;
    std::vector<RegisterPair> taken_;
    bool markerAsked_ = false;
};

// The box served by a thread of its own, as a device answers, from Start until it goes.
class ServedKorvex : public SimulatedKorvex {
public:
    using SimulatedKorvex::SimulatedKorvex;
    ~ServedKorvex() { Stop(); }
    void Start() {
        device_ = std::thread([this] {
            while (!stop_) {
                Service();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (device_.joinable()) device_.join();
    }

private:
    std::thread device_;
    std::atomic<bool> stop_{false};
};
