#pragma once

// The plot-planting sentence: every 200 ms the guidance cycle tells an outside planting controller, on the
// serial box link's port at 115200 baud, the vehicle's speed and the plot sections that the run screen's
// guidance events matched ("$ZPV01,...*hh"). The link goes one way; whatever the controller sends is
// dropped.
//
// The plot values are worked out on the GUI thread and sent from the guidance thread: they are handed
// over as one record under a lock, so that a sentence never mixes two updates.

#include "UComm.h"

#include <cstdint>
#include <mutex>
#include <string>

class PlotSentence {
public:
    static constexpr uint32_t kBaud = 115200;
    static constexpr uint32_t kPeriodMicroseconds = 200000;

    struct Values {
        bool SectionsShown = false; // the matched point belongs to a planting-plots layout
        int32_t SectionPlot = 0;
        bool LeftActive = false;
        int32_t LeftPlot = -1;    // -1: none
        double AlertDistance = 0; // metres
        int32_t RightPlot = -1;   // -1: none
    };

    // Any thread.
    void SetValues(const Values& values);
    Values GetValues() const;

    // The sentence for the signed forward speed (m/s) and the values, with its checksum and line end.
    static std::string Format(double speed, const Values& values);

    // One cycle's step on the port, with the configured port number (0: none set): the port at 115200
    // baud, input dropped, a sentence when its period is due. True when a sentence went out whole.
    bool Serve(UComm& port, uint8_t portNumber, double speed);

private:
    mutable std::mutex lock_;
    Values values_;
    bool timing_ = false;
    uint32_t time_ = 0; // TickMicroseconds of the last sentence
};
