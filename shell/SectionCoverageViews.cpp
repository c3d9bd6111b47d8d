/*
 * Turns two map views into one north-up raster for section control. One view renders whole images
 * in the background; the other takes a finished raster back, paints newer records over it and
 * reads the result out again. Both are placed by the same helper, so a pixel stands for the same
 * ground spot in either picture.
 */
#include "SectionCoverageViews.h"

#include "MapView2D.h"

#include <GL/gl.h>

namespace {

void Place(MapView2D& view, const UVector::Coord2& centre, double extent) {
    view.SetViewSize(SectionControl::kImageSize, SectionControl::kImageSize);
    view.MinWidth = extent;
    view.ViewHeight = extent;
    view.Rotation = URadian(0.0);
    view.Centre = centre;
}

} // namespace

SectionCoverageViews::SectionCoverageViews(MapView2D& coverage, MapView2D& overlay)
    : coverage_(coverage), overlay_(overlay) {
    coverage_.Mode = 3;
}

bool SectionCoverageViews::IsBusy() const { return coverage_.IsBusy(); }

void SectionCoverageViews::Request(const UVector::Coord2& centre, double extent) {
    // A request during a running draw is dropped, not queued, so the caller has to ask again.
    if (coverage_.IsBusy()) return;
    coverage_.SyncFromModel(true);
    Place(coverage_, centre, extent);
    coverage_.RequestRedraw(true);
}

void SectionCoverageViews::Take(QImage& image, UVector::Coord2& centre, uint32_t& records) {
    image = coverage_.Image().convertToFormat(QImage::Format_RGB32);
    centre = coverage_.Centre;
    records = coverage_.Trail.Count();
}

bool SectionCoverageViews::Overlay(QImage& image, const UVector::Coord2& centre, double extent, uint32_t first) {
    overlay_.SyncFromModel(true);
    // With 40 records the last index is 39: first = 39 paints one record, first = 40 gives false.
    // Zero passes even with an empty trail.
    if (first > 0 && first >= overlay_.Trail.Count()) return false;
    Place(overlay_, centre, extent);
    overlay_.EnsureBuffer();
    // Without a context the image stays as it was, yet the result is true, which asks for no full
    // image.
    if (!overlay_.HasContext()) return true;
    // The image as it stands, bottom row first, drawn from the frame's lower left corner.
    const QImage rows = image.convertToFormat(QImage::Format_RGBA8888).mirrored(false, true);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glRasterPos2d(0, 0);
    // An empty bitmap only shifts the raster position, here 256 pixels left and down, and keeps it
    // valid even at the frame's edge, where a position set directly could be clipped.
    glBitmap(0, 0, 0, 0, -rows.width() / 2.0f, -rows.height() / 2.0f, nullptr);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(rows.width(), rows.height(), GL_RGBA, GL_UNSIGNED_BYTE, rows.constBits());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    const bool noLive = false;
    overlay_.DrawCoverage(overlay_.Trail, true, first, &noLive, true);
    overlay_.FinishFrame();
    overlay_.ReadBack();
    image = overlay_.Image().convertToFormat(QImage::Format_RGB32);
    return true;
}
