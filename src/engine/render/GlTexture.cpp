/*
 * Wraps the GL calls that drawing passes share for uploading, binding and blending, and keeps GL
 * copies of engine textures. The calls change the current context's state, so a binding, blend
 * mode or scissor stays until something else changes it. GlTextureCache::Of sends a texture
 * through UploadTexture on a miss, which leaves it bound on the active unit. A hit binds nothing,
 * so the returned id still needs BindTexture before a draw.
 */
#include "engine/render/GlTexture.h"

#include "engine/Texture2D.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"

namespace engine {

uint32_t UploadTexture(uint32_t id, int width, int height, PixelFormat format, const void* pixels) {
  if (!id) glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // Rows are tightly packed: with GL's default alignment of 4, a red image 5 pixels wide would be
  // read as 8 bytes per row.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const bool red = format == PixelFormat::Red;
  glTexImage2D(GL_TEXTURE_2D, 0, red ? GL_R8 : GL_RGBA8, width, height, 0, red ? GL_RED : GL_RGBA,
               GL_UNSIGNED_BYTE, pixels);
  // The default minifying filter wants mipmaps; with only level 0 uploaded the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return id;
}

void UpdateRedTexture(uint32_t id, int x, int y, int width, int height, const void* pixels) {
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, pixels);
}

void BindTexture(int unit, uint32_t id) {
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, id);
}

void DeleteTexture(uint32_t id) {
  if (id && GlContext::Exists()) glDeleteTextures(1, &id);
}

void SetBlend(Blend blend) {
  if (blend == Blend::Off) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  // Alpha gets its own factors: source 0.5 over target 1 gives 0.5 + 1 * 0.5 = 1, where plain
  // alpha blending would leave 0.75.
  if (blend == Blend::AlphaOverOpaque)
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(GL_SRC_ALPHA, blend == Blend::Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

void BeginFlatPass(int width, int height) {
  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
}

void SetScissor(std::optional<PixelBox> box) {
  if (!box) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(box->x, box->y, box->width, box->height);
}

uint32_t GlTextureCache::Of(const std::shared_ptr<Texture2D>& texture) {
  Copy& copy = copies_[texture.get()];
  // The weak pointer tells a texture still alive from a new one at a reused address, whose pixels
  // then go into the same GL id.
  if (copy.id && copy.source.lock() == texture) return copy.id;
  copy.source = texture;
  copy.id = UploadTexture(copy.id, texture->Width(), texture->Height(), PixelFormat::Rgba,
                          texture->Pixels().data());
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
