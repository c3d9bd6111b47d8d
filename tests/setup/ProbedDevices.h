#pragma once

// Devices on pseudo-terminals for the serial port detection, and the sleeper its probes wait through.
//
// A device answers each probe text that comes whole with its answer for the baud its port is set to at
// that moment (read off the terminal's settings), or stays silent. The sleeper stands in for the probes'
// wait for an answer: instead of letting time pass it lets the devices answer what has come, and returns
// once every probe that is waiting has been seen by its device and every answer given lies in the probing
// port's buffer. Nothing waits for real time to pass; every real wait here has a bound.

#include "PseudoTerminal.h"

#include "CommsDetect.h"
#include "Sleeper.h"
#include "UComm.h"

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ProbedDevice {
public:
    // The answer for each baud; a baud not listed gets none.
    ProbedDevice(uint8_t port, std::map<uint32_t, std::string> answers)
        : port_(port), answers_(std::move(answers)) {}

    uint8_t Port() const { return port_; }
    const std::string& Path() const { return pty_.Path(); }

    // Every probe text that came whole, with the baud the port was set to, in order.
    std::vector<std::pair<uint32_t, std::string>> Received() const {
        std::lock_guard<std::mutex> guard(lock_);
        return received_;
    }
    // Bytes that came and are no whole probe text.
    std::string Leftover() const {
        std::lock_guard<std::mutex> guard(lock_);
        return pending_;
    }

    // Takes what came and answers each whole probe; the number of probes taken.
    int Serve() {
        std::lock_guard<std::mutex> guard(lock_);
        pending_ += pty_.Drain();
        const std::string probe = CommsDetect::ProbeText;
        int taken = 0;
        for (size_t at = pending_.find(probe); at != std::string::npos; at = pending_.find(probe)) {
            const uint32_t baud = Baud();
            received_.emplace_back(baud, pending_.substr(at, probe.size()));
            pending_.erase(0, at + probe.size());
            ++taken;
            auto answer = answers_.find(baud);
            answered_ = answer == answers_.end() ? 0 : answer->second.size();
            if (answered_ != 0) pty_.Send(answer->second);
        }
        return taken;
    }

    // The last answer lies whole in the buffer of the port object that has the port open now (or the port
    // is closed, or nothing was answered).
    bool AnswerTaken() {
        std::lock_guard<std::mutex> guard(lock_);
        if (answered_ == 0) return true;
        std::lock_guard<std::recursive_mutex> table(UDeviceManager::Lock());
        auto* holder = dynamic_cast<UComm*>(UDeviceManager::Entry(port_ - 1u).holder);
        if (holder == nullptr || !holder->IsOpen() || holder->BytesAvailable() >= answered_) {
            answered_ = 0;
            return true;
        }
        return false;
    }

private:
    // The speed the probe set on the terminal (the master reads the slave's settings).
    uint32_t Baud() const {
        termios settings{};
        if (tcgetattr(pty_.Master(), &settings) != 0) return 0;
        switch (cfgetospeed(&settings)) {
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B115200:
            return 115200;
        default:
            return 0;
        }
    }

    const uint8_t port_;
    const std::map<uint32_t, std::string> answers_;
    Pty pty_;
    mutable std::mutex lock_;
    std::string pending_;
    std::vector<std::pair<uint32_t, std::string>> received_;
    size_t answered_ = 0;
};

class ProbeSleeper : public platform::Sleeper {
public:
    void Add(ProbedDevice& device) {
        std::lock_guard<std::mutex> guard(lock_);
        devices_.push_back(&device);
    }

    // Runs at the start of every wait for an answer, on the probe's thread.
    void SetOnWait(std::function<void()> onWait) {
        std::lock_guard<std::mutex> guard(lock_);
        onWait_ = std::move(onWait);
    }

    void Sleep(uint32_t milliseconds) override {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(milliseconds);
    }

    bool WaitFor(uint32_t milliseconds, const std::function<bool(uint32_t)>& wait) override {
        if (milliseconds != CommsDetect::ReplyMilliseconds) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                requests_.push_back(milliseconds);
            }
            return wait(milliseconds);
        }
        std::function<void()> onWait;
        {
            std::lock_guard<std::mutex> guard(lock_);
            requests_.push_back(milliseconds);
            ++replyWaits_;
            onWait = onWait_;
        }
        if (onWait) onWait();
        // Each probe writes its text before it waits: once the devices have seen as many probes as there
        // have been waits, the caller's probe is among them.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            bool settled = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                for (ProbedDevice* device : devices_)
                    seen_ += device->Serve();
                settled = seen_ >= replyWaits_;
                for (ProbedDevice* device : devices_)
                    settled = device->AnswerTaken() && settled;
            }
            if (settled) break;
            if (std::chrono::steady_clock::now() > end) {
                timedOut_ = true;
                break;
            }
            std::this_thread::yield();
        }
        // A stop request still ends the wait.
        return wait(0);
    }

    std::vector<uint32_t> Requests() const {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    // A wait whose probe its device never saw, or whose answer never arrived, within the bound.
    bool TimedOut() const {
        std::lock_guard<std::mutex> guard(lock_);
        return timedOut_;
    }

private:
    mutable std::mutex lock_;
    std::vector<ProbedDevice*> devices_;
    std::function<void()> onWait_;
    std::vector<uint32_t> requests_;
    int replyWaits_ = 0;
    int seen_ = 0;
    bool timedOut_ = false;
};
