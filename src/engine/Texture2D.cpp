// Texture decoding with stb_image (PNG and JPEG only). This file holds the one copy of the
// stb_image implementation in the program.

#include "engine/Texture2D.h"

#include <algorithm>

#include <limits>
#include <stdexcept>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace engine {

Texture2D::Texture2D(std::string name, int width, int height, TextureFormat format)
    : Asset(std::move(name), kType), width_(width), height_(height), format_(format) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("a texture needs a positive size");
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  if (format == TextureFormat::RGB24)
    for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::string name, std::string_view bytes) {
  auto texture = std::make_shared<Texture2D>(std::move(name), 1, 1);
  if (!texture->LoadImage(bytes)) throw std::runtime_error("the texture is not a PNG or JPEG image");
  return texture;
}

bool Texture2D::LoadImage(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  int width = 0, height = 0, channels = 0;
  stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  if (!data) return false;
  pixels_.assign(data, data + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(data);
  width_ = width;
  height_ = height;
  return true;
}

Color Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty())
    throw std::out_of_range("pixel outside the texture");
  const uint8_t* p =
      &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty())
    throw std::out_of_range("pixel outside the texture");
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  for (float channel : {color.r, color.g, color.b, color.a})
    *p++ = static_cast<uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void Texture2D::ReleaseData() {
  std::vector<uint8_t>().swap(pixels_);
}

}  // namespace engine
