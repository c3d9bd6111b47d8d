#pragma once

// What the graph page draws, apart from its window: the signals it offers, their colours once ticked, and
// the strip chart itself drawn from a copy of the engine's 20 ms samples (oldest first).

#include "SensorLog.h"
#include "UCanvas.h"

#include <QString>

#include <cstdint>
#include <vector>

struct GraphDataType {
    const char* name = "";
    float (*field)(const DataItem&) = nullptr;
    float scale = 1;      // +scale at the top edge, -scale at the bottom
    uint32_t colour = 0;  // while ticked; black until first ticked
};

namespace GraphChart {

constexpr uint32_t kSignals = 15;
// The colours the ticked signals take in list order; from the tenth on they are black.
constexpr uint32_t kColours[9] = {
    UCanvas::Rgb(255, 0, 0),   UCanvas::Rgb(0, 255, 0),   UCanvas::Rgb(0, 0, 255),
    UCanvas::Rgb(255, 128, 0), UCanvas::Rgb(0, 255, 128), UCanvas::Rgb(128, 0, 255),
    UCanvas::Rgb(255, 0, 128), UCanvas::Rgb(128, 255, 0), UCanvas::Rgb(0, 128, 255),
};

// The signals in list order.
std::vector<GraphDataType> Signals();

// Gives the ticked signals their colours in list order; unticked ones keep theirs.
void AssignColours(std::vector<GraphDataType>& list, const std::vector<bool>& ticked);

// The list item of a signal: its label and its value in the newest sample.
QString ItemText(const GraphDataType& signal, const DataItem& newest);

// The chart over width x height for the last seconds of the samples (oldest first). With no samples the
// box is only filled white.
void Draw(UCanvas& canvas, int32_t width, int32_t height, const std::vector<GraphDataType>& list,
          const std::vector<bool>& ticked, uint32_t seconds, const std::vector<DataItem>& samples);

} // namespace GraphChart
