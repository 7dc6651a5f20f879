#pragma once
// Texture uploads shared by the drawing passes that keep their own GL textures.

#include <map>
#include <memory>

#include "engine/render/Gl.h"

namespace engine {

class Texture2D;

// Uploads tightly packed 8-bit pixels (GL_RGBA or GL_RED) into texture `id`, made first when
// it is 0, with linear filtering and clamped edges; returns the texture.
GLuint UploadTexture(GLuint id, int width, int height, GLenum format, const void* pixels);

// A pass's GL copies of textures, each uploaded once while its texture lives.
class GlTextureCache {
 public:
  // The copy of `texture`, uploaded on first use and again for a new texture at the address
  // of one that is gone.
  GLuint Of(const std::shared_ptr<Texture2D>& texture);
  // Deletes the copies of textures nothing holds any more.
  void DropExpired();
  // Deletes every copy while a GL context lives, and forgets them all.
  void Reset();

 private:
  struct Copy {
    std::weak_ptr<Texture2D> source;
    GLuint id = 0;
  };
  std::map<const Texture2D*, Copy> copies_;
};

}  // namespace engine
