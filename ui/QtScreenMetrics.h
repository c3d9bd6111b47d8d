#pragma once

#include "UPlatform.h"

// The primary screen and its work area (the screen less the panels of the desktop).
class QtScreenMetrics : public UScreenMetricsSource {
public:
    void GetScreenMetrics(ScreenMetrics& metrics) override;
};
