#pragma once

// The planting display's plot sections and the distance to the next event, as the guidance events work them
// out on the GUI thread and the guidance thread's plot-planting sentence sends them. The two threads
// exchange them whole, under the exchange's lock, so that a sentence never mixes two updates.

#include <cstdint>
#include <mutex>

struct PlotSections {
    bool Shown = false;      // the matched point belongs to a planting-plots layout
    int32_t SectionPlot = 0; // plot value of the matched point
    bool LeftActive = false;
    int32_t LeftPlot = -1;    // -1: none
    double AlertDistance = 0; // metres to the event shown
    int32_t RightPlot = -1;
};

class PlotSectionExchange {
public:
    void Put(const PlotSections& values) {
        std::lock_guard<std::mutex> guard(lock_);
        values_ = values;
    }
    PlotSections Get() const {
        std::lock_guard<std::mutex> guard(lock_);
        return values_;
    }

private:
    mutable std::mutex lock_;
    PlotSections values_;
};
