#pragma once

// A tractor's ISO steering interface of the MT kind as a node of the virtual bus: at address 240 it sends
// its status to the terminal's steering driver (address 28) every 100 ms, the reported curvature and a
// status word, and keeps the last command it was sent (the demanded curvature and whether it is engaged).
// Time is the program's clock (the fake clock in tests); Service does the work of one moment.

#include "CANFrame.h"
#include "ISOModule.h"
#include "UClock.h"
#include "transport/VirtualBus.h"

#include <cstdint>

class SimulatedIsoSteering {
public:
    static constexpr uint8_t kAddress = 240;
    static constexpr uint8_t kDriverAddress = 28;
    static constexpr uint32_t kStatusMicroseconds = 100000;

    explicit SimulatedIsoSteering(CAN::VirtualBus& bus) : endpoint_(bus) {}

    // Takes the commands sent to it, then its status when one is due.
    void Service() {
        CAN::Frame frame;
        while (endpoint_.Receive(frame))
            Take(frame);
        const uint32_t now = TickMicroseconds();
        if (Silent || (sent_ && uint32_t(now - last_) < kStatusMicroseconds)) return;
        sent_ = true;
        last_ = now;
        ++Statuses;
        const uint16_t code = uint16_t((Curvature + 8032) * 4);
        const uint8_t data[8] = {0xF0, 0x20, uint8_t(code >> 8), uint8_t(code), uint8_t(Status >> 8),
                                 uint8_t(Status), 0xFF, 0xFF};
        endpoint_.Send(CAN::Frame(CAN::ISO::MakeId(6, CAN::ISO::kPfProprietaryA, kDriverAddress, kAddress), 0,
                                  8, data));
    }

    // What it reports.
    int16_t Curvature = 0; // 1/km
    uint16_t Status = 0;   // bits: 14 lockout, 12, 10 communication, 6 system ready, 4 inching, 0-3 gear
    bool Silent = false;
    int Statuses = 0; // sent so far

    // What it was sent last.
    uint16_t CommandCode = 0;
    bool CommandEngaged = false;
    int Commands = 0;

private:
    void Take(const CAN::Frame& frame) {
        const CAN::ID id = frame.Identifier;
        if (frame.Remote || id.PduFormat() != CAN::ISO::kPfProprietaryA || id.PduSpecific() != kAddress ||
            frame.Length < 5 || frame.Data[0] != 0xF0 || frame.Data[1] != 0x1F)
            return;
        CommandCode = uint16_t(frame.Data[2] << 8 | frame.Data[3]);
        CommandEngaged = frame.Data[4] == 0xFD;
        ++Commands;
    }

    CAN::VirtualBus::Endpoint endpoint_;
    bool sent_ = false;
    uint32_t last_ = 0;
};
