#pragma once

// The map views' textures: exact cells, ramp entries and pictures, so clamped and sampled nearest.
// The context that uses a texture makes it.

#include <GL/gl.h>

#include <cstdint>

// A new texture, bound to target (GL_TEXTURE_1D or GL_TEXTURE_2D).
inline GLuint NewMapTexture(GLenum target) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP);
    if (target != GL_TEXTURE_1D) glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

// A new 1D texture of count RGBA texels, left bound.
inline GLuint NewMapTexture1D(const uint8_t* texels, int count) {
    const GLuint texture = NewMapTexture(GL_TEXTURE_1D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, count, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return texture;
}
