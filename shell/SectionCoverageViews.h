#pragma once

// The coverage image of section control from the map views: a threaded view that draws full images of
// the job's coverage on white, and a view on the GUI thread that paints the newest records over the
// image in place.

#include "SectionControl.h"

class MapView2D;

class SectionCoverageViews : public SectionCoverageSource {
public:
    // Neither view is owned. coverage draws on its render thread (render mode 3); overlay draws on the GUI
    // thread.
    SectionCoverageViews(MapView2D& coverage, MapView2D& overlay);

    bool IsBusy() const override;
    void Request(const UVector::Coord2& centre, double extent) override;
    void Take(QImage& image, UVector::Coord2& centre, uint32_t& records) override;
    bool Overlay(QImage& image, const UVector::Coord2& centre, double extent, uint32_t first) override;

private:
    MapView2D& coverage_;
    MapView2D& overlay_;
};
