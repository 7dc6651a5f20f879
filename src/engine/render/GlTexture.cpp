/*
 * Uploads 8-bit pixels to GL and keeps one GL copy per texture, keyed by the texture's address. A
 * weak pointer beside each copy tells whether that address still belongs to the same texture.
 */
#include "engine/render/GlTexture.h"

#include "engine/Texture2D.h"
#include "engine/render/GlContext.h"

namespace engine {

GLuint UploadTexture(GLuint id, int width, int height, GLenum format, const void* pixels) {
  if (!id) glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows are tightly packed, while GL by default expects each to start on a 4-byte boundary, which
  // a one-byte format of width 5 would break.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const GLint internal = format == GL_RED ? GL_R8 : GL_RGBA8;
  glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

GLuint GlTextureCache::Of(const std::shared_ptr<Texture2D>& texture) {
  Copy& copy = copies_[texture.get()];
  if (copy.id && copy.source.lock() == texture) return copy.id;
  copy.source = texture;
  // A stale entry's id is passed in again, so its GL texture is refilled instead of leaked.
  copy.id = UploadTexture(copy.id, texture->Width(), texture->Height(), GL_RGBA, texture->Pixels().data());
  return copy.id;
}

void GlTextureCache::DropExpired() {
  std::erase_if(copies_, [](const auto& entry) {
    if (!entry.second.source.expired()) return false;
    glDeleteTextures(1, &entry.second.id);
    return true;
  });
}

void GlTextureCache::Reset() {
  if (GlContext::Exists())
    for (const auto& [texture, copy] : copies_) glDeleteTextures(1, &copy.id);
  copies_.clear();
}

}  // namespace engine
