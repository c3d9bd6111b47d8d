#pragma once

// Drawing helpers of the widget layer. Colours are 32-bit RGBA words with red in the lowest byte and alpha
// in the highest (0xFF000000 is opaque black); 0 means no colour where a colour is optional.

#include <cstdint>

void GUISetColour(uint32_t colour);
// Source-alpha blending on or off.
void GUIBlend(bool on);
// Fills with fill when it is set, outlines with border when that is set. With neither, the rectangle is
// filled in the current colour.
void GUIDrawRectangle(float x, float y, float width, float height, uint32_t fill, uint32_t border);
// The same with quarter-circle corners of the radius.
void GUIDrawRoundedRectangle(float x, float y, float width, float height, float radius, uint32_t fill,
                             uint32_t border);
