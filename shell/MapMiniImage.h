#pragma once

// The mini-map's coverage as one image around a point, kept in the context that draws the mini-map: the
// whole trail is drawn into it once, then only the records that came since, so a frame's cost does not
// follow the length of the trail. The image holds the strips premultiplied over nothing; laid over the
// grid and the maps it gives the colours the strips drawn there directly give.

#include "MapCoverageStrips.h"

#include <QOpenGLFramebufferObject>

#include <cstdint>
#include <memory>

struct MapMiniImage {
    static constexpr int kTexels = 1024;
    static constexpr double kHalf = 1024;    // metres from the origin to each edge: 2 m a texel
    // The mini-map shows at most 566 m around its centre (its 800 m square turned); 400 m off the origin
    // that still lies inside the image.
    static constexpr double kRecentre = 400;

    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    bool failed = false; // no framebuffer in this context: the mini-map draws the trail directly
    bool valid = false;
    double originX = 0;
    double originY = 0;
    uint64_t layout = 0;   // the trail's layout drawn
    uint32_t drawn = 0;    // records drawn
    MapStripState state;   // the walk after them
    MapStripOptions walk;  // colour mode, bin, rate and ramp of the drawing
    uint32_t colour = 0;   // the coverage colour

    // Drops the image (its context current, or gone).
    void Reset() {
        fbo.reset();
        failed = false;
        valid = false;
    }
};
