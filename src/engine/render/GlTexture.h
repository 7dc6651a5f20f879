#pragma once
// Textures of the drawing passes that keep their own GL copies (the UI and particle passes),
// and the draw state such a pass sets around its draws.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace engine {

class Texture2D;

// Tightly packed 8-bit pixels: four channels, or one (read as red).
enum class PixelFormat { Rgba, Red };

// Uploads pixels into texture `id`, made first when it is 0, with linear filtering and
// clamped edges; returns the texture.
uint32_t UploadTexture(uint32_t id, int width, int height, PixelFormat format, const void* pixels);
// Replaces a rectangle of a one-channel texture.
void UpdateRedTexture(uint32_t id, int x, int y, int width, int height, const void* pixels);
void BindTexture(int unit, uint32_t id);
// Deletes the texture while a GL context lives.
void DeleteTexture(uint32_t id);

// How a draw mixes with the target: not at all, over it by alpha, added to it, or over it by
// alpha keeping the target opaque (the UI over the screen).
enum class Blend { Off, Alpha, Additive, AlphaOverOpaque };
void SetBlend(Blend blend);

// A flat pass over the whole target: no depth test, culling or scissor.
void BeginFlatPass(int width, int height);
// Limits the draws to a rectangle of the target in pixels from its bottom left, or lifts the limit.
struct PixelBox {
  int x, y, width, height;
};
void SetScissor(std::optional<PixelBox> box);

// A pass's GL copies of textures, each uploaded once while its texture lives.
class GlTextureCache {
 public:
  // The copy of `texture`, uploaded on first use and again for a new texture at the address
  // of one that is gone.
  uint32_t Of(const std::shared_ptr<Texture2D>& texture);
  // Deletes the copies of textures nothing holds any more.
  void DropExpired();
  // Deletes every copy while a GL context lives, and forgets them all.
  void Reset();

 private:
  struct Copy {
    std::weak_ptr<Texture2D> source;
    uint32_t id = 0;
  };
  std::map<const Texture2D*, Copy> copies_;
};

}  // namespace engine
