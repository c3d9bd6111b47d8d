#pragma once

// Stand-ins for the guidance tests: a receiver whose validity the test sets, a steering controller that
// records its commands, and a recorder of the control roles' beeps.

#include "CANModule.h"
#include "ControlNode.h"
#include "GPSOEM.h"

#include <cstdint>
#include <vector>

// A receiver with an RTK fix whose validity the test sets; its port is configured but never opened.
class StandInReceiver : public GPS::OEM {
public:
    StandInReceiver() {
        AllowFloat = 0;
        X = 0.05;
        Z = 0.5;
        quality = 4;
        present = 1;
    }
    bool IsValid(bool allowInadequate) override {
        (void)allowInadequate;
        return Valid;
    }
    UString GetStatusText() override { return UString("No GPS"); }
    bool Valid = true;
};

// A steering controller that records what the role asks of it.
class StandInSteering : public CAN::Module_Ordanix, public ControlModule::Control {
public:
    uint64_t TypeCode() override { return 0x0102030100860029ull; }
    bool IsPowered() override { return true; }
    bool IsModeActive() override { return true; }
    bool CanEngage() override { return Engageable; }
    bool SetEngage(uint8_t mode) override {
        Modes.push_back(mode);
        return true;
    }
    bool SetRate(double percent, bool skip) override {
        Rates.push_back(percent);
        Channels.push_back(skip ? 1 : 0);
        return true;
    }
    bool SetTarget(double value) override {
        Targets.push_back(value);
        return true;
    }
    bool Engageable = true;
    std::vector<int> Modes;
    std::vector<double> Rates;
    std::vector<int> Channels; // of each rate: 0, or 1 for the second channel
    std::vector<double> Targets;
};

// Records the control roles' beeps while it lives, in place of the beeper installed before it.
class BeepRecorder {
public:
    BeepRecorder() {
        Beeps().clear();
        previous_ = ControlNode::SetBeeper(&Record);
    }
    ~BeepRecorder() { ControlNode::SetBeeper(previous_); }
    BeepRecorder(const BeepRecorder&) = delete;
    BeepRecorder& operator=(const BeepRecorder&) = delete;

    static std::vector<int>& Beeps() {
        static std::vector<int> beeps;
        return beeps;
    }

private:
    static bool Record(int kind) {
        Beeps().push_back(kind);
        return true;
    }
    ControlNode::Beeper previous_ = nullptr;
};
