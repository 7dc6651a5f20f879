#pragma once
// Texture uploads shared by the drawing passes that keep their own GL textures.

#include "engine/render/Gl.h"

namespace engine {

// Uploads tightly packed 8-bit pixels (GL_RGBA or GL_RED) into texture `id`, made first when
// it is 0, with linear filtering and clamped edges; returns the texture.
GLuint UploadTexture(GLuint id, int width, int height, GLenum format, const void* pixels);

}  // namespace engine
