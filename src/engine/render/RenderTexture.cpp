// Render targets, and the texture operations that read them: ReadPixels, Apply, EncodeToPNG.

#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC  // private to this file: tests link their own copy
#include <stb_image_write.h>

#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderSystem.h"

namespace engine {
namespace {
// Borrowed, not owned: whoever made the target still deletes it. While this is null, ReadPixels
// reads the screen's target.
RenderTexture* activeTarget = nullptr;
}

RenderTexture::RenderTexture(int width, int height, int depthBits, TextureFormat format)
    : width_(width), height_(height), depthBits_(depthBits), format_(format) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("a render target needs a positive size");
  if (depthBits != 0 && depthBits != 16)
    throw std::invalid_argument("a render target's depth is 0 or 16 bits");
}

RenderTexture::~RenderTexture() {
  // Destroying the active target sends reads back to the screen; otherwise ReadPixels would follow
  // a dangling pointer.
  if (activeTarget == this) activeTarget = nullptr;
  // framebuffer_ is still 0 if the target was never drawn to, and once the context is gone its
  // objects went with it, so in both cases there is nothing to delete.
  if (framebuffer_ && GlContext::Exists()) {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
  }
}

// Returns false only when no context can be acquired, before any GL object is made; an incomplete
// framebuffer throws instead. On success the new framebuffer is left bound.
bool RenderTexture::Make() {
  if (!GlContext::Acquire()) return false;
  glGenTextures(1, &color_);
  glBindTexture(GL_TEXTURE_2D, color_);
  GLint internal = format_ == TextureFormat::RGB24 ? GL_RGB8 : GL_RGBA8;
  // The null data pointer only allocates storage, so the contents are undefined until something
  // clears or draws the target.
  glTexImage2D(GL_TEXTURE_2D, 0, internal, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The texture has a single level, and GL's default minifying filter expects mipmaps, so without
  // this line sampling it would not work.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Filters such as the blur sample beyond the border; clamping repeats the edge texel there
  // instead of bringing in colour from the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  // Depth lives in a renderbuffer, which serves depth testing but cannot be sampled by a shader.
  if (depthBits_) {
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  }
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    throw std::runtime_error("a render target's framebuffer is incomplete");
  return true;
}

bool RenderTexture::BindForDrawing() {
  if (!framebuffer_) {
    if (!Make()) return false;
  } else if (!GlContext::Acquire()) {
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // The viewport is context state, not part of the framebuffer, so it must follow each switch
  // between targets of different sizes.
  glViewport(0, 0, width_, height_);
  return true;
}

RenderTexture* RenderTexture::Active() {
  return activeTarget;
}
void RenderTexture::SetActive(RenderTexture* target) {
  activeTarget = target;
}

void Texture2D::ReadPixels(Rect source, int destX, int destY) {
  RenderTexture* target = RenderTexture::Active() ? RenderTexture::Active() : RenderSystem::ScreenTarget();
  if (pixels_.empty()) {
    Log::Error("ReadPixels: the texture " + Name() + " is destroyed");
    return;
  }
  // A target that was never drawn to has framebuffer 0, and binding 0 below would read the
  // context's own framebuffer instead.
  if (!target || !target->Framebuffer()) {
    Log::Error("ReadPixels: nothing has been rendered to read");
    return;
  }
  int x = static_cast<int>(source.x), y = static_cast<int>(source.y);
  int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
  // Only what lies inside both the source target and this texture is read.
  w = std::min({w, target->Width() - x, width_ - destX});
  h = std::min({h, target->Height() - y, height_ - destY});
  // The clipping above trims only the far edges: x = 90 and w = 20 on a target 100 wide leave w =
  // 10, while x = 100 leaves 0 and ends here. A negative origin is refused, not clipped.
  if (x < 0 || y < 0 || destX < 0 || destY < 0 || w <= 0 || h <= 0) {
    Log::Error("ReadPixels: the rectangle lies outside the source or the texture");
    return;
  }
  std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target->Framebuffer());
  // Rows are packed without padding, as the indexing below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL rows run from the bottom; the texture's from the top. Texture row r holds source
  // row (destY + h - 1 - r') counted from the bottom of the texture.
  for (int r = 0; r < h; ++r) {
    // destY counts from the bottom. With height_ 4, destY 1 and h 2, r = 0 goes to stored row 2
    // and r = 1 to row 1.
    int textureRow = height_ - 1 - (destY + r);
    uint8_t* out = &pixels_[(static_cast<size_t>(textureRow) * static_cast<size_t>(width_) +
                             static_cast<size_t>(destX)) *
                            4];
    const uint8_t* in = &rows[static_cast<size_t>(r) * static_cast<size_t>(w) * 4];
    for (int c = 0; c < w; ++c) {
      out[c * 4] = in[c * 4];
      out[c * 4 + 1] = in[c * 4 + 1];
      out[c * 4 + 2] = in[c * 4 + 2];
      // Pixels take four bytes in either format; an RGB24 texture keeps its alpha byte at 255.
      out[c * 4 + 3] = format_ == TextureFormat::RGB24 ? 255 : in[c * 4 + 3];
    }
  }
}

std::string Texture2D::EncodeToPNG() const {
  std::string png;
  int channels = format_ == TextureFormat::RGB24 ? 3 : 4;
  std::vector<uint8_t> packed;
  const uint8_t* data = pixels_.data();
  if (channels == 3) {
    packed.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
    // Drops each pixel's alpha byte, since the writer expects three tightly packed channels for
    // RGB24.
    for (size_t i = 0; i + 3 < pixels_.size(); i += 4)
      packed.insert(packed.end(), {pixels_[i], pixels_[i + 1], pixels_[i + 2]});
    data = packed.data();
  }
  // The rows are already stored from the top, the order PNG uses, so no flip is needed. The
  // callback appends, so it works however many chunks the writer hands over.
  stbi_write_png_to_func(
      [](void* context, void* bytes, int size) {
        static_cast<std::string*>(context)->append(static_cast<char*>(bytes), static_cast<size_t>(size));
      },
      &png, width_, height_, channels, data, width_ * channels);
  return png;
}

}  // namespace engine
