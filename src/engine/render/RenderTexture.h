#pragma once
// Render targets: a colour texture (RGB24 or RGBA32) with an optional 16-bit depth buffer,
// behind a framebuffer object made on first use. The active read target is where
// Texture2D::ReadPixels reads; none means the screen.

#include <cstdint>
#include <memory>

#include "engine/Texture2D.h"

namespace engine {

class RenderTexture {
 public:
  // Throws std::invalid_argument for a size that is not positive or depth bits other than 0 or 16.
  RenderTexture(int width, int height, int depthBits, TextureFormat format = TextureFormat::RGBA32);
  ~RenderTexture();
  RenderTexture(const RenderTexture&) = delete;
  RenderTexture& operator=(const RenderTexture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int DepthBits() const { return depthBits_; }
  TextureFormat Format() const { return format_; }

  // Binds the framebuffer for drawing, making it first; false when there is no GL context.
  bool BindForDrawing();
  uint32_t ColorTexture() const { return color_; }
  uint32_t Framebuffer() const { return framebuffer_; }

  static RenderTexture* Active();
  static void SetActive(RenderTexture* target);

 private:
  bool Make();

  int width_, height_, depthBits_;
  TextureFormat format_;
  uint32_t framebuffer_ = 0, color_ = 0, depth_ = 0;
};

}  // namespace engine
