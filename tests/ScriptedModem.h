#pragma once

// A correction radio played on the far end of a pseudo-terminal: the radio answers what it was sent in
// the Satel text or the ADL/XDL and PDL packet command sets, and a sleeper lets it answer at each pause of
// the thread that talks to it, so that every exchange is decided by what was written, not by timing.

#include "PortRecorder.h"
#include "PseudoTerminal.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UComm.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

enum class RadioKind { Satel, Adl, Pdl };

// A radio that answers what it was sent. It is driven from the model's pauses: every pause first lets
// it answer everything written so far.
class FakeRadio {
public:
    explicit FakeRadio(RadioKind kind) : kind_(kind) { memory_.fill(0); }

    // The reply to the bytes written since the last call.
    std::string Take(const std::string& bytes) {
        std::string reply;
        for (const char c : bytes)
            reply += TakeByte(static_cast<uint8_t>(c));
        return reply;
    }

    RadioKind kind_;
    std::array<uint8_t, 256> memory_;
    std::map<uint8_t, uint64_t> values; // binary command -> reply value
    std::vector<std::string> texts;     // Satel commands received
    std::vector<std::string> packets;   // binary packets received, checksum left out, as hex
    int badChecksums = 0;
    std::map<std::string, std::string> answers{{"SL@R?", "-110"}, {"SL$F?", "3"}, {"SL&F?", "450.125"},
                                               {"SL&W?", "12.5"}, {"SL@S?", "1"}, {"SL%F?", "1"},
                                               {"SL@D?", "250"},  {"SL@M?", "R"}};

private:
    static int DataLength(uint8_t command) {
        switch (command) {
        case 0x03:
        case 0x1D:
        case 0x44:
        case 0x2B:
        case 0x05:
        case 0x07:
        case 0x09:
        case 0x0B:
        case 0x29:
        case 0x3A:
        case 0x38:
            return 1;
        case 0x21:
            return 2;
        case 0x20:
            return 3;
        case 0x37:
        case 0x39:
            return 5;
        case 0x1F:
            return 6;
        default:
            return 0;
        }
    }
    int ReplyLength(uint8_t command) const {
        const bool adl = kind_ == RadioKind::Adl;
        switch (command) {
        case 0x46:
        case 0x47:
        case 0x1B:
            return 2;
        case 0x52:
            return adl ? -1 : 2;
        case 0x50:
            return adl ? 2 : 1;
        case 0x3A:
        case 0x38:
            return 5;
        case 0x37:
        case 0x39:
            return 0;
        case 0x15:
            return kind_ == RadioKind::Pdl ? 2 : -1;
        case 0x51:
        case 0x04:
        case 0x21:
        case 0x1F:
        case 0x2C:
        case 0x06:
        case 0x08:
        case 0x0A:
        case 0x0C:
        case 0x55:
        case 0x59:
            return 1;
        default:
            return -1;
        }
    }
    std::string Reply(uint8_t command, uint64_t value, int length) {
        std::string bytes{char(0x01), char(command | 0x80)};
        for (int i = length - 1; i >= 0; --i)
            bytes.push_back(static_cast<char>(value >> (8 * i)));
        uint8_t sum = 0;
        for (size_t i = 1; i < bytes.size(); ++i)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(bytes[i]));
        bytes.push_back(static_cast<char>(~sum));
        return bytes;
    }
    std::string TakeByte(uint8_t byte) {
        if (kind_ == RadioKind::Satel) {
            if (byte == '+') {
                if (++pluses_ == 3) {
                    pluses_ = 0;
                    return "OK\r\n";
                }
                return {};
            }
            pluses_ = 0;
            if (byte == '-' && line_.empty()) return {};
            if (byte != '\r') {
                line_.push_back(static_cast<char>(byte));
                return {};
            }
            texts.push_back(line_);
            const auto answer = answers.find(line_);
            line_.clear();
            return answer != answers.end() ? answer->second + "\r\n" : "OK\r\n";
        }
        if (packet_.empty() && byte != 0x01) return {}; // '+', '-' and the like
        packet_.push_back(byte);
        if (packet_.size() < 2 || packet_.size() < size_t(3 + DataLength(packet_[1]))) return {};
        const uint8_t command = packet_[1];
        uint8_t sum = 0;
        for (size_t i = 1; i + 1 < packet_.size(); ++i)
            sum = static_cast<uint8_t>(sum + packet_[i]);
        if (static_cast<uint8_t>(~sum) != packet_.back()) ++badChecksums;
        std::string hex;
        for (size_t i = 1; i + 1 < packet_.size(); ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", unsigned{packet_[i]});
            hex += two;
        }
        packets.push_back(hex);
        uint64_t value = values.count(command) ? values[command] : 0;
        if (command == 0x15) value = 0x0000;
        if (command == 0x0A && !values.count(command)) value = 1;
        if (command == 0x21) value = memory_[packet_[3]];
        if (command == 0x20) memory_[packet_[3]] = packet_[4];
        if (command == 0x03) values[0x04] = packet_[2];
        if ((command == 0x3A || command == 0x38) && values.count(command)) value = values[command];
        const int length = ReplyLength(command);
        packet_.clear();
        return length < 0 ? std::string() : Reply(command, value, length);
    }

    int pluses_ = 0;
    std::string line_;
    std::vector<uint8_t> packet_;
};

// The sleeper of the radio tests: records each pause and, before returning, lets the fake radio answer
// what the port wrote, waiting (bounded) until the answer is in the port's ring.
class RadioSleeper : public platform::Sleeper {
public:
    RadioSleeper(Pty& pty, UComm& port, FakeRadio& radio, platform::FakeTimeSource& clock, uint8_t portNumber)
        : pty_(pty), port_(port), radio_(radio), recorder_(clock, portNumber),
          test_(std::this_thread::get_id()) {}

    // The test's own thread, when a worker talks to the radio, waits as the page would.
    void Sleep(uint32_t milliseconds) override {
        if (worker_ && std::this_thread::get_id() == test_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            return;
        }
        std::lock_guard<std::mutex> guard(lock_);
        pauses_.push_back(milliseconds);
        Drain();
        const std::string reply = radio_.Take(recorder_.Take());
        if (reply.empty()) return;
        const uint32_t before = port_.BytesAvailable();
        pty_.Send(reply);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (port_.BytesAvailable() < before + reply.size() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }
    std::vector<uint32_t> Pauses() {
        std::lock_guard<std::mutex> guard(lock_);
        return pauses_;
    }
    void RadioOnWorker() { worker_ = true; }
    // The radio's records and answers while a worker talks to it.
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> guard(lock_);
        return radio_.texts;
    }
    void ClearTexts() {
        std::lock_guard<std::mutex> guard(lock_);
        radio_.texts.clear();
    }
    void SetAnswer(const std::string& query, const std::string& answer) {
        std::lock_guard<std::mutex> guard(lock_);
        radio_.answers[query] = answer;
    }

private:
    // What the port sent to the pseudo-terminal is known from the recorder; the device's copy goes.
    void Drain() {
        char buffer[4096];
        for (;;) {
            pollfd handle{pty_.Master(), POLLIN, 0};
            if (poll(&handle, 1, 0) <= 0 || read(pty_.Master(), buffer, sizeof buffer) <= 0) return;
        }
    }

    Pty& pty_;
    UComm& port_;
    FakeRadio& radio_;
    PortRecorder recorder_;
    std::thread::id test_;
    std::atomic<bool> worker_{false};
    std::mutex lock_;
    std::vector<uint32_t> pauses_;
};
