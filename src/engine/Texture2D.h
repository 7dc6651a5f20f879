#pragma once
// 2D textures: a width, a height, a format and RGBA pixels (8 bits a channel, rows from the
// top; an RGB24 texture keeps alpha at 255). A bundle stores a texture as the bytes of a PNG
// or JPEG file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/Math.h"

namespace engine {

enum class TextureFormat { RGB24, RGBA32 };

class Texture2D : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Texture;

  // A texture of that size, every pixel transparent black. Throws std::invalid_argument for a
  // size that is not positive.
  Texture2D(std::string name, int width, int height, TextureFormat format = TextureFormat::RGBA32);
  // The most pixels an image may have, those of the largest texture the renderer takes
  // (8192 x 8192); a larger one is refused from its header, before it is decoded.
  static constexpr int64_t kMostPixels = int64_t{8192} * 8192;

  // Throws std::runtime_error naming the image and the reason when the bytes are not a PNG or
  // JPEG image or it has more than kMostPixels.
  static std::shared_ptr<Texture2D> Decode(std::string name, std::string_view bytes);

  // Decodes a PNG or JPEG image into the texture, which takes the image's size. Returns false,
  // leaving the texture as it was and setting `why` (when given), when the bytes are not such
  // an image or it has more than kMostPixels. Every image the host, the UI and the packer
  // read comes through here.
  bool LoadImage(std::string_view bytes, std::string* why = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  TextureFormat Format() const { return format_; }
  // Throws std::out_of_range outside the texture.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);

  // Copies the source rectangle (pixels, origin bottom left) of the active read target, or
  // of the screen when none is active, into the texture with its lower-left corner at
  // (destX, destY); only what fits in both is read. Logs an error when nothing was rendered.
  // Defined with the render targets.
  void ReadPixels(Rect source, int destX, int destY);
  // The pixels live in memory only and nothing samples a texture on the GPU, so there is
  // nothing to upload.
  void Apply() {}
  // The texture as a PNG file's bytes (RGB for RGB24, RGBA otherwise).
  std::string EncodeToPNG() const;

 protected:
  void ReleaseData() override;

 private:
  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
  std::vector<uint8_t> pixels_;
};

}  // namespace engine
