#pragma once

// The maker's own steering-valve controller as a node of the virtual bus, for tests that steer against
// it. It announces itself, sends the messages it is asked to send periodically (17 status, 16 angle,
// 21 extended), answers the remote requests for its stored setup, stores downloads, confirms engage
// commands with its status word and moves its wheel-angle reading at the commanded rate while engaged.
// Time is the program's clock (the fake clock in tests); Service does the work of one moment.

#include "CANFrame.h"
#include "UClock.h"
#include "transport/VirtualBus.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

class SimulatedSteeringController {
public:
    explicit SimulatedSteeringController(CAN::VirtualBus& bus, uint32_t node = 0x1D01, uint32_t type = 48,
                                         uint32_t version = 7)
        : endpoint_(bus), node_(node), type_(type), version_(version) {}

    // The announcement: the type code and the version, little-endian.
    void Announce() {
        const uint8_t data[8] = {uint8_t(type_),          uint8_t(type_ >> 8),    uint8_t(type_ >> 16),
                                 uint8_t(type_ >> 24),    uint8_t(version_),      uint8_t(version_ >> 8),
                                 uint8_t(version_ >> 16), uint8_t(version_ >> 24)};
        endpoint_.Send(CAN::Frame(CAN::ID(0, node_), 0, 8, data));
    }

    // Announces itself when the program has asked who is on the bus (a remote frame of identifier 0, as
    // the listener saw it), as the real one does.
    void AnswerWhoIsThere(CAN::VirtualBus::Endpoint& listener) {
        CAN::Frame frame;
        bool asked = false;
        while (listener.Receive(frame))
            if (frame.Identifier.Value() == 0 && frame.Remote) asked = true;
        if (asked) Announce();
    }

    // Takes every frame sent to it, moves the wheel, then sends the periodic messages that are due.
    void Service() {
        const uint32_t now = TickMicroseconds();
        CAN::Frame frame;
        while (endpoint_.Receive(frame))
            Take(frame);
        if (started_) {
            const double seconds = double(uint32_t(now - lastService_)) / 1e6;
            if (Engaged()) {
                const double moved = Angle + Rate * RawPerPercentSecond * seconds;
                Angle = int16_t(std::clamp(moved, -32767.0, 32767.0));
            }
        }
        started_ = true;
        lastService_ = now;
        if (Silent) return;
        for (auto& [code, periodic] : periodic_) {
            if (uint32_t(now - periodic.last) < periodic.period * 1000u && periodic.sent) continue;
            periodic.sent = true;
            periodic.last = now;
            SendPeriodic(code);
        }
    }

    // The status word as the controller reports it.
    uint16_t Status() const {
        uint16_t status = Inputs;
        if (Engaged()) {
            status |= EngageWord;
            if (Rate > 0) status |= 0x0001;
            if (Rate < 0) status |= 0x0002;
        }
        return status;
    }
    bool Engaged() const { return EngageWord != 0 && ConfirmsEngage; }
    bool IsSending(uint16_t code) const { return periodic_.count(code) != 0; }

    // Behaviour.
    bool Silent = false;        // sends nothing at all
    bool ConfirmsEngage = true; // reports the engaged bits it is asked for
    uint16_t Inputs = 0;        // status bits 4 (override) and 5 (engage switch)
    uint16_t Error = 0;         // error word: 0x0400 fault, 0x8000 unavailable
    double RawPerPercentSecond = 10.0;

    // State the terminal set.
    int16_t Angle = 0;
    uint16_t EngageWord = 0;
    int Rate = 0;
    int16_t Target = 0;
    uint16_t LastCommand = 0; // 146 (target) or 147 (rate): the steering command taken last
    std::vector<uint16_t> Turns;
    std::vector<uint16_t> Calibrations;
    uint16_t OutputSetup[4] = {100, 60000, 1280, 0}; // Min, Max, ErrorSpan, Offset
    uint16_t Limit = 500;
    uint16_t InputSetup[4] = {10, 0, 0x8001, 0x7FFF}; // Threshold, centre, low end, high end
    uint16_t LinkedAngle[3] = {};
    uint16_t LinkedSwitch[3] = {};
    int Downloads = 0; // output setups stored
    std::vector<CAN::Frame> Received;

private:
    struct Periodic {
        uint32_t period = 0; // ms
        uint32_t last = 0;
        bool sent = false;
    };

    static uint16_t Word(const CAN::Frame& frame, int n) { return CAN::ReadLE16(frame, uint8_t(2 * n)); }

    void SendWords(uint16_t code, uint8_t length, std::initializer_list<uint16_t> words) {
        uint8_t data[8] = {};
        uint8_t at = 0;
        for (uint16_t word : words) {
            data[at++] = uint8_t(word);
            data[at++] = uint8_t(word >> 8);
        }
        endpoint_.Send(CAN::Frame(CAN::ID(code, node_), 0, length, data));
    }

    void SendPeriodic(uint16_t code) {
        switch (code) {
        case 17:
            SendWords(17, 8, {Status(), Error, uint16_t(Angle), 0});
            break;
        case 16:
            SendWords(16, 6, {uint16_t(Angle), 0, 0});
            break;
        case 21:
            SendWords(21, 8, {0, 1, 2, 3});
            break;
        default:
            break;
        }
    }

    void Take(const CAN::Frame& frame) {
        const uint32_t extension = frame.Identifier.Extension();
        const uint16_t code = frame.Identifier.Standard();
        // The module reset: the empty request to node 0 stops every periodic message.
        if (extension == 0 && code == 1 && frame.Length == 0) {
            periodic_.clear();
            return;
        }
        if (extension != node_) return;
        Received.push_back(frame);
        if (Silent) return;
        if (frame.Remote) {
            if (code == 34)
                SendWords(34, 8, {OutputSetup[0], OutputSetup[1], OutputSetup[2], OutputSetup[3]});
            if (code == 33) SendWords(33, 4, {Limit, 0});
            if (code == 32) SendWords(32, 8, {InputSetup[0], InputSetup[1], InputSetup[2], InputSetup[3]});
            return;
        }
        switch (code) {
        case 1:
            if (frame.Length == 0) {
                periodic_.clear();
            } else if (frame.Length == 4) {
                const uint16_t period = Word(frame, 0);
                if (period == 0)
                    periodic_.erase(Word(frame, 1));
                else
                    periodic_[Word(frame, 1)] = Periodic{period, 0, false};
            }
            break;
        case 145:
            EngageWord = Word(frame, 0);
            if (EngageWord == 0) Rate = 0;
            break;
        case 146:
            Target = int16_t(Word(frame, 0));
            LastCommand = 146;
            break;
        case 147:
            Rate = int8_t(frame.Data[0]);
            LastCommand = 147;
            break;
        case 149:
            Calibrations.push_back(Word(frame, 0));
            break;
        case 160:
            for (int i = 0; i < 4; ++i)
                InputSetup[i] = Word(frame, i);
            break;
        case 161:
            Limit = Word(frame, 0);
            break;
        case 162:
            for (int i = 0; i < 4; ++i)
                OutputSetup[i] = Word(frame, i);
            ++Downloads;
            break;
        case 165:
            Turns.push_back(Word(frame, 0));
            break;
        case 176:
            for (int i = 0; i < 3; ++i)
                LinkedAngle[i] = Word(frame, i);
            break;
        case 178:
            for (int i = 0; i < 3; ++i)
                LinkedSwitch[i] = Word(frame, i);
            break;
        default:
            break;
        }
    }

    CAN::VirtualBus::Endpoint endpoint_;
    uint32_t node_;
    uint32_t type_;
    uint32_t version_;
    std::map<uint16_t, Periodic> periodic_;
    bool started_ = false;
    uint32_t lastService_ = 0;
};
