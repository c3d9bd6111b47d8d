// What stands on the map: the vehicle with its hitch and implement and the live section bar, the whippy
// line, the guidance marker, the marks with their icons, and the map edit page's arrow.
//
// The vehicle is drawn in the screen-aligned vehicle frame: origin at the view centre, +y forward (up the
// screen), +x to the right.

#include "MapView2D.h"

#include "MapTextures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// The lowest byte is red, then green, then blue, so 0x000080FF gives red 255, green 128, blue 0.
// The top byte is ignored; opacity comes only from alpha.
void ColourBytes(uint32_t colour, uint8_t alpha = 255) {
    glColor4ub(uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF), alpha);
}

// Takes colour and transform from the current GL state. With x0 < x1 and y0 < y1 the corners run
// counterclockwise.
void Rectangle(double x0, double y0, double x1, double y1, double z) {
    glBegin(GL_QUADS);
    glVertex3d(x0, y0, z);
    glVertex3d(x1, y0, z);
    glVertex3d(x1, y1, z);
    glVertex3d(x0, y1, z);
    glEnd();
}

void Line(double x0, double y0, double x1, double y1) {
    glBegin(GL_LINES);
    glVertex2d(x0, y0);
    glVertex2d(x1, y1);
    glEnd();
}

constexpr uint32_t kYellow = 0x0000FFFF;

} // namespace

// Zero and every value above 5 fall through to green, so an unknown setting still gives a visible
// colour.
uint32_t MapView2D::VehicleColour(uint8_t colour) {
    switch (colour) {
    case 1:
        return 0x000000FF; // red
    case 2:
        return kYellow;
    case 3:
        return 0x00FF0000; // blue
    case 4:
        return 0x00808080; // grey
    case 5:
        return 0x000080FF; // orange
    default:
        return 0x00008000; // green
    }
}

// Twice the speed, held between 3 and 12: speed 1 gives 3, speed 4 gives 8, and from speed 6
// upwards it stays at 12.
double MapView2D::WhippyLength(double speed) {
    return std::clamp(2 * speed, 3.0, 12.0);
}

// Half the icon's side, growing with scale between two limits. At scale 400 a normal mark gets 10,
// while a trigger mark would get 0.5 and is raised to 1.
double MapView2D::MarkHalfSize(double scale, bool triggerMode) {
    return triggerMode ? std::clamp(scale * 0.1 / 80, 1.0, 30.0) : std::clamp(scale * 2 / 80, 3.0, 100.0);
}

void MapView2D::DrawVehicle(const VehicleTypeStatic& vehicle, const ImplementTypeStatic& implement) {
    const VehicleSetup& v = vehicle.Setup();
    const uint32_t c = VehicleColour(v.Color);
    // Mode 3 is a plain cross at the origin. It returns before the implement part, so
    // ImplementDrawn and HitchPoint keep their previous values.
    if (v.DisplayMode == 3) {
        glLineWidth(2);
        ColourBytes(c);
        Line(-5, 0, 5, 0);
        Line(0, -5, 0, 5);
        glLineWidth(1);
        return;
    }
    const double W = v.Width;
    const double L = v.Length;
    // Distance from the rear axle up to the frame's origin; the rear axle lies at y = -a and the
    // front at L - a. With L = 3, type 0 puts them at 0 and 3, type 1 at -1.5 and 1.5, the other
    // types at -3 and 0.
    const double a = v.Type == 0 ? 0.0 : v.Type == 1 ? L / 2 : L;

    // Tyres below the body.
    if (Facts.Night)
        glColor4ub(64, 64, 64, 255);
    else
        glColor4ub(0, 0, 0, 255);
    for (const double side : {-W / 2, W / 2}) {
        // Type 1 gets one long strip per side instead of separate front and rear tyres.
        if (v.Type == 1) {
            Rectangle(side - 0.25, -a - 0.75, side + 0.25, L - a - 0.375, 0);
        } else {
            Rectangle(side - 0.25, -a - 0.75, side + 0.25, -a + 0.75, 0);
            Rectangle(side - 0.25, L - a - 0.75, side + 0.25, L - a + 0.75, 0);
        }
    }

    // The body.
    constexpr double z = 0.05;
    // Tyres are 0.5 wide and centred on W / 2, so this width just fits between their inner edges:
    // W = 2 leaves 1.5, from -0.75 to 0.75.
    const double narrow = W - 0.5;
    ColourBytes(c);
    if (v.DisplayMode == 2) {
        glBegin(GL_TRIANGLES);
        glVertex3d(-W, -a - 0.75, z);
        glVertex3d(W, -a - 0.75, z);
        glVertex3d(0, L - a + 0.75, z);
        glEnd();
    } else if (v.Type == 1) {
        // The body splits 1.05 ahead of the rear axle. Types 2 and 3 are wide in front and narrow
        // behind, the remaining ones the reverse; the narrow part leaves its tyres fully in view.
        Rectangle(-narrow / 2, -a - 0.75, narrow / 2, L - a + 0.75, z);
    } else if (v.Type == 2 || v.Type == 3) {
        Rectangle(-W / 2, 1.05 - a, W / 2, L - a + 0.75, z);
        Rectangle(-narrow / 2, -a - 0.75, narrow / 2, 1.05 - a, z);
    } else {
        Rectangle(-W / 2, -a - 0.75, W / 2, 1.05 - a, z);
        Rectangle(-narrow / 2, 1.05 - a, narrow / 2, L - a + 0.75, z);
    }
    ImplementDrawn = 1;
    // The middle of the body's front edge, in the vehicle frame, which is also where a front hitch
    // line starts.
    HitchPoint = UVector::Coord2(0, L - a + 0.75);

    // The hitch line.
    const ImplementSetup& im = implement.Setup();
    glLineWidth(2);
    // HitchLength counts from the axle, but the line starts at the body's edge, 0.75 beyond it.
    // With L = 3, type 0 and HitchLength 1.5, a front hitch runs from 3.75 to 4.5 and a rear one
    // from -0.75 to -1.5.
    if (im.HitchMode == 1)
        Line(0, L - a + 0.75, 0, L - a + v.HitchLength);
    else
        Line(0, -a - 0.75, 0, -a - v.HitchLength);

    // The implement's outline, in its own frame.
    const double Z = im.Width / 2;
    const double O = im.Offset;
    const FrameState& vs = vehicle.State();
    const FrameState& is = implement.State();
    const double dx = is.x - vs.x;
    const double dy = is.y - vs.y;
    const double vehicleHeading = vs.Attitude.z;
    // Each hitch mode below leaves its own transform in force, and the section bar relies on it.
    // The matching pop comes only after the bar is drawn.
    glPushMatrix();
    if (im.HitchMode == 1) {
        const double dz = is.z - vs.z;
        // A front implement is placed straight ahead at its 3D distance from the vehicle; its own
        // heading is not used. The shift by O cancels the -O of the middle vertex, which therefore
        // lands on the vehicle's centreline.
        glTranslated(O, std::sqrt(dx * dx + dy * dy + dz * dz), 0);
        glBegin(GL_LINE_STRIP);
        glVertex2d(-Z, 0);
        glVertex2d(-O, -im.Length);
        glVertex2d(Z, 0);
        glEnd();
    } else if (im.HitchMode == 2 || im.HitchMode == 3) {
        // GL applies these to the vertices in reverse: turn by the implement's heading, move by
        // the world offset, then turn the world so the vehicle's heading points up. Equal headings
        // cancel, and the implement is drawn square to the vehicle.
        glRotated(vehicleHeading, 0, 0, 1);
        glTranslated(dx, dy, 0);
        glRotated(-is.Attitude.z, 0, 0, 1);
        glBegin(GL_LINE_STRIP);
        glVertex2d(-Z, 0);
        glVertex2d(-O, im.Length);
        glVertex2d(Z, 0);
        glEnd();
        if (im.HitchMode == 3) {
            // The drawbar ahead of the implement; the model publishes no drawbar angle: straight.
            glPushMatrix();
            glTranslated(-O, im.Length, 0);
            Line(0, 0, 0, im.Length1);
            Line(-1, 0, 1, 0);
            glPopMatrix();
        }
    } else {
        // Here the offset is rotated rather than the matrix, so the bar stays square to the
        // vehicle whatever the implement's heading. The vertex at -d falls back on the vehicle's
        // origin.
        const UVector::Coord2 d = UVector::Coord2(dx, dy).Rotate(URadian(vehicleHeading * UPi / 180.0));
        glTranslated(d.x, d.y, 0);
        glBegin(GL_LINE_STRIP);
        glVertex2d(-Z, 0);
        glVertex2d(-d.x, -d.y);
        glVertex2d(Z, 0);
        glEnd();
    }

    // The section bar: cells that are on in yellow (green on a yellow vehicle) over the vehicle colour.
    glLineWidth(1);
    ColourBytes(c);
    Rectangle(-Z, -0.7, Z, 0.7, 0);
    Bits256 cells;
    implement.Applicator.SectionCellMask(cells, false, false);
    // Four bytes for each of 256 cells. The texture is stretched over the full width, so a cell
    // covers Width / 256: 0.05 on a 12.8 wide bar.
    uint8_t texels[256 * 4];
    MapCellTexels(cells, texels);
    const GLuint texture = NewMapTexture1D(texels, 256);
    glEnable(GL_TEXTURE_1D);
    // The overlay has the same z as the bar beneath it, so a depth test could reject it.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (c == kYellow)
        glColor4ub(0, 255, 0, 255);
    else
        glColor4ub(255, 255, 0, 255);
    glBegin(GL_QUAD_STRIP);
    glTexCoord1f(0);
    glVertex2d(-Z, 0.7);
    glTexCoord1f(0);
    glVertex2d(-Z, -0.7);
    glTexCoord1f(1);
    glVertex2d(Z, 0.7);
    glTexCoord1f(1);
    glVertex2d(Z, -0.7);
    glEnd();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, 0);
    glDeleteTextures(1, &texture);
    glPopMatrix();
}

// Start is used as given, without subtracting Centre as DrawGuidanceMarker does. The line runs in
// ten equal steps to an octagon centred on its end.
void MapView2D::DrawWhippyLine(const UVector::Coord2& start, double speed, bool flat) {
    glDisable(GL_DEPTH_TEST);
    const double l = WhippyLength(speed);
    // The distance ahead goes into y when flat and into z otherwise, so the same shape either lies
    // on the ground or stands upright.
    const auto at = [&](double x, double ahead) {
        if (flat)
            glVertex3d(start.x + x, start.y + ahead, 0);
        else
            glVertex3d(start.x + x, start.y, ahead);
    };
    glColor4ub(0, 0, 0, 255);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 10; ++i)
        at(0, l * i / 10);
    glEnd();
    constexpr double octagon[8][2] = {{0.75, 0},  {0.6, 0.6},   {0, 0.75},  {-0.6, 0.6},
                                      {-0.75, 0}, {-0.6, -0.6}, {0, -0.75}, {0.6, -0.6}};
    glColor4ub(0, 0, 255, 255);
    glBegin(GL_POLYGON);
    for (const auto& corner : octagon)
        at(corner[0], l + corner[1]);
    glEnd();
    glEnable(GL_DEPTH_TEST);
}

// The tip lies on +x, so angle 0 points right and a quarter turn points up the view.
void MapView2D::DrawGuidanceMarker(const UVector::Coord2& point, URadian angle) {
    glDisable(GL_DEPTH_TEST);
    glPushMatrix();
    glTranslated(point.x - Centre.x, point.y - Centre.y, 0);
    // Points along the guidance segment.
    glRotated(angle.Degrees(), 0, 0, 1);
    glColor4ub(0, 255, 0, 255);
    glBegin(GL_TRIANGLES);
    glVertex2d(0.75, 0);
    glVertex2d(-0.75, 1);
    glVertex2d(-0.75, -1);
    glEnd();
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
}

// Shared by DrawMarks and DrawMapLabels. A null frame means the points already are world
// coordinates; angle affects only how the icons are turned, not where they stand.
void MapView2D::DrawMarkSet(const ULocus_TraversePoint& points, double angle, bool flat, bool triggerSizing,
                            const MapFrame* frame) {
    if (points.Count() == 0) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const double k = GetScale();
    // Above this scale standing boards give way to flat icons. At exactly 200 a normal mark still
    // stands: g is 5, h is 1.65, and the board reaches from 1.65 to 11.65.
    if (k > 200) flat = true;
    const double g = MarkHalfSize(k, triggerSizing && Facts.TriggerMode);
    const double h = 0.33 * g;
    const URadian upright(-angle);
    for (uint32_t i = 0; i < points.Count(); ++i) {
        const GPSPoint& point = points.Get(i);
        // A missing or empty label leaves texture 0, which is drawn below as a white square with a
        // dark outline.
        const uint32_t texture = point.Label() != nullptr && point.Label()[0] != 0
                                     ? LabelTexture(UString(point.Label()), false)
                                     : 0;
        UVector::Coord2 world(point.x, point.y);
        // Takes off the frame's offset, then turns the point about the frame's origin. At angle 0,
        // origin (100, 100) and offset (10, 0), a point at (110, 100) moves to (100, 100).
        if (frame != nullptr)
            world = frame->Origin.Sum(world.Difference(frame->Offset).Difference(frame->Origin).Rotate(URadian(frame->Angle)));
        const UVector::Coord2 p = world.Difference(Centre);

        // A mark's radius travels as its second vector's first value.
        const double r = point.Second.x;
        // A radius of 1 or less draws no ring. The octagon's straight sides lie r from the centre
        // and its corners slightly further out, so it encloses the circle of radius r.
        if (r > 1) {
            glLineWidth(2);
            glColor4ub(255, 0, 0, 255);
            glBegin(GL_LINE_LOOP);
            glVertex2d(p.x - r, p.y - r / 2);
            glVertex2d(p.x - r / 2, p.y - r);
            glVertex2d(p.x + r / 2, p.y - r);
            glVertex2d(p.x + r, p.y - r / 2);
            glVertex2d(p.x + r, p.y + r / 2);
            glVertex2d(p.x + r / 2, p.y + r);
            glVertex2d(p.x - r / 2, p.y + r);
            glVertex2d(p.x - r, p.y + r / 2);
            glEnd();
            glLineWidth(1);
        }

        // Four corners: flat on the ground, or a board standing on its pole.
        double corners[4][3];
        // Matches the corner order bottom left, bottom right, top right, top left used by both
        // branches; t = 0 is the top edge.
        const double texcoords[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        if (flat) {
            const UVector::Coord2 a = UVector::Coord2(g, g).Rotate(upright);
            const UVector::Coord2 b = UVector::Coord2(-g, g).Rotate(upright);
            const UVector::Coord2 q[4] = {p.Difference(a), p.Difference(b), p.Sum(a), p.Sum(b)};
            for (int c = 0; c < 4; ++c) {
                corners[c][0] = q[c].x;
                corners[c][1] = q[c].y;
                corners[c][2] = 0;
            }
        } else {
            glLineWidth(2);
            glColor4ub(128, 128, 128, 196);
            glBegin(GL_LINES);
            glVertex3d(p.x, p.y, 0);
            glVertex3d(p.x, p.y, h);
            glEnd();
            const UVector::Coord2 a = UVector::Coord2(g, 0).Rotate(upright);
            const UVector::Coord2 left = p.Difference(a);
            const UVector::Coord2 right = p.Sum(a);
            const double q[4][3] = {{left.x, left.y, h}, {right.x, right.y, h}, {right.x, right.y, h + 2 * g},
                                    {left.x, left.y, h + 2 * g}};
            for (int c = 0; c < 4; ++c)
                for (int d = 0; d < 3; ++d)
                    corners[c][d] = q[c][d];
        }
        // Replaces the ring's red or the pole's grey, which would otherwise carry over to the
        // icon.
        glColor4ub(255, 255, 255, 196);
        if (texture != 0) {
            glBindTexture(GL_TEXTURE_2D, texture);
            glEnable(GL_TEXTURE_2D);
        }
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2d(texcoords[c][0], texcoords[c][1]);
            glVertex3dv(corners[c]);
        }
        glEnd();
        if (texture != 0) {
            glDisable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, 0);
        } else {
            glColor4ub(0, 0, 0, 196);
            glBegin(GL_LINE_STRIP);
            // The fifth vertex wraps round to the first corner and closes the outline.
            for (int c = 0; c <= 4; ++c)
                glVertex3dv(corners[c % 4]);
            glEnd();
        }
        glLineWidth(1);
    }
    glDisable(GL_BLEND);
}

void MapView2D::DrawMarks(const ULocus_TraversePoint& points, double angle, bool flat) {
    DrawMarkSet(points, angle, flat, true, nullptr);
}

// The frame lives only for this call. Trigger sizing is off, so labels keep the normal size even
// in trigger mode.
void MapView2D::DrawMapLabels(const UVector::Coord2& origin, const UVector::Coord2& offset, double frameAngle,
                              const ULocus_TraversePoint& points, double angle, bool flat) {
    MapFrame frame;
    frame.Framed = true;
    frame.Origin = origin;
    frame.Offset = offset;
    frame.Angle = frameAngle;
    DrawMarkSet(points, angle, flat, false, &frame);
}

void MapView2D::DrawArrowMarker(const UVector::Coord2& point, double size) {
    const UVector::Coord2 p = point.Difference(Centre);
    const double s = size;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4ub(128, 128, 128, 224);
    // A fan from the tip fills the notched head.
    glBegin(GL_TRIANGLE_FAN);
    glVertex2d(p.x, p.y + s);
    glVertex2d(p.x - s / 2, p.y - s);
    glVertex2d(p.x, p.y - s / 2);
    glVertex2d(p.x + s / 2, p.y - s);
    glEnd();
    glDisable(GL_BLEND);
}
